// End to end: the real program, started headless in a folder of its own with the generated
// media, run for a while, ended with Esc (a signal stands for the key: the test hook of the
// window layer), and the files it leaves behind.

#include "mediagen/media/media.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// A program of the build (DYNAVOR_BUILD_DIR), started in a folder with SDL's headless drivers
// and the test hooks on; its first line of output is kept when asked for (the simulator prints
// the device it plays there).
class Child {
public:
    Child(const std::string& program, std::vector<std::string> words, const std::string& folder, bool readFirstLine)
    {
        const char* build = std::getenv("DYNAVOR_BUILD_DIR");
        if (!build) {
            return;
        }
        std::string path = std::string(build) + "/" + program;
        words.insert(words.begin(), path);
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "DYNAVOR_TEST_HOOKS=1"};
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("SDL_", 0) != 0 && entry.rfind("DYNAVOR_TEST_HOOKS=", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        int out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (readFirstLine && ::pipe(out) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
            posix_spawn_file_actions_addclose(&actions, out[1]);
        }
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) {
            ::close(out[1]);
            char c;
            while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
                m_firstLine += c;
            }
            ::close(out[0]);
        }
    }
    ~Child()
    {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    const std::string& firstLine() const { return m_firstLine; }
    void signal(int number) { ::kill(m_pid, number); }
    // Waits for the end; false when it did not come in time.
    bool finished(int& status)
    {
        m_done = waitUntil([&] { return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; }, 20000);
        status = m_status;
        return m_done;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
    std::string m_firstLine;
};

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

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Program, RunsHeadlessFindsTheErgometerAndEndsWithEsc)
{
    TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    Child ergometer("tools/ergosim", {"--rpm", "80", "--seconds", "60"}, dir.path(), true);
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    ASSERT_FALSE(ergometer.firstLine().empty());
    dir.write("dynavor.ini", portsIni(dir, ergometer.firstLine()));
    Child program("src/app/dynavor", {"window"}, dir.path(), false);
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
    Child program("src/app/dynavor", {"window"}, dir.path(), false);
    ASSERT_TRUE(program.started());
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(has(dir.read("pa.log"), "couldn't load landscape\n"));
    EXPECT_TRUE(has(dir.read("dynavor.log"), "totalsecs = "));
}

} // namespace
