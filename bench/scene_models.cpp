// Two rider figures and the sky and landscape at 640x480, frame after frame as a ride draws
// them: the figures pedal and move ahead of a following camera, sway a little (so their view
// buckets change now and then), and the whole frame runs through the render-node walk as the
// application drives it (BeginFrame, RestorePending, Camera::Apply, the default states,
// FrameMoveAll, RenderAll) and ends with a read-back of one pixel. The benchmark runs 1000
// frames; its time is per frame, and the counter "decodes" is the pictures both figures decoded
// over the run (a figure decodes only when a pedal frame's view bucket changes).
// The media are the generated ones (mediagen), written to a temporary start folder. Runs headless
// (SDL's offscreen driver when no video driver is chosen).

#include "platform/gfx/device.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/landscape.h"
#include "scene/rider.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include "benchscene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace platform::gfx;

namespace {

constexpr int kFrames = 1000;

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

struct Ride : benchsupport::BenchScene {
    benchsupport::BenchProfile profile;
    Standard scenery;
    std::unique_ptr<Landscape> landscape;
    std::unique_ptr<Rider> riders[2];
    Camera camera;

    Ride() : BenchScene("scene_models")
    {
        if (!error.empty()) {
            return;
        }
        const char* names[5] = {".\\Data\\standard\\FarGround.tga", ".\\Data\\standard\\Back1.tga",
                                ".\\Data\\standard\\Back2.tga", ".\\Data\\standard\\Back3.tga",
                                ".\\Data\\standard\\Back4.tga"};
        for (int i = 0; i < 5; ++i) {
            scenery.textures[i] = scene.texManager.GetShared(names[i], 0, 0);
        }
        landscape = std::make_unique<Landscape>(scene, &scenery);
        benchsupport::makeRiders(scene, profile, riders);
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
