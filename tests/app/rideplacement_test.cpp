// The riders on the road: figures placed at their distances, the two lanes, drafting with its
// tailwind, splitting, the lone rider's lane in bends, the chase camera and its smoothing, the
// viewports of the split views. No window: the course answers its queries without a scene.

#include "app/rideplacement.h"
#include "app/ridetest.h"
#include "course/_course.h"
#include "platform/sys/clock.h"
#include "scene/rider.h"
#include "scene/scenecontext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using ridetest::SteadyRider;
using Vector3 = platform::gfx::Vector3;

namespace {

// The two lanes lie 0.78 m either side of the road's middle.
constexpr float kLane = 0.78f;

struct Placement : ::testing::Test {
    testsupport::TempDir dir;
    platform::sys::FakeClock clock{10000};
    platform::sys::ScopedClock installed{clock};
    SceneContext scene;
    _Course course{false};
    RidePlacement place{course};
    RiderSlot slots[2];
    SteadyRider riders[2];
    RidePlacement::Tick tick;

    void SetUp() override
    {
        ridetest::buildStraight(course, {200.0f, 200.0f});
        for (int i = 0; i < 2; ++i) {
            slots[i].Init(i);
            slots[i].m_InUse = true;
            slots[i].m_Rider = &riders[i];
            slots[i].m_FigureSource.rider = &riders[i];
            slots[i].m_Figure = std::make_unique<Rider>(scene, &slots[i].m_FigureSource, "", RiderFigureLook{});
        }
        tick.state = RACE_RUNNING;
        tick.frameMs = 33;
    }
    void TearDown() override
    {
        for (RiderSlot& slot : slots) {
            slot.m_Figure.reset();
        }
    }

    void at(int i, float distance, float metresPerSecond)
    {
        slots[i].m_PrevDistance = slots[i].m_Distance = distance;
        riders[i].SetSpeed(metresPerSecond);
    }
    // One tick of the placement for the riders in use, slot 0 leading.
    void step(RiderSlot& leader, RiderSlot& follower)
    {
        for (int i = 0; i < 2; ++i) {
            if (slots[i].m_InUse) {
                place.PlaceRider(slots[i], i, tick);
            }
        }
        place.UpdateLanesAndDraft(slots, leader, follower, tick);
    }
    static Vector3 figureAt(const RiderSlot& slot) { return *slot.m_Figure->GetPosition(); }
};

void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

} // namespace

TEST_F(Placement, RidersSideBySideAtTheStartStayInTheirLanesAndBothFiguresStandOnTheRoad)
{
    tick.state = RACE_WAITING;
    at(0, 0.0f, 0.0f);
    at(1, 0.0f, 0.0f);
    for (int n = 0; n < 30; ++n) {
        step(slots[0], slots[0]); // level riders: leader and follower are slot 0
    }
    EXPECT_FLOAT_EQ(slots[0].m_Lane, -0.78f);
    EXPECT_FLOAT_EQ(slots[1].m_Lane, 0.7f);
    EXPECT_EQ(slots[0].m_Draft, 0.0f);
    EXPECT_EQ(slots[1].m_Draft, 0.0f);
    CoursePosition start;
    course.PositionAt(0.0f, 11, start);
    for (const RiderSlot& slot : slots) {
        // Each figure 1.8 m behind its distance, on its lane, looking along the road.
        expectNear(figureAt(slot), slot.m_Position + slot.m_SideVector * slot.m_Lane);
        EXPECT_NEAR(slot.m_Position.z, start.point.z - 1.8f, 1e-3f);
        expectNear(slot.m_Facing, Vector3{0.0f, 0.0f, 1.0f});
        EXPECT_NEAR(slot.m_EyeHeight, slot.m_Figure->GetHeight() * 0.9f, 1e-5f);
    }
    EXPECT_NE(figureAt(slots[0]).x, figureAt(slots[1]).x);
}

