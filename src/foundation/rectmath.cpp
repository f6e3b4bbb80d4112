/*
 * Integer rectangle arithmetic for positions, free screen area, gradient strips and centring.
 */
#include "foundation/rectmath.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounded a x b / c, halves away from zero (the window system's MulDiv).
int mulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    // Half takes the quotient's sign because division truncates toward zero: -5 x 1 / 2 becomes -6
    // / 2 = -3.
    if ((product < 0) != (c < 0)) half = -half;
    return static_cast<int>((product + half) / c);
}

} // namespace

int rectLerpX(const Rect& rect, float t)
{
    if (t > 1.0f) return rect.right;
    if (t < 0.0f) return rect.left;
    return int(std::lround(float(rect.left) + t * float(rect.right - rect.left)));
}

int rectLerpY(const Rect& rect, float t)
{
    if (t > 1.0f) return rect.bottom;
    if (t < 0.0f) return rect.top;
    return int(std::lround(float(rect.top) + t * float(rect.bottom - rect.top)));
}

Rect usableClientRect(Rect client, const Rect* taskBar)
{
    if (!taskBar) return client;
    int w = taskBar->width(), h = taskBar->height();
    // The longer side tells whether the bar lies horizontally or vertically, and a top or left
    // above 0 puts it at the far edge. A square bar changes nothing.
    if (w > h) {
        if (taskBar->top > 0)
            client.bottom -= h;
        else
            client.top = taskBar->bottom;
    } else if (h > w) {
        if (taskBar->left > 0)
            client.right -= w;
        else
            client.left = taskBar->right;
    }
    return client;
}

GradientBand gradientBand(const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth, int index, int bands)
{
    // At least two, since the colour step divides by bands - 1; that divisor also gives the last
    // band exactly colourB.
    bands = std::max(bands, 2);
    uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((colourA >> shift) & 0xff), b = int((colourB >> shift) & 0xff);
        colour |= uint32_t(a + mulDiv(b - a, index, bands - 1)) << shift;
    }
    int start = acrossWidth ? rect.left : rect.top;
    int length = acrossWidth ? rect.width() : rect.height();
    // Each band ends where the next begins, so rounding leaves no gaps: length 10 in 4 bands has
    // edges 0, 3, 5, 8 and 10.
    int from = start + mulDiv(length, index, bands);
    int to = start + mulDiv(length, index + 1, bands);
    Rect band = acrossWidth ? Rect{from, rect.top, to, rect.bottom} : Rect{rect.left, from, rect.right, to};
    return {band, colour};
}

void centeredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight, int& x, int& y)
{
    // A window larger than the screen gets a negative position: (640 - 700) / 2 is -30.
    x = (screenWidth - windowWidth) / 2;
    y = (screenHeight - windowHeight) / 2;
}
