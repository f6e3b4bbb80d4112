// End to end: a new user's first minutes with the real program, headless. The simulator plays the
// ergometer on COM1 and its handlebar keypad, the test input plays the keyboard and captures
// frames: the program starts, its intro plays, a handlebar key skips it, the title follows, the
// handlebar's ride key starts a ride on the last course, the ride goes from its countdown to Race
// Over, the rider keeps the ride (yes to "Save Rider 1 Performance?", "Save Pacer Performance?"
// and, with "print report dialog" on, "Save Report?", all from the handlebar), the reset key
// brings the race back to its start and, pressed again, the program back to the course editor,
// and the program ends with Esc, quietly. What the rider kept is there: the last performances,
// the named copies and a report of what was ridden.

#include "support/buildprocess.h"
#include "support/htmlcheck.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;

using testsupport::blue;
using testsupport::green;
using testsupport::has;
using testsupport::red;

// What a captured frame shows.
enum class Shows { Video, Title, Other };

Shows classify(const testsupport::Picture& shot)
{
    const uint32_t top = shot.at(5, 5), bottom = shot.at(5, shot.height - 5);
    // The title's gradient: blue at the top corners, tan at the bottom ones.
    if (blue(top) > red(top) + 100 && red(bottom) > blue(bottom) + 50) {
        return Shows::Title;
    }
    // The intro's video: sky above, grass below.
    const uint32_t sky = shot.at(shot.width / 2, 10), ground = shot.at(shot.width / 2, shot.height - 10);
    if (blue(sky) > red(sky) + 60 && green(ground) > blue(ground) + 60) {
        return Shows::Video;
    }
    return Shows::Other;
}

