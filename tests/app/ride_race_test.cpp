// The ride's race logic on a fake clock, without a window: the state's entry, the countdown, the
// race clock, laps and the finish, pause and reset, leaving for the editor, the options of
// pac.ini and the opponents. The riders are simulated: each rides at a set speed once started,
// so the times are worked out by hand: a rider at v m/s has ridden v x (t + 33) / 1000 m at race
// time t (it moves on the tick that starts the clock too), ticks are 33 ms apart.

#include "app/pacourse.h"
#include "app/ridefixture.h"
#include "app/ridetest.h"
#include "course/_course.h"
#include "course/scenerystate.h"
#include "foundation/hsvcolor.h"
#include "platform/serial/pty.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/kaddynavor.h"
#include "ride/kadpacer.h"
#include "ride/kadperf.h"
#include "ride/physics.h"
#include "support/fakeapp.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using ridetest::SteadyRider;

using ridetest::crossingTime;
using ridetest::RideRace;

TEST_F(RideRace, OneRiderRidesAloneOnTheRightAndFinishesOnTheCrossingTick)
{
    app.switches.m_FullScreenAllowed = false; // as the editor leaves it
    PACourse& r = enter();
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_FLOAT_EQ(r.View().raceLength, 400.0f);
    EXPECT_FALSE(slot(1).m_InUse);
    EXPECT_FLOAT_EQ(slot(0).m_Lane, 0.7f) << "a lone rider on the right";
    EXPECT_FLOAT_EQ(slot(0).m_SideSign, 1.0f);
    EXPECT_EQ(r.View().figureCount, 1);
    EXPECT_GE(app.skipRenders, 2);
    EXPECT_TRUE(app.switches.m_FullScreenAllowed);

    // Waiting: nobody moves, the clock stands at 0.
    first.riding = true; // even a rider that pedals stays at the start
    app.Run(r, 1000);
    EXPECT_EQ(r.RaceTime(true), 0);
    EXPECT_FLOAT_EQ(slot(0).m_Distance, 0.0f);
    first.riding = false;

    // "3", "2", "1": 31 ticks each (20 units at 20 a second, 0.66 a tick).
    r.StartCountdown();
    EXPECT_EQ(r.View().state, RACE_COUNT_3);
    EXPECT_TRUE(r.Countdown().IsVisible());
    app.Run(r, 30 * 33);
    EXPECT_EQ(r.View().state, RACE_COUNT_3);
    app.Tick(r);
    EXPECT_EQ(r.View().state, RACE_COUNT_2);
    app.Run(r, 31 * 33);
    EXPECT_EQ(r.View().state, RACE_COUNT_1);
    app.Run(r, 31 * 33);
    ASSERT_EQ(r.View().state, RACE_RUNNING);
    EXPECT_EQ(r.View().raceStart, app.clock.m_FrameTime);
    EXPECT_TRUE(r.Countdown().IsVisible()) << "GO flies on";
    app.Run(r, 31 * 33);
    EXPECT_FALSE(r.Countdown().IsVisible());

    // 10 m/s over 400 m.
    const int expected = crossingTime(10.0f, 400.0f);
    EXPECT_EQ(expected, 39996);
    int finishTick = -1;
    for (int n = 0; n < 2000 && r.View().state == RACE_RUNNING; ++n) {
        const float before = slot(0).m_Distance;
        app.Tick(r);
        EXPECT_EQ(r.View().leader, &slot(0));
        EXPECT_EQ(r.View().follower, &slot(0));
        EXPECT_EQ(r.View().lead, 0.0f);
        if (before < 400.0f && slot(0).m_Distance >= 400.0f) {
            finishTick = n;
        }
    }
    ASSERT_GE(finishTick, 0);
    EXPECT_EQ(r.View().state, RACE_OVER) << "the last figure past the finish ends the race";
    EXPECT_EQ(slot(0).m_FinishTime, expected);
    EXPECT_EQ(r.RaceTime(false), expected) << "the clock stops at the finish";
    EXPECT_EQ(r.View().finishedCount, 1);
    EXPECT_TRUE(first.IsFinished());
    EXPECT_EQ(slot(0).LapTime(1), expected) << "the one lap of an open course";

    // Later ticks keep it finished and its time.
    app.Run(r, 2000);
    EXPECT_EQ(slot(0).m_FinishTime, expected);
    EXPECT_EQ(r.View().finishedCount, 1);
    EXPECT_EQ(r.RaceTime(false), expected);
    EXPECT_EQ(r.RaceTime(true), expected + 2013) << "any state: the time since the start (61 ticks)";
}

