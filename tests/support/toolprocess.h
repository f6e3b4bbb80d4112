#pragma once
// A tool of the build (build/tools/<name>, found through DYNAVOR_BUILD_DIR, which CTest sets) run
// as a child process with its standard output on a pipe. The child is stopped (SIGTERM) and
// reaped when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ToolProcess {
public:
    // The child works in workingDir when one is given, else in the test's own folder.
    ToolProcess(const std::string& tool, std::vector<std::string> arguments, const std::string& workingDir = "");
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return m_pid > 0 || m_exited; }
    // One line of its output without the line end; false at its end or when none came in time.
    bool readLine(std::string& line, int timeoutMs = 5000);
    // Waits for the child to end; its exit status as waitpid gives it.
    int wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_exited = false;
    std::string m_pending;
};

} // namespace testsupport
