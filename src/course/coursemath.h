#pragma once
// Small numeric helpers of the course model.
//
// floatMin and floatMax belong here. wrapAngle, segmentsIntersect and the random draw are local
// copies of the foundation's numeric helpers, kept in one place until those land.

#include "platform/sys/random.h"

#include <climits>
#include <cmath>

inline float floatMin(float a, float b) { return a < b ? a : b; }
inline float floatMax(float a, float b) { return a > b ? a : b; }

namespace coursemath {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.2958f;

// a modulo 2 pi keeping its sign, then brought into -pi..pi with one correction.
inline float wrapAngle(float a)
{
    a = std::fmod(a, kTwoPi);
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

// Whether the segments (x1,y1)-(x2,y2) and (x3,y3)-(x4,y4) meet; touching ends and overlapping
// collinear pieces count.
inline bool segmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    float ax = x2 - x1, bx = x3 - x4;
    float lo = x1 < x2 ? x1 : x2, hi = x1 < x2 ? x2 : x1;
    if (bx > 0) {
        if (hi < x4 || x3 < lo)
            return false;
    } else if (hi < x3 || x4 < lo) {
        return false;
    }
    float ay = y2 - y1, by = y3 - y4;
    lo = y1 < y2 ? y1 : y2;
    hi = y1 < y2 ? y2 : y1;
    if (by > 0) {
        if (hi < y4 || y3 < lo)
            return false;
    } else if (hi < y3 || y4 < lo) {
        return false;
    }
    float cx = x1 - x3, cy = y1 - y3;
    float f = ay * bx - ax * by;
    float d = by * cx - bx * cy;
    if (f > 0) {
        if (d < 0 || d > f)
            return false;
    } else if (d > 0 || d < f) {
        return false;
    }
    float e = ax * cy - ay * cx;
    return f > 0 ? (e >= 0 && e <= f) : (e <= 0 && e >= f);
}

// a + r / 32767 x (b - a) with the next value r of the generator.
inline float randomFloat(platform::sys::Random& generator, float a, float b)
{
    return a + static_cast<float>(generator.next()) / 32767.0f * (b - a);
}
// The same from the shared project generator.
inline float randomFloat(float a, float b)
{
    return randomFloat(platform::sys::projectRandom(), a, b);
}

// int(x) truncating toward zero, with out-of-range values held at the int limits and NaN as 0,
// so that a wild value read from a file cannot make the conversion undefined.
inline int truncToInt(float x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483520.0f)
        return INT_MAX;
    if (x <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(x);
}

} // namespace coursemath
