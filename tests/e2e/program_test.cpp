// End to end: the real program, started headless in a folder of its own with the generated
// media, run for a while, ended with Esc (a signal stands for the key: the test hook of the
// window layer), and the files it leaves behind.

#include "support/buildprocess.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::has;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;

// dynavor.ini: COM1 is the given device (none: nowhere), COM2..COM20 lead nowhere, and the
// start-up search waits 300 ms on a port that opens.
std::string portsIni(const TempDir& dir, const std::string& com1 = "")
{
    std::string ini = "[options]\ncheck timeout=300\n[ports]\n";
    for (int n = 1; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + (n == 1 && !com1.empty() ? com1 : dir.file("no-port")) + "\n";
    }
    return ini;
}

// A folder where the program starts quietly: the media, no search for the ergometer and both rider
// slots on one port, so that no trainer is made (and no box about a port is shown).
void quietStart(const TempDir& dir)
{
    ASSERT_TRUE(testsupport::writeMedia(dir));
    dir.write("dynavor.ini", "[options]\nautodetect=false\n" + portsIni(dir).substr(std::string("[options]\n").size()));
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\n");
}

TEST(Program, RunsHeadlessFindsTheErgometerAndEndsWithEsc)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    Child ergometer("tools/ergosim", {"--rpm", "80", "--seconds", "60"}, dir.path(), {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    ASSERT_FALSE(ergometer.firstLine().empty());
    dir.write("dynavor.ini", portsIni(dir, ergometer.firstLine()));
    Child program("src/app/dynavor", {"window"}, dir.path());
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    // The search found the ergometer on COM1 and the trainer is being made on it at a frame tick
    // (its log is there): the program is running its frames.
    ASSERT_TRUE(waitUntil([&] { return dir.exists("kd1.log"); }, 20000)) << dir.read("pa.log");
    program.signal(SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(program.finished(status)) << "still running after Esc";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string mainLog = dir.read("dynavor.log");
    for (const char* line : {"running OpenGL version ", "creating pa\n", "_pelora exit 1\n", "_pelora exit 2\n",
                             "totalsecs = "}) {
        EXPECT_TRUE(has(mainLog, line)) << line << " missing from dynavor.log:\n" << mainLog;
    }
    std::string appLog = dir.read("pa.log");
    for (const char* line : {"create 5\n", "i = 0 --- 1\n", "i = 19 --- -1\n", "   setting prefs.ini: port_0=1\n",
                             "mainmsgproc close\n", "deleting m_kt 0\n", "pa end 4\n"}) {
        EXPECT_TRUE(has(appLog, line)) << line << " missing from pa.log:\n" << appLog;
    }
    EXPECT_FALSE(has(appLog, "not deferred 2 = 0\n"));

    std::string ini = dir.read("dynavor.ini");
    for (const char* line : {"[options]\n", "autodetect=true\n", "color 0=245, 217, 190\n", "intensity 5=.85\n",
                             "server=localhost:4747\n", "COM20="}) {
        EXPECT_TRUE(has(ini, line)) << line << " missing from dynavor.ini:\n" << ini;
    }
    EXPECT_TRUE(has(ini, "check timeout=300\n")); // given, so kept as it was

    std::string prefs = dir.read("Data/Prefs.ini");
    EXPECT_TRUE(has(prefs, "[Display]\n")) << prefs;
    EXPECT_TRUE(has(prefs, "fullscreen=OFF\n")) << prefs;
    EXPECT_TRUE(has(prefs, "port_0=1\n")) << prefs;
    EXPECT_TRUE(platform::sys::isDirectory(dir.file("reports")));
}

TEST(Program, EndsWithAnErrorStatusWithoutALandscape)
{
    TempDir dir;
    dir.write("Data/readme.txt", "no landscape here");
    dir.write("dynavor.ini", portsIni(dir));
    Child program("src/app/dynavor", {"window"}, dir.path());
    ASSERT_TRUE(program.started());
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(has(dir.read("pa.log"), "couldn't load landscape\n"));
    EXPECT_TRUE(has(dir.read("dynavor.log"), "totalsecs = "));
}

TEST(Program, WithoutADisplayItSaysSoAndEndsWithAnErrorStatus)
{
    TempDir dir;
    quietStart(dir);
    // No screen and no driver asked for: without the check SDL falls back to its offscreen driver
    // and the program runs unseen until it is killed.
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {}},
                  {.without = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}, .errorFile = dir.file("stderr.txt")});
    ASSERT_TRUE(program.started());
    int status = 0;
    ASSERT_TRUE(program.finished(status, 10000)) << "still running without a display";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string error = dir.read("stderr.txt");
    EXPECT_TRUE(has(error, "dynavor: no display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n")) << error;
    EXPECT_TRUE(has(error, "SDL_VIDEODRIVER=offscreen")) << error;
    EXPECT_FALSE(dir.exists("pa.log")) << "no window was attempted";
}

TEST(Program, PlaysItsTestInputAndCapturesTheScreen)
{
    TempDir dir;
    quietStart(dir);
    // Space skips the intro; the title has faded in a second later; then a capture, then Esc.
    const std::string script = "300 key Space\n"
                               "2500 capture shot.png\n"
                               "2800 key Esc\n";
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script)}});
    ASSERT_TRUE(program.started());
    int status = 0;
    ASSERT_TRUE(program.finished(status)) << "the played Esc did not end it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(has(dir.read("pa.log"), "capture ")) << dir.read("pa.log");

    // The whole window: the editor's sky at the top left, its toolbar down the right edge.
    auto shot = testsupport::readPng(dir.file("shot.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 800);
    EXPECT_EQ(shot->height, 600);
    // The title screen: its gradient blue at the top, tan at the bottom.
    using testsupport::blue;
    using testsupport::red;
    EXPECT_GT(blue(shot->at(5, 5)), red(shot->at(5, 5)) + 100) << std::hex << shot->at(5, 5);
    EXPECT_GT(red(shot->at(5, 595)), blue(shot->at(5, 595)) + 50) << std::hex << shot->at(5, 595);
}

TEST(Program, ABadPlaybackScriptIsReportedAndTheProgramRuns)
{
    TempDir dir;
    quietStart(dir);
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), "100 fly\n")}});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pa.log"), "create 5\n"); }, 20000));
    program.signal(SIGUSR1);
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(has(dir.read("dynavor.log"), "playback: line 1: unknown event: fly\n")) << dir.read("dynavor.log");
}

} // namespace