TEST_F(Placement, ALoneRidersFigureIsPlacedOnEveryTick)
{
    slots[1].m_InUse = false;
    riders[0].dec().m_WindSetting = 5.0f;
    at(0, 50.0f, 8.0f);
    step(slots[0], slots[0]);
    const Vector3 first = figureAt(slots[0]);
    expectNear(first, slots[0].m_Position + slots[0].m_SideVector * slots[0].m_Lane);
    EXPECT_EQ(riders[0].dec().m_WindSetting, 0.0f) << "the course's wind (none here) is given every tick";
    at(0, 60.0f, 8.0f);
    step(slots[0], slots[0]);
    EXPECT_NEAR(figureAt(slots[0]).z - first.z, 10.0f, 1e-3f);
}

// The decision of the rider behind: draft in the leader's lane, split to opposite lanes or carry on.
TEST_F(Placement, DraftingAndSplittingFollowTheGapAndTheSpeeds)
{
    enum Outcome { DRAFT, SPLIT, NOTHING };
    const struct {
        bool drafting;
        float gap, vAhead, vBehind;
        Outcome outcome;
    } cases[] = {
        {true, 5.0f, 8.333f, 8.333f, DRAFT},     // 30 km/h both
        {true, 1.8288f, 8.0f, 8.0f, DRAFT},      // 6 ft: the near end of the zone
        {true, 9.7536f, 8.0f, 8.0f, DRAFT},      // 32 ft: the far end
        {true, 9.8f, 8.0f, 8.0f, NOTHING},       // beyond the zone
        {true, 1.7f, 8.0f, 8.0f, SPLIT},         // too close to draft
        {true, 5.0f, 5.0f, 7.6f, SPLIT},         // more than 1.5 x the leader's speed
        {true, 5.0f, 5.0f, 7.4f, DRAFT},
        {false, 10.0f, 6.0f, 8.0f, SPLIT},       // catching up at 2 m/s: 5 s
        {false, 10.0f, 8.0f, 8.0f, NOTHING},
        {false, 30.0f, 6.0f, 8.0f, NOTHING},     // 15 s to catch up
        {false, 4.8768f, 8.0f, 8.0f, SPLIT},     // 16 ft
        {false, 4.9f, 8.0f, 8.0f, NOTHING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drafting " << c.drafting << ", gap " << c.gap << ", " << c.vAhead
                                        << " / " << c.vBehind << " m/s");
        tick.drafting = c.drafting;
        at(0, c.gap, c.vAhead); // the gap exactly, as the riders' distances differ
        at(1, 0.0f, c.vBehind);
        // Both keep to the right on the straight; the leader rides in the middle, the rider behind
        // just right of it.
        slots[0].m_SideSign = slots[1].m_SideSign = 1.0f;
        slots[0].m_Lane = 0.0f;
        slots[1].m_Lane = 0.1f;
        slots[0].m_LateralSpeed = slots[1].m_LateralSpeed = 0.0f;
        step(slots[0], slots[1]);
        switch (c.outcome) {
        case DRAFT:
            EXPECT_FLOAT_EQ(slots[1].m_TargetLane, slots[0].m_TargetLane);
            // Within 0.4 m sideways: a tailwind of 30 mph over the gap (3 m at least).
            EXPECT_NEAR(slots[1].m_Draft, -48.2803f / std::max(c.gap, 3.0f), 1e-4f);
            EXPECT_NEAR(riders[1].GetDecoder()->m_WindSetting, slots[1].m_Draft * 0.621371192f, 1e-4f);
            break;
        case SPLIT:
            EXPECT_FLOAT_EQ(slots[0].m_TargetLane, -kLane);
            EXPECT_FLOAT_EQ(slots[1].m_TargetLane, kLane);
            EXPECT_EQ(slots[1].m_Draft, 0.0f);
            break;
        case NOTHING:
            EXPECT_FLOAT_EQ(slots[0].m_TargetLane, kLane);
            EXPECT_FLOAT_EQ(slots[1].m_TargetLane, kLane);
            EXPECT_EQ(slots[1].m_Draft, 0.0f);
            break;
        }
        EXPECT_EQ(slots[0].m_Draft, 0.0f);
    }
}

