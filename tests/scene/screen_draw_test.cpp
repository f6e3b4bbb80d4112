// Screen-space drawing: the 2D primitives on the 640 x 480 virtual screen scaled to the back
// buffer, read back pixel by pixel, and the shared vertex buffer's lock rules.

#include "scenetest.h"

#include "scene/d3dbase.h"
#include "scene/screendraw.h"
#include "scene/tex.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <utility>

using gfxtest::near;
using scenetest::SceneTest;

namespace {

// Each screen-space test starts on a fresh black target, draws through the static functions of
// D3DBase and then reads back chosen pixels just inside and just outside the expected shape. The
// parameterised fixture repeats the geometry checks at scale 1 and at scale 1.6, while the fixed
// 640 x 480 one covers blending, refused counts, a device whose objects are gone and the vertex
// buffer. The buffer test walks through a sequence of locks in which each expected start depends
// on the locks before it. The last two tests check plain arithmetic and need no device.
struct Size {
    int width, height;
};

class ScreenDraw : public SceneTest, public ::testing::WithParamInterface<Size> {
protected:
    ScreenDraw() : SceneTest(GetParam().width, GetParam().height) {}
    // Truncates to the pixel holding the scaled point, so the expected places follow the scale
    // factors of the running scene: 110 becomes 110 or 176.
    int px(float x) const { return int(x * scene.scaleX); }
    int py(float y) const { return int(y * scene.scaleY); }
};

class ScreenDraw640 : public SceneTest {};

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

} // namespace

