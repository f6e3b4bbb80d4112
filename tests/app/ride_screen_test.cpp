// The ride screen drawn headless (an offscreen device of 640 x 480, so screen units are pixels)
// with the generated media: what a rider sees, read back by meaning: the 3D view under the sky,
// the race clock, the data bar, the profile strip with its markers, "Race Over" and "PAUSED", the
// Torqline bars at the stroke analyser's scale, and the data bar laid out with the real font.

#include "app/pacourse.h"
#include "app/ridetest.h"
#include "course/scenerystate.h"
#include "platform/ui/messagebox.h"
#include "ride/decoder.h"
#include "ride/strokeanalyzer.h"
#include "scene/profile.h"
#include "support/fakeapp.h"
#include "support/media.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using ridetest::SteadyRider;

namespace {

struct Rgb {
    int r, g, b;
};
Rgb rgb(uint32_t argb)
{
    return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}
bool orange(uint32_t c)
{
    const Rgb p = rgb(c);
    return p.r > 200 && p.g > 70 && p.g < 160 && p.b < 70;
}
bool yellow(uint32_t c)
{
    const Rgb p = rgb(c);
    return p.r > 200 && p.g > 200 && p.b < 80;
}
bool labelGrey(uint32_t c)
{
    const Rgb p = rgb(c);
    return p.r > 150 && p.r == p.g && p.g == p.b;
}
bool red(uint32_t c)
{
    const Rgb p = rgb(c);
    return p.r > 150 && p.g < 80 && p.b < 80;
}
bool cyan(uint32_t c)
{
    const Rgb p = rgb(c);
    return p.r < 80 && p.g > 150 && p.b > 150;
}

struct RideScreen : ::testing::Test {
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    coursetest::SceneryState scenery;
    testsupport::FakeApp app;
    SteadyRider first{12.0f};
    SteadyRider second{12.0f};
    std::unique_ptr<PACourse, RefRelease> ride;

    void SetUp() override
    {
        boxes.install();
        ASSERT_TRUE(testsupport::writeMediaTo(dir.file("Data")));
        ASSERT_TRUE(app.AttachDevice(640, 480)) << "no OpenGL";
        DisplayPrefs& p = app.prefs;
        std::snprintf(p.Landscape, sizeof p.Landscape, "%s", "standard");
        p.Opponent = DisplayPrefs::OPPONENT_NONE;
        p.Bar = p.NameOn = p.Distance = p.Speed = p.Watts = p.Rpm = p.Pulse = true;
        p.Profile = DisplayPrefs::PROFILE_BOTTOM;
        p.Display_Signs = true;
        p.riders[0].SetName("Anna");
        app.trainers[0] = &first;
        ridetest::buildStraight(app.Course(), {150.0f, 150.0f});
    }
    void TearDown() override { ride.reset(); }

    const RiderSlot& slot(int i) { return ride->View().slots[i]; }
    void enter()
    {
        ride.reset(new PACourse(app.services));
        ASSERT_TRUE(ride->Init());
        ASSERT_TRUE(ride->Enter());
        app.Frame(*ride); // the first frame starts the fade-in, which the ticks then move
    }
    void startRace()
    {
        ride->StartCountdown();
        for (int n = 0; n < 500 && ride->View().state != RACE_RUNNING; ++n) {
            app.Tick(*ride);
        }
    }
    uint32_t at(float x, float y) { return app.device->readPixel(int(x), int(y)); }
    // Pixels of the box (x0, y0)-(x1, y1) that pass the test.
    int count(float x0, float y0, float x1, float y1, const std::function<bool(uint32_t)>& test)
    {
        int n = 0;
        for (int y = int(y0); y < int(y1); ++y) {
            for (int x = int(x0); x < int(x1); ++x) {
                n += test(at(float(x), float(y)));
            }
        }
        return n;
    }
};

} // namespace

