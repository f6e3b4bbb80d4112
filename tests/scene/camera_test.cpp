// The camera: its projection numbers and pixel viewports on different back buffers, look-at
// angles, visibility questions, and what the mirrored projection does on the screen.

#include "scenetest.h"

#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::gfx::Matrix;
using platform::gfx::Vector3;
using platform::gfx::Viewport;
using scenetest::SceneTest;

namespace {

class Camera640 : public SceneTest {
protected:
    Camera640() : SceneTest(640, 480) {}
    void SetUp() override
    {
        SceneTest::SetUp();
        // The expected projection numbers below are worked out for these two distances.
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
    }
    Camera camera;
};

// The same fixture on a 1024 x 768 back buffer.
class CameraLarge : public SceneTest {
protected:
    CameraLarge() : SceneTest(1024, 768) {}
};

// The vertical view angle is 45 degrees, so the y scale is 1 / tan(22.5°) = 2.4142. The x scale is
// that times 480 / 640, negated to mirror the picture: -1.8107. Depth uses far / (far - near) and
// -near x far / (far - near), which maps the near plane to 0 and the far plane to 1.
void expectProjection(const Matrix& p)
{
    const float cot = 1.0f / std::tan(kPi / 8);
    EXPECT_NEAR(p(0, 0), -cot * 0.75f, 1e-4f) << "x scale mirrored";
    EXPECT_NEAR(p(0, 0), -1.8107f, 1e-4f);
    EXPECT_NEAR(p(1, 1), 2.4142f, 1e-4f);
    EXPECT_NEAR(p(2, 2), 1000.0f / 999.9f, 1e-6f);
    EXPECT_FLOAT_EQ(p(2, 3), 1.0f);
    EXPECT_NEAR(p(3, 2), -0.1f * 1000.0f / 999.9f, 1e-6f);
    EXPECT_FLOAT_EQ(p(3, 3), 0.0f);
}

} // namespace

// Apply() also resets the world matrix to identity. The aspect is height over width, 0.75, so the
// horizontal tangent is the vertical one divided by it, 0.4142 / 0.75 = 0.5523.
TEST_F(Camera640, TheDefaultCameraPutsItsViewportAndMatricesOnTheDevice)
{
    camera.Apply(*device);
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 640, 480, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 0.75f);
    expectProjection(camera.GetProjection());
    EXPECT_EQ(device->transform(platform::gfx::TransformType::Projection), camera.GetProjection());
    EXPECT_EQ(device->transform(platform::gfx::TransformType::View), camera.GetView());
    EXPECT_EQ(device->transform(platform::gfx::TransformType::World), platform::gfx::matrixIdentity());
    EXPECT_NEAR(camera.GetTanHalfFovV(), std::tan(kPi / 8), 1e-6f);
    EXPECT_NEAR(camera.GetTanHalfFovH(), std::tan(kPi / 8) / 0.75f, 1e-6f);
}

// Both back buffers are 4:3, so only the pixel viewport may differ.
TEST_F(CameraLarge, TheSameCameraOnALargerBackBufferKeepsItsProjection)
{
    Camera camera;
    camera.SetNear(0.1f);
    camera.SetFar(1000.0f);
    camera.Apply(*device);
    EXPECT_EQ(device->viewport(), (Viewport{0, 0, 1024, 768, 0.0f, 1.0f}));
    expectProjection(camera.GetProjection());

    // A part of the screen, in virtual units, scaled and truncated.
    camera.SetViewport(10, 20, 300, 201, 0.25f, 0.75f);
    camera.Apply(*device);
    EXPECT_EQ(device->viewport(), (Viewport{16, 32, 480, 321, 0.25f, 0.75f}));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 321.0f / 480.0f);
}

// A height of zero is raised to 1 when it is set, which keeps the aspect above zero for the
// divisions that use it.
TEST_F(Camera640, ZeroViewportSizesBecomeOne)
{
    camera.SetViewport(0, 0, 320, 0, 0.0f, 1.0f);
    EXPECT_EQ(camera.GetViewport()[3], 1u);
    const Viewport& v = camera.GetPixelViewport(640, 480);
    EXPECT_EQ(v.width, 320u);
    EXPECT_EQ(v.height, 1u);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f / 320.0f);
}

