// The canvas and the drawing helpers, read back pixel by pixel: which pixels an edge covers and
// which it leaves, a gradient's two ends, a circle's rim against its centre, a fill that stops at
// its border, a stretched picture with its key colour left out, a region of a bitmap's visible
// pixels, and the round steps of a chart's axes.

#include "foundation/drawing.h"
#include "platform/text/font.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kBackground = rgb(10, 20, 30);
constexpr uint32_t kRed = rgb(255, 0, 0);
constexpr uint32_t kBlue = rgb(0, 0, 255);
constexpr uint32_t kGreen = rgb(0, 255, 0);

Canvas blank(int width = 40, int height = 30)
{
    return Canvas(width, height, argbOf(kBackground));
}

} // namespace

TEST(Canvas, ColourConversions)
{
    EXPECT_EQ(argbOf(rgb(0x12, 0x34, 0x56)), 0xFF123456u);
    EXPECT_EQ(colorrefOf(0xFF123456u), rgb(0x12, 0x34, 0x56));
    Canvas canvas = blank();
    canvas.setPixel(3, 4, kRed);
    EXPECT_EQ(canvas.colourAt(3, 4), kRed);
    EXPECT_EQ(canvas.argbAt(3, 4), 0xFFFF0000u);
    canvas.setPixel(-1, 4, kRed); // clipped, not written anywhere
    canvas.setPixel(40, 0, kRed);
    EXPECT_EQ(canvas.colourAt(39, 3), kBackground);
    EXPECT_EQ(canvas.colourAt(0, 1), kBackground);
    EXPECT_EQ(canvas.argbAt(-1, 0), 0u);
}

TEST(DrawLine, CoversItsFirstPixelButNotItsLast)
{
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> on;
        std::vector<std::pair<int, int>> off;
    };
    const Case cases[] = {
        {2, 5, 8, 5, {{2, 5}, {5, 5}, {7, 5}}, {{8, 5}, {1, 5}, {5, 4}, {5, 6}}},   // across
        {4, 2, 4, 9, {{4, 2}, {4, 8}}, {{4, 9}, {4, 1}, {3, 5}, {5, 5}}},           // down
        {9, 9, 3, 3, {{9, 9}, {6, 6}, {4, 4}}, {{3, 3}, {10, 10}, {6, 7}}},         // diagonal, backwards
        {1, 1, 1, 1, {}, {{1, 1}}},                                                  // a point draws nothing
    };
    for (const Case& c : cases) {
        Canvas canvas = blank();
        canvas.setPen(kRed);
        drawLine(canvas, c.x1, c.y1, c.x2, c.y2);
        for (auto [x, y] : c.on)
            EXPECT_EQ(canvas.colourAt(x, y), kRed) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " at " << x << "," << y;
        for (auto [x, y] : c.off)
            EXPECT_EQ(canvas.colourAt(x, y), kBackground) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " at " << x << "," << y;
    }
    // A line leaving the picture is clipped, and the position moves to its end.
    Canvas canvas = blank();
    canvas.setPen(kRed);
    drawLine(canvas, 30, 10, 60, 10);
    EXPECT_EQ(canvas.colourAt(39, 10), kRed);
    canvas.lineTo(60, 20);
    EXPECT_EQ(canvas.colourAt(39, 11), kBackground);
}

