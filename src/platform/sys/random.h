#pragma once
// The project's one random generator, with the rand()/srand() behaviour the program was tuned
// with: the 15-bit linear congruential generator (state * 214013 + 2531011, output bits 16..30),
// values 0..32767, seed 1 until seeded. The C library's rand() is never used: its sequence
// differs between libraries, and courses built from a seed must come out the same everywhere.

#include <cstddef>
#include <cstdint>

namespace platform::sys {

inline constexpr int kRandomMax = 32767;

class Random {
public:
    explicit Random(uint32_t seed = 1) : m_state(seed) {}
    void seed(uint32_t seed) { m_state = seed; }
    int next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fff);
    }

private:
    uint32_t m_state;
};

// The shared generator (GUI thread only, like the C library's).
Random& projectRandom();
inline int nextRandom() { return projectRandom().next(); }
inline void seedRandom(uint32_t seed) { projectRandom().seed(seed); }

// Unpredictable bytes from the operating system (salts and the like, never the project
// generator's reproducible sequence); false when the system gives none.
bool systemRandomBytes(void* buffer, size_t length);

} // namespace platform::sys