TEST_F(Placement, TheRiderBehindMovesIntoTheLeadersLaneAndThenFeelsTheDraft)
{
    // 5 m back, both at 30 km/h: the follower crosses from its lane to the leader's.
    at(0, 105.0f, 8.333f);
    at(1, 100.0f, 8.333f);
    int ticks = 0;
    float lastLane = slots[1].m_Lane;
    for (; ticks < 3000; ++ticks) {
        step(slots[0], slots[1]);
        EXPECT_LE(slots[1].m_Lane, lastLane + 1e-6f) << "always toward the leader's lane";
        lastLane = slots[1].m_Lane;
        if (std::fabs(slots[1].m_Lane - slots[0].m_Lane) < 0.4f) {
            break;
        }
        ASSERT_EQ(slots[1].m_Draft, 0.0f) << "no draft while the lanes are apart";
    }
    ASSERT_LT(ticks, 3000);
    EXPECT_GT(ticks, 10) << "not in one jump";
    EXPECT_FLOAT_EQ(slots[1].m_TargetLane, -kLane);
    EXPECT_NEAR(slots[1].m_Draft, -9.656f, 1e-3f);
    EXPECT_NEAR(riders[1].GetDecoder()->m_WindSetting, -9.656f * 0.621371192f, 1e-3f);
    EXPECT_NEAR(riders[0].GetDecoder()->m_WindSetting, 0.0f, 1e-6f);
}

TEST_F(Placement, ALoneRiderTakesTheBendsLaneAndReturnsToTheRightOnTheStraight)
{
    course.Clear();
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    course.SetLastLegLength(100.0f);
    ASSERT_TRUE(course.AddLeg(1));
    course.SetLastLegLength(60.0f);
    course.SetLastLegBend(45.0f);
    ASSERT_TRUE(course.AddLeg(-1));
    course.SetLastLegLength(60.0f);
    course.SetLastLegBend(-45.0f);
    ASSERT_TRUE(course.AddLeg(0));
    course.SetLastLegLength(100.0f);
    ASSERT_TRUE(course.AddFinish());
    slots[1].m_InUse = false;
    // A lone rider rides on the right (the reset gives it lane +0.7 and side +1).
    slots[0].m_Lane = slots[0].m_TargetLane = 0.7f;
    slots[0].m_SideSign = 1.0f;
    const struct {
        float distance;
        float target;
    } stretches[] = {{50.0f, kLane}, {140.0f, 0.0f}, {200.0f, 0.0f}, {280.0f, kLane}};
    float bendTargets[2] = {0.0f, 0.0f};
    int bend = 0;
    for (const auto& s : stretches) {
        at(0, s.distance, 8.0f);
        for (int n = 0; n < 200; ++n) {
            step(slots[0], slots[0]);
        }
        if (s.target != 0.0f) {
            EXPECT_FLOAT_EQ(slots[0].m_TargetLane, s.target) << "on the straight at " << s.distance;
        } else {
            // In a bend: one lane or the other by the sign of the heading change.
            EXPECT_GT(std::fabs(slots[0].m_HeadingChange), 0.01f);
            EXPECT_FLOAT_EQ(slots[0].m_TargetLane, slots[0].m_HeadingChange > 0.0f ? kLane : -kLane);
            bendTargets[bend++] = slots[0].m_TargetLane;
        }
        EXPECT_NEAR(slots[0].m_Lane, slots[0].m_TargetLane, 0.01f) << "at " << s.distance;
    }
    EXPECT_EQ(bendTargets[0], -bendTargets[1]) << "a right and a left bend";
}

TEST_F(Placement, AStandingRiderNeverChangesLane)
{
    slots[1].m_InUse = false;
    at(0, 50.0f, 0.0f);
    slots[0].m_Lane = -kLane;
    slots[0].m_SideSign = 1.0f; // its lane is the other one
    for (int n = 0; n < 300; ++n) {
        step(slots[0], slots[0]);
    }
    EXPECT_FLOAT_EQ(slots[0].m_TargetLane, kLane);
    EXPECT_FLOAT_EQ(slots[0].m_Lane, -kLane);
    // Splitting does not move it either.
    slots[1].m_InUse = true;
    at(1, 49.0f, 0.0f);
    slots[1].m_Lane = -kLane;
    for (int n = 0; n < 300; ++n) {
        step(slots[0], slots[1]);
    }
    EXPECT_FLOAT_EQ(slots[1].m_TargetLane, kLane);
    EXPECT_FLOAT_EQ(slots[0].m_Lane, -kLane);
    EXPECT_FLOAT_EQ(slots[1].m_Lane, -kLane);
}

