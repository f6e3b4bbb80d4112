// The rider sheet and shadow files read without a device: both layouts' fixed fields, the
// 16-bit palette conversion, the coded bytes of a picture (palette bytes up to 128, runs from
// 129), and that no size, offset or run reaches outside the bytes it was given.

#include "scene/ridersheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rs = ridersheet;

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

// A sheet of either layout: palette entry i is `paletteBase + i` (32-bit) or i as A1R5G5B5
// (16-bit, alpha set except on the background), offsets as given (the rest 0), then the data.
std::vector<uint8_t> sheetFile(bool wide, const std::vector<uint8_t>& data, const std::vector<uint32_t>& offsets = {},
                               uint8_t background = 3, uint32_t jersey = 0,
                               std::optional<uint32_t> announced = std::nullopt)
{
    std::vector<uint8_t> f;
    if (wide) {
        f.push_back(0xFF);
        put32(f, jersey);
        for (uint32_t i = 0; i < 128; ++i) {
            put32(f, 0xFF000000u + i);
        }
    } else {
        f.push_back(background);
        for (uint32_t i = 0; i < 128; ++i) {
            put16(f, uint16_t((i == background ? 0 : 0x8000) | i));
        }
    }
    for (int i = 0; i < rs::kPictures; ++i) {
        put32(f, size_t(i) < offsets.size() ? offsets[size_t(i)] : 0);
    }
    put32(f, announced.value_or(uint32_t(data.size())));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// 8192 pixels as runs of the background: 64 runs of 127 and one of 64.
std::vector<uint8_t> blankPicture()
{
    std::vector<uint8_t> coded(64, 255);
    coded.push_back(128 + 64);
    return coded;
}

} // namespace

TEST(RiderSheet, ReadsBothLayouts)
{
    auto wide = sheetFile(true, {1, 2, 3}, {0, 7, 9}, 3, 0xFF112233);
    auto sheet = rs::readSheet(wide);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->wide);
    EXPECT_EQ(sheet->backgroundIndex, 0) << "the 32-bit layout's background is entry 0";
    EXPECT_EQ(sheet->jerseyColor, 0xFF112233u);
    EXPECT_EQ(sheet->palette[5], 0xFF000005u);
    EXPECT_EQ(sheet->palette[127], 0xFF00007Fu);
    EXPECT_EQ(sheet->palette[128], 0u) << "entries no file fills are transparent black";
    EXPECT_EQ(sheet->frameOffsets[1], 7u);
    EXPECT_EQ(sheet->frameOffsets[2], 9u);
    EXPECT_EQ(sheet->frameData.size(), 3u);
    EXPECT_EQ(wide.size(), rs::kWideHeaderBytes + 3);

    auto narrow = sheetFile(false, {4, 5}, {}, 7);
    sheet = rs::readSheet(narrow);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->wide);
    EXPECT_EQ(sheet->backgroundIndex, 7);
    EXPECT_EQ(sheet->jerseyColor, 0u);
    EXPECT_EQ(sheet->palette[7] >> 24, 0u) << "the background entry has no alpha bit";
    EXPECT_EQ(sheet->palette[31], 0xFF0000FFu) << "blue 31 of 31";
    EXPECT_EQ(sheet->frameData[1], 5);
    EXPECT_EQ(narrow.size(), rs::kNarrowHeaderBytes + 2);
}

TEST(RiderSheet, RefusesShortFilesAndEmptyData)
{
    auto wide = sheetFile(true, {1, 2, 3});
    auto narrow = sheetFile(false, {1, 2, 3});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool readable;
    } cases[] = {
        {"empty", {}, false},
        {"32-bit header cut", std::vector<uint8_t>(wide.begin(), wide.begin() + rs::kWideHeaderBytes - 1), false},
        {"16-bit header cut", std::vector<uint8_t>(narrow.begin(), narrow.begin() + rs::kNarrowHeaderBytes - 1), false},
        {"data one byte short", std::vector<uint8_t>(wide.begin(), wide.end() - 1), false},
        {"length beyond any file", sheetFile(true, {1}, {}, 3, 0, 0xFFFFFFFFu), false},
        {"length one past the file", sheetFile(false, {1, 2}, {}, 3, 0, 3), false},
        {"no frame data", sheetFile(false, {}), false},
        {"whole", wide, true},
        {"bytes after the data are ignored", [&] { auto b = narrow; b.push_back(9); return b; }(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rs::readSheet(c.bytes).has_value(), c.readable) << c.what;
    }
}

TEST(RiderSheet, WidensFiveBitChannels)
{
    struct Case {
        uint16_t entry;
        uint32_t argb;
    } cases[] = {
        {0x0000, 0x00000000}, {0x8000, 0xFF000000}, {0xFFFF, 0xFFFFFFFF}, {0x7FFF, 0x00FFFFFF},
        {0x8000 | 1 << 10, 0xFF080000},  // 1/31 x 255 = 8.2
        {0x8000 | 16 << 5, 0xFF008400},  // 16/31 x 255 = 131.6, rounded to 132
        {0x8000 | 15, 0xFF00007B},       // 15/31 x 255 = 123.4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rs::argbFrom1555(c.entry), c.argb) << std::hex << c.entry;
    }
}

