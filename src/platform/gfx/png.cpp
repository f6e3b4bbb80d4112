/*
 * Writes a 32-bit pixel array to disk as an RGBA PNG through libpng, converting one row at a time.
 * Failures in libpng and in closing the file meet in one cleanup path, which also deletes the
 * unfinished file.
 */
#include "platform/gfx/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform::gfx {

bool writePng(const std::string& path, int width, int height, const uint32_t* pixels, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // Checked before the file is opened, so a refused call leaves an existing file at path
    // untouched.
    if (width <= 0 || height <= 0 || !pixels) {
        return fail("no picture");
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return fail("the file cannot be created");
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports its failures by a long jump back here: nothing with a destructor lives
    // between here and the end of the write.
    std::vector<uint8_t> row(size_t(width) * 4);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* source = pixels + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const uint32_t p = source[x];
                // PNG wants the bytes as R, G, B, A: 0x80FF4020 becomes FF 40 20 80. Shifting
                // keeps this independent of the machine's byte order.
                row[size_t(x) * 4 + 0] = uint8_t(p >> 16);
                row[size_t(x) * 4 + 1] = uint8_t(p >> 8);
                row[size_t(x) * 4 + 2] = uint8_t(p);
                row[size_t(x) * 4 + 3] = uint8_t(p >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that it runs even after a failed write; it flushes buffered data, so
    // its own failure counts too. It must precede the remove below, since Windows refuses to
    // delete an open file.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        return fail("the PNG could not be written");
    }
    return true;
}

} // namespace platform::gfx
