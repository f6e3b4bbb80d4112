// The delayed pacer: copying the leader's start, waiting out the delay, closing the gap, cloning.
#include "riders.h"

#include "ride/kaddelaypacer.h"

#include <gtest/gtest.h>

using ridertest::RiderTest;
using ridertest::TestRider;

namespace {

// One mile per hour is 1609.344 m / 3600 s = 0.44704 m/s.
constexpr float kMphToMs = 0.44704f;

class DelayPacer : public RiderTest {
protected:
    // One tick of 33 ms: the leader moves on at its speed, then the pacer follows.
    void rideTick(KadDelayPacer& pacer)
    {
        // The leader moves before the pacer is ticked, so the pacer compares itself with this
        // tick's position. At 20 mph the leader gains 20 x 0.44704 x 0.033 = 0.295 m a tick.
        race += 33;
        leader.dec().m_Meters += leader.dec().m_Speed * kMphToMs * 0.033f;
        tick(pacer, clock, 33, race);
    }

    TestRider leader;
    // The pacer is given the address of this pointer, not of the rider, so a test can take the
    // leader away later by clearing the slot.
    KadrixBase* slot = &leader;
    uint32_t race = 0;
};

} // namespace

TEST_F(DelayPacer, AfterTheLeaderSettlesAheadItWaitsTheDelayThenCatchesUp)
{
    KadDelayPacer pacer(&slot, 3.0f);
    EXPECT_EQ(pacer.m_Kind, RIDER_DELAY_PACER);
    EXPECT_FALSE(pacer.m_Clone);
    EXPECT_EQ(dir.read("kdp.ini"), ""); // read without writing the default back
    pacer.Reset();
    pacer.Start();
    leader.dec().m_Speed = 20.0f;
    leader.dec().m_Meters = 5.0f;

    rideTick(pacer);
    EXPECT_EQ(pacer.m_LeaderState, STARTING);
    EXPECT_STREQ(pacer.GetSubStateName(), "STARTING");
    EXPECT_EQ(pacer.GetDecoder()->m_Speed, 20.0f);

    // The leader's filtered acceleration dies down: steady, and ahead of the pacer.
    while (pacer.m_LeaderState == STARTING)
        rideTick(pacer);
    EXPECT_EQ(pacer.m_LeaderState, STEADY);
    // Fatal on failure, because the waiting loop below has no meaning in another state.
    ASSERT_EQ(pacer.m_Action, WTA);
    EXPECT_STREQ(pacer.GetStateName(), "STEADY");
    const uint32_t settled = clock.nowMs();
    EXPECT_EQ(pacer.m_Due, settled + 3000);

    // Stops one tick short of the due time: 90 ticks make 2970 ms, still inside the 3000 ms wait,
    // and the tick after the loop reaches 3003 ms.
    while (clock.nowMs() + 33 < settled + 3000) {
        rideTick(pacer);
        ASSERT_EQ(pacer.GetDecoder()->m_Speed, 20.0f);
        ASSERT_EQ(pacer.m_Action, WTA);
    }
    rideTick(pacer);
    EXPECT_EQ(pacer.m_Action, ACCEL);
    // The catch-up speed is the leader's 20 mph plus the offset of 2 mph.
    EXPECT_EQ(pacer.GetDecoder()->m_Speed, 22.0f);
    EXPECT_EQ(pacer.m_Offset, 2.0f);

    int ticks = 0;
    // The bound keeps a pacer that fails to catch up from hanging the test. Closing at 2 mph gains
    // about 0.0295 m a tick, so 1000 ticks cover a gap of some 29 m.
    while (pacer.m_Action == ACCEL && ticks++ < 1000) {
        ASSERT_EQ(pacer.GetDecoder()->m_Speed, 22.0f);
        rideTick(pacer);
    }
    EXPECT_EQ(pacer.m_Action, STEADY);
    EXPECT_EQ(pacer.GetDecoder()->m_Speed, 20.0f);
    // The last catch-up tick may carry the pacer a little past the leader, so level or ahead both
    // count.
    EXPECT_GE(pacer.GetDecoder()->m_Meters, leader.dec().m_Meters);
    EXPECT_NEAR(pacer.GetDecoder()->m_SpeedFraction, 20.0f / 160.0f, 1e-6f);
}

TEST_F(DelayPacer, ALeaderThatSettlesLevelLeavesThePacerStarting)
{
    KadDelayPacer pacer(&slot, 3.0f);
    pacer.Start();
    leader.dec().m_Speed = 15.0f;
    // Not rideTick, which would move the leader ahead. 200 ticks are 6.6 s, more than twice the
    // delay, so a wait begun by mistake would have run out and shown.
    for (int i = 0; i < 200; ++i) {
        leader.dec().m_Meters = pacer.GetDecoder()->m_Meters; // level with the pacer
        race += 33;
        tick(pacer, clock, 33, race);
    }
    EXPECT_EQ(pacer.m_LeaderState, STEADY);
    EXPECT_EQ(pacer.m_Action, STARTING);
    EXPECT_EQ(pacer.GetDecoder()->m_Speed, 15.0f);
}

