#pragma once
// Sounds the program plays itself: a RIFF WAVE held in memory (the start sound) and the low beep.
// Neither waits: the sound is handed to the sound output and the call returns.

#include <cstddef>
#include <cstdint>

// Plays a RIFF WAVE of `size` bytes; false when it cannot be played.
bool playMemorySound(const uint8_t* sound, size_t size);

// A low tone: 150 Hz for 400 ms.
void lowBeep();
