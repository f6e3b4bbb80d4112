#pragma once
// The simulated ergometer: what it measures and sends, packet by packet (one every 5 ms), and
// how its brake follows the commands it receives.

#include "ride/dynavorpacket.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ergosim {

inline constexpr double kPacketSeconds = 0.005;

// A handlebar key held over a stretch of time.
struct KeyPress {
    double at = 0;     // seconds from the start
    int key = 1;       // 1..6
    double hold = 0.2; // seconds
};

// Parses "T:K[:H],..." (seconds, key 1..6, hold seconds, default 0.2); false with a message on
// an error.
bool parseKeyScript(const std::string& text, std::vector<KeyPress>& keys, std::string& error);

struct ErgometerSettings {
    double rpm = 0;          // crank cadence; 0: standing still
    double heartRate = 0;    // beats per minute; 0: no heart-rate signal
    double brakeLagMs = 50;  // time constant of the brake current following the command
    double volts = 12.0;     // supply voltage
    bool statusA = true;     // status bits of byte 7
    bool statusB = false;
    bool deviceFlag = false;
    std::vector<KeyPress> keys;
    // The key times count from the first load command received (when the program has made its
    // trainer) instead of from the start; no key is down before it.
    bool keysFromFirstLoad = false;
};

// The flywheel period count the ergometer reports at a crank cadence, through the trainer
// gearing of the default settings (62 front, 14 rear teeth); 0 at standstill.
uint32_t flywheelPeriodForRpm(double rpm);

// The raw heart-rate signal (10 bits) at a packet: a pulse wave of the given rate around mid
// scale, whose troughs mark the beats; flat mid scale at rate 0.
uint16_t heartSignal(double bpm, uint64_t packet);

// The supply-voltage count for a voltage (the decoder reads count / 1023 x 5 V x 5.99).
uint16_t voltsCount(double volts);

class Ergometer {
public:
    explicit Ergometer(const ErgometerSettings& settings);

    // The descrambled bytes 0..8 of the next data packet; the model then moves on 5 ms.
    std::array<uint8_t, 9> nextPacket();

    // A load command arrived: the brake current now heads for this value (0..1023).
    void command(uint16_t value);

    uint64_t packetCount() const { return m_Packet; }
    uint16_t brakeCount() const { return uint16_t(m_Brake + 0.5); }
    uint16_t commanded() const { return m_Command; }
    uint8_t keysAt(double seconds) const;

private:
    ErgometerSettings m_Settings;
    uint32_t m_Period;
    uint16_t m_Volts;
    double m_BrakeStep;
    uint64_t m_Packet = 0;
    double m_Brake = 0;
    uint16_t m_Command = 0;
    bool m_KeysRunning;     // the key times are counting
    double m_KeysFrom = 0;  // the model time they count from
};

// Picks the load commands out of the bytes the program sends: 0x80 (or 0x81) and two 7-bit
// bytes. Bytes that fit no command are skipped.
class CommandParser {
public:
    struct Command {
        uint8_t lead;
        uint16_t value;
    };
    std::vector<Command> feed(const uint8_t* bytes, size_t count);

private:
    uint8_t m_Bytes[3] = {};
    int m_Pos = 0;
};

// Line faults, each off at 0.
struct FaultSettings {
    uint32_t badChecksumEvery = 0; // every n-th packet carries a wrong checksum
    uint32_t earlySyncEvery = 0;   // every n-th packet is cut after 4 bytes by the next one
    uint32_t garbageEvery = 0;     // after every n-th packet, 10 bytes without a sync bit
};

// Appends the wire bytes of packet number n (counting from 1) with the faults applied.
void appendWirePacket(const std::array<uint8_t, 9>& plain, uint64_t n, const FaultSettings& faults,
                      std::vector<uint8_t>& out);

} // namespace ergosim