TEST_F(DelayPacer, DroppingBackNeverGoesBelowAStandstill)
{
    KadDelayPacer pacer(&slot, 0.0f);
    pacer.Start();
    leader.dec().m_Speed = 1.0f;
    // The previous speed is held in m/s: 1 mph is 0.44704 m/s, the leader's present speed. The
    // difference is zero, so the leader stays steady.
    pacer.m_PrevLeaderSpeed = 1.0f * 1.609344f * 0.2777778f; // no acceleration
    pacer.m_LeaderState = STEADY;
    pacer.m_Action = WTD;
    pacer.m_Due = clock.nowMs();
    pacer.GetDecoder()->m_Meters = 50.0f;
    rideTick(pacer);
    EXPECT_EQ(pacer.m_Action, DECEL);
    // The leader's 1 mph less an offset of 2 mph would be -1 mph; the speed is held at zero.
    EXPECT_EQ(pacer.GetDecoder()->m_Speed, 0.0f);
    EXPECT_NEAR(pacer.GetAcceleration(), 0.0f, 1e-4f);
}

TEST_F(DelayPacer, WithTheCloneSettingItCopiesTheLeader)
{
    // Written before the pacer is built, since m_Clone is already set when the constructor
    // returns.
    dir.write("kdp.ini", "[options]\nclone=TRUE\n");
    KadDelayPacer pacer(&slot, 3.0f);
    EXPECT_TRUE(pacer.m_Clone);
    pacer.Start();
    for (float speed : {5.0f, 12.0f, 30.0f, 8.0f}) {
        leader.dec().m_Speed = speed;
        leader.dec().m_SpeedFraction = speed / 160.0f;
        leader.dec().m_Miles = leader.dec().m_Meters * 0.000621371f;
        rideTick(pacer);
        // Exact equality: a cloned distance is copied, where one summed from speed and time would
        // differ by rounding.
        EXPECT_EQ(pacer.GetDecoder()->m_Meters, leader.dec().m_Meters);
        EXPECT_EQ(pacer.GetDecoder()->m_Speed, speed);
        EXPECT_EQ(pacer.GetDecoder()->m_SpeedFraction, speed / 160.0f);
    }
}

TEST_F(DelayPacer, AStalledTickOrAMissingLeaderChangesNothing)
{
    KadDelayPacer pacer(&slot, 3.0f);
    pacer.Start();
    leader.dec().m_Speed = 20.0f;
    rideTick(pacer);
    const float metres = pacer.GetDecoder()->m_Meters;
    const float prev = pacer.m_PrevLeaderSpeed;
    tick(pacer, clock, 501, race + 501); // counts as no time
    EXPECT_EQ(pacer.GetDecoder()->m_Meters, metres);
    EXPECT_EQ(pacer.m_PrevLeaderSpeed, prev);

    // Two ways to have no leader: a slot that has become empty during the ride, and, for the
    // orphan below, no slot at all.
    slot = nullptr;
    EXPECT_TRUE(tick(pacer, clock, 33, race + 534));
    KadDelayPacer orphan(nullptr, 1.0f);
    orphan.Start();
    EXPECT_TRUE(tick(orphan, clock, 33, 100));
    EXPECT_EQ(orphan.GetDecoder()->m_Speed, 0.0f);
}

TEST_F(DelayPacer, ResetStartsOverAndTheLeadersPedalStepDrivesTheFigure)
{
    KadDelayPacer pacer(&slot, 3.0f);
    pacer.SetDelay(1.5f);
    EXPECT_EQ(pacer.m_DelayMs, 1500);
    leader.m_PedalStep = 0.7f;
    pacer.Start();
    leader.dec().m_Speed = 10.0f;
    leader.dec().m_CrankRpm = 30.0f;
    leader.dec().m_Rpm = 84.6f;
    rideTick(pacer);
    EXPECT_EQ(pacer.GetPedalStep(), 0.7f);
    EXPECT_EQ(pacer.m_LeaderState, STARTING);
    pacer.Reset();
    EXPECT_EQ(pacer.m_LeaderState, PRESTART);
    EXPECT_EQ(pacer.m_Action, PRESTART);
    EXPECT_STREQ(pacer.GetSpriteName(), "Tallblu.sac");
    pacer.ClearDistance();
    // The leader's own step is still 0.7, so the pacer holds its own copy, which has been cleared
    // by now.
    EXPECT_EQ(pacer.GetPedalStep(), 0.0f);
}

TEST_F(DelayPacer, TheNextRideMeasuresTheLeaderFromWhereTheLastRideLeftIt)
{
    KadDelayPacer pacer(&slot, 3.0f);
    pacer.Start();
    leader.dec().m_Speed = 20.0f;
    for (int i = 0; i < 150; ++i)
        rideTick(pacer);
    const float settled = pacer.GetAcceleration();
    ASSERT_LT(settled, 0.1f);

    // A reset keeps the leader's last speed: a leader still riding at 20 mph shows no jump.
    pacer.Reset();
    pacer.Start();
    rideTick(pacer);
    // Had Reset cleared the previous speed, the leader would seem to go from 0 to 8.94 m/s within
    // 33 ms, a raw acceleration of about 271 m/s^2.
    EXPECT_LE(pacer.GetAcceleration(), settled);
}
