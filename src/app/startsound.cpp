#include "app/startsound.h"

namespace {

constexpr uint32_t kRate = 11025;

constexpr void put32(std::array<uint8_t, 44 + kStartSoundSamples>& w, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) {
        w[at + i] = uint8_t(v >> (8 * i));
    }
}

constexpr void putText(std::array<uint8_t, 44 + kStartSoundSamples>& w, size_t at, const char* text)
{
    for (size_t i = 0; text[i]; ++i) {
        w[at + i] = uint8_t(text[i]);
    }
}

// Two notes (E6, then A6) of a triangle wave, each dying away, worked out in whole numbers so the
// sound is made by the compiler.
constexpr std::array<uint8_t, 44 + kStartSoundSamples> makeStartSound()
{
    std::array<uint8_t, 44 + kStartSoundSamples> w{};
    putText(w, 0, "RIFF");
    put32(w, 4, 36 + kStartSoundSamples);
    putText(w, 8, "WAVEfmt ");
    put32(w, 16, 16);
    w[20] = 1; // PCM
    w[22] = 1; // mono
    put32(w, 24, kRate);
    put32(w, 28, kRate); // bytes per second
    w[32] = 1;           // block align
    w[34] = 8;           // bits per sample
    putText(w, 36, "data");
    put32(w, 40, kStartSoundSamples);

    constexpr size_t half = kStartSoundSamples / 2;
    uint32_t phase = 0; // 16-bit fraction of a period
    for (size_t i = 0; i < kStartSoundSamples; ++i) {
        const bool second = i >= half;
        const uint32_t frequency = second ? 1760 : 1319;
        phase = (phase + frequency * 65536 / kRate) & 0xFFFF;
        // Triangle from -32768 to 32767.
        const int32_t triangle = phase < 32768 ? int32_t(phase) * 2 - 32768 : 32767 - (int32_t(phase) - 32768) * 2;
        // Each note starts loud and fades to nothing by its end.
        const size_t into = second ? i - half : i;
        const int32_t envelope = int32_t(half - into); // half .. 1
        const int32_t amplitude = 90 * envelope / int32_t(half);
        w[44 + i] = uint8_t(128 + triangle * amplitude / 32768);
    }
    return w;
}

} // namespace

const std::array<uint8_t, 44 + kStartSoundSamples> g_startSound = makeStartSound();
