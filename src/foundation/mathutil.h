#pragma once
// Free numeric and geometric helpers: angles, easing, 2-D segment tests, bounds, lines through two
// points, smoothing, colour picking by grade and the choice of the road cross-section. Angles are
// radians in single precision. Packed colours are ARGB words (alpha in bits 24-31, then red, green,
// blue) unless named COLORREF (red in bits 0-7, green 8-15, blue 16-23).

#include "platform/gfx/vector.h"

#include <cstdint>
#include <cstdio>
#include <span>

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kTwoPi = 6.2831855f;

// --- road cross-section ----------------------------------------------------------------------

// One row of the road cross-section, left to right.
struct RoadProfilePoint {
    float offset;         // lateral offset from the centre line in metres (negative left)
    int count;            // stored; the road builder does not use it
    float noiseMin;       // bounds of the random height added to the row's vertices
    float noiseMax;
    float textureLength;  // metres of road per texture repeat along the leg
    float uRight;         // texture u at the row's outer edge on the right side
    float shade;          // added to the vertex brightness of the row
    uint8_t treeFlag;     // trees may stand in the strip at this row
};

inline constexpr int kRoadProfileRows = 10;
// The cross-section in use by the road builder; a scene may replace rows.
extern RoadProfilePoint g_roadProfilePoints[kRoadProfileRows];
extern RoadProfilePoint* g_roadProfile; // the first row in use
extern int g_roadProfileCount;          // rows in use
extern int g_roadProfileCentre;         // rows in use left of the centre line
extern int g_roadProfileFirst;          // index of the first row in use (0 or 3)

// Chooses the rows in use from a leg's two wide-band flags: rows 0-2 are the left band, 7-9 the
// right one.
void selectRoadProfile(bool leftBand, bool rightBand);

// --- functions the program uses ----------------------------------------------------------------

// value moved toward target by at most step.
float approachValue(float value, float target, float step);
// a brought into [-pi, pi] (one correction after the remainder by 2 pi).
float wrapAngle(float a);
// a - b taken the short way across the +-pi seam.
float angleDiff(float a, float b);
// Smooth 0..1 ramp: x clamped to 0..1, then (sin(x pi - pi/2) + 1) / 2.
float easeInOut(float x);
// (0, 0, length) turned by the pitch about x, then by the yaw about y.
platform::gfx::Vector3 directionFromYawPitch(float yaw, float pitch, float length);
// Shrinks w or h so that a square on the virtual screen stays square on a back buffer whose
// scale from the 640 x 480 virtual screen is (scaleX, scaleY).
void aspectCorrect(float& w, float& h, float scaleX, float scaleY);
// Whether the segments (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4) meet; touching ends and overlapping
// collinear segments count.
bool segmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
void growBoundsXZ(platform::gfx::Vector3& min, platform::gfx::Vector3& max, const platform::gfx::Vector3& point);
void growBounds(platform::gfx::Vector3& min, platform::gfx::Vector3& max, const platform::gfx::Vector3& point);
// The floating remainder of a / b, plus b when negative.
float fmodPositive(float a, float b);
// The line through (x1, y1) and (x2, y2). True for a vertical line (slope 0, intercept y1).
bool lineThrough(float x1, float x2, float y1, float y2, float& slope, float& intercept);
bool lineThroughD(double x1, double x2, double y1, double y2, double& slope, double& intercept);
bool slopeIntercept(float x1, float x2, float y1, float y2, float& slope, float& intercept);
// Centred moving average in place over values[0..end-1]. Without fillEnds the first window/2 + 1
// and the last window/2 values stay; with it they take the nearest smoothed value. Nothing happens
// with a window of 0 or fewer values than the window.
void smoothArray(float* values, int end, int window, bool fillEnds);
// Colour of a leg by its grade in percent: olive when level, toward blue downhill and red uphill,
// reached at 50 %.
uint32_t gradeColor(float grade);
// Set one byte of a COLORREF and clear its top byte.
void setColorRed(uint32_t& colour, uint8_t value);
void setColorGreen(uint32_t& colour, uint8_t value);
void setColorBlue(uint32_t& colour, uint8_t value);
// Appends count pairs of 16-bit indices (rowB + i, rowA + i) at the cursor and advances it;
// minIndex = the smaller row start, maxIndex = the larger plus count.
void stripBetweenRows(uint16_t*& cursor, int& minIndex, int& maxIndex, int rowA, int rowB, int count);

