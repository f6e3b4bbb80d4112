/*
 * Paints in software into one row-major vector of 32-bit pixels. Pen, brush and position are set
 * beforehand and stay in force for the lines, ellipses and flood fills that follow. Solid colours
 * pass through argbOf and come out opaque, while setArgb stores alpha as given and drawText blends
 * it. Coordinates must be clipped before they reach index, which checks nothing; each operation
 * does this either per pixel through contains or by trimming its loop bounds.
 */
#include "foundation/canvas.h"

#include "platform/text/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The pixel count is taken from the clamped members, which are declared before m_pixels and so are
// initialised first. The product is formed in size_t to keep large sizes out of int arithmetic.
Canvas::Canvas(int width, int height, uint32_t argbFill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(size_t(m_width) * size_t(m_height), argbFill)
{
}

void Canvas::setPixel(int x, int y, uint32_t colorref)
{
    if (contains(x, y))
        m_pixels[index(x, y)] = argbOf(colorref);
}

void Canvas::setArgb(int x, int y, uint32_t argb)
{
    if (contains(x, y))
        m_pixels[index(x, y)] = argb;
}

void Canvas::moveTo(int x, int y)
{
    m_x = x;
    m_y = y;
}

void Canvas::lineTo(int x, int y)
{
    // Bresenham from the current position; the end point is left for the next line to draw.
    int cx = m_x, cy = m_y;
    const int dx = std::abs(x - cx), dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    // dy is held negative, so one error term serves both axes and one pass may step in x, y or
    // both. From (0,0) to (3,1), dx is 3, dy is -1 and error starts at 2; the painted pixels are
    // (0,0), (1,0) and (2,1), and the loop ends on reaching (3,1).
    int error = dx + dy;
    while (cx != x || cy != y) {
        setPixel(cx, cy, m_pen);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += sx;
        }
        if (twice <= dx) {
            error += dx;
            cy += sy;
        }
    }
    moveTo(x, y);
}

void Canvas::fillRect(const Rect& rect, uint32_t colorref)
{
    // Trimming to the picture may leave right <= left, for example when the rectangle lies wholly
    // to one side. The test inside the loop then skips the row before an iterator is formed from
    // such a column.
    const int left = std::max(rect.left, 0), right = std::min(rect.right, m_width);
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, m_height);
    const uint32_t argb = argbOf(colorref);
    for (int y = top; y < bottom; ++y)
        if (right > left)
            std::fill_n(m_pixels.begin() + ptrdiff_t(index(left, y)), right - left, argb);
}

bool Canvas::floodFill(int x, int y, uint32_t borderColorref)
{
    if (!m_brush || !contains(x, y))
        return false;
    // Border tests ignore alpha, so a pixel of the border's colour stops the fill whatever its
    // opacity.
    const uint32_t border = argbOf(borderColorref) & 0x00FFFFFFu;
    const uint32_t fill = argbOf(*m_brush);
    if ((m_pixels[index(x, y)] & 0x00FFFFFFu) == border)
        return false;
    // Row spans from a stack of seeds. Each pixel is taken once, so pixels that already have the
    // brush's colour are filled through like any other.
    std::vector<bool> taken(m_pixels.size(), false);
    auto fillable = [&](int px, int py) {
        const size_t i = index(px, py);
        return !taken[i] && (m_pixels[i] & 0x00FFFFFFu) != border;
    };
    std::vector<std::pair<int, int>> seeds{{x, y}};
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        // A pixel can be seeded from the row above and the row below, so a seed may already be
        // filled when its turn comes.
        if (!fillable(sx, sy))
            continue;
        int left = sx, right = sx;
        while (left > 0 && fillable(left - 1, sy))
            --left;
        while (right + 1 < m_width && fillable(right + 1, sy))
            ++right;
        // The whole span is marked before the neighbouring rows are searched. Without the marks,
        // pixels just painted would still count as fillable and the rows would keep seeding each
        // other.
        for (int px = left; px <= right; ++px) {
            m_pixels[index(px, sy)] = fill;
            taken[index(px, sy)] = true;
        }
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= m_height)
                continue;
            for (int px = left; px <= right; ++px) {
                // One seed for each run of fillable pixels is enough, because the span is widened
                // both ways when the seed is popped. A run that begins left of this span is caught
                // by the px == left case.
                if (fillable(px, ny) && (px == left || !fillable(px - 1, ny)))
                    seeds.emplace_back(px, ny);
            }
        }
    }
    return true;
}

