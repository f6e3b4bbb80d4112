/*
 * Decodes a PNG through libpng's simplified API: the header gives the size, the pixel buffer is
 * sized from it, and the rows are then decoded into it.
 */
#include "support/pngread.h"

#include <png.h>

namespace testsupport {

std::optional<Picture> readPng(const std::string& path)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian words: 0xAARRGGBB
    Picture picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(size_t(image.width) * image.height);
    // A row stride of 0 packs the rows without padding, as Picture::at expects.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

} // namespace testsupport
