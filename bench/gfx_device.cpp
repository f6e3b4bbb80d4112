// The graphics device drawing a frame of the transparent-triangle queue's size: 8192 blended,
// textured, pre-transformed triangles on a 640x480 back buffer, once as one draw call per
// triangle (the queue's pattern) and once as a single draw. Each frame ends with a read-back of
// one pixel, so the time covers the rendering itself. Runs headless (SDL's offscreen driver when
// no video driver is chosen).

#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace platform::gfx;

namespace {

constexpr int kTriangles = 8192;

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

struct Scene {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Device> device;
    std::unique_ptr<VertexBuffer> buffer;
    std::shared_ptr<Texture> texture;

    Scene()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = GlContext::create({});
        if (!context) {
            return;
        }
        device = Device::create(*context, 640, 480);
        buffer = device->createVertexBuffer(fvf::Screen, kTriangles * 3, vbcaps::WriteOnly);
        texture = device->createTexture(64, 64, Format::A8R8G8B8, 0);
        std::vector<uint32_t> pixels(64 * 64);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = (i % 7 == 0 ? 0x40000000u : 0xC0000000u) | uint32_t(i * 2654435761u >> 8);
        }
        texture->upload(pixels.data(), Format::A8R8G8B8, 256);
        Device& d = *device;
        d.setRenderState(RenderState::Lighting, 0);
        d.setRenderState(RenderState::CullMode, Cull::None);
        d.setRenderState(RenderState::AlphaBlendEnable, 1);
        d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d.setRenderState(RenderState::ZWriteEnable, 0);
        d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
        d.setTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
        d.setTextureStageState(0, TextureStageState::MinFilter, MinFilter::Linear);
        d.setTextureStageState(0, TextureStageState::MagFilter, MagFilter::Linear);
        d.setTexture(0, texture);
    }

    // Triangles of about 40 x 40 pixels spread over the screen.
    void fill()
    {
        void* data = nullptr;
        buffer->lock(lock::DiscardContents | lock::WriteOnly, &data);
        auto* v = static_cast<ScreenVertex*>(data);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int i = 0; i < kTriangles; ++i) {
            float x = next() * 600.0f, y = next() * 440.0f;
            uint32_t colour = 0x80000000u | (uint32_t(next() * 0xFFFFFF) & 0xFFFFFF);
            v[i * 3] = {x, y, 0.5f, 1.0f, colour, 0, 0};
            v[i * 3 + 1] = {x + 40, y, 0.5f, 1.0f, colour, 1, 0};
            v[i * 3 + 2] = {x, y + 40, 0.5f, 1.0f, colour, 0, 1};
        }
        buffer->unlock();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// Argument 1: one draw call per triangle; 0: one draw call for the frame.
void BM_TransparentTriangles(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.device) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    bool drawEach = state.range(0) != 0;
    for (auto _ : state) {
        s.device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f);
        s.fill();
        if (drawEach) {
            for (uint32_t i = 0; i < kTriangles; ++i) {
                s.device->drawPrimitiveVB(PrimitiveType::TriangleList, *s.buffer, i * 3, 3);
            }
        } else {
            s.device->drawPrimitiveVB(PrimitiveType::TriangleList, *s.buffer, 0, kTriangles * 3);
        }
        benchmark::DoNotOptimize(s.device->readPixel(320, 240));
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_TransparentTriangles)->ArgName("drawEach")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
