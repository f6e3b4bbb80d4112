// End to end: saving at the end of a ride when the performance files cannot be written, in the
// real program, headless, with the simulator on COM1 (it notes every load command it receives,
// with its time) and the handlebar as the only thing that answers the boxes.
//
// How the writes are made to fail, whoever runs the tests (root writes into a read-only folder):
//
//   - "Rider Performance" is a plain file where the folder should be, as a copy or an unpacked
//     backup gone wrong leaves it: every file saved into it fails with ENOTDIR, the same path as a
//     folder that cannot be written into;
//   - a file-size limit on the program (RLIMIT_FSIZE, as a quota or a full disk): a performance
//     file larger than the limit fails with EFBIG part-way through its write, while the logs stay
//     below it.
//
// The race ends, the ride saves "lastperf.3dp" and tells that it could not in an "Error" box,
// asks "Save Rider 1 Performance?", and tells again that the named copy could not be written. The
// handlebar's "yes" (shift and key 1, pressed every 1.5 s all along) answers each box: it chooses
// "OK (F1)" in an error box and "YES (F1)" in the question. While the boxes are up the trainer
// keeps getting its load commands.

#include "platform/sys/files.h"
#include "support/buildprocess.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::has;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;
using Clock = std::chrono::steady_clock;

// The times (ms since the simulator started) of the load commands it received.
std::vector<long> commandTimes(const std::string& log)
{
    std::vector<long> times;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            times.push_back(std::strtol(line.c_str(), nullptr, 10));
        }
    }
    return times;
}

// The longest time without a load command from `from` to `to`, the ends of the stretch counted.
long longestGap(const std::vector<long>& times, long from, long to)
{
    long last = from, gap = 0;
    for (long t : times) {
        if (t <= from) {
            continue;
        }
        if (t > to) {
            break;
        }
        gap = std::max(gap, t - last);
        last = t;
    }
    return std::max(gap, to - last);
}

struct Blocked {
    const char* what;
    unsigned long fileSizeLimit; // bytes; 0: the folder is a file instead
    const char* reason;          // the system's, in the boxes and the ride's log
};

class RideSaveProgram : public ::testing::TestWithParam<Blocked> {};

TEST_P(RideSaveProgram, TellsWhyInBoxesThatKeepTheTrainerServedAndTheHandlebarAnswers)
{
    const Blocked& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    // 120 m of road and the finish: the race takes some 18 s, so its performance file (some
    // 25 KB) is larger than the file-size limit below, and the logs stay well below it.
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/race.3dc", 4, 30.0f, true));
    const std::string before = "the ride before";
    platform::sys::removeTree(dir.file("Rider Performance")); // made by the course's save
    if (c.fileSizeLimit) {
        dir.write("Rider Performance/lastperf.3dp", before);
    } else {
        dir.write("Rider Performance", "not a folder");
        ASSERT_FALSE(platform::sys::isDirectory(dir.file("Rider Performance")));
    }
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=none\nrider_0=Anna\n"
                                "[R:Anna]\nweight=61\nAge=34\nGender=Female\n");

    const std::string commands = dir.file("commands.csv");
    Child ergometer("tools/ergosim",
                    {"--rpm", "150", "--hr", "120", "--seconds", "150", "--log", commands, "--keys-from", "load",
                     "--keys", testsupport::handlebarYes(9.0, 140.0, 1.5)},
                    dir.path(), {.readFirstLine = true, .environment = {}});
    const Clock::time_point simulatorStart = Clock::now();
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    const auto simulatorMs = [&] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - simulatorStart).count());
    };

    Child program("src/app/dynavor", {"window"}, dir.path(),
                  {.readFirstLine = false,
                   .environment = {testsupport::playbackEnvironment(dir.path(), testsupport::startKeys(3000, 8000)),
                                   "DYNAVOR_TEST_RACE=Courses/race.3dc", "MESA_SHADER_CACHE_DISABLE=true"},
                   .fileSizeLimit = c.fileSizeLimit});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    // The race ends and the saving begins: from here on boxes are up until it is done.
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update -> SavePerformance\n"); }, 100000))
        << "the race did not end\n"
        << testsupport::allLogs(dir);
    const long boxUp = simulatorMs();
    const bool answered =
        waitUntil([&] { return has(dir.read("pac.log"), "pac::update, back from SavePerformance\n"); }, 30000);
    const long boxesDone = simulatorMs();
    EXPECT_TRUE(answered) << "the boxes were not answered from the handlebar\n" << dir.read("pac.log");

    // The trainer was served all along the boxes: a load command at least every second (the link
    // paces them 47 ms apart), where a message box stopped them until it was closed.
    const std::vector<long> times = commandTimes(dir.read("commands.csv"));
    ASSERT_FALSE(times.empty());
    EXPECT_LT(longestGap(times, boxUp, boxesDone), 1000)
        << "from " << boxUp << " ms to " << boxesDone << " ms of the simulator's time";

    program.signal(SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(program.finished(status)) << "still running after Esc";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(answered);

    // Both the last performance and the named copy were told, each with the system's reason.
    const std::string told = "save: Can't open ";
    const std::string rideLog = dir.read("pac.log");
    EXPECT_TRUE(has(rideLog, told + dir.file("Rider Performance/lastperf.3dp") + ": " + c.reason)) << rideLog;
    EXPECT_TRUE(has(rideLog, told + dir.file("Rider Performance/Anna-race-"))) << rideLog;
    EXPECT_TRUE(has(rideLog, "      sp 3d, i = 0\n")) << "asked and answered\n" << rideLog;
    EXPECT_TRUE(has(rideLog, "   sp 5a\n")) << "answered yes from the handlebar\n" << rideLog;

    if (c.fileSizeLimit) {
        // The old file as it was, no temporary left beside it; the program did not die of the
        // limit and noted no crash.
        EXPECT_EQ(dir.read("Rider Performance/lastperf.3dp"), before);
        EXPECT_EQ(testsupport::filesEnding(dir.file("Rider Performance"), ""),
                  std::vector<std::string>{"lastperf.3dp"});
        EXPECT_FALSE(has(dir.read("dynavor.log"), "xception")) << dir.read("dynavor.log");
    }
    EXPECT_FALSE(dir.exists("fatal.log")) << dir.read("fatal.log");
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, RideSaveProgram,
    ::testing::Values(Blocked{"PerformanceFolderIsAFile", 0, "Not a directory"},
                      Blocked{"FileSizeLimit", 12 * 1024, "File too large"}),
    [](const ::testing::TestParamInfo<Blocked>& info) { return std::string(info.param.what); });

} // namespace
