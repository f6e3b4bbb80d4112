// BMP and DDS decoding of generated files, damaged and hostile ones included, and the block
// decoders of the DXT formats.

#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::gfx;

namespace {

// The low byte goes first, as both file formats store numbers, and bits above 16 are dropped. The
// checked access of at() makes a wrong offset throw instead of writing outside the buffer.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

// Built on put16, low half first, so 0x00112233 is stored as 33 22 11 00. An offset whose last two
// bytes fall outside throws after the first two are already written.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Counts pixels row by row from the top left. The index is not checked, so callers make sure of
// the image size before they ask for a pixel.
uint32_t pixel(const Image& image, int x, int y)
{
    return image.argbPixels()[size_t(y * image.width() + x)];
}

// A bitmap with a 40-byte info header. `rows` are top row first, 0xAARRGGBB; 8-bit files take
// their palette from the distinct colours in order of first use.
struct BmpLayout {
    // Cases fill these fields by position, as in {32, false, true}, so their order matters to the
    // tests below.
    int bits = 24;
    bool topDown = false;
    bool bitFieldsWithAlpha = false; // 32-bit with a 56-byte header naming an alpha mask
};

// Needs at least one row, and rows all as long as the first, because the width is taken from
// rows[0] and the pixels are then read without a check.
std::vector<uint8_t> makeBmp(const std::vector<std::vector<uint32_t>>& rows, BmpLayout layout)
{
    int height = int(rows.size()), width = int(rows[0].size());
    std::vector<uint32_t> palette;
    // The palette is filled before any size is worked out, because its length moves the start of
    // the pixels. An index is stored in one byte, so an 8-bit picture can use at most 256 distinct
    // colours.
    if (layout.bits == 8) {
        for (const auto& row : rows) {
            for (uint32_t c : row) {
                if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
                    palette.push_back(c);
                }
            }
        }
    }
    size_t infoSize = layout.bitFieldsWithAlpha ? 56 : 40;
    // Rows are padded to a multiple of 4 bytes. Three pixels at 24 bits take 72 bits: (72 + 31) /
    // 32 = 3 words, so 12 bytes, of which 9 hold pixels.
    size_t stride = ((size_t(width) * size_t(layout.bits) + 31) / 32) * 4;
    // File header, info header and palette come before the pixels. For kPicture that is 14 + 40 =
    // 54 at 24 bits, and 54 + 6 * 4 = 78 with its six palette entries.
    size_t offset = 14 + infoSize + palette.size() * 4;
    // The buffer starts as zeros, so header fields that are not set below and the row padding stay
    // 0.
    std::vector<uint8_t> b(offset + stride * size_t(height));
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, uint32_t(infoSize));
    put32(b, 18, uint32_t(width));
    // A negative height marks a file stored top row first; a height of 2 then becomes 0xFFFFFFFE.
    // Without the sign the decoder would have to return the picture upside down.
    put32(b, 22, uint32_t(layout.topDown ? -height : height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(layout.bits));
    // 3 says that channel masks are given, 0 that the pixels are stored plainly.
    put32(b, 30, layout.bitFieldsWithAlpha ? 3 : 0);
    put32(b, 46, uint32_t(palette.size()));
    // The masks fill the 16 bytes by which the 56-byte header is longer than the 40-byte one, in
    // the order red, green, blue, alpha.
    if (layout.bitFieldsWithAlpha) {
        put32(b, 54, 0x00FF0000);
        put32(b, 58, 0x0000FF00);
        put32(b, 62, 0x000000FF);
        put32(b, 66, 0xFF000000);
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        // Entries are stored blue, green, red and a zero byte. The alpha of the colour is dropped
        // here, so an opaque result has to come from the decoder.
        put32(b, 14 + infoSize + i * 4, palette[i] & 0x00FFFFFF);
    }
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file the picture's top row is stored last: with height 2, row 0 goes to
        // file row 1.
        int fileRow = layout.topDown ? y : height - 1 - y;
        uint8_t* p = b.data() + offset + size_t(fileRow) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t c = rows[size_t(y)][size_t(x)];
            if (layout.bits == 8) {
                // The search finds every colour, because the palette was collected from these same
                // rows.
                p[x] = uint8_t(std::find(palette.begin(), palette.end(), c) - palette.begin());
            } else if (layout.bits == 24) {
                p[x * 3] = uint8_t(c);
                p[x * 3 + 1] = uint8_t(c >> 8);
                p[x * 3 + 2] = uint8_t(c >> 16);
            } else {
                // The pointer is turned back into an offset so that the write passes through the
                // bounds check of put32. All four bytes of the colour are kept, alpha included,
                // even when the header names no alpha mask.
                put32(b, size_t(p - b.data()) + size_t(x) * 4, c);
            }
        }
    }
    return b;
}

