#include "platform/audio/sound.h"

#include "platform/sys/endian.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace platform::audio {
namespace {

namespace le = platform::sys::le;

std::atomic<uint64_t> g_requested{0};

// One output device, opened on first use with the format of the first sound and reopened when a
// sound of another format comes.
struct Output {
    std::mutex mutex;
    bool triedInit = false;
    bool ready = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec format{};

    bool init()
    {
        if (!triedInit) {
            triedInit = true;
            ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        return ready;
    }

    bool open(const SDL_AudioSpec& wanted)
    {
        if (device != 0 && wanted.freq == format.freq && wanted.format == format.format && wanted.channels == format.channels)
            return true;
        if (device != 0)
            SDL_CloseAudioDevice(device);
        format = wanted;
        format.callback = nullptr;
        device = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
        return device != 0;
    }
};

Output& output()
{
    static Output out;
    return out;
}

} // namespace

std::vector<uint8_t> makeWave8(const std::vector<uint8_t>& samples, uint32_t sampleRate)
{
    constexpr size_t kHeader = 44;
    const uint32_t n = static_cast<uint32_t>(samples.size());
    std::vector<uint8_t> w(kHeader + n);
    uint8_t* p = w.data();
    std::memcpy(p, "RIFF", 4);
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
    g_requested.fetch_add(1, std::memory_order_relaxed);
    Output& out = output();
    std::lock_guard lock(out.mutex);
    if (!out.init())
        return false;
    SDL_AudioSpec format{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &format, &buffer, &length))
        return false;
    bool ok = out.open(format);
    if (ok) {
        SDL_ClearQueuedAudio(out.device);
        ok = SDL_QueueAudio(out.device, buffer, length) == 0;
        SDL_PauseAudioDevice(out.device, 0);
    }
    SDL_FreeWAV(buffer);
    return ok;
}

void beep()
{
    // 880 Hz for 120 ms with a soft start and end.
    static const std::vector<uint8_t> wave = [] {
        constexpr uint32_t rate = 11025;
        constexpr int n = rate * 120 / 1000;
        std::vector<uint8_t> s(n);
        for (int i = 0; i < n; ++i) {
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

} // namespace platform::audio
