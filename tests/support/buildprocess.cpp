/*
 * Starts a program with its own arguments, environment and working folder, and holds on to it
 * until it ends. The constructor does the spawning and may wait for a first line of output;
 * without DYNAVOR_BUILD_DIR it returns before starting anything. The other methods act on the
 * process id, and m_done, set once finished has reaped the process, keeps signal and the
 * destructor from touching an id the system may have reused. playbackEnvironment writes a script
 * and returns an entry that fits options.environment.
 */
#include "support/buildprocess.h"

#include "support/wait.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

BuildProcess::BuildProcess(const std::string& program, std::vector<std::string> words, const std::string& folder,
                           const Options& options, const Outside& outside)
{
    const char* build = std::getenv("DYNAVOR_BUILD_DIR");
    if (!build) {
        return;
    }
    std::string path = program.rfind('/', 0) == 0 ? program : std::string(build) + "/" + program;
    words.insert(words.begin(), path);
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until the spawn.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "DYNAVOR_TEST_HOOKS=1"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!startsWith(entry, "SDL_") && !startsWith(entry, "DYNAVOR_TEST_HOOKS=") &&
            !startsWith(entry, "DYNAVOR_PLAYBACK=")) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    // Runs last, so it can also take out the presets and the entries from options.
    for (const std::string& name : outside.without) {
        std::erase_if(env, [&](const std::string& entry) { return startsWith(entry, (name + "=").c_str()); });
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
    if (!outside.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, outside.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (options.readFirstLine && ::pipe(out) == 0) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.fileSizeLimit) {
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec; restoring the default lets a write past the
        // limit end the program.
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    if (posix_spawn(&m_pid, path.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (m_pid > 0 && options.fileSizeLimit) {
        // Set from outside before the program has got far: its start-up writes are small.
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::prlimit(m_pid, RLIMIT_FSIZE, &limit, nullptr);
    }
    // While this copy of the writing end is open, read would never see the end of the output if
    // the program died without a newline.
    if (out[1] >= 0) {
        ::close(out[1]);
        char c;
        while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
            m_firstLine += c;
        }
        ::close(out[0]);
    }
}

BuildProcess::~BuildProcess()
{
    // Kills and then reaps, so that neither a running program nor a zombie outlives the object.
    if (m_pid > 0 && !m_done) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void BuildProcess::signal(int number)
{
    if (m_pid > 0 && !m_done) {
        ::kill(m_pid, number);
    }
}

bool BuildProcess::finished(int& status, int timeoutMs)
{
    m_done = waitUntil([&] { return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; }, timeoutMs);
    status = m_status;
    return m_done;
}

std::string playbackEnvironment(const std::string& folder, const std::string& script)
{
    const std::string path = folder + "/playback.txt";
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), file);
        std::fclose(file);
    }
    return "DYNAVOR_PLAYBACK=" + path;
}

} // namespace testsupport
