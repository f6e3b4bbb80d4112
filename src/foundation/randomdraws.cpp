/*
 * Turns raw generator values into ranges, flips and letters, and folds the clock into a seed.
 */
#include "foundation/randomdraws.h"

#include "foundation/ascii.h"

#include <chrono>

namespace sys = platform::sys;

float randomFloat(float a, float b)
{
    return randomFloat(sys::projectRandom(), a, b);
}

float randomFloat(sys::Random& generator, float a, float b)
{
    return a + float(generator.next()) / float(sys::kRandomMax) * (b - a);
}

bool coinFlip() { return (sys::nextRandom() & 1) != 0; }

std::string randomLetters(int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        char letter = char('a' + sys::nextRandom() % 26);
        // Each letter takes two draws, letter then case, so five letters advance the shared
        // generator by ten.
        out += coinFlip() ? ascii::upper(letter) : letter;
    }
    return out;
}

uint32_t randomSeed()
{
    auto ticks = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return uint32_t(ticks ^ (ticks >> 32));
}
