#include "platform/sys/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform::sys {
namespace {

// An anonymous in-memory file holding the text, positioned at its start; -1 on failure. The
// child reads it as a file, so a child that stops reading early cannot stall or signal us the way
// a pipe would.
int inputFile(std::string_view text)
{
    int fd = ::memfd_create("standard-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return -1;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& args, std::string_view standardInput)
{
    ProgramResult result;
    if (args.empty() || args[0].empty()) {
        result.error = EINVAL;
        return result;
    }
    int input = inputFile(standardInput);
    if (input < 0) {
        result.error = errno;
        return result;
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy open across exec although the original is close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    pid_t pid = 0;
    int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);

    if (error != 0) {
        result.status = (error == ENOENT || error == ENOTDIR) ? ProgramResult::Status::NotFound
                                                              : ProgramResult::Status::Failed;
        result.error = error;
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
    result.status = ProgramResult::Status::Exited;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool openWithDesktop(const std::string& path)
{
    const ProgramResult result = runProgram({"xdg-open", path});
    return result.status == ProgramResult::Status::Exited && result.exitCode == 0;
}

} // namespace platform::sys
