#pragma once
// A pseudo-terminal pair for playing a serial device: the program opens the slave path like any
// serial port, and whoever holds the master is the device at the other end of the line. Used by
// the ergometer simulator and by tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::serial {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair with the line in raw mode. The slave is kept open here as well, so the
    // master neither sees a hang-up nor loses its line settings while the program closes and
    // reopens the port (a port that opens it still gets it exclusively). False when the system
    // has no pseudo-terminal left.
    bool open();
    // Closes both ends: the program's side of the line sees a hang-up.
    void close();

    bool isOpen() const { return m_master >= 0; }
    const std::string& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes all bytes (waiting while the line is full); false when the line is gone.
    bool writeAll(const void* bytes, size_t count);
    // Non-blocking write: the count taken, 0 when the line is full, -1 when it is gone.
    ssize_t writeSome(const void* bytes, size_t count);
    // Reads what arrives until `count` bytes were read or timeoutMs passed without any byte.
    std::vector<uint8_t> readFor(size_t count, int timeoutMs);
    // Whatever is there now, without waiting.
    std::vector<uint8_t> readAvailable();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace platform::serial
