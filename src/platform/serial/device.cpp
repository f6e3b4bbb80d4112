/*
 * Opens a terminal device exclusively, sets up its line and moves bytes, while an eventfd lets
 * another thread break a wait. A Device goes through open(), then configure(), then transfers;
 * when read() or write() returns 0, the caller can wait in waitFor() and try again. waitFor()
 * polls the Device and a Wakeup together, and the Wakeup stays signalled until clear() is called.
 * Both classes own one descriptor, with -1 for closed, and opening again first closes the old one.
 */
#include "platform/serial/device.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {
namespace {

struct Speed {
    unsigned long baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool speedFor(const std::string& text, speed_t& code)
{
    // The whole text must be the digits of a speed in the table: "9600" passes, "9600 " stops
    // short of the end, and "9601" parses but is not listed. code is written only on success.
    unsigned long baud = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, baud);
    if (ec != std::errc() || p != end) return false;
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

// Parity as termios flags; false for a letter that names no parity.
bool parityFlags(const std::string& text, tcflag_t& flags)
{
    if (text.empty()) return false;
    switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'N': flags = 0; return true;
    case 'E': flags = PARENB; return true;
    case 'O': flags = PARENB | PARODD; return true;
    // CMSPAR turns parity into a fixed bit: 1 with PARODD (mark), 0 without it (space).
    case 'M': flags = PARENB | PARODD | CMSPAR; return true;
    case 'S': flags = PARENB | CMSPAR; return true;
    default: return false;
    }
}

bool sizeFlags(int dataBits, tcflag_t& flags)
{
    switch (dataBits) {
    case 5: flags = CS5; return true;
    case 6: flags = CS6; return true;
    case 7: flags = CS7; return true;
    case 8: flags = CS8; return true;
    default: return false;
    }
}

// Counted down per thread in Wakeup::create(), so a planned failure cannot hit a create() on
// another thread.
thread_local int t_wakeupsUntilFailure = 0; // 0: none planned

} // namespace

bool validLineSettings(const LineSettings& settings)
{
    speed_t speed;
    tcflag_t flags;
    return speedFor(settings.baud, speed) && parityFlags(settings.parity, flags) &&
           sizeFlags(settings.dataBits, flags) && (settings.stopBits == 1 || settings.stopBits == 2);
}

OpenResult openResultFor(int e)
{
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR: return OpenResult::NotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return OpenResult::AccessDenied;
    default: return OpenResult::OtherError;
    }
}

OpenResult Device::open(const std::string& path, int* errorCode)
{
    close();
    // O_NONBLOCK keeps this open from waiting for a carrier and stays on the descriptor for read()
    // and write(). O_NOCTTY keeps the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (errorCode) *errorCode = e;
        return openResultFor(e);
    }
    // TIOCEXCL refuses further opens of the terminal to everybody but root; the lock on the open
    // file refuses a second user that is root as well. A device that cannot be locked is in use.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before ::close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        if (errorCode) *errorCode = e;
        return openResultFor(e == EWOULDBLOCK ? EBUSY : e);
    }
    ::ioctl(fd, TIOCEXCL);
    // Stored only once the lock is held, so a failed open leaves the object closed.
    m_fd = fd;
    if (errorCode) *errorCode = 0;
    return OpenResult::Ok;
}

OpenResult Device::configure(const LineSettings& settings, int* errorCode)
{
    speed_t speed;
    tcflag_t parity, size;
    // The settings are checked before the device is touched, so bad ones leave the line as it was.
    if (!speedFor(settings.baud, speed) || !parityFlags(settings.parity, parity) ||
        !sizeFlags(settings.dataBits, size) || (settings.stopBits != 1 && settings.stopBits != 2)) {
        if (errorCode) *errorCode = EINVAL;
        return OpenResult::BadSettings;
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) {
        if (errorCode) *errorCode = errno;
        return OpenResult::ConfigureFailed;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    if (parity) tio.c_iflag |= INPCK;
    // The old bits must go first, since the size is a field and not a single flag: adding CS7 to a
    // leftover CS8 would still read as CS8. Clearing HUPCL keeps the modem lines from dropping at
    // the last close.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= size | parity | CREAD | CLOCAL;
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        if (errorCode) *errorCode = errno;
        return OpenResult::ConfigureFailed;
    }
    // Pseudo-terminals have no modem lines and refuse this; that is not an error.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ::ioctl(m_fd, TIOCMBIS, &lines);
    if (errorCode) *errorCode = 0;
    return OpenResult::Ok;
}

void Device::close()
{
    // The exclusive mark belongs to the terminal, not to this descriptor, so it is taken back
    // while the descriptor is still valid. A terminal that something else keeps open would
    // otherwise go on refusing opens.
    if (m_fd < 0) return;
    ::ioctl(m_fd, TIOCNXCL);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

ssize_t Device::read(void* buffer, size_t size)
{
    // Without this, a zero-size request would read 0 bytes and fall into the hang-up test below.
    if (size == 0) return 0;
    ssize_t n = ::read(m_fd, buffer, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n == 0) {
        // A raw terminal reads 0 bytes both when nothing is there and after a hang-up; poll tells.
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR))) {
            errno = EIO;
            return -1;
        }
    }
    return n;
}

