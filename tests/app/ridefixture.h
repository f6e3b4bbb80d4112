#pragma once
// The ride's fixture without a window: a fake application with a test landscape, two steady riders
// (10 and 8 m/s, the first on trainer slot 0), a straight course of 2 x 200 m with a finish, the
// message boxes scripted; and the ticks that start and ride a race.

#include "app/pacourse.h"
#include "app/ridetest.h"
#include "course/_course.h"
#include "course/scenerystate.h"
#include "platform/ui/messagebox.h"
#include "support/fakeapp.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace ridetest {

// The first race time (a whole number of ticks) at which a rider at v m/s has ridden the distance.
inline int crossingTime(float metresPerSecond, float metres)
{
    int t = 0;
    while (metresPerSecond * float(t + 33) / 1000.0f < metres) {
        t += 33;
    }
    return t;
}

struct RideRace : ::testing::Test {
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    coursetest::SceneryState scenery;
    testsupport::FakeApp app;
    SteadyRider first{10.0f};
    SteadyRider second{8.0f};
    std::unique_ptr<PACourse, RefRelease> ride;

    void SetUp() override
    {
        boxes.install();
        dir.write("Data/test/scene.txt", coursetest::sceneText());
        DisplayPrefs& p = app.prefs;
        std::snprintf(p.Landscape, sizeof p.Landscape, "%s", "test");
        p.Opponent = DisplayPrefs::OPPONENT_NONE;
        p.Bar = p.Distance = p.Speed = true;
        p.Profile = DisplayPrefs::PROFILE_BOTTOM;
        p.Wind = true;
        app.trainers[0] = &first;
        ridetest::buildStraight(app.Course(), {200.0f, 200.0f});
    }
    void TearDown() override { ride.reset(); }

    _Course& course() { return app.Course(); }
    const RiderSlot& slot(int i) { return ride->View().slots[i]; }

    PACourse& enter()
    {
        ride.reset(new PACourse(app.services));
        EXPECT_TRUE(ride->Init());
        EXPECT_TRUE(ride->Enter());
        return *ride;
    }
    // The countdown, ticked through; the number of ticks it took.
    int startRace()
    {
        ride->StartCountdown();
        int ticks = 0;
        while (ride->View().state != RACE_RUNNING && ticks < 500) {
            app.Tick(*ride);
            ++ticks;
        }
        return ticks;
    }
    // Ticks until the slot has passed the distance; the race time then.
    int rideTo(int i, float metres, int limit = 20000)
    {
        for (int n = 0; n < limit && slot(i).m_Distance < metres; ++n) {
            app.Tick(*ride);
        }
        return ride->RaceTime(true);
    }
    // The ride will play this race script ("run script" on in pac.ini); before enter().
    void useScript(const std::string& text, const std::string& options = "")
    {
        dir.write("race.script", text);
        dir.write("pac.ini", "[options]\nrun script=true\nscript name=race.script\n" + options);
    }
};

} // namespace ridetest
