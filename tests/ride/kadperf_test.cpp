// The replay of a stored performance: interpolation, the end of the samples, rewinding, gearing,
// placing the replay at a distance, and a pacer's ride replayed exactly.
#include "riders.h"

#include "ride/kadpacer.h"
#include "ride/kadperf.h"

#include <gtest/gtest.h>

#include <vector>

using ridertest::RiderTest;

namespace {

class Replay : public RiderTest {
protected:
    // Samples every 33 ms, 1 m apart, 18 mph.
    static std::vector<PerfPoint> points(int n)
    {
        std::vector<PerfPoint> p(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            p[i] = PerfPoint{};
            p[i].time = static_cast<uint32_t>(33 * i);
            p[i].distance = 0.001f * static_cast<float>(i);
            p[i].speed = 0.1125f;
            p[i].heartRate = static_cast<uint8_t>(120 + i);
            p[i].cadence = 90;
            p[i].watts = static_cast<uint16_t>(200 + i);
            p[i].grade = 250;
            p[i].torqlineLeft = 70;
            p[i].torqlineRight = 80;
        }
        return p;
    }

    void load(KadPerf& perf, int n)
    {
        const std::vector<PerfPoint> p = points(n);
        perf.LoadPerfPoints(p.data(), n);
        perf.Reset();
        perf.SetDistance(0.0f);
        perf.Start();
    }

    float metres(KadPerf& perf) { return perf.GetDecoder()->m_Meters; }
};

} // namespace

TEST_F(Replay, DistanceIsInterpolatedBetweenTheSamplesAroundTheReplayTime)
{
    KadPerf perf;
    EXPECT_EQ(perf.m_Kind, RIDER_PERF);
    EXPECT_TRUE(perf.IsPerformance());
    EXPECT_FALSE(perf.IsSimulated());
    EXPECT_TRUE(perf.m_Source->m_Communicating);
    load(perf, 3);

    tick(perf, clock, 33, 50);
    EXPECT_NEAR(metres(perf), 1.5152f, 1e-4f); // a = 17/33 between 1 m and 2 m
    EXPECT_EQ(perf.m_Cursor, 1);
    const Decoder& d = *perf.GetDecoder();
    EXPECT_EQ(d.m_HeartRate, 121.0f);
    EXPECT_EQ(d.m_Watts, 201.0f);
    EXPECT_FLOAT_EQ(d.m_Speed, 18.0f);
    EXPECT_EQ(perf.GetGrade(), 2.5f);
    EXPECT_EQ(d.m_TorqlineLeft, 70.0f);
    EXPECT_EQ(d.m_Time, 33u);

    // A replay time on a sample's time uses that sample with nothing of the next.
    KadPerf exact;
    load(exact, 4);
    tick(exact, clock, 33, 33);
    EXPECT_EQ(exact.m_Cursor, 1);
    EXPECT_NEAR(metres(exact), 1.0f, 1e-5f);
}

TEST_F(Replay, PastTheEndItRidesOnAtTheLastSpeed)
{
    KadPerf perf;
    load(perf, 3);
    tick(perf, clock, 33, 40);
    EXPECT_LT(metres(perf), 2.0f);
    tick(perf, clock, 33, 64); // within 2 ms of the last sample: already extrapolating
    EXPECT_EQ(perf.m_Cursor, perf.m_Last);
    const float atEnd = metres(perf);
    EXPECT_NEAR(atEnd, 2.0f + 8.0467f * 0.033f, 1e-3f); // the last tick's speed (18 mph) for 33 ms
    tick(perf, clock, 100, 164);
    EXPECT_NEAR(metres(perf) - atEnd, 8.0467f * 0.1f, 1e-3f);
    EXPECT_FLOAT_EQ(perf.GetDecoder()->m_SpeedFraction, 0.1125f);

    // A new race: the cursor goes back, and the extra distance goes with the reset.
    perf.Reset();
    EXPECT_EQ(perf.m_ExtraKm, 0.0f);
    perf.Start();
    tick(perf, clock, 33, 10);
    EXPECT_EQ(perf.m_Cursor, 0);
    EXPECT_NEAR(metres(perf), 10.0f / 33.0f, 1e-4f);
}

TEST_F(Replay, ARaceTimeThatJumpsBackRewindsTheCursor)
{
    KadPerf perf;
    load(perf, 10);
    tick(perf, clock, 33, 200);
    EXPECT_EQ(perf.m_Cursor, 6);
    tick(perf, clock, 33, 20);
    EXPECT_EQ(perf.m_Cursor, 0);
}

