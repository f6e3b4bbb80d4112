// The transparent triangle queue: drawn far to near (bias included), capped at 8192 triangles a
// frame, with ignore-depth triangles and the device states it leaves behind.

#include "scenetest.h"

#include "scene/sortedtri.h"

#include <gtest/gtest.h>

using gfxtest::near;
using platform::gfx::RenderState;

namespace {

class Queue : public scenetest::QueueSceneTest {
protected:
    // A triangle around the view axis at depth z, about half the view's height, shifted by dx.
    void add(float z, uint32_t colour, float bias = 0.0f, bool ignoreDepth = false, float dx = 0.0f)
    {
        const float s = z * 0.2f;
        SceneVertex a{dx, s, z, colour, 0, 0}, b{dx + s, -s, z, colour, 0, 0}, c{dx - s, -s, z, colour, 0, 0};
        queue->AddTriangle(nullptr, a, b, c, ignoreDepth, bias);
    }

    // The screen column of the view-axis row at world x, depth z (x grows to the left).
    int screenX(float x, float z) { return int(320.0f - x / z / camera.GetTanHalfFovH() * 320.0f); }
};

constexpr uint32_t kHalfRed = 0x80FF0000;
constexpr uint32_t kHalfGreen = 0x8000FF00;
// Half green over half red over black, and the other way round.
constexpr uint32_t kGreenOverRed = 0xFF408000;
constexpr uint32_t kRedOverGreen = 0xFF804000;

} // namespace

TEST_F(Queue, IsASharedNodeOfTheTransparentGroup)
{
    EXPECT_EQ(queue->GetOwnerId(), 0);
    EXPECT_EQ(queue->GetRenderGroup(), 3);
    EXPECT_TRUE(queue->IsRestored());
}

TEST_F(Queue, DrawsFromTheFarthestToTheNearest)
{
    add(5, kHalfGreen);
    add(10, kHalfRed);
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_TRUE(near(pixel(320, 240), kGreenOverRed, 3));
    EXPECT_EQ(queue->GetCount(), 0);

    clear();
    add(10, kHalfGreen);
    add(5, kHalfRed);
    ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 7)) << "drawn in every state";
    EXPECT_TRUE(near(pixel(320, 240), kRedOverGreen, 3));
}

TEST_F(Queue, TheBiasCountsAsDistance)
{
    struct Case {
        float redBias, greenBias;
        uint32_t expected;
    } cases[] = {
        {0.01f, 0.0f, kGreenOverRed}, // the red one is drawn first
        {0.0f, 0.01f, kRedOverGreen},
        {-3.0f, 0.0f, kRedOverGreen}, // a negative bias brings a triangle forward
    };
    for (const Case& c : cases) {
        clear();
        add(8, kHalfGreen, c.greenBias);
        add(8, kHalfRed, c.redBias);
        ASSERT_EQ(queue->Render(), 0);
        EXPECT_TRUE(near(pixel(320, 240), c.expected, 3)) << c.redBias << " / " << c.greenBias;
    }
}

TEST_F(Queue, DropsTheTriangleAfterTheLimitUntilTheNextFrame)
{
    for (int i = 0; i < SortedTri::kCapacity; ++i) {
        add(50, 0x01FFFFFF, 0, false, 40);
    }
    add(5, 0xFFFF0000); // the 8193rd
    EXPECT_EQ(queue->GetCount(), SortedTri::kCapacity);
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_EQ(pixel(320, 240), 0xFF000000u) << "the dropped triangle is not drawn";
    EXPECT_EQ(queue->GetCount(), 0);
    for (int i = 0; i < SortedTri::kCapacity; ++i) {
        add(50, 0x01FFFFFF, 0, false, 40);
    }
    EXPECT_EQ(queue->GetCount(), SortedTri::kCapacity);
    queue->Clear();
    EXPECT_EQ(queue->GetCount(), 0);
}

TEST_F(Queue, IgnoreDepthTurnsTheDepthTestOffForItsTrianglesOnly)
{
    using namespace platform::gfx;
    // An opaque wall at depth 3 in front of everything the queue holds.
    device->setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    device->setRenderState(RenderState::CullMode, Cull::None);
    const uint32_t blue = 0xFF0000FF;
    const SceneVertex wall[4] = {{-5, 5, 3, blue, 0, 0}, {5, 5, 3, blue, 0, 0}, {-5, -5, 3, blue, 0, 0}, {5, -5, 3, blue, 0, 0}};
    ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleStrip, fvf::Scene, wall, 4), kOk);

    add(20, 0xFFFF0000, 0, false, 8);   // farthest, at the left of the screen
    add(15, 0xFF00FF00, 0, true, 0);    // between, in the middle
    add(10, 0xFFFFFFFF, 0, false, -4);  // nearest, at the right
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_EQ(pixel(320, 240), 0xFF00FF00u) << "drawn over the wall";
    EXPECT_EQ(pixel(screenX(8, 20), 240), blue) << "hidden behind it";
    EXPECT_EQ(pixel(screenX(-4, 10), 240), blue) << "the depth test is on again";
    // Without the wall both would show.
    clear();
    add(20, 0xFFFF0000, 0, false, 8);
    add(10, 0xFFFFFFFF, 0, false, -4);
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_EQ(pixel(screenX(8, 20), 240), 0xFFFF0000u);
    EXPECT_EQ(pixel(screenX(-4, 10), 240), 0xFFFFFFFFu);

    // What the pass leaves behind.
    EXPECT_EQ(device->renderState(RenderState::ZEnable), uint32_t(ZBuffer::On));
    EXPECT_EQ(device->renderState(RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(device->renderState(RenderState::ZBias), 0u);
    EXPECT_EQ(device->renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device->renderState(RenderState::Lighting), 1u);
    EXPECT_EQ(device->textureStageState(0, TextureStageState::AddressU), uint32_t(TextureAddress::Wrap));
    EXPECT_EQ(device->textureStageState(0, TextureStageState::AddressV), uint32_t(TextureAddress::Wrap));
    EXPECT_EQ(device->renderState(RenderState::CullMode), uint32_t(Cull::None)) << "left as the pass set it";
}

TEST_F(Queue, ClearDrawsNothingAndAQueueWithoutItsBufferIsKept)
{
    add(5, 0xFFFF0000);
    queue->Clear();
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_EQ(pixel(320, 240), 0xFF000000u);

    D3DBase::InvalidateDeviceObjectsAll(scene);
    add(5, 0xFFFF0000);
    EXPECT_EQ(queue->Render(), 0);
    EXPECT_EQ(queue->GetCount(), 1) << "kept for the next frame that can draw";
    EXPECT_EQ(pixel(320, 240), 0xFF000000u);
    ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    camera.Apply(*device);
    ASSERT_EQ(queue->Render(), 0);
    EXPECT_EQ(pixel(320, 240), 0xFFFF0000u);
}

TEST_F(Queue, LinesAreDrawnAtOnce)
{
    queue->DrawLine({-2, 0, 10}, {2, 0, 10}, 0xFFFFFFFF);
    EXPECT_EQ(pixel(320, 240), 0xFFFFFFFFu);
    EXPECT_EQ(queue->GetCount(), 0);
    EXPECT_EQ(device->renderState(RenderState::AlphaBlendEnable), 0u);
}
