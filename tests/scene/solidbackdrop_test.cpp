// The fade layer: its level moving toward the target at its rate, the blended corner colours, and
// the quad it draws over the scene.

#include "scenetest.h"

#include "scene/solidbackdrop.h"

#include <gtest/gtest.h>

#include <array>

using gfxtest::near;
using scenetest::SceneTest;

namespace {

// A layer blends each corner from its start colour at level 0 to its end colour at level 1, and
// draws the result as one quad over the target. The tests set level and target first, advance time
// in milliseconds, directly or through the scene's sweep, and then look at the level, the corner
// colours or the pixels drawn. SetLevel also moves the target, so a fade has to be requested after
// it.
class FadeLayer : public SceneTest {};

class FadeLayerLarge : public SceneTest {
protected:
    // The device is held back so that the test can create and show its layers before the start-up
    // sweeps run.
    FadeLayerLarge() : SceneTest(1024, 768, false) {}
};

using Corners = std::array<uint32_t, 4>;

} // namespace

TEST_F(FadeLayer, StartsHiddenInTheBackGroupAtOpaqueBlack)
{
    SolidBackdrop layer{scene};
    EXPECT_FALSE(layer.IsVisible());
    EXPECT_EQ(layer.GetRenderGroup(), 0);
    EXPECT_FLOAT_EQ(layer.GetLevel(), 0.0f);
    EXPECT_FLOAT_EQ(layer.GetTarget(), 1.0f);
    EXPECT_FLOAT_EQ(layer.GetRate(), 1.0f);
    EXPECT_EQ(layer.CornerColors(), (Corners{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}));
    layer.SetLevel(1.0f);
    EXPECT_EQ(layer.CornerColors(), (Corners{0x00808080, 0x00808080, 0x00FF0000, 0x00FF0000}));

    // Shown, a new layer fades from black to clear in one second.
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    layer.SetLevel(0.0f);
    // With no duration the initial rate of 1 per second stays, so four ticks of 250 ms cover the
    // whole way from 0 to 1.
    layer.FadeTo(1.0f, 0.0f);
    layer.Show();
    for (int tick = 0; tick < 4; ++tick) {
        D3DBase::FrameMoveAll(scene, 250, 0);
    }
    EXPECT_FLOAT_EQ(layer.GetLevel(), 1.0f);
}

