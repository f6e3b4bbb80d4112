#pragma once
// The calling thread's last operating-system error and its text, for "Error" boxes and log lines
// written right after a failed system call.

#include <string>

namespace platform::sys {

// errno of the calling thread; read it right after the failed call.
int lastErrorCode();

// The system's message for a code, without a line end; empty for 0.
std::string errorText(int code);

} // namespace platform::sys
