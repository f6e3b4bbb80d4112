#pragma once
// Short sounds played from memory (key clicks, the information beep). Playing never waits: the
// sound is handed to the audio device and the call returns. A new sound replaces one still
// playing. Without a usable audio device the sound is dropped silently.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

// Plays a RIFF WAVE (PCM) held in memory. False when it could not be played.
bool playWave(const void* data, size_t size);

// The system's information sound.
void beep();

// Sounds asked for since start-up, played or not (for tests and diagnostics).
uint64_t soundsRequested();

// Builds a mono 8-bit PCM RIFF WAVE around the given samples (128 = silence).
std::vector<uint8_t> makeWave8(const std::vector<uint8_t>& samples, uint32_t sampleRate);

} // namespace platform::audio