TEST(DrawRect, OutlineOnTheEdgesAndAFillInside)
{
    Canvas canvas = blank();
    canvas.setPen(kGreen);
    drawRect(canvas, 5, 5, 15, 12, kRed, false, false);
    // Every corner and edge, the last pixel of each side included (the next side starts there).
    for (auto [x, y] : {std::pair{5, 5}, {15, 5}, {15, 12}, {5, 12}, {10, 5}, {15, 8}, {10, 12}, {5, 8}})
        EXPECT_EQ(canvas.colourAt(x, y), kRed) << x << "," << y;
    // Anchors either side of the edges.
    for (auto [x, y] : {std::pair{4, 8}, {6, 8}, {14, 8}, {16, 8}, {10, 4}, {10, 6}, {10, 11}, {10, 13}})
        EXPECT_EQ(canvas.colourAt(x, y), kBackground) << x << "," << y;
    EXPECT_EQ(canvas.pen(), kGreen) << "the canvas's pen stays";

    canvas.setBrush(kGreen);
    drawRect(canvas, 20, 5, 30, 12, kBlue, true, false);
    EXPECT_EQ(canvas.brush(), kGreen) << "the canvas's brush stays";
    EXPECT_EQ(canvas.colourAt(25, 8), kBlue);
    EXPECT_EQ(canvas.colourAt(21, 6), kBlue);
    EXPECT_EQ(canvas.colourAt(19, 8), kBackground);
    EXPECT_EQ(canvas.colourAt(31, 8), kBackground);
    EXPECT_EQ(canvas.colourAt(10, 8), kBackground) << "the first rectangle is another area";

    // With the current pen: the pen's colour, and no fill.
    drawRect(canvas, 2, 20, 12, 28, kBlue, true, true);
    EXPECT_EQ(canvas.colourAt(2, 20), kGreen);
    EXPECT_EQ(canvas.colourAt(7, 24), kBackground);
}

TEST(DrawRect, ATooNarrowRectangleIsNotFilledOutsideItsOutline)
{
    // The fill starts two pixels in; in rectangles less than three pixels across that seed lies on
    // or beyond the outline, where a fill would cover the whole picture.
    for (auto [x2, y2] : {std::pair{11, 20}, {20, 11}, {12, 20}, {8, 8}}) {
        Canvas canvas = blank();
        drawRect(canvas, 10, 10, x2, y2, kRed, true, false);
        EXPECT_EQ(canvas.colourAt(0, 0), kBackground) << x2 << "," << y2;
        EXPECT_EQ(canvas.colourAt(39, 29), kBackground) << x2 << "," << y2;
    }
    // Three across: the one pixel inside is filled.
    Canvas canvas = blank();
    drawRect(canvas, 10, 10, 13, 13, kRed, true, false);
    EXPECT_EQ(canvas.colourAt(12, 12), kRed);
    EXPECT_EQ(canvas.colourAt(0, 0), kBackground);
}

TEST(GradientFill, RunsFromOneColourToTheOther)
{
    const uint32_t a = rgb(0, 0, 0), b = rgb(255, 128, 0);
    for (bool acrossWidth : {true, false}) {
        Canvas canvas = blank(300, 300);
        const Rect rect{10, 20, 266, 276}; // 256 pixels each way: one per band
        gradientFill(canvas, rect, a, b, acrossWidth);
        auto at = [&](int step) { return acrossWidth ? canvas.colourAt(10 + step, 100) : canvas.colourAt(100, 20 + step); };
        EXPECT_EQ(at(0), a);
        EXPECT_EQ(at(255), b);
        EXPECT_EQ(at(128), rgb(128, 64, 0));
        // The other extent is covered in full, and nothing beyond the rectangle.
        EXPECT_EQ(acrossWidth ? canvas.colourAt(10, 20) : canvas.colourAt(10, 20), a);
        EXPECT_EQ(acrossWidth ? canvas.colourAt(10, 275) : canvas.colourAt(265, 20), a);
        EXPECT_EQ(canvas.colourAt(9, 100), kBackground);
        EXPECT_EQ(canvas.colourAt(266, 100), kBackground);
        EXPECT_EQ(canvas.colourAt(100, 19), kBackground);
        EXPECT_EQ(canvas.colourAt(100, 276), kBackground);
    }
    // Fewer bands: 128 bands of two rows each.
    Canvas canvas = blank(300, 300);
    gradientFill(canvas, Rect{0, 0, 10, 256}, a, b, false, 128);
    EXPECT_EQ(canvas.colourAt(5, 0), a);
    EXPECT_EQ(canvas.colourAt(5, 1), a);
    EXPECT_EQ(canvas.colourAt(5, 255), b);
    EXPECT_EQ(canvas.colourAt(5, 254), b);
    EXPECT_NE(canvas.colourAt(5, 2), a);
}

