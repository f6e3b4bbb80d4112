/*
 * Passes the intro's video calls to the scene's player and its sound calls to the platform's audio
 * output, resolving file paths first. makeIntroMedia returns the object as an owned IntroMedia, so
 * callers never see the concrete class.
 */
#include "app/intromedia.h"

#include "platform/audio/sound.h"
#include "platform/sys/files.h"
#include "scene/video.h"

namespace {

// The scene's video player and the sound output.
class PlayerIntroMedia : public IntroMedia {
public:
    int Open(const char* path) override { return m_Video.Open(platform::sys::resolvePath(path).c_str()); }
    bool Start() override { return m_Video.Start(); }
    int NextFrame(Tex* target, platform::gfx::Device* device) override { return m_Video.NextFrame(target, device); }
    void Close() override { m_Video.Close(); }
    void PlaySound(const char* path) override { platform::audio::playWaveFile(platform::sys::resolvePath(path)); }
    void StopSound() override { platform::audio::stopSound(); }

private:
    Video m_Video;
};

} // namespace

std::unique_ptr<IntroMedia> makeIntroMedia()
{
    return std::make_unique<PlayerIntroMedia>();
}
