#pragma once
// Small numbers and bits: rounding to steps, bit counts and swaps, float comparisons.

#include <cstdint>

void swapInts(int& a, int& b);
int bitCount(uint32_t value);
int roundUpTo(int value, int step); // the next multiple of step at or above value (step > 0)
int roundUp4(int value);
float roundFloatUpTo(float x, float step);
float roundToNearestStep(float x, float step);
bool isOdd(int n);
void swapBytes32(uint32_t& value);
void reverseBits(uint8_t& byte);
bool testBit(uint8_t value, int bit);
bool floatEquals(float a, float b, float tolerance);
int compareFloats(float a, float b); // -1, 0 or 1
int sign(float x);                   // -1, 0 or 1
