/*
 * Draws the countdown texts into the cells of one texture and writes it as a DDS file.
 * countdownAtlas turns each cell's texture coordinates into a pixel box and asks fitText to fill
 * it; when that returns false, it draws block letters in the same box instead. fitText paints
 * nothing before it is sure to succeed, so the fall-back starts on a clean cell.
 */
#include "mediagen/media/ridescreen.h"

#include "mediagen/media/draw.h"
#include "platform/sys/files.h"
#include "platform/text/font.h"

#include <algorithm>
#include <memory>

namespace mediagen {
namespace {

// The box the ink of a text covers in a coverage bitmap (empty: no ink).
struct Ink {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 exclusive
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Ink inkOf(const platform::text::Coverage& c)
{
    // Starts inside out, so a bitmap without ink stays empty by the test above.
    Ink ink{c.width, c.height, 0, 0};
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (c.alpha[size_t(y) * size_t(c.width) + size_t(x)] > 0) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x + 1);
                ink.y1 = std::max(ink.y1, y + 1);
            }
        }
    }
    return ink;
}

// The text in bold at the largest size whose ink fits the box less a rim, centred in it; white
// over a dark rim. False when no font can be opened.
bool fitText(Picture& p, const char* text, int x0, int y0, int x1, int y1)
{
    constexpr int kRim = 3;
    // Sizes go down from 160 in steps of 4, so the first that fits is the largest. If even 16 is
    // too big, the result is false.
    for (int pixels = 160; pixels >= 16; pixels -= 4) {
        std::unique_ptr<platform::text::Font> font = platform::text::Font::open("Liberation Sans", pixels, true, false);
        if (!font) {
            return false;
        }
        platform::text::Coverage c;
        font->render(text, c);
        const Ink ink = inkOf(c);
        if (ink.empty()) {
            return false;
        }
        const int w = ink.x1 - ink.x0, h = ink.y1 - ink.y0;
        // The rim needs 3 pixels on each side: a box 100 wide takes ink up to 94.
        if (w + 2 * kRim > x1 - x0 || h + 2 * kRim > y1 - y0) {
            continue;
        }
        // Subtracting the ink's own offset centres the visible letters rather than the bitmap. For
        // a box 10..110 and ink 4..84, left is 10 + 10 - 4 = 16, and the first ink lands at 20.
        const int left = x0 + (x1 - x0 - w) / 2 - ink.x0;
        const int top = y0 + (y1 - y0 - h) / 2 - ink.y0;
        auto paint = [&](int dx, int dy, uint32_t colour) {
            for (int y = ink.y0; y < ink.y1; ++y) {
                for (int x = ink.x0; x < ink.x1; ++x) {
                    const uint8_t a = c.alpha[size_t(y) * size_t(c.width) + size_t(x)];
                    if (a > 0) {
                        draw::blend(p, left + x + dx, top + y + dy, colour, float(a) / 255.0f);
                    }
                }
            }
        };
        // The text is stamped dark at every offset within a radius of 3, then once in white. White
        // has to come last, or the rim would cover the letters.
        for (int dy = -kRim; dy <= kRim; ++dy) {
            for (int dx = -kRim; dx <= kRim; ++dx) {
                if (dx * dx + dy * dy <= kRim * kRim && (dx || dy)) {
                    paint(dx, dy, draw::rgb(20, 20, 20, 110));
                }
            }
        }
        paint(0, 0, draw::rgb(255, 255, 255));
        return true;
    }
    return false;
}

} // namespace

Picture countdownAtlas()
{
    Picture p = draw::blank(kCountdownWidth, kCountdownHeight);
    // Near edges round up and far edges round down, so the box stays inside the cell and text does
    // not spill into a neighbour: 10.25 becomes 11, and 50.7 becomes 50.
    const int top = int(kCountdownV0 * kCountdownHeight + 0.999f);
    const int bottom = int(kCountdownV1 * kCountdownHeight);
    for (const CountdownCell& cell : kCountdownCells) {
        const int left = int(cell.u0 * kCountdownWidth + 0.999f);
        const int right = int(cell.u1 * kCountdownWidth);
        if (!fitText(p, cell.text, left, top, right, bottom)) {
            // Without a font: block letters, as large as the column allows.
            const int scale = std::max(1, std::min((right - left) / (draw::blockTextWidth(cell.text, 1) + 1),
                                                   (bottom - top) / (draw::kBlockGlyphHeight + 1)));
            const int width = draw::blockTextWidth(cell.text, scale);
            draw::blockText(p, cell.text, left + (right - left - width) / 2,
                            top + (bottom - top - draw::kBlockGlyphHeight * scale) / 2, scale, draw::rgb(255, 255, 255));
        }
    }
    return p;
}

bool writeRideScreenMedia(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    return writeDdsInto(folder, "three21.dds", countdownAtlas(), written, error);
}

} // namespace mediagen
