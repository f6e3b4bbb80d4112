// End to end: the race reset from the handlebar while it runs, in the real program, headless. The
// simulator plays the ergometer on COM1 and its handlebar; the G key starts the race on a course
// too long to finish. Some 20 s after the simulator's first load command, shift (key 4) held with
// key 2 resets the running race: the ride saves "lastperf.3dp" and asks "Save Rider 1
// Performance?", answered yes with F1 from the keyboard a few seconds later (pressed a few times:
// while the ride waits at its start after the reset, F1 does nothing). What was saved ends where
// the reset came, and the link decoded no packet twice: the packets it decoded and the ones it
// found damaged are at most what the simulator sent. (Answered from the keyboard, the box has
// drained the link by the time it closes; a reset that ran inside the link's own decode then
// had the link read its whole ring of old packets again.)

#include "support/buildprocess.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

using testsupport::has;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;

// The number after `key` in `text`; -1 when it is not there.
long numberAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

TEST(HandlebarReset, WhileRunningSavesTheRaceAsItWasAndDecodesEveryPacketOnce)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    // 800 m of road and the finish: some two minutes of riding, far more than the test rides.
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/race.3dc", 8, 100.0f, true));
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=none\nrider_0=Anna\n"
                                "[R:Anna]\nweight=61\nAge=34\nGender=Female\n");

    constexpr int kSimulatorSeconds = 34;
    const std::string keys = "20.0:4:1.2,20.4:2:0.3";
    Child ergometer("tools/ergosim",
                    {"--rpm", "150", "--hr", "120", "--seconds", std::to_string(kSimulatorSeconds), "--keys-from",
                     "load", "--keys", keys},
                    dir.path(), {.readFirstLine = true, .environment = {}}, {.without = {}, .errorFile = dir.file("ergosim.txt")});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    std::string yes;
    for (int ms = 24000; ms <= 32000; ms += 1000) {
        yes += std::to_string(ms) + " key F1\n";
    }
    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), testsupport::startKeys(3000, 8000) + yes),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc"}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    // The reset, its question answered, the race back at its start (the ride's first reset is
    // the one that sets the race up as it begins).
    const std::string resetDone = "resetx\n";
    const auto resets = [&] {
        const std::string log = dir.read("pac.log");
        size_t count = 0;
        for (size_t at = log.find(resetDone); at != std::string::npos; at = log.find(resetDone, at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return resets() >= 2; }, 60000)) << "no reset came to its end\n"
                                                                 << testsupport::allLogs(dir);
    const std::string rideLog = dir.read("pac.log");
    const long resetAt = numberAfter(rideLog.substr(rideLog.rfind("reset at race time ")), "reset at race time ");
    ASSERT_GT(resetAt, 3000) << "the reset came before the race had run for a while\n" << rideLog;

    // The simulator ends, then the program with Esc: the link tells what it took from the line.
    int status = 0;
    ASSERT_TRUE(ergometer.finished(status, (kSimulatorSeconds + 30) * 1000));
    program.signal(SIGUSR1);
    ASSERT_TRUE(program.finished(status)) << "still running after Esc\n" << rideLog;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(has(dir.read("pa.log"), "key 2 down, id = 0\n")) << "not the handlebar's reset";

    // What was saved ends where the reset came: within a second of it, the last sample being at
    // most one tick old.
    const testsupport::PerformanceFile last = testsupport::readPerformance(dir.file("Rider Performance/lastperf.3dp"));
    ASSERT_GT(last.points, 0) << last.info;
    EXPECT_EQ(last.rider, "Anna");
    EXPECT_LE(long(last.lastTime), resetAt);
    EXPECT_GT(long(last.lastTime), resetAt - 1000);
    EXPECT_EQ(testsupport::namedCopies(dir).size(), 1u) << "\"Save Rider 1 Performance?\" answered yes";

    // Every packet decoded once: no more than the simulator sent.
    const long sent = numberAfter(dir.read("ergosim.txt"), "ergosim: ");
    const std::string linkLog = dir.read("ds.log");
    const size_t closed = linkLog.find("COM1 closed: ");
    ASSERT_NE(closed, std::string::npos) << linkLog;
    const long decoded = numberAfter(linkLog.substr(closed), "closed: ");
    const long lost = numberAfter(linkLog.substr(closed), " packets, ");
    ASSERT_GT(sent, 0) << dir.read("ergosim.txt");
    ASSERT_GT(decoded, 0) << linkLog;
    ASSERT_GE(lost, 0) << linkLog;
    EXPECT_LE(decoded + lost, sent) << linkLog;
}

} // namespace
