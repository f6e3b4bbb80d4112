/*
 * Feeds power samples, each a time in milliseconds and a wattage, and checks the 30-second average
 * and the ride figures built on it. Samples go in by rising time, and the threshold power given at
 * construction scales intensity and stress.
 */
#include "ride/formula.h"

#include <gtest/gtest.h>

TEST(Formula, TheFirstThirtySecondsOnlyFillTheWindow)
{
    Formula f(250);
    for (uint32_t t = 0; t < 30000; t += 100)
        f.Add(t, 300);
    // The last sample is at 29900 ms, so the window has not yet filled and every figure stays 0.
    EXPECT_EQ(f.GetAverage30(), 0);
    EXPECT_EQ(f.GetNp(), 0);
    EXPECT_EQ(f.GetIf(), 0);
    EXPECT_EQ(f.GetTss(), 0);
}

TEST(Formula, ConstantPowerGivesItsNormalizedPowerAndStress)
{
    Formula f(250);
    for (uint32_t t = 0; t <= 3600000; t += 1000)
        f.Add(t, 200);
    EXPECT_FLOAT_EQ(f.GetAverage30(), 200);
    EXPECT_NEAR(f.GetNp(), 200, 1e-3);
    // 200 / 250 = 0.8, and one hour at that intensity gives 0.8 × 0.8 × 100 = 64.
    EXPECT_NEAR(f.GetIf(), 0.8, 1e-6);
    EXPECT_NEAR(f.GetTss(), 64, 1e-3);
}

TEST(Formula, StressCountsWholeSecondsOnly)
{
    Formula a(200), b(200);
    for (uint32_t t = 0; t <= 60000; t += 1000) {
        a.Add(t, 200);
        b.Add(t, 200);
    }
    a.Add(60999, 200); // still 60 whole seconds
    b.Add(61000, 200);
    EXPECT_NEAR(a.GetTss(), 200.0f * 60 * 1.0f / (200 * 3600.0f) * 100, 1e-4);
    EXPECT_GT(b.GetTss(), a.GetTss());
}

TEST(Formula, WithoutThresholdOnlyNormalizedPowerIsComputed)
{
    Formula f(0);
    for (uint32_t t = 0; t <= 60000; t += 1000)
        f.Add(t, 150);
    EXPECT_NEAR(f.GetNp(), 150, 1e-3);
    EXPECT_EQ(f.GetIf(), 0);
    EXPECT_EQ(f.GetTss(), 0);
}

TEST(Formula, TheWindowKeepsTheLastThirtySeconds)
{
    Formula f(100);
    for (uint32_t t = 0; t < 30000; t += 1000)
        f.Add(t, 100);
    for (uint32_t t = 30000; t < 60000; t += 1000)
        f.Add(t, 300);
    EXPECT_FLOAT_EQ(f.GetAverage30(), 300); // t = 59000 keeps 30000..59000 only
}

TEST(Formula, AGapLongerThanTheWindowLeavesOnlyTheNewestSample)
{
    Formula f(100);
    for (uint32_t t = 0; t <= 30000; t += 1000)
        f.Add(t, 100);
    f.Add(100000, 400);
    EXPECT_FLOAT_EQ(f.GetAverage30(), 400);
}

TEST(Formula, NormalizedPowerWeighsHardEffortsMore)
{
    Formula f(250);
    uint32_t t = 0;
    for (int block = 0; block < 10; ++block)
        for (int i = 0; i < 60; ++i, t += 1000)
            f.Add(t, block % 2 ? 300 : 100);
    EXPECT_GT(f.GetNp(), 200); // above the plain average
}

TEST(Formula, ResetClearsEverything)
{
    Formula f(250);
    for (uint32_t t = 0; t <= 60000; t += 1000)
        f.Add(t, 200);
    f.Reset();
    EXPECT_EQ(f.GetNp(), 0);
    EXPECT_EQ(f.GetAverage30(), 0);
    EXPECT_EQ(f.GetTss(), 0);
    EXPECT_EQ(f.GetFtp(), 250);
    // One sample is enough here because its time has reached 30000 ms: the warm-up goes by the
    // time stamp, not by the number of samples. The threshold survives the reset.
    f.Add(30000, 120);
    EXPECT_FLOAT_EQ(f.GetAverage30(), 120);
}
