/*
 * Collects free functions for angles, plane geometry, index buffers, colours, axis scaling and
 * statistics, with the table of road cross-section rows. Most work only on their arguments and can
 * be called in any order. State shared between calls sits in three places: the road profile
 * globals, which selectRoadProfile changes together, the scene bounds, and the ring inside
 * runningMean3. None of it is locked. Functions that fill index buffers advance the caller's
 * cursor and rely on the caller for enough room.
 */
#include "foundation/mathutil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using platform::gfx::Vector3;

// --- road cross-section ----------------------------------------------------------------------

RoadProfilePoint g_roadProfilePoints[kRoadProfileRows] = {
    // offset count noise min/max texture length  u right  shade  tree flag
    {-28.0f, 8, -4.0f, 4.0f, 64.0f, 1.0f, 0.0f, 0},
    {-16.0f, 4, -2.0f, 2.0f, 64.0f, 1.0f, 0.0f, 1},
    {-8.0f, 4, 0.0f, 0.01f, 64.0f, 1.0f, 0.0f, 1},
    {-3.0f, 1, 0.0f, 0.01f, 32.0f, 1.0f, 0.0f, 0},
    {-1.75f, 1, 0.0f, 0.0f, 16.0f, 1.0f, 0.25f, 0}, // left road edge
    {1.75f, 1, 0.0f, 0.0f, 16.0f, 1.0f, 0.25f, 0},  // right road edge
    {3.0f, 1, 0.0f, 0.01f, 32.0f, 1.0f, 0.0f, 0},
    {8.0f, 4, 0.0f, 0.01f, 64.0f, 1.0f, 0.0f, 1},
    {16.0f, 4, -2.0f, 2.0f, 64.0f, 1.0f, 0.0f, 1},
    {28.0f, 8, -4.0f, 4.0f, 64.0f, 1.0f, 0.0f, 1},
};
// Until selectRoadProfile runs, all ten rows are in use, five of them left of the centre line.
RoadProfilePoint* g_roadProfile = g_roadProfilePoints;
int g_roadProfileCount = 10;
int g_roadProfileCentre = 5;
int g_roadProfileFirst = 0;

// The four globals describe one choice and must change together. With only the left band, rows 0
// to 6 are used: first 0, count 7, centre 5. With neither band, rows 3 to 6 remain: first 3, count
// 4, centre 2.
void selectRoadProfile(bool leftBand, bool rightBand)
{
    g_roadProfileFirst = leftBand ? 0 : 3;
    const int last = rightBand ? 9 : 6;
    g_roadProfileCount = last - g_roadProfileFirst + 1;
    g_roadProfileCentre = leftBand ? 5 : 2;
    g_roadProfile = g_roadProfilePoints + g_roadProfileFirst;
}

// --- functions the program uses ----------------------------------------------------------------

float approachValue(float value, float target, float step)
{
    // min and max stop the move at the target: 9.5 toward 10 by 1 gives 10, not 10.5. A negative
    // step would move away from it.
    if (target > value) return std::min(value + step, target);
    if (target < value) return std::max(value - step, target);
    return value;
}

