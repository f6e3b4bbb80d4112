/*
 * Draws shapes, stretched bitmaps and charts through the Canvas's moveTo, lineTo, fill and pixel
 * calls. Functions that change the pen or brush put the earlier one back before they return. An
 * Axis settles its step, rounded ends and decimals in its constructor, and its const methods then
 * read them. chart() builds two axes over the same plot rectangle, draws them, and places the
 * series with their toX() and toY(), so line and grid share one scale.
 */
#include "foundation/drawing.h"

#include "foundation/textformat.h"
#include "platform/text/font.h"

#include <algorithm>
#include <cmath>
#include <optional>

void drawLine(Canvas& canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
}

void drawRect(Canvas& canvas, int x1, int y1, int x2, int y2, uint32_t colour, bool fill, bool useCurrentPen)
{
    const uint32_t pen = canvas.pen();
    if (!useCurrentPen)
        canvas.setPen(colour);
    // Each side leaves out its end pixel, which the next side draws as its first. The fourth side
    // ends on the corner where the first began, so the outline closes with no gap for the fill to
    // run through.
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y1);
    canvas.lineTo(x2, y2);
    canvas.lineTo(x1, y2);
    canvas.lineTo(x1, y1);
    if (useCurrentPen)
        return;
    canvas.setPen(pen);
    const int seedX = x1 + 2, seedY = y1 + 2;
    // The strict comparisons keep the seed off the outline itself: with x1 = 10 the seed column is
    // 12, which is inside for x2 = 13 but on the outline for x2 = 12. Corners given right to left
    // or bottom to top put the seed outside, and then the outline alone is drawn.
    const bool seedInside = seedX > std::min(x1, x2) && seedX < std::max(x1, x2) && seedY > std::min(y1, y2) &&
                            seedY < std::max(y1, y2);
    if (fill && seedInside) {
        // The canvas may have no brush, so the saved value is an optional and that state is
        // restored as well.
        const std::optional<uint32_t> brush = canvas.brush();
        canvas.setBrush(colour);
        canvas.floodFill(seedX, seedY, colour);
        canvas.setBrush(brush);
    }
}

void gradientFill(Canvas& canvas, const Rect& rect, uint32_t colourA, uint32_t colourB, bool acrossWidth, int bands)
{
    for (int i = 0; i < bands; ++i) {
        const GradientBand band = gradientBand(rect, colourA, colourB, acrossWidth, i, bands);
        canvas.fillRect(band.rect, band.colour);
    }
}

void drawEllipse(Canvas& canvas, int x, int y, int rx, int ry, bool filled)
{
    // The right and bottom edges of a Rect are exclusive, hence the + 1: x = 10 with rx = 3 gives
    // 7 to 14, which covers columns 7 to 13.
    const Rect box{x - rx, y - ry, x + rx + 1, y + ry + 1};
    if (filled)
        canvas.ellipse(box);
    else
        canvas.ellipseOutline(box);
}

void drawCircle(Canvas& canvas, int x, int y, int r, bool filled)
{
    drawEllipse(canvas, x, y, r, r, filled);
}

void maskedBlit(Canvas& canvas, int x, int y, int w, int h, const Canvas& bitmap, int sx, int sy, int sw, int sh,
                uint32_t keyColour)
{
    // Zero sizes would divide by zero below; negative ones are not taken as mirroring but draw
    // nothing.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    const uint32_t key = keyColour & 0x00FFFFFFu;
    for (int row = 0; row < h; ++row) {
        // The product is taken in 64 bits so that large sizes do not overflow. Rounding down keeps
        // the result below sy + sh: two source rows on four target rows give 0, 0, 1, 1.
        const int from = sy + int(int64_t(row) * sh / h);
        for (int column = 0; column < w; ++column) {
            const int source = sx + int(int64_t(column) * sw / w);
            // Source positions beyond the bitmap leave the canvas pixel as it was.
            if (!bitmap.contains(source, from))
                continue;
            const uint32_t colour = bitmap.colourAt(source, from);
            if (colour != key)
                canvas.setPixel(x + column, y + row, colour);
        }
    }
}

