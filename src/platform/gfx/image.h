#pragma once
// Decoded images ready to become textures: BMP and DDS files from memory. Files come from the
// program's media folders and may be damaged or hostile: every size a header gives is checked
// against the bytes present before anything is read, dimensions are limited, and a file that
// does not hold what its header says is refused as a whole.

#include "platform/gfx/format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::gfx {

// Largest width or height a decoder accepts.
constexpr int kMaxImageDimension = 16384;

struct ImageLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data; // rows top first, tightly packed (rowPitch(format, width))
};

struct Image {
    Format format = Format::Unknown;
    std::vector<ImageLevel> levels; // level 0 is the full size; DDS files may carry mip levels

    int width() const { return levels.empty() ? 0 : levels[0].width; }
    int height() const { return levels.empty() ? 0 : levels[0].height; }
    // A level (0 the full size) as 0xAARRGGBB pixels, rows top first (compressed formats
    // decoded); empty when there is no such level.
    std::vector<uint32_t> argbPixels(size_t level = 0) const;
};

// The next smaller mip level of a picture of 0xAARRGGBB pixels, w x h, rows top first: half the
// size (a side of 1 stays 1), each pixel the mean of the 2 x 2 block it covers, every channel
// rounded to nearest. An odd side leaves its last row or column out; a side of 1 averages along
// the other side only.
std::vector<uint32_t> halveArgb(const std::vector<uint32_t>& pixels, int w, int h);

// Windows bitmaps: 8-bit palette, 24-bit and 32-bit pixels, uncompressed (32-bit also with bit
// fields), bottom-up or top-down, with any of the usual info headers. The result is A8R8G8B8;
// 32-bit pixels keep their alpha only when bit fields name an alpha mask (plain 32-bit bitmaps
// leave the fourth byte unused, so they load opaque).
std::optional<Image> decodeBmp(std::span<const uint8_t> file, std::string* error = nullptr);

// DirectDraw surface files: 2-D textures with optional mip levels, DXT1/DXT3/DXT5 blocks or
// uncompressed RGB, luminance and alpha-luminance pixels. Formats the device holds directly are
// kept (A8R8G8B8, X8R8G8B8, R5G6B5, A1R5G5B5, X1R5G5B5, A4R4G4B4, L8, A8L8, DXT1/3/5); any other
// bit-mask layout is converted to A8R8G8B8. Cube maps and volumes are refused.
std::optional<Image> decodeDds(std::span<const uint8_t> file, std::string* error = nullptr);

} // namespace platform::gfx
