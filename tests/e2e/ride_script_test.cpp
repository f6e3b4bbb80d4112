// End to end: a ride played by its race script in the real program, headless. The simulator plays
// the ergometer on COM1 and its handlebar keypad; pac.ini turns the script on ("run script", the
// script file named by "script name" in the start folder) and the report question on ("print
// report dialog"). The G key starts the race, and the script plays:
//
//   <2, f2>  <4, f2>   the view cycle twice: the right half of the screen turns from the road
//                      to the rider's Torqline panels, which the frame captures show;
//   <6, r>             the race is reset 6 s into it: the unfinished race is saved as
//                      "lastperf.3dp" and "Save Rider 1 Performance?" asked, answered yes, so a
//                      named copy is written too;
//   <0, q>             back at the start, the script's first event is the report question, which
//                      the ride asks at once: "Save Report?", answered yes.
//
// Why this order: in script mode the race end saves nothing (only a scripted reset saves), and
// the ride plays "q" only while waiting at the start, as the script's first event; put after the
// reset it comes once the race has been ridden and saved, and the report's finish time is the
// scripted reset's time, 00:00:06.00.
//
// The questions are answered from the handlebar: key 4 (shift) held with key 1 is "yes" in a
// question box and only turns drafting over in the ride, whatever the race's state, so the keys
// are pressed all along without knowing when a box comes (F1 or key 1 alone would pause the
// running race). They begin once the ride is surely up: until it is, the intro is still the
// program's screen, and a handlebar key there skips it to the title instead of the ride.

#include "support/buildprocess.h"
#include "support/htmlcheck.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::has;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;

// A race script: "<seconds>", one "<when, word>" line an event, "</seconds>".
std::string raceScript(const std::vector<std::pair<int, std::string>>& events)
{
    std::string text = "; played by the ride, in this order\n<seconds>\n";
    for (const auto& [when, word] : events) {
        text += "<" + std::to_string(when) + ", " + word + ">\n";
    }
    return text + "</seconds>\n";
}

// Whether the right half of a ride capture shows the road's sky (the one 3D view); with a rider's
// panel there it does not.
bool skyOnTheRight(const testsupport::Picture& shot)
{
    const int sky = testsupport::countIn(shot, 400, 20, 600, 80, [](uint32_t c) {
        return testsupport::blue(c) > 150 && testsupport::blue(c) > testsupport::red(c) + 40;
    });
    return sky > (200 * 60) / 2;
}

