#include "mediagen/media/reportlogos.h"

#include "mediagen/media/draw.h"
#include "platform/sys/files.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace mediagen {
namespace {

using draw::Point;
using draw::rgb;

// A white panel with a coloured band along its top, the pictures' common frame.
Picture panel(int width, int height, uint32_t band)
{
    Picture p = draw::blank(width, height, rgb(255, 255, 255));
    draw::rect(p, 0, 0, float(width), 6, band);
    draw::rect(p, 0, float(height) - 2, float(width), float(height), band);
    return p;
}

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// encoder, which gives up instead of ending the program.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

// The compression itself, between the jump point and libjpeg; every object here is plain, as
// nothing is unwound by the jump. `pixels` holds the picture's rows, three bytes a pixel.
bool compress(const unsigned char* pixels, int width, int height, int quality, unsigned char** buffer,
              unsigned long* size)
{
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) + size_t(info.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

Picture tourLogo()
{
    Picture p = panel(200, 90, rgb(30, 90, 170));
    // The road: a grey band with a dashed centre line.
    draw::rect(p, 0, 70, 200, 84, rgb(95, 95, 100));
    for (int x = 6; x < 200; x += 24) {
        draw::rect(p, float(x), 76, float(x + 12), 78, rgb(250, 250, 240));
    }
    // A bicycle on it.
    const uint32_t ink = rgb(25, 40, 70);
    const Point rear{34, 54}, front{82, 54}, bb{56, 55}, seat{48, 33}, head{76, 33};
    for (Point hub : {rear, front}) {
        draw::ring(p, hub.x, hub.y, 14, 3, ink);
        draw::disc(p, hub.x, hub.y, 2, ink);
    }
    for (auto [a, b] : {std::pair{rear, bb}, {rear, seat}, {bb, seat}, {seat, head}, {bb, Point{79, 42}},
                        {Point{79, 42}, front}}) {
        draw::line(p, a, b, 3, ink);
    }
    draw::line(p, {42, 29}, {54, 29}, 4, ink);   // saddle
    draw::line(p, head, {82, 27}, 3, ink);       // bar
    // The program's name and what the page is.
    draw::blockText(p, "DYNAVOR", 104, 14, 2, rgb(30, 90, 170));
    draw::blockText(p, "RIDE", 104, 33, 2, rgb(200, 70, 30));
    draw::blockText(p, "REPORT", 104, 50, 2, rgb(200, 70, 30));
    return p;
}

Picture aboutYouLogo()
{
    Picture p = panel(160, 60, rgb(200, 50, 60));
    // A heart: two discs over a triangle.
    const uint32_t red = rgb(210, 40, 55);
    draw::disc(p, 20, 24, 9, red);
    draw::disc(p, 34, 24, 9, red);
    draw::polygon(p, {{12.5f, 29}, {41.5f, 29}, {27, 47}}, red);
    // A pulse line through it.
    const Point pulse[] = {{4, 36}, {18, 36}, {23, 26}, {28, 46}, {33, 30}, {37, 36}, {52, 36}};
    for (size_t i = 1; i < std::size(pulse); ++i) {
        draw::line(p, pulse[i - 1], pulse[i], 2, rgb(255, 255, 255));
    }
    draw::blockText(p, "YOUR", 62, 14, 3, rgb(60, 60, 70));
    draw::blockText(p, "RIDE", 62, 38, 2, rgb(200, 50, 60));
    return p;
}

Picture urlLogo()
{
    Picture p = panel(160, 60, rgb(40, 130, 60));
    // A wheel with its spokes.
    const uint32_t green = rgb(40, 130, 60);
    draw::ring(p, 28, 32, 19, 4, green);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 3.14159265f / 4.0f;
        draw::line(p, {28, 32}, {28 + 16 * std::cos(a), 32 + 16 * std::sin(a)}, 1.5f, green);
    }
    draw::disc(p, 28, 32, 4, green);
    draw::blockText(p, "DYNAVOR", 56, 16, 2, rgb(50, 50, 60));
    draw::blockText(p, "3D", 56, 36, 2, green);
    return p;
}

std::string encodeJpeg(const Picture& picture, int quality)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t c = picture.pixels[i];
        bytes[i * 3 + 0] = static_cast<unsigned char>(c >> 16);
        bytes[i * 3 + 1] = static_cast<unsigned char>(c >> 8);
        bytes[i * 3 + 2] = static_cast<unsigned char>(c);
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::string out;
    if (compress(bytes.data(), picture.width, picture.height, quality, &buffer, &size) && buffer) {
        out.assign(reinterpret_cast<const char*>(buffer), size);
    }
    std::free(buffer);
    return out;
}

bool writeReportLogos(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) {
            *error = "cannot write " + what;
        }
        return false;
    };
    if (!platform::sys::isDirectory(folder) && !platform::sys::makeDirectory(folder)) {
        return fail(folder);
    }
    const std::pair<const char*, Picture (*)()> logos[] = {
        {kUpperLeftLogo, tourLogo}, {kLowerLeftLogo, aboutYouLogo}, {kLowerRightLogo, urlLogo}};
    for (const auto& [name, draw] : logos) {
        const std::string path = platform::sys::joinPath(folder, name);
        if (platform::sys::fileExists(path)) {
            continue; // the rider's own picture, or ours from before
        }
        const std::string bytes = encodeJpeg(draw());
        if (bytes.empty() || !platform::sys::writeFileAtomic(path, bytes)) {
            return fail(path);
        }
        if (written) {
            written->push_back(path);
        }
    }
    return true;
}

} // namespace mediagen