TEST_F(RideRace, TwoRidersTheLeadAndTheMarginAtTheFirstFinish)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    app.trainers[1] = &second;
    PACourse& r = enter();
    ASSERT_TRUE(slot(1).m_InUse);
    EXPECT_EQ(r.View().figureCount, 2);
    // Two riders of one colour: the second turns half way round the colour circle.
    HsvColor turned(app.prefs.riders[1].GetColor());
    turned.RotateHue(3.0f);
    EXPECT_EQ(second.GetColor(), turned.ToArgb());
    EXPECT_NE(second.GetColor(), first.GetColor());
    // Each in its own lane at the start.
    EXPECT_FLOAT_EQ(slot(0).m_Lane, -0.78f);
    EXPECT_FLOAT_EQ(slot(1).m_Lane, 0.7f);

    startRace();
    app.Run(*ride, 10000);
    EXPECT_EQ(r.View().leader, &slot(0));
    EXPECT_EQ(r.View().follower, &slot(1));
    EXPECT_NEAR(r.View().lead, (slot(0).m_Distance - slot(1).m_Distance) / 1000.0f, 1e-4f);
    EXPECT_TRUE(r.BarValues(0).showLead);
    EXPECT_FALSE(r.BarValues(1).showLead);

    const int firstTime = rideTo(0, 400.0f);
    EXPECT_EQ(slot(0).m_FinishTime, crossingTime(10.0f, 400.0f));
    EXPECT_EQ(firstTime, slot(0).m_FinishTime);
    EXPECT_EQ(r.View().state, RACE_RUNNING) << "the second rider still rides";
    EXPECT_EQ(r.View().winner, &slot(0));
    const float margin = (10.0f - 8.0f) * float(firstTime + 33) / 1000.0f / 1000.0f; // km
    EXPECT_NEAR(r.View().finishMargin, margin, 1e-3f);
    // The Lead field holds the margin while the winner rides on: 3 s later the riders are
    // 2 m/s x 3 s = 6 m further apart, the field still says the margin.
    app.Run(*ride, 3000);
    EXPECT_NEAR(r.View().finishMargin, margin, 1e-3f) << "the margin is taken once";
    EXPECT_NEAR(r.BarValues(0).lead, margin, 1e-3f) << "the margin stays while the leader rides on";
    EXPECT_NEAR((slot(0).m_Distance - slot(1).m_Distance) / 1000.0f, margin + 0.006f, 1e-3f);

    rideTo(1, 400.0f);
    EXPECT_EQ(r.View().state, RACE_OVER);
    EXPECT_EQ(slot(1).m_FinishTime, crossingTime(8.0f, 400.0f));
    EXPECT_TRUE(r.BarValues(0).showLead) << "the winner's row";
}

