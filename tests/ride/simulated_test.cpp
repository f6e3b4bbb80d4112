// The simulated data sources and decoders, the constant-power pacer and the demo rider.
#include "riders.h"

#include "ride/kadpacer.h"

#include <gtest/gtest.h>

#include <cmath>

using ridertest::FakeClicks;
using ridertest::RiderTest;
using ridertest::TestRider;

namespace {

// The user sits in the fixture so that it outlives the sources, which the tests build from its
// address.
class Simulated : public RiderTest {
protected:
    User user;
};

} // namespace

// The derived values are linear in speed: at 20 mph 5 x 20 = 100 W, 4.33 x 20 = 86.6 beats and
// 3.73 x 20 = 74.6 rpm. Without a start, Step() leaves the 7 W alone and adds nothing to the
// averages.
TEST_F(Simulated, TheDemoDecoderDerivesPowerHeartRateAndCadenceFromTheSpeed)
{
    demoSource source(&user, 0);
    Decoder& d = *source.m_Decoder;
    EXPECT_TRUE(source.m_Communicating);
    EXPECT_EQ(source.m_Kind, 12);

    // Not running: the values the rider wrote stand.
    d.m_Speed = 20.0f;
    d.m_Watts = 7.0f;
    d.Step();
    EXPECT_EQ(d.m_Watts, 7.0f);

    source.start();
    d.Step();
    EXPECT_FLOAT_EQ(d.m_Watts, 100.0f);
    EXPECT_FLOAT_EQ(d.m_HeartRate, 86.6f);
    EXPECT_FLOAT_EQ(d.m_Rpm, 74.6f);
    // StepWatts() takes the power from its argument while heart rate and cadence still come from
    // the speed. The average is (100 + 250) / 2 = 175, so the step made before start() was not
    // counted.
    d.StepWatts(250.0f);
    EXPECT_FLOAT_EQ(d.m_Watts, 250.0f);
    EXPECT_FLOAT_EQ(d.m_HeartRate, 86.6f);
    EXPECT_FLOAT_EQ(d.m_Rpm, 74.6f);
    EXPECT_FLOAT_EQ(d.m_AvgWatts, 175.0f);
    EXPECT_FLOAT_EQ(d.m_PeakWatts, 250.0f);
    // The third counted step makes the speed average (20 + 20 + 10) / 3, and its power is 5 x 10 =
    // 50 W. That 50 W is what must still be there after the finished decoder is stepped at 30 mph,
    // which would otherwise give 150 W.
    d.m_Speed = 10.0f;
    d.Step();
    EXPECT_FLOAT_EQ(d.m_AvgSpeed, 50.0f / 3.0f);
    EXPECT_FLOAT_EQ(d.m_PeakSpeed, 20.0f);
    EXPECT_FLOAT_EQ(d.m_AvgHeartRate, (86.6f + 86.6f + 43.3f) / 3.0f);

    // A finished or paused decoder does nothing.
    d.m_Finished = true;
    d.m_Speed = 30.0f;
    d.Step();
    EXPECT_FLOAT_EQ(d.m_Watts, 50.0f);
}

// update() returns 0 when the clock has moved since the last call and 1 when it has not. The
// distance is 36 mph / 3600 = 0.01 miles for one second. The energy is 180 J / 4186 J per
// kilocalorie, times 4 because only a quarter of what the body burns reaches the pedals.
TEST_F(Simulated, TheDemoSourceAdvancesByTheTimeBetweenUpdates)
{
    demoSource source(&user, 0);
    Decoder& d = *source.m_Decoder;
    source.start();
    d.m_Speed = 36.0f;
    clock.advance(1000);
    EXPECT_EQ(source.update(0), 0);
    EXPECT_EQ(source.m_Elapsed, 1000u);
    EXPECT_DOUBLE_EQ(d.m_Dt, 1.0);
    EXPECT_EQ(d.m_Time, 1000u);
    EXPECT_NEAR(d.m_Miles, 0.01f, 1e-6f); // 36 mph for a second
    // 180 W for a second at 25 % efficiency.
    EXPECT_NEAR(d.m_Calories, 180.0 / 4186.0 * 4.0, 1e-6);
    EXPECT_EQ(source.update(0), 1); // the same millisecond: nothing
    EXPECT_NEAR(d.m_Miles, 0.01f, 1e-6f);

    // Pausing zeroes the speed but keeps the old one for resume(), which brings the 36 mph back.
    // An update during the pause still returns 0 because the clock has moved, though the distance
    // stays.
    source.pause();
    EXPECT_EQ(d.m_Speed, 0.0f);
    EXPECT_TRUE(d.m_Paused);
    clock.advance(500);
    EXPECT_EQ(source.update(0), 0);
    EXPECT_NEAR(d.m_Miles, 0.01f, 1e-6f); // not stepped while paused
    source.resume();
    EXPECT_EQ(d.m_Speed, 36.0f);
    EXPECT_FALSE(d.m_Paused);

    source.reset();
    EXPECT_FALSE(d.m_Running);
}

