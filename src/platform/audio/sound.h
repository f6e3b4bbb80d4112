#pragma once
// Sounds played from memory or from WAVE files (key clicks, the information beep, the start sound,
// the intro's music) and the music channel that CD audio plays into, all through one SDL2 audio
// output in the CD's own format (44100 Hz, signed 16-bit, stereo). Each sound is converted to that
// format when it is played; the output mixes the sound over the music.
//
// Playing never waits: the sound is handed to the output and the call returns. A new sound
// replaces one still playing (the music plays on). Without a usable audio device the sound is
// dropped silently and the music channel reports that it cannot be heard.
//
// Safe from any thread; the output is opened on first use and lives as long as the process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

// Plays a RIFF WAVE (PCM) held in memory. False when it could not be played.
bool playWave(const void* data, size_t size);
// Plays a RIFF WAVE file. False when the file cannot be read or played (nothing plays then).
bool playWaveFile(const std::string& path);
// Stops the sound playing, if any; the music channel is left alone.
void stopSound();

// The system's information sound.
void beep();

// Sounds asked for since start-up, played or not (for tests and diagnostics).
uint64_t soundsRequested();

// The last sound handed to the output: its format as the WAVE gave it, the bytes of its samples,
// and the bytes it became in the output's format. All zero before the first.
struct SoundInfo {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    uint32_t bytes = 0;
    uint32_t outputBytes = 0;
};
SoundInfo lastSound();

// Builds a mono 8-bit PCM RIFF WAVE around the given samples (128 = silence).
std::vector<uint8_t> makeWave8(const std::vector<uint8_t>& samples, uint32_t sampleRate);

// The output's format: CD audio as it is stored.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;
inline constexpr int kOutputFrameBytes = 4; // one 16-bit sample per channel

// Somewhere PCM in the output's format goes to be heard, in order.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    // False when nothing written would be heard (no audio device): players refuse to play then.
    virtual bool ready() = 0;
    // Appends whole frames of PCM; returns the bytes taken (fewer when the sink is full).
    virtual size_t write(const uint8_t* data, size_t bytes) = 0;
    // Bytes written and not heard yet.
    virtual size_t buffered() = 0;
    // Drops everything not heard yet.
    virtual void clear() = 0;
};

// The output's music channel. It holds up to kMusicCapacity bytes.
inline constexpr size_t kMusicCapacity = size_t(kOutputRate) * kOutputFrameBytes * 2; // two seconds
PcmSink& musicChannel();

} // namespace platform::audio
