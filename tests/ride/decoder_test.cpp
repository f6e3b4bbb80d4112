/*
 * Checks how the decoder turns sample values into running averages, extremes and the final ride
 * summary, without any packets. The tests set the live fields directly, let AccumulateStats gather
 * them and read the extremes after MakeSummary, which converts miles and miles per hour to metric
 * units. Reset closes one ride and prepares the next, and the tests pin down what it clears and
 * what it keeps.
 */
#include "ride/decoder.h"

#include "ride/user.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

struct DecoderTest : ::testing::Test {
    testsupport::TempDir dir;
    User user; // 150 lb, heart-rate limits 60..70
    // The decoder works on the User it is given a pointer to, so user must stay declared before
    // it: members are built in order and destroyed in reverse.
    Decoder d{48, nullptr, &user, 0};

    void sample(float watts, float heartRate, bool hrValid)
    {
        d.m_Watts = watts;
        d.m_Speed = 20;
        d.m_Rpm = 90;
        d.m_HeartRate = heartRate;
        d.m_HrValid = hrValid;
        d.m_WattsPerKg = watts / 68.0f;
        // The heart index has to be worked out before AccumulateStats, which takes it into the
        // extremes. The other way round, a sample would contribute the index of the one before.
        d.UpdateHeartIndex();
        d.AccumulateStats();
    }
    void strokeValues(float torqline)
    {
        d.m_Torqline = d.m_TorqlineLeft = d.m_TorqlineRight = torqline;
        d.m_SplitLeft = d.m_SplitRight = torqline > 0 ? 50 : 0;
        d.m_AtaLeft = 80;
        d.m_AtaRight = 100;
    }
};

} // namespace

TEST_F(DecoderTest, TheSummaryRightAfterResetShowsNothingRidden)
{
    d.Reset();
    d.MakeSummary();
    const RideSummary& s = d.m_Summary;
    EXPECT_EQ(s.minCadence, FLT_MAX);
    // A minimum that has had no sample stands at FLT_MAX. Speed still goes through the conversion
    // from mph to m/s, so its unset minimum is FLT_MAX times 0.44704.
    EXPECT_EQ(s.minSpeed, FLT_MAX * 0.44704f);
    EXPECT_EQ(s.minPower, FLT_MAX);
    EXPECT_EQ(s.maxTorqline, 0);
    EXPECT_EQ(s.maxSplitLeft, 0);
    EXPECT_EQ(s.maxAtaRight, 0);
    EXPECT_EQ(s.peakPower, 0);
    EXPECT_EQ(s.peakHeartRate, 0);
    EXPECT_EQ(s.timeMs, 0u);
}

TEST_F(DecoderTest, HeartRateZoneIncludesBothLimits)
{
    for (float hr : {59.0f, 60.0f, 70.0f, 71.0f})
        sample(200, hr, true);
    // 60 and 70 count as inside, 59 and 71 do not: 2 of 4 samples, or 50 %.
    EXPECT_FLOAT_EQ(d.m_HrZonePercent, 50);
    EXPECT_FLOAT_EQ(d.m_AvgHeartRate, 65);
    EXPECT_FLOAT_EQ(d.m_PeakHeartRate, 71);
}

TEST_F(DecoderTest, SamplesWithoutHeartRateCountOnlyInTheOtherAverages)
{
    sample(100, 120, true);
    sample(300, 150, false);
    sample(200, 0, true);
    EXPECT_FLOAT_EQ(d.m_AvgWatts, 200);
    // Only the first sample counts: the second is flagged invalid, and the third is flagged valid
    // but reads 0. The watts average all three, 600 / 3.
    EXPECT_FLOAT_EQ(d.m_AvgHeartRate, 120);
    EXPECT_FLOAT_EQ(d.m_PeakWatts, 300);
    EXPECT_FLOAT_EQ(d.m_AvgSpeed, 20);
}

TEST_F(DecoderTest, StrokeStatisticsStartWithTheFirstStrokeValues)
{
    // No stroke values yet (the analyser has not seen a revolution): nothing is taken.
    strokeValues(0);
    sample(200, 120, true);
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.maxTorqline, 0);
    EXPECT_EQ(d.m_Summary.minTorqline, FLT_MAX);

    // The first sample with values counts at once.
    strokeValues(80);
    sample(200, 120, true);
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.maxTorqline, 80);
    EXPECT_EQ(d.m_Summary.minTorqline, 80);
    EXPECT_EQ(d.m_Summary.minAtaLeft, 80);
    EXPECT_EQ(d.m_Summary.maxAtaRight, 100);

    // A perfectly even stroke (Torqline 100) is a value like any other.
    strokeValues(100);
    sample(200, 120, true);
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.maxTorqline, 100);
    EXPECT_EQ(d.m_Summary.minTorqline, 80);
}

TEST_F(DecoderTest, AnEvenStrokeFromTheStartHasItsOwnExtremes)
{
    for (int i = 0; i < 3; ++i) {
        strokeValues(100);
        sample(200, 120, true);
    }
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.minTorqline, 100);
    EXPECT_EQ(d.m_Summary.maxTorqlineLeft, 100);
    EXPECT_EQ(d.m_Summary.minSplitLeft, 50);
    EXPECT_EQ(d.m_Summary.maxSplitRight, 50);
    EXPECT_EQ(d.m_Summary.minAtaLeft, 80);
    EXPECT_EQ(d.m_Summary.maxAtaRight, 100);
}

