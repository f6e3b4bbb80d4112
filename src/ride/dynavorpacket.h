#pragma once
// The ergometer's 10-byte packet after framing and descrambling. Byte 0 carries the sync bit
// (bit 7) and the packet format (bits 6..4); bytes 1..9 use bits 6..0; byte 9 is the checksum,
// (sum of bytes 0..8) AND 0x7F. The meaning of the fields of each format is the decoder's.

#include <cstdint>

enum PacketFormat : uint8_t {
    PACKET_DATA = 0x00,
    PACKET_WORD = 0x10,
    PACKET_MEMORY = 0x20,
};

struct DynavorPacket {
    static constexpr int kSize = 10;
    uint8_t bytes[kSize];

    uint8_t operator[](int i) const { return bytes[i]; }
    uint8_t& operator[](int i) { return bytes[i]; }
    uint8_t format() const { return bytes[0] & 0x70; }
};
static_assert(sizeof(DynavorPacket) == 10);

// The fields of a data packet, as the ergometer measures them.
struct DynavorDataFields {
    uint32_t flywheelPeriod = 0; // 18 bits; 0 = no flywheel pulse
    uint16_t hrSignal = 0;       // 10 bits
    uint16_t brakeCount = 0;     // 10 bits, 960 counts = 3 A
    uint16_t voltsCount = 0;     // 10 bits
    bool altLayout = false;
    bool deviceFlag = false;
    bool crankPulse = false;
    bool statusA = false;
    bool statusB = false;
    bool hrSensor = false;
    uint8_t keys = 0; // bit 0..5 = keys 1..6
};

// Builds a checked data packet (descrambled form) from its fields.
inline DynavorPacket makeDataPacket(const DynavorDataFields& f)
{
    DynavorPacket p{};
    p[0] = static_cast<uint8_t>(0x80 | PACKET_DATA | ((f.flywheelPeriod >> 14) & 0x0F));
    p[1] = (f.flywheelPeriod >> 7) & 0x7F;
    p[2] = f.flywheelPeriod & 0x7F;
    p[3] = f.hrSignal & 0x7F;
    p[4] = f.brakeCount & 0x7F;
    p[5] = f.voltsCount & 0x7F;
    p[6] = static_cast<uint8_t>(((f.brakeCount >> 7) & 0x07) | (f.altLayout ? 0x08 : 0) | (((f.voltsCount >> 7) & 0x07) << 4));
    p[7] = static_cast<uint8_t>((f.deviceFlag ? 0x01 : 0) | (f.crankPulse ? 0x02 : 0) | (f.statusA ? 0x04 : 0) |
                                (f.statusB ? 0x08 : 0) | (((f.hrSignal >> 7) & 0x07) << 4));
    p[8] = static_cast<uint8_t>((f.hrSensor ? 0x01 : 0) | ((f.keys & 0x3F) << 1));
    unsigned sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += p[i];
    p[9] = sum & 0x7F;
    return p;
}
