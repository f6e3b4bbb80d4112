// The texture files the scene reads from media besides BMP and DDS: true-colour TGA images and the
// enciphered .dat form of a DDS file (deciphered in memory, then decoded). Damaged or hostile
// bytes must never read outside the input or allocate without bound.

#include "platform/gfx/image.h"
#include "scene/tex.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    if (auto tga = decodeTga(bytes)) {
        volatile uint32_t sum = 0;
        for (uint32_t p : tga->pixels) {
            sum = sum + p;
        }
    }
    if (auto dds = decipherDat(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
        (void)platform::gfx::decodeDds(*dds);
    }
    return 0;
}
