/*
 * Works out how much memory images take and converts pixels between their stored layouts and
 * 32-bit 0xAARRGGBB words, the common form that every conversion goes through. The size functions
 * build on each other: an image is a row pitch times a number of rows, where a row is a line of
 * pixels or, for compressed formats, a line of 4x4 blocks. Whole compressed images are decoded
 * block by block into a small scratch array and then copied into place. Nothing here keeps state
 * or checks buffer lengths, so callers must supply enough bytes for the format and size they name.
 */
#include "platform/gfx/format.h"

#include "platform/sys/endian.h"

#include <cstring>

namespace platform::gfx {

namespace le = platform::sys::le;

bool isCompressed(Format f)
{
    return f == Format::DXT1 || f == Format::DXT3 || f == Format::DXT5;
}

// Compressed formats give 0 here, just as uncompressed ones give 0 in bytesPerBlock, so callers
// pick the function with isCompressed first.
int bytesPerPixel(Format f)
{
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return 4;
    case Format::R8G8B8:
        return 3;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8L8:
        return 2;
    case Format::L8:
        return 1;
    default:
        return 0;
    }
}

int bytesPerBlock(Format f)
{
    switch (f) {
    case Format::DXT1:
        return 8;
    case Format::DXT3:
    case Format::DXT5:
        return 16;
    default:
        return 0;
    }
}

size_t rowPitch(Format f, int width)
{
    if (isCompressed(f)) {
        // Adding 3 before dividing rounds up to whole blocks: a DXT1 row 5 pixels wide takes (5 +
        // 3) / 4 = 2 blocks, 16 bytes, and a mip level 1 pixel wide still takes one full block.
        return size_t((width + 3) / 4) * size_t(bytesPerBlock(f));
    }
    return size_t(width) * size_t(bytesPerPixel(f));
}

size_t imageSize(Format f, int width, int height)
{
    if (isCompressed(f)) {
        return rowPitch(f, width) * size_t((height + 3) / 4);
    }
    return rowPitch(f, width) * size_t(height);
}

namespace {

// Filling the low bits from the top bits makes the range end exactly at 255: 31 gives 248 | 7 =
// 255 and 16 gives 128 | 4 = 132. A plain shift would leave white at 248.
uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }
uint32_t widen6(uint32_t c) { return (c << 2) | (c >> 4); }
// Multiplying by 17 copies the nibble into both halves of the byte, so 10 becomes 170 (0xAA) and
// 15 becomes 255.
uint32_t widen4(uint32_t c) { return c * 17; }

// Nothing is masked, so each argument must already lie in 0 to 255 or it spills into the channel
// above.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

uint32_t rgb565ToArgb(uint16_t v)
{
    return argb(255, widen5((v >> 11) & 31), widen6((v >> 5) & 63), widen5(v & 31));
}

} // namespace

uint32_t pixelToArgb(Format f, const uint8_t* p)
{
    switch (f) {
    case Format::A8R8G8B8:
        return le::read<uint32_t>(p);
    case Format::X8R8G8B8:
        return le::read<uint32_t>(p) | 0xFF000000u;
    case Format::R8G8B8:
        return argb(255, p[2], p[1], p[0]);
    case Format::R5G6B5:
        return rgb565ToArgb(le::read<uint16_t>(p));
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: {
        uint16_t v = le::read<uint16_t>(p);
        // The top bit counts only for A1R5G5B5; for X1R5G5B5 it may hold anything and the pixel
        // still reads as opaque.
        uint32_t a = (f == Format::X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
        return argb(a, widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31));
    }
    case Format::A4R4G4B4: {
        uint16_t v = le::read<uint16_t>(p);
        return argb(widen4(v >> 12), widen4((v >> 8) & 15), widen4((v >> 4) & 15), widen4(v & 15));
    }
    case Format::L8:
        return argb(255, p[0], p[0], p[0]);
    case Format::A8L8:
        return argb(p[1], p[0], p[0], p[0]);
    default:
        return 0;
    }
}

