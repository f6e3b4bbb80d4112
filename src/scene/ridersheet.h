#pragma once
// The files behind a rider figure, read without a device: the ".sac" sprite sheet (24 pedal
// positions seen from 10 view angles, each a 64 x 128 picture run-length coded over a palette)
// and the shadow file (24 pictures of 64 x 32 texels, two bytes each: alpha-luminance, A8L8).
// Everything here is pure: the bytes come from the caller, nothing is allocated while a picture
// is decoded, and every size, offset and run is checked against the bytes it refers to.
//
// Sheet layouts (little-endian). The first byte chooses one:
//   0xFF: jersey colour (ARGB, 0 none) 4 | palette 128 x ARGB 512 | frame offsets 240 x 4 |
//         frame-data length L 4 | frame data L.  The background is palette entry 0.
//   else: that byte is the background's palette index | palette 128 x A1R5G5B5 256 |
//         frame offsets 240 x 4 | L 4 | frame data L.
// Frame offset number (pedal frame + 24 x view bucket) is a picture's start in the frame data.
// A picture fills its 8192 pixels from the last one (row 127, column 63) backwards: a byte of
// 0..128 is one pixel of that palette entry, a byte of 129..255 a run of (byte - 128) background
// pixels. The figure shows the picture mirrored left to right, so on the screen the coded stream
// runs along the bottom row from left to right, then up row by row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ridersheet {

inline constexpr int kPedalFrames = 24;
inline constexpr int kViewBuckets = 10;
inline constexpr int kPictures = kPedalFrames * kViewBuckets;
inline constexpr int kPictureWidth = 64;
inline constexpr int kPictureHeight = 128;
inline constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
// Entries a sheet fills; the figure's palette has room for kPaletteSize (a coded byte 128 selects
// entry 128, which no sheet fills).
inline constexpr int kFileEntries = 128;
inline constexpr int kPaletteSize = 256;
inline constexpr uint8_t kWideLayout = 0xFF; // first byte of the layout with a 32-bit palette
inline constexpr uint8_t kFirstRunByte = 129; // 129..255: a run of 1..127 background pixels

inline constexpr int kShadowWidth = 64;
inline constexpr int kShadowHeight = 32;
inline constexpr size_t kShadowPictureBytes = size_t(kShadowWidth) * kShadowHeight * 2;
inline constexpr size_t kShadowFileBytes = kShadowPictureBytes * kPedalFrames;

// Bytes of the fixed fields before the frame data, by layout.
inline constexpr size_t kWideHeaderBytes = 1 + 4 + 4 * kFileEntries + 4 * kPictures + 4;   // 1481
inline constexpr size_t kNarrowHeaderBytes = 1 + 2 * kFileEntries + 4 * kPictures + 4;     // 1221

using Palette = std::array<uint32_t, kPaletteSize>;

// Palette entries of the green sheet ("Tallgrn.sac") that take the jersey hue (20 is listed twice).
inline constexpr uint8_t kJerseyGreen[] = {20, 22, 26, 20, 34, 39, 40, 41, 44, 45, 46, 49, 52, 55, 57, 58, 59, 61, 62,
                                           63, 69, 70, 71, 72, 76, 78, 79, 82, 85, 86, 87, 92, 94, 89, 98, 103, 104};
// The same for the female sheet ("Tallfem.sac"). Other sheets have no jersey entries.
inline constexpr uint8_t kJerseyFemale[] = {6,  13, 18, 20, 23, 27,  30,  34,  38,  39,  40,  43,  53,  55,
                                            57, 61, 62, 64, 66, 69,  70,  73,  74,  78,  82,  85,  86,  88,
                                            90, 92, 94, 95, 99, 100, 102, 111, 116, 117, 119, 120};
// Palette entries that take the skin tone: the female sheet's, and every other sheet's.
inline constexpr uint8_t kSkinFemale[] = {2,  4,  5,  7,  9,  10, 11, 12, 14, 16, 17, 19, 21,  24,  25,  26,  29, 31, 32,
                                          36, 41, 44, 45, 46, 47, 52, 60, 67, 71, 76, 81, 83, 89, 96, 103, 105, 110};
inline constexpr uint8_t kSkinMale[] = {5,  7,  9,  11, 14, 16, 17, 19, 20, 21, 24, 25, 28,  29, 33,
                                        47, 55, 62, 70, 80, 88, 90, 91, 93, 94, 96, 97, 102, 110};

// A sheet's fields; the frame data is a view into the bytes it was read from.
struct Sheet {
    bool wide = false;            // the layout with a 32-bit palette
    uint8_t backgroundIndex = 0;  // palette index of the transparent background
    uint32_t jerseyColor = 0;     // ARGB; 0: the file names none (always 0 in the 16-bit layout)
    Palette palette{};            // the file's 128 entries as ARGB, the rest 0 (transparent black)
    std::array<uint32_t, kPictures> frameOffsets{};
    std::span<const uint8_t> frameData; // the L bytes after the fixed fields
};

// The sheet held in `file`; nothing when the file ends inside the fixed fields or before the end
// of the frame data they announce, or when that data is empty. Bytes after the frame data are
// ignored.
std::optional<Sheet> readSheet(std::span<const uint8_t> file);

// One A1R5G5B5 palette entry as ARGB: alpha 255 with bit 15 set, else 0; each 5-bit channel c
// becomes trunc(c / 31 x 255 + 0.5).
uint32_t argbFrom1555(uint16_t entry);

// Decodes the picture that starts at `offset` in the frame data into `out` (kPicturePixels ARGB
// pixels, rows of 64 top first). A run that would pass the first pixel is cut there. False when
// the offset lies outside the frame data or the coded bytes end before the picture is complete;
// `out` may then hold part of the picture.
bool decodePicture(std::span<const uint8_t> frameData, uint32_t offset, const Palette& palette,
                   uint8_t backgroundIndex, uint32_t* out);

// Picture number (pedal frame + kPedalFrames x view bucket) of the sheet over a palette (the
// sheet's own, or one recoloured from it); false as decodePicture, and for a number outside 0..239.
bool decodeSheetPicture(const Sheet& sheet, int picture, const Palette& palette, uint32_t* out);

// The shadow picture of a pedal frame (0..23): the kShadowPictureBytes at (23 - frame) x 4096 of
// the shadow file (rows of 64 A8L8 texels, 128 bytes apart), or an empty span when the file does
// not hold them whole or the frame is out of range.
std::span<const uint8_t> shadowPicture(std::span<const uint8_t> shadowFile, int pedalFrame);

} // namespace ridersheet
