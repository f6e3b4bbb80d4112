/*
 * Stateless helpers for step rounding, bit handling and float comparison; the rounding functions
 * return the value unchanged when the step is not positive, so no division by zero can occur.
 */
#include "foundation/bits.h"

#include <bit>
#include <cmath>
#include <utility>

void swapInts(int& a, int& b) { std::swap(a, b); }

int bitCount(uint32_t value) { return std::popcount(value); }

int roundUpTo(int value, int step)
{
    if (step <= 0) return value;
    int rest = value % step;
    if (rest == 0) return value;
    // The remainder takes the sign of value, so the two sides differ: with step 4, 5 gives 5 + (4
    // - 1) = 8 and -5 gives -5 - (-1) = -4.
    return rest > 0 ? value + (step - rest) : value - rest;
}

int roundUp4(int value) { return roundUpTo(value, 4); }

float roundFloatUpTo(float x, float step)
{
    return step > 0 ? std::ceil(x / step) * step : x;
}

float roundToNearestStep(float x, float step)
{
    // Halves go upwards, also below zero: with step 1, 2.5 gives 3 and -2.5 gives -2.
    return step > 0 ? std::floor(x / step + 0.5f) * step : x;
}

bool isOdd(int n) { return n % 2 != 0; }

void swapBytes32(uint32_t& value)
{
    value = (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
}

void reverseBits(uint8_t& byte)
{
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (byte & (1u << i)) out = uint8_t(out | (0x80u >> i));
    byte = out;
}

bool testBit(uint8_t value, int bit) { return bit >= 0 && bit < 8 && (value >> bit) & 1; }

bool floatEquals(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

int compareFloats(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }

int sign(float x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }
