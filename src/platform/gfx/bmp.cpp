// Windows bitmap decoding (see image.h).

#include "platform/gfx/image.h"
#include "platform/gfx/imagereader.h"

#include <bit>

namespace platform::gfx {

using detail::ByteReader;
using detail::fail;

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr size_t kFileHeaderSize = 14;

// One channel of a bit-field pixel widened to 8 bits; an empty mask gives `empty`.
uint32_t maskedChannel(uint32_t pixel, uint32_t mask, uint32_t empty)
{
    if (mask == 0) {
        return empty;
    }
    // The shift brings the channel down to bit 0, and max is its largest value; adding max / 2
    // rounds to nearest. Mask 0x7C00 gives shift 10 and max 31, so a value of 16 becomes (4080 +
    // 15) / 31 = 132. The 64-bit type keeps the product from overflowing with wide masks.
    int shift = std::countr_zero(mask);
    uint64_t max = mask >> shift;
    uint64_t value = (pixel & mask) >> shift;
    return uint32_t((value * 255 + max / 2) / max);
}

} // namespace

// Checks the headers, size, palette and pixel extent in that order, so the copying loop at the end
// needs no bounds checks of its own. Whatever the stored depth, the result is one A8R8G8B8 level
// with its top row first.
std::optional<Image> decodeBmp(std::span<const uint8_t> file, std::string* error)
{
    ByteReader in(file);
    // The extra 4 bytes cover the info header's size field, read at offset 14 below.
    if (!in.has(0, kFileHeaderSize + 4) || file[0] != 'B' || file[1] != 'M') {
        return fail(error, "not a bitmap file");
    }
    uint32_t pixelOffset = in.u32(10);
    uint32_t infoSize = in.u32(14);
    // The fields below sit at offsets fixed for the 12-byte header or for one of at least 40
    // bytes; sizes in between fit neither.
    if (infoSize != 12 && infoSize < 40) {
        return fail(error, "unknown bitmap header");
    }
    if (!in.has(kFileHeaderSize, infoSize)) {
        return fail(error, "bitmap header is cut short");
    }

    // 64 bits let the lowest 32-bit height be negated without overflow.
    int64_t width, height;
    uint32_t bitsPerPixel, compression = kCompressionNone, coloursUsed = 0;
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; // red, green, blue, alpha
    // Palette entries are four bytes, but three after the 12-byte header.
    size_t paletteEntrySize = 4;
    if (infoSize == 12) {
        width = in.u16(18);
        height = in.u16(20);
        bitsPerPixel = in.u16(24);
        paletteEntrySize = 3;
    } else {
        width = in.i32(18);
        height = in.i32(22);
        bitsPerPixel = in.u16(28);
        compression = in.u32(30);
        coloursUsed = in.u32(46);
        if (compression == kCompressionBitFields) {
            // Masks live inside the larger headers, or in 12 bytes right after the 40-byte one.
            size_t maskOffset = kFileHeaderSize + 40;
            // A header of 56 bytes or more also holds the alpha mask, and one of 52 holds just the
            // three colour masks. Both start at offset 54, so a single loop reads them; below 52
            // the masks lie past the checked header and need their own check.
            size_t maskCount = infoSize >= 56 ? 4 : 3;
            if (infoSize < 52 && !in.has(maskOffset, 12)) {
                return fail(error, "bitmap colour masks are cut short");
            }
            for (size_t i = 0; i < maskCount; ++i) {
                masks[i] = in.u32(maskOffset + 4 * i);
            }
            if (maskCount == 3) {
                masks[3] = 0;
            }
        }
    }

    bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    // Runs before any size is multiplied out, which keeps the stride and buffer arithmetic small.
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
        return fail(error, "bitmap size out of range");
    }
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        return fail(error, "unsupported bitmap depth");
    }
    // Bit fields are taken for 32-bit pixels alone; with another depth the compression check below
    // refuses them.
    bool bitFields = compression == kCompressionBitFields && bitsPerPixel == 32;
    if (compression != kCompressionNone && !bitFields) {
        return fail(error, "unsupported bitmap compression");
    }
    // The alpha mask may be empty, and the pixels are then opaque.
    if (bitFields && (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)) {
        return fail(error, "bitmap colour masks are empty");
    }

    // Zeroed, so a pixel whose index lies past the stored entries becomes 0, transparent black.
    uint32_t palette[256] = {};
    if (bitsPerPixel == 8) {
        // A count of 0 stands for the full 256 entries, and a larger one is held to what an 8-bit
        // index can reach.
        uint64_t count = (coloursUsed == 0 || coloursUsed > 256) ? 256 : coloursUsed;
        uint64_t paletteOffset = kFileHeaderSize + uint64_t(infoSize);
        if (!in.has(paletteOffset, count * paletteEntrySize)) {
            return fail(error, "bitmap palette is cut short");
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = in.at(size_t(paletteOffset + i * paletteEntrySize));
            // Entries are stored blue, green, red; a fourth byte is ignored and the colour made
            // opaque.
            palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes, giving a stride of 16. The
    // last row is checked without its padding, so a file that ends right after the last pixel is
    // accepted.
    uint64_t stride = ((uint64_t(width) * bitsPerPixel + 31) / 32) * 4;
    uint64_t lastRowBytes = (uint64_t(width) * bitsPerPixel + 7) / 8;
    if (!in.has(pixelOffset, stride * uint64_t(height - 1) + lastRowBytes)) {
        return fail(error, "bitmap pixels are cut short");
    }

    Image image;
    image.format = Format::A8R8G8B8;
    ImageLevel& level = image.levels.emplace_back();
    level.width = int(width);
    level.height = int(height);
    level.data.resize(size_t(width) * size_t(height) * 4);
    for (int64_t row = 0; row < height; ++row) {
        // Unless the height was negative, the file starts with the bottom row, so rows are taken
        // from the end.
        int64_t sourceRow = topDown ? row : height - 1 - row;
        const uint8_t* src = in.at(size_t(pixelOffset + uint64_t(sourceRow) * stride));
        uint8_t* dst = level.data.data() + size_t(row) * size_t(width) * 4;
        for (int64_t x = 0; x < width; ++x) {
            uint32_t c;
            if (bitsPerPixel == 8) {
                c = palette[src[x]];
            } else if (bitsPerPixel == 24) {
                const uint8_t* p = src + x * 3;
                c = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            } else if (!bitFields) {
                // The fourth byte has no meaning without masks and is replaced by full alpha.
                c = 0xFF000000u | (sys::le::read<uint32_t>(src + x * 4) & 0x00FFFFFFu);
            } else {
                uint32_t v = sys::le::read<uint32_t>(src + x * 4);
                c = maskedChannel(v, masks[3], 255) << 24 | maskedChannel(v, masks[0], 0) << 16 |
                    maskedChannel(v, masks[1], 0) << 8 | maskedChannel(v, masks[2], 0);
            }
            argbToPixel(Format::A8R8G8B8, c, dst + x * 4);
        }
    }
    return image;
}

} // namespace platform::gfx
