/*
 * Spawns a build tool with its output on a pipe, hands that output out by line and collects the
 * exit status. A failure in the constructor throws nothing: m_pid stays -1 and started() tells.
 */
#include "support/toolprocess.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ToolProcess::ToolProcess(const std::string& tool, std::vector<std::string> arguments, const std::string& workingDir)
{
    const char* build = std::getenv("DYNAVOR_BUILD_DIR");
    if (!build) return;
    std::string program = std::string(build) + "/tools/" + tool;
    // Inserted before the pointers are taken, since insertion can move the strings.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    bool spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    // The parent then closes its write end; kept open, it would stop readLine from ever seeing end
    // of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) {
        m_pid = -1;
        ::close(out[0]);
        return;
    }
    m_out = out[0];
}

ToolProcess::~ToolProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        wait();
    }
    if (m_out >= 0) ::close(m_out);
}

bool ToolProcess::readLine(std::string& line, int timeoutMs)
{
    for (;;) {
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        if (m_out < 0) return false;
        pollfd fd{m_out, POLLIN, 0};
        // The timeout covers one poll, not the whole line; a partial line stays in m_pending for
        // the next call.
        if (::poll(&fd, 1, timeoutMs) != 1) return false;
        char buffer[512];
        ssize_t n = ::read(m_out, buffer, sizeof buffer);
        // A last line without a newline still counts: "a\nb" gives "a", "b", then false.
        if (n <= 0) {
            ::close(m_out);
            m_out = -1;
            if (m_pending.empty()) return false;
            line.swap(m_pending);
            m_pending.clear();
            return true;
        }
        m_pending.append(buffer, size_t(n));
    }
}

int ToolProcess::wait()
{
    int status = -1;
    // Clearing m_pid makes a second call return -1 and keeps the destructor from signalling a
    // reaped child. Read long output first: a child facing a full pipe blocks and never exits.
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
        m_pid = -1;
        m_exited = true;
    }
    return status;
}

} // namespace testsupport
