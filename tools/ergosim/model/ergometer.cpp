/*
 * Turns rider settings and received load values into the bytes of an ergometer's data stream. Time
 * is the packet counter, 5 ms a step, so equal settings and commands give equal packets whatever
 * the real clock does. Commands cut from the incoming bytes set a target that the brake approaches
 * as packets are made. Each plain packet is then scrambled and, if asked, damaged before it joins
 * the outgoing bytes.
 */
#include "ergosim/model/ergometer.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ergosim {
namespace {

// The flywheel period is counted in ticks of this length (seconds).
constexpr double kTick = 2.17008002e-6;
constexpr double kFrontTeeth = 62, kRearTeeth = 14;
constexpr uint32_t kMaxPeriod = 0x3FFFF; // 18 bits

constexpr double kVdd = 5.0, kVoltsScale = 5.99;

// The swing keeps the signal between 392 and 632, inside its ten bits.
constexpr uint16_t kHeartMid = 512;
constexpr double kHeartSwing = 120;

} // namespace

// Empty items are skipped, so a trailing comma does no harm and an empty text gives no keys. After
// a failure the list still holds the presses read before the bad one.
bool parseKeyScript(const std::string& text, std::vector<KeyPress>& keys, std::string& error)
{
    keys.clear();
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        KeyPress k;
        char* end = nullptr;
        k.at = std::strtod(item.c_str(), &end);
        bool ok = end != item.c_str() && *end == ':' && k.at >= 0;
        if (ok) {
            const char* p = end + 1;
            long key = std::strtol(p, &end, 10);
            ok = end != p && key >= 1 && key <= 6;
            k.key = int(key);
            // Without a second colon the hold keeps its default; "3.5:4:1.5" holds key 4 from 3.5
            // s to 5 s.
            if (ok && *end == ':') {
                p = end + 1;
                k.hold = std::strtod(p, &end);
                ok = end != p && k.hold > 0;
            }
            ok = ok && *end == '\0';
        }
        if (!ok) {
            error = "bad key press \"" + item + "\" (want SECONDS:KEY[:HOLD], key 1..6)";
            return false;
        }
        keys.push_back(k);
    }
    return true;
}

// The period shrinks as cadence grows: about 520272 / rpm, so 80 rpm gives 6503. Below about 2 rpm
// it would outgrow 18 bits and stays at the maximum.
uint32_t flywheelPeriodForRpm(double rpm)
{
    if (rpm <= 0) return 0;
    double factor = 60.0 / (kTick * (kFrontTeeth / kRearTeeth) * 12.0);
    double period = std::round(factor / rpm);
    if (period < 1) return 1;
    if (period > kMaxPeriod) return kMaxPeriod;
    return uint32_t(period);
}

uint16_t heartSignal(double bpm, uint64_t packet)
{
    if (bpm <= 0) return kHeartMid;
    double phase = 2.0 * M_PI * bpm / 60.0 * double(packet) * kPacketSeconds;
    return uint16_t(std::lround(kHeartMid + kHeartSwing * std::sin(phase)));
}

// 12 V gives 12 / 29.95 x 1023, rounded to 410; values outside ten bits are clamped.
uint16_t voltsCount(double volts)
{
    long count = std::lround(volts / (kVdd * kVoltsScale) * 1023.0);
    return uint16_t(count < 0 ? 0 : count > 1023 ? 1023 : count);
}

// The brake step is the share of the remaining gap closed in one packet: with a 50 ms lag 1 -
// exp(-0.1), about 0.095. A lag of 0 gives 1, an immediate jump.
Ergometer::Ergometer(const ErgometerSettings& settings)
    : m_Settings(settings), m_Period(flywheelPeriodForRpm(settings.rpm)), m_Volts(voltsCount(settings.volts)),
      m_BrakeStep(settings.brakeLagMs > 0 ? 1.0 - std::exp(-kPacketSeconds * 1000.0 / settings.brakeLagMs) : 1.0),
      m_KeysRunning(!settings.keysFromFirstLoad)
{
}

