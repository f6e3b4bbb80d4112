// The editor's camera and its knob, ticked by hand on a clock of the test's own: the regions of the
// knob, turning, tilting and zooming with their limits, the speed that grows while a region is
// held, the switches of the corner regions, the eased look-at point and the overview.

#include "app/editorcamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vector3 = EditorCamera::Vector3;
constexpr float kTick = 0.04f; // the editor's state tick
constexpr uint32_t kTickMs = 40;

// The knob as the editor places it on a 4:3 screen: 128 x 128 above a 50-unit profile strip.
EditorCamera knobAt()
{
    EditorCamera camera;
    camera.SetKnobRect(512.0f, 302.0f, 640.0f, 430.0f);
    return camera;
}

// A point of the knob by its fractions.
struct At {
    float fx, fy;
    float x() const { return 512.0f + fx * 128.0f; }
    float y() const { return 302.0f + fy * 128.0f; }
};

// Holds the left button there for that many ticks.
EditorCamera::KnobTick hold(EditorCamera& camera, At at, int ticks, uint32_t& now)
{
    EditorCamera::KnobTick tick;
    for (int i = 0; i < ticks; ++i) {
        now += kTickMs;
        tick = camera.Knob(true, at.x(), at.y(), now, kTick);
    }
    return tick;
}

TEST(EditorCamera, EachRegionOfTheKnobIsFoundByItsFractions)
{
    EditorCamera camera = knobAt();
    struct Case {
        At at;
        int region;
    };
    for (const Case& c : {Case{{0.1f, 0.5f}, EditorCamera::REGION_YAW_LEFT}, Case{{0.5f, 0.1f}, EditorCamera::REGION_PITCH_UP},
                          Case{{0.9f, 0.5f}, EditorCamera::REGION_YAW_RIGHT}, Case{{0.5f, 0.9f}, EditorCamera::REGION_PITCH_DOWN},
                          Case{{0.5f, 0.3f}, EditorCamera::REGION_ZOOM_IN}, Case{{0.5f, 0.6f}, EditorCamera::REGION_ZOOM_OUT},
                          Case{{0.1f, 0.1f}, EditorCamera::REGION_INFO}, Case{{0.9f, 0.1f}, EditorCamera::REGION_OVERVIEW},
                          Case{{0.9f, 0.9f}, EditorCamera::REGION_PROFILE}, Case{{0.1f, 0.9f}, EditorCamera::REGION_NONE},
                          // Left and top edges belong to a region, right and bottom ones to the next.
                          Case{{0.0f, 0.25f}, EditorCamera::REGION_YAW_LEFT}, Case{{0.25f, 0.5f}, EditorCamera::REGION_ZOOM_OUT},
                          Case{{0.5f, 0.5f}, EditorCamera::REGION_ZOOM_OUT}, Case{{1.0f, 0.5f}, EditorCamera::REGION_NONE},
                          Case{{-0.01f, 0.5f}, EditorCamera::REGION_NONE}}) {
        EXPECT_EQ(camera.RegionAt(c.at.x(), c.at.y()), c.region) << c.at.fx << ", " << c.at.fy;
    }
    // In the overview only the three switches answer.
    camera.SetOverview(true);
    EXPECT_EQ(camera.RegionAt(At{0.1f, 0.5f}.x(), At{0.1f, 0.5f}.y()), EditorCamera::REGION_NONE);
    EXPECT_EQ(camera.RegionAt(At{0.5f, 0.3f}.x(), At{0.5f, 0.3f}.y()), EditorCamera::REGION_NONE);
    EXPECT_EQ(camera.RegionAt(At{0.9f, 0.9f}.x(), At{0.9f, 0.9f}.y()), EditorCamera::REGION_PROFILE);
}

