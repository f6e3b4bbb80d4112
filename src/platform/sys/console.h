#pragma once
// Keys typed on the console the program was started from, one byte at a time and without
// waiting for Enter. While a ConsoleKeys is alive a terminal is switched to non-canonical input
// without echo, and its settings are put back when it goes. Any other descriptor (a pipe in tests)
// is read as it is.

#include <termios.h>
#include <unistd.h>

namespace platform::sys {

class ConsoleKeys {
public:
    explicit ConsoleKeys(int fd = STDIN_FILENO);
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    // The next byte typed within timeoutMs (0: only what is there now), or -1 when none came or
    // the input has ended.
    int next(int timeoutMs);
    // Whether the input has ended (closed, or no console at all): no key will ever come.
    bool ended() const { return m_ended; }

private:
    int m_fd;
    bool m_ended = false;
    bool m_restore = false; // a terminal whose settings were changed
    termios m_saved{};
};

} // namespace platform::sys
