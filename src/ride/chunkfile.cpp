/*
 * Walks a file of tagged, length-prefixed sections held in memory and gathers its figures in one
 * global summary. scan reads the whole file into a string; scanContents then clears the summary,
 * checks the version word, deciphers the body if need be and steps from section to section,
 * handing legs to countLegs and samples to writeSpeeds. A completed scan returns a pointer to that
 * same global, so the next scan overwrites what an earlier caller still holds.
 */
#include "ride/chunkfile.h"

#include "foundation/crf.h"
#include "foundation/logger.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"
#include "platform/sys/random.h"
#include "ride/perfpoint.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace le = platform::sys::le;

ChunkFileSummary g_chunkFileSummary;

namespace {

bool tagIs(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

// The tags a plain (not enciphered) body can start with.
bool plainFirstTag(const uint8_t* at)
{
    return tagIs(at, "perf") || tagIs(at, "OFST") || tagIs(at, "R_LG") || tagIs(at, "RLG2") || tagIs(at, "LAPS");
}

// The payload is a leg count followed by legs, each a four-byte tag, a four-byte length and that
// many bytes. at never passes end, so the unsigned end - at cannot wrap. legCount keeps the stated
// number even when the walk stops early.
void countLegs(const uint8_t* bytes, size_t payload, size_t end, ChunkFileSummary& summary)
{
    if (end - payload < 4)
        return;
    summary.legCount = le::read<uint32_t>(bytes + payload);
    bool summing = false;
    size_t at = payload + 4;
    for (uint32_t i = 0; i < summary.legCount && end - at >= 8; ++i) {
        if (!tagIs(bytes + at, "sec ") && !tagIs(bytes + at, "sec2"))
            break;
        const uint32_t length = le::read<uint32_t>(bytes + at + 4);
        if (length > end - at - 8)
            break;
        if (length >= 8) {
            const auto kind = le::read<int32_t>(bytes + at + 8);
            if (kind == 0)
                summing = true;
            // Legs of types 0, 2 and 3 with lengths 100, 500 and 250 add up to 750: the type 0 leg
            // only opens the sum, and a type 2 leg before it would be left out.
            if (summing && (kind == 2 || kind == 3))
                summary.courseLength += le::read<float>(bytes + at + 12);
        }
        at += 8 + length;
    }
}

// Speeds, powers, times and time steps of the samples of a "perf" payload.
void writeSpeeds(std::FILE* out, const uint8_t* payload, size_t length)
{
    const PerfHeader header = PerfHeader::Decode(payload);
    if (!header.HasSamples())
        return;
    const size_t available = (length - PerfHeader::kSize) / PerfPoint::kSize;
    // A negative count is taken as none, and one larger than the payload is cut to the whole
    // points present.
    const size_t stated = header.pointCount > 0 ? static_cast<size_t>(header.pointCount) : 0;
    const size_t count = std::min(stated, available);
    uint32_t previous = 0;
    double stepSum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const PerfPoint p = PerfPoint::Decode(payload + PerfHeader::kSize + i * PerfPoint::kSize);
        const uint32_t step = i ? p.time - previous : 0;
        stepSum += step;
        previous = p.time;
        std::fprintf(out, "%6.1f   %6.1f    %6ld    %6ld\n", p.speed * 160.0, static_cast<double>(p.watts),
                     static_cast<long>(p.time), static_cast<long>(step));
    }
    // The first sample has no step, so times 0, 100 and 250 give 250 / 2 = 125.0 ms.
    std::fprintf(out, "\naverage dt = %.2lf ms\n\n", count > 1 ? stepSum / static_cast<double>(count - 1) : 0.0);
}

const ChunkFileSummary* scanContents(const char* path, std::string contents, std::FILE* speeds)
{
    ChunkFileSummary& summary = g_chunkFileSummary;
    summary = ChunkFileSummary{};
    std::strncpy(summary.path, path, sizeof summary.path - 1);

    auto* bytes = reinterpret_cast<uint8_t*>(contents.data());
    const size_t size = contents.size();
    if (size < 4)
        return &summary;
    summary.version = le::read<uint32_t>(bytes);
    if (summary.version <= 5 || summary.version > 0x7FFFFFFFu)
        return &summary;
    // A version 7 body may also be plain; its first tag tells, and running the cipher over a plain
    // body would scramble it. The version word stays outside the cipher.
    if (summary.version == 7 && size >= 8 && !plainFirstTag(bytes + 4)) {
        CRF crf(false);
        crf.SetDefaultKey();
        crf.Crypt(bytes + 4, size - 4);
    }

    size_t at = 4;
    while (size - at >= 8) {
        const uint8_t* tag = bytes + at;
        const uint32_t length = le::read<uint32_t>(bytes + at + 4);
        const size_t payload = at + 8;
        if (length > size - payload)
            break;
        const size_t end = payload + length;
        if (tagIs(tag, "perf") || (speeds && tagIs(tag, "PERF"))) {
            if (length >= PerfHeader::kSize) {
                summary.recordCount = le::read<uint32_t>(bytes + payload + kPerfHeaderCountOffset);
                if (speeds)
                    writeSpeeds(speeds, bytes + payload, length);
            }
        } else if (tagIs(tag, "R_LG") || tagIs(tag, "RLG2")) {
            countLegs(bytes, payload, end, summary);
        }
        at = end;
    }
    return &summary;
}

// On failure this returns before the summary is cleared, so the previous scan's figures stay in
// it.
const ChunkFileSummary* scan(const char* path, std::FILE* speeds)
{
    std::string contents;
    if (!path || !platform::sys::readFile(platform::sys::resolvePath(path), contents))
        return nullptr;
    return scanContents(path, std::move(contents), speeds);
}

} // namespace

// A shorter tag is padded with zero bytes and null gives 0; "perf" becomes 0x66726570.
uint32_t tagValue(const char* tag)
{
    uint8_t bytes[4] = {};
    for (int i = 0; i < 4 && tag && tag[i]; ++i)
        bytes[i] = static_cast<uint8_t>(tag[i]);
    return le::read<uint32_t>(bytes);
}

const ChunkFileSummary* scanChunkFile(const char* path) { return scan(path, nullptr); }

const ChunkFileSummary* scanChunkContents(const char* path, std::string contents)
{
    return scanContents(path ? path : "", std::move(contents), nullptr);
}

const ChunkFileSummary* scanChunkFileSpeeds(const char* path)
{
    // The output is opened first, so it is emptied even when the scanned file cannot be read. If
    // it cannot be created, the plain scan still gives a summary but passes over "PERF" sections.
    std::FILE* out = std::fopen(platform::sys::resolvePath("loadnew.txt").c_str(), "w");
    if (!out)
        return scan(path, nullptr);
    std::fputs("   mph    watts        ms        dt\n", out);
    const ChunkFileSummary* summary = scan(path, out);
    std::fclose(out);
    return summary;
}

bool writeRandomBlock(std::FILE* file)
{
    if (std::ftell(file) != 0)
        throw fatalError("vutils", 562);
    uint8_t block[kRandomBlockSize];
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(platform::sys::nextRandom());
    return std::fwrite(block, 1, sizeof block, file) == sizeof block;
}

bool readRandomBlock(std::FILE* file, uint8_t* block)
{
    return std::fread(block, 1, kRandomBlockSize, file) == static_cast<size_t>(kRandomBlockSize);
}
