// The rider base: the tick clock, when samples are taken and what they hold, the chunked
// recording and its exports, start and finish with the race log, and the unit conversions.
#include "riders.h"

#include <gtest/gtest.h>

#include <vector>

using ridertest::RiderTest;
using ridertest::TestRider;

namespace {

class RiderBase : public RiderTest {};

// Goes through the export, so samples from all chunks come back as one list in order. The export's
// result is not checked: an empty recording simply gives an empty list.
std::vector<uint32_t> sampleTimes(KadrixBase& rider)
{
    std::vector<PerfPoint> points;
    rider.ExportPerfPoints(points);
    std::vector<uint32_t> times;
    for (const PerfPoint& p : points)
        times.push_back(p.time);
    return times;
}

} // namespace

TEST_F(RiderBase, ConstructionGivesAnEmptyRecordingAndTheDefaults)
{
    TestRider rider;
    EXPECT_EQ(rider.m_Kind, RIDER_NONE);
    // Until Start moves it to 500, the next sample is due at race time 1, so a tick at race time 0
    // lies before it.
    EXPECT_EQ(rider.m_NextSampleTime, 1u);
    EXPECT_EQ(rider.GetChunkCount(), 0);
    EXPECT_TRUE(rider.m_Recording);
    EXPECT_STREQ(rider.m_SpriteName, "Tallred.sac");
    EXPECT_EQ(rider.m_LastTick, 50000u);
    std::vector<PerfPoint> points;
    // An empty recording makes each of the three exports return false, which lets a caller tell it
    // apart from a ride with data.
    EXPECT_FALSE(rider.ExportPerfPoints(points));
    EXPECT_TRUE(points.empty());
    std::vector<uint32_t> gearing;
    EXPECT_FALSE(rider.ExportGearing(gearing));
    std::vector<float> calories;
    EXPECT_FALSE(rider.ExportCalories(calories));
}

TEST_F(RiderBase, TickIntervalsAboveHalfASecondCountAsNone)
{
    TestRider rider;
    struct Case {
        uint32_t ms, expected;
    };
    // 500 ms is the longest interval that counts. The 40 after the stalled tick comes out as 40,
    // so the tick clock moves on even when an interval is dropped.
    for (const Case c : {Case{33, 33}, Case{500, 500}, Case{501, 0}, Case{0, 0}, Case{40, 40}}) {
        EXPECT_TRUE(tick(rider, clock, c.ms, 0));
        EXPECT_EQ(rider.m_TickMs, c.expected) << c.ms;
    }
    // Ticks that count as no time still run the rider's step.
    EXPECT_EQ(rider.steps, 5);
}