TEST(RideScript, PlaysItsViewChangesResetAndReportQuestion)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    // 300 m of road: the race is reset long before its finish.
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/race.3dc", 10, 30.0f, true));
    dir.write("race.script", raceScript({{2, "f2"}, {4, "f2"}, {6, "r"}, {0, "q"}}));
    // The report's title passes through HTML escaping on its way to the page.
    dir.write("pac.ini", "[options]\nrun script=true\nscript name=race.script\nprint report dialog=true\n"
                         "report title=Tuesday <Club> & Co\n");
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=none\nMeasurement=meters\nrider_0=Anna\n"
                                "[R:Anna]\nweight=61\nAge=34\nGender=Female\nlower_hr=100\nupper_hr=170\n");

    Child ergometer("tools/ergosim",
                    {"--rpm", "150", "--hr", "120", "--seconds", "70", "--keys", testsupport::handlebarYes(9.0, 65.0, 1.5)},
                    dir.path(), {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());

    // G (every second for a while) starts the countdown once the ride is up; a frame every half
    // second through the race.
    constexpr int kFirst = 4000, kLast = 30000, kEvery = 500;
    const std::string script = testsupport::startKeys(3000, 8000) + testsupport::capturesEvery("ride", kFirst, kLast, kEvery);
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), script),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc"}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    const std::string performances = dir.file("Rider Performance");
    const std::string reports = dir.file("reports");
    ASSERT_TRUE(waitUntil([&] { return !testsupport::filesEnding(reports, ".html").empty(); }, 50000))
        << "no report\n"
        << testsupport::allLogs(dir);
    // A frame after the last event, then Esc: the ride waits at the start, nothing left to save.
    ASSERT_TRUE(waitUntil([&] { return testsupport::lastCaptured(dir, "ride", kFirst, kLast, kEvery, 0) > 0; }, 10000));
    program.signal(SIGUSR1);
    int status = 0;
    ASSERT_TRUE(program.finished(status)) << "still running after Esc\n" << dir.read("pac.log");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string rideLog = dir.read("pac.log");

    // The view changes: the road across the whole screen while counting down and in the first
    // seconds of the race, then a panel on the right; each a different picture. (Frames before
    // the ride is up show neither; on a slow machine the first few may be of the loading.)
    std::string seen; // a letter a capture: R road on the right, o anything else, - none
    std::vector<testsupport::Picture> shots;
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        auto shot = testsupport::readPng(dir.file("ride" + std::to_string(ms) + ".png"));
        seen += !shot ? '-' : skyOnTheRight(*shot) ? 'R' : 'o';
        shots.push_back(shot ? std::move(*shot) : testsupport::Picture{});
    }
    const size_t firstRoad = seen.find('R');
    ASSERT_NE(firstRoad, std::string::npos) << seen;
    const size_t firstPanel = seen.find('o', firstRoad);
    ASSERT_NE(firstPanel, std::string::npos) << "no panel after the road: " << seen;
    EXPECT_NE(shots[firstRoad].pixels, shots[firstPanel].pixels);

    // The reset saved the race as it was: lastperf.3dp with its samples and its rider.
    const testsupport::PerformanceFile last = testsupport::readPerformance(performances + "/lastperf.3dp");
    EXPECT_EQ(last.status, 0) << last.info;
    EXPECT_GT(last.points, 0) << last.info;
    EXPECT_EQ(last.rider, "Anna");
    // "Save Rider 1 Performance?" answered yes: the named copy, rider and course in its name.
    const std::vector<std::string> named = testsupport::namedCopies(dir);
    ASSERT_EQ(named.size(), 1u) << rideLog;
    EXPECT_EQ(named[0].rfind("Anna-race-", 0), 0u) << named[0];
    EXPECT_GT(testsupport::readPerformance(performances + "/" + named[0]).points, 0);

    // "Save Report?" answered yes: one report, a well-formed page of what the rider rode.
    const std::vector<std::string> pages = testsupport::filesEnding(reports, ".html");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rfind("Anna-race.3dc-", 0), 0u) << pages[0];
    const testsupport::HtmlPage page = testsupport::readHtml(dir.read("reports/" + pages[0]));
    ASSERT_TRUE(page.wellFormed) << page.error;
    EXPECT_EQ(page.title, "PERFORMANCE REPORT Tuesday <Club> & Co");
    EXPECT_EQ(page.images, 3) << "the three logos";
    // Every picture the page links is there beside it, as a new user's start folder has it.
    for (const std::string& source : page.imageSources) {
        const std::string picture = dir.read("reports/" + source);
        EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF") << source << ": not a JPEG beside the report";
    }
    for (const char* text : {"PERFORMANCE REPORT", "Athlete:", "Anna", "Age: 34", "Weight: 61", "Gender: F",
                             "Lower: 100", "Upper: 170", "Name: Courses/race.3dc", "Distance: 0.30 KM",
                             "Finish Time: 00:00:06.00", "Performance Statistics"}) {
        EXPECT_TRUE(has(page.text, text)) << text << "\n" << page.text;
    }
    ASSERT_NE(page.row("Item"), nullptr) << page.text;
    EXPECT_EQ(*page.row("Item"), (std::vector<std::string>{"Item", "Min", "Avg", "Max"}));
    for (const char* item : {"Watts", "Watts Per KiloGram", "Heart Rate", "KPH", "RPM", "Overall Torqline",
                             "Left Torqline", "Right Torqline", "Power Split Left", "Power Split Right", "Left ATA",
                             "Right ATA"}) {
        const std::vector<std::string>* row = page.row(item);
        ASSERT_NE(row, nullptr) << item << "\n" << page.text;
        ASSERT_EQ(row->size(), 4u) << item;
        for (size_t i = 1; i < 4; ++i) {
            char* end = nullptr;
            std::strtod((*row)[i].c_str(), &end);
            EXPECT_TRUE(!(*row)[i].empty() && *end == '\0') << item << ": " << (*row)[i];
        }
        // The extremes are values the ride had, around its average (the simulator's even stroke
        // gives the same value in all three).
        const double low = std::strtod((*row)[1].c_str(), nullptr), mean = std::strtod((*row)[2].c_str(), nullptr),
                     high = std::strtod((*row)[3].c_str(), nullptr);
        EXPECT_TRUE(low <= mean + 0.05 && mean <= high + 0.05)
            << item << ": " << (*row)[1] << " " << (*row)[2] << " " << (*row)[3];
    }

    // Quietly: no fatal error, no failure in the logs.
    EXPECT_FALSE(dir.exists("fatal.log")) << dir.read("fatal.log");
    for (const std::string& line : testsupport::failureLines(dir)) {
        ADD_FAILURE() << line;
    }
}

} // namespace