// --- further helpers -----------------------------------------------------------------------------

// Two packed colours blended per channel (t at or below 0 gives a, at or above 1 gives b).
uint32_t blendPacked(uint32_t a, uint32_t b, float t);
// The angle a turned toward b the short way by at most step, wrapped.
float turnToward(float a, float b, float step);
// The crossing of the line through (x1,y1),(x2,y2) with the line through (x3,y3),(x4,y4); a
// vertical line is taken with slope 1e10. False (x, y untouched) for parallel lines.
bool lineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float& x, float& y);
// v mapped from lo..hi onto 0..255, wrapped into the range or clamped; and back.
uint8_t valueToByte(float v, float lo, float hi, bool wrap);
float byteToValue(uint8_t byte, float lo, float hi);
// Whether the segment from p to q comes within r of c.
bool segmentNearPoint(const platform::gfx::Vector3& p, const platform::gfx::Vector3& q,
                      const platform::gfx::Vector3& c, float r);
float length3(float x, float y, float z);
// The angle between two vectors, in radians or degrees.
float angleBetween(const platform::gfx::Vector3& a, const platform::gfx::Vector3& b, bool degrees);
// Triangle indices (three per triangle) joining a row of lengthA vertices from rowA to a row of
// lengthB vertices from rowB, advancing along whichever row lags; flip reverses the winding.
// minIndex and maxIndex give the range of vertices used.
void joinRows(uint16_t*& cursor, int& minIndex, int& maxIndex, int rowA, int lengthA, int rowB, int lengthB,
              bool flip);
// A 3-D point in double precision (24 bytes).
struct PointD {
    double x, y, z;
};
static_assert(sizeof(PointD) == 24);
// Spreads count points evenly by length along the polyline of segmentPoints points.
void resamplePoints(PointD* points, int count, const PointD* polyline, int segmentPoints);
// One DXF "LINE" entity with CR LF line ends.
void writeDxfLine(FILE* file, const platform::gfx::Vector3& a, const platform::gfx::Vector3& b, int colour);
// Process-wide bounds of the scene, widened point by point; resetSceneBounds empties them.
void growSceneBounds(const platform::gfx::Vector3& point);
void resetSceneBounds();
platform::gfx::Vector3 sceneBoundsMin();
platform::gfx::Vector3 sceneBoundsMax();
void rotate2(float& x, float& y, float angle);
// The rounded mean of the last three values given (one process-wide ring, starting at zeros).
int runningMean3(float x);
float roundToDecimals(float x, int decimals);
double roundToDecimals(double x, int decimals);
// In its own namespace: <math.h> puts C++20's std::lerp (other argument order) in the global
// namespace, and a global lerp would not compile beside it.
namespace mathutil {
float lerp(float t, float a, float b);
}
// Round axis steps (1, 2 or 5 times a power of ten).
float niceNumber(float x, bool round);
// The step of about five labels between a and b.
float axisLabels(float a, float b);
// An axis from 0 to at least value: the step from a table by the value's range, hi the value
// rounded up to it and the number of steps.
void axisTicks(float value, float& lo, float& hi, int& steps);
// Statistics of a float array (0 when empty; the geometric and harmonic means also 0 when a value
// is not positive).
float mean(const float* values, int count);
float meanSquare(const float* values, int count);
float geometricMean(const float* values, int count);
float harmonicMean(const float* values, int count);
float mode(const float* values, int count); // the most frequent value; the first of a tie
// Replaces each value by the normal density of its distance from the mean, with the standard
// deviation of the values; nothing when they do not spread.
void normalDensity(float* values, int count);
// Least-squares line y = slope x + intercept; false when x does not spread.
bool linearRegression(const float* x, const float* y, int count, float& slope, float& intercept);
bool linearRegression(const double* x, const double* y, int count, double& slope, double& intercept);
bool regressionOverIndex(std::span<const float> values, float& slope, float& intercept);
// One period of sine sampled count times: out[i] = sin(period i / count).
void sineTable(float* out, int count, float period);
// y0 + (x - x0) (y1 - y0) / (x1 - x0); 0 when x0 = x1.
float linearMap(float x0, float x, float x1, float y0, float y1);
