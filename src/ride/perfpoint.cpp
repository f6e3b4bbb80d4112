/*
 * Turns ride samples and performance headers into fixed little-endian byte records and back, and
 * allocates the blocks that samples are recorded into. Each Encode fills a whole record of kSize
 * bytes in a buffer the caller provides, and the matching Decode reads the same offsets, so an
 * offset changed in one has to change in the other.
 */
#include "ride/perfpoint.h"

#include "platform/sys/endian.h"

#include <algorithm>
#include <cstring>

namespace le = platform::sys::le;

void PerfPoint::Encode(uint8_t* out) const
{
    out[0] = heartRate;
    out[1] = cadence;
    le::write<uint16_t>(out + 2, watts);
    le::write<float>(out + 4, speed);
    le::write<uint32_t>(out + 8, time);
    le::write<int16_t>(out + 12, grade);
    out[14] = ataLeft;
    out[15] = ataRight;
    le::write<float>(out + 16, distance);
    out[20] = torqlineRight;
    out[21] = torqlineLeft;
    out[22] = splitLeft;
    out[23] = splitRight;
    std::memcpy(out + 24, bars, sizeof bars);
}

PerfPoint PerfPoint::Decode(const uint8_t* in, size_t size)
{
    // Copying into a zeroed full-size record lets the reads below use fixed offsets on short
    // input. With size 24 the fields up to splitRight are read and the bars come out 0.
    uint8_t full[kSize] = {};
    std::memcpy(full, in, std::min(size, kSize));
    PerfPoint p{};
    p.heartRate = full[0];
    p.cadence = full[1];
    p.watts = le::read<uint16_t>(full + 2);
    p.speed = le::read<float>(full + 4);
    p.time = le::read<uint32_t>(full + 8);
    p.grade = le::read<int16_t>(full + 12);
    p.ataLeft = full[14];
    p.ataRight = full[15];
    p.distance = le::read<float>(full + 16);
    p.torqlineRight = full[20];
    p.torqlineLeft = full[21];
    p.splitLeft = full[22];
    p.splitRight = full[23];
    std::memcpy(p.bars, full + 24, sizeof p.bars);
    return p;
}

void PerfHeader::Encode(uint8_t* out) const
{
    // Clears the two bytes at 70 and 71, which no line below writes, so they are stored as 0
    // whatever zero70 holds.
    std::memset(out, 0, kSize);
    le::write<int32_t>(out + 0, format);
    std::memcpy(out + 4, name, sizeof name);
    out[68] = female;
    out[69] = age;
    le::write<float>(out + 72, height);
    le::write<float>(out + 76, weight);
    le::write<int32_t>(out + 80, upperHr);
    le::write<int32_t>(out + 84, lowerHr);
    le::write<int32_t>(out + 88, year);
    out[92] = month;
    out[93] = day;
    out[94] = hour;
    out[95] = minute;
    le::write<int32_t>(out + 96, pointCount);
    le::write<uint32_t>(out + 100, lastTime);
    le::write<float>(out + 104, courseLength);
    le::write<int32_t>(out + 108, zero108);
    le::write<float>(out + 112, dragFactor);
    le::write<float>(out + 116, ftp);
    std::memcpy(out + 120, reserved, sizeof reserved);
}

PerfHeader PerfHeader::Decode(const uint8_t* in)
{
    PerfHeader h{};
    h.format = le::read<int32_t>(in + 0);
    std::memcpy(h.name, in + 4, sizeof h.name);
    // A stored name that fills all 64 bytes loses its last character here.
    h.name[sizeof h.name - 1] = '\0';
    h.female = in[68];
    h.age = in[69];
    h.zero70[0] = in[70];
    h.zero70[1] = in[71];
    h.height = le::read<float>(in + 72);
    h.weight = le::read<float>(in + 76);
    h.upperHr = le::read<int32_t>(in + 80);
    h.lowerHr = le::read<int32_t>(in + 84);
    h.year = le::read<int32_t>(in + 88);
    h.month = in[92];
    h.day = in[93];
    h.hour = in[94];
    h.minute = in[95];
    h.pointCount = le::read<int32_t>(in + 96);
    h.lastTime = le::read<uint32_t>(in + 100);
    h.courseLength = le::read<float>(in + 104);
    h.zero108 = le::read<int32_t>(in + 108);
    h.dragFactor = le::read<float>(in + 112);
    h.ftp = le::read<float>(in + 116);
    std::memcpy(h.reserved, in + 120, sizeof h.reserved);
    return h;
}

// A capacity of 0 or less becomes 1. m_Capacity is declared before m_Points, so it is already set
// when it sizes the array, and the trailing () zero-fills the samples.
PerfPointChunk::PerfPointChunk(int capacity)
    : m_Capacity(std::max(capacity, 1)), m_Points(new PerfPoint[static_cast<size_t>(m_Capacity)]())
{
}