bool Region::contains(int x, int y) const
{
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

Region bitmapToRegion(const Canvas& bitmap, uint32_t keyColour, int tolerance)
{
    // The range goes upwards from the key in each channel: 100 with tolerance 10 takes 100 to 110,
    // but not 99. One channel outside it makes the pixel visible; the top byte is not looked at.
    auto keyed = [&](uint32_t colour) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const int c = int((colour >> shift) & 0xFF), low = int((keyColour >> shift) & 0xFF);
            if (c < low || c > std::min(low + tolerance, 255))
                return false;
        }
        return true;
    };
    Region region;
    for (int y = 0; y < bitmap.height(); ++y) {
        int x = 0;
        // Each pass skips a keyed run and then takes the visible run after it. Keyed, keyed,
        // visible, visible, keyed gives one rectangle from 2 to 4; the keyed end of the row leaves
        // x at start and adds nothing.
        while (x < bitmap.width()) {
            while (x < bitmap.width() && keyed(bitmap.colourAt(x, y)))
                ++x;
            const int start = x;
            while (x < bitmap.width() && !keyed(bitmap.colourAt(x, y)))
                ++x;
            if (x > start)
                region.rects.push_back(Rect{start, y, x, y + 1});
        }
    }
    return region;
}

// ---- Axis ----------------------------------------------------------------------------------------

Axis::Axis(const Rect& plot, double lo, double hi, int ticks, uint32_t colour, std::string caption, bool grid,
           int screenHeight)
    : m_plot(plot), m_colour(colour), m_caption(std::move(caption)), m_grid(grid),
      m_majorTick(int(std::lround(screenHeight * 0.013))), m_minorTick(int(std::lround(screenHeight * 0.01)))
{
    if (hi < lo)
        std::swap(lo, hi);
    // A range under half a millionth rounds to zero and counts as empty: 5 to 5 becomes 4 to 6.
    double range = std::round((hi - lo) * 1e6) / 1e6;
    if (!(range > 0.0)) {
        lo -= 1.0;
        hi += 1.0;
        range = 2.0;
    }
    // A range across zero takes two steps however large the step grows, so with a limit of 1 the
    // loop below would not end.
    const int wanted = std::max(ticks, 2);
    // The search starts at the power of ten at or below the ideal step. For 0 to 37 with 8 ticks
    // that is 1: step 1 needs 37 steps, 2 needs 19, and 5 needs 8, so 5 is taken with ends 0 and
    // 40.
    double power = std::pow(10.0, std::floor(std::log10(range / wanted)));
    static constexpr double kMantissas[] = {1.0, 2.0, 5.0};
    for (int i = 0;; ++i) {
        m_step = kMantissas[i % 3] * power;
        // The 1e-9 absorbs rounding errors in the quotient: 0.3 / 0.1 comes out just below 3, and
        // without it the axis would begin a step too low.
        m_first = std::floor(lo / m_step + 1e-9) * m_step;
        m_last = std::ceil(hi / m_step - 1e-9) * m_step;
        if (std::lround((m_last - m_first) / m_step) <= wanted)
            break;
        if (i % 3 == 2)
            power *= 10.0;
    }
    if (m_step >= 1.0 && std::fabs(m_step - std::round(m_step)) < 1e-9)
        m_decimals = 0;
    else if (m_step >= 0.01 - 1e-12)
        m_decimals = 2;
    else
        m_decimals = int(std::ceil(-std::log10(m_step) - 1e-9));
}

int Axis::steps() const
{
    return int(std::lround((m_last - m_first) / m_step));
}

// Ticks are computed as m_first + i * m_step, which can miss zero by a tiny negative amount.
std::string Axis::label(double value) const
{
    // No "-0" for a value that rounds to zero.
    const double shown = std::fabs(value) < 0.5 * std::pow(10.0, -m_decimals) ? 0.0 : value;
    return formatFixed(shown, m_decimals);
}

// m_first falls on the plot's left column and m_last on its last one. Values beyond them are not
// held back and land outside the plot.
int Axis::toX(double value) const
{
    return m_plot.left + int(std::lround((value - m_first) / (m_last - m_first) * (m_plot.width() - 1)));
}

int Axis::toY(double value) const
{
    return m_plot.bottom - 1 - int(std::lround((value - m_first) / (m_last - m_first) * (m_plot.height() - 1)));
}

