/*
 * Draws antialiased shapes, gradients and text into a Picture of 32-bit pixels with alpha in the
 * top byte, then red, green and blue. The shapes walk a clipped pixel box, work out how much of a
 * pixel they cover, and hand that to blend, which composites the colour over what is there; later
 * calls therefore paint over earlier ones. Block lettering takes another path: it reads a built-in
 * bitmap table and stores its colour directly, with hard edges and no blending.
 */
#include "mediagen/media/draw.h"

#include "platform/text/font.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mediagen::draw {
namespace {

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Calls f(x, y) for every pixel of the picture inside the box.
template <class F>
void forBox(Picture& p, float x0, float y0, float x1, float y1, F f)
{
    // The end bounds are exclusive and rounded outwards: x from 2.3 to 4.6 visits columns 2 to 5.
    // Shapes can be generous with their box, since a pixel they don't touch gets no coverage. A
    // box wholly off the picture leaves the loops empty.
    int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    int ix1 = std::min(p.width, int(std::ceil(x1)) + 1), iy1 = std::min(p.height, int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            f(x, y);
        }
    }
}

} // namespace

uint32_t rgb(int r, int g, int b, int a)
{
    // Clamping keeps a value over 255 from spilling into the next channel's bits.
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t mix(uint32_t a, uint32_t b, float t)
{
    // Alpha is interpolated like the colours. A t outside 0 to 1 extrapolates, and rgb then clamps
    // the result.
    auto ch = [&](int shift) {
        float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        return int(std::lround(x + (y - x) * t));
    };
    return rgb(ch(16), ch(8), ch(0), ch(24));
}

uint32_t faded(uint32_t colour, float opacity)
{
    return (colour & 0x00FFFFFFu) | uint32_t(std::lround(float(colour >> 24) * clamp01(opacity))) << 24;
}

Picture blank(int width, int height, uint32_t colour)
{
    return Picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

void blend(Picture& p, int x, int y, uint32_t colour, float coverage)
{
    // text relies on this test, as it does no clipping of its own.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
        return;
    }
    const float a = float(colour >> 24) / 255.0f * clamp01(coverage);
    if (a <= 0.0f) {
        return;
    }
    uint32_t& d = p.at(x, y);
    const float da = float(d >> 24) / 255.0f;
    // Source-over for colours not premultiplied by alpha. Half-opaque over half-opaque gives 0.5 +
    // 0.5 * 0.5 = 0.75, and the new colour then weighs 0.5 / 0.75, two thirds. Since a is above
    // zero here, so is oa, and the division below is defined.
    const float oa = a + da * (1.0f - a);
    auto ch = [&](int shift) {
        float s = float((colour >> shift) & 0xFF), t = float((d >> shift) & 0xFF);
        return int(std::lround((s * a + t * da * (1.0f - a)) / oa));
    };
    d = rgb(ch(16), ch(8), ch(0), int(std::lround(oa * 255.0f)));
}

void verticalGradient(Picture& p, int y0, int y1, uint32_t top, uint32_t bottom)
{
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
        // The divisor is one less than the row count so that the last row gets exactly the bottom
        // colour: five rows use 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour.
        // Measuring from the unclipped y0 keeps the shades in place when the top is cut off.
        const uint32_t c = mix(top, bottom, y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f);
        for (int x = 0; x < p.width; ++x) {
            blend(p, x, y, c);
        }
    }
}

void rect(Picture& p, float x0, float y0, float x1, float y1, uint32_t colour)
{
    forBox(p, x0, y0, x1, y1, [&](int x, int y) {
        float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        // Coverage along an axis is the distance from the pixel's centre to the nearer edge plus a
        // half. With x0 = 2.3, column 2 has its centre at 2.5 and gets 0.7, the part of it right
        // of the edge.
        float cover = clamp01(std::min(cx - x0 + 0.5f, x1 - cx + 0.5f)) * clamp01(std::min(cy - y0 + 0.5f, y1 - cy + 0.5f));
        blend(p, x, y, colour, cover);
    });
}

void roundedRect(Picture& p, float x0, float y0, float x1, float y1, float radius, uint32_t colour)
{
    const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2, mx = x0 + hx, my = y0 + hy;
    forBox(p, x0, y0, x1, y1, [&](int x, int y) {
        // Taking absolute values folds the four corners into one. qx and qy are then measured from
        // the centre of that corner's arc, so outside minus radius is the signed distance to the
        // outline, negative within, and a pixel centred on the outline is half covered.
        float qx = std::fabs(float(x) + 0.5f - mx) - (hx - radius);
        float qy = std::fabs(float(y) + 0.5f - my) - (hy - radius);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
        blend(p, x, y, colour, 0.5f - (outside - radius));
    });
}

void disc(Picture& p, float cx, float cy, float radius, uint32_t colour)
{
    forBox(p, cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1, [&](int x, int y) {
        float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
        blend(p, x, y, colour, radius + 0.5f - d);
    });
}

