#pragma once
// What the scene benchmarks stand on: a headless OpenGL context with a 640x480 device, a temporary
// start folder holding the generated media (removed at the end), and the scene's device objects
// made and restored on the device. A benchmark's own scene derives from it, so that what it adds is
// gone before the device objects are deleted. Runs headless (SDL's offscreen driver when no video
// driver is chosen).

#include "mediagen/media/media.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/files.h"
#include "scene/d3dbase.h"
#include "scene/rider.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace benchsupport {

struct BenchScene {
    std::unique_ptr<platform::gfx::GlContext> context;
    std::unique_ptr<platform::gfx::Device> device;
    std::string folder;
    SceneContext scene;
    std::string error; // empty when the scene is ready

    // `name` names the temporary folder.
    explicit BenchScene(const std::string& name)
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = platform::gfx::GlContext::create({});
        device = context ? platform::gfx::Device::create(*context, 640, 480) : nullptr;
        std::string temp = "/tmp/" + name + "_XXXXXX";
        if (!device || !::mkdtemp(temp.data())) {
            error = "no OpenGL context or no temporary folder";
            return;
        }
        folder = temp;
        platform::sys::setCurrentFolder(folder);
        if (!mediagen::writeDataFolder(folder + "/Data", nullptr, &error)) {
            return;
        }
        D3DBase::InitDeviceObjectsAll(scene, device.get());
        D3DBase::RestoreDeviceObjectsAll(scene);
        scene.sortedTri = std::make_unique<SortedTri>(scene);
    }

    ~BenchScene()
    {
        scene.sortedTri.reset();
        D3DBase::DeleteDeviceObjectsAll(scene);
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    BenchScene(const BenchScene&) = delete;
    BenchScene& operator=(const BenchScene&) = delete;
};

// A rider of average build in a red jersey.
struct BenchProfile : RiderFigureSource {
    float GetHeight() const override { return 1.75f; }
    float GetWeight() const override { return 70.0f; }
    uint32_t GetColor() const override { return 0xFFE02020; }
    bool IsPacer() const override { return false; }
};

// The two generated rider figures the benchmarks ride with: the green and the female sheet.
inline void makeRiders(SceneContext& scene, const RiderFigureSource& profile, std::unique_ptr<Rider> (&riders)[2])
{
    RiderFigureLook look;
    look.skinColors = {0x00BED9F5, 0x00A5BCF4, 0x007F9CC8, 0x00517299, 0x00384064, 0x007FC4E6};
    riders[0] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallgrn.sac", look);
    riders[1] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallfem.sac", look);
}

} // namespace benchsupport