void Canvas::rasteriseEllipse(const Rect& box, bool inside, bool rim)
{
    // The box's pixels run from left to right - 1 and top to bottom - 1; the ellipse touches
    // the middle of each side.
    const int w = box.width(), h = box.height();
    if (w <= 0 || h <= 0)
        return;
    const double cx = box.left + (w - 1) / 2.0, cy = box.top + (h - 1) / 2.0;
    // The lower limit of 0.5 keeps a box one pixel wide or high from dividing by zero. For a box
    // from 10 to 15, the centre is 12 and the radius 2, so columns 10 and 14 lie exactly on the
    // ellipse.
    const double rx = std::max((w - 1) / 2.0, 0.5), ry = std::max((h - 1) / 2.0, 0.5);
    auto in = [&](int px, int py) {
        const double u = (px - cx) / rx, v = (py - cy) / ry;
        // The small allowance keeps pixels lying exactly on the curve from being lost to rounding.
        return u * u + v * v <= 1.0 + 1e-9;
    };
    const int top = std::max(box.top, 0), bottom = std::min(box.bottom, m_height);
    const int left = std::max(box.left, 0), right = std::min(box.right, m_width);
    for (int py = top; py < bottom; ++py) {
        for (int px = left; px < right; ++px) {
            if (!in(px, py))
                continue;
            // A rim pixel is an inside pixel with at least one of its four neighbours outside. The
            // neighbours are tested against the ellipse and not the picture, so clipping does not
            // draw a false rim along the picture's edge.
            const bool edge = !in(px - 1, py) || !in(px + 1, py) || !in(px, py - 1) || !in(px, py + 1);
            if (edge && rim)
                setPixel(px, py, m_pen);
            else if (!edge && inside && m_brush)
                setPixel(px, py, *m_brush);
        }
    }
}

void Canvas::ellipse(const Rect& box)
{
    rasteriseEllipse(box, true, true);
}

void Canvas::ellipseOutline(const Rect& box)
{
    rasteriseEllipse(box, false, true);
}

void Canvas::drawText(platform::text::Font& font, int x, int y, std::string_view text, uint32_t colorref)
{
    platform::text::Coverage coverage;
    font.render(text, coverage);
    const uint32_t colour = argbOf(colorref);
    for (int row = 0; row < coverage.height; ++row) {
        for (int column = 0; column < coverage.width; ++column) {
            const int a = coverage.alpha[size_t(row) * size_t(coverage.width) + size_t(column)];
            // Coverage columns are shifted left by originX, so that column of the bitmap lands on
            // x.
            const int px = x + column - coverage.originX, py = y + row;
            if (a == 0 || !contains(px, py))
                continue;
            // Source over destination, both unpremultiplied.
            const uint32_t d = m_pixels[index(px, py)];
            const int da = int(d >> 24);
            // Coverage serves as the source alpha. At 128 over an opaque pixel, the result is 128
            // + 255 * 127 / 255 = 255, still opaque. Over a transparent one it is 128, and the
            // division by outA below gives the text colour back undimmed, which lets a transparent
            // layer be composed later.
            const int outA = a + da * (255 - a) / 255;
            uint32_t out = uint32_t(outA) << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int s = int((colour >> shift) & 0xFF), dc = int((d >> shift) & 0xFF);
                const int c = outA ? (s * a + dc * da * (255 - a) / 255) / outA : 0;
                out |= uint32_t(std::clamp(c, 0, 255)) << shift;
            }
            m_pixels[index(px, py)] = out;
        }
    }
}