TEST(EditorCamera, HoldingZoomSpeedsUpUntilTheLimit)
{
    EditorCamera camera = knobAt();
    uint32_t now = 1000;
    // The first tick runs at speed 1: 200 x 0.04.
    hold(camera, {0.5f, 0.6f}, 1, now);
    EXPECT_FLOAT_EQ(camera.KnobSpeed(), 1.0f);
    EXPECT_NEAR(camera.Distance(), 308.0f, 1e-3f);
    EXPECT_EQ(camera.KnobPressTime(), now);
    // After five seconds held the speed is 6: 6 x 200 per second.
    hold(camera, {0.5f, 0.6f}, 125, now);
    EXPECT_NEAR(camera.KnobSpeed(), 6.0f, 1e-3f);
    const float before = camera.Distance();
    hold(camera, {0.5f, 0.6f}, 1, now);
    EXPECT_NEAR(camera.Distance() - before, 6.04f * 200.0f * kTick, 0.05f);
    // ... up to speed 20, and never further out than 10000.
    hold(camera, {0.5f, 0.6f}, 1000, now);
    EXPECT_FLOAT_EQ(camera.KnobSpeed(), 20.0f);
    EXPECT_FLOAT_EQ(camera.Distance(), 10000.0f);

    // Moving to another region starts again at speed 1; zooming in stops at 30.
    hold(camera, {0.5f, 0.3f}, 1, now);
    EXPECT_FLOAT_EQ(camera.KnobSpeed(), 1.0f);
    EXPECT_NEAR(camera.Distance(), 10000.0f - 8.0f, 1e-2f);
    hold(camera, {0.5f, 0.3f}, 2000, now);
    EXPECT_FLOAT_EQ(camera.Distance(), 30.0f);

    // Let go, a new press starts at 1 too.
    camera.Knob(false, 0, 0, now, kTick);
    EXPECT_EQ(camera.HeldRegion(), EditorCamera::REGION_NONE);
    hold(camera, {0.5f, 0.3f}, 1, now);
    EXPECT_FLOAT_EQ(camera.KnobSpeed(), 1.0f);
}

TEST(EditorCamera, TurningWrapsAndTiltingStopsAt5And89Degrees)
{
    EditorCamera camera = knobAt();
    uint32_t now = 0;
    EXPECT_FLOAT_EQ(camera.Yaw(), 0.5235988f); // pi / 6
    hold(camera, {0.9f, 0.5f}, 25, now); // a second: pi/2
    EXPECT_NEAR(camera.Yaw(), 0.5235988f + 1.5707964f, 1e-4f);
    hold(camera, {0.9f, 0.5f}, 50, now);
    EXPECT_LE(camera.Yaw(), 3.1415927f);
    EXPECT_GE(camera.Yaw(), -3.1415927f);
    EXPECT_NEAR(camera.Yaw(), 0.5235988f + 1.5f * 3.1415927f - 2.0f * 3.1415927f, 1e-3f);
    hold(camera, {0.1f, 0.5f}, 200, now);
    EXPECT_GE(camera.Yaw(), -3.1415927f);

    hold(camera, {0.5f, 0.1f}, 10, now);
    EXPECT_NEAR(camera.Pitch(), 0.7853982f - 0.7853982f * 0.4f, 1e-4f);
    hold(camera, {0.5f, 0.1f}, 100, now);
    EXPECT_NEAR(camera.Pitch(), 5.0f * 3.1415927f / 180.0f, 1e-4f);
    hold(camera, {0.5f, 0.9f}, 200, now);
    EXPECT_NEAR(camera.Pitch(), 89.0f * 3.1415927f / 180.0f, 1e-4f);
}

TEST(EditorCamera, TheCornerRegionsSwitchOncePerPress)
{
    EditorCamera camera = knobAt();
    uint32_t now = 0;
    struct Case {
        At at;
        int region;
    };
    for (const Case& c : {Case{{0.1f, 0.1f}, EditorCamera::REGION_INFO}, Case{{0.9f, 0.9f}, EditorCamera::REGION_PROFILE},
                          Case{{0.9f, 0.1f}, EditorCamera::REGION_OVERVIEW}}) {
        const bool overview = camera.Overview();
        now += kTickMs;
        EXPECT_EQ(camera.Knob(true, c.at.x(), c.at.y(), now, kTick).toggled, c.region);
        EXPECT_EQ(hold(camera, c.at, 20, now).toggled, EditorCamera::REGION_NONE) << "held, it does not switch again";
        EXPECT_EQ(camera.Overview(), c.region == EditorCamera::REGION_OVERVIEW ? !overview : overview);
        camera.Knob(false, 0, 0, now, kTick);
    }
    // Beside the knob the press is reported, for the editor to answer.
    now += kTickMs;
    EditorCamera::KnobTick beside = camera.Knob(true, 100, 100, now, kTick);
    EXPECT_TRUE(beside.outside);
    EXPECT_EQ(beside.region, EditorCamera::REGION_NONE);
    EXPECT_FALSE(camera.Knob(false, 100, 100, now, kTick).outside);
}