void Ergometer::command(uint16_t value)
{
    m_Command = value & 0x3FF;
    // Only the first command starts the key clock, at the time of the next packet.
    if (!m_KeysRunning) {
        m_KeysRunning = true;
        m_KeysFrom = double(m_Packet) * kPacketSeconds;
    }
}

uint8_t Ergometer::keysAt(double seconds) const
{
    uint8_t keys = 0;
    // Key 1 sets bit 1 and key 6 bit 6, so bit 7 stays clear. Overlapping presses combine.
    for (const KeyPress& k : m_Settings.keys)
        if (seconds >= k.at && seconds < k.at + k.hold) keys |= uint8_t(1 << k.key);
    return keys;
}

std::array<uint8_t, 9> Ergometer::nextPacket()
{
    double seconds = double(m_Packet) * kPacketSeconds;

    // A crank pulse in the packet in which a revolution completes.
    bool crank = false;
    if (m_Settings.rpm > 0) {
        double perPacket = m_Settings.rpm / 60.0 * kPacketSeconds;
        // Compares whole revolutions before and after this packet: at 60 rpm the 200th packet
        // carries the first pulse. The tiny addition offsets rounding just below a whole number.
        crank = std::floor(perPacket * double(m_Packet + 1) + 1e-9) > std::floor(perPacket * double(m_Packet) + 1e-9);
    }
    m_Brake += (m_Command - m_Brake) * m_BrakeStep;
    uint16_t brake = brakeCount();
    uint16_t heart = heartSignal(m_Settings.heartRate, m_Packet);

    std::array<uint8_t, 9> p{};
    // Values are split into 7-bit pieces to keep the sync bit for the first byte: period 6503
    // becomes 0, 50 and 103.
    p[0] = uint8_t(kSyncBit | PACKET_DATA | ((m_Period >> 14) & 0x0F));
    p[1] = uint8_t((m_Period >> 7) & 0x7F);
    p[2] = uint8_t(m_Period & 0x7F);
    p[3] = uint8_t(heart & 0x7F);
    p[4] = uint8_t(brake & 0x7F);
    p[5] = uint8_t(m_Volts & 0x7F);
    p[6] = uint8_t(((brake >> 7) & 0x07) | (((m_Volts >> 7) & 0x07) << 4));
    p[7] = uint8_t((m_Settings.deviceFlag ? 0x01 : 0) | (crank ? 0x02 : 0) | (m_Settings.statusA ? 0x04 : 0) |
                   (m_Settings.statusB ? 0x08 : 0) | (((heart >> 7) & 0x07) << 4));
    p[8] = m_KeysRunning ? keysAt(seconds - m_KeysFrom) : 0;
    ++m_Packet;
    return p;
}

std::vector<CommandParser::Command> CommandParser::feed(const uint8_t* bytes, size_t count)
{
    std::vector<Command> out;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b & kSyncBit) {
            // A sync byte drops any unfinished command; with another lead, the data bytes after it
            // are skipped too.
            m_Pos = 0;
            if (b != 0x80 && b != 0x81) continue;
        } else if (m_Pos == 0) {
            continue;
        }
        m_Bytes[m_Pos++] = b;
        if (m_Pos == 3) {
            m_Pos = 0;
            LoadCommand c{{m_Bytes[0], m_Bytes[1], m_Bytes[2]}};
            out.push_back({m_Bytes[0], c.value()});
        }
    }
    return out;
}

void appendWirePacket(const std::array<uint8_t, 9>& plain, uint64_t n, const FaultSettings& faults,
                      std::vector<uint8_t>& out)
{
    DynavorPacket wire = scrambleDynavorPacket(plain.data());
    if (faults.badChecksumEvery && n % faults.badChecksumEvery == 0) wire[9] ^= 0x01;
    size_t length = DynavorPacket::kSize;
    // If both faults hit one packet, the cut also removes the altered checksum.
    if (faults.earlySyncEvery && n % faults.earlySyncEvery == 0) length = 4;
    out.insert(out.end(), wire.bytes, wire.bytes + length);
    if (faults.garbageEvery && n % faults.garbageEvery == 0) {
        for (int i = 0; i < 10; ++i) out.push_back(uint8_t((0x35 + 17 * i) & 0x7F));
    }
}

} // namespace ergosim
