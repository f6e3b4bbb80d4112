#pragma once
// The simulator's ergometer model on a pseudo-terminal, for tests of the program's link: packet by
// packet as the test asks, and the load commands read back into the model. Header only: the
// support library does not link the simulator's model and the ride layer.

#include "ergosim/model/ergometer.h"
#include "platform/serial/pty.h"
#include "ride/serial.h"
#include "support/wait.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The simulator's ergometer model at the far end of a pseudo-terminal, driven by the test: each
// packet goes on the line when the test asks for it, and the load commands the link sent are
// read back and handed to the model before its next packet, as the simulator program does.
class ModelErgometer {
public:
    struct Command {
        uint32_t ms; // model time at which the ergometer received it
        uint16_t value;
    };

    explicit ModelErgometer(const ergosim::ErgometerSettings& settings) : m_model(settings) {}

    bool open() { return m_line.open(); }
    const std::string& device() const { return m_line.slavePath(); }
    // Nothing is sent from second `at` for `seconds`; the model runs on.
    void silence(double at, double seconds)
    {
        m_silenceAt = at;
        m_silenceFor = seconds;
    }

    // Line faults applied to the packets from now on (the simulator's --bad-checksum,
    // --early-sync and --garbage).
    void setFaults(const ergosim::FaultSettings& faults) { m_faults = faults; }

    // The model's next packet (5 ms of its time) on the line; true once the port has taken it.
    // With `keypad` (0..127) the packet carries that keypad byte instead of the model's keys.
    bool sendPacket(const Serial& port, int keypad = -1)
    {
        double at = double(m_model.packetCount()) * ergosim::kPacketSeconds;
        std::array<uint8_t, 9> plain = m_model.nextPacket();
        if (keypad >= 0) plain[8] = uint8_t(keypad & 0x7F);
        if (m_silenceAt >= 0 && at >= m_silenceAt && at < m_silenceAt + m_silenceFor) return true;
        std::vector<uint8_t> wire;
        ergosim::appendWirePacket(plain, m_model.packetCount(), m_faults, wire);
        uint32_t before = port.bytesReceived();
        return m_line.writeAll(wire.data(), wire.size()) &&
               testsupport::spinUntil([&] { return port.bytesReceived() - before >= wire.size(); });
    }

    // Everything the port has sent so far, read off the line and given to the model; true once
    // every byte arrived.
    bool takeCommands(const Serial& port)
    {
        if (!testsupport::spinUntil([&] { return port.txQueued() == 0; })) return false;
        uint32_t sent = port.bytesSent();
        if (sent == m_bytesRead) return true;
        std::vector<uint8_t> bytes = m_line.readFor(sent - m_bytesRead, 5000);
        m_bytesRead += uint32_t(bytes.size());
        for (const auto& c : m_parser.feed(bytes.data(), bytes.size())) {
            if (c.lead != 0x80) continue;
            m_model.command(c.value);
            m_received.push_back({uint32_t(m_model.packetCount() * 5), c.value});
        }
        return m_bytesRead == sent;
    }

    const std::vector<Command>& received() const { return m_received; }
    const ergosim::Ergometer& model() const { return m_model; }

private:
    platform::serial::PseudoTerminal m_line;
    ergosim::Ergometer m_model;
    ergosim::CommandParser m_parser;
    std::vector<Command> m_received;
    uint32_t m_bytesRead = 0;
    double m_silenceAt = -1, m_silenceFor = 0;
    ergosim::FaultSettings m_faults;
};

} // namespace testsupport
