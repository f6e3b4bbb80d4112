// The text course's pictures and figures: its elevation profile on a canvas, the grade and wind
// under each pixel column, the statistics window's pass over the course and the ERGO
// pre-processing.
#include "course/regularcourse.h"

#include "foundation/drawing.h"
#include "foundation/mathutil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {

// The inside of a framed rectangle (the frame takes its outermost pixels).
Rect insideOf(const Rect& rect)
{
    // The right and bottom edges are exclusive, so a rectangle 3 pixels wide leaves an inside of
    // one column.
    return Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
}

} // namespace

void regularCourse::mapToRect(const Rect& rect)
{
    m_Rect = rect;
    // A rectangle narrower than its two frame columns has a negative inside width, which the
    // size_t casts below would turn into a huge size. With zero columns both arrays end up empty
    // and the loop, with its division, does not run.
    const int columns = std::max(insideOf(rect).width(), 0);
    m_ColumnGrades.assign(size_t(columns), 0.0f);
    m_ColumnWinds.assign(size_t(columns), 0.0f);
    // Own cursors: the course's look-up cursors belong to its rider.
    int gradeCursor = 0, windCursor = 0;
    for (int i = 0; i < columns; ++i) {
        // Each column takes the values at its centre: 4 columns over 2 miles read at 0.25, 0.75,
        // 1.25 and 1.75 miles. The distances must rise, because the look-up cursors only move
        // forward.
        const double miles = (i + 0.5) * m_LengthMiles / columns;
        m_ColumnGrades[size_t(i)] = float(getGradeAt(miles, &gradeCursor));
        m_ColumnWinds[size_t(i)] = float(getWindAt(miles, &windCursor));
    }
}

int regularCourse::draw(Canvas& canvas, const Rect& rect, const ProfileStyle& style)
{
    // Three pixels each way leave at least one inside the frame, and the code below reads the
    // first leg without asking again.
    if (m_Legs.empty() || rect.width() < 3 || rect.height() < 3)
        return 0;
    drawRect(canvas, rect.left, rect.top, rect.right - 1, rect.bottom - 1, style.frame, false, false);
    const Rect inside = insideOf(rect);
    gradientFill(canvas, inside, style.skyTop, style.skyBottom, false);

    const double minel = m_MinElevation, maxel = m_MaxElevation;
    const double lowY = inside.top + 0.9 * inside.height(), highY = inside.top + 0.2 * inside.height();
    // A flat course has no range to scale: it lies along the low line.
    const double myToGDI = maxel > minel ? (highY - lowY) / (maxel - minel) : 0.0;
    const double byToGDI = lowY - myToGDI * minel;
    m_Log->write("draw: minel = %f miles\n", minel);
    m_Log->write("draw: maxel = %f miles\n", maxel);
    m_Log->write("draw: minfeet = %f feet\n", double(m_MinElevationFeet));
    m_Log->write("draw: mafeet = %f feet\n", double(m_MaxElevationFeet));
    m_Log->write("draw: myToGDI = %f\n", myToGDI);
    m_Log->write("draw: byToGDI = %f\n", byToGDI);
    m_Log->write("draw: header.nlegs = %d\n", header.nlegs);

    const size_t points = m_Legs.size() + 1;
    // There is one point more than there are legs: point 0 is the start of the first leg, point i
    // the end of leg i - 1.
    std::vector<double> distance(points, 0.0), elevation(points, 0.0);
    for (size_t i = 1; i < points; ++i) {
        distance[i] = m_Legs[i - 1].endDistance;
        elevation[i] = m_Legs[i - 1].endElevation;
    }
    elevation[0] = m_Legs[0].startElevation;
    // One less than the width, so that the finish falls on the last inside column and not on the
    // frame.
    const double span = inside.width() - 1;
    for (size_t i = 0; i < points; ++i) {
        // The member arrays are written in place and must already have room for every point and
        // leg. A course of no length puts all its points in the left column.
        m_PointX[i] = inside.left + int32_t(m_LengthMiles > 0.0 ? std::lround(distance[i] / m_LengthMiles * span) : 0);
        m_PointY[i] = float(myToGDI * elevation[i] + byToGDI);
    }
    // Smoothing has to come before the slopes are taken, so that the per-leg lines follow the
    // curve as it is drawn.
    smoothArray(m_PointY.data(), int(points), 5, false);
    for (size_t i = 0; i < m_Legs.size(); ++i) {
        const double run = distance[i + 1] - distance[i];
        // Pixels per mile. Points at 1 and 1.5 miles on rows 80 and 60 give slope -40 and
        // intercept 120. A leg of no length would divide by zero, so it gets a level line at its
        // start height.
        m_Slope[i] = run > 0.0 ? float((m_PointY[i + 1] - m_PointY[i]) / run) : 0.0f;
        m_Intercept[i] = float(m_PointY[i] - m_Slope[i] * distance[i]);
    }
    m_Log->write("   draw: ok to here\n");
    m_Log->write("\n    I   Y[I]   ELEVATION:\n");
    for (size_t i = 0; i < points; ++i)
        m_Log->write("%3d    %d   %f\n", int(i), int(std::lround(m_PointY[i])), elevation[i]);

    // The profile, closed down the sides and along the bottom, then the ground filled inside.
    const uint32_t pen = canvas.pen();
    canvas.setPen(style.line);
    const int bottom = inside.bottom - 1;
    canvas.moveTo(m_PointX[0], int(std::lround(m_PointY[0])));
    for (size_t i = 1; i < points; ++i)
        canvas.lineTo(m_PointX[i], int(std::lround(m_PointY[i])));
    // The sides and bottom close the outline in the line colour, which is the border the fill
    // below stops at.
    canvas.lineTo(m_PointX.back(), bottom);
    canvas.lineTo(m_PointX[0], bottom);
    canvas.lineTo(m_PointX[0], int(std::lround(m_PointY[0])));
    canvas.setPen(pen);
    // Looks along the row just above the bottom line for a first pixel that is not outline, and
    // fills once from there.
    for (int x = m_PointX[0] + 1; x < m_PointX.back(); ++x) {
        if (canvas.colourAt(x, bottom - 1) != style.line) {
            const std::optional<uint32_t> brush = canvas.brush();
            canvas.setBrush(style.ground);
            canvas.floodFill(x, bottom - 1, style.line);
            canvas.setBrush(brush);
            break;
        }
    }
    return 1;
}