// A DDS file of one 2-D texture with `levels` given as raw bytes.
struct DdsLayout {
    // Cases list these fields by position, for example {1, 1, 0, 0x40, 16, 0xF800, 0x7E0, 0x1F,
    // 0}, so a new field belongs at the end.
    uint32_t width, height;
    uint32_t fourCc = 0; // 0: uncompressed with the masks below
    // 0x40 marks colour channels; the cases below also use 0x20000 for luminance and 0x2 for alpha
    // alone. makeDds adds 0x1 itself when the alpha mask is not zero.
    uint32_t pixelFlags = 0x40;
    uint32_t bits = 32, red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0xFF000000;
    uint32_t mipCount = 1;
    uint32_t caps2 = 0;
};

// The header takes 128 bytes, 4 of magic and 124 of fields, and `data` follows as it is. Its
// length is not compared with the layout, which lets tests build files that are too short.
std::vector<uint8_t> makeDds(const DdsLayout& s, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b(128);
    std::memcpy(b.data(), "DDS ", 4);
    put32(b, 4, 124);
    // The mip count is written in any case, but the flag 0x20000 that announces it is set only for
    // more than one level.
    put32(b, 8, 0x1007 | (s.mipCount > 1 ? 0x20000 : 0));
    // Height comes before width here, the reverse of the order in a bitmap.
    put32(b, 12, s.height);
    put32(b, 16, s.width);
    put32(b, 28, s.mipCount);
    put32(b, 76, 32);
    // A four-character code replaces the description by masks: pixelFlags, bits and the masks of
    // the layout are ignored and their header fields stay 0.
    if (s.fourCc) {
        put32(b, 80, 0x4);
        put32(b, 84, s.fourCc);
    } else {
        put32(b, 80, s.pixelFlags | (s.alpha ? 0x1 : 0));
        put32(b, 88, s.bits);
        put32(b, 92, s.red);
        put32(b, 96, s.green);
        put32(b, 100, s.blue);
        put32(b, 104, s.alpha);
    }
    put32(b, 108, 0x1000);
    put32(b, 112, s.caps2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The first letter lands in the lowest byte, so put32 writes the letters in reading order: "DXT1"
// becomes 0x31545844. The casts to uint8_t keep a negative char from spreading its sign into the
// higher bytes. The string needs at least four characters.
constexpr uint32_t fourCc(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Three columns make 24-bit rows need padding, and the two rows differ, so a wrong stride, a
// flipped picture or swapped red and blue all show up. Every colour is opaque, because most of the
// layouts tested with it cannot store alpha.
const std::vector<std::vector<uint32_t>> kPicture = {
    {0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
    {0xFFFFFFFF, 0xFF000000, 0xFF808080},
};

} // namespace

TEST(BmpDecoder, ReadsEachDepthAndRowOrder)
{
    struct Case {
        const char* name;
        BmpLayout layout;
    } cases[] = {
        {"24-bit bottom-up", {24, false, false}},
        {"24-bit top-down", {24, true, false}},
        {"8-bit palette", {8, false, false}},
        {"32-bit", {32, false, false}},
        {"32-bit top-down", {32, true, false}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<Image> image = decodeBmp(makeBmp(kPicture, c.layout), &error);
        // The assertion ends the test before an empty result is dereferenced, and prints the
        // decoder's own reason.
        ASSERT_TRUE(image) << c.name << ": " << error;
        EXPECT_EQ(image->format, Format::A8R8G8B8);
        // The size is asserted rather than expected, because the loops below index the pixels by
        // it.
        ASSERT_EQ(image->width(), 3);
        ASSERT_EQ(image->height(), 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(pixel(*image, x, y), kPicture[size_t(y)][size_t(x)]) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(BmpDecoder, AlphaOnlyFromAnAlphaMask)
{
    // Both files hold the same pixel words; only the header differs, so any difference in the
    // results comes from the alpha mask.
    std::vector<std::vector<uint32_t>> rows = {{0x80FF0000, 0x00000000}};
    // Plain 32-bit bitmaps leave the fourth byte unused: opaque whatever it holds.
    std::optional<Image> plain = decodeBmp(makeBmp(rows, {32, false, false}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixel(*plain, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(*plain, 1, 0), 0xFF000000u);
    std::optional<Image> masked = decodeBmp(makeBmp(rows, {32, false, true}));
    ASSERT_TRUE(masked);
    EXPECT_EQ(pixel(*masked, 0, 0), 0x80FF0000u);
    EXPECT_EQ(pixel(*masked, 1, 0), 0x00000000u);
}

TEST(BmpDecoder, ReadsTheSmallCoreHeader)
{
    // 12-byte header, 2 x 1 pixels at 24 bits.
    std::vector<uint8_t> b(14 + 12 + 8);
    // The file is put together by hand because makeBmp writes only the 40-byte and 56-byte
    // headers.
    b[0] = 'B';
    b[1] = 'M';
    // The pixels follow directly after 14 + 12 = 26 bytes of headers. The row needs 6 bytes and is
    // padded to 8.
    put32(b, 10, 26);
    put32(b, 14, 12);
    // This header keeps width and height in 16 bits each, so every later field sits closer to the
    // start than in the 40-byte form: the bit count is at 24, not 28.
    put16(b, 18, 2);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put16(b, 24, 24);
    b[26] = 0x10; // blue, green, red of pixel 0
    b[27] = 0x20;
    b[28] = 0x30;
    std::optional<Image> image = decodeBmp(b);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 0, 0), 0xFF302010u);
}

TEST(BmpDecoder, RefusesDamagedAndHostileFiles)
{
    // The undamaged file must decode first, otherwise the refusals below would prove nothing.
    std::vector<uint8_t> good = makeBmp(kPicture, {24, false, false});
    ASSERT_TRUE(decodeBmp(good));
    // Every truncation is refused (the last row may lack only its padding).
    for (size_t n = 0; n + 3 < good.size(); ++n) {
        // The file has 54 + 2 * 12 = 78 bytes, and its last row needs 9 of its 12. With 75 bytes
        // all pixels are present, so the longest cut tried is 74.
        EXPECT_FALSE(decodeBmp(std::span(good.data(), n))) << "cut to " << n << " bytes";
    }
    // Changes one field in a fresh copy of the good file, so each case has a single cause for
    // refusal. Two-byte fields need `bytes` set to 2: a four-byte write of the bit count at 28
    // would also overwrite the compression field at 30.
    auto with = [&](size_t at, uint32_t value, int bytes = 4) {
        std::vector<uint8_t> b = good;
        bytes == 4 ? put32(b, at, value) : put16(b, at, value);
        return b;
    };
    // Several values aim at arithmetic. 0x7FFFFFFF pixels of 3 bytes do not fit in a 32-bit row
    // size, and 0x80000000 as a height has no positive counterpart in 32 bits, so it cannot simply
    // be negated. 0x4D41 is stored as the letters AM.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"not BM", with(0, 0x4D41, 2)},
        {"pixels beyond the end", with(10, 0xFFFFFFF0)},
        {"width 0", with(18, 0)},
        {"negative width", with(18, uint32_t(-3))},
        {"height 0", with(22, 0)},
        {"huge width", with(18, 0x7FFFFFFF)},
        {"huge height", with(22, 100000)},
        {"most negative height", with(22, 0x80000000)},
        {"width beyond the data", with(18, 4000)},
        {"4-bit", with(28, 4, 2)},
        {"16-bit", with(28, 16, 2)},
        {"run-length coded", with(30, 1)},
        {"header size 39", with(14, 39)},
        {"header beyond the end", with(14, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeBmp(c.file, &error)) << c.name;
        // A refusal must also give a reason, not just an empty result.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // An 8-bit file whose palette is said to be larger than the file.
    std::vector<uint8_t> paletted = makeBmp(kPicture, {8, false, false});
    // 256 entries would need 1024 bytes, ending at 54 + 1024 = 1078, while the whole file has 78 +
    // 2 * 4 = 86.
    put32(paletted, 46, 256);
    EXPECT_FALSE(decodeBmp(paletted));
    // Indices past a short palette read as black instead of outside it.
    std::vector<uint8_t> shortPalette = makeBmp({{0xFFFF0000, 0xFF00FF00}}, {8, false, false});
    // Only the stated count shrinks from two entries to one. The pixel offset in the header stays,
    // so the pixels are still found.
    put32(shortPalette, 46, 1);
    // The single row is the last 4 bytes of the file, two indices and two bytes of padding, so the
    // second of them belongs to pixel 1.
    shortPalette[shortPalette.size() - 4 + 1] = 200; // pixel 1 uses entry 200
    std::optional<Image> image = decodeBmp(shortPalette);
    ASSERT_TRUE(image);
    // The whole word is 0, so the alpha is 0 too, unlike the opaque black of a real palette entry.
    EXPECT_EQ(pixel(*image, 1, 0), 0u);
}

TEST(DdsDecoder, KeepsTheFormatsTheDeviceHolds)
{
    // `argb` is the pixel after conversion, with narrow channels widened to the full range. The
    // bytes 1F F8 form 0xF81F: red 31, green 0, blue 31, so 0xFFFF00FF. The bytes 21 F3 form
    // 0xF321, and each digit is doubled to give 0xFF332211. Formats without an alpha mask read as
    // opaque.
    struct Case {
        const char* name;
        DdsLayout layout;
        Format format;
        std::vector<uint8_t> pixel; // one pixel of a 1 x 1 file
        uint32_t argb;
    } cases[] = {
        {"A8R8G8B8", {1, 1}, Format::A8R8G8B8, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
        {"X8R8G8B8", {1, 1, 0, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0}, Format::X8R8G8B8, {0x33, 0x22, 0x11, 0x00}, 0xFF112233},
        {"R5G6B5", {1, 1, 0, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0}, Format::R5G6B5, {0x1F, 0xF8}, 0xFFFF00FF},
        {"A1R5G5B5", {1, 1, 0, 0x40, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, Format::A1R5G5B5, {0xE0, 0x03}, 0x0000FF00},
        {"A4R4G4B4", {1, 1, 0, 0x40, 16, 0xF00, 0xF0, 0xF, 0xF000}, Format::A4R4G4B4, {0x21, 0xF3}, 0xFF332211},
        {"L8", {1, 1, 0, 0x20000, 8, 0xFF, 0, 0, 0}, Format::L8, {0x40}, 0xFF404040},
        {"A8L8", {1, 1, 0, 0x20000, 16, 0xFF, 0, 0, 0xFF00}, Format::A8L8, {0x40, 0x90}, 0x90404040},
        // Other layouts become A8R8G8B8.
        {"R8G8B8", {1, 1, 0, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0}, Format::A8R8G8B8, {0x33, 0x22, 0x11}, 0xFF112233},
        {"A8B8G8R8", {1, 1, 0, 0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, Format::A8R8G8B8, {0x11, 0x22, 0x33, 0x44}, 0x44112233},
        {"A8", {1, 1, 0, 0x2, 8, 0, 0, 0, 0xFF}, Format::A8R8G8B8, {0x7F}, 0x7F000000},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<Image> image = decodeDds(makeDds(c.layout, c.pixel), &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        // The pixel check alone would also pass if everything were converted to A8R8G8B8; this one
        // shows which formats are kept.
        EXPECT_EQ(image->format, c.format) << c.name;
        EXPECT_EQ(pixel(*image, 0, 0), c.argb) << c.name;
    }
}

TEST(DdsDecoder, ReadsMipChainsAndCompressedBlocks)
{
    // 8 x 4 A8R8G8B8 with 4 levels: 8x4, 4x2, 2x1, 1x1.
    std::vector<uint8_t> data;
    // Each level has a quarter of the pixels of the one before: 32, 8, 2. The last step would give
    // 2 / 4 = 0, so it is held at 1.
    for (uint32_t level = 0, pixels = 32; level < 4; ++level, pixels = std::max(1u, pixels / 4)) {
        for (uint32_t i = 0; i < pixels; ++i) {
            // The first byte of every pixel is the number of its level, which later shows whether
            // a level was cut from the right place in the data.
            data.insert(data.end(), {uint8_t(level), 0, 0, 0xFF});
        }
    }
    DdsLayout layout{8, 4};
    layout.mipCount = 4;
    std::optional<Image> image = decodeDds(makeDds(layout, data));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->levels.size(), 4u);
    EXPECT_EQ(image->levels[1].width, 4);
    EXPECT_EQ(image->levels[1].height, 2);
    EXPECT_EQ(image->levels[3].width, 1);
    EXPECT_EQ(image->levels[3].height, 1);
    // Level 2 starts after 32 + 8 = 40 pixels; a wrong start would most likely bring in the number
    // of another level.
    EXPECT_EQ(image->levels[2].data[0], 2);

    // DXT1, 8 x 8 with 4 levels: 4 + 1 + 1 + 1 blocks of 8 bytes.
    for (const char* code : {"DXT1", "DXT3", "DXT5"}) {
        size_t blockBytes = std::string(code) == "DXT1" ? 8 : 16;
        DdsLayout dxt{8, 8, fourCc(code)};
        dxt.mipCount = 4;
        // The levels are 8, 4, 2 and 1 pixels wide. Sides below 4 still take a whole block, so
        // three single blocks follow the first four. The fill byte does not matter, as only sizes
        // are checked.
        std::optional<Image> compressed = decodeDds(makeDds(dxt, std::vector<uint8_t>(7 * blockBytes, 0xAB)));
        ASSERT_TRUE(compressed) << code;
        EXPECT_EQ(compressed->levels.size(), 4u);
        EXPECT_EQ(compressed->levels[0].data.size(), 4 * blockBytes);
        EXPECT_EQ(compressed->levels[3].data.size(), blockBytes);
    }
    EXPECT_EQ(decodeDds(makeDds({8, 8, fourCc("DXT1")}, std::vector<uint8_t>(32)))->format, Format::DXT1);
}

TEST(DdsDecoder, RefusesDamagedAndHostileFiles)
{
    DdsLayout layout{4, 4};
    layout.mipCount = 3;
    // Three levels of 16, 4 and 1 pixels make 84 bytes after the header.
    std::vector<uint8_t> good = makeDds(layout, std::vector<uint8_t>((16 + 4 + 1) * 4, 0x55));
    ASSERT_TRUE(decodeDds(good));
    // Rows have no padding here, so unlike in the bitmap test even a single missing byte must be
    // refused.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decodeDds(std::span(good.data(), n))) << "cut to " << n << " bytes";
    }
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        put32(b, at, value);
        return b;
    };
    // A width of 0x40000000 at 4 bytes a pixel is exactly 2^32, which would wrap to 0 in 32 bits.
    // A 4 x 4 picture has three levels, 4, 2 and 1, so a count of 4 asks for one too many.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"wrong magic", with(0, fourCc("DDX "))},
        {"header size", with(4, 100)},
        {"pixel format size", with(76, 0)},
        {"width 0", with(16, 0)},
        {"huge width", with(16, 0x40000000)},
        {"huge height", with(12, 0xFFFFFFFF)},
        {"more mips than the chain", with(28, 4)},
        {"cube map", with(112, 0x200 | 0xFC00)},
        {"volume", with(112, 0x200000)},
        {"no masks", with(92, 0)},
        {"odd pixel size", with(88, 12)},
        {"no pixel kind", with(80, 0)},
    };
    for (const Case& c : cases) {
        std::string error;
        // `with` clears only the red mask, and the others would still describe a pixel, so the
        // remaining three are cleared here.
        if (std::string(c.name) == "no masks") {
            std::vector<uint8_t> b = c.file;
            put32(b, 96, 0);
            put32(b, 100, 0);
            put32(b, 104, 0);
            EXPECT_FALSE(decodeDds(b, &error)) << c.name;
            continue;
        }
        EXPECT_FALSE(decodeDds(c.file, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The 64 bytes are more than a 4 x 4 picture needs in 16-byte blocks, so for DXT2 in the next
    // line the code itself must be the reason for refusal.
    EXPECT_FALSE(decodeDds(makeDds({4, 4, fourCc("DX10")}, std::vector<uint8_t>(64))));
    EXPECT_FALSE(decodeDds(makeDds({4, 4, fourCc("DXT2")}, std::vector<uint8_t>(64))));
    // A compressed file whose blocks stop short.
    EXPECT_FALSE(decodeDds(makeDds({8, 8, fourCc("DXT5")}, std::vector<uint8_t>(63))));
}

TEST(DxtBlocks, DecodeColoursAlphaAndTransparency)
{
    // One block of 4 x 4 pixels, row by row. Every call below overwrites it.
    uint32_t out[16];
    // DXT1, four-colour mode (first end point larger): white, black and the thirds between.
    uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0b11100100, 0, 0, 0};
    // The indices are read from the lowest two bits up, so 0b11100100 gives pixels 0 to 3 the
    // indices 0, 1, 2, 3. Between 255 and 0 the thirds are 510 / 3 = 170 = 0xAA and 255 / 3 = 85 =
    // 0x55.
    decodeBlock(Format::DXT1, four, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFAAAAAAu);
    EXPECT_EQ(out[3], 0xFF555555u);
    // DXT1, three-colour mode: index 2 the midpoint, index 3 transparent black.
    uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
    // The same indices with the end points swapped: the first is no longer larger, which alone
    // selects this mode. The midpoint 255 / 2 is rounded down to 127 = 0x7F.
    decodeBlock(Format::DXT1, three, out);
    EXPECT_EQ(out[2], 0xFF7F7F7Fu);
    EXPECT_EQ(out[3], 0x00000000u);
    // DXT3: 4-bit alpha per pixel, colour always in four-colour mode.
    uint8_t dxt3[16] = {0xF0, 0x8F, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
    // Alpha is read low half first: F0 8F gives 0, F, F, 8, and 8 widens to 0x88. The colour end
    // points are those of the three-colour case, yet index 3 must give (0 + 2 * 255) / 3 = 170 =
    // 0xAA.
    decodeBlock(Format::DXT3, dxt3, out);
    EXPECT_EQ(out[0] >> 24, 0x00u);
    EXPECT_EQ(out[1] >> 24, 0xFFu);
    EXPECT_EQ(out[2] >> 24, 0xFFu);
    EXPECT_EQ(out[3] >> 24, 0x88u);
    EXPECT_EQ(out[3] & 0xFFFFFF, 0xAAAAAAu) << "no transparent index in DXT3";
    // DXT5: interpolated alpha, 8-step and 6-step modes.
    uint8_t dxt5[16] = {200, 60, 0b10001000, 0b11000110, 0b11111010, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    // Alpha indices take 3 bits each from the lowest bit up, so some cross a byte boundary: pixel
    // 2 has two bits in the first index byte and one in the second.
    decodeBlock(Format::DXT5, dxt5, out);
    // Indices of pixels 0..7: 0, 1, 2, 3, 4, 5, 6, 7.
    uint32_t eight[8] = {200, 60, (6 * 200 + 60) / 7, (5 * 200 + 2 * 60) / 7, (4 * 200 + 3 * 60) / 7,
                         (3 * 200 + 4 * 60) / 7, (2 * 200 + 5 * 60) / 7, (200 + 6 * 60) / 7};
    // All the divisions are exact, giving 180, 160, 140, 120, 100 and 80, so these values do not
    // depend on how the decoder rounds.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i] >> 24, eight[i]) << i;
    }
    // With the first end point no longer larger, the same index bits take the 6-step mode: indices
    // 6 and 7 become fixed 0 and 255, and index 2 is (240 + 200) / 5 = 88.
    dxt5[0] = 60;
    dxt5[1] = 200;
    decodeBlock(Format::DXT5, dxt5, out);
    EXPECT_EQ(out[6] >> 24, 0u);
    EXPECT_EQ(out[7] >> 24, 255u);
    EXPECT_EQ(out[2] >> 24, (4u * 60 + 200) / 5);
    // A whole image crops blocks at its edge.
    std::vector<uint8_t> blocks(8, 0);
    std::memcpy(blocks.data(), four, 8);
    // A 2 x 2 image still reads one full block. Its second row must come from block pixels 4 and
    // 5; taking the pixels in sequence would put index 2, 0xFFAAAAAA, into image[2].
    std::vector<uint32_t> image = decodeCompressed(Format::DXT1, blocks.data(), 2, 2);
    ASSERT_EQ(image.size(), 4u);
    EXPECT_EQ(image[1], 0xFF000000u);
    EXPECT_EQ(image[2], 0xFFFFFFFFu) << "row 1 of the block, index 0";
}

TEST(PixelFormats, ConvertThroughArgb)
{
    // Alpha in A1R5G5B5 turns on at half: 0x7F is stored as 0 and 0x80 as 1, which reads back as
    // 0xFF. In A4R4G4B4 0xF0 keeps its upper digit F and widens to 0xFF.
    struct Case {
        Format format;
        uint32_t argb;      // written
        uint32_t readBack;  // what the format keeps
    } cases[] = {
        {Format::A8R8G8B8, 0x80123456, 0x80123456}, {Format::X8R8G8B8, 0x80123456, 0xFF123456},
        {Format::R5G6B5, 0xFFFF00FF, 0xFFFF00FF},   {Format::A1R5G5B5, 0x7FFF0000, 0x00FF0000},
        {Format::A1R5G5B5, 0x80FF0000, 0xFFFF0000}, {Format::A4R4G4B4, 0xF0F0F0F0, 0xFFFFFFFF},
        {Format::A8L8, 0x80FFFFFF, 0x80FFFFFF},     {Format::L8, 0xFF000000, 0xFF000000},
        {Format::R8G8B8, 0x00102030, 0xFF102030},
    };
    for (const Case& c : cases) {
        // Four bytes hold a pixel of the widest format in the list.
        uint8_t bytes[4] = {};
        argbToPixel(c.format, c.argb, bytes);
        EXPECT_EQ(pixelToArgb(c.format, bytes), c.readBack) << int(c.format);
    }
    // Sides are rounded up to whole blocks: 5 x 5 takes 2 x 2 blocks of 8 bytes. The row pitch is
    // 3 * 2 = 6, without padding to 4 bytes.
    EXPECT_EQ(imageSize(Format::DXT1, 5, 5), 32u);
    EXPECT_EQ(imageSize(Format::DXT5, 1, 1), 16u);
    EXPECT_EQ(rowPitch(Format::A8L8, 3), 6u);
}

TEST(MipLevels, HalveAveragesEachBlockOfFour)
{
    // Pixels are listed row by row, so in the 4 x 2 case the left block is made of entries 0, 1, 4
    // and 5.
    struct Case {
        const char* what;
        int w, h;
        std::vector<uint32_t> pixels;
        std::vector<uint32_t> half;
    } cases[] = {
        // Red, green, blue and white: each colour channel is (255 + 255 + 2) / 4 = 128, alpha 255.
        {"four colours", 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, {0xFF808080}},
        // Colours 1 + 2 + 2 + 2 = 7, and (7 + 2) / 4 = 2: a mean of 1.75 rounds up; alpha
        // 1 + 2 + 2 + 0 = 5 gives (5 + 2) / 4 = 1: 1.25 rounds down.
        {"rounding", 2, 2, {0x01010101, 0x02020202, 0x02020202, 0x00020202}, {0x01020202}},
        // Two blocks side by side: opaque black and white on the left, transparent red on the right.
        {"two blocks", 4, 2,
         {0xFF000000, 0xFFFFFFFF, 0x00FF0000, 0x00FF0000, 0xFFFFFFFF, 0xFF000000, 0x00FF0000, 0x00FF0000},
         {0xFF808080, 0x00FF0000}},
        // A column: pairs along its length, the width stays 1 (blue (0 + 255) / 2 rounds to 128).
        {"one wide", 1, 4, {0xFF000000, 0xFF0000FF, 0xFF00FE00, 0xFF00FE00}, {0xFF000080, 0xFF00FE00}},
        // An odd side leaves its last column out: 3 x 2 -> 1 x 1 from the first two columns.
        {"odd width", 3, 2, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}, {0xFF000000}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors also checks the number of pixels, so an odd side or a width of 1
        // must not produce extra ones.
        EXPECT_EQ(halveArgb(c.pixels, c.w, c.h), c.half) << c.what;
    }
    EXPECT_TRUE(halveArgb({0xFF000000}, 2, 2).empty()) << "fewer pixels than the size says";
}

TEST(MipLevels, AnyLevelReadsAsArgb)
{
    // The image is filled by hand, which tests the conversion apart from the decoders.
    Image image;
    image.format = Format::R5G6B5;
    // Two bytes a pixel make 8 bytes for 2 x 2. All zeros still read as opaque black, as the
    // format has no alpha.
    image.levels.push_back({2, 2, std::vector<uint8_t>(8, 0)});
    image.levels.push_back({1, 1, {0x1F, 0x00}}); // full blue
    EXPECT_EQ(image.argbPixels(1), std::vector<uint32_t>{0xFF0000FF});
    EXPECT_EQ(image.argbPixels(0), std::vector<uint32_t>(4, 0xFF000000));
    // A level past the end of the chain gives an empty result, not an access outside `levels`.
    EXPECT_TRUE(image.argbPixels(2).empty());
}
