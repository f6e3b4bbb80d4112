#pragma once
// A serial device opened the way the ergometer link needs it: exclusively (a second open of the
// same device fails, even for root), non-blocking, raw, with RTS and DTR asserted. The worker
// threads of a port wait on it with waitFor(), which a Wakeup (an eventfd) can interrupt.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::serial {

// The line settings as text and numbers, the way the program spells them ("38400", "N", 8, 1).
struct LineSettings {
    std::string baud = "38400";
    std::string parity = "N"; // N, E, O, M or S (first letter, any case)
    int dataBits = 8;         // 5..8
    int stopBits = 1;         // 1 or 2
};

// Whether the settings describe a line this layer can configure.
bool validLineSettings(const LineSettings& settings);

enum class OpenResult {
    Ok,
    NotFound,        // no such device
    AccessDenied,    // in use (by this or another process) or not permitted
    BadSettings,     // the line settings are not understood
    ConfigureFailed, // the device refused the settings (or is not a terminal)
    OtherError,
};

// The result an open() failure with this errno stands for.
OpenResult openResultFor(int errnoValue);

class Device {
public:
    Device() = default;
    ~Device() { close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens and locks the device. On failure *errorCode holds the errno of the failing call and
    // nothing stays open.
    OpenResult open(const std::string& path, int* errorCode);
    // Raw mode with the settings, no flow control, receiver on, modem lines ignored, then RTS and
    // DTR asserted (a device that has no modem lines, such as a pseudo-terminal, is fine).
    OpenResult configure(const LineSettings& settings, int* errorCode);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Non-blocking transfers: the count moved, 0 when nothing can be moved now, -1 on an error
    // (errno tells which; EIO after a hang-up).
    ssize_t read(void* buffer, size_t size);
    ssize_t write(const void* bytes, size_t count);

    // Discards what the driver holds in either direction.
    void purge(bool output, bool input);
    // Waits until the driver has sent everything written.
    void drain();
    // Bytes the driver holds in its input and its output queue (0 when it cannot tell).
    int inputQueued() const;
    int outputQueued() const;
    // Resumes output suspended by flow control.
    void resumeOutput();

    // Counts of line errors the driver saw (real UARTs; a pseudo-terminal reports none).
    struct LineErrors {
        int frame = 0, overrun = 0, parity = 0, breaks = 0, bufferOverrun = 0;
    };
    bool lineErrors(LineErrors& counts) const;

private:
    int m_fd = -1;
};

// A wake-up signal for a thread that waits in waitFor() (an eventfd).
class Wakeup {
public:
    Wakeup() = default;
    ~Wakeup() { close(); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool create(); // false when the system has no descriptor left (errno tells)
    void close();
    bool valid() const { return m_fd >= 0; }
    void signal();
    void clear();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

enum class WaitResult { Ready, Woken, Hangup, Error, Timeout };

// Waits until the device is readable (forWriting false) or writable, or the wake-up is signalled,
// or timeoutMs passed (-1: no time-out). A signalled wake-up wins over a ready device. Hangup
// means the other end is gone (and nothing is left to read).
WaitResult waitFor(const Device& device, bool forWriting, const Wakeup& wakeup, int timeoutMs);
// Waits on the wake-up alone.
WaitResult waitFor(const Wakeup& wakeup, int timeoutMs);

// Test seam: makes the n-th Wakeup::create() call of the calling thread from now on (1 = the
// next) fail with EMFILE, so the failure paths of a port's opening can be exercised.
class ScopedWakeupFailure {
public:
    explicit ScopedWakeupFailure(int nth);
    ~ScopedWakeupFailure();
    ScopedWakeupFailure(const ScopedWakeupFailure&) = delete;
    ScopedWakeupFailure& operator=(const ScopedWakeupFailure&) = delete;
};

} // namespace platform::serial
