#pragma once
// The arithmetic of a few window chores: points inside rectangles, the client area less the task
// bar, gradient bands and centred windows. The drawing itself belongs to the window layer.

#include <cstdint>

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

// left + t x (right - left) rounded; t is held to 0..1. rectLerpY likewise with top and bottom.
int rectLerpX(const Rect& rect, float t);
int rectLerpY(const Rect& rect, float t);

// The client rectangle less the task bar (screen coordinates; none when there is no task bar): a
// bar wider than high at the bottom takes its height off the bottom, at the top moves the top down
// to its bottom edge; a bar higher than wide at the right takes its width off the right, at the
// left moves the left edge to its right edge.
Rect usableClientRect(Rect client, const Rect* taskBar);

// The 256 bands of a gradient from colour A to colour B (COLORREF: red in bits 0-7): band i has the
// colour A + (B - A) x i / 255 per channel and spans start + length x i / 256 to
// start + length x (i + 1) / 256 along the width (acrossWidth) or the height, over the full other
// extent (rounded divisions). `bands` gives a coarser gradient of that many bands (i / (bands - 1)
// and i / bands in place of i / 255 and i / 256).
struct GradientBand {
    Rect rect;
    uint32_t colour;
};
inline constexpr int kGradientBands = 256;
GradientBand gradientBand(const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth, int index,
                          int bands = kGradientBands);

// The window position that centres a window of that size on the screen (integer halves).
void centeredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int& x, int& y);