TEST_F(RideScreen, ARidersViewTheRoadUnderTheSkyTheClockAndTheDataBar)
{
    enter();
    startRace();
    app.Run(*ride, 3000);
    app.Frame(*ride);

    const float bottom = ride->Placement().m_ViewBottom;
    const float barTop = ride->BarTop();
    ASSERT_LT(bottom, barTop) << "the profile strip sits on the bar";
    EXPECT_FLOAT_EQ(barTop - bottom, 64.0f);
    // The sky at the top, a grey road under the rider at the bottom of the view.
    const Rgb sky = rgb(at(320, 20));
    EXPECT_GT(sky.b, 150);
    EXPECT_GT(sky.b, sky.r);
    const Rgb road = rgb(at(320, bottom - 5));
    EXPECT_GT(road.r, 40);
    EXPECT_LT(std::abs(road.r - road.b), 40) << "grey";
    // The race clock in orange at the bottom right of the view.
    EXPECT_GT(count(480, bottom - 37, 640, bottom, orange), 100);
    EXPECT_EQ(count(0, bottom - 37, 160, bottom, orange), 0);
    // The name in the rider's colour at the top left.
    EXPECT_GT(count(10, 2, 120, 30, red), 30);
    // The bar: grey labels, then the rider's values in red.
    const float p = float(ride->Bar().points);
    EXPECT_GT(count(0, barTop + 3, 640, barTop + 3 + p + 2, labelGrey), 40);
    EXPECT_GT(count(0, barTop + 3 + p + 2, 640, barTop + 3 + 2 * (p + 2), red), 40);
    // The profile strip between the view and the bar: its gradient, warm colours.
    const Rgb strip = rgb(at(600, bottom + 4));
    EXPECT_GT(strip.r, strip.b);
}

TEST_F(RideScreen, TheFinishDimsTheScreenOnceAndShowsRaceOver)
{
    first.SetSpeed(40.0f);
    enter();
    startRace();
    app.Run(*ride, 500);
    app.Frame(*ride);
    const Rgb before = rgb(at(320, 20));
    EXPECT_EQ(count(200, 190, 440, 240, orange), 0);
    while (ride->View().state != RACE_OVER) {
        app.Tick(*ride);
    }
    app.Frame(*ride);
    EXPECT_FLOAT_EQ(ride->DimLevel(), 0.8f);
    EXPECT_FLOAT_EQ(app.fader->GetTarget(), 0.8f);
    EXPECT_GT(count(200, 190, 440, 240, orange), 200) << "Race Over";
    app.Run(*ride, 1500);
    app.Frame(*ride);
    const Rgb after = rgb(at(320, 20));
    EXPECT_LT(after.b, before.b * 0.9) << "dimmed";
    EXPECT_GT(after.b, before.b * 0.7) << "to 0.8, not to black";
    EXPECT_GT(count(200, 190, 440, 240, orange), 200) << "Race Over stays";
    // Pausing over the dimmed screen shows "PAUSED" in yellow... only while running; the dim
    // level is what a resume returns to.
    EXPECT_FLOAT_EQ(ride->DimLevel(), 0.8f);
}

TEST_F(RideScreen, APausedRaceShowsPaused)
{
    enter();
    startRace();
    app.Run(*ride, 1000);
    app.Frame(*ride);
    EXPECT_EQ(count(200, 190, 440, 240, yellow), 0);
    ride->Pause();
    app.Run(*ride, 1200);
    app.Frame(*ride);
    EXPECT_GT(count(200, 190, 440, 240, yellow), 200);
    ride->Resume();
    app.Run(*ride, 100);
    app.Frame(*ride);
    EXPECT_EQ(count(200, 190, 440, 240, yellow), 0);
}

TEST_F(RideScreen, ASilentRiderShowsNoCommunicationInsteadOfValues)
{
    enter();
    first.own->m_Communicating = false;
    app.Run(*ride, 600);
    app.Frame(*ride);
    const float p = float(ride->Bar().points);
    const float row = ride->BarTop() + 3.0f + p + 2.0f;
    EXPECT_GT(count(250, row, 390, row + p + 2, red), 40) << "the text in the middle";
    EXPECT_EQ(count(0, row, 200, row + p + 2, red), 0) << "no values";
    first.own->m_Communicating = true;
    app.Frame(*ride);
    EXPECT_GT(count(0, row, 200, row + p + 2, red), 10);
}

TEST_F(RideScreen, TheProfileMarkersSwapEveryHalfSecond)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    app.trainers[1] = &second;
    enter();
    ASSERT_TRUE(cyan(second.GetColor())) << "the second rider turned half way round the colours";
    startRace();
    app.Run(*ride, 6000);
    // Level all the way: their markers lie on each other.
    ASSERT_FLOAT_EQ(slot(0).m_Distance, slot(1).m_Distance);
    ASSERT_GT(slot(0).m_Distance, 50.0f);
    auto top = [&] {
        app.Frame(*ride);
        float x = 0.0f, s = 0.0f;
        ride->ProfileStrip()->MarkerPlace(slot(0).m_Distance, slot(0).m_Position.y, x, s);
        const float y = ride->ProfileStrip()->GetCentre() + s * ride->ProfileStrip()->GetScale() - 18.0f;
        const float left = x - 18.0f * 0.6f;
        // The markers' own colours, not the strip's reds.
        const int reds = count(left, y, left + 18.0f, y + 36.0f, [](uint32_t c) {
            const Rgb p = rgb(c);
            return p.r > 200 && p.g < 40 && p.b < 40;
        });
        const int cyans = count(left, y, left + 18.0f, y + 36.0f, [](uint32_t c) {
            const Rgb p = rgb(c);
            return p.r < 40 && p.g > 200 && p.b > 200;
        });
        EXPECT_GT(reds + cyans, 10);
        return reds > cyans ? 0 : 1;
    };
    for (int n = 0; n < 4; ++n) {
        while (app.clock.m_FrameTime % 1000 >= 500) {
            app.Tick(*ride);
        }
        EXPECT_EQ(top(), 1) << "slot 0 first, slot 1 on top";
        while (app.clock.m_FrameTime % 1000 < 500) {
            app.Tick(*ride);
        }
        EXPECT_EQ(top(), 0);
    }
}