INSTANTIATE_TEST_SUITE_P(BackBuffers, ScreenDraw, ::testing::Values(Size{640, 480}, Size{1024, 768}),
                         [](const auto& info) {
                             // The size becomes the test's name suffix, such as 640x480;
                             // googletest accepts only letters, digits and underscores there.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_P(ScreenDraw, RectanglesCoverTheScaledPixels)
{
    D3DBase::DrawRect(scene, 10, 20, 110, 70, kRed);
    // 640 x 480: x 10..109, y 20..69; 1024 x 768: x 16..175, y 32..111.
    const int x0 = px(10), y0 = py(20), x1 = px(110), y1 = py(70);
    // px and py use the scene's own scale factors, so fixed numbers are compared too; a wrong
    // scale would otherwise shift drawing and expectation alike.
    if (GetParam().width == 1024) {
        EXPECT_EQ(std::make_pair(x0, x1), std::make_pair(16, 176));
        EXPECT_EQ(std::make_pair(y0, y1), std::make_pair(32, 112));
    }
    for (auto [x, y] : {std::pair{x0, y0}, {x1 - 1, y0}, {x0, y1 - 1}, {x1 - 1, y1 - 1}}) {
        EXPECT_EQ(pixel(x, y), kRed) << x << "," << y;
    }
    // The right and bottom edges are exclusive: x1 and y1 are the first column and row left black.
    for (auto [x, y] : {std::pair{x0 - 1, y0}, {x1, y0}, {x0, y0 - 1}, {x0, y1}}) {
        EXPECT_EQ(pixel(x, y), kBlack) << x << "," << y;
    }
}

TEST_P(ScreenDraw, GradientsRunFromTheTopColourToTheBottomColour)
{
    D3DBase::DrawGradientRect(scene, 0, 0, 640, 480, 0xFF0000FF, 0xFF00FF00);
    EXPECT_TRUE(near(pixel(5, 0), 0xFF0000FF, 2));
    EXPECT_TRUE(near(pixel(5, py(480) - 1), 0xFF00FF00, 2));
    // Halfway down, each channel is near 127.5; the tolerance covers rounding and the half-row
    // offset of a pixel's centre.
    EXPECT_TRUE(near(pixel(5, py(240)), 0xFF008080, 3));
}

TEST_P(ScreenDraw, LinesCirclesAndDiscsLandOnTheirScaledPlaces)
{
    D3DBase::DrawLine(scene, 10, 30, 100, 30, kWhite);
    EXPECT_EQ(pixel(px(50), py(30)), kWhite);
    EXPECT_EQ(pixel(px(50), py(30) + 2), kBlack);

    // Four segments make a closed diamond through (cx +- r, cy) and (cx, cy +- r).
    D3DBase::DrawCircle(scene, 200, 200, 40, 4, kWhite);
    // The radius takes the smaller scale, and both sizes scale their axes equally, so 40 becomes
    // 40 or 64.
    const float r = 40 * std::min(scene.scaleX, scene.scaleY);
    const int cx = px(200), cy = py(200);
    EXPECT_EQ(pixel(cx, cy), kBlack) << "a circle is not filled";
    // The middle of a diamond edge lies half a radius from the centre on both axes: at 640 x 480
    // that is (220, 220), between (240, 200) and (200, 240).
    EXPECT_EQ(pixel(cx + int(r / 2), cy + int(r / 2)), kWhite) << "edge from angle 0 to 90 degrees";
    EXPECT_EQ(pixel(cx - int(r / 2), cy - int(r / 2)), kWhite) << "edge from 180 to 270 degrees";
    EXPECT_EQ(pixel(cx + int(r / 2), cy - int(r / 2)), kWhite) << "the closing edge back to angle 0";

    D3DBase::DrawDisc(scene, 400, 200, 40, 16, 0xFF00FF00, 0xFF0000FF);
    EXPECT_TRUE(near(pixel(px(400), py(200)), 0xFF0000FF, 8)) << "the centre in its own colour";
    // Two pixels inside a rim of radius 40 the centre colour still counts for about 2/40, or 13 of
    // 255, hence the wide tolerance.
    EXPECT_TRUE(near(pixel(px(400) + int(r) - 2, py(200)), 0xFF00FF00, 24)) << "the rim colour at the rim";
    EXPECT_EQ(pixel(px(400) + int(r) + 2, py(200)), kBlack);

    // The count passed is of points, not floats: three x, y pairs give one horizontal and one
    // vertical segment, each probed at its middle.
    const float points[] = {300, 400, 350, 400, 350, 450};
    D3DBase::DrawPolyline(scene, 3, points, kRed);
    EXPECT_EQ(pixel(px(325), py(400)), kRed);
    EXPECT_EQ(pixel(px(350), py(425)), kRed);
}

TEST_F(ScreenDraw640, DiscsAndCirclesWithoutSegmentsDrawNothing)
{
    // 5000 segments are more than the 4096 vertices the shared buffer grants in one lock.
    for (int segments : {0, -3, 5000}) {
        D3DBase::DrawDisc(scene, 320, 240, 100, segments, kWhite, kWhite);
        D3DBase::DrawCircle(scene, 320, 240, 100, segments, kWhite);
    }
    const float points[] = {0, 0};
    D3DBase::DrawPolyline(scene, 1, points, kWhite);
    D3DBase::DrawPolyline(scene, -1, points, kWhite);
    // The whole target is scanned because a stray primitive could land anywhere; ASSERT stops at
    // the first wrong pixel instead of reporting thousands.
    for (uint32_t p : device->readPixels(0, 0, 640, 480)) {
        ASSERT_EQ(p, kBlack);
    }
}

TEST_F(ScreenDraw640, TexturedQuadsBlendByTheTextureAlphaUnlessToldNot)
{
    testsupport::TempDir dir;
    dir.write("Data/half.dds", scenetest::ddsFile(4, 4, std::vector<uint32_t>(16, 0x80FF0000)));
    // The texture is asked for by a .tga name although the file written is a .dds, so the lookup
    // has to find the DDS file.
    Tex* half = scene.texManager.GetShared(".\\Data\\half.tga", 1, 0);
    ASSERT_NE(half->GetSurface(), nullptr);
    clear(kWhite);

    TexturedQuad quad{10, 10, 50, 50, kWhite, half, 0, 0, 1, 1, true};
    D3DBase::DrawTexturedQuad(scene, quad);
    // Alpha 0x80 leaves 127/255 of the white, so green and blue fall to 0x7F while red stays full.
    EXPECT_TRUE(near(pixel(30, 30), 0xFFFF7F7F, 2)) << "half red over white";

    quad.x0 = 60;
    quad.x1 = 100;
    quad.blend = false;
    D3DBase::DrawTexturedQuad(scene, quad);
    EXPECT_EQ(pixel(80, 30), kRed) << "blending off for this quad";
    EXPECT_EQ(device->renderState(platform::gfx::RenderState::AlphaBlendEnable), 0u) << "and left off";

    // The next primitive applies its state block, which blends again.
    D3DBase::DrawRect(scene, 110, 10, 150, 50, 0x80000000);
    EXPECT_TRUE(near(pixel(130, 30), 0xFF7F7F7F, 2));

    // Pixel coordinates are not scaled; a null texture draws the vertex colour.
    quad = {200, 10, 240, 50, 0xFF00FF00, nullptr, 0, 0, 1, 1, true};
    D3DBase::DrawTexturedQuadPixels(scene, quad);
    EXPECT_EQ(pixel(220, 30), 0xFF00FF00u);
    half->Release();
}

TEST_F(ScreenDraw640, PrimitivesDrawNothingWithoutTheDevice)
{
    // Only the device's objects are dropped; the device itself stays, so its black target can
    // still be read.
    D3DBase::InvalidateDeviceObjectsAll(scene);
    D3DBase::DrawRect(scene, 0, 0, 640, 480, kWhite);
    D3DBase::DrawCircle(scene, 320, 240, 100, 8, kWhite);
    TexturedQuad quad{0, 0, 640, 480, kWhite, nullptr, 0, 0, 1, 1, true};
    D3DBase::DrawTexturedQuad(scene, quad);
    EXPECT_EQ(pixel(320, 240), kBlack);
}

TEST_F(ScreenDraw640, TheSharedBufferHandsOutRunsAndStartsAfreshWhenAskedOrFull)
{
    ASSERT_NE(scene.dynamicVB, nullptr);
    // The odd start value shows that Lock writes the position, since 0 is expected next.
    uint32_t first = 99;
    EXPECT_NE(scene.dynamicVB->Lock(4096, first), nullptr) << "the whole capacity";
    EXPECT_EQ(first, 0u);
    scene.dynamicVB->Unlock();
    // One vertex over the capacity is refused with null, so there is no lock to release here.
    EXPECT_EQ(scene.dynamicVB->Lock(4097, first), nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_NE(scene.dynamicVB->Lock(10, first), nullptr);
    scene.dynamicVB->Unlock();
    EXPECT_EQ(first, 0u) << "the shared buffer discards on every lock";

    // A buffer without that flag appends until a frame starts or the run would reach the end.
    DynamicVertexBuffer vb(*device, platform::gfx::fvf::Screen, 20, 0);
    ASSERT_NE(vb.GetBuffer(), nullptr);
    EXPECT_EQ(vb.GetBuffer()->caps() & platform::gfx::vbcaps::SystemMemory, platform::gfx::vbcaps::SystemMemory);
    // The steps run in order on one buffer of 20 vertices: expected is where the run starts, and
    // discards is the running total since the buffer was made.
    struct Step {
        uint32_t count;
        bool discardFirst;
        uint32_t expected;
        uint32_t discards;
    } steps[] = {
        {6, false, 0, 1},  // a new buffer starts afresh
        {6, false, 6, 1},
        {6, true, 0, 2},   // as after BeginFrame
        {6, false, 6, 2},
        {8, false, 0, 3},  // 12 + 8 would exactly fill the rest
    };
    for (const Step& s : steps) {
        if (s.discardFirst) {
            // The request lasts for one lock: the step after it appends at 6 again with the total
            // still at 2.
            vb.SetDiscardNext(true);
        }
        ScreenVertex* v = vb.Lock(s.count, first);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(vb.IsLocked());
        vb.Unlock();
        EXPECT_EQ(first, s.expected);
        EXPECT_EQ(vb.GetBuffer()->discardCount(), s.discards);
    }
}

TEST(ScreenUnits, ScaleBetweenTheVirtualScreenAndPixels)
{
    SceneContext scene;
    // 1.6 is both 1024 / 640 and 768 / 480.
    scene.scaleX = 1.6f;
    scene.scaleY = 1.6f;
    EXPECT_FLOAT_EQ(scene.toScreenX(10), 16.0f);
    EXPECT_FLOAT_EQ(scene.toScreenY(70), 112.0f);
    EXPECT_FLOAT_EQ(scene.toVirtualX(176), 110.0f);
    EXPECT_FLOAT_EQ(scene.toVirtualY(32), 20.0f);
}

TEST(ScreenUnits, ColoursPackWithRoundingAndLimits)
{
    EXPECT_EQ(packColor(1, 0, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(packColor(0.5f, 0.25f, 0, 0.5f), 0x80804000u); // 127.5 + 0.5 and 63.75 + 0.5 truncated
    // Channels are limited to 0..1 before packing; 0.001 gives 0.255 + 0.5, which truncates to 0.
    EXPECT_EQ(packColor(-1, 2, 0.001f, 1.5f), 0xFF00FF00u);
}
