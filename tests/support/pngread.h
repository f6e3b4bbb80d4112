#pragma once
// Reads a PNG file (the program's frame captures) into 32-bit 0xAARRGGBB pixels, rows top first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

std::optional<Picture> readPng(const std::string& path);

} // namespace testsupport
