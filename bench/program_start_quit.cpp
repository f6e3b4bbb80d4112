// The real program's start and quit with one and two trainers, each on a simulated ergometer
// (build/tools/ergosim) mapped in dynavor.ini [ports]: from starting the process to the intro's
// first picture (the program tells it on standard output with DYNAVOR_TEST_HOOKS=1), and from Esc
// (SIGUSR1 with the test hooks) to the end of the process. Headless (SDL offscreen and dummy).
//
// The iteration time is the start to the first picture; the counter quit_ms is Esc to the end,
// program_ms the first picture as the program itself counts it (from its entry, so without the
// loading of the process and its libraries).
// DYNAVOR_PROGRAM may name another build's program to compare (its tools are this build's).

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string buildDir()
{
    // This program is build/bench/bench_program_start_quit.
    return fs::canonical("/proc/self/exe").parent_path().parent_path().string();
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;

    Child(const std::string& program, std::vector<std::string> args, const std::string& folder,
          const std::vector<std::string>& extraEnv)
    {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // The next line of its output that contains `part` (empty when none came in time).
    std::string lineWith(const std::string& part, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line.find(part) != std::string::npos) return line;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            pollfd fd{out, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, left) != 1) return "";
            char buffer[512];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) return "";
            pending.append(buffer, size_t(n));
        }
    }
    // Waits for the end; false when it did not come in time.
    bool ended(int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            ::usleep(200);
        }
        return false;
    }
};

void BM_StartToFirstPictureAndQuit(benchmark::State& state)
{
    const int trainers = int(state.range(0));
    const std::string build = buildDir();
    const char* other = std::getenv("DYNAVOR_PROGRAM");
    const std::string program = other && *other ? other : build + "/src/app/dynavor";
    char folderTemplate[] = "/tmp/dynavor-startquit-XXXXXX";
    const std::string folder = ::mkdtemp(folderTemplate);
    {
        Child media(build + "/tools/mediagen", {"--out", folder + "/Data"}, folder, {});
        if (!media.ended(120000)) {
            state.SkipWithError("mediagen did not finish");
            return;
        }
    }
    double quitMs = 0, programMs = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Child>> sims;
        std::string ini = "[options]\nautodetect=false\n[ports]\n";
        for (int n = 1; n <= 20; ++n) {
            std::string device = folder + "/no-port";
            if (n <= trainers) {
                sims.push_back(std::make_unique<Child>(build + "/tools/ergosim",
                                                       std::vector<std::string>{"--rpm", "80", "--seconds", "60"},
                                                       folder, std::vector<std::string>{}));
                device = sims.back()->lineWith("/", 5000);
            }
            ini += "COM" + std::to_string(n) + "=" + device + "\n";
        }
        std::ofstream(folder + "/dynavor.ini") << ini;
        fs::create_directories(folder + "/Data");
        std::ofstream(folder + "/Data/Prefs.ini")
            << "[Display]\nport_0=1\nport_1=2\nOpponent=" << (trainers == 2 ? "another" : "none") << "\n";

        const auto started = Clock::now();
        Child app(program, {"window"}, folder,
                  {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "DYNAVOR_TEST_HOOKS=1"});
        const std::string picture = app.lineWith("first picture", 60000);
        const auto shown = Clock::now();
        if (picture.empty()) {
            state.SkipWithError("no first picture");
            return;
        }
        programMs += std::atof(picture.c_str() + picture.rfind("picture ") + 8);
        // Let the trainers come up as they would while the intro plays, then quit.
        ::usleep(2500 * 1000);
        const auto esc = Clock::now();
        ::kill(app.pid, SIGUSR1);
        if (!app.ended(60000)) {
            state.SkipWithError("did not quit");
            return;
        }
        const auto gone = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        quitMs += std::chrono::duration<double, std::milli>(gone - esc).count();
    }
    state.counters["quit_ms"] = quitMs / double(state.iterations());
    state.counters["program_ms"] = programMs / double(state.iterations());
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_StartToFirstPictureAndQuit)
    ->ArgName("trainers")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
