#pragma once
// The small drawing chores of the program's own helper library, painted on a Canvas: lines,
// outlined and filled rectangles, gradient fills, circles and ellipses, a bitmap stretched with a
// transparent key colour, the region of a bitmap's visible pixels, and a chart with labelled
// axes. Colours are COLORREFs (see canvas.h).

#include "foundation/canvas.h"

#include <span>
#include <string>
#include <vector>

namespace platform::text {
class Font;
}

// A line from one point to the other in the pen's colour (the last pixel left out).
void drawLine(Canvas& canvas, int x1, int y1, int x2, int y2);

// The outline (x1, y1)-(x2, y1)-(x2, y2)-(x1, y2)-(x1, y1). With useCurrentPen the canvas's pen
// draws it and nothing else happens. Otherwise a pen of the colour draws it and, when fill is set,
// the inside is flood-filled with the colour up to the outline, from (x1 + 2, y1 + 2). The fill is
// left out when that seed is not inside the outline (a rectangle less than three pixels across),
// where it would run out over the whole picture. The canvas's pen and brush stay as they were.
void drawRect(Canvas& canvas, int x1, int y1, int x2, int y2, uint32_t colour, bool fill, bool useCurrentPen);

// 256 bands from colour A to colour B across the width (acrossWidth) or down the height of the
// rectangle (rectmath.h's gradientBand); `bands` gives fewer, coarser ones.
void gradientFill(Canvas& canvas, const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth,
                  int bands = kGradientBands);

// The circle of radius r round (x, y), from x - r to x + r: filled, its rim in the pen's colour and
// its inside in the brush's; else the rim alone.
void drawCircle(Canvas& canvas, int x, int y, int r, bool filled);
void drawEllipse(Canvas& canvas, int x, int y, int rx, int ry, bool filled);

// The part (sx, sy, sw, sh) of the bitmap stretched onto (x, y, w, h) of the canvas (nearest
// pixel), every pixel of the key colour left out so that what lies below shows through.
void maskedBlit(Canvas& canvas, int x, int y, int w, int h, const Canvas& bitmap, int sx, int sy, int sw, int sh,
                uint32_t keyColour);

// A region as the rectangles that make it up (they do not overlap).
struct Region {
    std::vector<Rect> rects;
    bool contains(int x, int y) const;
};

// The bitmap's pixels whose colour lies outside the key range (key to key + tolerance in each
// channel, held to 255), as one rectangle per run of such pixels in a row.
Region bitmapToRegion(const Canvas& bitmap, uint32_t keyColour, int tolerance);

// A labelled chart axis along one side of the plot rectangle. Its ticks fall on round numbers:
// the range (rounded to six decimals) is divided by the wanted tick count (at least 2), and the
// step grows through 1, 2 and 5 times the powers of ten until the number of steps between the
// range's ends, rounded out to the step, is no more than that count. Labels have no decimals for
// whole steps, two for steps down to 0.01, and as many as the step needs below that.
class Axis {
public:
    // The value range lo..hi (an empty range is widened by one each way); tick marks 1 % (minor)
    // and 1.3 % (labelled) of the screen height long.
    Axis(const Rect& plot, double lo, double hi, int ticks, uint32_t colour, std::string caption, bool grid,
         int screenHeight);

    double step() const { return m_step; }
    double first() const { return m_first; } // the range's lower end rounded down to the step
    double last() const { return m_last; }   // its upper end rounded up
    int steps() const;
    int decimals() const { return m_decimals; }
    std::string label(double value) const;
    // The pixel column (horizontal axis) or row (vertical axis, growing upwards) of a value.
    int toX(double value) const;
    int toY(double value) const;

    // The axis below the plot, or left of it, with its ticks, labels, caption and grid lines
    // (RGB(60, 60, 60)) across the plot.
    void drawHorizontal(Canvas& canvas, platform::text::Font* font) const;
    void drawVertical(Canvas& canvas, platform::text::Font* font) const;

    static constexpr uint32_t kGridColour = rgb(60, 60, 60);

private:
    Rect m_plot;
    double m_step = 1.0;
    double m_first = 0.0;
    double m_last = 1.0;
    int m_decimals = 0;
    uint32_t m_colour;
    std::string m_caption;
    bool m_grid;
    int m_majorTick;
    int m_minorTick;
};

// A chart of a series over its index: the horizontal axis "days" (0 .. count - 1), the vertical
// axis "Y" over the values' range, grid lines, and the series as a line in the colour. The plot
// takes the rectangle less room for the labels.
void chart(Canvas& canvas, const Rect& rect, std::span<const float> values, uint32_t axisColour,
           uint32_t seriesColour, platform::text::Font* font);
