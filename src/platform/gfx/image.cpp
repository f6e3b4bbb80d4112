#include "platform/gfx/image.h"

#include "platform/gfx/imagereader.h"

namespace platform::gfx {

std::vector<uint32_t> Image::argbPixels() const
{
    if (levels.empty()) {
        return {};
    }
    const ImageLevel& level = levels[0];
    if (isCompressed(format)) {
        return decodeCompressed(format, level.data.data(), level.width, level.height);
    }
    std::vector<uint32_t> pixels(size_t(level.width) * size_t(level.height));
    int bpp = bytesPerPixel(format);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = pixelToArgb(format, level.data.data() + i * size_t(bpp));
    }
    return pixels;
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