TEST(FloodFill, FillsUpToTheBorderColourOnly)
{
    Canvas canvas = blank();
    canvas.setPen(kRed);
    drawRect(canvas, 5, 5, 20, 20, kRed, false, false);
    // A band of the brush's colour right across the inside does not stop the fill.
    canvas.fillRect(Rect{6, 14, 20, 15}, kBlue);
    EXPECT_FALSE(canvas.floodFill(10, 10, kRed)) << "no brush";
    canvas.setBrush(kBlue);
    EXPECT_FALSE(canvas.floodFill(5, 10, kRed)) << "a seed on the border";
    EXPECT_FALSE(canvas.floodFill(-1, 10, kRed)) << "a seed outside";
    EXPECT_TRUE(canvas.floodFill(10, 10, kRed));
    EXPECT_EQ(canvas.colourAt(6, 6), kBlue);
    EXPECT_EQ(canvas.colourAt(19, 19), kBlue) << "past the blue band";
    EXPECT_EQ(canvas.colourAt(6, 16), kBlue);
    EXPECT_EQ(canvas.colourAt(5, 5), kRed);
    EXPECT_EQ(canvas.colourAt(4, 10), kBackground);
    EXPECT_EQ(canvas.colourAt(21, 10), kBackground);
}

TEST(FloodFill, ADiagonalBorderHolds)
{
    // A border drawn as a diagonal line touches only at corners; the fill goes in four
    // directions and stays on its side.
    Canvas canvas = blank(20, 20);
    canvas.setPen(kRed);
    drawLine(canvas, 0, 0, 19, 19);
    canvas.setPixel(19, 19, kRed);
    canvas.setBrush(kBlue);
    ASSERT_TRUE(canvas.floodFill(15, 2, kRed));
    EXPECT_EQ(canvas.colourAt(18, 1), kBlue);
    EXPECT_EQ(canvas.colourAt(1, 18), kBackground);
    EXPECT_EQ(canvas.colourAt(10, 11), kBackground);
}

TEST(Circles, RimAgainstCentre)
{
    for (bool filled : {true, false}) {
        Canvas canvas = blank(60, 60);
        canvas.setPen(kRed);
        canvas.setBrush(kBlue);
        drawCircle(canvas, 30, 30, 10, filled);
        for (auto [x, y] : {std::pair{20, 30}, {40, 30}, {30, 20}, {30, 40}})
            EXPECT_EQ(canvas.colourAt(x, y), kRed) << "rim at " << x << "," << y;
        for (auto [x, y] : {std::pair{19, 30}, {41, 30}, {30, 19}, {30, 41}, {22, 22}})
            EXPECT_EQ(canvas.colourAt(x, y), kBackground) << "outside at " << x << "," << y;
        EXPECT_EQ(canvas.colourAt(30, 30), filled ? kBlue : kBackground);
        EXPECT_EQ(canvas.colourAt(25, 33), filled ? kBlue : kBackground);
    }
    // An ellipse reaches its two radii.
    Canvas canvas = blank(60, 60);
    canvas.setPen(kRed);
    drawEllipse(canvas, 30, 30, 20, 5, false);
    EXPECT_EQ(canvas.colourAt(10, 30), kRed);
    EXPECT_EQ(canvas.colourAt(50, 30), kRed);
    EXPECT_EQ(canvas.colourAt(30, 25), kRed);
    EXPECT_EQ(canvas.colourAt(30, 35), kRed);
    EXPECT_EQ(canvas.colourAt(30, 24), kBackground);
    EXPECT_EQ(canvas.colourAt(51, 30), kBackground);
    EXPECT_EQ(canvas.colourAt(30, 30), kBackground);
}