TEST_F(RiderBase, SamplesAreTakenAtTheStartThenEveryTickAfterHalfASecond)
{
    TestRider rider;
    tick(rider, clock, 33, 0); // before the start: no sample
    rider.Start();
    // Start has taken the sample at time 0 itself; the following one is due at half a second.
    EXPECT_EQ(rider.m_NextSampleTime, 500u);
    uint32_t race = 0;
    for (int i = 0; i < 20; ++i) {
        race += 33;
        tick(rider, clock, 33, race);
    }
    std::vector<uint32_t> expected{0};
    // 15 ticks reach 495 ms, still too early, so the first sample after the start falls on tick 16
    // at 528 ms. With 20 ticks, up to 660 ms, that makes six samples in all.
    for (uint32_t t = 528; t <= race; t += 33)
        expected.push_back(t);
    EXPECT_EQ(sampleTimes(rider), expected);
    // Calorie totals and gearing run parallel to the samples, one entry each, so that one index
    // serves all three.
    EXPECT_EQ(rider.GetCaloriesCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(rider.m_Gearing.size(), expected.size());
}

TEST_F(RiderBase, TheSameRaceTimeRewritesTheNewestSampleAndAnEarlierOneIsIgnored)
{
    TestRider rider;
    rider.gear = 60;
    rider.m_RaceTime = 100;
    rider.dec().m_Watts = 150.0f;
    rider.RecordSample();
    rider.gear = 70;
    rider.dec().m_Watts = 180.0f;
    rider.RecordSample(); // same time: rewritten, no new gear entry
    rider.m_RaceTime = 90;
    rider.dec().m_Watts = 999.0f;
    rider.RecordSample(); // earlier: nothing
    std::vector<PerfPoint> points;
    ASSERT_TRUE(rider.ExportPerfPoints(points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].watts, 180);
    ASSERT_EQ(rider.m_Gearing.size(), 1u);
    // The rewritten sample took the second call's 180 W, but the gear entry still holds the 60 of
    // the first call.
    EXPECT_EQ(GearingEntry::FromWord(rider.m_Gearing[0]).gear, 60);
    EXPECT_EQ(GearingEntry::FromWord(rider.m_Gearing[0]).front, 50);
    EXPECT_EQ(GearingEntry::FromWord(rider.m_Gearing[0]).rear, 17);

    rider.SetRecording(false);
    // Later than the sample at 100, so the time alone would let it through; the recording switch
    // is what keeps it out.
    rider.m_RaceTime = 200;
    rider.RecordSample();
    EXPECT_EQ(sampleTimes(rider).size(), 1u);
}

TEST_F(RiderBase, ASampleHoldsTheDecodersValuesRoundedAndHeldToTheirFields)
{
    TestRider rider;
    Decoder& d = rider.dec();
    d.m_HeartRate = 142.5f;
    d.m_Watts = 250.4f;
    d.m_Rpm = 95.6f;
    d.m_CrankRpm = 21.0f;
    d.m_SpeedFraction = 0.1875f;
    d.m_AtaLeft = 300; // the low byte is kept
    d.m_AtaRight = 85;
    d.m_Meters = 1234.0f;
    d.m_TorqlineRight = 79.6f;
    d.m_TorqlineLeft = 70.2f;
    d.m_SplitLeft = 48.5f;
    d.m_SplitRight = 51.4f;
    d.m_Calories = 12.5f;
    rider.m_Grade = -1.234f;
    rider.m_RaceTime = 700;
    rider.RecordSample();
    const PerfPoint& p = *rider.m_CurrentPoint;
    EXPECT_EQ(p.heartRate, 143);
    EXPECT_EQ(p.watts, 250);
    EXPECT_EQ(p.cadence, 96);
    EXPECT_EQ(p.speed, 0.1875f);
    EXPECT_EQ(p.time, 700u);
    // The grade is kept in hundredths: -1.234 becomes -123.4, and adding 0.5 and cutting toward
    // zero gives -122.
    EXPECT_EQ(p.grade, -122);
    // 300 & 0xFF is 44: this field wraps, unlike heart rate and watts, which are held at their
    // limits.
    EXPECT_EQ(p.ataLeft, 300 & 0xFF);
    EXPECT_EQ(p.ataRight, 85);
    // Samples hold kilometres, the decoder metres.
    EXPECT_FLOAT_EQ(p.distance, 1.234f);
    EXPECT_EQ(p.torqlineRight, 80);
    EXPECT_EQ(p.torqlineLeft, 70);
    EXPECT_EQ(p.splitLeft, 49);
    EXPECT_EQ(p.splitRight, 51);
    EXPECT_EQ(rider.m_CalorieTotals.back(), 12.5f);

    // The crank-pulse cadence must be above 20 for the cadence to count; out-of-range values are
    // held at the ends of their fields rather than wrapped.
    d.m_CrankRpm = 20.0f;
    d.m_HeartRate = 300.0f;
    d.m_Watts = -20.0f;
    rider.m_RaceTime = 800;
    rider.RecordSample();
    // m_Rpm is still 95.6 here, so the zero comes from the crank-pulse cadence alone.
    EXPECT_EQ(rider.m_CurrentPoint->cadence, 0);
    EXPECT_EQ(rider.m_CurrentPoint->heartRate, 255);
    EXPECT_EQ(rider.m_CurrentPoint->watts, 0);
    d.m_Watts = 70000.0f;
    rider.m_RaceTime = 900;
    rider.RecordSample();
    // Cut to 16 bits, 70000 would have become 4464, a plausible but false power.
    EXPECT_EQ(rider.m_CurrentPoint->watts, 65535);
}

TEST_F(RiderBase, ALongRideFillsChunksThatExportAsOneArray)
{
    TestRider rider;
    // One full chunk and a second one still open with 5 samples, so the export and the copy both
    // have to join chunks of different fill.
    const int n = PerfPointChunk::kCapacity + 5;
    for (int i = 0; i < n; ++i) {
        rider.m_RaceTime = static_cast<uint32_t>(i * 33);
        rider.RecordSample();
    }
    EXPECT_EQ(rider.GetChunkCount(), 2);
    EXPECT_NE(rider.m_OpenChunk, nullptr);
    std::vector<PerfPoint> points;
    ASSERT_TRUE(rider.ExportPerfPoints(points));
    ASSERT_EQ(points.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(points[static_cast<size_t>(i)].time, static_cast<uint32_t>(i * 33)) << i;

    // A copy follows the rider slot: the same samples, and the next sample is a new one.
    TestRider other;
    other.CopyFrom(&rider);
    EXPECT_EQ(other.GetChunkCount(), 2);
    EXPECT_EQ(sampleTimes(other), sampleTimes(rider));
    EXPECT_EQ(other.m_Gearing.size(), static_cast<size_t>(n));
    // The copy must not keep a pointer into the source's chunk: a sample at the same race time
    // would then be written into the other rider's recording.
    EXPECT_EQ(other.m_CurrentPoint, nullptr);
    other.m_RaceTime = static_cast<uint32_t>(n * 33);
    other.RecordSample();
    EXPECT_EQ(sampleTimes(other).size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(sampleTimes(rider).size(), static_cast<size_t>(n)); // the original is untouched

    // A chunk filled exactly leaves none open; the next sample opens a new one.
    TestRider full;
    for (int i = 0; i < PerfPointChunk::kCapacity; ++i) {
        full.m_RaceTime = static_cast<uint32_t>(i + 1);
        full.RecordSample();
    }
    EXPECT_EQ(full.m_OpenChunk, nullptr);
    TestRider copy;
    copy.CopyFrom(&full);
    EXPECT_EQ(copy.m_OpenChunk, nullptr);
    // Later than the last sample, which was taken at kCapacity ms; an earlier time would be
    // ignored.
    copy.m_RaceTime = 100000;
    copy.RecordSample();
    EXPECT_EQ(copy.GetChunkCount(), 2);

    rider.ClearSamples();
    EXPECT_EQ(rider.GetChunkCount(), 0);
    EXPECT_EQ(rider.GetCaloriesCount(), 0);
    EXPECT_EQ(rider.m_NextSampleTime, 1u);
}

TEST_F(RiderBase, LookupByTimeGoesOnFromTheLastCall)
{
    TestRider rider;
    for (uint32_t t : {0u, 33u, 66u, 99u}) {
        rider.m_RaceTime = t;
        rider.RecordSample();
    }
    // The look-up returns the first sample at or after the asked time: 40 gives 66, while 66 gives
    // itself.
    EXPECT_EQ(rider.GetPerfPointAt(40)->time, 66u);
    EXPECT_EQ(rider.GetPerfPointAt(66)->time, 66u);
    EXPECT_EQ(rider.GetPerfPointAt(90)->time, 99u);
    EXPECT_EQ(rider.GetPerfPointAt(10)->time, 33u); // earlier than the cursor: from the start again
    // Past the last sample the answer is the rider's own empty point, not null, so a caller can
    // read it without a check.
    EXPECT_EQ(rider.GetPerfPointAt(500), &rider.m_EmptyPoint);
    rider.ClearSamples();
    // Clearing the samples must leave no cursor behind from the earlier look-ups.
    EXPECT_EQ(rider.GetPerfPointAt(5), &rider.m_EmptyPoint);
}

TEST_F(RiderBase, FinishEndsTheRecordingOnceAndWritesTheRaceLogOfARealTrainer)
{
    TestRider rider(true, &course, &prefs);
    rider.SetName("Ann");
    rider.Start();
    tick(rider, clock, 33, 600);
    int laps[2] = {0, 640};
    rider.m_RaceTime = 640;
    rider.FinishIfRunning(1, laps);
    EXPECT_TRUE(rider.IsFinished());
    EXPECT_TRUE(rider.dec().m_Finished);
    // One sample from Start, one from the tick at 600 and a closing one taken by the finish at
    // 640.
    EXPECT_EQ(sampleTimes(rider), (std::vector<uint32_t>{0, 600, 640}));
    tick(rider, clock, 33, 700); // no sample after the finish
    // The rider is no longer running, so this call adds neither a sample nor a second row to the
    // log.
    rider.FinishIfRunning(1, laps);
    EXPECT_EQ(sampleTimes(rider).size(), 3u);
    std::string log = dir.read("RaceLog.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2); // header and one row
    EXPECT_NE(log.find("\nAnn,"), std::string::npos);
    EXPECT_NE(log.find(",\"Hill\",M,1.000,1,1.000,"), std::string::npos) << log;
    EXPECT_NE(log.find(",0:00:00.64\n"), std::string::npos) << log;

    // A direct second Finish writes a second row.
    rider.Finish(1, laps);
    log = dir.read("RaceLog.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);

    // Not for simulated riders, nor with the preference off.
    TestRider pacer(false, &course, &prefs);
    pacer.Finish(0, nullptr);
    // The rider keeps a pointer to the preferences, so a change made after its construction takes
    // effect at the next finish.
    prefs.csv = false;
    rider.Finish(0, nullptr);
    log = dir.read("RaceLog.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);

    // A trainer given neither a course nor preferences logs its ride, naming no course.
    TestRider bare(true);
    bare.SetName("Bea");
    // prefs.csv is still false, but this rider was not given prefs: without preferences a real
    // trainer logs.
    bare.Finish(0, nullptr);
    log = dir.read("RaceLog.csv");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    EXPECT_NE(log.find("\nBea,"), std::string::npos) << log;
    EXPECT_NE(log.find(",\"???\","), std::string::npos) << log;
}

TEST_F(RiderBase, GradeSpriteSlotAndUnits)
{
    TestRider rider;
    struct Case {
        float in, kept;
    };
    for (const Case c : {Case{30, 25}, Case{-40, -25}, Case{3.5f, 3.5f}}) {
        rider.SetGrade(c.in);
        EXPECT_EQ(rider.GetGrade(), c.kept);
    }

    // Slot 5 is taken as slot 1. The slot and the sex together choose the figure, and setting
    // either one chooses again, as the four names below show.
    EXPECT_EQ(rider.SetRiderIndex(5), 1);
    EXPECT_STREQ(rider.GetSpriteName(), "Tallgrn.sac");
    rider.SetRiderIndex(0);
    EXPECT_STREQ(rider.GetSpriteName(), "Tallred.sac");
    rider.SetFemale(true);
    EXPECT_STREQ(rider.GetSpriteName(), "Tallfem.sac");
    rider.SetRiderIndex(1);
    EXPECT_STREQ(rider.GetSpriteName(), "Tallfem2.sac");

    Decoder& d = rider.dec();
    d.m_Speed = 20.0f;
    EXPECT_NEAR(rider.GetSpeedMs(), 8.9408f, 1e-4f);
    d.m_AvgSpeed = 20.0f;
    d.m_PeakSpeed = 30.0f;
    // 20 mph is 32.18688 km/h. The averages follow the global unit switch, so with it off the peak
    // below comes back in mph unchanged.
    EXPECT_NEAR(rider.GetAverageSpeed(), 32.18688f, 1e-4f);
    g_metricUnits = false;
    EXPECT_EQ(rider.GetPeakSpeed(), 30.0f);
    d.m_AvgWatts = 199.5f;
    EXPECT_EQ(rider.GetAverageWatts(), 200);
    rider.SetWind(10.0f);
    // The wind is given in km/h even with metric units off: 10 km/h is kept as 6.21371 mph.
    EXPECT_NEAR(d.m_WindSetting, 6.21371f, 1e-4f);
    rider.SetDistance(1609.344f);
    EXPECT_NEAR(d.m_Miles, 1.0f, 1e-4f);
    rider.ResetDistance();
    EXPECT_EQ(d.m_Meters, 0.0f);

    TestRider leader;
    leader.dec().m_SpeedFraction = 0.2f;
    rider.SyncFrom(&leader);
    EXPECT_EQ(d.m_SpeedFraction, 0.2f);
}

TEST_F(RiderBase, ResetPreparesANewRide)
{
    TestRider rider;
    // Start and the two settings give Reset something to clear: a first sample, the running state,
    // a grade and a pedal step.
    rider.Start();
    rider.m_Grade = 5.0f;
    rider.m_PedalStep = 1.0f;
    EXPECT_TRUE(rider.dec().m_Running);
    rider.Reset();
    EXPECT_EQ(rider.m_Grade, 0.0f);
    EXPECT_EQ(rider.m_PedalStep, 0.0f);
    EXPECT_EQ(rider.GetChunkCount(), 0);
    EXPECT_FALSE(rider.dec().m_Running);
    EXPECT_NE(rider.GetStartTime()->year, 0);
}
