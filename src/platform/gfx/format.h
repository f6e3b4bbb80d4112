#pragma once
// Pixel formats of textures and of the pixel data uploaded into them, and the conversions between
// them. The numeric values are the texture-format codes the program stores and passes around
// (a texture's format code 8 is A1R5G5B5; 0 means "not known yet / let the loader choose").
// Multi-byte pixels are little-endian words with the named channels from the high bits down:
// A8R8G8B8 is the 32-bit word 0xAARRGGBB (bytes B, G, R, A in memory).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gfx {

enum class Format : int32_t {
    Unknown = 0,
    R8G8B8 = 1,   // 24-bit, bytes B, G, R; a source format only (textures use A8R8G8B8)
    A8R8G8B8 = 2,
    X8R8G8B8 = 3, // as A8R8G8B8 with the alpha byte ignored (opaque)
    R5G6B5 = 4,
    X1R5G5B5 = 5, // as A1R5G5B5 with the alpha bit ignored (opaque)
    A1R5G5B5 = 8,
    A4R4G4B4 = 10,
    L8 = 11,      // luminance only
    A8L8 = 12,    // 16-bit: alpha in the high byte, luminance in the low byte
    DXT1 = 18,    // 4x4 blocks of 8 bytes: colour with optional 1-bit transparency
    DXT3 = 19,    // 4x4 blocks of 16 bytes: explicit 4-bit alpha, then a DXT1 colour block
    DXT5 = 20,    // 4x4 blocks of 16 bytes: interpolated alpha, then a DXT1 colour block
};

bool isCompressed(Format f);
// Bytes per pixel of an uncompressed format; bytes per 4x4 block of a compressed one; 0 unknown.
int bytesPerPixel(Format f);
int bytesPerBlock(Format f);
// Bytes of one image of w x h pixels stored tightly (rows of whole blocks when compressed).
size_t imageSize(Format f, int width, int height);
size_t rowPitch(Format f, int width);

// One pixel of an uncompressed format as 0xAARRGGBB (formats without alpha read as opaque; the
// 5- and 6-bit channels widen by repeating their top bits, so 0x1F becomes 0xFF).
uint32_t pixelToArgb(Format f, const uint8_t* pixel);
// Stores 0xAARRGGBB in an uncompressed format (channels narrowed by truncation, luminance from
// the Rec. 601 weights).
void argbToPixel(Format f, uint32_t argb, uint8_t* pixel);

// Decodes a whole compressed image of w x h pixels to 0xAARRGGBB, rows top first. `data` holds
// imageSize(f, w, h) bytes.
std::vector<uint32_t> decodeCompressed(Format f, const uint8_t* data, int width, int height);
// Decodes one block to 16 pixels, rows top first.
void decodeBlock(Format f, const uint8_t* block, uint32_t out[16]);

} // namespace platform::gfx
