#pragma once
// The ergometer's wire protocol.
//
// Inbound: 200 packets a second, 10 bytes each. Byte 0 carries the sync bit (bit 7); bytes 1..9
// have bit 7 clear, so every byte with bit 7 set starts a packet. Each byte is scrambled with one
// entry of the descramble table (values below 0x80, so the sync bit survives). After
// descrambling, byte 9 is the checksum: the sum of bytes 0..8, modulo 256, masked with 0x7F.
// Bits 6..4 of byte 0 give the packet format.
//
// Outbound: the 3-byte load command 0x80, bits 9..4, bits 3..0 of the 10-bit brake current
// command. There is no acknowledgement.

#include <array>
#include <cstddef>
#include <cstdint>

struct DynavorPacket {
    static constexpr size_t kSize = 10;
    uint8_t bytes[kSize];

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    // Bits 6..4 of byte 0.
    uint8_t format() const { return bytes[0] & 0x70; }
    bool operator==(const DynavorPacket&) const = default;
};
static_assert(sizeof(DynavorPacket) == DynavorPacket::kSize);

enum PacketFormat : uint8_t {
    PACKET_DATA = 0x00,
    PACKET_WORD = 0x10,
    PACKET_MEMORY = 0x20,
};

inline constexpr uint8_t kSyncBit = 0x80;

// The descramble table, shared by the link and the simulator: ten distinct non-zero values below
// 0x80. It must match the ergometer's firmware.
inline constexpr std::array<uint8_t, DynavorPacket::kSize> kDynavorDescrambleTable = {
    0x5A, 0x13, 0x6C, 0x27, 0x71, 0x0E, 0x49, 0x35, 0x62, 0x1B};

// The checksum of a descrambled packet: bytes 0..8 summed modulo 256, masked to 7 bits.
inline uint8_t packetChecksum(const uint8_t* descrambled)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < DynavorPacket::kSize - 1; ++i) sum = uint8_t(sum + descrambled[i]);
    return sum & 0x7F;
}

// The wire form of a packet whose descrambled bytes 0..8 are given (byte 0 should carry the sync
// bit, bytes 1..8 only 7 bits): the checksum is added and every byte scrambled.
inline DynavorPacket scrambleDynavorPacket(const uint8_t* plain9)
{
    DynavorPacket wire{};
    for (size_t i = 0; i < DynavorPacket::kSize - 1; ++i) wire[i] = plain9[i];
    wire[9] = packetChecksum(wire.bytes);
    for (size_t i = 0; i < DynavorPacket::kSize; ++i) wire[i] ^= kDynavorDescrambleTable[i];
    return wire;
}

struct LoadCommand {
    static constexpr size_t kSize = 3;
    uint8_t bytes[kSize];

    // The command for a brake current value 0..1023 (higher bits are ignored).
    static constexpr LoadCommand make(uint16_t value) { return withLead(0x80, value); }
    // The variant with the lead byte 0x81.
    static constexpr LoadCommand variant(uint16_t value) { return withLead(0x81, value); }
    // The value a command carries.
    constexpr uint16_t value() const { return uint16_t((bytes[1] & 0x3F) << 4 | (bytes[2] & 0x0F)); }

    bool operator==(const LoadCommand&) const = default;

private:
    static constexpr LoadCommand withLead(uint8_t lead, uint16_t value)
    {
        return LoadCommand{{lead, uint8_t((value & 0x3FF) >> 4), uint8_t(value & 0x0F)}};
    }
};
static_assert(sizeof(LoadCommand) == LoadCommand::kSize);

// The fields of a data packet, as the ergometer measures them.
struct DynavorDataFields {
    uint32_t flywheelPeriod = 0; // 18 bits; 0 = no flywheel pulse
    uint16_t hrSignal = 0;       // 10 bits
    uint16_t brakeCount = 0;     // 10 bits
    uint16_t voltsCount = 0;     // 10 bits
    bool altLayout = false;
    bool deviceFlag = false;
    bool crankPulse = false;
    bool statusA = false;
    bool statusB = false;
    bool hrSensor = false;
    uint8_t keys = 0; // bits 0..5: keys 1..6 held
};

// A checked data packet (descrambled form) from its fields.
inline DynavorPacket makeDataPacket(const DynavorDataFields& f)
{
    DynavorPacket p{};
    p[0] = uint8_t(kSyncBit | PACKET_DATA | ((f.flywheelPeriod >> 14) & 0x0F));
    p[1] = uint8_t((f.flywheelPeriod >> 7) & 0x7F);
    p[2] = uint8_t(f.flywheelPeriod & 0x7F);
    p[3] = uint8_t(f.hrSignal & 0x7F);
    p[4] = uint8_t(f.brakeCount & 0x7F);
    p[5] = uint8_t(f.voltsCount & 0x7F);
    p[6] = uint8_t(((f.brakeCount >> 7) & 0x07) | (f.altLayout ? 0x08 : 0) | (((f.voltsCount >> 7) & 0x07) << 4));
    p[7] = uint8_t((f.deviceFlag ? 0x01 : 0) | (f.crankPulse ? 0x02 : 0) | (f.statusA ? 0x04 : 0) |
                   (f.statusB ? 0x08 : 0) | (((f.hrSignal >> 7) & 0x07) << 4));
    p[8] = uint8_t((f.hrSensor ? 0x01 : 0) | ((f.keys & 0x3F) << 1));
    p[9] = packetChecksum(p.bytes);
    return p;
}