// The speed runs 0, 0.1, 5.1, 6.1, 1.1, 0.1, 0. Keys 38 and 40 move it by 1 mph, or by 0.1 mph
// near standstill, and keys 33 and 34 by 5 mph. The last press would go below zero and is held at
// exactly 0.
TEST_F(Simulated, TheDemoSourceKeysMoveTheSpeed)
{
    demoSource source(&user, 0);
    Decoder& d = *source.m_Decoder;
    source.onKey(38); // Up from a standstill starts the source
    EXPECT_TRUE(d.m_Running);
    EXPECT_FLOAT_EQ(d.m_Speed, 0.1f);
    source.onKey(33);
    EXPECT_FLOAT_EQ(d.m_Speed, 5.1f);
    source.onKey(38);
    EXPECT_FLOAT_EQ(d.m_Speed, 6.1f);
    source.onKey(34);
    source.onKey(40);
    EXPECT_NEAR(d.m_Speed, 0.1f, 1e-5f); // 1 mph down from above 1 mph
    source.onKey(40);
    EXPECT_NEAR(d.m_Speed, 0.0f, 1e-5f); // 0.1 mph down at or below 1 mph
    source.onKey(34);
    EXPECT_EQ(d.m_Speed, 0.0f);
}

TEST_F(Simulated, TheReplayDecoderKeepsTheStatisticsOfWhatIsPutIn)
{
    perfSource source(&user);
    Decoder& d = *source.m_Decoder;
    EXPECT_EQ(source.m_Kind, 7);
    EXPECT_TRUE(d.m_StatusLatch);
    source.start();
    d.m_TorqlineLeft = 70.0f;
    d.m_TorqlineRight = 80.0f;
    d.m_Torqline = 75.0f;
    d.m_HeartIndex = 3.0f;
    for (int i = 0; i < 3; ++i)
        d.Step();
    EXPECT_FLOAT_EQ(d.m_AvgTorqlineLeft, 70.0f);
    EXPECT_FLOAT_EQ(d.m_AvgTorqlineRight, 80.0f);
    EXPECT_FLOAT_EQ(d.m_AvgTorqline, 75.0f);
    EXPECT_FLOAT_EQ(d.m_PeakHeartIndex, 3.0f);
    // The reset has to drop the running sums as well as the time. If the three earlier steps of 70
    // stayed in, the next average would be (210 + 10) / 4 = 55 instead of 10.
    source.reset();
    EXPECT_EQ(d.m_Time, 0u);
    d.m_Running = true;
    d.m_TorqlineLeft = 10.0f;
    d.Step();
    EXPECT_FLOAT_EQ(d.m_AvgTorqlineLeft, 10.0f); // a new ride starts new sums
}

// ---------------------------------------------------------------------------------------------
// The pacer

TEST_F(Simulated, ThePacerStandsUntilItsDecoderRuns)
{
    KadPacer pacer;
    EXPECT_EQ(pacer.m_Kind, RIDER_PACER);
    EXPECT_EQ(pacer.m_Color, 0xFF0000FFu);
    EXPECT_STREQ(pacer.GetSpriteName(), "Tallblu.sac");
    EXPECT_TRUE(pacer.IsPacer());
    pacer.SetTargetWatts(250.0f);
    EXPECT_EQ(pacer.GetDecoder()->m_Watts, 250.0f);
    // The pacer has not been started, so the speed model runs but its speed is not passed to the
    // decoder and no distance is added.
    tick(pacer, clock, 33, 0);
    EXPECT_GT(pacer.m_SpeedState, 0.0f); // the model moves
    EXPECT_EQ(pacer.GetDecoder()->m_SpeedFraction, 0.0f);
    EXPECT_EQ(pacer.GetDecoder()->m_Meters, 0.0f);
}