void argbToPixel(Format f, uint32_t c, uint8_t* p)
{
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    // The weights add up to 1000, so white stays 255, and the 500 rounds to nearest: pure red
    // gives (76245 + 500) / 1000 = 76.
    uint8_t lum = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        le::write<uint32_t>(p, c);
        break;
    case Format::R8G8B8:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        break;
    case Format::R5G6B5:
        le::write<uint16_t>(p, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
        break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        // Alpha shrinks to one bit with the threshold at 128. X1R5G5B5 gets the bit as well, which
        // pixelToArgb ignores when reading it back.
        le::write<uint16_t>(p, uint16_t((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        break;
    case Format::A4R4G4B4:
        le::write<uint16_t>(p, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)));
        break;
    case Format::L8:
        p[0] = lum;
        break;
    case Format::A8L8:
        p[0] = lum;
        p[1] = uint8_t(a);
        break;
    default:
        break;
    }
}

namespace {

// The colour half of every block: two 5:6:5 end points and 2-bit indices. `allowTransparent`
// is the DXT1 rule: when the first end point is not above the second, index 2 is the midpoint
// and index 3 transparent black.
void decodeColourBlock(const uint8_t* block, bool allowTransparent, uint32_t out[16])
{
    uint16_t c0 = le::read<uint16_t>(block), c1 = le::read<uint16_t>(block + 2);
    uint32_t e0 = rgb565ToArgb(c0), e1 = rgb565ToArgb(c1);
    uint32_t palette[4] = {e0, e1, 0, 0};
    auto channel = [](uint32_t c, int shift) { return (c >> shift) & 255; };
    // Weighted mean of the two end points per channel, with the division rounding down: channels
    // of 255 and 0 with weights 2 and 1 over 3 give 170.
    auto mix = [&](int w0, int w1, int d) {
        uint32_t r = (channel(e0, 16) * w0 + channel(e1, 16) * w1) / d;
        uint32_t g = (channel(e0, 8) * w0 + channel(e1, 8) * w1) / d;
        uint32_t b = (channel(e0, 0) * w0 + channel(e1, 0) * w1) / d;
        return argb(255, r, g, b);
    };
    // The packed 16-bit values are compared, not the widened colours. Their order in the block
    // therefore selects the palette, and equal end points take the transparent variant when it is
    // allowed.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
    } else {
        palette[2] = mix(1, 1, 2);
        palette[3] = 0;
    }
    // Pixel 0, the top left, uses the lowest two bits and later pixels move upwards row by row.
    uint32_t bits = le::read<uint32_t>(block + 4);
    for (int i = 0; i < 16; ++i) {
        out[i] = palette[(bits >> (2 * i)) & 3];
    }
}

} // namespace

void decodeBlock(Format f, const uint8_t* block, uint32_t out[16])
{
    switch (f) {
    case Format::DXT1:
        decodeColourBlock(block, true, out);
        break;
    case Format::DXT3: {
        // The colour half follows 8 bytes of alpha and uses the four-colour palette whatever the
        // order of its end points. Its opaque alpha is replaced below.
        decodeColourBlock(block + 8, false, out);
        for (int i = 0; i < 16; ++i) {
            // Two pixels share a byte, the even one in the low nibble: pixel 5 reads the high
            // nibble of byte 2.
            uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | widen4(nibble) << 24;
        }
        break;
    }
    case Format::DXT5: {
        decodeColourBlock(block + 8, false, out);
        uint32_t a0 = block[0], a1 = block[1];
        uint32_t alphas[8] = {a0, a1};
        // The order of the alpha end points selects the table: six steps between them, or four
        // steps plus fixed 0 and 255. With 255 and 0 the first step is 6 * 255 / 7 = 218; with 0
        // and 255 it is 255 / 5 = 51.
        if (a0 > a1) {
            for (int i = 1; i <= 6; ++i) {
                alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
            }
        } else {
            for (int i = 1; i <= 4; ++i) {
                alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            }
            alphas[6] = 0;
            alphas[7] = 255;
        }
        // The sixteen 3-bit indices fill 48 bits and can straddle bytes (pixel 2 uses bits 6 to
        // 8), so all six bytes are joined before any index is taken.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) {
            bits |= uint64_t(block[2 + i]) << (8 * i);
        }
        for (int i = 0; i < 16; ++i) {
            out[i] = (out[i] & 0x00FFFFFFu) | alphas[(bits >> (3 * i)) & 7] << 24;
        }
        break;
    }
    default:
        std::memset(out, 0, 16 * sizeof(uint32_t));
        break;
    }
}

// A format that is not compressed has a block size of 0 and comes out as an image of zeros, since
// decodeBlock clears its output for it.
std::vector<uint32_t> decodeCompressed(Format f, const uint8_t* data, int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    int blockBytes = bytesPerBlock(f);
    int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    uint32_t block[16];
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            decodeBlock(f, data + (size_t(by) * blocksWide + bx) * blockBytes, block);
            // Blocks on the right and bottom edges can reach past the image, so the surplus pixels
            // are dropped: at width 5 the second block contributes only its first column.
            for (int y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (int x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    pixels[size_t(by * 4 + y) * width + bx * 4 + x] = block[y * 4 + x];
                }
            }
        }
    }
    return pixels;
}

} // namespace platform::gfx
