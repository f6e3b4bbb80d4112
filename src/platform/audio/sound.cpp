/*
 * Keeps one SDL output open and mixes at most one converted sound over a ring of queued music.
 * Calling threads decode and convert before they take the device lock, then swap or copy the
 * samples in under it, while SDL's audio thread pulls them out in the callback. Two locks divide
 * the state: the mutex covers opening and the record of the last sound, the device lock covers the
 * sample buffers and their positions. Whatever touches the buffers goes through open() first,
 * because the device lock needs a device.
 */
#include "platform/audio/sound.h"

#include "platform/sys/endian.h"
#include "platform/sys/files.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace platform::audio {
namespace {

namespace le = platform::sys::le;

// A plain tally that orders no other data, so relaxed atomic access is enough.
std::atomic<uint64_t> g_requested{0};

// The ring is counted in single samples, left and right separately: 352800 bytes give 176400
// samples.
constexpr size_t kMusicSamples = kMusicCapacity / sizeof(int16_t);

// The one output device. The sound and the music ring are read by SDL's audio thread in the
// callback; everything the callback reads is changed only with the device locked.
struct Output {
    std::mutex mutex; // opening, and the record of the last sound
    // Set before the attempt, so a failed opening is remembered and not tried again on each call.
    bool triedOpen = false;
    SDL_AudioDeviceID device = 0;
    SoundInfo last;

    std::vector<int16_t> sound;
    // Index of the next sample to mix; when it equals sound.size() no sound is playing.
    size_t soundPos = 0;
    std::vector<int16_t> music = std::vector<int16_t>(kMusicSamples);
    // The ring's oldest sample is at musicRead and musicCount samples follow it, wrapping at the
    // end. The write position is derived from the two.
    size_t musicRead = 0;
    size_t musicCount = 0;

    static void callback(void* self, Uint8* stream, int length)
    {
        static_cast<Output*>(self)->mix(reinterpret_cast<int16_t*>(stream), size_t(length) / sizeof(int16_t));
    }

    void mix(int16_t* out, size_t samples)
    {
        // The sum is formed in an int and clamped, so loud passages flatten instead of wrapping:
        // 30000 + 10000 gives 32767. When both sources have run out, v stays 0 and silence is
        // written; the stream must be filled in full either way.
        for (size_t i = 0; i < samples; ++i) {
            int v = 0;
            if (musicCount > 0) {
                v += music[musicRead];
                musicRead = (musicRead + 1) % kMusicSamples;
                --musicCount;
            }
            if (soundPos < sound.size()) {
                v += sound[soundPos++];
            }
            out[i] = int16_t(std::clamp(v, int(INT16_MIN), int(INT16_MAX)));
        }
    }

    // The device, opened on first use; 0 when there is none.
    SDL_AudioDeviceID open()
    {
        std::lock_guard lock(mutex);
        if (!triedOpen) {
            triedOpen = true;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                SDL_AudioSpec wanted{};
                wanted.freq = kOutputRate;
                wanted.format = AUDIO_S16SYS;
                wanted.channels = kOutputChannels;
                wanted.samples = 1024;
                wanted.callback = &Output::callback;
                wanted.userdata = this;
                // With no place for an obtained format and no allowed changes, SDL converts to the
                // hardware's format itself, so mix can rely on 16-bit stereo at kOutputRate.
                device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
                if (device != 0) {
                    // SDL opens a device paused; the callback does not run until this call.
                    SDL_PauseAudioDevice(device, 0);
                }
            }
        }
        return device;
    }
};

Output& output()
{
    // Never destroyed: SDL's audio thread may still be in the callback while the process ends.
    static Output* out = new Output;
    return *out;
}

// A WAVE's samples in the output's format; false when the bytes are not a WAVE SDL can read.
bool convert(const void* data, size_t size, std::vector<int16_t>& samples, SoundInfo& info)
{
    // SDL takes the size as an int, so a larger one would be cut by the cast below.
    if (size > size_t(INT_MAX)) {
        return false;
    }
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    // The 1 hands rw to SDL, which closes it on success and on failure alike.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &format, &buffer, &length)) {
        return false;
    }
    bool ok = false;
    SDL_AudioCVT cvt;
    // The result is negative for an unsupported conversion, 0 when the formats already match and 1
    // when work is needed, so 0 must pass too.
    if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS, kOutputChannels,
                          kOutputRate) >= 0) {
        // The conversion works in place in a buffer large enough for its widest step.
        std::vector<Uint8> work(size_t(length) * size_t(std::max(cvt.len_mult, 1)));
        if (length > 0) {
            std::memcpy(work.data(), buffer, length);
        }
        cvt.buf = work.data();
        cvt.len = int(length);
        if (SDL_ConvertAudio(&cvt) == 0) {
            samples.resize(size_t(cvt.len_cvt) / sizeof(int16_t));
            std::memcpy(samples.data(), work.data(), samples.size() * sizeof(int16_t));
            ok = true;
        }
    }
    // Filled even if the conversion failed, with outputBytes 0 then; playWave keeps it only after
    // success.
    info = {format.freq, format.channels, int(SDL_AUDIO_BITSIZE(format.format)), length,
            uint32_t(samples.size() * sizeof(int16_t))};
    SDL_FreeWAV(buffer);
    return ok;
}

// The output's music channel over the ring of Output.
class MusicChannel final : public PcmSink {
public:
    bool ready() override { return output().open() != 0; }