void Axis::drawHorizontal(Canvas& canvas, platform::text::Font* font) const
{
    const uint32_t pen = canvas.pen();
    const int y = m_plot.bottom;
    for (int i = 0; i <= steps(); ++i) {
        // Multiplying, not adding up step by step, keeps rounding errors from growing along the
        // axis.
        const double value = m_first + i * m_step;
        const int x = toX(value);
        if (m_grid) {
            canvas.setPen(kGridColour);
            drawLine(canvas, x, m_plot.top, x, m_plot.bottom);
        }
        canvas.setPen(m_colour);
        // The + 1 makes up for the pixel a line leaves out at its end.
        drawLine(canvas, x, y, x, y + m_majorTick + 1);
        if (i < steps()) {
            const int middle = toX(value + m_step / 2);
            drawLine(canvas, middle, y, middle, y + m_minorTick + 1);
        }
        if (font) {
            const std::string text = label(value);
            canvas.drawText(*font, x - font->measure(text) / 2, y + m_majorTick + 2, text, m_colour);
        }
    }
    canvas.setPen(m_colour);
    drawLine(canvas, m_plot.left, y, m_plot.right, y);
    if (font && !m_caption.empty()) {
        const int captionY = y + m_majorTick + 2 + font->lineHeight();
        canvas.drawText(*font, m_plot.left + (m_plot.width() - font->measure(m_caption)) / 2, captionY, m_caption,
                        m_colour);
    }
    canvas.setPen(pen);
}

void Axis::drawVertical(Canvas& canvas, platform::text::Font* font) const
{
    const uint32_t pen = canvas.pen();
    const int x = m_plot.left - 1;
    for (int i = 0; i <= steps(); ++i) {
        const double value = m_first + i * m_step;
        const int y = toY(value);
        if (m_grid) {
            canvas.setPen(kGridColour);
            drawLine(canvas, m_plot.left, y, m_plot.right, y);
        }
        canvas.setPen(m_colour);
        drawLine(canvas, x, y, x - m_majorTick - 1, y);
        if (i < steps()) {
            const int middle = toY(value + m_step / 2);
            drawLine(canvas, x, middle, x - m_minorTick - 1, middle);
        }
        if (font) {
            const std::string text = label(value);
            // Subtracting the text's width aligns the labels on their right edges beside the
            // ticks.
            canvas.drawText(*font, x - m_majorTick - 3 - font->measure(text), y - font->lineHeight() / 2, text,
                            m_colour);
        }
    }
    canvas.setPen(m_colour);
    drawLine(canvas, x, m_plot.top, x, m_plot.bottom);
    if (font && !m_caption.empty())
        canvas.drawText(*font, x + 4, m_plot.top - font->lineHeight(), m_caption, m_colour);
    canvas.setPen(pen);
}

void chart(Canvas& canvas, const Rect& rect, std::span<const float> values, uint32_t axisColour,
           uint32_t seriesColour, platform::text::Font* font)
{
    const int line = font ? font->lineHeight() : 0;
    // With a line height of 16 the margins are 72 left, 20 above, 8 right and 44 below. Without a
    // font the left one is still 40.
    const Rect plot{rect.left + 4 * std::max(line, 8) + 8, rect.top + line + 4, rect.right - 8,
                    rect.bottom - 2 * line - 12};
    if (plot.width() < 2 || plot.height() < 2)
        return;
    double lo = 0.0, hi = 1.0;
    if (!values.empty()) {
        const auto [minimum, maximum] = std::minmax_element(values.begin(), values.end());
        lo = *minimum;
        hi = *maximum;
    }
    // A single value still gets an axis from 0 to 1, and is drawn as one dot by the last setPixel.
    const int last = std::max(int(values.size()) - 1, 1);
    const Axis days(plot, 0.0, last, 10, axisColour, "days", true, canvas.height());
    const Axis y(plot, lo, hi, 8, axisColour, "Y", true, canvas.height());
    // The axes come first so that the series lies over their grid lines.
    days.drawHorizontal(canvas, font);
    y.drawVertical(canvas, font);
    if (values.empty())
        return;
    const uint32_t pen = canvas.pen();
    canvas.setPen(seriesColour);
    canvas.moveTo(days.toX(0), y.toY(values[0]));
    for (size_t i = 1; i < values.size(); ++i)
        canvas.lineTo(days.toX(double(i)), y.toY(values[i]));
    // A line leaves out its last pixel; the series ends on its last value.
    canvas.setPixel(days.toX(double(values.size() - 1)), y.toY(values.back()), seriesColour);
    canvas.setPen(pen);
}
