#include "ride/perfpoint.h"

#include "ride/bytes.h"

#include <algorithm>
#include <cstring>

using namespace ridebytes;

namespace {

void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

void PerfPoint::Encode(uint8_t* out) const
{
    out[0] = heartRate;
    out[1] = cadence;
    putU16(out + 2, watts);
    putF32(out + 4, speed);
    putU32(out + 8, time);
    putU16(out + 12, static_cast<uint16_t>(grade));
    out[14] = ataLeft;
    out[15] = ataRight;
    putF32(out + 16, distance);
    out[20] = torqlineRight;
    out[21] = torqlineLeft;
    out[22] = splitLeft;
    out[23] = splitRight;
    std::memcpy(out + 24, bars, sizeof bars);
}

PerfPoint PerfPoint::Decode(const uint8_t* in, size_t size)
{
    uint8_t full[kSize] = {};
    std::memcpy(full, in, std::min(size, kSize));
    PerfPoint p{};
    p.heartRate = full[0];
    p.cadence = full[1];
    p.watts = getU16(full + 2);
    p.speed = getF32(full + 4);
    p.time = getU32(full + 8);
    p.grade = static_cast<int16_t>(getU16(full + 12));
    p.ataLeft = full[14];
    p.ataRight = full[15];
    p.distance = getF32(full + 16);
    p.torqlineRight = full[20];
    p.torqlineLeft = full[21];
    p.splitLeft = full[22];
    p.splitRight = full[23];
    std::memcpy(p.bars, full + 24, sizeof p.bars);
    return p;
}

void PerfHeader::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    putU32(out + 0, static_cast<uint32_t>(format));
    std::memcpy(out + 4, name, sizeof name);
    out[68] = female;
    out[69] = age;
    putF32(out + 72, height);
    putF32(out + 76, weight);
    putU32(out + 80, static_cast<uint32_t>(upperHr));
    putU32(out + 84, static_cast<uint32_t>(lowerHr));
    putU32(out + 88, static_cast<uint32_t>(year));
    out[92] = month;
    out[93] = day;
    out[94] = hour;
    out[95] = minute;
    putU32(out + 96, static_cast<uint32_t>(pointCount));
    putU32(out + 100, lastTime);
    putF32(out + 104, courseLength);
    putU32(out + 108, static_cast<uint32_t>(zero108));
    putF32(out + 112, dragFactor);
    putF32(out + 116, ftp);
    std::memcpy(out + 120, reserved, sizeof reserved);
}

PerfHeader PerfHeader::Decode(const uint8_t* in)
{
    PerfHeader h{};
    h.format = static_cast<int32_t>(getU32(in + 0));
    std::memcpy(h.name, in + 4, sizeof h.name);
    h.name[sizeof h.name - 1] = '\0';
    h.female = in[68];
    h.age = in[69];
    h.zero70[0] = in[70];
    h.zero70[1] = in[71];
    h.height = getF32(in + 72);
    h.weight = getF32(in + 76);
    h.upperHr = static_cast<int32_t>(getU32(in + 80));
    h.lowerHr = static_cast<int32_t>(getU32(in + 84));
    h.year = static_cast<int32_t>(getU32(in + 88));
    h.month = in[92];
    h.day = in[93];
    h.hour = in[94];
    h.minute = in[95];
    h.pointCount = static_cast<int32_t>(getU32(in + 96));
    h.lastTime = getU32(in + 100);
    h.courseLength = getF32(in + 104);
    h.zero108 = static_cast<int32_t>(getU32(in + 108));
    h.dragFactor = getF32(in + 112);
    h.ftp = getF32(in + 116);
    std::memcpy(h.reserved, in + 120, sizeof h.reserved);
    return h;
}

PerfPointChunk::PerfPointChunk(int capacity)
    : m_Capacity(std::max(capacity, 1)), m_Points(new PerfPoint[static_cast<size_t>(m_Capacity)]())
{
}
