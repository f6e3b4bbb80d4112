// End to end: a ride in the real program, headless. The simulator plays the ergometer on COM1 at
// a steady cadence; the program starts a ride on a course file made here (the ride is created and
// switched to by the state machine, as the title screen's "ride" does it), the played G key
// starts the countdown, the rider and a pacer ride the course to the finish, and the captured
// frames show what the rider saw: the road in 3D with the data bar while riding, "Race Over" at
// the end. At the finish the ride saves both performances and asks about each ("Save Rider 1
// Performance?", "Save Pacer Performance?"); F2, played every second from the middle of the race
// on, answers no (in the ride it only turns the view over), so no named copy is kept.

#include "support/buildprocess.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;
using testsupport::blue;
using testsupport::countIn;
using testsupport::green;
using testsupport::has;
using testsupport::red;

bool skyBlue(uint32_t c)
{
    return blue(c) > 150 && blue(c) > red(c) + 40;
}
bool grey(uint32_t c)
{
    const int r = red(c), g = green(c), b = blue(c);
    return r > 60 && r < 200 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
}
bool labelGrey(uint32_t c)
{
    return (c & 0xFFFFFF) == 0xCCCCCC;
}

} // namespace

TEST(RideProgram, ARideOnAGeneratedCourseGoesFromTheCountdownToRaceOver)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    // 60 m of road and the finish.
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/race.3dc", 2, 30.0f, true));
    Child ergometer("tools/ergosim", {"--rpm", "150", "--hr", "120", "--seconds", "120"}, dir.path(),
                    {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=pacer\npacer_watts=200\n");

    // G (every second for a while) starts the countdown once the ride is up; a frame while
    // riding; F2 every second from then on; a frame every 2.5 s, so that one falls after the
    // finish whenever it comes.
    std::string script = testsupport::startKeys(3000, 8000) + "11000 capture riding.png\n" +
                         testsupport::capturesEvery("later", 15000, 90000, 2500);
    for (int t = 11500; t <= 60000; t += 1000) {
        script += std::to_string(t) + " key F2\n";
    }
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), script),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc"}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 90000))
        << "the race did not end\n"
        << dir.read("pa.log");
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update, back from SavePerformance\n"); }, 20000))
        << "the questions were not answered\n"
        << dir.read("pac.log");
    // A frame surely drawn after the questions: two captures on from the last one written by now
    // (the one after it may have been asked for before they were answered).
    const int last = testsupport::lastCaptured(dir, "later", 15000, 90000, 2500, 12500);
    const std::string overShot = "later" + std::to_string(last + 5000) + ".png";
    ASSERT_TRUE(waitUntil([&] { return dir.exists(overShot); }, 15000)) << overShot;
    program.signal(SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string appLog = dir.read("pa.log");
    EXPECT_TRUE(has(appLog, "start race\n")) << appLog;
    EXPECT_FALSE(has(appLog, "cannot be ridden")) << appLog;

    // While riding: the sky, the grey road, the clock and the data bar's labels.
    auto riding = testsupport::readPng(dir.file("riding.png"));
    ASSERT_TRUE(riding);
    EXPECT_GT(countIn(*riding, 0, 0, 640, 100, skyBlue), 10000) << "the sky";
    EXPECT_GT(countIn(*riding, 200, 250, 440, 340, grey), 3000) << "the road";
    EXPECT_GT(countIn(*riding, 0, 420, 640, 480, labelGrey), 100) << "the data bar";
    EXPECT_GT(countIn(*riding, 440, 250, 640, 360, testsupport::rideOrange), 100) << "the race clock";
    EXPECT_EQ(countIn(*riding, 200, 180, 440, 240, testsupport::rideOrange), 0) << "no Race Over yet";

    // After the finish: "Race Over" over the dimmed screen.
    auto over = testsupport::readPng(dir.file(overShot));
    ASSERT_TRUE(over) << overShot;
    EXPECT_TRUE(testsupport::showsRaceOver(*over)) << "Race Over";

    // Both asked, both answered no: the last performances saved, no named copy.
    const std::string rideLog = dir.read("pac.log");
    EXPECT_TRUE(has(rideLog, "      sp 3d, i = 0\n")) << rideLog;
    EXPECT_TRUE(has(rideLog, "      sp 3f, i = 1\n")) << rideLog;
    EXPECT_FALSE(has(rideLog, "   sp 5a\n")) << rideLog;
    EXPECT_TRUE(testsupport::namedCopies(dir).empty());
    for (const char* name : {"lastperf.3dp", "lastperf2.3dp"}) {
        const testsupport::PerformanceFile file = testsupport::readPerformance(dir.file("Rider Performance/") + name);
        EXPECT_EQ(file.status, 0) << name << "\n" << file.info;
        EXPECT_GT(file.points, 0) << name << "\n" << file.info;
    }
    EXPECT_FALSE(dir.exists("reports") && !testsupport::filesEnding(dir.file("reports"), ".html").empty());
}

// A ride started while the start-up search for the ergometer is still going (as a quick press of
// the title's ride button starts one) takes the trainer the search finds: the rider rides the
// course to its end. The preferences name a port where nothing is; the search finds the simulator
// on COM1 and waits 5 s on it, long after the ride was asked for.
TEST(RideProgram, ARideStartedDuringThePortSearchTakesTheTrainerItFinds)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/race.3dc", 2, 30.0f, true));
    Child ergometer("tools/ergosim", {"--rpm", "150", "--hr", "120", "--seconds", "120"}, dir.path(),
                    {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    std::string ini = dir.read("dynavor.ini");
    ini.replace(ini.find("autodetect=false\n"), std::string("autodetect=false\n").size(),
                "autodetect=true\ncheck timeout=5000\n");
    dir.write("dynavor.ini", ini);
    dir.write("Data/Prefs.ini", "[Display]\nport_0=3\nport_1=4\nOpponent=pacer\npacer_watts=200\n");

    std::string script = testsupport::startKeys(3000, 16000);
    for (int t = 20000; t <= 60000; t += 1000) {
        script += std::to_string(t) + " key F2\n";
    }
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), script),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc"}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 75000))
        << "the rider never reached the finish\n" << dir.read("pa.log");
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update, back from SavePerformance\n"); }, 20000))
        << "the questions were not answered\n" << dir.read("pac.log");
    program.signal(SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string appLog = dir.read("pa.log");
    EXPECT_TRUE(has(appLog, "   setting prefs.ini: port_0=1\n")) << appLog;
    // The ride was entered only after the search had handed its ports over.
    EXPECT_LT(appLog.find("waiting for the port search\n"), appLog.find("wo0 - 4\n")) << appLog;
}
