#pragma once
// Course and performance files made by hand for the tests: little-endian fields, sections, the
// performance records, and the top-level tags of a file.
#include "foundation/crf.h"
#include "ride/perfpoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace perffiles {

inline void putI32(std::string& s, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void putF32(std::string& s, float f) { putI32(s, std::bit_cast<int32_t>(f)); }
inline int32_t getI32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
    return static_cast<int32_t>(v);
}
inline float getF32(const std::string& s, size_t at) { return std::bit_cast<float>(getI32(s, at)); }

// A section whose payload is a multiple of four bytes long (no padding needed).
inline std::string section(const char* tag, const std::string& payload)
{
    std::string s(tag, 4);
    putI32(s, static_cast<int32_t>(payload.size()));
    return s + payload;
}

inline std::string ints(std::initializer_list<int32_t> values)
{
    std::string s;
    for (int32_t v : values)
        putI32(s, v);
    return s;
}

inline std::string floats(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values)
        putF32(s, v);
    return s;
}

// A leg record: kind, length, grade, bend, segment type, start distance.
inline std::string legRecord(int32_t kind, float length, float grade, float bend, int32_t segment, float start)
{
    return ints({kind}) + floats({length, grade, bend}) + ints({segment}) + floats({start});
}

// Samples with distinct values in every field.
inline std::vector<PerfPoint> samplePoints(int n)
{
    std::vector<PerfPoint> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        PerfPoint& p = points[static_cast<size_t>(i)];
        p = PerfPoint{};
        p.heartRate = static_cast<uint8_t>(100 + i);
        p.cadence = static_cast<uint8_t>(80 + i);
        p.watts = static_cast<uint16_t>(200 + i);
        p.speed = 0.125f + 0.001f * static_cast<float>(i);
        p.time = static_cast<uint32_t>(33 * i);
        p.grade = static_cast<int16_t>(-150 + i);
        p.ataLeft = static_cast<uint8_t>(90 + i);
        p.ataRight = static_cast<uint8_t>(95 + i);
        p.distance = 0.01f * static_cast<float>(i);
        p.torqlineRight = 70;
        p.torqlineLeft = 71;
        p.splitLeft = 49;
        p.splitRight = 51;
        for (int b = 0; b < 24; ++b)
            p.bars[b] = static_cast<uint8_t>(10 * b + i);
    }
    return points;
}

inline PerfHeader sampleHeader(int count)
{
    PerfHeader h{};
    h.format = 2;
    std::strcpy(h.name, "Ann Rider");
    h.female = 1;
    h.age = 34;
    h.height = 1.68f;
    h.weight = 61.5f;
    h.upperHr = 185;
    h.lowerHr = 95;
    h.year = 2026;
    h.month = 5;
    h.day = 17;
    h.hour = 9;
    h.minute = 41;
    h.pointCount = count;
    h.lastTime = count > 0 ? static_cast<uint32_t>(33 * (count - 1)) : 0;
    h.courseLength = 1234.5f;
    h.dragFactor = 0.9f;
    h.ftp = 250.0f;
    return h;
}

inline std::string perfSection(const PerfHeader& header, const std::vector<PerfPoint>& points)
{
    std::string payload(PerfHeader::kSize + points.size() * PerfPoint::kSize, '\0');
    header.Encode(reinterpret_cast<uint8_t*>(payload.data()));
    for (size_t i = 0; i < points.size(); ++i)
        points[i].Encode(reinterpret_cast<uint8_t*>(payload.data()) + PerfHeader::kSize + i * PerfPoint::kSize);
    return section("perf", payload);
}

// A file with sections inserted right after its version word.
inline std::string withSections(const std::string& file, const std::string& sections)
{
    return file.substr(0, 4) + sections + file.substr(4);
}

// The top-level tags of a plain file, in order.
inline std::vector<std::string> topTags(const std::string& file)
{
    std::vector<std::string> tags;
    size_t at = 4;
    while (at + 8 <= file.size()) {
        tags.push_back(file.substr(at, 4));
        at += 8 + static_cast<size_t>(getI32(file, at + 4));
    }
    return tags;
}

// The payload offset of the first top-level section with the tag; npos when there is none.
inline size_t findSection(const std::string& file, const char* tag)
{
    size_t at = 4;
    while (at + 8 <= file.size()) {
        if (file.compare(at, 4, tag) == 0)
            return at + 8;
        at += 8 + static_cast<size_t>(getI32(file, at + 4));
    }
    return std::string::npos;
}

// The body (after the version word) through the data-file cipher.
inline std::string cryptBody(std::string file)
{
    CRF crf(false);
    crf.SetDefaultKey();
    crf.Crypt(file.data() + 4, file.size() - 4);
    return file;
}

} // namespace perffiles
