/*
 * Creates a pseudo-terminal pair and plays the device side of a serial line through its master
 * end. open() must succeed before bytes can move; after that the write and read methods use the
 * non-blocking master, while the slave is only held open. writeAll() is built on writeSome() and
 * waits in poll whenever the line is full.
 */
#include "platform/serial/pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

bool PseudoTerminal::open()
{
    close();
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    // Raw from the start: without it the line would echo the device's bytes back to it and
    // hold them for a line end until the program configures the port.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The members are set only after the required steps succeeded, so a failed open() leaves the
    // object closed.
    m_master = master;
    m_slave = slave;
    m_slavePath = name;
    return true;
}

void PseudoTerminal::close()
{
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    // m_slavePath is left alone, so slavePath() still gives the old name after closing.
    m_slave = m_master = -1;
}

ssize_t PseudoTerminal::writeSome(const void* bytes, size_t count)
{
    if (m_master < 0) return -1;
    for (;;) {
        ssize_t n = ::write(m_master, bytes, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return -1;
    }
}

bool PseudoTerminal::writeAll(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        ssize_t n = writeSome(p, count);
        if (n < 0) return false;
        if (n == 0) {
            // The wait is cut into slices of 1000 ms. After a slice, full or not, writeSome()
            // tries again and reports a line that is gone.
            pollfd fd{m_master, POLLOUT, 0};
            if (::poll(&fd, 1, 1000) < 0 && errno != EINTR) return false;
            continue;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

std::vector<uint8_t> PseudoTerminal::readFor(size_t count, int timeoutMs)
{
    std::vector<uint8_t> out;
    while (m_master >= 0 && out.size() < count) {
        pollfd fd{m_master, POLLIN, 0};
        // The time-out starts afresh for each chunk, so it limits the silence between bytes and
        // not the whole call.
        int r = ::poll(&fd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(fd.revents & POLLIN)) break;
        uint8_t buffer[4096];
        // Never takes more than was asked for, so later bytes stay in the line: for 5000 bytes, a
        // full first read of 4096 leaves at most 904 for the next.
        size_t want = std::min(sizeof buffer, count - out.size());
        ssize_t n = ::read(m_master, buffer, want);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

std::vector<uint8_t> PseudoTerminal::readAvailable()
{
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    for (;;) {
        ssize_t n = m_master >= 0 ? ::read(m_master, buffer, sizeof buffer) : -1;
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

} // namespace platform::serial
