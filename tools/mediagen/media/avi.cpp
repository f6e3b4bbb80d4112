#include "mediagen/media/avi.h"

#include "platform/sys/endian.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mediagen {
namespace {

namespace le = platform::sys::le;

// --- Microsoft Video 1, 16-bit -------------------------------------------------------------
//
// A frame is its 4 x 4 blocks, the bottom row of blocks first, each row left to right. A block
// starts with two bytes a, b (the word b << 8 | a):
//   b in 0x84..0x87        skip ((b - 0x84) << 8) + a blocks, this one included (unchanged)
//   b below 0x80           a 16-bit mask, then colours: two (the first below 0x8000) or eight
//                          (the first with 0x8000 set); mask bit 4 * row + column (row 0 the
//                          block's bottom row) picks the first colour of its pair when set; in
//                          eight-colour blocks each 2 x 2 quarter has its own pair
//   otherwise              the whole block is the colour (its top bit set)
// Mask bit 15 is always clear (b below 0x80), so the pixel it stands for takes the second colour.

constexpr int kMaxSkip = 1023;

using Block = std::array<uint16_t, 16>;

int channel(uint16_t c, int shift)
{
    return (c >> shift) & 31;
}

int distance(uint16_t a, uint16_t b)
{
    int dr = channel(a, 10) - channel(b, 10), dg = channel(a, 5) - channel(b, 5), db = channel(a, 0) - channel(b, 0);
    return dr * dr + dg * dg + db * db;
}

// Two colours for the pixels (a pair of k-means): the colours, which pixels take the first, and
// the squared error.
struct Pair {
    uint16_t first = 0;
    uint16_t second = 0;
    std::array<bool, 16> takesFirst{};
    int error = 0;
};

Pair pairFor(const uint16_t* pixels, int count)
{
    Pair p;
    p.first = pixels[0];
    p.second = pixels[0];
    for (int i = 1; i < count; ++i) {
        if (distance(pixels[i], p.first) > distance(p.second, p.first)) {
            p.second = pixels[i];
        }
    }
    for (int round = 0; round < 4; ++round) {
        int sum[2][3] = {}, n[2] = {};
        p.error = 0;
        for (int i = 0; i < count; ++i) {
            const int da = distance(pixels[i], p.first), db = distance(pixels[i], p.second);
            p.takesFirst[size_t(i)] = da <= db;
            const int k = da <= db ? 0 : 1;
            p.error += std::min(da, db);
            ++n[k];
            for (int c = 0; c < 3; ++c) {
                sum[k][c] += channel(pixels[i], 10 - 5 * c);
            }
        }
        if (p.error == 0 || n[0] == 0 || n[1] == 0) {
            break;
        }
        auto mean = [&](int k) {
            auto ch = [&](int c) { return uint16_t((sum[k][c] + n[k] / 2) / n[k]); };
            return uint16_t(ch(0) << 10 | ch(1) << 5 | ch(2));
        };
        p.first = mean(0);
        p.second = mean(1);
    }
    return p;
}

void putWord(std::string& out, uint16_t word)
{
    le::append<uint16_t>(out, word);
}

void putSkip(std::string& out, int& run)
{
    while (run > 0) {
        const int n = std::min(run, kMaxSkip);
        out.push_back(char(n & 0xFF));
        out.push_back(char(0x84 + (n >> 8)));
        run -= n;
    }
}

void putBlock(std::string& out, const Block& b)
{
    const bool single = std::all_of(b.begin(), b.end(), [&](uint16_t c) { return c == b[0]; });
    // A single colour whose word would read as a skip goes as a two-colour block.
    if (single && ((b[0] | 0x8000) >> 8 & 0xFC) != 0x84) {
        putWord(out, uint16_t(b[0] | 0x8000));
        return;
    }
    Pair two = pairFor(b.data(), 16);
    if (two.takesFirst[15]) {
        std::swap(two.first, two.second);
        for (bool& t : two.takesFirst) {
            t = !t;
        }
    }
    // Each quarter with its own pair, in the order the decoder reads them.
    std::array<Pair, 4> quarters;
    int eightError = 0;
    for (int q = 0; q < 4; ++q) {
        const int row0 = (q >> 1) * 2, col0 = (q & 1) * 2;
        uint16_t px[4] = {b[size_t(row0 * 4 + col0)], b[size_t(row0 * 4 + col0 + 1)], b[size_t((row0 + 1) * 4 + col0)],
                          b[size_t((row0 + 1) * 4 + col0 + 1)]};
        quarters[size_t(q)] = pairFor(px, 4);
        eightError += quarters[size_t(q)].error;
    }
    if (quarters[3].takesFirst[3]) { // the pixel of mask bit 15
        Pair& last = quarters[3];
        std::swap(last.first, last.second);
        for (bool& t : last.takesFirst) {
            t = !t;
        }
    }
    if (two.error == 0 || eightError * 2 >= two.error) {
        uint16_t mask = 0;
        for (int i = 0; i < 16; ++i) {
            mask = uint16_t(mask | (two.takesFirst[size_t(i)] ? 1 << i : 0));
        }
        putWord(out, mask);
        putWord(out, uint16_t(two.first & 0x7FFF));
        putWord(out, uint16_t(two.second & 0x7FFF));
        return;
    }
    uint16_t mask = 0;
    for (int q = 0; q < 4; ++q) {
        const int row0 = (q >> 1) * 2, col0 = (q & 1) * 2;
        const int bits[4] = {row0 * 4 + col0, row0 * 4 + col0 + 1, (row0 + 1) * 4 + col0, (row0 + 1) * 4 + col0 + 1};
        for (int i = 0; i < 4; ++i) {
            mask = uint16_t(mask | (quarters[size_t(q)].takesFirst[size_t(i)] ? 1 << bits[i] : 0));
        }
    }
    putWord(out, mask);
    for (int q = 0; q < 4; ++q) {
        putWord(out, uint16_t(q == 0 ? quarters[0].first | 0x8000 : quarters[size_t(q)].first & 0x7FFF));
        putWord(out, uint16_t(quarters[size_t(q)].second & 0x7FFF));
    }
}

// --- RIFF ----------------------------------------------------------------------------------

std::string chunk(const char* id, const std::string& data)
{
    std::string out(id, 4);
    le::append<uint32_t>(out, uint32_t(data.size()));
    out += data;
    if (data.size() % 2) {
        out.push_back('\0');
    }
    return out;
}

std::string list(const char* type, const std::string& body)
{
    std::string out = "LIST";
    le::append<uint32_t>(out, uint32_t(body.size() + 4));
    out.append(type, 4);
    out += body;
    return out;
}

} // namespace