float wrapAngle(float a)
{
    // fmod keeps the sign of a and leaves less than one full turn, so a single correction is
    // enough: 5 becomes 5 - 6.283 = -1.283.
    a = std::fmod(a, kTwoPi);
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

float angleDiff(float a, float b)
{
    a = wrapAngle(a);
    b = wrapAngle(b);
    // Across the seam the plain difference is nearly a full turn: for a = -3 and b = 3 it is -6,
    // while a + 2 pi - b gives 0.283.
    if (a < -kHalfPi && b > kHalfPi) return a + kTwoPi - b;
    if (a > kHalfPi && b < -kHalfPi) return a - kTwoPi - b;
    return a - b;
}

float easeInOut(float x)
{
    // Without the clamp the sine would turn back down beyond 1. Inside the range, 0.25 gives
    // (sin(-pi/4) + 1) / 2, about 0.146.
    x = std::clamp(x, 0.0f, 1.0f);
    return (std::sin(x * kPi - kHalfPi) + 1.0f) / 2.0f;
}

// Yaw 0 points along +z and yaw pi/2 along +x; a positive pitch tilts the direction toward -y.
Vector3 directionFromYawPitch(float yaw, float pitch, float length)
{
    return {length * std::sin(yaw) * std::cos(pitch), -length * std::sin(pitch),
            length * std::cos(yaw) * std::cos(pitch)};
}

// The axis with the larger scale is shrunk. With scales 2 and 3, h becomes h * 2 / 3, so both
// sides end up multiplied by 2 on the back buffer.
void aspectCorrect(float& w, float& h, float scaleX, float scaleY)
{
    if (scaleY > scaleX) {
        const float product = h * scaleX;
        h = product / scaleY;
    } else {
        const float product = w * scaleY;
        w = product / scaleX;
    }
}

namespace {

// Whether the range of segment 1 along one axis overlaps that of segment 2 (with b = p3 - p4).
bool rangesOverlap(float p1, float p2, float p3, float p4, float b)
{
    const float lo = std::min(p1, p2);
    const float hi = std::max(p1, p2);
    // The sign of b tells which end of segment 2 is the lower one, which saves sorting p3 and p4.
    // The comparisons are strict, so ranges that only touch still overlap.
    if (b > 0.0f) return !(hi < p4 || p3 < lo);
    return !(hi < p3 || p4 < lo);
}

} // namespace

bool segmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    const float ax = x2 - x1, bx = x3 - x4;
    if (!rangesOverlap(x1, x2, x3, x4, bx)) return false;
    const float ay = y2 - y1, by = y3 - y4;
    if (!rangesOverlap(y1, y2, y3, y4, by)) return false;

    // d / f is the position of the crossing along segment 1 and e / f the one along segment 2,
    // both wanted in 0..1. They are compared with f instead of divided, so the limits swap when f
    // is negative. For (0,0)-(2,2) and (0,2)-(2,0), f = -8 and d = e = -4: both halfway.
    const float cx = x1 - x3, cy = y1 - y3;
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if (f > 0.0f) {
        if (d < 0.0f || d > f) return false;
    } else if (d > 0.0f || d < f) {
        return false;
    }
    // For parallel segments f is 0, so d and e must both be 0, which means the same line; the
    // range tests above have already shown that the two overlap.
    const float e = ax * cy - ay * cx;
    if (f > 0.0f) return e >= 0.0f && e <= f;
    return e >= f && e <= 0.0f;
}

// Leaves y alone, so growBounds can add the height and pass the rest on to here.
void growBoundsXZ(Vector3& min, Vector3& max, const Vector3& point)
{
    min.x = std::min(min.x, point.x);
    min.z = std::min(min.z, point.z);
    max.x = std::max(max.x, point.x);
    max.z = std::max(max.z, point.z);
}

void growBounds(Vector3& min, Vector3& max, const Vector3& point)
{
    min.y = std::min(min.y, point.y);
    max.y = std::max(max.y, point.y);
    growBoundsXZ(min, max, point);
}

float fmodPositive(float a, float b)
{
    // fmod takes the sign of a: -1 over 3 leaves -1, which becomes 2. This needs a positive b.
    const float r = std::fmod(a, b);
    return r < 0.0f ? r + b : r;
}

namespace {

// Both x values come before both y values. The result true means vertical, not success; that case
// is split off to avoid dividing by zero. Points (1,3) and (3,7) give slope 2, intercept 1 and
// false.
template <class T>
bool lineThroughT(T x1, T x2, T y1, T y2, T& slope, T& intercept)
{
    const T dx = x2 - x1;
    if (dx == T(0)) {
        slope = T(0);
        intercept = y1;
        return true;
    }
    slope = (y2 - y1) / dx;
    intercept = y1 - x1 * slope;
    return false;
}

} // namespace

bool lineThrough(float x1, float x2, float y1, float y2, float& slope, float& intercept)
{
    return lineThroughT(x1, x2, y1, y2, slope, intercept);
}