TEST(MaskedBlit, StretchesAndLeavesTheKeyColourOut)
{
    // A 2 x 2 bitmap: red, key, blue, green; stretched to 4 x 4.
    Canvas bitmap(2, 2);
    const uint32_t key = rgb(255, 0, 255);
    bitmap.setPixel(0, 0, kRed);
    bitmap.setPixel(1, 0, key);
    bitmap.setPixel(0, 1, kBlue);
    bitmap.setPixel(1, 1, kGreen);
    Canvas canvas = blank();
    maskedBlit(canvas, 10, 10, 4, 4, bitmap, 0, 0, 2, 2, key);
    EXPECT_EQ(canvas.colourAt(10, 10), kRed);
    EXPECT_EQ(canvas.colourAt(11, 11), kRed);
    EXPECT_EQ(canvas.colourAt(12, 10), kBackground) << "key colour: what was there shows";
    EXPECT_EQ(canvas.colourAt(13, 11), kBackground);
    EXPECT_EQ(canvas.colourAt(10, 13), kBlue);
    EXPECT_EQ(canvas.colourAt(13, 13), kGreen);
    EXPECT_EQ(canvas.colourAt(14, 13), kBackground);
    EXPECT_EQ(canvas.colourAt(13, 14), kBackground);
    // Part of the bitmap only: its bottom right pixel over 3 x 3.
    Canvas part = blank();
    maskedBlit(part, 0, 0, 3, 3, bitmap, 1, 1, 1, 1, key);
    EXPECT_EQ(part.colourAt(2, 2), kGreen);
    EXPECT_EQ(part.colourAt(3, 3), kBackground);
}

TEST(BitmapToRegion, RunsOfVisiblePixelsRowByRow)
{
    const uint32_t key = rgb(200, 200, 200);
    Canvas bitmap(6, 2, argbOf(key));
    bitmap.setPixel(1, 0, kRed);
    bitmap.setPixel(2, 0, kRed);
    bitmap.setPixel(4, 0, kRed);
    bitmap.setPixel(5, 1, rgb(205, 210, 200)); // within a tolerance of 10
    bitmap.setPixel(0, 1, rgb(211, 200, 200)); // one channel beyond it
    const Region region = bitmapToRegion(bitmap, key, 10);
    const std::vector<Rect> expected = {{1, 0, 3, 1}, {4, 0, 5, 1}, {0, 1, 1, 2}};
    EXPECT_EQ(region.rects, expected);
    EXPECT_TRUE(region.contains(2, 0));
    EXPECT_FALSE(region.contains(3, 0));
    EXPECT_FALSE(region.contains(5, 1));
    // The key range stops at 255: a key of 250 with a tolerance of 10 keeps out 250..255.
    Canvas white(2, 1, argbOf(rgb(255, 255, 255)));
    EXPECT_TRUE(bitmapToRegion(white, rgb(250, 250, 250), 10).rects.empty());
    EXPECT_EQ(bitmapToRegion(white, rgb(250, 250, 250), 0).rects.size(), 1u);
}

