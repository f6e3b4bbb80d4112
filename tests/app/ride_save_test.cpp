// The ride's saving on a fake clock with scripted boxes: what the race end, a reset and leaving an
// unfinished ride save and ask, the named copies and the reports with a fixed moment, files that
// cannot be written, and the race clock and the sources around the questions. The saved files are
// read back with the course reader.

#include "app/dialogs/dialognames.h"
#include "app/pacourse.h"
#include "app/pelora.h"
#include "app/ridefixture.h"
#include "app/ridetest.h"
#include "course/_course.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/questionbox.h"
#include "platform/window/keys.h"
#include "ride/decoder.h"
#include "ride/perfpoint.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using platform::ui::ScriptedQuestionBoxes;
using ridetest::crossingTime;
using ridetest::RideRace;
namespace vk = platform::window::vk;

namespace {

constexpr int kF1 = vk::F1, kF2 = vk::F1 + 1, kF3 = vk::F1 + 2;
const ScriptedQuestionBoxes::Input kYes = ScriptedQuestionBoxes::key(kF1);
const ScriptedQuestionBoxes::Input kNo = ScriptedQuestionBoxes::key(kF2);
const ScriptedQuestionBoxes::Input kCancel = ScriptedQuestionBoxes::key(kF3);

std::tm annaSaved()
{
    std::tm t{};
    t.tm_year = 2008 - 1900;
    t.tm_mon = 3 - 1;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

bool fileThere(const std::string& path)
{
    return platform::sys::fileExists(path);
}

// The boxes the ride showed, as "caption: text".
std::vector<std::string> asked(const ScriptedQuestionBoxes& boxes)
{
    std::vector<std::string> out;
    for (const auto& shown : boxes.shown()) {
        out.push_back(shown.caption + ": " + shown.text);
    }
    return out;
}

std::vector<std::string> errors(const platform::ui::ScriptedMessageBoxes& boxes)
{
    std::vector<std::string> out;
    for (const auto& shown : boxes.shown()) {
        EXPECT_EQ(shown.caption, "Error") << shown.text;
        out.push_back(shown.text);
    }
    return out;
}

// A question-box screen on which each box stays up for a while of the fake clock before the
// script answers it.
struct SlowBoxes : platform::ui::QuestionBoxScreen {
    SlowBoxes(platform::sys::FakeClock& clock, uint32_t ms) : clock(clock), ms(ms)
    {
        previous = platform::ui::setQuestionBoxScreen(this);
    }
    ~SlowBoxes() override { platform::ui::setQuestionBoxScreen(previous); }
    bool show(platform::ui::QuestionBox& box, bool centred) override
    {
        clock.advance(ms);
        return script.show(box, centred);
    }
    platform::sys::FakeClock& clock;
    uint32_t ms;
    ScriptedQuestionBoxes script;
    platform::ui::QuestionBoxScreen* previous = nullptr;
};

struct RideSave : RideRace {
    ScriptedQuestionBoxes questions;

    void SetUp() override
    {
        RideRace::SetUp();
        setProgramFolders(); // bare performance names go into this folder's "Rider Performance"
        questions.install();
        first.real = true;
        app.prefs.riders[0].SetName("Anna");
    }

    PACourse& enterAt(std::tm when)
    {
        PACourse& r = enter();
        r.SetNameClock([when] { return when; });
        return r;
    }
    // Starts the race and rides every rider past the finish.
    void rideToTheEnd()
    {
        startRace();
        for (int n = 0; n < 40000 && ride->View().state == RACE_RUNNING; ++n) {
            app.Tick(*ride);
        }
        ASSERT_EQ(ride->View().state, RACE_OVER);
    }
    std::string perf(const std::string& name) const { return dir.file("Rider Performance/" + name); }

    // The performance a file holds, read with the course reader.
    static std::vector<PerfPoint> readBack(const std::string& path, std::string* riderName = nullptr)
    {
        _Course reader(false);
        EXPECT_TRUE(reader.Load(path.c_str())) << path << ": " << reader.Message();
        const PerfSlot& slot = reader.GetPerfSlot(1);
        if (riderName) {
            *riderName = slot.header.name;
        }
        return slot.points;
    }
    // The rider's recording as the ride kept it.
    static std::vector<PerfPoint> recorded(KadrixBase& rider)
    {
        std::vector<PerfPoint> points;
        EXPECT_TRUE(rider.ExportPerfPoints(points));
        return points;
    }
};

void expectSamePoints(const std::vector<PerfPoint>& read, const std::vector<PerfPoint>& ridden)
{
    ASSERT_EQ(read.size(), ridden.size());
    ASSERT_GT(read.size(), 100u);
    for (size_t i = 0; i < read.size(); i += read.size() / 10) {
        EXPECT_EQ(read[i].time, ridden[i].time) << i;
        EXPECT_FLOAT_EQ(read[i].distance, ridden[i].distance) << i;
    }
    EXPECT_EQ(read.back().time, ridden.back().time);
    EXPECT_FLOAT_EQ(read.back().distance, ridden.back().distance);
}

// ---------------------------------------------------------------------------------------------

TEST_F(RideSave, WithTheSaveDialogOffTheRaceEndSavesAndAsksNothingButLeavingStillDoes)
{
    dir.write("pac.ini", "[options]\nsave dialog=false\nprint report dialog=true\n");
    PACourse& r = enterAt(annaSaved());
    rideToTheEnd();
    EXPECT_TRUE(r.SaveDone());
    EXPECT_EQ(asked(questions), std::vector<std::string>{});
    EXPECT_FALSE(fileThere(perf("lastperf.3dp")));
    EXPECT_TRUE(platform::sys::listFiles(dir.file("Rider Performance"), "*").empty());

    // A new race, left unfinished.
    r.ResetRace();
    EXPECT_FALSE(r.SaveDone());
    startRace();
    rideTo(0, 100.0f);
    const std::vector<PerfPoint> ridden = recorded(first);
    questions.push(kYes);
    questions.push(kNo);
    r.Left();
    EXPECT_EQ(asked(questions), (std::vector<std::string>{"Save: Save Rider 1 Performance?", "Question: Save Report?"}));
    expectSamePoints(readBack(perf("lastperf.3dp")), ridden);
    expectSamePoints(readBack(perf("Anna-RANDOM-2008-03-05-14-07-09.3dp")), ridden);
    // Leaving twice saves and asks once.
    r.Left();
    EXPECT_EQ(questions.shown().size(), 2u);
}

TEST_F(RideSave, APacerIsSavedAtTheRaceEndButNotWhenTheRideIsLeft)
{
    const struct {
        int opponent;
        const char* question;
    } cases[] = {{DisplayPrefs::OPPONENT_PACER, "Save: Save Pacer Performance?"},
                 {DisplayPrefs::OPPONENT_PACER_DELAY, "Save: Save Delayed Pacer Performance?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        platform::sys::removeTree(dir.file("Rider Performance"));
        ScriptedQuestionBoxes answers{kNo, kNo};
        answers.install();
        app.prefs.Opponent = c.opponent;
        app.prefs.pacer_watts = 250;
        app.prefs.pacer_delay = 2;
        PACourse& r = enterAt(annaSaved());
        ASSERT_TRUE(slot(1).m_InUse);
        rideToTheEnd();
        EXPECT_EQ(asked(answers), (std::vector<std::string>{"Save: Save Rider 1 Performance?", c.question}));
        expectSamePoints(readBack(perf("lastperf.3dp")), recorded(first));
        expectSamePoints(readBack(perf("lastperf2.3dp")), recorded(*slot(1).m_Rider));
        EXPECT_EQ(platform::sys::listFiles(dir.file("Rider Performance"), "*").size(), 2u) << "no named copy";

        // Left unfinished: only the rider on the trainer.
        platform::sys::removeTree(dir.file("Rider Performance"));
        r.ResetRace();
        startRace();
        rideTo(0, 100.0f);
        ASSERT_GT(slot(1).m_Rider->GetChunkCount(), 0);
        ScriptedQuestionBoxes leaving{kNo};
        leaving.install();
        r.Left();
        EXPECT_EQ(asked(leaving), std::vector<std::string>{"Save: Save Rider 1 Performance?"});
        EXPECT_TRUE(fileThere(perf("lastperf.3dp")));
        EXPECT_FALSE(fileThere(perf("lastperf2.3dp")));
        ride.reset();
    }
}

// A reset of a running race asks with yes, no and cancel; the race clock stands while the box is
// up (five seconds here) and only a cancel keeps the race.
TEST_F(RideSave, TheAnswersToTheResetQuestion)
{
    const struct {
        ScriptedQuestionBoxes::Input answer;
        RaceState after;
        bool copy;
    } cases[] = {{kYes, RACE_WAITING, true}, {kNo, RACE_WAITING, false}, {kCancel, RACE_RUNNING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value);
        platform::sys::removeTree(dir.file("Rider Performance"));
        PACourse& r = enterAt(annaSaved());
        startRace();
        rideTo(0, 100.0f);
        const int before = r.RaceTime(false);
        const std::vector<PerfPoint> ridden = recorded(first);
        SlowBoxes slow(app.fakeClock, 5000);
        slow.script.push(c.answer);
        r.ResetRace();
        EXPECT_EQ(asked(slow.script), std::vector<std::string>{"Save: Save Rider 1 Performance?"});
        ASSERT_EQ(slow.script.shown()[0].buttons, (std::vector<std::string>{"YES (F1)", "NO (F2)", "CANCEL (F3)"}));
        EXPECT_EQ(r.View().state, c.after);
        EXPECT_FALSE(r.Busy());
        EXPECT_FALSE(r.SaveDone());
        EXPECT_FALSE(r.NamedCopyDone());
        expectSamePoints(readBack(perf("lastperf.3dp")), ridden);
        EXPECT_EQ(fileThere(perf("Anna-RANDOM-2008-03-05-14-07-09.3dp")), c.copy);
        if (c.after == RACE_RUNNING) {
            // One tick on: 33 ms of racing, none of the box's five seconds.
            app.Tick(r);
            EXPECT_EQ(r.RaceTime(false), before + 33);
            rideTo(0, 400.0f);
            EXPECT_EQ(slot(0).m_FinishTime, crossingTime(10.0f, 400.0f) + 33)
                << "the rider counts no ride in the tick that spans the box";
        } else {
            EXPECT_EQ(r.RaceTime(true), 0);
        }
        ride.reset();
    }
}

// Two riders asked in turn at a reset, each box up for five seconds, both answering no: the reset
// closes each rider's lap at the race time of the last tick, none of the ten seconds counted.
// (Rider 2's question has no cancel: only rider 1's answer can keep the race.)
TEST_F(RideSave, TheRaceClockStandsThroughBothRidersResetQuestions)
{
    second.real = true;
    app.trainers[1] = &second;
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    app.prefs.riders[1].SetName("Bert");
    PACourse& r = enterAt(annaSaved());
    startRace();
    rideTo(0, 100.0f);
    // 100 m at 10 m/s: the tick at 9999 ms of race time (303 ticks) passes it.
    ASSERT_EQ(r.RaceTime(false), 9999);
    {
        SlowBoxes slow(app.fakeClock, 5000);
        slow.script.push(kNo);
        slow.script.push(kNo);
        r.ResetRace();
        EXPECT_EQ(asked(slow.script),
                  (std::vector<std::string>{"Save: Save Rider 1 Performance?", "Save: Save Rider 2 Performance?"}));
        ASSERT_EQ(slow.script.shown().size(), 2u);
        EXPECT_EQ(slow.script.shown()[1].buttons, (std::vector<std::string>{"YES (F1)", "NO (F2)"}));
    }
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_EQ(first.finishedLaps, std::vector<int>{9999});
    EXPECT_EQ(second.finishedLaps, std::vector<int>{9999});
}

// While paused the race keeps its frozen time through the questions; a reset from the pause gives
// the riders their sources back for the next race.
TEST_F(RideSave, AResetQuestionWhilePausedKeepsThePauseAndTheReset)
{
    PACourse& r = enterAt(annaSaved());
    startRace();
    rideTo(0, 100.0f);
    r.Pause();
    app.Run(r, 2000);
    const int frozen = r.RaceTime(false);
    ASSERT_TRUE(first.dec().m_Paused);
    {
        SlowBoxes slow(app.fakeClock, 5000);
        slow.script.push(kCancel);
        r.ResetRace();
        ASSERT_EQ(slow.script.shown().size(), 1u);
    }
    EXPECT_EQ(r.View().state, RACE_PAUSED);
    EXPECT_EQ(r.RaceTime(false), frozen);
    EXPECT_EQ(int(r.View().pausedTime), frozen);
    EXPECT_TRUE(first.dec().m_Paused) << "the pause holds the source still";
    app.Run(r, 1000);
    r.Resume();
    EXPECT_EQ(r.RaceTime(false), frozen) << "the race goes on from where it was paused";

    r.Pause();
    questions.push(kNo);
    r.ResetRace();
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_FALSE(first.dec().m_Paused) << "no source stays paused after the reset";
    startRace();
    app.Run(r, 1000);
    EXPECT_GT(slot(0).m_Distance, 9.0f) << "the rider rides the next race";
}

// The names of the copy and the report: the course loaded from Courses/Hills.3dc, a course never
// named, and a rider's name that tries to leave its folder; the report's logos by the option.
TEST_F(RideSave, TheNamedCopyAndTheReportAtTheRaceEnd)
{
    const struct {
        const char* rider;
        bool hillsFile;
        bool logos;
        const char* copy;
        const char* report;
        const char* courseRow;
        const char* athlete;
    } cases[] = {
        {"Anna", false, false, "Anna-RANDOM-2008-03-05-14-07-09.3dp", "Anna-RANDOM-2008-03-05-14-07-09.html",
         "Name: RANDOM", "Anna"},
        {"../x<script>", false, true, "x<script>-RANDOM-2008-03-05-14-07-09.3dp",
         "x<script>-RANDOM-2008-03-05-14-07-09.html", "Name: RANDOM", "../x&lt;script&gt;"},
        {"Anna", true, true, "Anna-Hills-2008-03-05-14-07-09.3dp", "Anna-Hills.3dc-2008-03-05-14-07-09.html",
         "Name: .\\Courses\\Hills.3dc", "Anna"},
    };
    // The course loaded from a file keeps its name, so it comes last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        platform::sys::removeTree(dir.file("Rider Performance"));
        platform::sys::removeTree(dir.file("reports"));
        platform::sys::makeDirectory(dir.file("reports"));
        if (c.logos) { // the default logos are beside the reports, or the page leaves them out
            for (const char* logo : {"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"})
                dir.write(std::string("reports/") + logo, "picture");
        }
        dir.write("pac.ini", std::string("[options]\nprint report dialog=true\nreport logos=") +
                                 (c.logos ? "true" : "false") + "\n");
        app.prefs.riders[0].SetName(c.rider);
        ridetest::buildStraight(course(), {200.0f, 200.0f});
        if (c.hillsFile) {
            platform::sys::makeDirectory(dir.file("Courses"));
            ASSERT_TRUE(course().Save(".\\Courses\\Hills.3dc", -1));
            ASSERT_TRUE(course().Load(".\\Courses\\Hills.3dc")) << course().Message();
        }
        ScriptedQuestionBoxes answers{kYes, kYes};
        answers.install();
        enterAt(annaSaved());
        rideToTheEnd();
        EXPECT_EQ(asked(answers),
                  (std::vector<std::string>{"Save: Save Rider 1 Performance?", "Question: Save Report?"}));
        EXPECT_EQ(errors(boxes), std::vector<std::string>{});
        EXPECT_TRUE(slot(0).m_NamedCopySaved);

        const std::vector<PerfPoint> ridden = recorded(first);
        std::string stored;
        expectSamePoints(readBack(perf(c.copy), &stored), ridden);
        EXPECT_EQ(stored, c.rider);
        expectSamePoints(readBack(perf("lastperf.3dp")), ridden);
        EXPECT_EQ(platform::sys::listFiles(dir.file("Rider Performance"), "*").size(), 2u);

        const std::vector<std::string> reports = platform::sys::listFiles(dir.file("reports"), "*.html");
        ASSERT_EQ(reports, std::vector<std::string>{c.report});
        EXPECT_TRUE(platform::sys::listFiles(dir.path(), "*.html").empty());
        EXPECT_TRUE(platform::sys::listFiles(dir.path(), "*.3dp").empty());
        const std::string page = dir.read(std::string("reports/") + c.report);
        EXPECT_NE(page.find(c.courseRow), std::string::npos) << page;
        EXPECT_NE(page.find(std::string(">") + c.athlete + "<"), std::string::npos) << page;
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("<img") != std::string::npos, c.logos);
        EXPECT_NE(page.find("Date/Time: 2008-3-5 14:07:09"), std::string::npos);
        EXPECT_NE(page.find("Finish&nbsp;Time:&nbsp;00:00:39.99"), std::string::npos) << "39996 ms";
        ride.reset();
    }
}

TEST_F(RideSave, TwoRidersOfOneNameGetNoReport)
{
    const struct {
        const char* second;
        std::vector<std::string> errors; // told in the ride's box
        size_t reports;
    } cases[] = {{"Anna", {"Error: Both riders have the same name (Anna)"}, 0u}, {"Bert", {}, 2u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        platform::sys::removeTree(dir.file("reports"));
        platform::sys::makeDirectory(dir.file("reports"));
        platform::ui::ScriptedMessageBoxes shown;
        shown.install();
        dir.write("pac.ini", "[options]\nprint report dialog=true\n");
        second.real = true;
        app.trainers[1] = &second;
        app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
        app.prefs.riders[1].SetName(c.second);
        ScriptedQuestionBoxes answers{kNo, kNo, kYes, kYes};
        answers.install();
        enterAt(annaSaved());
        rideToTheEnd();
        std::vector<std::string> expected{"Save: Save Rider 1 Performance?", "Save: Save Rider 2 Performance?",
                                          "Question: Save Report?"};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(asked(answers), expected);
        EXPECT_EQ(errors(shown), std::vector<std::string>{});
        EXPECT_EQ(platform::sys::listFiles(dir.file("reports"), "*").size(), c.reports);
        ride.reset();
    }
}

// Every named copy carries its own rider's name, and a save never replaces one: a name already
// taken gets " (2)", " (3)", ... Both copies here are named in the same second, which used to
// leave one file: the pacer's ride under rider 1's name.
TEST_F(RideSave, EachNamedCopyKeepsItsRiderAndNoneIsReplaced)
{
    const std::string copy = "Anna-RANDOM-2008-03-05-14-07-09";
    const struct {
        const char* what;
        bool script;    // a scripted reset of the running race, else the race end
        int opponent;
        const char* second; // rider 2's name (a second trainer)
        int taken;          // named copies of rider 1's name there before: the name, " (2)" ...
        std::vector<std::string> names;  // rider 1's copy, then rider 2's
        std::vector<std::string> riders; // the riders stored in them
    } cases[] = {
        {"script, pacer", true, DisplayPrefs::OPPONENT_PACER, "", 0,
         {copy + ".3dp", "Pacer-RANDOM-2008-03-05-14-07-09.3dp"}, {"Anna", "Pacer"}},
        {"race end, pacer", false, DisplayPrefs::OPPONENT_PACER, "", 0,
         {copy + ".3dp", "Pacer-RANDOM-2008-03-05-14-07-09.3dp"}, {"Anna", "Pacer"}},
        {"race end, two of one name", false, DisplayPrefs::OPPONENT_ANOTHER, "Anna", 0,
         {copy + ".3dp", copy + " (2).3dp"}, {"Anna", "Anna"}},
        {"taken twice before", false, DisplayPrefs::OPPONENT_ANOTHER, "Anna", 2,
         {copy + " (3).3dp", copy + " (4).3dp"}, {"Anna", "Anna"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::sys::removeTree(dir.file("Rider Performance"));
        platform::sys::makeDirectory(dir.file("Rider Performance"));
        std::vector<std::string> before;
        for (int n = 1; n <= c.taken; ++n) {
            const std::string name = n == 1 ? copy + ".3dp" : copy + " (" + std::to_string(n) + ").3dp";
            dir.write("Rider Performance/" + name, "an earlier ride");
            before.push_back(name);
        }
        if (c.script) {
            useScript("<seconds>\n</seconds>\n");
        } else {
            dir.write("pac.ini", "[options]\nrun script=false\n");
        }
        app.prefs.Opponent = c.opponent;
        app.prefs.pacer_watts = 250;
        if (c.opponent == DisplayPrefs::OPPONENT_ANOTHER) {
            second.real = true;
            app.trainers[1] = &second;
            app.prefs.riders[1].SetName(c.second);
        }
        ScriptedQuestionBoxes answers{kYes, kYes, kNo};
        answers.install();
        PACourse& r = enterAt(annaSaved());
        ASSERT_TRUE(slot(1).m_InUse);
        std::vector<PerfPoint> ridden[2];
        if (c.script) {
            startRace();
            rideTo(0, 100.0f);
            ridden[0] = recorded(*slot(0).m_Rider); // the reset starts the recordings afresh
            ridden[1] = recorded(*slot(1).m_Rider);
            r.ResetRace();
        } else {
            rideToTheEnd();
            ridden[0] = recorded(*slot(0).m_Rider);
            ridden[1] = recorded(*slot(1).m_Rider);
        }
        EXPECT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(errors(boxes), std::vector<std::string>{});

        for (const std::string& name : before) {
            EXPECT_EQ(dir.read("Rider Performance/" + name), "an earlier ride") << name;
        }
        for (int i = 0; i < 2; ++i) {
            std::string stored;
            ASSERT_TRUE(fileThere(perf(c.names[i]))) << c.names[i];
            expectSamePoints(readBack(perf(c.names[i]), &stored), ridden[i]);
            EXPECT_EQ(stored, c.riders[i]) << c.names[i];
        }
        // Besides them only the two last performances.
        EXPECT_EQ(platform::sys::listFiles(dir.file("Rider Performance"), "*").size(), before.size() + 4u);
        ride.reset();
    }
}

// A last performance that cannot be written, or a report, is told and the ride goes on; the named
// copy is still offered and saved. The ride tells it in its own box, which keeps the trainer served
// and answers to the handlebar ("OK (F1)": keypad key 1), never in a message box that would stop the
// link while it is up; and it says why.
TEST_F(RideSave, FilesThatCannotBeWrittenAreToldAndTheRideGoesOn)
{
    enum Blocker { DIRECTORY, LOCKED, NO_REPORTS };
    const std::string save = "Save: Save Rider 1 Performance?", report = "Question: Save Report?";
    const std::string longCourse = std::string(250, 'h') + ".3dc";
    const struct {
        Blocker blocker;
        std::string course; // the course's name
        size_t at;          // which of the three boxes tells it
        std::string box;    // the box: the file's name, the reason on a line of its own
        std::string log;    // the ride's log: the whole path
    } cases[] = {
        {DIRECTORY, "", 0, "Error: Can't open lastperf.3dp:\nIs a directory",
         "save: Can't open " + perf("lastperf.3dp") + ": Is a directory\n"},
        {LOCKED, "", 0, "Error: Can't save lastperf.3dp:\nthe file is in use", "save: Can't save "},
        // A name too long for a line of its own: the box's line holds its start and its end.
        {NO_REPORTS, "", 2, "Error: Can't open\nAnna-RANDOM-2008-03-05-14-07-09.html:\nNo such file or directory",
         "save: Can't open " + dir.file("reports/Anna-RANDOM-2008-03-05-14-07-09.html") +
             ": No such file or directory\n"},
        {NO_REPORTS, longCourse, 2, "Error: Can't open\nAnna-hhhhhhhhhhh...05-14-07-09.html:\nNo such file or directory",
         "save: Can't open " + dir.file("reports/Anna-" + std::string(225, 'h') + "-2008-03-05-14-07-09.html") +
             ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blocker));
        platform::sys::removeTree(dir.file("Rider Performance"));
        platform::sys::removeTree(dir.file("reports"));
        platform::sys::makeDirectory(dir.file("Rider Performance"));
        if (c.blocker != NO_REPORTS) {
            platform::sys::makeDirectory(dir.file("reports"));
        }
        int lock = -1;
        if (c.blocker == DIRECTORY) {
            platform::sys::makeDirectory(perf("lastperf.3dp"));
        } else if (c.blocker == LOCKED) {
            dir.write("Rider Performance/lastperf.3dp", "held by another program");
            lock = ::open(perf("lastperf.3dp").c_str(), O_RDONLY);
            ASSERT_GE(lock, 0);
            ASSERT_EQ(::flock(lock, LOCK_SH), 0);
        }
        if (!c.course.empty()) {
            course().SetName(c.course.c_str());
        }
        platform::ui::ScriptedMessageBoxes shown;
        shown.install();
        dir.write("pac.ini", "[options]\nprint report dialog=true\n");
        ScriptedQuestionBoxes answers{kYes, kYes, kYes};
        answers.install();
        PACourse& r = enterAt(annaSaved());
        ASSERT_NO_THROW(rideToTheEnd());
        EXPECT_EQ(errors(shown), std::vector<std::string>{}) << "no message box in the ride";
        std::vector<std::string> told = asked(answers);
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[c.at], c.box);
        EXPECT_EQ(answers.shown()[c.at].buttons, std::vector<std::string>{"OK (F1)"});
        EXPECT_NE(dir.read("pac.log").find(c.log), std::string::npos) << dir.read("pac.log");
        told.erase(told.begin() + std::ptrdiff_t(c.at));
        EXPECT_EQ(told, (std::vector<std::string>{save, report}));
        const std::string copy = c.course.empty() ? "Anna-RANDOM" : "Anna-" + std::string(226, 'h');
        expectSamePoints(readBack(perf(copy + "-2008-03-05-14-07-09.3dp")), recorded(first));
        if (c.blocker == LOCKED) {
            EXPECT_EQ(dir.read("Rider Performance/lastperf.3dp"), "held by another program");
            ::close(lock);
        }
        EXPECT_FALSE(r.Busy());
        EXPECT_FALSE(dir.exists("fatal.log"));
        // The ride goes on: a new race.
        r.ResetRace();
        EXPECT_EQ(r.View().state, RACE_WAITING);
        EXPECT_EQ(startRace(), 93);
        ride.reset();
    }
}

// A course named at length (254 bytes, what a course can hold): the name parts are cut so that the
// whole file name stays within the 255 bytes of a name, the date, time and extension kept, never
// inside a UTF-8 character; the copy and the report are written.
TEST_F(RideSave, ALongCourseNameIsCutToFitTheFileName)
{
    std::string accents;
    for (int i = 0; i < 125; ++i) {
        accents += "\xC3\xA9"; // é
    }
    const std::string stamp = "-2008-03-05-14-07-09";
    const struct {
        std::string course;
        std::string copy, report;
    } cases[] = {
        // "Anna-" + 226 + stamp + ".3dp" = 255; "Anna-" + 225 + stamp + ".html" = 255.
        {std::string(250, 'h') + ".3dc", "Anna-" + std::string(226, 'h') + stamp + ".3dp",
         "Anna-" + std::string(225, 'h') + stamp + ".html"},
        // 113 two-byte characters fill 226 bytes; of 225 bytes only 224 hold whole ones.
        {accents + ".3dc", "Anna-" + accents.substr(0, 226) + stamp + ".3dp",
         "Anna-" + accents.substr(0, 224) + stamp + ".html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        ASSERT_EQ(c.course.size(), 254u);
        ASSERT_EQ(c.copy.size(), 255u);
        ASSERT_LE(c.report.size(), 255u);
        platform::sys::removeTree(dir.file("Rider Performance"));
        platform::sys::removeTree(dir.file("reports"));
        platform::sys::makeDirectory(dir.file("reports"));
        dir.write("pac.ini", "[options]\nprint report dialog=true\n");
        course().SetName(c.course.c_str());
        ScriptedQuestionBoxes answers{kYes, kYes, kYes};
        answers.install();
        enterAt(annaSaved());
        rideToTheEnd();
        EXPECT_EQ(asked(answers), (std::vector<std::string>{"Save: Save Rider 1 Performance?", "Question: Save Report?"}));
        EXPECT_EQ(errors(boxes), std::vector<std::string>{});
        ASSERT_TRUE(fileThere(perf(c.copy)));
        expectSamePoints(readBack(perf(c.copy)), recorded(first));
        EXPECT_EQ(platform::sys::listFiles(dir.file("reports"), "*"), std::vector<std::string>{c.report});
        ride.reset();
    }
}

// A rider without a name (a new user's riders have none) goes by "Rider1" or "Rider2" by its slot:
// in the file names, which would otherwise begin with "-" and be taken for an option by every
// command-line tool, in the names dialog and in the report.
TEST_F(RideSave, ARiderWithoutANameGoesByItsSlot)
{
    platform::sys::makeDirectory(dir.file("reports"));
    dir.write("pac.ini", "[options]\nprint report dialog=true\n");
    app.prefs.riders[0].SetName("");
    app.prefs.riders[1].SetName("");
    second.real = true;
    app.trainers[1] = &second;
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    using platform::ui::DialogInput;
    platform::ui::ScriptedDialogs dialogs{{DialogInput::click(platform::ui::kIdCancel)},
                                          {DialogInput::type(DialogNames::IDC_NAME_1, "?!"),
                                           DialogInput::type(DialogNames::IDC_NAME_2, "  "),
                                           DialogInput::click(platform::ui::kIdOk)}};
    dialogs.install();
    ScriptedQuestionBoxes answers{kYes, kYes, kYes};
    answers.install();
    PACourse& r = enterAt(annaSaved());
    r.ChangeNames();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].controls[1].text, "Rider1");
    EXPECT_EQ(dialogs.shown()[0].controls[3].text, "Rider2");
    // Names typed that clean to nothing go back to the slots' names.
    r.ChangeNames();
    EXPECT_STREQ(slot(0).m_Rider->GetName(), "Rider1");
    EXPECT_STREQ(slot(1).m_Rider->GetName(), "Rider2");
    rideToTheEnd();
    EXPECT_EQ(errors(boxes), std::vector<std::string>{});

    const std::string stamp = "-RANDOM-2008-03-05-14-07-09";
    std::string stored;
    readBack(perf("Rider1" + stamp + ".3dp"), &stored);
    EXPECT_EQ(stored, "Rider1");
    readBack(perf("Rider2" + stamp + ".3dp"), &stored);
    EXPECT_EQ(stored, "Rider2");
    EXPECT_EQ(platform::sys::listFiles(dir.file("reports"), "*"),
              (std::vector<std::string>{"Rider1" + stamp + ".html", "Rider2" + stamp + ".html"}));
    EXPECT_NE(dir.read("reports/Rider1" + stamp + ".html").find(">Rider1<"), std::string::npos) << "the athlete";
    EXPECT_NE(dir.read("reports/Rider2" + stamp + ".html").find(">Rider2<"), std::string::npos) << "the athlete";
    for (const std::string& folder : {dir.file("Rider Performance"), dir.file("reports")}) {
        for (const std::string& name : platform::sys::listFiles(folder, "*")) {
            EXPECT_NE(name.front(), '-') << name;
        }
    }
}

// The report's finish time: a script's reset time when the script reset the race, else the
// rider's own finish time; a script that never reset the race does not turn the time round.
TEST_F(RideSave, TheReportsFinishTimeInScriptMode)
{
    const struct {
        bool script;
        int resetAt; // the script's reset event, in seconds of the race; 0: none
        const char* finish;
    } cases[] = {{false, 0, "00:00:39.99"}, {true, 0, "00:00:39.99"}, {true, 12, "00:00:12.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finish);
        platform::sys::removeTree(dir.file("reports"));
        platform::sys::makeDirectory(dir.file("reports"));
        if (c.resetAt) {
            useScript("<seconds>\n<" + std::to_string(c.resetAt) + ", r>\n</seconds>\n", "print report dialog=true\n");
        } else {
            dir.write("pac.ini", std::string("[options]\nprint report dialog=true\nrun script=") +
                                     (c.script ? "true" : "false") + "\n");
        }
        ScriptedQuestionBoxes answers;
        answers.install();
        if (!c.script) {
            answers.push(kNo); // "Save Rider 1 Performance?"
            answers.push(kNo); // "Save Report?"
        }
        if (c.resetAt) {
            answers.push(kNo); // "Save Rider 1 Performance?" at the scripted reset
        }
        answers.push(kYes);
        PACourse& r = enterAt(annaSaved());
        if (c.resetAt) {
            startRace();
            for (int n = 0; n < 40000 && r.View().state == RACE_RUNNING; ++n) {
                app.Tick(r);
            }
            ASSERT_EQ(r.View().state, RACE_WAITING) << "the script reset the race";
            EXPECT_EQ(r.ScriptResetTime(), r.View().raceStart + uint32_t(c.resetAt) * 1000u);
            EXPECT_EQ(answers.shown().size(), 1u) << "the reset's question only";
        } else {
            rideToTheEnd();
            EXPECT_EQ(answers.shown().size(), c.script ? 0u : 2u) << "a scripted race asks nothing at its end";
        }
        r.AskReport();
        const std::vector<std::string> reports = platform::sys::listFiles(dir.file("reports"), "*.html");
        ASSERT_EQ(reports.size(), 1u);
        const std::string page = dir.read("reports/" + reports[0]);
        EXPECT_NE(page.find(std::string("Finish&nbsp;Time:&nbsp;") + c.finish), std::string::npos) << page;
        ride.reset();
    }
}

} // namespace
