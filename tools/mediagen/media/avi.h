#pragma once
// Video for the program's intro: frames of 16-bit X1R5G5B5 pixels coded as Microsoft Video 1
// ("CRAM"; 4 x 4 blocks of one, two or eight colours, or skipped where the frame before is the
// same) and written as an AVI file of one video stream whose format is a plain 40-byte bitmap
// header.

#include "mediagen/media/media.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

// Pixels are X1R5G5B5 words, rows top first.
struct Frame16 {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
    uint16_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The picture's colours narrowed to 5 bits a channel (alpha dropped).
Frame16 toFrame16(const Picture& picture);
// The frame's colours widened back (opaque).
Picture toPicture(const Frame16& frame);

// One frame in Microsoft Video 1's 16-bit coding; with `previous` (the frame shown before, of the
// same size), blocks that are the same in both are skipped. Width and height are multiples of 4.
std::string encodeVideo1(const Frame16& frame, const Frame16* previous = nullptr);

struct AviStream {
    int width = 0;
    int height = 0;
    uint32_t rate = 30; // frames per second = rate / scale
    uint32_t scale = 1;
    uint32_t compression = 0x4D415243; // "CRAM"
    int bitCount = 16;
    // Bytes stored after the 40-byte bitmap header in the stream's format (a palette, say);
    // empty for the plain header.
    std::string formatExtra;
    // Samples that are key frames (decodable alone); every sample when empty.
    std::vector<bool> keyFrames;
};

// An AVI file of one video stream holding the samples (each a coded frame) in order, with its
// index.
std::string aviFile(const AviStream& stream, const std::vector<std::string>& samples);

} // namespace mediagen