TEST(Axis, StepsOnRoundNumbers)
{
    struct Case {
        double lo, hi;
        int ticks;
        double step, first, last;
        int decimals;
    };
    const Case cases[] = {
        {0, 10, 5, 2, 0, 10, 0},
        {0, 97, 10, 10, 0, 100, 0},
        {-3.3, 7.1, 4, 5, -5, 10, 0},
        {0, 1, 5, 0.2, 0, 1, 2},
        {0, 0.05, 5, 0.01, 0, 0.05, 2},
        {0, 0.004, 4, 0.001, 0, 0.004, 3},
        {1, 1000, 1, 500, 0, 1000, 0}, // at least two ticks
        {7, 3, 4, 1, 3, 7, 0},         // ends given the other way round
        {5, 5, 4, 0.5, 4, 6, 2},       // an empty range is widened by one each way
    };
    for (const Case& c : cases) {
        const Axis axis(Rect{0, 0, 100, 100}, c.lo, c.hi, c.ticks, kRed, "", false, 480);
        EXPECT_NEAR(axis.step(), c.step, 1e-12) << c.lo << ".." << c.hi << " / " << c.ticks;
        EXPECT_NEAR(axis.first(), c.first, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(axis.last(), c.last, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_EQ(axis.decimals(), c.decimals) << c.lo << ".." << c.hi;
        EXPECT_LE(axis.steps(), std::max(c.ticks, 2));
    }
    const Axis axis(Rect{0, 0, 101, 51}, -1.0, 1.0, 4, kRed, "", false, 480);
    EXPECT_EQ(axis.label(0.5), "0.50");
    EXPECT_EQ(axis.label(-1e-9), "0.00");
    EXPECT_EQ(axis.toX(-1.0), 0);
    EXPECT_EQ(axis.toX(1.0), 100);
    EXPECT_EQ(axis.toY(-1.0), 50) << "rows grow downwards, values upwards";
    EXPECT_EQ(axis.toY(1.0), 0);
}

TEST(Chart, TheSeriesOverGridAndAxes)
{
    const std::unique_ptr<platform::text::Font> font = platform::text::Font::open("Arial", 12, false, false);
    ASSERT_NE(font, nullptr);
    Canvas canvas(320, 240, argbOf(rgb(0, 0, 0)));
    const float values[] = {0.0f, 10.0f, 5.0f, 10.0f};
    chart(canvas, Rect{0, 0, 320, 240}, values, rgb(255, 255, 255), kRed, font.get());
    // The plot the chart lays out, and the axes it builds over it.
    const int line = font->lineHeight();
    const Rect plot{4 * std::max(line, 8) + 8, line + 4, 320 - 8, 240 - 2 * line - 12};
    const Axis days(plot, 0, 3, 10, 0, "", false, 240);
    const Axis y(plot, 0, 10, 8, 0, "", false, 240);
    EXPECT_EQ(canvas.colourAt(days.toX(0), y.toY(0)), kRed) << "the first value";
    EXPECT_EQ(canvas.colourAt(days.toX(3), y.toY(10)), kRed) << "the last value";
    EXPECT_EQ(canvas.colourAt(days.toX(1), y.toY(10)), kRed) << "a peak";
    // The days step by 0.5 and Y by 2: grid lines on those values, away from the series.
    EXPECT_EQ(days.step(), 0.5);
    EXPECT_EQ(y.step(), 2.0);
    EXPECT_EQ(canvas.colourAt(days.toX(2.5), y.toY(3)), Axis::kGridColour);
    EXPECT_EQ(canvas.colourAt(days.toX(2.25), y.toY(4)), Axis::kGridColour);
    EXPECT_EQ(canvas.colourAt(plot.left - 1, (plot.top + plot.bottom) / 2), rgb(255, 255, 255)) << "the vertical axis";
    EXPECT_EQ(canvas.colourAt(plot.left + 3, plot.bottom), rgb(255, 255, 255)) << "the horizontal axis";
    EXPECT_EQ(canvas.colourAt(days.toX(0.25), y.toY(7)), rgb(0, 0, 0)) << "between the grid lines";
}

TEST(CanvasText, OnlyTheGlyphsPaint)
{
    const std::unique_ptr<platform::text::Font> font = platform::text::Font::open("Arial", 20, true, false);
    ASSERT_NE(font, nullptr);
    // Over a clear layer: opaque colour where the glyphs cover, clear elsewhere.
    Canvas layer(100, 30, 0x00000000u);
    layer.drawText(*font, 5, 2, "IIII", rgb(255, 255, 255));
    const int width = font->measure("IIII");
    int covered = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint32_t argb = layer.argbAt(x, y);
            if ((argb >> 24) == 0)
                continue;
            ++covered;
            EXPECT_GE(x, 4);
            EXPECT_LT(x, 5 + width + 1);
            EXPECT_GE(y, 2);
            EXPECT_LT(y, 2 + font->lineHeight());
            EXPECT_EQ(argb & 0x00FFFFFFu, 0x00FFFFFFu) << "the colour is kept at any coverage";
        }
    }
    EXPECT_GT(covered, 40);
    // Over an opaque picture it blends and the picture stays opaque.
    Canvas picture = blank(100, 30);
    picture.drawText(*font, 5, 2, "IIII", kRed);
    int red = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            EXPECT_EQ(picture.argbAt(x, y) >> 24, 0xFFu);
            red += picture.colourAt(x, y) == kRed;
        }
    }
    EXPECT_GT(red, 20);
}
