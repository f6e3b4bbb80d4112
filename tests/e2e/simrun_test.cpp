// End to end: `make run SIM=1` as a newcomer without an ergometer meets it. The run script starts
// the simulator, maps COM1 to it for this run only, starts the program, and stops the simulator
// when the program ends. Here the script runs in a folder of its own (DYNAVOR_RUN_DIR) on a
// dynavor.ini without a [ports] section, the program's search finds the simulator on COM1, the
// title's ride button starts a ride on a short course, and the simulator's cadence alone rides it
// to its finish.

#include "support/buildprocess.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using testsupport::has;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

using Child = testsupport::BuildProcess;

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The children of a process with their command names.
std::vector<std::pair<pid_t, std::string>> childrenOf(pid_t parent)
{
    std::vector<std::pair<pid_t, std::string>> children;
    const std::string id = std::to_string(parent);
    std::istringstream list(readText("/proc/" + id + "/task/" + id + "/children"));
    pid_t child = 0;
    while (list >> child) {
        std::string name = readText("/proc/" + std::to_string(child) + "/comm");
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        children.emplace_back(child, name);
    }
    return children;
}

bool running(pid_t pid)
{
    // Gone, or a zombie nobody reaped yet.
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

} // namespace

TEST(SimulatorRun, MakeRunSimRidesACourseOnTheSimulatorAndStopsIt)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    ASSERT_TRUE(testsupport::writeStraightCourse(dir, "Courses/lastcrs.3dc", 2, 30.0f, true));
    // A first start's files: no ports set anywhere, the search for the ergometer on.
    dir.write("dynavor.ini", "[options]\ncheck timeout=300\n");
    // The newcomer's way: Space skips the intro, the title's ride button rides the last course
    // (clicked for a while: the first click on the title counts), G starts the countdown once the
    // ride is up, F2 answers the questions at the finish.
    std::string script = "300 key Space\n";
    for (int t = 2500; t <= 7000; t += 500) {
        script += std::to_string(t) + " click 418 165\n";
    }
    script += testsupport::startKeys(8000, 16000);
    for (int t = 17000; t <= 80000; t += 1000) {
        script += std::to_string(t) + " key F2\n";
    }
    Child run(std::string(DYNAVOR_SOURCE_DIR) + "/scripts/run-program",
              {std::getenv("DYNAVOR_BUILD_DIR") ? std::getenv("DYNAVOR_BUILD_DIR") : "build", "window"}, dir.path(),
              {.readFirstLine = false,
               .environment = {testsupport::playbackEnvironment(dir.path(), script), "SIM=1", "SIM_RPM=150",
                               "SIM_HR=120", "DYNAVOR_RUN_DIR=" + dir.path()}},
              {.without = {"DYNAVOR_COM1", "DYNAVOR_TEST_RACE"}, .errorFile = dir.file("run-stderr.txt")});
    ASSERT_TRUE(run.started()) << "no build (DYNAVOR_BUILD_DIR)";

    // The script's two children: the simulator and the program (killed with the script when the
    // test fails half-way).
    pid_t simulator = 0, program = 0;
    struct Reaper {
        pid_t& simulator;
        pid_t& program;
        ~Reaper()
        {
            for (pid_t pid : {program, simulator}) {
                if (pid > 0 && running(pid)) {
                    ::kill(pid, SIGKILL);
                }
            }
        }
    } reaper{simulator, program};
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [pid, name] : childrenOf(run.pid())) {
                if (name == "ergosim") {
                    simulator = pid;
                } else if (name == "dynavor") {
                    program = pid;
                }
            }
            return simulator > 0 && program > 0;
        },
        20000))
        << dir.read("run-stderr.txt");

    // The rider moved on the simulator's cadence alone: the ride reached its finish.
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pac.log"), "pac::update, back from SavePerformance\n"); }, 90000))
        << "the race did not end\n"
        << dir.read("pa.log") << dir.read("run-stderr.txt");
    ::kill(program, SIGUSR1); // Esc
    int status = 0;
    ASSERT_TRUE(run.finished(status)) << "the script did not end with the program";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read("run-stderr.txt");
    EXPECT_FALSE(running(simulator)) << "the simulator was left running";

    // The search found the ergometer on COM1; the simulator's device was never written down.
    const std::string appLog = dir.read("pa.log");
    EXPECT_TRUE(has(appLog, "i = 0 --- 1\n")) << appLog;
    EXPECT_TRUE(has(appLog, "start race\n")) << appLog;
    EXPECT_FALSE(has(dir.read("dynavor.ini"), "[ports]")) << dir.read("dynavor.ini");
    EXPECT_TRUE(has(dir.read("run-stderr.txt"), "COM1 is the simulator on /dev/pts/")) << dir.read("run-stderr.txt");
    const testsupport::PerformanceFile ride = testsupport::readPerformance(dir.file("Rider Performance/lastperf.3dp"));
    EXPECT_EQ(ride.status, 0) << ride.info;
    EXPECT_GT(ride.points, 0) << ride.info;
}