// A pause freezes the riders where they are: the lead stays in the row of the rider in front,
// whatever rides beside the trainer (a second trainer, a pacer, a simulated rider), and with the
// same figure as on the last tick before the pause.
TEST_F(RideRace, WhilePausedTheLeadStaysWithTheRiderInFront)
{
    struct Case {
        const char* what;
        int32_t opponent;
        bool secondTrainer;             // else a simulated rider, or the pacer
        float firstSpeed, secondSpeed; // m/s; the pacer rides at 250 W
        int leader;
    };
    const Case cases[] = {
        {"a pacer ahead of the trainer", DisplayPrefs::OPPONENT_PACER, false, 3.0f, 0.0f, 1},
        {"a simulated rider ahead of the trainer", DisplayPrefs::OPPONENT_ANOTHER, false, 6.0f, 9.0f, 1},
        {"two trainers, the first ahead", DisplayPrefs::OPPONENT_ANOTHER, true, 9.0f, 6.0f, 0},
        {"two trainers, the second ahead", DisplayPrefs::OPPONENT_ANOTHER, true, 6.0f, 9.0f, 1},
        {"two trainers level", DisplayPrefs::OPPONENT_ANOTHER, true, 8.0f, 8.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteadyRider trainer(c.firstSpeed, true);
        SteadyRider other(c.secondSpeed, c.secondTrainer);
        app.trainers[0] = &trainer;
        app.trainers[1] = c.opponent == DisplayPrefs::OPPONENT_ANOTHER ? &other : nullptr;
        app.prefs.Opponent = c.opponent;
        app.prefs.pacer_watts = 250;
        PACourse& r = enter();
        ASSERT_TRUE(slot(1).m_InUse);
        startRace();
        app.Run(r, 20000);
        ASSERT_EQ(r.View().state, RACE_RUNNING);
        const RiderSlot& front = slot(c.leader);
        const RiderSlot& behind = slot(1 - c.leader);
        if (c.firstSpeed == c.secondSpeed) {
            ASSERT_FLOAT_EQ(front.m_Distance, behind.m_Distance) << "level: the first row, as while riding";
        } else {
            ASSERT_GT(front.m_Distance, behind.m_Distance + 30.0f) << "the race set up as meant";
        }
        ASSERT_EQ(r.View().leader, &front);
        const float lead = r.View().lead;
        EXPECT_NEAR(lead, (front.m_Distance - behind.m_Distance) / 1000.0f, 1e-3f);

        r.Pause();
        for (int tick = 0; tick < 30; ++tick) {
            app.Tick(r);
            ASSERT_EQ(r.View().state, RACE_PAUSED);
            ASSERT_EQ(r.View().leader, &front) << "paused tick " << tick;
        }
        EXPECT_TRUE(r.BarValues(c.leader).showLead) << "the lead in the row of the rider in front";
        EXPECT_FALSE(r.BarValues(1 - c.leader).showLead) << "and not in the row of the rider behind";
        EXPECT_FLOAT_EQ(r.BarValues(c.leader).lead, lead) << "the figure of the last tick before the pause";

        r.Resume();
        app.Tick(r);
        EXPECT_EQ(r.View().leader, &front) << "and after the pause";
        ride.reset();
    }
}

// The editor's "Start from" puts the riders that far along the 400 m course once switched on in the
// countdown; a distance at or past the course's end, or none, starts them at the start line.
TEST_F(RideRace, StartFromPlacesTheRidersOnlyWithinTheCourse)
{
    const struct {
        float from;
        float start;
    } cases[] = {{100.0f, 100.0f}, {390.0f, 390.0f}, {400.0f, 0.0f}, {650.0f, 0.0f}, {0.0f, 0.0f}, {-50.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        course().SetStartFrom(c.from);
        PACourse& r = enter();
        r.StartCountdown();
        r.ToggleStartFrom();
        ASSERT_TRUE(r.View().startFromOn);
        EXPECT_FLOAT_EQ(slot(0).m_Distance, c.start);
        EXPECT_FLOAT_EQ(first.dec().m_Meters, c.start);
        startRace();
        app.Tick(r);
        EXPECT_LT(slot(0).m_Distance, 400.0f) << "not past the finish";
        EXPECT_EQ(r.View().finishedCount, 0);
        EXPECT_EQ(r.View().state, RACE_RUNNING);
        ride.reset();
    }
}

TEST_F(RideRace, LapsOfALoopAreTimedUnderTheLapJustCompleted)
{
    ridetest::buildLoop(course(), 200.0f, 3);
    first.SetSpeed(20.0f);
    PACourse& r = enter();
    const float lap = course().GetLength();
    ASSERT_GT(lap, 500.0f);
    EXPECT_FLOAT_EQ(r.View().raceLength, 3.0f * lap);
    startRace();
    EXPECT_EQ(r.View().laps, 3);
    EXPECT_FLOAT_EQ(r.View().lapLength, lap);

    int lapStart = 0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        rideTo(0, float(k) * lap);
        const int crossing = crossingTime(20.0f, float(k) * lap);
        EXPECT_EQ(slot(0).m_Lap, k);
        EXPECT_NEAR(slot(0).LapTime(k), crossing - lapStart, 33);
        EXPECT_EQ(slot(0).m_LastLapTime, slot(0).LapTime(k));
        EXPECT_EQ(slot(0).m_LapStart, ride->RaceTime(true));
        EXPECT_EQ(r.View().state, k < 3 ? RACE_RUNNING : RACE_OVER);
        lapStart = slot(0).m_LapStart;
    }
    EXPECT_EQ(slot(0).m_FinishTime, slot(0).m_LapStart);
    EXPECT_EQ(slot(0).LapTime(4), 0);
}

TEST_F(RideRace, AReplayFinishesAtItsLastRecordedTime)
{
    // A performance of 250 m in 25 s stored with the course; the race is 400 m.
    SteadyRider recorder(10.0f);
    recorder.Reset();
    recorder.Start();
    for (uint32_t t = 0; t <= 25000; t += 33) {
        app.fakeClock.advance(33);
        recorder.Update(t, false);
    }
    recorder.Finish(1, nullptr);
    ASSERT_TRUE(course().StorePerf(1, &recorder));
    const PerfSlot& stored = course().GetPerfSlot(1);
    ASSERT_GT(stored.Count(), 100);
    const uint32_t last = stored.points.back().time;

    app.prefs.Opponent = DisplayPrefs::OPPONENT_PACER;
    app.prefs.Performance_Race = true;
    first.SetSpeed(5.0f);
    PACourse& r = enter();
    ASSERT_TRUE(r.View().racingPerformance);
    EXPECT_STREQ(slot(1).m_Rider->GetName(), "Performance");
    EXPECT_TRUE(course().HasPerf(1)) << "the replayed performance stays with the course";
    startRace();
    const int crossing = rideTo(1, 400.0f);
    EXPECT_GT(crossing, int(last) + 10000) << "it rode on after its last point";
    EXPECT_EQ(slot(1).m_FinishTime, int(last));
    EXPECT_EQ(r.View().state, RACE_RUNNING);
}

// The ride's simulated riders ride its course: the pacer stands 10 m before the end of an open
// course, as the demo rider does.
TEST_F(RideRace, TheSimulatedRidersRideTheRidesCourse)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_PACER;
    app.prefs.pacer_watts = 300;
    PACourse& r = enter();
    EXPECT_EQ(r.Demo()->m_RiderCourse, &course());
    KadrixBase* pacer = slot(1).m_Rider;
    ASSERT_NE(pacer, nullptr);
    ASSERT_TRUE(pacer->IsPacer());
    startRace();
    const float end = course().GetEndDistance();
    app.Run(r, 90000); // at 300 W it would have ridden some 1300 m
    // It stands from the first tick that begins within 10 m of the end.
    const Decoder& d = *pacer->GetDecoder();
    EXPECT_GT(d.m_Meters, end - 10.0f);
    EXPECT_LT(d.m_Meters, end - 9.0f);
    EXPECT_EQ(d.m_SpeedFraction, 0.0f);
}