TEST(EditorCamera, TheLookAtPointEasesToTheEndOfTheCourse)
{
    EditorCamera camera;
    const Vector3 lo{-100.0f, 0.0f, -50.0f}, hi{100.0f, 10.0f, 150.0f};
    camera.Restart({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const Vector3 end{40.0f, 2.0f, 80.0f};
    // Half a second in the ease is half way; after a second it is there.
    for (int i = 0; i < 25; ++i) {
        camera.Move(lo, hi, end, 0.02f);
    }
    EXPECT_NEAR(camera.LookAtPoint().x, 20.0f, 0.1f);
    EXPECT_NEAR(camera.LookAtPoint().z, 40.0f, 0.1f);
    for (int i = 0; i < 30; ++i) {
        camera.Move(lo, hi, end, 0.02f);
    }
    EXPECT_NEAR(camera.LookAtPoint().x, 40.0f, 1e-3f);
    EXPECT_NEAR(camera.LookAtPoint().z, 80.0f, 1e-3f);
    // The eye stands at the distance, yaw and pitch.
    const Vector3 eye = camera.GetCamera().GetEye();
    const Vector3 d = camera.LookAtPoint() - eye;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 300.0f, 0.01f);
    EXPECT_NEAR(camera.GetCamera().GetPitch(), 0.7853982f, 1e-4f); // pi / 4
    EXPECT_NEAR(camera.GetCamera().GetHeading(), 0.5235988f, 1e-4f);
}

TEST(EditorCamera, TheOverviewLooksStraightDownAtTheWholeCourseAfterOneAndAHalfSeconds)
{
    EditorCamera camera;
    const Vector3 lo{-100.0f, 0.0f, -50.0f}, hi{300.0f, 10.0f, 150.0f};
    const Vector3 end{40.0f, 2.0f, 80.0f};
    camera.Restart(end, end);
    camera.SetOverview(true);
    for (int i = 0; i < 37; ++i) {
        camera.Move(lo, hi, end, 0.04f); // 1.48 s
    }
    EXPECT_LT(camera.OverviewBlend(), 1.0f);
    camera.Move(lo, hi, end, 0.04f);
    EXPECT_FLOAT_EQ(camera.OverviewBlend(), 1.0f);
    EXPECT_NEAR(camera.LookAtPoint().x, 100.0f, 1e-3f);
    EXPECT_NEAR(camera.LookAtPoint().z, 50.0f, 1e-3f);
    EXPECT_NEAR(camera.GetCamera().GetPitch(), 89.0f * 3.1415927f / 180.0f, 1e-4f);
    EXPECT_NEAR(camera.GetCamera().GetHeading(), 0.0f, 1e-4f) << "turned back to no turn at all";
    const Vector3 d = camera.LookAtPoint() - camera.GetCamera().GetEye();
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(distance, camera.OverviewDistance(lo, hi), 0.01f);
    // The box is 400 wide and 200 deep: its width decides.
    EXPECT_NEAR(camera.OverviewDistance(lo, hi), camera.GetCamera().DistanceForHalfWidth(200.0f), 1e-3f);
    EXPECT_GT(camera.GetCamera().DistanceForHalfWidth(200.0f), camera.GetCamera().DistanceForHalfHeight(100.0f));

    // Back out of it over the same time.
    camera.SetOverview(false);
    for (int i = 0; i < 38; ++i) {
        camera.Move(lo, hi, end, 0.04f);
    }
    EXPECT_FLOAT_EQ(camera.OverviewBlend(), 0.0f);
    EXPECT_NEAR(camera.GetCamera().GetPitch(), 0.7853982f, 1e-4f); // pi / 4
}

} // namespace
