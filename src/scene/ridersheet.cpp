/*
 * Parses the bytes of a sprite sheet and cuts single pictures out of them, keeping no state
 * between calls. readSheet runs first and yields the fields plus a view of the coded pictures, so
 * the caller's file bytes must outlive the Sheet. decodeSheetPicture then turns a picture number
 * into an offset for decodePicture, taking the palette separately so that a recoloured copy can
 * replace the sheet's own. shadowPicture works alone on the other file.
 */
#include "scene/ridersheet.h"

#include "platform/sys/endian.h"

namespace ridersheet {

static_assert(kWideHeaderBytes == 1481 && kNarrowHeaderBytes == 1221, "the sheets' fixed fields");

uint32_t argbFrom1555(uint16_t entry)
{
    // Adding 0.5 before the cut rounds to nearest: 16 gives 131.6, stored as 132, and 31 gives
    // exactly 255.
    auto widen = [](uint32_t c) { return uint32_t(float(c) / 31.0f * 255.0f + 0.5f); };
    const uint32_t alpha = (entry & 0x8000) ? 0xFFu : 0u;
    return alpha << 24 | widen((entry >> 10) & 0x1F) << 16 | widen((entry >> 5) & 0x1F) << 8 | widen(entry & 0x1F);
}

std::optional<Sheet> readSheet(std::span<const uint8_t> file)
{
    if (file.empty()) {
        return std::nullopt;
    }
    Sheet sheet;
    sheet.wide = file[0] == kWideLayout;
    const size_t header = sheet.wide ? kWideHeaderBytes : kNarrowHeaderBytes;
    if (file.size() < header) {
        return std::nullopt;
    }
    const uint8_t* p = file.data() + 1;
    if (sheet.wide) {
        sheet.backgroundIndex = 0;
        sheet.jerseyColor = platform::sys::le::read<uint32_t>(p);
        p += 4;
        for (int i = 0; i < kFileEntries; ++i, p += 4) {
            sheet.palette[size_t(i)] = platform::sys::le::read<uint32_t>(p);
        }
    } else {
        sheet.backgroundIndex = file[0];
        for (int i = 0; i < kFileEntries; ++i, p += 2) {
            sheet.palette[size_t(i)] = argbFrom1555(platform::sys::le::read<uint16_t>(p));
        }
    }
    for (uint32_t& offset : sheet.frameOffsets) {
        offset = platform::sys::le::read<uint32_t>(p);
        p += 4;
    }
    const uint32_t length = platform::sys::le::read<uint32_t>(p);
    // The size check above guarantees the subtraction cannot wrap, and comparing this way avoids
    // adding a huge length to the header size.
    if (length == 0 || file.size() - header < length) {
        return std::nullopt;
    }
    sheet.frameData = file.subspan(header, length);
    return sheet;
}

bool decodePicture(std::span<const uint8_t> frameData, uint32_t offset, const Palette& palette,
                   uint8_t backgroundIndex, uint32_t* out)
{
    if (offset >= frameData.size()) {
        return false;
    }
    const uint32_t background = palette[backgroundIndex];
    const uint8_t* in = frameData.data() + offset;
    const uint8_t* end = frameData.data() + frameData.size();
    int pixel = kPicturePixels - 1;
    while (pixel >= 0) {
        if (in == end) {
            return false;
        }
        const uint8_t v = *in++;
        if (v < kFirstRunByte) {
            out[pixel--] = palette[v];
            continue;
        }
        // With pixel at 3, a run of 10 writes pixels 3 to 0 and stops, so out is never written
        // before its start.
        for (int run = v - 128; run > 0 && pixel >= 0; --run) {
            out[pixel--] = background;
        }
    }
    return true;
}

bool decodeSheetPicture(const Sheet& sheet, int picture, const Palette& palette, uint32_t* out)
{
    if (picture < 0 || picture >= kPictures) {
        return false;
    }
    return decodePicture(sheet.frameData, sheet.frameOffsets[size_t(picture)], palette, sheet.backgroundIndex, out);
}

std::span<const uint8_t> shadowPicture(std::span<const uint8_t> shadowFile, int pedalFrame)
{
    if (pedalFrame < 0 || pedalFrame >= kPedalFrames) {
        return {};
    }
    // Pictures lie in reverse order: frame 23 starts at 0, frame 0 at 94208. A truncated file
    // therefore loses the low frames first.
    const size_t start = size_t(kPedalFrames - 1 - pedalFrame) * kShadowPictureBytes;
    if (shadowFile.size() < start + kShadowPictureBytes) {
        return {};
    }
    return shadowFile.subspan(start, kShadowPictureBytes);
}

} // namespace ridersheet