TEST_F(RideRace, APauseOfTenSecondsShiftsTheStart)
{
    PACourse& r = enter();
    startRace();
    rideTo(0, 50.0f);
    const uint32_t start = r.View().raceStart;
    const int before = r.RaceTime(false);
    const float distance = slot(0).m_Distance;
    r.Pause();
    EXPECT_EQ(r.View().state, RACE_PAUSED);
    EXPECT_EQ(int(r.View().pausedTime), before);
    EXPECT_FLOAT_EQ(app.fader->GetTarget(), 0.8f);
    const int updates = app.trainerUpdates;
    app.Run(r, 10000);
    EXPECT_EQ(r.RaceTime(false), before) << "the clock stands";
    EXPECT_FLOAT_EQ(slot(0).m_Distance, distance) << "nothing moves";
    EXPECT_GT(app.trainerUpdates - updates, 290) << "the trainers are still polled";
    EXPECT_EQ(app.lastTrainerTime, uint32_t(before)) << "with the frozen race time";
    r.Resume();
    EXPECT_EQ(r.View().state, RACE_RUNNING);
    EXPECT_EQ(r.View().raceStart, start + 10032u);
    EXPECT_FLOAT_EQ(app.fader->GetTarget(), 1.0f);
    EXPECT_EQ(r.RaceTime(false), before);
    rideTo(0, 400.0f);
    EXPECT_EQ(slot(0).m_FinishTime, crossingTime(10.0f, 400.0f)) << "the pause is not counted";
    EXPECT_EQ(slot(0).LapTime(1), slot(0).m_FinishTime);
}