    size_t write(const uint8_t* data, size_t bytes) override
    {
        Output& out = output();
        SDL_AudioDeviceID device = out.open();
        if (device == 0) {
            return 0;
        }
        // Rounds down to whole frames so left and right cannot swap places: 10 bytes hold 2
        // frames, hence 4 samples, and 8 is returned at most.
        size_t samples = bytes / kOutputFrameBytes * (kOutputFrameBytes / sizeof(int16_t));
        SDL_LockAudioDevice(device);
        // The free space is measured under the lock, since the callback lowers musicCount. A full
        // ring gives 0 samples, and the caller has to offer the rest again.
        samples = std::min(samples, kMusicSamples - out.musicCount);
        // With musicRead at 176000 and 1000 samples waiting, writing starts at 177000 - 176400 =
        // 600.
        size_t at = (out.musicRead + out.musicCount) % kMusicSamples;
        for (size_t i = 0; i < samples; ++i) {
            out.music[(at + i) % kMusicSamples] = le::read<int16_t>(data + i * sizeof(int16_t));
        }
        out.musicCount += samples;
        SDL_UnlockAudioDevice(device);
        return samples * sizeof(int16_t);
    }

    size_t buffered() override
    {
        Output& out = output();
        SDL_AudioDeviceID device = out.open();
        if (device == 0) {
            return 0;
        }
        SDL_LockAudioDevice(device);
        size_t bytes = out.musicCount * sizeof(int16_t);
        SDL_UnlockAudioDevice(device);
        return bytes;
    }

    void clear() override
    {
        Output& out = output();
        if (SDL_AudioDeviceID device = out.open()) {
            SDL_LockAudioDevice(device);
            // The samples stay in the ring but no longer count; the next write begins at musicRead
            // and overwrites them.
            out.musicCount = 0;
            SDL_UnlockAudioDevice(device);
        }
    }
};

} // namespace

std::vector<uint8_t> makeWave8(const std::vector<uint8_t>& samples, uint32_t sampleRate)
{
    constexpr size_t kHeader = 44;
    const uint32_t n = static_cast<uint32_t>(samples.size());
    std::vector<uint8_t> w(kHeader + n);
    uint8_t* p = w.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8, plus the samples.
    le::write<uint32_t>(p + 4, 36 + n);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    le::write<uint32_t>(p + 16, 16);
    le::write<uint16_t>(p + 20, 1);          // PCM
    le::write<uint16_t>(p + 22, 1);          // mono
    le::write<uint32_t>(p + 24, sampleRate);
    le::write<uint32_t>(p + 28, sampleRate); // bytes per second
    le::write<uint16_t>(p + 32, 1);          // block align
    le::write<uint16_t>(p + 34, 8);          // bits per sample
    std::memcpy(p + 36, "data", 4);
    le::write<uint32_t>(p + 40, n);
    if (n)
        std::memcpy(p + kHeader, samples.data(), n);
    return w;
}

bool playWave(const void* data, size_t size)
{
    // Counted before anything can fail, so dropped sounds are included.
    g_requested.fetch_add(1, std::memory_order_relaxed);
    Output& out = output();
    SDL_AudioDeviceID device = out.open();
    if (device == 0) {
        return false;
    }
    std::vector<int16_t> samples;
    SoundInfo info;
    // Decoding happens before the device lock is taken, so a long sound does not hold up the audio
    // thread.
    if (!convert(data, size, samples, info)) {
        return false;
    }
    {
        std::lock_guard lock(out.mutex);
        out.last = info;
    }
    // The sound it replaces is freed here, after the device is unlocked.
    SDL_LockAudioDevice(device);
    // A swap takes the same short time for any length of sound, which keeps the callback's wait
    // small.
    out.sound.swap(samples);
    out.soundPos = 0;
    SDL_UnlockAudioDevice(device);
    return true;
}

bool playWaveFile(const std::string& path)
{
    std::string bytes;
    if (!platform::sys::readFile(path, bytes)) {
        // playWave is not reached on this path, so the request is counted here instead.
        g_requested.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return playWave(bytes.data(), bytes.size());
}

void stopSound()
{
    Output& out = output();
    if (SDL_AudioDeviceID device = out.open()) {
        SDL_LockAudioDevice(device);
        // Moving to the end makes mix skip the sound; its memory is kept until the next sound
        // replaces it.
        out.soundPos = out.sound.size();
        SDL_UnlockAudioDevice(device);
    }
}

void beep()
{
    // 880 Hz for 120 ms with a soft start and end.
    static const std::vector<uint8_t> wave = [] {
        constexpr uint32_t rate = 11025;
        constexpr int n = rate * 120 / 1000;
        std::vector<uint8_t> s(n);
        for (int i = 0; i < n; ++i) {
            // The envelope rises over the first 80 samples and falls over the last 80, which
            // avoids clicks. At i = 40 it is 0.5, so the swing around 128 is at most 30 instead of
            // 60.
            double envelope = std::min(1.0, std::min(i, n - i) / 80.0);
            double v = std::sin(2 * std::numbers::pi * 880.0 * i / rate) * 60.0 * envelope;
            s[i] = static_cast<uint8_t>(128 + std::lround(v));
        }
        return makeWave8(s, rate);
    }();
    playWave(wave.data(), wave.size());
}

uint64_t soundsRequested()
{
    return g_requested.load(std::memory_order_relaxed);
}

SoundInfo lastSound()
{
    Output& out = output();
    std::lock_guard lock(out.mutex);
    return out.last;
}

PcmSink& musicChannel()
{
    static MusicChannel channel;
    return channel;
}

} // namespace platform::audio