TEST_F(Placement, TheLeanFollowsTheBendWhileRacingAndStaysWithinItsLimit)
{
    course.Clear();
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    course.SetLastLegLength(100.0f);
    ASSERT_TRUE(course.AddLeg(1));
    course.SetLastLegLength(60.0f);
    course.SetLastLegBend(90.0f);
    ASSERT_TRUE(course.AddFinish());
    slots[1].m_InUse = false;
    at(0, 130.0f, 20.0f);
    tick.state = RACE_WAITING;
    step(slots[0], slots[0]);
    EXPECT_EQ(slots[0].m_Lean, 0.0f) << "upright before the start";
    tick.state = RACE_RUNNING;
    float last = 0.0f;
    for (int n = 0; n < 100; ++n) {
        step(slots[0], slots[0]);
        EXPECT_LE(std::fabs(slots[0].m_Lean - last), 0.02f + 1e-6f) << "at most 0.02 a tick";
        last = slots[0].m_Lean;
    }
    // The bend turns 90 degrees over 60 m: 1.8 m of it between the figure and the rider is
    // 0.0471 rad, times 40 and the speed fraction (20 m/s = 44.7 mph of 160: 0.28) asks for a lean
    // of 0.53 rad, beyond the limit of 25 degrees, where it stays.
    EXPECT_NEAR(std::fabs(slots[0].m_Lean), 25.0f * 3.1415927f / 180.0f, 1e-5f);
    EXPECT_FLOAT_EQ(slots[0].m_Figure->GetRotation(), slots[0].m_Lean);
    EXPECT_LT(slots[0].m_Lean * slots[0].m_HeadingChange, 0.0f) << "into the bend";
}

// The chase camera frames the rider behind and rises with the lead; the filters smooth only
// with constants above 0.
TEST_F(Placement, TheChaseCameraRisesWithTheLeadSmoothedOnlyWhenAsked)
{
    const struct {
        float dz;
        float firstHeight;
    } cases[] = {{0.0f, 2.5f}, {40.0f, 0.75f + 0.2f * 10.0f / 40.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dz);
        RidePlacement camera(course);
        camera.SetFilterConstants(0.0f, 0.0f, 0.0f, 0.0f, c.dz);
        at(0, 110.0f, 8.0f);
        at(1, 100.0f, 8.0f);
        riders[0].dec().SetDistance(110.0f);
        riders[1].dec().SetDistance(100.0f);
        step(slots[0], slots[1]);
        camera.UpdateCameras(slots, slots[0], slots[1], 2);
        EXPECT_NEAR(camera.m_CameraHeight, c.firstHeight, 1e-5f);
        EXPECT_NEAR(camera.m_BackDistance, camera.m_CameraHeight * 8.6f, 1e-5f);
        // Behind the rider behind, looking at it from above.
        const RiderSlot& behind = slots[1];
        EXPECT_NEAR(camera.m_Eye.z, behind.m_Position.z - camera.m_BackDistance, 1e-3f);
        EXPECT_NEAR(camera.m_LookAt.y, behind.m_Position.y + camera.m_CameraHeight, 1e-4f);
        EXPECT_NEAR(behind.m_CameraFrom, behind.m_Distance - camera.m_BackDistance, 1e-4f);
        EXPECT_FLOAT_EQ(behind.m_CameraTo, behind.m_Distance);
        for (int n = 0; n < 400; ++n) {
            camera.UpdateCameras(slots, slots[0], slots[1], 2);
        }
        EXPECT_NEAR(camera.m_CameraHeight, 2.5f, 1e-3f) << "at most 2.5";
    }
    // The eye filters: the first update sets them, later ones smooth toward the new eye.
    RidePlacement camera(course);
    camera.SetFilterConstants(0.0f, 0.0f, 10.0f, 0.0f, 0.0f);
    slots[1].m_InUse = false;
    at(0, 100.0f, 8.0f);
    step(slots[0], slots[0]);
    camera.UpdateCameras(slots, slots[0], slots[0], 1);
    const float firstZ = camera.m_Eye.z;
    EXPECT_NEAR(firstZ, slots[0].m_Position.z - 0.75f * 8.6f, 1e-3f);
    at(0, 150.0f, 8.0f);
    step(slots[0], slots[0]);
    camera.UpdateCameras(slots, slots[0], slots[0], 1);
    EXPECT_NEAR(camera.m_Eye.z, firstZ + 50.0f / 10.0f, 1e-3f) << "a tenth of the way";
    EXPECT_NEAR(camera.m_Eye.y, slots[0].m_Position.y + 0.75f, 1e-4f) << "y is not smoothed";
}