TEST(CameraLookAt, HeadingPitchAndAxes)
{
    Camera camera;
    // Heading is measured from +z towards +x, so the direction (1, 0, 1) gives 45 degrees.
    camera.LookAt({0, 0, 0}, {1, 0, 1});
    EXPECT_NEAR(camera.GetHeading(), kPi / 4, 1e-6f);
    EXPECT_NEAR(camera.GetPitch(), 0.0f, 1e-6f);
    EXPECT_NEAR(camera.GetForward().x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(camera.GetSide().x, std::sqrt(0.5f), 1e-6f) << "up x forward";
    EXPECT_NEAR(camera.GetSide().z, -std::sqrt(0.5f), 1e-6f);

    // Looking upwards gives a negative pitch.
    camera.LookAt({0, 0, 0}, {0, 1, 1});
    EXPECT_NEAR(camera.GetHeading(), 0.0f, 1e-6f);
    EXPECT_NEAR(camera.GetPitch(), -kPi / 4, 1e-6f);

    // The inverse view follows the latest look-at.
    camera.LookAt({1, 2, 3}, {1, 2, 10});
    // The eye is the origin of view space, so taking that point back through the inverse view must
    // give the eye's world position.
    const Vector3 eye = platform::gfx::transformCoord({0, 0, 0}, camera.GetInverseView());
    EXPECT_NEAR(eye.x, 1.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 2.0f, 1e-5f);
    EXPECT_NEAR(eye.z, 3.0f, 1e-5f);
    EXPECT_EQ(camera.GetEye(), (Vector3{1, 2, 3}));
    EXPECT_EQ(camera.GetLookAtPoint(), (Vector3{1, 2, 10}));
    EXPECT_NEAR(headingOf({-1, 0, 0}), -kPi / 2, 1e-6f);
}

// A sphere counts as inside as soon as part of it reaches the volume: centre -0.4 with radius 1
// reaches 0.6, past the near plane at 0.1, while 1002 - 1 is still beyond the far plane at 1000.
// The sides test keeps the near, far, left and right limits but ignores height, so the sphere
// above the view is the one row where the answers differ.
TEST_F(Camera640, SpheresAreTestedAgainstTheViewVolume)
{
    struct Case {
        const char* name;
        Vector3 centre;
        float radius;
        bool inside;
        bool insideSides;
    } cases[] = {
        {"reaching past the near plane from behind", {0, 0, -0.4f}, 1.0f, true, true},
        {"behind the eye", {0, 0, -2.0f}, 1.0f, false, false},
        {"beyond the far plane", {0, 0, 1002.0f}, 1.0f, false, false},
        {"straddling the far plane", {0, 0, 1000.5f}, 1.0f, true, true},
        {"well to the side", {100, 0, 10}, 1.0f, false, false},
        {"above the view", {0, 100, 10}, 1.0f, false, true},
        {"in front", {0, 0, 10}, 1.0f, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera.SphereInFrustum(c.centre, c.radius), c.inside) << c.name;
        EXPECT_EQ(camera.SphereInFrustumSides(c.centre, c.radius), c.insideSides) << c.name;
    }
    // The sign of the half width does not matter, so an offset to either side can be passed.
    EXPECT_FLOAT_EQ(camera.DistanceForHalfWidth(-10), camera.DistanceForHalfWidth(10));
    EXPECT_NEAR(camera.DistanceForHalfHeight(1), 1.0f / std::tan(kPi / 8), 1e-5f);
    EXPECT_EQ(camera.SideOf({0, 0, 10}), 0);
    // The sign follows the world's x axis, not the screen, where the mirrored projection shows +x
    // on the left.
    EXPECT_EQ(camera.SideOf({100, 0, 10}), 1);
    EXPECT_EQ(camera.SideOf({-100, 0, 10}), -1);
}

// The far distance of 100 puts the plane at 150. There the half height is 150 x 0.4142 = 62.1 and
// the half width 82.8, both around the eye at x 5 and y 1. The eye itself sets the lower z of 0.
TEST_F(Camera640, TheFrustumBoxHoldsTheEyeAndAPlaneAtOneAndAHalfTimesTheFarDistance)
{
    camera.SetFar(100.0f);
    camera.LookAt({5, 1, 0}, {5, 1, 10});
    Vector3 lo, hi;
    camera.GetFrustumBounds(lo, hi);
    const float halfHeight = 150.0f * std::tan(kPi / 8);
    const float halfWidth = halfHeight * 640.0f / 480.0f;
    EXPECT_NEAR(lo.z, 0.0f, 1e-4f);
    EXPECT_NEAR(hi.z, 150.0f, 1e-3f);
    EXPECT_NEAR(hi.y - 1.0f, halfHeight, 1e-3f);
    EXPECT_NEAR(lo.y - 1.0f, -halfHeight, 1e-3f);
    EXPECT_NEAR(hi.x - 5.0f, halfWidth, 1e-3f);
    EXPECT_NEAR(lo.x - 5.0f, -halfWidth, 1e-3f);

    Vector3 boxLo{0, 0, 0}, boxHi{0, 0, 0};
    // Each axis is widened on its own: -1 lowers the minimum in x, while 2 and 3 raise the maximum
    // in y and z.
    widenBox({-1, 2, 3}, boxLo, boxHi);
    EXPECT_EQ(boxLo, (Vector3{-1, 0, 0}));
    EXPECT_EQ(boxHi, (Vector3{0, 2, 3}));
}

TEST_F(Camera640, TheMirroredProjectionShowsWorldXOnTheLeftAndCullsByTheScreenWinding)
{
    using namespace platform::gfx;
    camera.Apply(*device);
    // With the texture stage off, the triangles show their plain vertex colour, so the pixels can
    // be compared exactly.
    device->setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    device->setRenderState(RenderState::CullMode, Cull::CCW);
    const uint32_t white = 0xFFFFFFFF;
    // Clearing before each draw keeps a triangle from an earlier call from being taken for the new
    // one.
    auto draw = [&](const SceneVertex (&tri)[3]) {
        clear();
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, fvf::Scene, tri, 3), kOk);
    };
    // Top, then +x, then -x: clockwise as the unmirrored view would show it.
    const SceneVertex worldClockwise[3] = {{0, 1, 5, white, 0, 0}, {1, -1, 5, white, 0, 0}, {-1, -1, 5, white, 0, 0}};
    const SceneVertex worldCounter[3] = {{0, 1, 5, white, 0, 0}, {-1, -1, 5, white, 0, 0}, {1, -1, 5, white, 0, 0}};
    draw(worldClockwise);
    EXPECT_EQ(pixel(320, 240), 0xFF000000u) << "mirrored to counter-clockwise on the screen: culled";
    draw(worldCounter);
    EXPECT_EQ(pixel(320, 240), white) << "clockwise on the screen: drawn";

    // A triangle on the world's +x side lands on the left half of the screen.
    const SceneVertex plusX[3] = {{2, 1, 5, white, 0, 0}, {1.5f, 0, 5, white, 0, 0}, {2.5f, 0, 5, white, 0, 0}};
    // Culling is turned off because this part checks position and not winding.
    device->setRenderState(RenderState::CullMode, Cull::None);
    draw(plusX);
    // At x 2 and depth 5 the offset is 0.4 / 0.5523 x 320, about 232 pixels left of centre, near
    // column 88. Row 230 lies just above the triangle's base at row 240, where it is wide. The
    // mirrored column, 552, must stay black.
    const float screenX = 320.0f - 2.0f / 5.0f / camera.GetTanHalfFovH() * 320.0f;
    EXPECT_EQ(pixel(int(screenX), 230), white);
    EXPECT_EQ(pixel(640 - int(screenX), 230), 0xFF000000u);
}