Frame16 toFrame16(const Picture& picture)
{
    Frame16 f{picture.width, picture.height, std::vector<uint16_t>(picture.pixels.size())};
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t c = picture.pixels[i];
        f.pixels[i] = uint16_t((c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31));
    }
    return f;
}

Picture toPicture(const Frame16& frame)
{
    Picture p{frame.width, frame.height, std::vector<uint32_t>(frame.pixels.size())};
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        auto widen = [&](int shift) {
            uint32_t v = uint32_t(channel(frame.pixels[i], shift));
            return v << 3 | v >> 2;
        };
        p.pixels[i] = 0xFF000000u | widen(10) << 16 | widen(5) << 8 | widen(0);
    }
    return p;
}

std::string encodeVideo1(const Frame16& frame, const Frame16* previous)
{
    std::string out;
    int skip = 0;
    for (int by = frame.height / 4 - 1; by >= 0; --by) {
        for (int bx = 0; bx < frame.width / 4; ++bx) {
            Block block;
            bool same = previous != nullptr;
            for (int row = 0; row < 4; ++row) {
                const int y = by * 4 + 3 - row; // the block's bottom row first
                for (int col = 0; col < 4; ++col) {
                    const uint16_t c = frame.at(bx * 4 + col, y);
                    block[size_t(row * 4 + col)] = c;
                    same = same && previous->at(bx * 4 + col, y) == c;
                }
            }
            if (same) {
                ++skip;
                continue;
            }
            putSkip(out, skip);
            putBlock(out, block);
        }
    }
    putSkip(out, skip);
    return out;
}