TEST_F(FadeLayer, MovesTowardItsTargetAtItsRateAndStaysThere)
{
    SolidBackdrop layer{scene};
    layer.SetLevel(1.0f);
    layer.FadeTo(0.0f, 2.0f);
    EXPECT_FLOAT_EQ(layer.GetRate(), 0.5f);
    // Each tick moves the level by 0.5 x 0.25 = 0.125, so seven ticks leave 1 - 0.875 = 0.125 and
    // the eighth lands on the target.
    for (int tick = 0; tick < 7; ++tick) {
        layer.FrameMove(250);
    }
    EXPECT_FLOAT_EQ(layer.GetLevel(), 0.125f);
    layer.FrameMove(250);
    EXPECT_FLOAT_EQ(layer.GetLevel(), 0.0f) << "two seconds";
    layer.FrameMove(250);
    EXPECT_FLOAT_EQ(layer.GetLevel(), 0.0f);

    layer.FadeTo(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(layer.GetRate(), 0.5f) << "no duration keeps the rate";
    layer.FadeTo(1.5f, -1.0f);
    EXPECT_FLOAT_EQ(layer.GetTarget(), 1.0f);
    layer.FadeTo(-0.5f, 4.0f);
    EXPECT_FLOAT_EQ(layer.GetTarget(), 0.0f);
    // The rate is 1 / duration whatever the distance: the level is already at the limited target
    // 0, yet four seconds still give 0.25.
    EXPECT_FLOAT_EQ(layer.GetRate(), 0.25f);
    layer.SetLevel(7.0f);
    EXPECT_FLOAT_EQ(layer.GetLevel(), 1.0f);
    EXPECT_FLOAT_EQ(layer.GetTarget(), 1.0f) << "a jump sets both";
}

TEST_F(FadeLayer, HalfWayBetweenOpaqueBlackAndClearIsAlpha128)
{
    SolidBackdrop layer{scene};
    layer.SetEndColor(0x00000000);
    layer.SetLevel(0.5f);
    // Half of 255 is 127.5, rounded up to 0x80; over white that leaves 127, or 0x7F.
    EXPECT_EQ(layer.CornerColors(), (Corners{0x80000000, 0x80000000, 0x80000000, 0x80000000}));
    clear(0xFFFFFFFF);
    ASSERT_EQ(layer.Render(), 0);
    EXPECT_TRUE(near(pixel(320, 240), 0xFF7F7F7F, 1));
    EXPECT_EQ(device->renderState(platform::gfx::RenderState::ZEnable), uint32_t(platform::gfx::ZBuffer::Off));
    EXPECT_EQ(device->renderState(platform::gfx::RenderState::AlphaBlendEnable), 1u);

    // Per channel, per corner.
    layer.SetStartCorners(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    layer.SetEndCorners(0xFF000000, 0xFF000000, 0xFF000000, 0x00000000);
    layer.SetLevel(0.25f);
    // A quarter of the way, a channel falling from 255 to 0 is at 191.25, or 0xBF; only the last
    // corner's alpha falls too.
    EXPECT_EQ(layer.CornerColors(), (Corners{0xFFBF0000, 0xFF00BF00, 0xFF0000BF, 0xBFBFBFBF}));
    layer.SetStartColorF(0.0f, 0.0f, 1.0f, 1.0f);
    layer.SetEndColorF(1.0f, 0.0f, 0.0f, 1.0f);
    layer.SetLevel(0.5f);
    EXPECT_EQ(layer.CornerColors()[2], 0xFF800080u);
}

TEST_F(FadeLayer, AFadedInLayerDrawsNothing)
{
    SolidBackdrop layer{scene};
    layer.SetEndColor(0x00000000);
    layer.SetLevel(1.0f);
    // Drawing switches the depth test off, so finding it still on afterwards shows that Render
    // returned before touching any state.
    device->setRenderState(platform::gfx::RenderState::ZEnable, platform::gfx::ZBuffer::On);
    clear(0xFFFFFFFF);
    ASSERT_EQ(layer.Render(), 0);
    EXPECT_EQ(device->renderState(platform::gfx::RenderState::ZEnable), uint32_t(platform::gfx::ZBuffer::On))
        << "nothing was set up either";
    // Still moving toward a clear target: drawn (invisibly) while it moves.
    layer.SetLevel(0.0f);
    layer.FadeTo(1.0f, 1.0f);
    // Half a second at rate 1 puts the level at 0.5, where the layer is half opaque black over the
    // white target.
    layer.FrameMove(500);
    ASSERT_EQ(layer.Render(), 0);
    EXPECT_TRUE(near(pixel(320, 240), 0xFF7F7F7F, 1));
}

TEST_F(FadeLayerLarge, CoversItsRectangleScaledToTheBackBuffer)
{
    SolidBackdrop full{scene};
    SolidBackdrop part(scene, 100, 100, 200, 200);
    part.SetStartColor(0xFFFF0000);
    full.SetStartColor(0xFF0000FF);
    // The full layer is created and shown first, so it can only end up on top through its higher
    // group.
    full.SetRenderGroup(6);
    part.SetRenderGroup(1);
    full.SetLevel(0.0f);
    part.SetLevel(0.0f);
    full.Show();
    part.Show();
    startDevice(); // the restore places the vertices for 1024 x 768
    ASSERT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    EXPECT_EQ(pixel(1023, 767), 0xFF0000FFu) << "group 6 over everything";
    EXPECT_EQ(pixel(200, 200), 0xFF0000FFu);

    full.Hide();
    clear();
    ASSERT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    // The rectangle is given by two corners: 100..200 scales to 160..320, with column 320 already
    // outside.
    EXPECT_EQ(pixel(160, 160), 0xFFFF0000u);
    EXPECT_EQ(pixel(319, 319), 0xFFFF0000u);
    EXPECT_EQ(pixel(159, 160), 0xFF000000u);
    EXPECT_EQ(pixel(320, 319), 0xFF000000u);
}
