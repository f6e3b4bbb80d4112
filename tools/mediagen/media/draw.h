#pragma once
// Antialiased drawing into pictures for the generated media: shapes are measured by their distance
// to each pixel's centre, so edges blend over one pixel; colours are 0xAARRGGBB and blend over what
// is there (source over).

#include "mediagen/media/media.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::text {
class Font;
}

namespace mediagen::draw {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

uint32_t rgb(int r, int g, int b, int a = 255);
// Linear blend of two colours, channel by channel (alpha too), t in 0..1.
uint32_t mix(uint32_t a, uint32_t b, float t);
// The colour with its alpha multiplied by `opacity` (0..1).
uint32_t faded(uint32_t colour, float opacity);

Picture blank(int width, int height, uint32_t colour = 0);

// One pixel covered by `coverage` (0..1) of the colour; pixels outside the picture are ignored.
void blend(Picture& p, int x, int y, uint32_t colour, float coverage = 1.0f);
// Rows y0..y1 (exclusive) filled with a vertical gradient.
void verticalGradient(Picture& p, int y0, int y1, uint32_t top, uint32_t bottom);
void rect(Picture& p, float x0, float y0, float x1, float y1, uint32_t colour);
void roundedRect(Picture& p, float x0, float y0, float x1, float y1, float radius, uint32_t colour);
void disc(Picture& p, float cx, float cy, float radius, uint32_t colour);
void ring(Picture& p, float cx, float cy, float radius, float width, uint32_t colour);
// A stroke with round ends.
void line(Picture& p, Point a, Point b, float width, uint32_t colour);
// A filled polygon (even-odd), its edges antialiased by 4 x 4 samples per pixel.
void polygon(Picture& p, const std::vector<Point>& points, uint32_t colour);
// Text with its top-left corner at (x, y); its width in pixels.
int text(Picture& p, platform::text::Font& font, std::string_view s, int x, int y, uint32_t colour);
// Text centred on x.
void textCentred(Picture& p, platform::text::Font& font, std::string_view s, int centreX, int y, uint32_t colour);

// Block capitals and digits of five by seven cells, for lettering that must stay crisp at any size
// (signs, banners, the title model): each cell is a scale x scale block, letters six cells apart.
// Characters without a glyph are drawn as blanks.
inline constexpr int kBlockGlyphWidth = 5;
inline constexpr int kBlockGlyphHeight = 7;
inline constexpr int kBlockAdvance = 6;
// Whether the cell (col 0..4, row 0..6) of the character's glyph is set.
bool blockCell(char c, int col, int row);
// The width in pixels of a text whose cells are `scale` pixels.
int blockTextWidth(std::string_view text, int scale);
// The text with its top-left corner at (x, y) / centred across the picture at row y.
void blockText(Picture& p, std::string_view text, int x, int y, int scale, uint32_t colour);
void blockTextCentred(Picture& p, std::string_view text, int y, int scale, uint32_t colour);

} // namespace mediagen::draw
