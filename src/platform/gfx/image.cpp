/*
 * Turns a stored image level into 0xAARRGGBB pixels and shrinks such pixels to the next mip level,
 * so a mip chain can be built by feeding each result back in. It also holds the error helper used
 * by the decoders.
 */
#include "platform/gfx/image.h"

#include "platform/gfx/imagereader.h"

#include <algorithm>

namespace platform::gfx {

std::vector<uint32_t> Image::argbPixels(size_t index) const
{
    if (index >= levels.size()) {
        return {};
    }
    const ImageLevel& level = levels[index];
    if (isCompressed(format)) {
        return decodeCompressed(format, level.data.data(), level.width, level.height);
    }
    std::vector<uint32_t> pixels(size_t(level.width) * size_t(level.height));
    int bpp = bytesPerPixel(format);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The offset assumes rows without padding and data long enough for width times height
        // pixels.
        pixels[i] = pixelToArgb(format, level.data.data() + i * size_t(bpp));
    }
    return pixels;
}

std::vector<uint32_t> halveArgb(const std::vector<uint32_t>& pixels, int w, int h)
{
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) {
        return {};
    }
    // Halving rounds down but not below 1: 5 x 3 becomes 2 x 1, and 1 x 8 becomes 1 x 4.
    const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    std::vector<uint32_t> half(size_t(hw) * size_t(hh));
    for (int y = 0; y < hh; ++y) {
        // The clamp matters when the height is 1: both row pointers then name the same row, and
        // the mean runs across x alone.
        const uint32_t* row0 = pixels.data() + size_t(std::min(2 * y, h - 1)) * size_t(w);
        const uint32_t* row1 = pixels.data() + size_t(std::min(2 * y + 1, h - 1)) * size_t(w);
        for (int x = 0; x < hw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const uint32_t block[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
            uint32_t out = 0;
            // Channels are summed separately so no carry crosses between them; four times 255 plus
            // 2 gives 1022 / 4 = 255, which still fits. Alpha does not weight the colours.
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 2; // rounds the quarter to nearest
                for (uint32_t p : block) {
                    sum += (p >> shift) & 0xFFu;
                }
                out |= (sum / 4) << shift;
            }
            half[size_t(y) * size_t(hw) + size_t(x)] = out;
        }
    }
    return half;
}

namespace detail {

std::nullopt_t fail(std::string* error, const char* text)
{
    if (error) {
        *error = text;
    }
    return std::nullopt;
}

} // namespace detail

} // namespace platform::gfx
