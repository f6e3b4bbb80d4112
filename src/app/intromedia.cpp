#include "app/intromedia.h"

namespace {

// Until the program has a video player, no video can be opened: the intro gives way to the
// title on its first tick, as it does for a missing file.
class NoIntroMedia : public IntroMedia {
public:
    int Open(const char*) override { return -1; }
    bool Start() override { return false; }
    int NextFrame(Tex*, platform::gfx::Device*) override { return -23; }
    void Close() override {}
    void PlaySound(const char*) override {}
    void StopSound() override {}
};

} // namespace

std::unique_ptr<IntroMedia> makeIntroMedia()
{
    return std::make_unique<NoIntroMedia>();
}
