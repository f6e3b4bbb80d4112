// One frame of the ride's transparent pass at 640x480: 200 textured sprites and 7792 other
// blended triangles queued into the transparent triangle queue, which then holds its full 8192
// triangles, sorted far to near and drawn one draw call each. The frame runs through the
// render-node walk as the application drives it (BeginFrame, RestorePending, Camera::Apply,
// RenderAll) and ends with a read-back of one pixel, so the time covers the rendering itself.
// Runs headless (SDL's offscreen driver when no video driver is chosen).

#include "foundation/utils.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/files.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"
#include "scene/sprite.h"
#include "scene/tex.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform::gfx;

namespace {

constexpr int kSprites = 200;
constexpr int kTriangles = SortedTri::kCapacity - 2 * kSprites;

// The sprites' picture: 64 x 64 pixels of a colour ramp.
std::vector<uint32_t> spritePixels()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40);
        }
    }
    return pixels;
}

struct Frame {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Device> device;
    SceneContext scene;
    SortedTri* queue = nullptr;
    std::vector<std::unique_ptr<Sprite>> sprites;
    std::vector<SceneVertex> triangles; // kTriangles x 3
    Camera camera;
    Tex* texture = nullptr;

    Frame()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = GlContext::create({});
        if (!context) {
            return;
        }
        device = Device::create(*context, 640, 480);
        if (!device) {
            return;
        }
        D3DBase::InitDeviceObjectsAll(scene, device.get());
        D3DBase::RestoreDeviceObjectsAll(scene);
        char folder[] = "/tmp/scene_frame_XXXXXX";
        if (::mkdtemp(folder)) {
            const std::string file = std::string(folder) + "/tree.bmp";
            const std::vector<uint32_t> pixels = spritePixels();
            writeBmp(file, 64, 64, pixels.data());
            texture = scene.texManager.GetShared((std::string(folder) + "/tree.tga").c_str(), 0, 0);
            platform::sys::removeFile(file);
            ::rmdir(folder);
        }
        scene.sortedTri = std::make_unique<SortedTri>(scene);
        queue = scene.sortedTri.get();
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int i = 0; i < kSprites; ++i) {
            auto sprite = std::make_unique<Sprite>(scene);
            sprite->Setup(texture, next() * 60 - 30, 0, 5 + next() * 95, 4, 6, false, true);
            sprites.push_back(std::move(sprite));
        }
        for (int i = 0; i < kTriangles; ++i) {
            float x = next() * 80 - 40, y = next() * 20 - 5, z = 5 + next() * 95;
            uint32_t colour = 0x80000000u | (uint32_t(next() * 0xFFFFFF) & 0xFFFFFF);
            triangles.push_back({x, y + 1, z, colour, 0.5f, 0});
            triangles.push_back({x + 1, y, z, colour, 1, 1});
            triangles.push_back({x - 1, y, z, colour, 0, 1});
        }
        D3DBase::RestorePending(scene);
        Sprite::SetFadeDistances(scene, 250, 300);
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        camera.LookAt({0, 2, 0}, {0, 2, 10});
        Device& d = *device;
        d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d.setTextureStageState(0, TextureStageState::MinFilter, MinFilter::Linear);
        d.setTextureStageState(0, TextureStageState::MagFilter, MagFilter::Linear);
    }

    ~Frame()
    {
        sprites.clear();
        queue = nullptr;
        scene.sortedTri.reset();
        if (texture) {
            texture->Release();
        }
        D3DBase::DeleteDeviceObjectsAll(scene);
    }
};

Frame& frame()
{
    static Frame f; // lives to the end of the process, like the GL context it draws with
    return f;
}

void BM_TransparentFrame(benchmark::State& state)
{
    Frame& f = frame();
    if (!f.device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    if (!f.texture || !f.texture->GetSurface()) {
        state.SkipWithError("the sprites' texture did not load");
        return;
    }
    Device& d = *f.device;
    for (auto _ : state) {
        D3DBase::BeginFrame(f.scene);
        D3DBase::RestorePending(f.scene);
        d.clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f);
        f.camera.Apply(d);
        for (int i = 0; i < kTriangles; ++i) {
            const SceneVertex* t = &f.triangles[size_t(i) * 3];
            f.queue->AddTriangle(nullptr, t[0], t[1], t[2], false, 0.0f);
        }
        D3DBase::RenderAll(f.scene, &f.camera, 0);
        benchmark::DoNotOptimize(d.readPixel(320, 240));
    }
    state.SetItemsProcessed(state.iterations() * SortedTri::kCapacity);
}
BENCHMARK(BM_TransparentFrame)->Unit(benchmark::kMillisecond);

} // namespace