bool lineThroughD(double x1, double x2, double y1, double y2, double& slope, double& intercept)
{
    return lineThroughT(x1, x2, y1, y2, slope, intercept);
}

bool slopeIntercept(float x1, float x2, float y1, float y2, float& slope, float& intercept)
{
    return lineThroughT(x1, x2, y1, y2, slope, intercept);
}

void smoothArray(float* values, int end, int window, bool fillEnds)
{
    if (window <= 0 || end < window) return;
    // The ring keeps the original values of the current window, because the array is overwritten
    // while later means still need them.
    std::vector<float> ring(values, values + window);
    double sum = 0.0;
    for (float v : ring) sum += v;
    const int n = window / 2;

    if (fillEnds)
        for (int k = 0; k <= n; ++k) values[k] = static_cast<float>(sum / window);

    // With a window of 5, the ring starts with values 0 to 4. At j = 3 value 0 leaves and value 5
    // enters, so the sum is updated in two steps whatever the window size. The entering value lies
    // ahead of j and is still unsmoothed.
    int oldest = 0;
    for (int j = n + 1; j < end - n; ++j) {
        sum -= ring[oldest];
        ring[oldest] = values[j + n];
        sum += ring[oldest];
        values[j] = static_cast<float>(sum / window);
        oldest = (oldest + 1) % window;
    }

    if (fillEnds)
        for (int k = end - n; k < end; ++k) values[k] = values[end - n - 1];
}

