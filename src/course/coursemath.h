#pragma once
// Small numeric helpers of the course model.
//
// floatMin and floatMax belong here; the random draw is a local copy of the foundation's
// randomFloat (with a generator of the caller's choice for draws that must not disturb others).

#include "foundation/mathutil.h"
#include "platform/sys/random.h"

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
