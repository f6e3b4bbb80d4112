/*
 * Passes WAVE data in memory to the audio output, and builds the beep on its first use and keeps
 * it for later calls.
 */
#include "foundation/sounds.h"

#include "platform/audio/sound.h"

#include <cmath>
#include <algorithm>
#include <vector>

bool playMemorySound(const uint8_t* sound, size_t size)
{
    return sound && platform::audio::playWave(sound, size);
}

void lowBeep()
{
    // A square wave, softened at both ends so it does not click: 8-bit at 11025 Hz.
    static const std::vector<uint8_t> wave = [] {
        constexpr uint32_t rate = 11025;
        constexpr int frequency = 150, milliseconds = 400;
        // 11025 x 400 / 1000 = 4410 samples.
        constexpr int n = int(rate) * milliseconds / 1000;
        std::vector<uint8_t> s(n);
        for (int i = 0; i < n; ++i) {
            // Climbs from 0 to 1 over 110 samples, about 10 ms, and falls likewise at the end.
            const double envelope = std::min(1.0, std::min(i, n - 1 - i) / 110.0);
            // One period is 73.5 samples; at full envelope its halves lie at 178 and 78.
            const double phase = std::fmod(double(i) * frequency / rate, 1.0);
            s[size_t(i)] = uint8_t(128 + std::lround((phase < 0.5 ? 50.0 : -50.0) * envelope));
        }
        return platform::audio::makeWave8(s, rate);
    }();
    playMemorySound(wave.data(), wave.size());
}
