#pragma once
// A picture in memory that the program's drawing helpers paint the way they would paint a device
// context on a bitmap: a current pen (one pixel wide), a current brush (or none), a current
// position, and text through platform/text. Pixels are 0xAARRGGBB, rows top first, ready for
// writePng or a window; colours handed to the drawing operations are COLORREFs (red in bits 0-7,
// green 8-15, blue 16-23) and paint opaque.
//
// Geometry follows the device-context rules the helpers were written against: a rectangle covers
// its left and top edges but not its right and bottom ones; a line covers its first pixel but not
// its last; everything is clipped to the picture.

#include "foundation/rectmath.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::text {
class Font;
}

// COLORREF <-> opaque 0xAARRGGBB.
constexpr uint32_t argbOf(uint32_t colorref)
{
    return 0xFF000000u | ((colorref & 0xFFu) << 16) | (colorref & 0xFF00u) | ((colorref >> 16) & 0xFFu);
}
constexpr uint32_t colorrefOf(uint32_t argb)
{
    return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
}
constexpr uint32_t rgb(int red, int green, int blue)
{
    return uint32_t(red & 0xFF) | (uint32_t(green & 0xFF) << 8) | (uint32_t(blue & 0xFF) << 16);
}

class Canvas {
public:
    // A picture of width x height pixels, all of the given 0xAARRGGBB value (transparent black
    // for a layer that text is later laid over). Sizes below 0 count as 0.
    Canvas(int width, int height, uint32_t argbFill = 0xFF000000u);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // 0xAARRGGBB of a pixel; 0 outside the picture.
    uint32_t argbAt(int x, int y) const { return contains(x, y) ? m_pixels[index(x, y)] : 0u; }
    // The pixel's COLORREF (its alpha dropped).
    uint32_t colourAt(int x, int y) const { return colorrefOf(argbAt(x, y)); }
    void setPixel(int x, int y, uint32_t colorref);
    void setArgb(int x, int y, uint32_t argb);

    // ---- The current pen, brush and position.
    void setPen(uint32_t colorref) { m_pen = colorref; }
    uint32_t pen() const { return m_pen; }
    void setBrush(uint32_t colorref) { m_brush = colorref; }
    void setNullBrush() { m_brush.reset(); }
    // The brush's colour; none for the null brush.
    std::optional<uint32_t> brush() const { return m_brush; }
    void setBrush(std::optional<uint32_t> brush) { m_brush = brush; }
    void moveTo(int x, int y);
    // A line in the pen's colour from the current position up to (not including) the point,
    // which becomes the current position.
    void lineTo(int x, int y);

    // ---- Areas.
    // The rectangle in a solid colour (left and top edges in, right and bottom edges out).
    void fillRect(const Rect& rect, uint32_t colorref);
    // Fills with the brush, from the seed outwards in the four directions, every pixel up to
    // the border colour. False (nothing painted) when there is no brush, or when the seed lies
    // outside the picture or has the border colour.
    bool floodFill(int x, int y, uint32_t borderColorref);
    // The ellipse inscribed in the rectangle: its rim in the pen's colour, its inside in the
    // brush's (none: left as it is).
    void ellipse(const Rect& box);
    // The rim alone, all the way round.
    void ellipseOutline(const Rect& box);

    // ---- Text. One line at (x, y), its top left (the top of the line, not the baseline), in the
    // colour over what is there: only the glyphs' coverage paints, the background stays.
    void drawText(platform::text::Font& font, int x, int y, std::string_view text, uint32_t colorref);

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(m_width) + size_t(x); }
    // Pixels of the ellipse inscribed in the box: the inside and, among them, the rim.
    void rasteriseEllipse(const Rect& box, bool inside, bool rim);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    uint32_t m_pen = 0;
    std::optional<uint32_t> m_brush;
    int m_x = 0;
    int m_y = 0;
};