TEST_F(RideScreen, AllTwentyFieldsFitAcrossTheScreenWithTheRealFont)
{
    DisplayPrefs& p = app.prefs;
    for (bool* s : {&p.Distance, &p.Lead, &p.Calories, &p.Grade, &p.Speed, &p.Speed_Ave, &p.Speed_Max, &p.Watts,
                    &p.Watts_Ave, &p.Watts_Max, &p.Pulse, &p.Pulse_Ave, &p.Pulse_Max, &p.Rpm, &p.Rpm_Ave,
                    &p.Rpm_Max, &p.Wind, &p.PP, &p.Gear, &p.Gearing}) {
        *s = true;
    }
    p.Opponent = DisplayPrefs::OPPONENT_PACER;
    enter();
    const ridebar::Layout& bar = ride->Bar();
    EXPECT_LT(bar.points, 15) << "size 15 is too wide for all of them";
    EXPECT_GT(bar.points, 6);
    EXPECT_LT(bar.total, 640.0f);
    EXPECT_TRUE(bar.headerRow);
    EXPECT_EQ(ride->BarFont()->GetPointSize(), unsigned(bar.points));
    EXPECT_NEAR(bar.centre[ridebar::GEARING] + bar.width[ridebar::GEARING] / 2.0f, 635.0f, 0.01f);
    EXPECT_FLOAT_EQ(ride->BarTop(), 480.0f - 4.0f * float(bar.points + 2) - 6.0f);
    // One field: the largest size.
    p = DisplayPrefs{};
    std::snprintf(p.Landscape, sizeof p.Landscape, "%s", "standard");
    p.Bar = p.Distance = true;
    ride->LayoutDataBar();
    EXPECT_EQ(ride->Bar().points, 15);
    EXPECT_FLOAT_EQ(ride->Bar().centre[ridebar::DIST] - ride->Bar().width[ridebar::DIST] / 2.0f, 5.0f);
}

// The trainer outlives the ride: the Torqline bars of the next ride keep the scale its stroke
// analyser reached in the ride before, not the first scale of 10.
TEST_F(RideScreen, TheTorqlineBarsKeepTheScaleTheTrainerReachedInTheRideBefore)
{
    StrokeAnalyzer* stroke = first.dec().GetStroke();
    ASSERT_NE(stroke, nullptr);
    std::fill(std::begin(stroke->m_Segments), std::end(stroke->m_Segments), 15.0f);
    // The pixels of the pure green bars (every 12th) in slot 1's panel beside the view.
    auto greenBars = [&] {
        app.PressKey('S');
        app.Run(*ride, 1000); // and the fade-in done
        app.Frame(*ride);
        const ScreenRect& panel = slot(0).m_PanelRect;
        return count(panel.x0, panel.y0, panel.x1, panel.y1, [](uint32_t c) {
            const Rgb p = rgb(c);
            return p.g > 150 && p.r < 40 && p.b < 40;
        });
    };
    // Scale 10: 15 / 10 fills the bars to the top.
    enter();
    const int full = greenBars();
    ride.reset();
    // The analyser's scale goes up to 30 while the next ride runs: 15 / 30 fills half.
    enter();
    stroke->m_Scale = 30.0;
    stroke->m_ScaleChanged = true;
    app.Tick(*ride);
    stroke->m_ScaleChanged = false;
    const int half = greenBars();
    ride.reset();
    // And the ride after that starts at 30.
    enter();
    const int next = greenBars();
    EXPECT_GT(full, 100);
    EXPECT_LT(half, full * 0.65) << full;
    EXPECT_GT(half, full * 0.35) << full;
    EXPECT_NEAR(next, half, half * 0.05) << "the scale the trainer reached, not the first one";
}