TEST(RiderSheet, DecodesFromTheLastPixelBackwards)
{
    rs::Palette palette{};
    for (int i = 0; i < rs::kPaletteSize; ++i) {
        palette[size_t(i)] = 0xFF000000u + uint32_t(i);
    }
    palette[3] = 0x00ABCDEF; // background
    std::vector<uint32_t> out(rs::kPicturePixels, 0xDEADBEEF);

    // Byte 128 is a palette index, 129 one background pixel, 255 a run of 127.
    std::vector<uint8_t> coded = {5, 128, 129, 6, 255};
    coded.resize(coded.size() + 64, 255); // the rest and more: the last run is cut at pixel 0
    ASSERT_TRUE(rs::decodePicture(coded, 0, palette, 3, out.data()));
    EXPECT_EQ(out[8191], 0xFF000005u) << "row 127, column 63 first";
    EXPECT_EQ(out[8190], 0xFF000080u) << "128: palette entry 128";
    EXPECT_EQ(out[8189], 0x00ABCDEFu) << "129: one background pixel";
    EXPECT_EQ(out[8188], 0xFF000006u);
    EXPECT_EQ(out[8187], 0x00ABCDEFu);
    EXPECT_EQ(out[8188 - 127], 0x00ABCDEFu) << "255: 127 background pixels";
    EXPECT_EQ(out[0], 0x00ABCDEFu);

    // Pictures whose coded bytes end early or start outside the data are refused.
    std::vector<uint8_t> blank = blankPicture();
    EXPECT_TRUE(rs::decodePicture(blank, 0, palette, 3, out.data()));
    EXPECT_FALSE(rs::decodePicture(std::span(blank).first(blank.size() - 1), 0, palette, 3, out.data()));
    EXPECT_FALSE(rs::decodePicture(blank, 1, palette, 3, out.data())) << "one run short";
    EXPECT_FALSE(rs::decodePicture(blank, uint32_t(blank.size()), palette, 3, out.data()));
    EXPECT_FALSE(rs::decodePicture(blank, 0xFFFFFFFFu, palette, 3, out.data()));
    EXPECT_FALSE(rs::decodePicture({}, 0, palette, 3, out.data()));
}

TEST(RiderSheet, PicksPicturesByPedalFrameAndViewBucket)
{
    // Picture 0 is all palette entry 9; picture 24 x 7 + 5 all entry 10, coded after it.
    std::vector<uint8_t> data(rs::kPicturePixels, 9);
    data.insert(data.end(), rs::kPicturePixels, 10);
    std::vector<uint32_t> offsets(rs::kPictures, 0);
    offsets[5 + 24 * 7] = rs::kPicturePixels;
    auto file = sheetFile(true, data, offsets);
    auto sheet = rs::readSheet(file);
    ASSERT_TRUE(sheet);
    std::vector<uint32_t> out(rs::kPicturePixels);
    ASSERT_TRUE(rs::decodeSheetPicture(*sheet, 5 + 24 * 7, sheet->palette, out.data()));
    EXPECT_EQ(out[0], 0xFF00000Au);
    ASSERT_TRUE(rs::decodeSheetPicture(*sheet, 6 + 24 * 7, sheet->palette, out.data()));
    EXPECT_EQ(out[0], 0xFF000009u);
    rs::Palette recoloured = sheet->palette;
    recoloured[10] = 0xFF123456;
    ASSERT_TRUE(rs::decodeSheetPicture(*sheet, 5 + 24 * 7, recoloured, out.data()));
    EXPECT_EQ(out[4000], 0xFF123456u) << "decoded over the palette given";
    EXPECT_FALSE(rs::decodeSheetPicture(*sheet, -1, sheet->palette, out.data()));
    EXPECT_FALSE(rs::decodeSheetPicture(*sheet, rs::kPictures, sheet->palette, out.data()));
}

TEST(RiderShadow, PictureOfPedalFramePLiesAt23MinusP)
{
    std::vector<uint8_t> file(rs::kShadowFileBytes);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = uint8_t(i / rs::kShadowPictureBytes); // every byte names its slot
    }
    struct Case {
        int frame;
        size_t fileSize;
        int slot; // -1: no picture
    } cases[] = {
        {0, rs::kShadowFileBytes, 23},
        {23, rs::kShadowFileBytes, 0},
        {10, rs::kShadowFileBytes, 13},
        {-1, rs::kShadowFileBytes, -1},
        {24, rs::kShadowFileBytes, -1},
        // A file of 23 pictures lacks frame 0's (the last slot), not frame 1's.
        {0, rs::kShadowFileBytes - rs::kShadowPictureBytes, -1},
        {1, rs::kShadowFileBytes - rs::kShadowPictureBytes, 22},
        {1, rs::kShadowFileBytes - rs::kShadowPictureBytes - 1, -1},
        {23, 0, -1},
    };
    for (const Case& c : cases) {
        auto picture = rs::shadowPicture(std::span(file).first(c.fileSize), c.frame);
        if (c.slot < 0) {
            EXPECT_TRUE(picture.empty()) << "frame " << c.frame << " of " << c.fileSize;
        } else {
            ASSERT_EQ(picture.size(), rs::kShadowPictureBytes) << "frame " << c.frame;
            EXPECT_EQ(picture.front(), c.slot);
            EXPECT_EQ(picture.back(), c.slot);
        }
    }
}
