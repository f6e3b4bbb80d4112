#pragma once
// Small numeric helpers of the course model.
//
// floatMin and floatMax belong here; the foundation's helpers the course uses are named in the
// namespace so one using-directive brings them all.

#include "foundation/mathutil.h"
#include "foundation/randomdraws.h"

#include <climits>
#include <cmath>

inline float floatMin(float a, float b) { return a < b ? a : b; }
inline float floatMax(float a, float b) { return a > b ? a : b; }

namespace coursemath {

using ::kHalfPi;
using ::kPi;
using ::kTwoPi;
inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.2958f;

using ::fmodPositive;
using ::segmentsIntersect;
using ::wrapAngle;

using ::randomFloat;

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
