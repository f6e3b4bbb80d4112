#pragma once
// Pictures written as PNG files (frame captures of the test playback, media checks): 32-bit
// 0xAARRGGBB pixels, rows top first, written with their alpha.

#include <cstdint>
#include <string>

namespace platform::gfx {

// False (with *error saying why) when the file cannot be written; a failed write leaves no file.
bool writePng(const std::string& path, int width, int height, const uint32_t* pixels, std::string* error = nullptr);

} // namespace platform::gfx
