#include "foundation/filters.h"

#include "platform/sys/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using platform::sys::FakeClock;
using platform::sys::ScopedClock;

TEST(LPFilter, SmoothsByItsDivisorAndPassesThroughWithoutOne)
{
    LPFilter f(4);
    EXPECT_DOUBLE_EQ(f.Filter(0.0), 0.0);
    EXPECT_DOUBLE_EQ(f.Filter(8.0), 2.0);
    EXPECT_DOUBLE_EQ(f.Filter(8.0), 3.5);
    f.Set(10.0);
    EXPECT_DOUBLE_EQ(f.Filter(6.0), 9.0);
    f.Clear();
    EXPECT_DOUBLE_EQ(f.State(), 0.0);

    LPFilter through(0);
    through.Set(5.0);
    EXPECT_DOUBLE_EQ(through.Filter(3.0), 3.0);
    EXPECT_DOUBLE_EQ(through.Filter(-7.0), -7.0);
    EXPECT_DOUBLE_EQ(through.State(), 5.0); // untouched

    LPFilter unset; // passes through until given a divisor
    EXPECT_DOUBLE_EQ(unset.Filter(4.0), 4.0);
    unset.SetK(2.0);
    EXPECT_DOUBLE_EQ(unset.GetK(), 2.0);
    EXPECT_DOUBLE_EQ(unset.Filter(4.0), 2.0);
}

TEST(TwoPoleFilter, FirstStepAndPassThrough)
{
    twoPoleFilter f(1);
    EXPECT_DOUBLE_EQ(f.filter(1.0), 0.0049609375);
    double s2, s1;
    f.getState(s2, s1);
    EXPECT_DOUBLE_EQ(s1, 0.079375);
    EXPECT_DOUBLE_EQ(s2, 0.0049609375);

    // Fed a constant it settles on it.
    for (int k = 0; k < 2000; ++k) f.filter(1.0);
    EXPECT_NEAR(f.filter(1.0), 1.0, 1e-9);

    f.reset();
    f.getState(s2, s1);
    EXPECT_EQ(s2, 0.0);
    EXPECT_EQ(s1, 0.0);
    f.setState(2.0, 3.0);
    f.getState(s2, s1);
    EXPECT_EQ(s2, 2.0);
    EXPECT_EQ(s1, 3.0);

    twoPoleFilter off(0);
    EXPECT_DOUBLE_EQ(off.filter(1.0), 1.0);
    EXPECT_DOUBLE_EQ(off.filter(-2.5), -2.5);
}

TEST(RunningMean, MeanOfTheRingIncludingResetValues)
{
    RunningMean m(4, true);
    m.Reset(0.0f);
    EXPECT_FLOAT_EQ(m.Add(4.0f), 1.0f);
    EXPECT_FLOAT_EQ(m.Add(4.0f), 2.0f);
    EXPECT_FLOAT_EQ(m.Add(4.0f), 3.0f);
    EXPECT_FLOAT_EQ(m.Add(4.0f), 4.0f);
    // Squared deviations of the four slots: (1-4)^2, (2-4)^2, (3-4)^2, 0.
    EXPECT_NEAR(m.Deviation(), std::sqrt(14.0 / 4), 1e-9);
    EXPECT_FLOAT_EQ(m.Add(8.0f), 5.0f);
    EXPECT_FLOAT_EQ(m.LastMean(), 5.0f);
    // Slot 0 now holds (5-8)^2 = 9 in place of 9.
    EXPECT_NEAR(m.Deviation(), std::sqrt(14.0 / 4), 1e-9);

    // Reset fills the ring: the next mean counts the reset value three times.
    m.Reset(2.0f);
    EXPECT_FLOAT_EQ(m.Add(6.0f), 3.0f);
}

TEST(RunningMean, OldestNewestAndTap)
{
    RunningMean m(3, false);
    m.Reset(0.0f);
    m.Add(1.0f);
    m.Add(2.0f);
    EXPECT_FLOAT_EQ(m.Newest(), 2.0f);
    EXPECT_FLOAT_EQ(m.Oldest(), 0.0f);
    m.Add(3.0f); // index wraps to slot 0
    EXPECT_FLOAT_EQ(m.Newest(), 3.0f);
    EXPECT_FLOAT_EQ(m.Oldest(), 1.0f);

    m.SetTap(7);
    EXPECT_EQ(m.Tap(), 2);
    m.SetTap(-1);
    EXPECT_EQ(m.Tap(), 0);
}

TEST(RunningMean, EmptyMeanIgnoresWhatItIsFed)
{
    RunningMean m(0, true);
    EXPECT_EQ(m.Count(), 0);
    m.Reset(3.0f);
    for (float x : {1.0f, 2.0f, 1e9f}) EXPECT_EQ(m.Add(x), 0.0f);
    EXPECT_EQ(m.Oldest(), 0.0f);
    EXPECT_EQ(m.Newest(), 0.0f);
    EXPECT_EQ(m.Deviation(), 0.0);
    m.SetTap(4);
    EXPECT_EQ(m.Tap(), 0);

    RunningMean negative(-5, false);
    EXPECT_EQ(negative.Add(1.0f), 0.0f);
}

TEST(SignalStrengthMeter, SmoothedPeakToPeakPerWindow)
{
    signalStrengthMeter meter(3);
    std::vector<double> out;
    for (double x : {0.0, 10.0, 0.0, 10.0, 0.0, 10.0, 0.0, 10.0, 0.0}) out.push_back(meter.update(x));
    // The third call ends the first window (thrown away); the sixth ends the second (0, 10, 0)
    // and filters 10 with k = 3; the ninth ends the third (10, 0, 10).
    const std::vector<double> expected = {0, 0, 0, 0, 0, 10.0 / 3, 10.0 / 3, 10.0 / 3, 10.0 / 3 + (10.0 - 10.0 / 3) / 3};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], expected[k], 1e-12) << "call " << k + 1;
}

TEST(RepeatGate, AcceleratesWhileHeld)
{
    FakeClock clock(5000);
    ScopedClock scoped(clock);
    RepeatGate gate(1000);
    clock.advance(1000); // idle since construction

    std::vector<uint32_t> accepted;
    for (uint32_t t = 0; t <= 1600; ++t) {
        if (gate.Ready()) accepted.push_back(t);
        clock.advance(1);
    }
    const std::vector<uint32_t> expected = {0, 600, 960, 1176, 1306, 1384, 1431, 1461, 1491, 1521, 1551, 1581};
    EXPECT_EQ(accepted, expected);
}

TEST(RepeatGate, ConstructionCountsAndAPauseIsANewPress)
{
    FakeClock clock(0xFFFFFF00u); // the clock wraps during the test
    ScopedClock scoped(clock);
    RepeatGate gate(1000);
    clock.advance(100);
    EXPECT_FALSE(gate.Ready()); // within the initial interval of construction
    clock.advance(800);
    EXPECT_TRUE(gate.Ready()); // 900 ms after the last acceptance: a new press
    clock.advance(599);
    EXPECT_FALSE(gate.Ready());
    clock.advance(1);
    EXPECT_TRUE(gate.Ready()); // the next interval was 600
}
