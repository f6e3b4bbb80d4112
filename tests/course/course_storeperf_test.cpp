// A finished rider's recording stored into a performance slot, saved, read back and replayed.
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/decoder.h"
#include "ride/kadpacer.h"
#include "ride/kadperf.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rides a pacer on an 800 m course under a fake clock and keeps the distance at each tick as the
// yardstick for what the course stores. ride() has to come before StorePerf, because it produces
// the samples a slot is filled from. One test follows a recording through slot, file and a second
// course into a KadPerf, whose distances must match the yardstick; the other checks which riders
// and slot numbers are refused.
class StorePerformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        course.Tidy();
        course.AppendLeg(STREIGHT, 800.0f, 0.0f, 0.0f);
        ASSERT_TRUE(course.AddFinish());
    }

    // A pacer's ride of n ticks of 33 ms; the distances it rode at each race time.
    std::vector<std::pair<uint32_t, float>> ride(KadPacer& pacer, int n)
    {
        // Race time and clock advance together by 33 ms a tick, so 1200 ticks end at 39600 ms.
        // Each distance is read after Update and therefore belongs to the race time just passed
        // in.
        std::vector<std::pair<uint32_t, float>> ridden;
        pacer.SetName("Pace Maker");
        pacer.SetTargetWatts(240.0f);
        pacer.Reset();
        pacer.Start();
        uint32_t race = 0;
        for (int i = 0; i < n; ++i) {
            race += 33;
            clock.advance(33);
            pacer.Update(race, false);
            ridden.emplace_back(race, pacer.GetDecoder()->m_Meters);
        }
        pacer.m_RaceTime = race;
        pacer.FinishIfRunning(1, nullptr);
        return ridden;
    }

    testsupport::TempDir dir;
    platform::sys::FakeClock clock{70000};
    // Declared after clock because it is built from it; members are destroyed in reverse, so it
    // goes first.
    platform::sys::ScopedClock scopedClock{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    _Course course;
};

} // namespace

TEST_F(StorePerformance, ARidersRecordingIsStoredSavedAndReplayedWhereItWasRidden)
{
    KadPacer pacer(&course);
    const auto ridden = ride(pacer, 1200);
    {
        // The inner block destroys the logger before its file is read; the course lets go of the
        // pointer first, so it never holds a dead one.
        Logger log("store.log");
        course.SetLog(&log);
        ASSERT_TRUE(course.StorePerf(1, &pacer));
        course.SetLog(nullptr);
    }
    const std::string trace = dir.read("store.log");
    for (const char* line : {"_c: sp1", "_c: sp2", "_c: sp3", "_c: sp4", "_c: sp5"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;

    const PerfSlot& slot = course.GetPerfSlot(1);
    std::vector<PerfPoint> points;
    pacer.ExportPerfPoints(points);
    ASSERT_EQ(slot.Count(), static_cast<int>(points.size()));
    EXPECT_EQ(slot.gearing.size(), points.size());
    EXPECT_EQ(slot.calories.size(), points.size());
    const PerfHeader& h = slot.header;
    EXPECT_EQ(h.format, 2);
    EXPECT_STREQ(h.name, "Pace Maker");
    EXPECT_EQ(h.age, 25);
    EXPECT_FLOAT_EQ(h.weight, 72.576f);
    EXPECT_EQ(h.upperHr, 220);
    EXPECT_EQ(h.year, pacer.GetStartTime()->year);
    EXPECT_EQ(h.month, pacer.GetStartTime()->month);
    EXPECT_EQ(h.minute, pacer.GetStartTime()->minute);
    EXPECT_EQ(h.pointCount, slot.Count());
    EXPECT_EQ(h.lastTime, points.back().time);
    EXPECT_EQ(h.courseLength, 800.0f);
    EXPECT_EQ(h.dragFactor, 1.0f);
    EXPECT_EQ(h.ftp, 0.0f);
    EXPECT_TRUE(course.HasPerf(1));

    ASSERT_TRUE(course.Save("ride.3dp", 1));
    // A fresh course, so whatever the slot holds came from the file.
    _Course loaded;
    ASSERT_TRUE(loaded.Load("ride.3dp"));
    const PerfSlot& read = loaded.GetPerfSlot(1);
    ASSERT_EQ(read.Count(), slot.Count());

    KadPerf perf(&loaded);
    perf.LoadPerfPoints(read.points.data(), read.Count());
    if (loaded.GetVersion() > 5) {
        perf.LoadGearing(read.gearing.data(), static_cast<int>(read.gearing.size()));
        perf.LoadCalories(read.calories.data(), static_cast<int>(read.calories.size()));
    }
    RiderData profile;
    loaded.GetPerfRider(1, profile);
    EXPECT_STREQ(profile.m_Name, "Pace Maker");
    perf.Reset();
    perf.SetDistance(0.0f);
    perf.Start();
    int compared = 0;
    for (const auto& [t, metres] : ridden) {
        clock.advance(33);
        perf.Update(t, false);
        // Ticks are multiples of 33, so the first one compared is 528 ms; ticks at the recording's
        // end or past it are left out.
        if (t > 500 && t + 2 < read.header.lastTime) {
            ASSERT_NEAR(perf.GetDecoder()->m_Meters, metres, 1e-3f) << t;
            ++compared;
        }
    }
    // Guards against an empty pass: with a lastTime of 0 the loop would compare nothing. Of 1200
    // ticks the first 15 are skipped, leaving at most 1185.
    EXPECT_GT(compared, 1100);
}

TEST_F(StorePerformance, ARiderWithoutSamplesStoresNothing)
{
    KadPacer idle;
    EXPECT_FALSE(course.StorePerf(0, &idle));
    EXPECT_FALSE(course.StorePerf(0, nullptr));
    KadPacer pacer(&course);
    ride(pacer, 30);
    // The same recording is accepted for slot 0 below, so the slot number causes this refusal.
    EXPECT_FALSE(course.StorePerf(2, &pacer));
    EXPECT_FALSE(course.HasPerf(-1));
    ASSERT_TRUE(course.StorePerf(0, &pacer));
    EXPECT_TRUE(course.HasPerf(0));
    EXPECT_FALSE(course.HasPerf(1));
}
