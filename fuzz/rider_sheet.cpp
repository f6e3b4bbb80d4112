// Rider sheets (".sac") of arbitrary bytes: the fixed fields of both layouts and the pictures the
// frame offsets point at. Damaged or hostile sheets must never read outside the file, write
// outside the decode buffer or allocate anything.

#include "scene/ridersheet.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto sheet = ridersheet::readSheet(std::span<const uint8_t>(data, size));
    if (!sheet) {
        return 0;
    }
    // Every distinct picture start (up to 16 of them: the decoder is the same for each, and
    // decoding all 240 pictures of every input would leave little time for other inputs).
    std::array<uint32_t, ridersheet::kPictures> starts = sheet->frameOffsets;
    std::sort(starts.begin(), starts.end());
    const auto end = std::unique(starts.begin(), starts.end());
    static std::array<uint32_t, ridersheet::kPicturePixels> picture;
    for (auto start = starts.begin(); start != end && start - starts.begin() < 16; ++start) {
        if (ridersheet::decodePicture(sheet->frameData, *start, sheet->palette, sheet->backgroundIndex,
                                      picture.data())) {
            volatile uint32_t corner = picture[0] ^ picture[ridersheet::kPicturePixels - 1];
            (void)corner;
        }
    }
    return 0;
}
