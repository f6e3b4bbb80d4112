// Two rider figures and the sky and landscape at 640x480, frame after frame as a ride draws
// them: the figures pedal and move ahead of a following camera, sway a little (so their view
// buckets change now and then), and the whole frame runs through the render-node walk as the
// application drives it (BeginFrame, RestorePending, Camera::Apply, the default states,
// FrameMoveAll, RenderAll) and ends with a read-back of one pixel. The benchmark runs 1000
// frames; its time is per frame, and the counter "decodes" is the pictures both figures decoded
// over the run (a figure decodes only when a pedal frame's view bucket changes).
// The media are the generated ones (mediagen), written to a temporary start folder. Runs headless
// (SDL's offscreen driver when no video driver is chosen).

#include "mediagen/media/media.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/files.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/landscape.h"
#include "scene/rider.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform::gfx;

namespace {

constexpr int kFrames = 1000;

struct Profile : RiderFigureSource {
    float GetHeight() const override { return 1.75f; }
    float GetWeight() const override { return 70.0f; }
    uint32_t GetColor() const override { return 0xFFE02020; }
    bool IsPacer() const override { return false; }
};

struct Standard : LandscapeScenery {
    Tex* textures[5] = {};
    void GetSkyColor(int& r, int& g, int& b) const override
    {
        r = 94;
        g = 148;
        b = 250;
    }
    float GetTexU() const override { return 20.0f; }
    Tex* GetSceneTexture(int slot) const override { return textures[slot - kFarGround]; }
};

struct Ride {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Device> device;
    std::string folder;
    SceneContext scene;
    Profile profile;
    Standard scenery;
    std::unique_ptr<Landscape> landscape;
    std::unique_ptr<Rider> riders[2];
    Camera camera;
    std::string error;

    Ride()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = GlContext::create({});
        device = context ? Device::create(*context, 640, 480) : nullptr;
        char temp[] = "/tmp/scene_models_XXXXXX";
        if (!device || !::mkdtemp(temp)) {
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
        const char* names[5] = {".\\Data\\standard\\FarGround.tga", ".\\Data\\standard\\Back1.tga",
                                ".\\Data\\standard\\Back2.tga", ".\\Data\\standard\\Back3.tga",
                                ".\\Data\\standard\\Back4.tga"};
        for (int i = 0; i < 5; ++i) {
            scenery.textures[i] = scene.texManager.GetShared(names[i], 0, 0);
        }
        landscape = std::make_unique<Landscape>(scene, &scenery);
        RiderFigureLook look;
        look.skinColors = {0x00BED9F5, 0x00A5BCF4, 0x007F9CC8, 0x00517299, 0x00384064, 0x007FC4E6};
        riders[0] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallgrn.sac", look);
        riders[1] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallfem.sac", look);
        for (auto& r : riders) {
            r->SetJerseyColor(profile.GetColor());
            r->SetSkinIndex(2);
            r->ApplySkinTone();
        }
        Sprite::SetFadeDistances(scene, 250, 300);
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        D3DBase::RestorePending(scene);
        if (!riders[0]->HasFrameData() || !riders[1]->HasFrameData()) {
            error = "the rider sheets did not load";
        }
    }

    // Frame n of the ride: the riders 4 and 7 m ahead, pedalling at about 90 rpm, swaying.
    void step(int n)
    {
        const float z = float(n) * 0.3f;
        const float sway = 0.25f * std::sin(float(n) * 0.02f);
        riders[0]->SetPositionXYZ(-0.5f + sway, 0, z + 4);
        riders[1]->SetPositionXYZ(0.6f - sway, 0, z + 7);
        for (auto& r : riders) {
            r->SetHeading(0.05f * std::sin(float(n) * 0.013f));
            r->AdvancePedalPhase(0.9f);
        }
        camera.LookAt({0, 1.3f, z}, {0, 1.0f, z + 10});
    }

    ~Ride()
    {
        for (auto& r : riders) {
            r.reset();
        }
        landscape.reset();
        for (Tex* t : scenery.textures) {
            if (t) {
                t->Release();
            }
        }
        scene.sortedTri.reset();
        D3DBase::DeleteDeviceObjectsAll(scene);
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

Ride& ride()
{
    static Ride r; // lives to the end of the process, like the GL context it draws with
    return r;
}

void BM_RidersAndLandscape(benchmark::State& state)
{
    Ride& r = ride();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    Device& d = *r.device;
    const int decodesBefore = r.riders[0]->GetDecodeCount() + r.riders[1]->GetDecodeCount();
    int n = 0;
    for (auto _ : state) {
        r.step(n++);
        D3DBase::BeginFrame(r.scene);
        D3DBase::RestorePending(r.scene);
        d.clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f);
        r.camera.Apply(d);
        ApplyDefaultRenderStates(d);
        D3DBase::FrameMoveAll(r.scene, 33, 0);
        D3DBase::RenderAll(r.scene, &r.camera, 0);
        benchmark::DoNotOptimize(d.readPixel(320, 240));
    }
    state.counters["decodes"] =
        double(r.riders[0]->GetDecodeCount() + r.riders[1]->GetDecodeCount() - decodesBefore);
}
BENCHMARK(BM_RidersAndLandscape)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

} // namespace
