// BMP and DDS decoding of arbitrary bytes: media files may be damaged or hostile, and neither
// decoder may read outside the input or fail to bound what it allocates.

#include "platform/gfx/image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    for (auto decoded : {platform::gfx::decodeBmp(bytes), platform::gfx::decodeDds(bytes)}) {
        if (decoded) {
            // Touch every pixel of level 0 (decodes DXT blocks too).
            volatile uint32_t sum = 0;
            for (uint32_t p : decoded->argbPixels()) {
                sum = sum + p;
            }
        }
    }
    return 0;
}