namespace {

struct ColorF {
    float a, r, g, b;
};

constexpr ColorF colorOf(int a, int r, int g, int b)
{
    return {a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
}

// The clamp matters because gradeColor can pass channels outside 0..1, which would spill into
// neighbouring bytes. Adding 0.5 rounds to the nearest byte.
uint32_t packChannel(float v, int shift)
{
    const float clamped = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint32_t>(clamped * 255.0f + 0.5f) << shift;
}

} // namespace

uint32_t gradeColor(float grade)
{
    static constexpr ColorF kLevel = colorOf(128, 152, 157, 12);
    static constexpr ColorF kDownhill = colorOf(128, 12, 12, 157);
    static constexpr ColorF kUphill = colorOf(128, 200, 12, 12);
    // t is not limited. Grade 25 gives t = 0.5 and red 152 + 48 * 0.5 = 176; at grade 100, t is 2,
    // red reaches 248 and green falls below zero, where packChannel holds it at 0.
    const float t = std::fabs(grade / 50.0f);
    const ColorF& target = grade < 0.0f ? kDownhill : kUphill;
    return packChannel(kLevel.a + (target.a - kLevel.a) * t, 24) | packChannel(kLevel.r + (target.r - kLevel.r) * t, 16) |
           packChannel(kLevel.g + (target.g - kLevel.g) * t, 8) | packChannel(kLevel.b + (target.b - kLevel.b) * t, 0);
}

namespace {

void setColorByte(uint32_t& colour, int shift, uint8_t value)
{
    // For shift 8 the mask keeps 0x00FF00FF: the old green and the top byte go, red and blue stay.
    colour = (colour & 0x00FFFFFFu & ~(0xFFu << shift)) | uint32_t{value} << shift;
}

} // namespace

void setColorRed(uint32_t& colour, uint8_t value) { setColorByte(colour, 0, value); }
void setColorGreen(uint32_t& colour, uint8_t value) { setColorByte(colour, 8, value); }
void setColorBlue(uint32_t& colour, uint8_t value) { setColorByte(colour, 16, value); }

// Writes 2 * count indices, for which the buffer needs room. Rows at 0 and 10 with count 3 give
// 10, 0, 11, 1, 12, 2, minIndex 0 and maxIndex 13, one past the last vertex. Indices must fit in
// 16 bits.
void stripBetweenRows(uint16_t*& cursor, int& minIndex, int& maxIndex, int rowA, int rowB, int count)
{
    for (int i = 0; i < count; ++i) {
        *cursor++ = static_cast<uint16_t>(rowB + i);
        *cursor++ = static_cast<uint16_t>(rowA + i);
    }
    minIndex = std::min(rowA, rowB);
    maxIndex = std::max(rowA, rowB) + count;
}

// --- further helpers -----------------------------------------------------------------------------

uint32_t blendPacked(uint32_t a, uint32_t b, float t)
{
    // The early returns give the end colours unchanged and keep t between 0 and 1 below, so a
    // blended channel cannot leave its byte.
    if (t <= 0.0f) return a;
    if (t >= 1.0f) return b;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Floats let the difference be negative: 200 toward 100 at t = 0.25 gives 175.
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// step must not be negative, or the clamp limits would be reversed. From 3 toward -3 by 0.2, the
// difference is 0.283, cut to 0.2, and 3.2 wraps to about -3.083.
float turnToward(float a, float b, float step)
{
    a = wrapAngle(a);
    const float d = std::clamp(angleDiff(b, a), -step, step);
    return wrapAngle(a + d);
}

bool lineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float& x, float& y)
{
    constexpr double kVertical = 1e10;
    const double m1 = x2 == x1 ? kVertical : (double{y2} - y1) / (double{x2} - x1);
    const double m2 = x4 == x3 ? kVertical : (double{y4} - y3) / (double{x4} - x3);
    if (m1 == m2) return false;
    const double c1 = y1 - m1 * x1;
    const double c2 = y3 - m2 * x3;
    const double cx = (c2 - c1) / (m1 - m2);
    x = static_cast<float>(cx);
    // Take y from the line that is not vertical.
    y = static_cast<float>(m1 == kVertical ? m2 * cx + c2 : m1 * cx + c1);
    return true;
}

uint8_t valueToByte(float v, float lo, float hi, bool wrap)
{
    if (hi == lo) return 0;
    float t = (v - lo) / (hi - lo);
    // Wrapping keeps the fraction: over 0..360, 450 gives 1.25, then 0.25 and byte 64. The upper
    // bound itself wraps to 0 but clamps to 255.
    t = wrap ? t - std::floor(t) : std::clamp(t, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::min(255.0f, t * 255.0f + 0.5f));
}

// Bytes 0 and 255 return lo and hi. Values between come back only to the nearest step: over 0..1,
// 0.5 is stored as 128 and returns as about 0.502.
float byteToValue(uint8_t byte, float lo, float hi)
{
    return lo + (hi - lo) * (static_cast<float>(byte) / 255.0f);
}

bool segmentNearPoint(const Vector3& p, const Vector3& q, const Vector3& c, float r)
{
    const Vector3 toC = c - p;
    const float r2 = r * r;
    // Settles a start inside the sphere, so the steps below can take p as outside it. It also
    // decides the case where p and q coincide.
    if (dot(toC, toC) <= r2) return true;
    const float segmentLength = platform::gfx::length(q - p);
    if (segmentLength == 0.0f) return false;
    const Vector3 direction = (q - p) / segmentLength;
    const float along = dot(toC, direction);
    // The centre lies behind an outside start, so moving along the segment only leads further
    // away.
    if (along < 0.0f) return false;
    const float across2 = dot(toC, toC) - along * along;
    if (across2 > r2) return false;
    // The line enters the sphere half a chord before the point nearest c, and that entry must come
    // before q. From (0,0,0) to (10,0,0) with c at (12,1,0), r = 2 enters at 10.27 and misses,
    // while r = 2.5 enters at 9.71 and hits.
    const float halfChord = std::sqrt(r2 - across2);
    return along - halfChord <= segmentLength;
}

float length3(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

float angleBetween(const Vector3& a, const Vector3& b, bool degrees)
{
    const float lengths = platform::gfx::length(a) * platform::gfx::length(b);
    if (lengths == 0.0f) return 0.0f;
    // Rounding can push the quotient for parallel vectors slightly past 1, where acos returns NaN.
    const float angle = std::acos(std::clamp(dot(a, b) / lengths, -1.0f, 1.0f));
    return degrees ? static_cast<float>(angle * 57.29577951308232) : angle;
}

// Writes lengthA + lengthB - 2 triangles, so the buffer needs three times as many free indices. If
// either row is empty, nothing is written and minIndex and maxIndex keep their old values.
void joinRows(uint16_t*& cursor, int& minIndex, int& maxIndex, int rowA, int lengthA, int rowB, int lengthB,
              bool flip)
{
    if (lengthA < 1 || lengthB < 1) return;
    auto emit = [&](int v0, int v1, int v2) {
        *cursor++ = static_cast<uint16_t>(v0);
        *cursor++ = static_cast<uint16_t>(flip ? v2 : v1);
        *cursor++ = static_cast<uint16_t>(flip ? v1 : v2);
    };
    int i = 0, j = 0;
    // Each pass advances one row by one vertex. The fractions are compared by cross-multiplying in
    // 64 bits, which avoids division and int overflow. Rows of 3 and 2 vertices advance A, A, then
    // B: three triangles.
    while (i < lengthA - 1 || j < lengthB - 1) {
        // Advance along row A while it lies behind row B (compared as fractions of each row).
        const bool advanceA =
            j == lengthB - 1 || (i < lengthA - 1 && int64_t{i + 1} * (lengthB - 1) <= int64_t{j + 1} * (lengthA - 1));
        if (advanceA) {
            emit(rowA + i, rowB + j, rowA + i + 1);
            ++i;
        } else {
            emit(rowA + i, rowB + j, rowB + j + 1);
            ++j;
        }
    }
    minIndex = std::min(rowA, rowB);
    maxIndex = std::max(rowA + lengthA, rowB + lengthB);
}

// points must not overlap polyline, which is still read while points are written.
void resamplePoints(PointD* points, int count, const PointD* polyline, int segmentPoints)
{
    if (count < 1 || segmentPoints < 1) return;
    std::vector<double> at(segmentPoints, 0.0); // distance of each polyline point from the first
    for (int k = 1; k < segmentPoints; ++k) {
        const PointD& a = polyline[k - 1];
        const PointD& b = polyline[k];
        at[k] = at[k - 1] + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    }
    const double total = at.back();
    // s never decreases, so the search continues from the last segment instead of starting over.
    // Distances 0, 3, 4 with five points give s = 0, 1, 2, 3, 4, and only the last falls in the
    // second segment.
    int segment = 0;
    for (int k = 0; k < count; ++k) {
        const double s = count == 1 ? 0.0 : total * k / (count - 1);
        while (segment < segmentPoints - 2 && at[segment + 1] < s) ++segment;
        // A single point or a segment without length has nothing to interpolate and would divide
        // by zero. The single-point test comes first because at[1] does not exist then.
        if (segmentPoints == 1 || at[segment + 1] == at[segment]) {
            points[k] = polyline[segment];
            continue;
        }
        const double t = std::clamp((s - at[segment]) / (at[segment + 1] - at[segment]), 0.0, 1.0);
        const PointD& a = polyline[segment];
        const PointD& b = polyline[segment + 1];
        points[k] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
}

// Each group is a code line followed by its value line: 62 the colour, 10/20/30 the start,
// 11/21/31 the end. The stream should be binary, since text mode on Windows would expand the line
// feeds again.
void writeDxfLine(FILE* file, const Vector3& a, const Vector3& b, int colour)
{
    std::fprintf(file, "0\r\nLINE\r\n62\r\n%d\r\n10\r\n%f\r\n20\r\n%f\r\n30\r\n%f\r\n11\r\n%f\r\n21\r\n%f\r\n31\r\n%f\r\n",
                 colour, a.x, a.y, a.z, b.x, b.y, b.z);
}

namespace {

// The box starts inside out, so the first point sets both corners. While it is empty, the minimum
// reads greater than the maximum.
Vector3 g_sceneMin{FLT_MAX, FLT_MAX, FLT_MAX};
Vector3 g_sceneMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};

} // namespace

void growSceneBounds(const Vector3& point)
{
    growBounds(g_sceneMin, g_sceneMax, point);
}

void resetSceneBounds()
{
    g_sceneMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    g_sceneMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

Vector3 sceneBoundsMin() { return g_sceneMin; }
Vector3 sceneBoundsMax() { return g_sceneMax; }

void rotate2(float& x, float& y, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // The new x waits in rx because the next line still needs the old one. (1,0) turned by pi/2
    // becomes (0,1).
    const float rx = x * c - y * s;
    y = x * s + y * c;
    x = rx;
}

// All callers feed the same ring, so separate series would mix. Starting from zeros, three calls
// with 3 return 1, 2 and 3.
int runningMean3(float x)
{
    static float ring[3] = {};
    static int next = 0;
    ring[next] = x;
    next = (next + 1) % 3;
    return static_cast<int>(std::floor((ring[0] + ring[1] + ring[2]) / 3.0f + 0.5f));
}

// Halves go upward, also below zero: -2.5 with 0 decimals gives -2. Negative decimals round to
// tens and above: 37 with -1 gives 40.
float roundToDecimals(float x, int decimals)
{
    const float scale = std::pow(10.0f, static_cast<float>(decimals));
    return std::floor(x * scale + 0.5f) / scale;
}

double roundToDecimals(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::floor(x * scale + 0.5) / scale;
}

// t comes first and is not clamped: 1.5 between 0 and 10 gives 15.
float mathutil::lerp(float t, float a, float b)
{
    return a + (b - a) * t;
}

// Splits x into a power of ten and a factor from 1 up to 10, then replaces the factor. For 23 the
// factor is 2.3: with round it becomes 2, giving 20; without, it goes up to 5, giving 50.
float niceNumber(float x, bool round)
{
    if (!(x > 0.0f)) return 0.0f;
    const float power = std::pow(10.0f, std::floor(std::log10(x)));
    const float f = x / power;
    float nice;
    if (round)
        nice = f < 1.5f ? 1.0f : f < 3.0f ? 2.0f : f < 7.0f ? 5.0f : 10.0f;
    else
        nice = f <= 1.0f ? 1.0f : f <= 2.0f ? 2.0f : f <= 5.0f ? 5.0f : 10.0f;
    return nice * power;
}

// For 0 to 37 the range is raised to 50, a quarter of it is 12.5, and that rounds to a step of 10.
// Equal ends give 0.
float axisLabels(float a, float b)
{
    return niceNumber(niceNumber(std::fabs(b - a), false) / 4.0f, true);
}

void axisTicks(float value, float& lo, float& hi, int& steps)
{
    lo = 0.0f;
    if (!(value > 0.0f)) {
        hi = 0.0f;
        steps = 0;
        return;
    }
    // The step by the leading digits of the value: 5 to 10 steps for any value.
    const float power = std::pow(10.0f, std::floor(std::log10(value)));
    // For 37 the leading part is 3.7, so the step is 0.5 * 10 = 5, with 8 steps and hi = 40.
    const float leading = value / power;
    const float step = (leading <= 2.0f ? 0.2f : leading <= 5.0f ? 0.5f : 1.0f) * power;
    // The small deduction keeps a rounding error from adding a step when value is already a
    // multiple of step.
    steps = static_cast<int>(std::ceil(value / step - 1e-4f));
    hi = steps * step;
}

float mean(const float* values, int count)
{
    if (count <= 0) return 0.0f;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += values[k];
    return static_cast<float>(sum / count);
}

float meanSquare(const float* values, int count)
{
    if (count <= 0) return 0.0f;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += double{values[k]} * values[k];
    return static_cast<float>(sum / count);
}

// Adding logarithms avoids the overflow or underflow that a long product could reach. 2 and 8 give
// 4.
float geometricMean(const float* values, int count)
{
    if (count <= 0) return 0.0f;
    double logs = 0.0;
    for (int k = 0; k < count; ++k) {
        if (!(values[k] > 0.0f)) return 0.0f;
        logs += std::log(double{values[k]});
    }
    return static_cast<float>(std::exp(logs / count));
}

float harmonicMean(const float* values, int count)
{
    if (count <= 0) return 0.0f;
    double inverses = 0.0;
    for (int k = 0; k < count; ++k) {
        // Written as a negated test so that NaN is rejected along with zero and negative values.
        if (!(values[k] > 0.0f)) return 0.0f;
        inverses += 1.0 / values[k];
    }
    return static_cast<float>(count / inverses);
}

// Counts every value against the whole array, so the time grows with the square of count. Equality
// is exact, and the strict comparison keeps the first of a tie.
float mode(const float* values, int count)
{
    if (count <= 0) return 0.0f;
    float best = values[0];
    int bestCount = 0;
    for (int k = 0; k < count; ++k) {
        const int n = static_cast<int>(std::count(values, values + count, values[k]));
        if (n > bestCount) {
            best = values[k];
            bestCount = n;
        }
    }
    return best;
}

void normalDensity(float* values, int count)
{
    if (count <= 0) return;
    // The mean and deviation are finished before the values are overwritten. For 1 and 3 the mean
    // is 2 and the deviation 1, so both become about 0.242.
    const double m = mean(values, count);
    double squares = 0.0;
    for (int k = 0; k < count; ++k) squares += (values[k] - m) * (values[k] - m);
    const double sd = std::sqrt(squares / count);
    if (sd == 0.0) return;
    const double scale = 1.0 / (sd * std::sqrt(2.0 * 3.14159265358979323846));
    for (int k = 0; k < count; ++k) {
        const double z = (values[k] - m) / sd;
        values[k] = static_cast<float>(scale * std::exp(-0.5 * z * z));
    }
}

namespace {

// Takes x and y as callables so that float arrays, double arrays and plain indices share one fit.
// Points (0,1), (1,3), (2,5) give denominator 6, slope 2 and intercept 1. The outputs are
// untouched when it returns false.
template <class X, class Y>
bool fitLine(int count, X x, Y y, double& slope, double& intercept)
{
    if (count < 2) return false;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 0; k < count; ++k) {
        const double xk = x(k), yk = y(k);
        sx += xk;
        sy += yk;
        sxx += xk * xk;
        sxy += xk * yk;
    }
    const double denominator = count * sxx - sx * sx;
    if (denominator == 0.0) return false;
    slope = (count * sxy - sx * sy) / denominator;
    intercept = (sy - slope * sx) / count;
    return true;
}

} // namespace

bool linearRegression(const double* x, const double* y, int count, double& slope, double& intercept)
{
    return fitLine(count, [x](int k) { return x[k]; }, [y](int k) { return y[k]; }, slope, intercept);
}

bool linearRegression(const float* x, const float* y, int count, float& slope, float& intercept)
{
    // The fit runs in double and is narrowed only on success, so a failed call leaves the caller's
    // floats as they were.
    double s, i;
    if (!fitLine(count, [x](int k) { return double{x[k]}; }, [y](int k) { return double{y[k]}; }, s, i)) return false;
    slope = static_cast<float>(s);
    intercept = static_cast<float>(i);
    return true;
}

bool regressionOverIndex(std::span<const float> values, float& slope, float& intercept)
{
    double s, i;
    const int count = static_cast<int>(values.size());
    if (!fitLine(count, [](int k) { return double(k); }, [values](int k) { return double{values[k]}; }, s, i))
        return false;
    slope = static_cast<float>(s);
    intercept = static_cast<float>(i);
    return true;
}

// The sample at the full period is left out, so repeated tables join without a doubled value: four
// samples over 2 pi are about 0, 1, 0, -1.
void sineTable(float* out, int count, float period)
{
    for (int k = 0; k < count; ++k) out[k] = std::sin(period * static_cast<float>(k) / static_cast<float>(count));
}

// x stands between its two bounds in the argument order. Nothing is clamped: mapping 0..10 to
// 100..200 takes 5 to 150 and 15 to 250.
float linearMap(float x0, float x, float x1, float y0, float y1)
{
    if (x0 == x1) return 0.0f;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}
