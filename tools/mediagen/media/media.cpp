/*
 * Draws a landscape preview and a mouse cursor into pixel buffers, and fills the default data
 * folder with them and the other generated media. The drawing functions return a Picture, writeDds
 * turns one into file bytes, and writeDataFolder calls the writers in a fixed order. It gives up
 * at the first failure, leaving the files written so far on disk and listed in `written`. Both
 * `written` and `error` may be null.
 */
#include "mediagen/media/media.h"

#include "mediagen/media/editor.h"
#include "mediagen/media/models.h"
#include "mediagen/media/landscape.h"
#include "mediagen/media/riders.h"
#include "mediagen/media/ridescreen.h"
#include "mediagen/media/scenery.h"
#include "mediagen/media/draw.h"
#include "mediagen/media/intro.h"
#include "mediagen/media/title.h"

#include "foundation/utils.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>

namespace mediagen {
namespace {

namespace le = platform::sys::le;

using draw::mix;
using draw::rgb;

} // namespace

Picture landscapePreview(int width, int height)
{
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    const float horizon = height * 0.45f;
    const uint32_t skyTop = rgb(70, 120, 200), skyLow = rgb(185, 215, 240);
    const uint32_t farHill = rgb(90, 130, 110), nearHill = rgb(60, 125, 50);
    const uint32_t meadowFar = rgb(95, 160, 70), meadowNear = rgb(55, 120, 40);
    const uint32_t road = rgb(90, 90, 95), verge = rgb(200, 190, 150), paint = rgb(245, 245, 235);
    const float vanishX = width * 0.5f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float fx = float(x) / float(width);
            uint32_t c;
            // Two ridges of hills on the horizon.
            float far = horizon - height * (0.10f + 0.05f * std::sin(fx * 7.0f + 1.0f));
            // Ridges are row numbers, so smaller is higher: at 160 x 120 the horizon is row 54,
            // the far ridge runs between rows 36 and 48, the near one between 44.4 and 54. The far
            // ridge is at least 0.30 of the height, so y / far divides by a positive number.
            float near = horizon - height * (0.04f + 0.04f * std::sin(fx * 11.0f + 2.5f));
            if (y < far) {
                c = mix(skyTop, skyLow, float(y) / far);
            } else if (y < near) {
                c = farHill;
            } else if (y < horizon) {
                c = nearHill;
            } else {
                float depth = (float(y) - horizon) / (float(height) - horizon); // 0 far .. 1 near
                c = mix(meadowFar, meadowNear, depth);
                // The road narrows toward its vanishing point on the horizon.
                float half = 2.0f + depth * width * 0.35f;
                // Measured from the pixel's centre, so both sides of the road match. On the bottom
                // row of a 160 x 120 picture depth is 65/66 and the half width about 57 pixels.
                float dx = std::fabs(float(x) + 0.5f - vanishX);
                if (dx < half) {
                    c = road;
                    // Dashes are even in the square root of depth, so they lengthen toward the
                    // viewer: the sixth covers depths 0.174 to 0.210, the twelfth 0.840 to 0.918.
                    bool dash = std::fmod(std::sqrt(depth) * 12.0f, 1.0f) < 0.5f;
                    // With an even width the nearest pixel centres lie 0.5 from the middle, so 0.6
                    // keeps the line two pixels wide even at the horizon.
                    if (dx < 0.6f + depth * 1.5f && dash) {
                        c = paint;
                    }
                } else if (dx < half * 1.08f + 1.0f) {
                    c = verge;
                }
            }
            p.at(x, y) = c;
        }
    }
    // "RACE" over the road in white block capitals edged in black, so that the toolbar's button
    // that shows this picture reads as the way to ride wherever the picture is shown.
    const char* word = "RACE";
    const int scale = std::max(1, height / 24);
    const int left = (width - draw::blockTextWidth(word, scale)) / 2;
    const int top = int(float(height) * 0.55f);
    const int edge = std::max(1, scale / 2);
    // Height 120 gives scale 5 and edge 2, so the dark word is drawn at 25 offsets. The white word
    // must follow, as it covers their middle.
    for (int dy = -edge; dy <= edge; ++dy) {
        for (int dx = -edge; dx <= edge; ++dx) {
            draw::blockText(p, word, left + dx, top + dy, scale, rgb(15, 15, 20));
        }
    }
    draw::blockText(p, word, left, top, scale, rgb(255, 255, 255));
    return p;
}

Picture cursorArrow()
{
    const int n = kCursorSize;
    Picture p{n, n, std::vector<uint32_t>(size_t(n) * size_t(n), 0)};
    // The arrow's outline, tip first, in pixels. The tip sits at (2, 2): the program draws the
    // picture 2 pixels up and left of the mouse position.
    struct Point {
        float x, y;
    };
    static constexpr Point shape[] = {{2, 2},       {2, 24},       {7.5f, 19},   {11.5f, 28},
                                      {15, 26.5f},  {11, 17.5f},   {18, 17.5f}};
    // Even-odd test: a ray to the right that crosses an odd number of edges started inside. j
    // starts at the last corner, so the closing edge counts too.
    auto inside = [](float x, float y) {
        bool in = false;
        size_t count = std::size(shape);
        for (size_t i = 0, j = count - 1; i < count; j = i++) {
            const Point &a = shape[i], &b = shape[j];
            // Level edges fail the first comparison, so b.y - a.y is not zero in the division. For
            // (2.5, 10.5) just the edge between (2, 2) and (18, 17.5) is crossed, at x 10.8, so
            // the point is inside.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                in = !in;
            }
        }
        return in;
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (!inside(x + 0.5f, y + 0.5f)) {
                continue;
            }
            // The outline is made of covered pixels with an uncovered neighbour, so it does not
            // enlarge the shape. Asking the shape, not the picture, needs no bounds check at the
            // border.
            bool edge = !inside(x - 0.5f, y + 0.5f) || !inside(x + 1.5f, y + 0.5f) || !inside(x + 0.5f, y - 0.5f) ||
                        !inside(x + 0.5f, y + 1.5f);
            p.at(x, y) = edge ? rgb(0, 0, 0) : rgb(255, 255, 255);
        }
    }
    return p;
}