// A tick may add at most 1 mph; the extra 1e-5 is for rounding. After 3000 ticks of 33 ms, 99
// seconds, the speed must have stopped changing for the balance below to hold.
TEST_F(Simulated, OnTheFlatThePacerAcceleratesAtMostOneMphATickAndSettles)
{
    KadPacer pacer; // 160 lb
    pacer.SetTargetWatts(250.0f);
    pacer.Reset();
    pacer.Start();
    float previous = 0.0f;
    uint32_t race = 0;
    for (int i = 0; i < 3000; ++i) {
        race += 33;
        tick(pacer, clock, 33, race);
        ASSERT_LE(pacer.m_SpeedState - previous, 1.0f + 1e-5f) << i;
        previous = pacer.m_SpeedState;
    }
    // Settled where the power's force equals the resistance.
    const Decoder& d = *pacer.GetDecoder();
    // In pounds of force, power gives watts x 375 / 746 / mph, and resistance is 0.006 of the
    // weight plus a drag term in v squared. With 160 lb and a drag of 8 this is 125.7 / v = 0.96 +
    // 0.0089 v², which balances near 22.7 mph.
    const float v = pacer.m_SpeedState;
    const float pounds = pacer.m_Weight * 2.204586f;
    const float resistance = pounds * 0.006f + static_cast<float>(d.m_AeroDrag) / 900.0f * v * v;
    EXPECT_NEAR(250.0f * 375.0f / 746.0f / v, resistance, 0.05f);
    EXPECT_NEAR(d.m_Speed, v, 0.02f);
    EXPECT_GT(d.m_Meters, 0.0f);
    EXPECT_FLOAT_EQ(d.m_Watts, 250.0f);
    // This field holds the pedal step of one tick, capped at the tick length over 20, here 1.65.
    EXPECT_LE(d.m_CrankRpm, 33.0f / 20.0f);
    EXPECT_EQ(pacer.GetPedalStep(), d.m_CrankRpm);
}

TEST_F(Simulated, ASteepGradeStopsTheModelAndAFeebleTargetCrawls)
{
    KadPacer pacer;
    pacer.Start();
    pacer.m_SpeedState = 5.0f;
    pacer.m_Grade = 25.0f;
    clock.advance(33);
    // SpeedModel() is called directly here, without tick(), so the test sets the tick length
    // itself.
    pacer.m_TickMs = 33;
    pacer.SpeedModel(10.0f);
    EXPECT_LT(pacer.m_SpeedState, 5.0f);
    pacer.m_SpeedState = 0.0f;
    pacer.SpeedModel(10.0f);
    EXPECT_EQ(pacer.m_SpeedState, 0.0f); // held at 1 mph for three passes, 0 at the fourth

    // On the flat 1 W gives 0.503 / v pounds against about 0.96 of rolling resistance, which
    // balances near 0.52 mph. The pacer therefore creeps below 1 mph.
    pacer.m_Grade = 0.0f;
    pacer.SetTargetWatts(1.0f);
    for (int i = 0; i < 200; ++i)
        pacer.SpeedModel(1.0f);
    EXPECT_LT(pacer.m_SpeedState, 1.0f);
}

// The target stays between 1 and 3000 W, and a press at either limit leaves it there. The clock
// moves on by more than a second before each checked press, because presses have to be spaced in
// time. The decoder's watts follow the target.
TEST_F(Simulated, AdjustMovesTheTargetWithinItsLimits)
{
    KadPacer pacer;
    pacer.SetTargetWatts(2999.0f);
    clock.advance(1001);
    pacer.Adjust(true);
    EXPECT_EQ(pacer.m_TargetWatts, 3000.0f);
    clock.advance(2000);
    pacer.Adjust(true);
    EXPECT_EQ(pacer.m_TargetWatts, 3000.0f);
    pacer.SetTargetWatts(1.0f);
    clock.advance(2000);
    pacer.Adjust(false);
    EXPECT_EQ(pacer.m_TargetWatts, 1.0f);
    EXPECT_EQ(pacer.GetDecoder()->m_Watts, 1.0f);
    pacer.Adjust(false); // too soon after the last press
}

TEST_F(Simulated, ThePacerStopsBeforeTheEndOfAnOpenCourseAndRidesOnAroundALoop)
{
    KadPacer pacer(&course);
    pacer.SetTargetWatts(300.0f);
    pacer.Start();
    Decoder& d = *pacer.GetDecoder();
    pacer.m_SpeedState = 20.0f;
    d.m_Meters = 950.0f;
    tick(pacer, clock, 33, 1000);
    const float full = pacer.m_SpeedState;
    const float fullStep = d.m_Meters - 950.0f;
    // The speed passes through a 16-bit count of 0.02 mph steps and becomes a fraction of 160 mph.
    // At 20 mph that is 1000 x 0.000125 = 0.125, and 0.125 x 33 ms x 0.072 is about 0.297 m a
    // tick. Compare with the same rounding, or the distance will not match.
    const float fraction = static_cast<float>(static_cast<uint16_t>(static_cast<int>(full * 50.0f + 0.5f))) * 0.000125f;
    EXPECT_NEAR(fullStep, fraction * 33.0f * 0.072f, 1e-3f);

    d.m_Meters = 970.0f; // within the last 40 m: slower
    tick(pacer, clock, 33, 1033);
    EXPECT_LT(d.m_Meters - 970.0f, fullStep);
    EXPECT_GT(d.m_Meters - 970.0f, 0.0f);

    d.m_Meters = 991.0f; // 10 m before the end: standing
    tick(pacer, clock, 33, 1066);
    EXPECT_EQ(d.m_Meters, 991.0f);

    // Closing the course removes the end, so the pacer moves on from the very place where it
    // stood.
    course.closed = true;
    tick(pacer, clock, 33, 1099);
    EXPECT_GT(d.m_Meters, 991.0f);
}