void regularCourse::drawPanel(Canvas& canvas, const Rect& rect, uint32_t top, uint32_t bottom, uint32_t light,
                              uint32_t dark)
{
    gradientFill(canvas, rect, top, bottom, false, 128);
    const uint32_t pen = canvas.pen();
    const int right = rect.right - 1, low = rect.bottom - 1;
    // Two outlines, one inside the other, make the bevel two pixels thick. Each starts at the
    // bottom left, runs up and across in the light colour, then down and back in the dark one.
    for (int inset = 0; inset < 2; ++inset) {
        canvas.setPen(light);
        canvas.moveTo(rect.left + inset, low - inset);
        canvas.lineTo(rect.left + inset, rect.top + inset);
        canvas.lineTo(right - inset, rect.top + inset);
        // Only the pen changes here: the dark half goes on from the top right corner where the
        // light half ended.
        canvas.setPen(dark);
        canvas.lineTo(right - inset, low - inset);
        canvas.lineTo(rect.left + inset, low - inset);
    }
    canvas.setPen(pen);
}

CourseStatsPass regularCourse::statisticsPass(int samples)
{
    CourseStatsPass pass;
    pass.legs = int(m_Legs.size());
    pass.lengthMeters = m_LengthMiles * 1609.344;
    if (m_Legs.empty())
        return pass;
    // The ranges start inside out, so the first value sets both ends. A course without legs has
    // returned above with zeros and never shows these limits.
    pass.minGradeLegs = pass.minWindLegs = pass.minGradeSamples = pass.minWindSamples = FLT_MAX;
    pass.maxGradeLegs = pass.maxWindLegs = pass.maxGradeSamples = pass.maxWindSamples = -FLT_MAX;
    for (const TextCourseLeg& leg : m_Legs) {
        pass.minGradeLegs = std::min<double>(pass.minGradeLegs, leg.grade);
        pass.maxGradeLegs = std::max<double>(pass.maxGradeLegs, leg.grade);
        pass.minWindLegs = std::min<double>(pass.minWindLegs, leg.wind);
        pass.maxWindLegs = std::max<double>(pass.maxWindLegs, leg.wind);
    }
    // Without at least one sample the sample ranges would keep their starting limits.
    samples = std::max(samples, 1);
    int gradeCursor = 0, windCursor = 0;
    for (int k = 0; k < samples; ++k) {
        // Samples start at 0 and stop one step short of the finish: 1000 samples over 10 miles end
        // at 9.99.
        const double miles = k * m_LengthMiles / samples;
        const double grade = getGradeAt(miles, &gradeCursor), wind = getWindAt(miles, &windCursor);
        pass.minGradeSamples = std::min(pass.minGradeSamples, grade);
        pass.maxGradeSamples = std::max(pass.maxGradeSamples, grade);
        pass.minWindSamples = std::min(pass.minWindSamples, wind);
        pass.maxWindSamples = std::max(pass.maxWindSamples, wind);
    }
    return pass;
}

void regularCourse::preprocessErgo()
{
    m_Log->write("\npre-processing: ERGO course legs:\n");
    m_Log->write("\n  minutes  load\n\n");
    // A minimum above the maximum marks the range as empty, and draw then takes its flat case.
    m_MinElevation = FLT_MAX;
    m_MaxElevation = -FLT_MAX;
}
