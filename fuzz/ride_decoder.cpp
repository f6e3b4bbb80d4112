// Feeds arbitrary bytes to the ergometer decoder as a stream of checked packets, with the brake
// controller, stroke analyser and heart-rate detector behind it, as the link would after a noisy
// line: every packet decodes without reading outside its buffers, and the brake command stays a
// 10-bit value.

#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"
#include "ride/dynavordecoder.h"
#include "ride/physics.h"
#include "ride/user.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class SilentBoxes : public platform::ui::MessageBoxService {
public:
    platform::ui::Answer show(const platform::ui::MessageBoxRequest&) override { return platform::ui::Answer::Ok; }
};

struct Model {
    std::unique_ptr<Bike> bike;
    User user;
    std::unique_ptr<Physics> physics;
    std::unique_ptr<dynavorDecoder> decoder;
};

Model& model()
{
    static Model* m = [] {
        static SilentBoxes boxes;
        platform::ui::setMessageBoxService(&boxes);
        static char folder[] = "/tmp/fuzz_ride_decoder.XXXXXX";
        if (mkdtemp(folder))
            platform::sys::setCurrentFolder(folder);
        auto* built = new Model;
        built->bike = std::make_unique<Bike>(0);
        built->physics = std::make_unique<Physics>(built->bike.get(), 150, 1.0);
        built->decoder =
            std::make_unique<dynavorDecoder>(built->bike.get(), built->physics.get(), nullptr, &built->user, 0);
        built->decoder->m_Running = true;
        built->physics->StartClock();
        built->physics->m_Paused = false;
        return built;
    }();
    return *m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Model& m = model();
    for (size_t at = 0; at + DynavorPacket::kSize <= size; at += DynavorPacket::kSize) {
        DynavorPacket p;
        for (size_t i = 0; i < DynavorPacket::kSize; ++i)
            p[i] = data[at + i];
        p[0] |= 0x80; // the framer only passes packets that start with a sync byte
        m.decoder->Decode(p, 0);
        if (m.physics->m_Command > Physics::kMaxCommand)
            __builtin_trap();
    }
    return 0;
}