bool writeDds(const std::string& path, const Picture& picture)
{
    // These four bytes are not counted in the 124 of the header, so pixels begin at byte 128 and a
    // 32 x 32 picture takes 4224 bytes. Fields are known by position alone: keep their order and
    // number.
    std::string out = "DDS ";
    le::append<uint32_t>(out, 124);                         // header size
    le::append<uint32_t>(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    le::append<uint32_t>(out, uint32_t(picture.height));
    le::append<uint32_t>(out, uint32_t(picture.width));
    le::append<uint32_t>(out, uint32_t(picture.width) * 4); // pitch
    le::append<uint32_t>(out, 0);                           // depth
    le::append<uint32_t>(out, 1);                           // mip levels
    for (int i = 0; i < 11; ++i) {
        le::append<uint32_t>(out, 0);
    }
    le::append<uint32_t>(out, 32);          // pixel format size
    le::append<uint32_t>(out, 0x40 | 0x1);  // RGB with alpha
    le::append<uint32_t>(out, 0);           // no four-cc
    le::append<uint32_t>(out, 32);          // bits
    le::append<uint32_t>(out, 0x00FF0000);  // red
    le::append<uint32_t>(out, 0x0000FF00);  // green
    le::append<uint32_t>(out, 0x000000FF);  // blue
    le::append<uint32_t>(out, 0xFF000000);  // alpha
    le::append<uint32_t>(out, 0x1000);      // texture
    for (int i = 0; i < 4; ++i) {
        le::append<uint32_t>(out, 0);
    }
    // Little-endian words put the bytes in the order blue, green, red, alpha, matching the masks
    // above. Rows have no padding, as the pitch of width * 4 says.
    for (uint32_t pixel : picture.pixels) {
        le::append<uint32_t>(out, pixel);
    }
    return platform::sys::writeFileAtomic(path, out);
}

bool writeDdsInto(const std::string& folder, const std::string& name, const Picture& picture,
                  std::vector<std::string>* written, std::string* error)
{
    const std::string path = platform::sys::joinPath(folder, name);
    if (!writeDds(path, picture)) {
        if (error) {
            *error = "cannot write " + path;
        }
        return false;
    }
    if (written) {
        written->push_back(path);
    }
    return true;
}

bool writeDataFolder(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) {
            *error = "cannot write " + what;
        }
        return false;
    };
    auto note = [&](const std::string& path) {
        if (written) {
            written->push_back(path);
        }
    };
    std::string landscape = platform::sys::joinPath(folder, "standard");
    if (!platform::sys::makeDirectory(landscape)) {
        return fail(landscape);
    }
    std::string preview = platform::sys::joinPath(landscape, "Race.bmp");
    Picture race = landscapePreview();
    if (!writeBmp(preview, race.width, race.height, race.pixels.data())) {
        return fail(preview);
    }
    note(preview);
    std::string cursor = platform::sys::joinPath(folder, "cursor.dds");
    if (!writeDds(cursor, cursorArrow())) {
        return fail(cursor);
    }
    note(cursor);
    // The chain stops at the first writer that fails. Each receives `error` itself, so going
    // through fail here would overwrite its message.
    if (!writeModels(folder, written, error) || !writeLandscapeMedia(landscape, written, error) ||
        !writeRiderMedia(folder, written, error) || !writeSceneryMedia(folder, written, error) ||
        !writeEditorMedia(folder, written, error) || !writeRideScreenMedia(folder, written, error)) {
        return false;
    }
    // The intro's video, its texture and its music; the title screen's pictures.
    const std::pair<const char*, const std::string*> files[] = {{"Intro.avi", &introVideo()},
                                                                 {"intro2.wav", &introSound()}};
    for (const auto& [name, bytes] : files) {
        std::string path = platform::sys::joinPath(folder, name);
        if (!platform::sys::writeFileAtomic(path, *bytes)) {
            return fail(path);
        }
        note(path);
    }
    // All four pictures are drawn before the first is written. writeDdsInto does the work of note
    // and fail itself.
    const std::pair<const char*, Picture> pictures[] = {{"Intro1.dds", introTexture()},
                                                        {"LetsRide.dds", rideButton()},
                                                        {"BLDORLD.dds", buildButton()},
                                                        {"TitleBox.dds", titleBox()}};
    for (const auto& [name, picture] : pictures) {
        if (!writeDdsInto(folder, name, picture, written, error)) {
            return false;
        }
    }
    return true;
}

} // namespace mediagen
