// End to end: a ride in the real program, headless. The simulator plays the ergometer on COM1 at
// a steady cadence; the program starts a ride on a course file made here (the ride is created and
// switched to by the state machine, as the title screen's "ride" does it), the played G key
// starts the countdown, the rider and a pacer ride the course to the finish, and the captured
// frames show what the rider saw: the road in 3D with the data bar while riding, "Race Over" at
// the end.

#include "course/_course.h"
#include "foundation/globals.h"
#include "mediagen/media/media.h"
#include "platform/sys/files.h"
#include "support/buildprocess.h"
#include "support/pngread.h"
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

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Pixels of a box of the capture (640 x 480 units, the capture 800 x 600) that pass the test.
template <class Test>
int count(const testsupport::Picture& shot, int x0, int y0, int x1, int y1, Test test)
{
    const float sx = float(shot.width) / 640.0f, sy = float(shot.height) / 480.0f;
    int n = 0;
    for (int y = int(float(y0) * sy); y < int(float(y1) * sy); ++y) {
        for (int x = int(float(x0) * sx); x < int(float(x1) * sx); ++x) {
            n += test(shot.at(x, y));
        }
    }
    return n;
}

int channel(uint32_t c, int shift)
{
    return int(c >> shift & 0xFF);
}

bool skyBlue(uint32_t c)
{
    return channel(c, 0) > 150 && channel(c, 0) > channel(c, 16) + 40;
}
bool grey(uint32_t c)
{
    const int r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
    return r > 60 && r < 200 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
}
bool labelGrey(uint32_t c)
{
    return (c & 0xFFFFFF) == 0xCCCCCC;
}
bool orange(uint32_t c)
{
    return channel(c, 16) > 200 && channel(c, 8) > 70 && channel(c, 8) < 160 && channel(c, 0) < 70;
}

} // namespace

TEST(RideProgram, ARideOnAGeneratedCourseGoesFromTheCountdownToRaceOver)
{
    TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    {
        // 60 m of road and the finish.
        g_metricUnits = true;
        _Course course(false);
        course.Tidy();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(course.AddLeg(0));
            course.SetLastLegLength(30.0f);
        }
        ASSERT_TRUE(course.AddFinish());
        ASSERT_TRUE(platform::sys::makeDirectory(dir.file("Courses")));
        ASSERT_TRUE(course.Save(dir.file("Courses/race.3dc").c_str(), -1));
    }
    Child ergometer("tools/ergosim", {"--rpm", "150", "--hr", "120", "--seconds", "120"}, dir.path(),
                    {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    std::string ini = "[options]\nautodetect=false\n[ports]\nCOM1=" + ergometer.firstLine() + "\n";
    for (int n = 2; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
    }
    dir.write("dynavor.ini", ini);
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=pacer\npacer_watts=200\n");

    // G starts the countdown once the ride is up; a frame while riding; then a frame every
    // 2.5 s, so that one falls after the finish whenever it comes.
    std::string script = "3000 key G\n11000 capture riding.png\n";
    for (int t = 15000; t <= 90000; t += 2500) {
        script += std::to_string(t) + " capture later" + std::to_string(t) + ".png\n";
    }
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), script),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc"}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 90000))
        << "the race did not end\n"
        << dir.read("pa.log");
    // A frame surely drawn after the finish: two captures on from the last one written by now
    // (the one after it may have been asked for before the finish).
    int last = 12500;
    for (int t = 15000; t <= 90000; t += 2500) {
        if (dir.exists("later" + std::to_string(t) + ".png")) {
            last = t;
        }
    }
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
    EXPECT_GT(count(*riding, 0, 0, 640, 100, skyBlue), 10000) << "the sky";
    EXPECT_GT(count(*riding, 200, 250, 440, 340, grey), 3000) << "the road";
    EXPECT_GT(count(*riding, 0, 420, 640, 480, labelGrey), 100) << "the data bar";
    EXPECT_GT(count(*riding, 440, 250, 640, 360, orange), 100) << "the race clock";
    EXPECT_EQ(count(*riding, 200, 180, 440, 240, orange), 0) << "no Race Over yet";

    // After the finish: "Race Over" over the dimmed screen.
    auto over = testsupport::readPng(dir.file(overShot));
    ASSERT_TRUE(over) << overShot;
    EXPECT_GT(count(*over, 200, 190, 440, 240, orange), 200) << "Race Over";
}