TEST_F(RideRace, TheResetKeyWhileCountingGoesBackToTheEditorWithTheLastFile)
{
    const struct {
        int key;
        bool performanceRace;
        const char* file;
        const char* saveName; // what the editor's Save list offers then
    } cases[] = {{'R', false, ".\\Courses\\lastcrs.3dc", "(as it was)"},
                 {'R', true, ".\\rider performance\\lastperf.3dp", "lastperf.3dp"},
                 {platform::window::vk::F1 + 2, true, ".\\rider performance\\lastperf.3dp", "lastperf.3dp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.key);
        app.MakeEditor();
        app.next = nullptr;
        app.presetSaveName = "(as it was)";
        app.prefs.Performance_Race = c.performanceRace;
        app.Course().SetHasPerformance(false);
        PACourse& r = enter();
        Decoder* decoder = first.GetDecoder();
        EXPECT_EQ(decoder->m_RiderId, 0) << "the ride reads the handlebar's keypad as rider 1's";
        r.StartCountdown();
        app.Run(r, 500);
        app.PressKey(c.key);
        app.Tick(r);
        EXPECT_EQ(app.next, app.editor.get());
        EXPECT_STREQ(app.course.m_CourseFile, c.file);
        EXPECT_EQ(app.presetSaveName, c.saveName);
        EXPECT_EQ(app.Course().HasPerformance(), c.performanceRace);
        EXPECT_EQ(decoder->m_RiderId, -1) << "the handlebar keys are the ride's no more";
        ride.reset();
    }
}

TEST_F(RideRace, TheResetKeyAfterTheStartResetsTheRaceToWaiting)
{
    app.MakeEditor();
    first.real = true; // its finished rides go into the race log
    PACourse& r = enter();
    startRace();
    EXPECT_EQ(rideTo(0, 100.0f), 9999);
    app.PressKey(platform::window::vk::F1 + 2); // F3, the second key of reset
    app.Tick(r);
    EXPECT_EQ(app.next, nullptr) << "the ride stays";
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_EQ(r.RaceTime(true), 0);
    EXPECT_FLOAT_EQ(slot(0).m_Distance, 0.0f);
    EXPECT_EQ(slot(0).m_FinishTime, 0);
    // The unfinished race was closed: its lap so far went into the race log.
    EXPECT_NE(dir.read("RaceLog.csv").find(",0:00:10.03"), std::string::npos) << dir.read("RaceLog.csv");
    EXPECT_FALSE(r.Countdown().IsVisible());
    app.Tick(r);
    EXPECT_FLOAT_EQ(first.dec().m_Meters, 0.0f) << "back at the start";
    EXPECT_EQ(startRace(), 93) << "a new race can start";
}

TEST_F(RideRace, AResetDuringTheCountdownIsRefused)
{
    PACourse& r = enter();
    r.StartCountdown();
    app.Run(r, 200);
    r.ResetRace();
    EXPECT_EQ(r.View().state, RACE_COUNT_3);
    app.Run(r, 3500);
    EXPECT_EQ(r.View().state, RACE_RUNNING) << "the countdown went on";
}

TEST_F(RideRace, OutOfRangeWattsFactorsAreTakenAsOneAndWrittenBack)
{
    const struct {
        const char* text;
        float kept;
        bool rewritten;
    } cases[] = {{"1.5", 1.0f, true}, {"1.21", 1.0f, true}, {"1.2", 1.2f, false}, {"0.5", 0.5f, false},
                 {"0.49", 1.0f, true}, {"nonsense", 1.0f, true}, {"0.8", 0.8f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("pac.ini", std::string("[options]\nrider 2 watts factor=") + c.text + "\n");
        ride.reset(new PACourse(app.services));
        EXPECT_FLOAT_EQ(float(app.prefs.riders[1].m_DragFactor), c.kept);
        const std::string ini = dir.read("pac.ini");
        EXPECT_EQ(ini.find(std::string("rider 2 watts factor=") + c.text + "\n") == std::string::npos, c.rewritten)
            << ini;
        if (c.rewritten) {
            EXPECT_NE(ini.find("rider 2 watts factor=1.000000\n"), std::string::npos) << ini;
        }
        EXPECT_NE(ini.find("rider 1 watts factor=1.0\n"), std::string::npos) << "the default, written back";
        ride.reset();
    }
}

// The drafting switch (F6) and the "drafting" option are one value: what the key leaves is written
// back to pac.ini, and the next ride starts with it.
TEST_F(RideRace, TheDraftingSwitchIsTheOptionTheNextRideStartsWith)
{
    dir.write("pac.ini", "[options]\ndrafting=true\n");
    PACourse& r = enter();
    ASSERT_TRUE(r.Options().drafting);
    app.PressKey(platform::window::vk::F1 + 5);
    app.Tick(r);
    EXPECT_FALSE(r.Options().drafting);
    ride.reset();
    EXPECT_NE(dir.read("pac.ini").find("drafting=false\n"), std::string::npos) << dir.read("pac.ini");
    EXPECT_FALSE(enter().Options().drafting) << "the next ride reads it back";
}

TEST_F(RideRace, TheSecondTrainerRidesWithTheSecondRidersDragFactor)
{
    platform::serial::PseudoTerminal line;
    ASSERT_TRUE(line.open());
    dir.write("dynavor.ini", "[ports]\nCOM2=" + line.slavePath() + "\n");
    dir.write("pac.ini", "[options]\nrider 2 watts factor=0.8\n");
    KadDynavor trainer(2, 2);
    ASSERT_NE(trainer.GetSerial(), nullptr);
    app.trainers[1] = &trainer;
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    enter();
    EXPECT_EQ(slot(1).m_Rider, &trainer);
    ASSERT_NE(trainer.m_Link->rideModel(), nullptr);
    EXPECT_NEAR(trainer.m_Link->rideModel()->physics().GetDragFactor(), 0.8, 1e-6);
    EXPECT_EQ(trainer.GetDecoder()->m_RiderId, 1);
    ride.reset();
    EXPECT_EQ(trainer.GetDecoder()->m_RiderId, -1) << "a ride that goes gives the keypad back";
    EXPECT_NE(dir.read("pac.ini").find("rider 2 watts factor=0.800000\n"), std::string::npos);
}

TEST_F(RideRace, LeavesWithAHalfSecondFade)
{
    enter();
    app.fader->SetLevel(1.0f);
    EXPECT_TRUE(ride->BeginLeave());
    EXPECT_FLOAT_EQ(app.fader->GetTarget(), 0.0f);
    EXPECT_FLOAT_EQ(app.fader->GetRate(), 2.0f);
    app.fader->FrameMove(499);
    EXPECT_FALSE(ride->IsLeft());
    app.fader->FrameMove(1);
    EXPECT_TRUE(ride->IsLeft());
}

// A ride that cannot start tells why and goes back to the course editor; the program runs on.
TEST_F(RideRace, ARideThatCannotStartGoesBackToTheEditor)
{
    enum What { NO_LENGTH, NO_SCENE, INVALID_RIDER };
    const struct {
        What what;
        const char* box; // empty: the scenery's own box
    } cases[] = {{NO_LENGTH, "Course Length is 0"},
                 {NO_SCENE, ""},
                 {INVALID_RIDER, "Rider 1 cannot ride: the trainer could not be set up."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.what));
        app.MakeEditor();
        app.next = nullptr;
        const size_t boxesBefore = boxes.count();
        first.GetDecoder()->m_RiderId = -1; // a keypad no ride reads
        ridetest::buildStraight(course(), {200.0f});
        first.valid = true;
        std::snprintf(app.prefs.Landscape, sizeof app.prefs.Landscape, "%s", "test");
        if (c.what == NO_LENGTH) {
            course().Clear();
            course().Tidy();
            ASSERT_TRUE(course().AddFinish());
        } else if (c.what == NO_SCENE) {
            std::snprintf(app.prefs.Landscape, sizeof app.prefs.Landscape, "%s", "missing");
        } else {
            first.valid = false;
        }
        ride.reset(new PACourse(app.services));
        ASSERT_TRUE(ride->Init());
        EXPECT_TRUE(ride->Enter());
        ASSERT_EQ(boxes.count(), boxesBefore + 1);
        if (*c.box) {
            EXPECT_EQ(boxes.shown().back().text, c.box);
        }
        EXPECT_EQ(app.next, app.editor.get());
        EXPECT_EQ(app.fader->GetLevel(), 0.0f) << "black: it leaves at once";
        EXPECT_TRUE(ride->IsLeft());
        app.Run(*ride, 500); // nothing of the ride runs
        EXPECT_EQ(ride->View().state, RACE_WAITING);
        EXPECT_EQ(first.GetDecoder()->m_RiderId, -1) << "the ride that failed does not read the keypad";
        ride->Left();
        ride.reset();
    }
    // Without an editor the application falls back to its empty state.
    app.editor.reset();
    course().Clear();
    course().Tidy();
    ASSERT_TRUE(course().AddFinish());
    ride.reset(new PACourse(app.services));
    EXPECT_FALSE(ride->Enter());
}

TEST_F(RideRace, ACourseWithoutFinishOrLoopCannotBeRidden)
{
    ridetest::buildStraight(course(), {200.0f}, false);
    ride.reset(new PACourse(app.services));
    EXPECT_FALSE(ride->Init());
}

TEST(RiderSlotLaps, TheLapArrayGrowsBeyondAnyIndex)
{
    RiderSlot slot;
    slot.InitLaps(3);
    EXPECT_EQ(slot.LapCapacity(), 3);
    EXPECT_EQ(slot.LapTimesSize(), 7u) << "four more than the laps";
    EXPECT_TRUE(slot.SetLapTime(1, 1000));
    EXPECT_TRUE(slot.SetLapTime(2, 2000));
    EXPECT_TRUE(slot.SetLapTime(3, 3000)) << "at the capacity";
    EXPECT_EQ(slot.LapCapacity(), 11);
    EXPECT_EQ(slot.LapTimesSize(), 15u);
    EXPECT_TRUE(slot.SetLapTime(40, 4000)) << "far past the end";
    EXPECT_EQ(slot.LapCapacity(), 48);
    EXPECT_EQ(slot.LapTimesSize(), 52u);
    EXPECT_EQ(slot.LapTime(1), 1000);
    EXPECT_EQ(slot.LapTime(2), 2000);
    EXPECT_EQ(slot.LapTime(3), 3000);
    EXPECT_EQ(slot.LapTime(40), 4000);
    EXPECT_EQ(slot.LapTime(39), 0);
    EXPECT_FALSE(slot.SetLapTime(-1, 5));
    EXPECT_EQ(slot.LapTime(-1), 0);
    EXPECT_EQ(slot.LapTime(500), 0);

    // The entries end at the size: the index just past it is no lap. The memory beyond the end
    // holds a stale time (a smaller array in the room of a larger one), so a read past the end
    // shows.
    slot.InitLaps(10);
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(slot.SetLapTime(i, 1000 * i));
    }
    slot.InitLaps(3);
    ASSERT_EQ(slot.LapTimesSize(), 7u);
    EXPECT_EQ(slot.LapTime(6), 0) << "the last entry, cleared";
    EXPECT_EQ(slot.LapTime(7), 0) << "one past the last";
    EXPECT_EQ(slot.LapTime(8), 0);
}
