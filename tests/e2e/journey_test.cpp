// End to end: a new user's first minutes with the real program, headless. The simulator plays the
// ergometer on COM1 and its handlebar keypad, the test input plays the keyboard and captures
// frames: the program starts, its intro plays, a handlebar key skips it, the title follows, the
// handlebar's ride key starts a ride on the last course, the ride goes from its countdown to Race
// Over, and the program ends with Esc, quietly.

#include "support/buildprocess.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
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
    // The last course: 60 m of road, no finish yet (the title adds one before the ride).
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/LastCrs.3dc", 2, 30.0f, false));
    // The handlebar, counting from the program's first load command, which it sends once it has
    // made its trainer as the intro begins: key 3 after four seconds (the intro's video is
    // playing, its fade to black more than a second away; the title does not take key 3), the
    // ride key (2) two seconds later, when the title is up.
    Child ergometer("tools/ergosim",
                    {"--rpm", "150", "--hr", "120", "--seconds", "120", "--keys-from", "load", "--keys", "4:3,6:2"},
                    dir.path(), {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=pacer\npacer_watts=200\n");

    // A frame every quarter of a second through the intro and the title (a frame asked for twice
    // before it was drawn is written once); G for the countdown once the intro has gone (a key
    // waits for the screen that reads it: the ride takes it when it comes); then a frame every
    // 2.5 s, so that one falls after the finish whenever it comes.
    constexpr int kFirst = 1000, kLast = 10000, kEvery = 250;
    std::string script;
    for (int ms = kFirst; ms <= kLast; ms += kEvery) {
        script += std::to_string(ms) + " capture shot" + std::to_string(ms) + ".png\n";
    }
    script += "11000 key G\n" + testsupport::capturesEvery("later", 15000, 90000, 2500);
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 90000))
        << "the race did not end\n"
        << dir.read("pa.log");
    // A frame surely drawn after the finish: two captures on from the last one written by now.
    const int last = testsupport::lastCaptured(dir, "later", 15000, 90000, 2500, 12500);
    const std::string overShot = "later" + std::to_string(last + 5000) + ".png";
    ASSERT_TRUE(waitUntil([&] { return dir.exists(overShot); }, 15000)) << overShot;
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
    EXPECT_NE(video.front().pixels, video.back().pixels) << seen;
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

    // Quietly: no box, no fatal error, no failure in the logs.
    EXPECT_FALSE(dir.exists("fatal.log")) << dir.read("fatal.log");
    const std::vector<std::string> failures = testsupport::failureLines(dir);
    for (const std::string& line : failures) {
        ADD_FAILURE() << line;
    }
}

} // namespace