TEST_F(DecoderTest, HeartIndex)
{
    d.m_Watts = 200;
    d.m_HeartRate = 120;
    d.UpdateHeartIndex();
    // This comes to about 489.3, with 150 the rider's weight in pounds. The heart rate is a
    // divisor, so a rate of 0 needs its own case and gives an index of 0.
    EXPECT_FLOAT_EQ(d.m_HeartIndex, 200.0f * 734 * 60 / (120 * 150));
    d.m_HeartRate = 0;
    d.UpdateHeartIndex();
    EXPECT_EQ(d.m_HeartIndex, 0);
}

TEST_F(DecoderTest, OneRidesExtremesNeverLeakIntoTheNext)
{
    strokeValues(80);
    sample(400, 150, true);
    sample(400, 150, true);
    sample(400, 150, true);
    d.MakeSummary();
    float heartIndex = 400.0f * 734 * 60 / (150 * 150);
    EXPECT_FLOAT_EQ(d.m_Summary.maxHeartIndex, heartIndex); // the kept maximum
    EXPECT_FLOAT_EQ(d.m_Summary.maxWattsPerKg, 400 / 68.0f);
    EXPECT_EQ(d.m_Summary.minHeartRate, 150);

    d.Reset();
    EXPECT_FLOAT_EQ(d.m_Summary.maxHeartIndex, heartIndex); // the reset's summary is the old ride's
    strokeValues(80);
    // With less power and a higher heart rate than the first ride, leftovers would show: the old
    // maximum index of about 782.9 would beat the new 183.5, and the old minimum rate of 150 would
    // undercut 160.
    sample(100, 160, true);
    sample(100, 160, true);
    sample(100, 160, true);
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.minHeartRate, 160);
    EXPECT_FLOAT_EQ(d.m_Summary.maxWattsPerKg, 100 / 68.0f);
    EXPECT_FLOAT_EQ(d.m_Summary.minWattsPerKg, 100 / 68.0f);
    float second = 100.0f * 734 * 60 / (160 * 150);
    EXPECT_FLOAT_EQ(d.m_Summary.maxHeartIndex, second);
    EXPECT_FLOAT_EQ(d.m_Summary.minHeartIndex, second);
}

TEST_F(DecoderTest, ResetClearsTheLiveValuesButNotThePacketCountOrTheKeypadsEvents)
{
    d.QueueKeypad({0, true, 2, 0x04});
    d.m_PacketCount = 77;
    d.m_Speed = 30;
    d.m_Keys = 0x12;
    d.m_StatusLatch = true;
    d.m_Running = true;
    d.Reset();
    EXPECT_EQ(d.m_PacketCount, 77u);
    EXPECT_EQ(d.m_Speed, 0);
    EXPECT_EQ(d.m_Keys, 0);
    EXPECT_FALSE(d.m_StatusLatch);
    EXPECT_FALSE(d.m_Running);
    EXPECT_EQ(d.TakeKeypadEvents().size(), 1u) << "a reset of the values leaves the keypad's events to their reader";
    EXPECT_EQ(d.m_HrLower, 60);
    EXPECT_EQ(d.m_HrUpper, 70);
}

TEST_F(DecoderTest, DistanceAndDragFactor)
{
    d.SetDistance(1609.344f);
    EXPECT_FLOAT_EQ(d.m_Miles, 1.0f);
    EXPECT_FLOAT_EQ(d.m_Feet, 5280.0f);
    d.SetDragFactor(1.25f);
    EXPECT_EQ(d.m_DragFactor, 1.25f);
    EXPECT_EQ(user.GetDragFactor(), 1.25f);
    EXPECT_EQ(user.GetAeroDrag(), 10.0f);
}

TEST_F(DecoderTest, TheSummaryConvertsToMetricUnits)
{
    sample(250, 140, true);
    d.m_Miles = 2;
    d.m_Time = 123456;
    d.m_Calories = 42;
    d.MakeSummary();
    const RideSummary& s = d.m_Summary;
    EXPECT_FLOAT_EQ(s.peakSpeed, 20 * 0.44704f);
    EXPECT_FLOAT_EQ(s.meters, 2 * 1609.344f);
    EXPECT_EQ(s.timeMs, 123456u);
    EXPECT_EQ(s.calories, 42);
    // The report copies the 42 values as one block.
    uint32_t raw[42];
    std::memcpy(raw, &s, sizeof raw);
    // RideSummary must stay 42 packed four-byte values in this order, with peak power at index 16
    // and the time last. A field added or moved shifts what a block copy delivers.
    EXPECT_EQ(raw[41], 123456u);
    float peakPower;
    std::memcpy(&peakPower, &raw[16], 4);
    EXPECT_EQ(peakPower, 250);
}

TEST_F(DecoderTest, SeedStatsTakesTheCurrentValues)
{
    d.m_Watts = 180;
    d.m_Rpm = 85;
    d.SeedStats();
    d.MakeSummary();
    EXPECT_EQ(d.m_Summary.minPower, 180);
    EXPECT_EQ(d.m_Summary.peakPower, 180);
    EXPECT_EQ(d.m_Summary.minCadence, 85);
}
