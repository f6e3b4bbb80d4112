#pragma once
// Running another program: the print command, the system's file opener. The program is found on
// PATH and gets its arguments as a list; no shell ever reads them, so a file name with blanks,
// quotes or "$(...)" in it reaches the program as one argument, exactly as spelled.

#include <string>
#include <string_view>
#include <vector>

namespace platform::sys {

struct ProgramResult {
    enum class Status {
        Exited,   // ran and ended; exitCode holds its status (128 + n when ended by signal n)
        NotFound, // no such program on PATH
        Failed,   // could not be started (error holds the errno)
    };
    Status status = Status::Failed;
    int exitCode = -1;
    int error = 0;
};

// Starts args[0] (looked up on PATH unless it holds a "/") with args as its argument list,
// gives it `standardInput` to read on its standard input, and waits for it to end. Its standard
// output and error are the program's own. An empty list is Failed.
ProgramResult runProgram(const std::vector<std::string>& args, std::string_view standardInput = {});

// Opens a file with the program the desktop chooses for it ("xdg-open" with the path as its one
// argument). True when the opener ran and reported success.
bool openWithDesktop(const std::string& path);

} // namespace platform::sys