std::string aviFile(const AviStream& stream, const std::vector<std::string>& samples)
{
    const uint32_t count = uint32_t(samples.size());
    size_t largest = 0;
    for (const std::string& s : samples) {
        largest = std::max(largest, s.size());
    }
    const uint32_t rate = std::max<uint32_t>(stream.rate, 1), scale = std::max<uint32_t>(stream.scale, 1);

    std::string avih;
    le::append<uint32_t>(avih, uint32_t(1000000ull * scale / rate)); // microseconds per frame
    le::append<uint32_t>(avih, uint32_t(largest * rate / scale));   // most bytes a second
    le::append<uint32_t>(avih, 0);                                   // padding granularity
    le::append<uint32_t>(avih, 0x10);                                // has an index
    le::append<uint32_t>(avih, count);
    le::append<uint32_t>(avih, 0);                                   // initial frames
    le::append<uint32_t>(avih, 1);                                   // streams
    le::append<uint32_t>(avih, uint32_t(largest));
    le::append<uint32_t>(avih, uint32_t(stream.width));
    le::append<uint32_t>(avih, uint32_t(stream.height));
    for (int i = 0; i < 4; ++i) {
        le::append<uint32_t>(avih, 0);
    }

    std::string strh = "vids";
    le::append<uint32_t>(strh, stream.compression); // handler
    le::append<uint32_t>(strh, 0);                  // flags
    le::append<uint16_t>(strh, 0);                  // priority
    le::append<uint16_t>(strh, 0);                  // language
    le::append<uint32_t>(strh, 0);                  // initial frames
    le::append<uint32_t>(strh, scale);
    le::append<uint32_t>(strh, rate);
    le::append<uint32_t>(strh, 0);                  // start
    le::append<uint32_t>(strh, count);              // length
    le::append<uint32_t>(strh, uint32_t(largest));  // suggested buffer size
    le::append<uint32_t>(strh, 0xFFFFFFFFu);        // quality: the default
    le::append<uint32_t>(strh, 0);                  // sample size: varies
    le::append<uint16_t>(strh, 0);
    le::append<uint16_t>(strh, 0);
    le::append<uint16_t>(strh, uint16_t(stream.width));
    le::append<uint16_t>(strh, uint16_t(stream.height));

    std::string strf;
    le::append<uint32_t>(strf, 40);
    le::append<int32_t>(strf, stream.width);
    le::append<int32_t>(strf, stream.height); // positive: rows bottom-up
    le::append<uint16_t>(strf, 1);            // planes
    le::append<uint16_t>(strf, uint16_t(stream.bitCount));
    le::append<uint32_t>(strf, stream.compression);
    le::append<uint32_t>(strf, uint32_t(stream.width * stream.height * stream.bitCount / 8));
    le::append<uint32_t>(strf, 0); // pixels per metre
    le::append<uint32_t>(strf, 0);
    le::append<uint32_t>(strf, uint32_t(stream.formatExtra.size() / 4)); // colours used
    le::append<uint32_t>(strf, 0);
    strf += stream.formatExtra;

    std::string hdrl = chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf));

    std::string movi, idx1;
    for (uint32_t i = 0; i < count; ++i) {
        const bool key = stream.keyFrames.empty() || (i < stream.keyFrames.size() && stream.keyFrames[i]);
        idx1 += "00dc";
        le::append<uint32_t>(idx1, key ? 0x10 : 0);
        le::append<uint32_t>(idx1, uint32_t(movi.size() + 4)); // from the list's type
        le::append<uint32_t>(idx1, uint32_t(samples[i].size()));
        movi += chunk("00dc", samples[i]);
    }

    std::string body = "AVI " + list("hdrl", hdrl) + list("movi", movi) + chunk("idx1", idx1);
    std::string file = "RIFF";
    le::append<uint32_t>(file, uint32_t(body.size()));
    return file + body;
}

} // namespace mediagen