ssize_t Device::write(const void* bytes, size_t count)
{
    // The driver may take fewer bytes than count, so the caller advances by the result and offers
    // the rest again.
    ssize_t n = ::write(m_fd, bytes, count);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return n;
}

void Device::purge(bool output, bool input)
{
    if (m_fd < 0) return;
    if (output && input)
        ::tcflush(m_fd, TCIOFLUSH);
    else if (output)
        ::tcflush(m_fd, TCOFLUSH);
    else if (input)
        ::tcflush(m_fd, TCIFLUSH);
}

void Device::drain()
{
    // This blocks until the output is sent, and a Wakeup cannot end it.
    if (m_fd >= 0) ::tcdrain(m_fd);
}

int Device::inputQueued() const
{
    // A closed device and a failed query both give 0, which waitFor() takes as nothing left to
    // read.
    int n = 0;
    return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : 0;
}

int Device::outputQueued() const
{
    int n = 0;
    return m_fd >= 0 && ::ioctl(m_fd, TIOCOUTQ, &n) == 0 ? n : 0;
}

void Device::resumeOutput()
{
    if (m_fd >= 0) ::tcflow(m_fd, TCOON);
}

bool Device::lineErrors(LineErrors& counts) const
{
    serial_icounter_struct c{};
    // counts stays untouched on failure. The driver's numbers are running totals, so new errors
    // are the difference between two readings.
    if (m_fd < 0 || ::ioctl(m_fd, TIOCGICOUNT, &c) != 0) return false;
    counts.frame = c.frame;
    counts.overrun = c.overrun;
    counts.parity = c.parity;
    counts.breaks = c.brk;
    counts.bufferOverrun = c.buf_overrun;
    return true;
}

bool Wakeup::create()
{
    close();
    // With 3 planned, the calls count 3 to 2, 2 to 1 and 1 to 0, and the third fails; later calls
    // find 0 and go on to eventfd.
    if (t_wakeupsUntilFailure > 0 && --t_wakeupsUntilFailure == 0) {
        errno = EMFILE;
        return false;
    }
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_fd >= 0;
}

void Wakeup::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void Wakeup::signal()
{
    // Adds 1 to the eventfd's counter, so several signals before a clear() merge into one wake-up.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

void Wakeup::clear()
{
    // Reading takes the counter back to 0; without it the next waitFor() would return Woken at
    // once. If nothing was signalled, the non-blocking read fails and changes nothing.
    uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(m_fd, &value, sizeof value);
}

namespace {

WaitResult pollFor(pollfd* fds, nfds_t count, int timeoutMs)
{
    for (;;) {
        int r = ::poll(fds, count, timeoutMs);
        // A signal handler broke the wait; it starts again with the full timeoutMs.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return WaitResult::Error;
        if (r == 0) return WaitResult::Timeout;
        return WaitResult::Ready;
    }
}

} // namespace

WaitResult waitFor(const Device& device, bool forWriting, const Wakeup& wakeup, int timeoutMs)
{
    // poll skips a negative descriptor, so with a closed device only the wake-up or the time-out
    // ends the wait.
    pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {device.fd(), short(forWriting ? POLLOUT : POLLIN), 0}};
    WaitResult r = pollFor(fds, 2, timeoutMs);
    if (r != WaitResult::Ready) return r;
    if (fds[0].revents & POLLIN) return WaitResult::Woken;
    short ev = fds[1].revents;
    bool gone = ev & (POLLHUP | POLLERR);
    // A reader still gets what arrived before the hang-up: with POLLIN and POLLHUP set and 5 bytes
    // queued the result is Ready, and once they are read it is Hangup. A writer has nothing to
    // collect, so it stops at once.
    if (gone && (forWriting || device.inputQueued() == 0)) return WaitResult::Hangup;
    if (ev & (forWriting ? POLLOUT : POLLIN)) return WaitResult::Ready;
    return WaitResult::Error;
}

WaitResult waitFor(const Wakeup& wakeup, int timeoutMs)
{
    pollfd fd{wakeup.fd(), POLLIN, 0};
    WaitResult r = pollFor(&fd, 1, timeoutMs);
    return r == WaitResult::Ready ? WaitResult::Woken : r;
}

// The object must end on the thread that made it, since the countdown is per thread; its end
// cancels a failure not yet reached.
ScopedWakeupFailure::ScopedWakeupFailure(int nth) { t_wakeupsUntilFailure = nth; }
ScopedWakeupFailure::~ScopedWakeupFailure() { t_wakeupsUntilFailure = 0; }

} // namespace platform::serial
