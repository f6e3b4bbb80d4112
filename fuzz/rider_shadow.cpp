// The rider shadow file of arbitrary length: the picture of every pedal frame is handed out only
// when the file holds all of it.

#include "scene/ridersheet.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int frame = -1; frame <= ridersheet::kPedalFrames; ++frame) {
        std::span<const uint8_t> picture = ridersheet::shadowPicture(std::span<const uint8_t>(data, size), frame);
        if (picture.empty()) {
            continue;
        }
        if (picture.size() != ridersheet::kShadowPictureBytes) {
            __builtin_trap();
        }
        volatile uint8_t ends = picture.front() ^ picture.back();
        (void)ends;
    }
    return 0;
}
