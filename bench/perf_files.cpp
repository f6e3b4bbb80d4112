// Saving and loading a performance file of a two-hour ride: 250,000 samples with their gearing
// and calories (the goal is under 100 ms each way).
#include "course/_course.h"
#include "platform/sys/files.h"
#include "ride/perfpoint.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// At the 29-unit time step used below, the last sample falls at 249,999 * 29 = 7,249,971, just
// over two hours in milliseconds.
constexpr int kSamples = 250000;

// Appends the low byte first whatever the host's byte order: 250,000 (0x0003D090) goes out as 90
// D0 03 00.
void putWord(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

// The tag must supply at least four characters. The size word counts the payload alone, not the
// eight bytes of tag and size before it.
std::string section(const char* tag, const std::string& payload)
{
    std::string s(tag, 4);
    putWord(s, static_cast<uint32_t>(payload.size()));
    return s + payload;
}

// A folder of its own for the files, current while it lives.
class Folder {
public:
    Folder()
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable string.
        std::string name = (std::filesystem::temp_directory_path() / "perf_files.XXXXXX").string();
        m_path = mkdtemp(name.data()) ? name : std::string();
        m_current = std::make_unique<platform::sys::ScopedCurrentFolder>(m_path);
    }
    ~Folder()
    {
        // Ends the scoped current folder before its directory is deleted; left to member
        // destruction, that would come after the removal.
        m_current.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
    std::unique_ptr<platform::sys::ScopedCurrentFolder> m_current;
};

// A course of a few legs carrying a 250,000-sample performance in its replay slot.
void makeRide(_Course& course)
{
    course.Tidy();
    for (int i = 0; i < 20; ++i)
        course.AppendLeg(i % 2 ? CURVE : STREIGHT, 200.0f, 0.01f * static_cast<float>(i % 5), i % 2 ? 30.0f : 0.0f);
    course.AddFinish();
    // Saved first to obtain real course bytes, into which the performance sections are spliced
    // below.
    course.Save("course.3dc", -1);
    std::string file;
    platform::sys::readFile(platform::sys::resolvePath("course.3dc"), file);

    PerfHeader header{};
    header.format = 2;
    header.pointCount = kSamples;
    // Sized in full up front, so the header and each sample are encoded in place at fixed offsets.
    std::string perf(PerfHeader::kSize + size_t{kSamples} * PerfPoint::kSize, '\0');
    header.Encode(reinterpret_cast<uint8_t*>(perf.data()));
    std::string gear, calories;
    // Both side tables start with their entry count, then hold one word per sample: 4 + 250,000 *
    // 4 = 1,000,004 bytes each.
    putWord(gear, kSamples);
    putWord(calories, kSamples);
    for (int i = 0; i < kSamples; ++i) {
        PerfPoint p{};
        p.heartRate = static_cast<uint8_t>(120 + i % 40);
        p.watts = static_cast<uint16_t>(150 + i % 200);
        p.speed = 0.2f;
        p.time = static_cast<uint32_t>(i) * 29u;
        p.distance = static_cast<float>(i) * 0.00025f;
        p.Encode(reinterpret_cast<uint8_t*>(perf.data()) + PerfHeader::kSize + size_t(i) * PerfPoint::kSize);
        putWord(gear, GearingEntry{70, 50, 15, 0}.Word());
        putWord(calories, static_cast<uint32_t>(i));
    }
    // The new sections go between the file's first four bytes and the rest of the saved course.
    file = file.substr(0, 4) + section("perf", perf) + section("GEAR", gear) + section("CALS", calories) +
           file.substr(4);
    platform::sys::writeFileAtomic(platform::sys::resolvePath("ride.3dp"), file);
    course.Load("ride.3dp");
}

void BM_SavePerformance(benchmark::State& state)
{
    Folder folder;
    _Course course;
    makeRide(course);
    // Without this check a failed load would leave the benchmark timing a save without the
    // samples.
    if (course.GetPerfSlot(1).Count() != kSamples)
        state.SkipWithError("the performance was not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(course.Save("saved.3dp", 1));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SavePerformance)->Unit(benchmark::kMillisecond);

void BM_LoadPerformance(benchmark::State& state)
{
    Folder folder;
    _Course course;
    makeRide(course);
    for (auto _ : state) {
        // makeRide has already loaded this file, so even the first timed pass loads into a filled
        // course.
        const bool read = course.Load("ride.3dp");
        if (!read || course.GetPerfSlot(1).Count() != kSamples)
            state.SkipWithError("the performance was not read");
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LoadPerformance)->Unit(benchmark::kMillisecond);

} // namespace
