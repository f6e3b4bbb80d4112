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

// build/src/app/dynavor started in a folder.
class Program {
public:
    Program(const std::string& folder, std::vector<std::string> words)
    {
        const char* build = std::getenv("DYNAVOR_BUILD_DIR");
        if (!build) {
            return;
        }
        std::string path = std::string(build) + "/src/app/dynavor";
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    void signal(int number) { ::kill(m_pid, number); }
    // Waits for the end; false when it did not come in time.
    bool finished(int& status)
    {
        bool ended = waitUntil([&] { return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; }, 20000);
        m_done = ended;
        status = m_status;
        return ended;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
};

// COM1..COM20 lead nowhere, so the start-up search is over at once.
std::string noPorts(const TempDir& dir)
{
    std::string ini = "[ports]\n";
    for (int n = 1; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
    }
    return ini;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Program, RunsHeadlessAndEndsWithEsc)
{
    TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    dir.write("dynavor.ini", noPorts(dir));
    Program program(dir.path(), {"window"});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";

    // The search has been handed over at a frame tick: the program is running its frames.
    ASSERT_TRUE(waitUntil([&] { return has(dir.read("pa.log"), "wo0 - 4\n"); }, 20000)) << dir.read("pa.log");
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
    for (const char* line : {"create 5\n", "i = 19 --- -1\n", "mainmsgproc close\n", "pa end 4\n"}) {
        EXPECT_TRUE(has(appLog, line)) << line << " missing from pa.log:\n" << appLog;
    }
    EXPECT_FALSE(has(appLog, "not deferred 2 = 0\n"));

    std::string ini = dir.read("dynavor.ini");
    for (const char* line : {"[options]\n", "autodetect=true\n", "color 0=245, 217, 190\n", "intensity 5=.85\n",
                             "server=localhost:4747\n", "COM20="}) {
        EXPECT_TRUE(has(ini, line)) << line << " missing from dynavor.ini:\n" << ini;
    }
    EXPECT_FALSE(has(ini, "check timeout"));

    std::string prefs = dir.read("Data/Prefs.ini");
    EXPECT_TRUE(has(prefs, "[Display]\n")) << prefs;
    EXPECT_TRUE(has(prefs, "fullscreen=OFF\n")) << prefs;
    EXPECT_TRUE(platform::sys::isDirectory(dir.file("reports")));
}

TEST(Program, EndsWithAnErrorStatusWithoutALandscape)
{
    TempDir dir;
    dir.write("Data/readme.txt", "no landscape here");
    dir.write("dynavor.ini", noPorts(dir));
    Program program(dir.path(), {"window"});
    ASSERT_TRUE(program.started());
    int status = 0;
    ASSERT_TRUE(program.finished(status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(has(dir.read("pa.log"), "couldn't load landscape\n"));
    EXPECT_TRUE(has(dir.read("dynavor.log"), "totalsecs = "));
}

} // namespace