void ring(Picture& p, float cx, float cy, float radius, float width, uint32_t colour)
{
    forBox(p, cx - radius - width, cy - radius - width, cx + radius + width, cy + radius + width, [&](int x, int y) {
        // The distance is taken from the circle of the given radius, so the width lies half inside
        // and half outside it: radius 10 and width 4 paint from 8 to 12.
        float d = std::fabs(std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) - radius);
        blend(p, x, y, colour, width / 2 + 0.5f - d);
    });
}

void line(Picture& p, Point a, Point b, float width, uint32_t colour)
{
    const float r = width / 2;
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    forBox(p, std::min(a.x, b.x) - r - 1, std::min(a.y, b.y) - r - 1, std::max(a.x, b.x) + r + 1,
           std::max(a.y, b.y) + r + 1, [&](int x, int y) {
               float px = float(x) + 0.5f - a.x, py = float(y) + 0.5f - a.y;
               // t is the nearest place on the segment, 0 at a and 1 at b. Clamping it gives the
               // line round ends, and a segment of no length becomes a dot.
               float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0f;
               float d = std::hypot(px - t * dx, py - t * dy);
               blend(p, x, y, colour, r + 0.5f - d);
           });
}

void polygon(Picture& p, const std::vector<Point>& points, uint32_t colour)
{
    if (points.size() < 3) {
        return;
    }
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& q : points) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    auto inside = [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point &a = points[i], &b = points[j];
            // Even-odd rule: each edge crossed to the right of the point flips the answer, so
            // overlapping parts of an outline can cancel out. Comparing with > at both ends counts
            // a shared corner once and skips horizontal edges, which would divide by zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                in = !in;
            }
        }
        return in;
    };
    forBox(p, x0, y0, x1, y1, [&](int x, int y) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
                // Sixteen samples at offsets 0.125, 0.375, 0.625 and 0.875 each way; eight hits
                // give a coverage of 0.5.
                hits += inside(float(x) + (float(sx) + 0.5f) / 4, float(y) + (float(sy) + 0.5f) / 4);
            }
        }
        blend(p, x, y, colour, float(hits) / 16.0f);
    });
}

int text(Picture& p, platform::text::Font& font, std::string_view s, int x, int y, uint32_t colour)
{
    platform::text::Coverage c;
    font.render(s, c);
    for (int row = 0; row < c.height; ++row) {
        for (int col = 0; col < c.width; ++col) {
            // Column originX of the rendered coverage lands on x, so columns before it fall to the
            // left; y is its top row.
            blend(p, x - c.originX + col, y + row, colour, float(c.alpha[size_t(row) * size_t(c.width) + size_t(col)]) / 255.0f);
        }
    }
    return c.width;
}

void textCentred(Picture& p, platform::text::Font& font, std::string_view s, int centreX, int y, uint32_t colour)
{
    text(p, font, s, centreX - font.measure(s) / 2, y, colour);
}

// --- block lettering ---------------------------------------------------------------------------

namespace {

// Capitals and digits of five by seven cells; each row is five bits, the leftmost cell highest.
struct Glyph {
    char c;
    std::array<uint8_t, 7> rows;
};
// The blank must stay last, because glyphOf falls back on the final entry. Lower-case letters and
// characters without an entry therefore show as a gap.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph& glyphOf(char c)
{
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) {
            return g;
        }
    }
    return kGlyphs[std::size(kGlyphs) - 1];
}

} // namespace

bool blockCell(char c, int col, int row)
{
    if (col < 0 || col >= kBlockGlyphWidth || row < 0 || row >= kBlockGlyphHeight) {
        return false;
    }
    // 0x10 is the leftmost of the five bits: 0x0E, the top row of 'A', sets columns 1 to 3.
    return (glyphOf(c).rows[size_t(row)] & (0x10 >> col)) != 0;
}

// The advance counts for every character, and one cell is taken off the end so that centring
// ignores the space after the last glyph.
int blockTextWidth(std::string_view text, int scale) { return (int(text.size()) * kBlockAdvance - 1) * scale; }

void blockText(Picture& p, std::string_view text, int x, int y, int scale, uint32_t colour)
{
    for (size_t i = 0; i < text.size(); ++i) {
        for (int row = 0; row < kBlockGlyphHeight; ++row) {
            for (int col = 0; col < kBlockGlyphWidth; ++col) {
                if (!blockCell(text[i], col, row)) {
                    continue;
                }
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = x + (int(i) * kBlockAdvance + col) * scale + dx, py = y + row * scale + dy;
                        if (px >= 0 && px < p.width && py >= 0 && py < p.height) {
                            // Stored as it is, alpha included, so a translucent colour replaces
                            // the pixel instead of tinting it. The bounds test above lets
                            // lettering hang over an edge.
                            p.at(px, py) = colour;
                        }
                    }
                }
            }
        }
    }
}

void blockTextCentred(Picture& p, std::string_view text, int y, int scale, uint32_t colour)
{
    // Text wider than the picture gets a negative x and is cut at both sides.
    blockText(p, text, (p.width - blockTextWidth(text, scale)) / 2, y, scale, colour);
}

} // namespace mediagen::draw