// The fraction 0.125 of 160 mph is 20 mph, but the model takes over 19.99, and the tolerance of
// 1e-3 tells the two apart.
TEST_F(Simulated, ThePacerTakesOverASpeedAndLatchesItsPowerAtTheFinish)
{
    KadPacer pacer;
    TestRider leader;
    leader.dec().m_SpeedFraction = 0.125f; // 20 mph
    pacer.SyncFrom(&leader);
    EXPECT_EQ(pacer.GetDecoder()->m_SpeedFraction, 0.125f);
    EXPECT_NEAR(pacer.m_SpeedState, 19.99f, 1e-3f);

    pacer.SetTargetWatts(200.0f);
    // Finishing copies the 200 W target into the run-out power, which then fades: 500 ms take off
    // 50 W. Clear() ends the run-out and stops the model.
    pacer.FinishIfRunning(0, nullptr);
    EXPECT_TRUE(pacer.m_RunOut);
    EXPECT_EQ(pacer.m_RunOutWatts, 200.0f);
    EXPECT_TRUE(pacer.IsFinished());
    pacer.m_SpeedState = 20.0f;
    tick(pacer, clock, 500, 0);
    EXPECT_EQ(pacer.m_RunOutWatts, 150.0f);

    pacer.Clear();
    EXPECT_FALSE(pacer.m_RunOut);
    EXPECT_EQ(pacer.m_SpeedState, 0.0f);
}

// The filled-in weight is 201 lb, 201 / 2.204586 = 91.1736 kg, and the height is 7 ft, 2.1336 m.
// Metric units are switched on first to show that the fill-in leaves the setting as it was.
TEST_F(Simulated, APacerWithoutWeightIsGivenOne)
{
    KadPacer pacer;
    pacer.m_Weight = 0.0f;
    g_metricUnits = true;
    tick(pacer, clock, 33, 0);
    EXPECT_NEAR(pacer.m_Weight, 91.1736f, 1e-3f);
    EXPECT_FLOAT_EQ(pacer.m_Height, 2.1336f);
    EXPECT_TRUE(g_metricUnits);
}

// ---------------------------------------------------------------------------------------------
// The demo rider

TEST_F(Simulated, TheDemoRiderFollowsTheClicks)
{
    // A held right click takes the demo from standstill to 1 mph in one tick but leaves 40 mph
    // unchanged, and a left click does not take it below 0.
    FakeClicks clicks;
    KadDemo demo(&course, &clicks);
    EXPECT_EQ(demo.m_Kind, RIDER_DEMO);
    EXPECT_EQ(demo.GetFullScale(), 100);
    demo.Start();
    Decoder& d = *demo.GetDecoder();
    clicks.right = true;
    tick(demo, clock, 33, 600);
    EXPECT_EQ(d.m_Speed, 1.0f);
    d.m_Speed = 40.0f;
    tick(demo, clock, 33, 633);
    EXPECT_EQ(d.m_Speed, 40.0f);
    clicks.right = false;
    const float before = d.m_Meters;
    tick(demo, clock, 33, 666);
    // 40 mph is 0.25 of 160 mph, and 160 mph is 0.0715264 m per millisecond, so a 33 ms tick
    // covers about 0.59 m.
    EXPECT_NEAR(d.m_Meters - before, 0.25f * 0.0715264f * 33.0f, 1e-4f);
    EXPECT_FLOAT_EQ(d.m_SpeedFraction, 0.25f);
    // The uncapped step would be 0.25 x 20 x 33 / 40 = 4.125, so the cap of 1.65 applies.
    EXPECT_FLOAT_EQ(demo.m_PedalStep, std::min(0.25f * 20.0f * 33.0f / 40.0f, 33.0f / 20.0f));
    EXPECT_FLOAT_EQ(d.m_Rpm, 3.73f * 40.0f); // while running the decoder's own cadence
    EXPECT_FLOAT_EQ(d.m_Watts, 200.0f);

    clicks.left = true;
    d.m_Speed = 0.0f;
    tick(demo, clock, 33, 699);
    EXPECT_EQ(d.m_Speed, 0.0f);

    demo.ClearDistance();
    EXPECT_EQ(d.m_Meters, 0.0f);
    EXPECT_EQ(d.m_Miles, 0.0f);

    // Like the pacer it stands 10 m before the end of its open course.
    clicks.left = false;
    d.m_Speed = 20.0f;
    d.m_Meters = 991.0f;
    tick(demo, clock, 33, 732);
    EXPECT_EQ(d.m_Meters, 991.0f);
    EXPECT_EQ(d.m_SpeedFraction, 0.0f);
}