TEST(Journey, FromTheIntroThroughTheTitleToARideOnTheLastCourse)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    // The last course: 40 m of road, no finish yet (the title adds one before the ride).
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/LastCrs.3dc", 2, 20.0f, false));
    // The handlebar, counting from the program's first load command, which it sends once it has
    // made its trainer as the intro begins: key 3 after four seconds (the intro's video is
    // playing, its fade to black more than a second away; the title does not take key 3), the
    // ride key (2) two seconds later, when the title is up, each held for a second (the intro and
    // the title look at the keys held once a tick, and a loaded machine ticks slowly); from 14 s
    // on, once the ride is up, its "yes" every second.
    const std::string keys = "4:3:1,6:2:1," + testsupport::handlebarYes(14.0, 100.0, 1.0);
    Child ergometer("tools/ergosim",
                    {"--rpm", "150", "--hr", "120", "--seconds", "120", "--keys-from", "load", "--keys", keys},
                    dir.path(), {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=pacer\npacer_watts=200\n");
    dir.write("pac.ini", "[options]\nprint report dialog=true\n");

    // A frame every quarter of a second through the intro and the title (a frame asked for twice
    // before it was drawn is written once); G for the countdown once the intro has gone (the
    // title reads no key: the ride takes it when it comes; pressed for a while in case the intro
    // is slow to go); then a frame every second, so that one falls after the finish whenever it
    // comes; R a few times once the questions have long been answered (the race back at its
    // start, then the editor), and frames of the editor.
    constexpr int kFirst = 1000, kLast = 10000, kEvery = 250;
    constexpr int kLaterFirst = 14000, kLaterLast = 28000, kLaterEvery = 1000;
    constexpr int kEditorFirst = 34000, kEditorLast = 60000;
    std::string script;
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        script += std::to_string(ms) + " capture shot" + std::to_string(ms) + ".png\n";
    }
    script += testsupport::startKeys(8000, 13000) + testsupport::capturesEvery("later", kLaterFirst, kLaterLast, kLaterEvery);
    script += testsupport::resetKeys(29000, 4, 1500) + testsupport::capturesEvery("editor", kEditorFirst, kEditorLast, 1000);
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 60000))
        << "the race did not end\n"
        << dir.read("pa.log");
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update, back from SavePerformance\n"); }, 20000))
        << "the questions were not answered\n"
        << dir.read("pac.log");
    // A frame surely drawn after the questions: two captures on from the last one written by now.
    const int last = testsupport::lastCaptured(dir, "later", kLaterFirst, kLaterLast, kLaterEvery, 12500);
    ASSERT_LE(last + 2 * kLaterEvery, kLaterLast) << "the questions were answered too late for the reset keys";
    const std::string overShot = "later" + std::to_string(last + 2 * kLaterEvery) + ".png";
    ASSERT_TRUE(waitUntil([&] { return dir.exists(overShot); }, 15000)) << overShot;
    // The editor, once a frame shows its toolbar, and the frame after that one, when its short
    // fade in is long over: Esc ends the program there.
    int toolbarShot = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            toolbarShot = testsupport::lastCaptured(dir, "editor", kEditorFirst, kEditorLast, 1000, 0);
            const auto shot = toolbarShot ? testsupport::readPng(dir.file("editor" + std::to_string(toolbarShot) + ".png"))
                                          : std::nullopt;
            return shot && testsupport::showsEditorToolbar(*shot);
        },
        40000))
        << "not back in the editor\n"
        << testsupport::allLogs(dir);
    ASSERT_LT(toolbarShot, kEditorLast) << "back in the editor too late for another frame";
    const std::string editorShot = "editor" + std::to_string(toolbarShot + 1000) + ".png";
    std::optional<testsupport::Picture> editor; // read whole once it is written
    ASSERT_TRUE(waitUntil([&] { return (editor = testsupport::readPng(dir.file(editorShot))).has_value(); }, 15000))
        << editorShot;
    program.signal(SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The intro: its video played, the rider moving on from frame to frame; the key skipped it:
    // the title came straight from the video, where left to itself the intro fades to black for
    // 2.7 s (80 steps of at least 34 ms) before the title begins to fade in.
    std::vector<testsupport::Picture> video;
    std::string seen; // a letter a capture: V video, T title, o anything else, - not drawn
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        auto shot = testsupport::readPng(dir.file("shot" + std::to_string(ms) + ".png"));
        const Shows shows = shot ? classify(*shot) : Shows::Other;
        seen += !shot ? '-' : shows == Shows::Video ? 'V' : shows == Shows::Title ? 'T' : 'o';
        if (shows == Shows::Video && seen.find('T') == std::string::npos) {
            video.push_back(std::move(*shot));
        }
    }
    ASSERT_GE(video.size(), 2u) << seen;
    // Some frame differs from the first (two of them may meet on the same phase of the pedalling).
    EXPECT_TRUE(std::any_of(video.begin() + 1, video.end(),
                            [&](const testsupport::Picture& p) { return p.pixels != video.front().pixels; }))
        << seen;
    const size_t firstTitle = seen.find('T');
    ASSERT_NE(firstTitle, std::string::npos) << seen;
    EXPECT_LT(int(firstTitle - seen.rfind('V', firstTitle)) * kEvery, 2000) << seen;

    // The ride key started a ride on the last course, given its finish, which was ridden to the
    // end: "Race Over" over the dimmed screen.
    const std::string appLog = dir.read("pa.log");
    EXPECT_TRUE(has(appLog, "start race\n")) << appLog;
    auto over = testsupport::readPng(dir.file(overShot));
    ASSERT_TRUE(over) << overShot;
    EXPECT_TRUE(testsupport::showsRaceOver(*over)) << "Race Over";

    // The reset keys: the race back to its start (nothing saved again), then the editor.
    const std::string rideLog = dir.read("pac.log");
    const size_t reset = rideLog.find("      resetx\n", rideLog.find("back from SavePerformance"));
    EXPECT_NE(reset, std::string::npos) << rideLog;
    EXPECT_NE(rideLog.find("   R1c\n", reset == std::string::npos ? 0 : reset), std::string::npos) << rideLog;
    // The editor the last R brought back draws its own picture (its profile strip and camera
    // knob), and nothing of the ride is left over it.
    EXPECT_TRUE(testsupport::showsEditorPicture(*editor)) << editorShot << ": not the editor's own picture";
    EXPECT_FALSE(testsupport::showsRaceOver(*editor)) << editorShot << ": Race Over left in the editor";

    // Every question answered yes: the last performances, a named copy of each, one report (the
    // pacer gets none).
    const std::string performances = dir.file("Rider Performance");
    for (const char* name : {"lastperf.3dp", "lastperf2.3dp"}) {
        const testsupport::PerformanceFile file = testsupport::readPerformance(performances + "/" + name);
        EXPECT_EQ(file.status, 0) << name << "\n" << file.info;
        EXPECT_GT(file.points, 0) << name << "\n" << file.info;
    }
    const std::vector<std::string> named = testsupport::namedCopies(dir);
    EXPECT_EQ(named.size(), 2u) << rideLog;
    for (const std::string& name : named) {
        EXPECT_GT(testsupport::readPerformance(performances + "/" + name).points, 0) << name;
    }
    const std::vector<std::string> reports = testsupport::filesEnding(dir.file("reports"), ".html");
    ASSERT_EQ(reports.size(), 1u) << dir.read("pa.log");
    const testsupport::HtmlPage page = testsupport::readHtml(dir.read("reports/" + reports[0]));
    ASSERT_TRUE(page.wellFormed) << page.error;
    EXPECT_TRUE(has(page.text, "PERFORMANCE REPORT")) << page.text;
    EXPECT_TRUE(has(page.text, "LastCrs.3dc")) << page.text;
    EXPECT_TRUE(has(page.text, "Distance: 0.04 KM")) << page.text; // the 40 m course, once
    // What the simulator rode: 120 beats and 150 turns of the crank a minute all along.
    const std::vector<std::string>* heart = page.row("Heart Rate");
    ASSERT_NE(heart, nullptr) << page.text;
    ASSERT_EQ(heart->size(), 4u);
    EXPECT_NEAR(std::atof((*heart)[2].c_str()), 120.0, 2.0) << page.text;
    const std::vector<std::string>* rpm = page.row("RPM");
    ASSERT_NE(rpm, nullptr) << page.text;
    ASSERT_EQ(rpm->size(), 4u);
    EXPECT_NEAR(std::atof((*rpm)[2].c_str()), 150.0, 3.0) << page.text;

    // Quietly: no box, no fatal error, no failure in the logs.
    EXPECT_FALSE(dir.exists("fatal.log")) << dir.read("fatal.log");
    const std::vector<std::string> failures = testsupport::failureLines(dir);
    for (const std::string& line : failures) {
        ADD_FAILURE() << line;
    }
}

} // namespace