TEST_F(Replay, GearingIsReplayedFromFilesOfVersionSixOn)
{
    KadPerf perf(&course);
    load(perf, 4);
    const std::vector<uint32_t> gears{GearingEntry{60, 50, 21, 0}.Word(), GearingEntry{70, 50, 18, 0}.Word(),
                                      GearingEntry{80, 53, 17, 0}.Word()}; // one entry short
    perf.LoadGearing(gears.data(), 3);
    course.version = 5;
    tick(perf, clock, 33, 40);
    EXPECT_EQ(perf.GetGear(), 0);
    course.version = 6;
    tick(perf, clock, 33, 70);
    EXPECT_EQ(perf.GetGear(), 80);
    EXPECT_EQ(perf.GetFrontTeeth(), 53);
    EXPECT_EQ(perf.GetShownRearTeeth(), 17);
    tick(perf, clock, 33, 200); // past the end: the last sample has no entry
    EXPECT_EQ(perf.GetGear(), 0);
    EXPECT_EQ(perf.GetRearTeeth(), 0);
}

TEST_F(Replay, FewerThanTwoSamplesReplayNothing)
{
    KadPerf perf;
    const std::vector<PerfPoint> one = points(1);
    perf.LoadPerfPoints(one.data(), 1);
    perf.LoadGearing(nullptr, 5);
    perf.LoadCalories(nullptr, 5);
    perf.Start();
    EXPECT_TRUE(tick(perf, clock, 33, 500));
    EXPECT_EQ(metres(perf), 0.0f);
    perf.SetDistance(12.0f);
    EXPECT_EQ(metres(perf), 12.0f);
    EXPECT_EQ(perf.m_TimeOffset, 0);
}

TEST_F(Replay, SetDistanceStartsTheReplayAtThatDistancesTime)
{
    KadPerf perf;
    const std::vector<PerfPoint> p = points(10);
    perf.LoadPerfPoints(p.data(), 10);
    perf.Reset();
    perf.SetDistance(4.5f);
    EXPECT_EQ(perf.m_Cursor, 4);
    EXPECT_EQ(perf.m_TimeOffset, 148); // halfway between 132 and 165 ms
    EXPECT_EQ(perf.GetDecoder()->m_Time, 148u);
    EXPECT_EQ(metres(perf), 4.5f);
    perf.Start();
    tick(perf, clock, 33, 0);
    EXPECT_NEAR(metres(perf), 4.5f, 0.02f);
    perf.SetDistance(1.0f); // behind the cursor: searched from the start
    EXPECT_EQ(perf.m_Cursor, 1);
    EXPECT_EQ(perf.m_TimeOffset, 33);

    perf.Finish(0, nullptr);
    EXPECT_EQ(perf.m_Cursor, perf.m_Last);
    EXPECT_TRUE(perf.IsFinished());
    EXPECT_FALSE(dir.exists("RaceLog.csv"));
}

TEST_F(Replay, CaloriesAndPedallingFollowTheRecordedPower)
{
    KadPerf perf;
    load(perf, 100);
    for (uint32_t t = 33; t <= 1000; t += 33)
        tick(perf, clock, 33, t);
    const Decoder& d = *perf.GetDecoder();
    EXPECT_GT(perf.m_CalorieSum, 0.0);
    EXPECT_FLOAT_EQ(d.m_Calories, static_cast<float>(perf.m_CalorieSum)); // shown while pedalling too
    EXPECT_EQ(perf.m_PrevRpm, 90.0f);
    EXPECT_GT(perf.GetPedalStep(), 0.0f);
    EXPECT_LE(perf.GetPedalStep(), 33.0f / 20.0f);
    EXPECT_GT(d.m_AvgWatts, 200.0f);
    EXPECT_FLOAT_EQ(d.m_AvgTorqlineRight, 80.0f);
}

TEST_F(Replay, APacersRecordedRideIsReplayedAtTheSameDistanceAtTheSameRaceTime)
{
    KadPacer pacer;
    pacer.SetTargetWatts(260.0f);
    pacer.Reset();
    pacer.Start();
    std::vector<std::pair<uint32_t, float>> ridden; // race time, metres
    uint32_t race = 0;
    for (int i = 0; i < 2000; ++i) {
        race += 33;
        tick(pacer, clock, 33, race);
        ridden.emplace_back(race, pacer.GetDecoder()->m_Meters);
    }
    pacer.m_RaceTime = race;
    pacer.FinishIfRunning(1, nullptr);
    std::vector<PerfPoint> samples;
    ASSERT_TRUE(pacer.ExportPerfPoints(samples));

    KadPerf perf;
    perf.LoadPerfPoints(samples.data(), static_cast<int>(samples.size()));
    perf.Reset();
    perf.SetDistance(0.0f);
    perf.Start();
    // Samples are taken on every tick from the first one past 500 ms; from 2 ms before the last
    // sample on, the replay rides on at the last speed.
    const uint32_t lastTime = samples.back().time;
    int compared = 0;
    for (const auto& [t, m] : ridden) {
        tick(perf, clock, 33, t);
        if (t > 500 && t + 2 < lastTime) {
            ASSERT_NEAR(metres(perf), m, 1e-3f) << t;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1900);
    EXPECT_GT(ridden.back().second, 500.0f);
}
