/*
 * Puts a terminal into byte-by-byte input, hands out bytes through poll and read, and restores the
 * saved settings at the end. Once m_ended is set, next() returns -1 without touching the
 * descriptor.
 */
#include "platform/sys/console.h"

#include <poll.h>

#include <cerrno>

namespace platform::sys {

ConsoleKeys::ConsoleKeys(int fd) : m_fd(fd)
{
    if (::isatty(fd) && ::tcgetattr(fd, &m_saved) == 0) {
        termios settings = m_saved;
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        m_restore = ::tcsetattr(fd, TCSANOW, &settings) == 0;
    }
}

ConsoleKeys::~ConsoleKeys()
{
    if (m_restore) ::tcsetattr(m_fd, TCSANOW, &m_saved);
}

int ConsoleKeys::next(int timeoutMs)
{
    if (m_ended) return -1;
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    // A negative time-out counts as 0 here, since poll itself would wait without limit.
    while ((ready = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready < 0 || (ready > 0 && (p.revents & POLLNVAL))) {
        m_ended = true;
        return -1;
    }
    if (ready == 0) return -1;
    unsigned char byte;
    ssize_t got;
    while ((got = ::read(m_fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        m_ended = true; // end of input, or an error that will not go away
        return -1;
    }
    // As an unsigned char the byte gives 0 to 255, so 0xFF cannot be mistaken for -1.
    return byte;
}

} // namespace platform::sys
