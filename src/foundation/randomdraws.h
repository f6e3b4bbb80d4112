#pragma once
// Draws from the project's random generator (platform/sys/random.h): numbers in a range, coin
// flips, random letters, and a seed from the clock.

#include "platform/sys/random.h"

#include <cstdint>
#include <string>

// a + r / 32767 x (b - a) with r the next value (0..32767) of the project generator.
float randomFloat(float a, float b);
// The same from a generator of the caller's own, for draws that must not disturb the shared one.
float randomFloat(platform::sys::Random& generator, float a, float b);
bool coinFlip();
std::string randomLetters(int length); // letters of either case
// A generator seed from the high-resolution clock.
uint32_t randomSeed();