TEST_F(Placement, ViewportsAndPanelsFollowTheViewMode)
{
    place.m_ViewTop = 64.0f;
    place.m_ViewBottom = 400.0f;
    place.m_ViewMode = 0;
    place.SetViewports(slots, false);
    EXPECT_FLOAT_EQ(place.m_ViewWidth, 640.0f);
    const uint32_t* v = place.m_Camera[0].GetViewport();
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 64u);
    EXPECT_EQ(v[2], 640u);
    EXPECT_EQ(v[3], 336u);
    EXPECT_TRUE(slots[0].m_Show3D);
    EXPECT_FALSE(slots[1].m_Show3D);

    place.m_ViewMode = 1;
    slots[0].m_View = 1;
    place.SetViewports(slots, true); // two trainers: each its own panel
    EXPECT_FLOAT_EQ(place.m_ViewWidth, 318.0f);
    v = place.m_Camera[1].GetViewport();
    EXPECT_EQ(v[0], 322u);
    EXPECT_EQ(v[2], 317u);
    EXPECT_FALSE(slots[0].m_Show3D);
    EXPECT_TRUE(slots[1].m_Show3D);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.x0, 8.0f);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.x1, 312.0f);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.y0, 96.0f);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.y1, 360.0f);
    EXPECT_FLOAT_EQ(slots[1].m_PanelRect.x0, 328.0f);

    place.SetViewports(slots, false); // a pacer: slot 0's panel takes the right half
    EXPECT_TRUE(slots[0].m_Show3D);
    EXPECT_FALSE(slots[1].m_Show3D);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.x0, 328.0f);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.y0, 72.0f);
    EXPECT_FLOAT_EQ(slots[0].m_PanelRect.y1, 392.0f);
    slots[0].m_View = 0;
    place.SetViewports(slots, false);
    EXPECT_TRUE(slots[1].m_Show3D) << "the right half shows the second rider";
}

TEST_F(Placement, OnALoopTheRiderAboutToBeLappedIsTheOneInFront)
{
    ridetest::buildLoop(course, 200.0f, 3);
    const float lap = course.GetLength();
    const struct {
        float leader, follower;
        int ahead;
        float gap;
    } cases[] = {
        {105.0f, 100.0f, 0, 5.0f},                    // side by side in the lap
        {lap + 3.0f, lap - 2.0f, 0, 5.0f},            // across the lap line
        {lap + 98.0f, 100.0f, 1, 2.0f},               // the leader has nearly lapped the other
        {2.0f * lap + 100.0f, 100.0f, 0, 0.0f},       // lapped twice: level on the road
    };
    for (const auto& c : cases) {
        at(0, c.leader, 8.0f);
        at(1, c.follower, 8.0f);
        const RidePlacement::Gap gap = place.RoadGap(slots[0], slots[1]);
        EXPECT_EQ(gap.ahead, &slots[c.ahead]) << c.leader << " / " << c.follower;
        EXPECT_NEAR(gap.metres, c.gap, 1e-2f) << c.leader << " / " << c.follower;
    }
}
