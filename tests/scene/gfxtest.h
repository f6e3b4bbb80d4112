#pragma once
// Headless drawing for the scene tests: one hidden OpenGL context for the whole test program
// (Mesa's llvmpipe under SDL's offscreen driver), a fresh device per test, the program's vertex
// layouts and pixel helpers.

#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace gfxtest {

// The shared context; the first call creates it. Runs without a display: when no video driver
// was chosen, SDL's offscreen driver is. The context lives until the process ends: closing it at
// exit would unload the GL driver, whose own allocations would then look leaked.
inline platform::gfx::GlContext* context()
{
    static platform::gfx::GlContext* shared = [] {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        auto c = platform::gfx::GlContext::create({}, &error);
        if (!c) {
            ADD_FAILURE() << "no OpenGL context: " << error;
        }
        return c.release();
    }();
    return shared;
}

// A fixture with a device of kWidth x kHeight.
class DeviceTest : public ::testing::Test {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

protected:
    void SetUp() override
    {
        ASSERT_NE(context(), nullptr);
        std::string error;
        device = platform::gfx::Device::create(*context(), kWidth, kHeight, &error);
        ASSERT_NE(device, nullptr) << error;
    }

    std::unique_ptr<platform::gfx::Device> device;
};

// The program's vertex layouts.
struct ScreenVertex { // fvf::Screen
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct ColourVertex { // fvf::ScreenColour
    float x, y, z, rhw;
    uint32_t colour;
};
struct SceneVertex { // fvf::Scene
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct ModelVertex { // fvf::Model
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28 && sizeof(ColourVertex) == 20 && sizeof(SceneVertex) == 24 &&
              sizeof(ModelVertex) == 36);

inline int red(uint32_t c) { return int((c >> 16) & 255); }
inline int green(uint32_t c) { return int((c >> 8) & 255); }
inline int blue(uint32_t c) { return int(c & 255); }

// True when every channel of a is within `tolerance` of b's.
inline ::testing::AssertionResult near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16, 24}) {
        int d = int((a >> shift) & 255) - int((b >> shift) & 255);
        if (d > tolerance || d < -tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "%08X is not within %d of %08X", unsigned(a), tolerance, unsigned(b));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A rectangle of screen pixels as a 4-vertex strip, in one colour.
inline void drawRect(platform::gfx::Device& device, float x0, float y0, float x1, float y1, uint32_t colour,
                     float z = 0.5f)
{
    ColourVertex v[4] = {{x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x0, y1, z, 1, colour}, {x1, y1, z, 1, colour}};
    EXPECT_EQ(device.drawPrimitive(platform::gfx::PrimitiveType::TriangleStrip, platform::gfx::fvf::ScreenColour, v, 4),
              platform::gfx::kOk);
}

// A textured rectangle of screen pixels with texture coordinates 0..1 (or the given ones).
inline void drawTexturedRect(platform::gfx::Device& device, float x0, float y0, float x1, float y1,
                             uint32_t colour = 0xFFFFFFFF, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    ScreenVertex v[4] = {{x0, y0, 0.5f, 1, colour, u0, v0},
                         {x1, y0, 0.5f, 1, colour, u1, v0},
                         {x0, y1, 0.5f, 1, colour, u0, v1},
                         {x1, y1, 0.5f, 1, colour, u1, v1}};
    EXPECT_EQ(device.drawPrimitive(platform::gfx::PrimitiveType::TriangleStrip, platform::gfx::fvf::Screen, v, 4),
              platform::gfx::kOk);
}

} // namespace gfxtest
