#pragma once
// The records of a recorded ride: the 48-byte performance sample, the 4-byte gear entry kept with
// each sample and the 236-byte header of a stored performance. The same layouts are the records
// of the "perf" and "GEAR" sections of course and performance files, so they are binding: the
// structs below have exactly the stored layout (checked at compile time), and the stored bytes are
// always written and read field by field, little-endian, through Encode/Decode.

#include "foundation/tlist.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One performance sample.
struct PerfPoint {
    uint8_t heartRate;      // beats per minute
    uint8_t cadence;        // rpm; 0 when the crank-pulse cadence was 20 or less
    uint16_t watts;
    float speed;            // fraction of 160 mph (the decoder's m_SpeedFraction)
    uint32_t time;          // race time, ms
    int16_t grade;          // hundredths of a percent
    uint8_t ataLeft;        // average torque angles, degrees
    uint8_t ataRight;
    float distance;         // km ridden
    uint8_t torqlineRight;  // %
    uint8_t torqlineLeft;   // %
    uint8_t splitLeft;      // power split, %
    uint8_t splitRight;
    uint8_t bars[24];       // pedal-stroke bars 0..255, one per 15 degrees of crank angle

    static constexpr size_t kSize = 48;
    void Encode(uint8_t* out) const;
    // Reads the first `size` stored bytes (at most 48) into a zeroed sample: the older files keep
    // only the leading fields.
    static PerfPoint Decode(const uint8_t* in, size_t size = kSize);
};
static_assert(sizeof(PerfPoint) == PerfPoint::kSize);
static_assert(offsetof(PerfPoint, speed) == 4 && offsetof(PerfPoint, time) == 8 && offsetof(PerfPoint, grade) == 12);
static_assert(offsetof(PerfPoint, distance) == 16 && offsetof(PerfPoint, torqlineRight) == 20);
static_assert(offsetof(PerfPoint, bars) == 24);

// The gearing of one sample: gear in whole gear inches, chainring and cog teeth, a reserved 0.
// Kept as one 32-bit word per sample (byte 0 in the lowest bits), as the "GEAR" section stores it.
struct GearingEntry {
    uint8_t gear;
    uint8_t front;
    uint8_t rear;
    uint8_t reserved;

    uint32_t Word() const
    {
        return uint32_t{gear} | uint32_t{front} << 8 | uint32_t{rear} << 16 | uint32_t{reserved} << 24;
    }
    static GearingEntry FromWord(uint32_t word)
    {
        return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                static_cast<uint8_t>(word >> 24)};
    }
};
static_assert(sizeof(GearingEntry) == 4);

// The header of a stored performance.
struct PerfHeader {
    int32_t format;         // 2 after a slot is cleared; samples follow only for 1 or 2
    char name[64];          // rider name, NUL-terminated
    uint8_t female;
    uint8_t age;
    uint8_t zero70[2];
    float height;           // m
    float weight;           // kg
    int32_t upperHr;
    int32_t lowerHr;
    int32_t year;           // start of the ride
    uint8_t month;          // 1..12
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    int32_t pointCount;
    uint32_t lastTime;      // race time of the last sample, ms
    float courseLength;     // m
    int32_t zero108;
    float dragFactor;
    float ftp;              // W
    uint8_t reserved[116];

    static constexpr size_t kSize = 236;
    void Encode(uint8_t* out) const;
    // The name always comes out NUL-terminated, whatever the stored bytes hold.
    static PerfHeader Decode(const uint8_t* in);
    bool HasSamples() const { return format == 1 || format == 2; }
};
static_assert(sizeof(PerfHeader) == PerfHeader::kSize);
static_assert(offsetof(PerfHeader, female) == 68 && offsetof(PerfHeader, height) == 72);
static_assert(offsetof(PerfHeader, upperHr) == 80 && offsetof(PerfHeader, year) == 88);
static_assert(offsetof(PerfHeader, month) == 92 && offsetof(PerfHeader, pointCount) == 96);
static_assert(offsetof(PerfHeader, courseLength) == 104 && offsetof(PerfHeader, dragFactor) == 112);
static_assert(offsetof(PerfHeader, reserved) == 120);

// Byte offsets of the two header fields that readers look at without decoding the header.
inline constexpr size_t kPerfHeaderFormatOffset = 0;
inline constexpr size_t kPerfHeaderCountOffset = 96;

// A block of samples of a rider's recording. Samples are recorded into chunks so that recording
// never moves what was recorded and a new block is allocated only every `capacity` samples.
class PerfPointChunk {
public:
    static constexpr int kCapacity = 7200; // four minutes at one sample per 33 ms tick

    explicit PerfPointChunk(int capacity = kCapacity);
    PerfPointChunk(const PerfPointChunk&) = delete;
    PerfPointChunk& operator=(const PerfPointChunk&) = delete;

    TList<PerfPointChunk>::Node m_Link{this};
    int m_Capacity;
    int m_Used = 0;
    std::unique_ptr<PerfPoint[]> m_Points; // zero-filled

    bool IsFull() const { return m_Used >= m_Capacity; }
};

// One value per sample beside the samples (the gear words, the calorie totals), kept in blocks of
// PerfPointChunk::kCapacity values like the samples themselves: a long ride adds a block now and
// then instead of copying the whole column into one twice as large, which would leave the old
// ones behind as holes in the heap.
template <class T>
class SampleColumn {
public:
    static constexpr size_t kBlock = PerfPointChunk::kCapacity;

    SampleColumn() = default;
    SampleColumn(const SampleColumn& other) { *this = other; }
    SampleColumn& operator=(const SampleColumn& other)
    {
        if (this != &other) {
            clear();
            for (size_t i = 0; i < other.size(); ++i)
                push_back(other[i]);
        }
        return *this;
    }

    void push_back(const T& value)
    {
        if (m_Size == m_Blocks.size() * kBlock)
            m_Blocks.push_back(std::make_unique<T[]>(kBlock));
        m_Blocks[m_Size / kBlock][m_Size % kBlock] = value;
        ++m_Size;
    }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const T& operator[](size_t i) const { return m_Blocks[i / kBlock][i % kBlock]; }
    const T& back() const { return (*this)[m_Size - 1]; }
    void clear()
    {
        m_Blocks.clear();
        m_Size = 0;
    }
    std::vector<T> toVector() const
    {
        std::vector<T> out;
        out.reserve(m_Size);
        for (size_t i = 0; i < m_Size; ++i)
            out.push_back((*this)[i]);
        return out;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_Blocks;
    size_t m_Size = 0;
};
