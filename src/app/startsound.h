#pragma once
// The sound the program plays when it has started: a RIFF WAVE of its own, built in (8-bit mono
// PCM at 11025 Hz, 826 sample bytes: a short rising two-note chime).

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kStartSoundSamples = 826;
extern const std::array<uint8_t, 44 + kStartSoundSamples> g_startSound;
