/*
 * Drives the brake controller one packet at a time with cadences and measured currents set by
 * hand, and checks the resulting power, target current, brake command, distance and energy. A fake
 * clock moves 5 ms per packet in ride, so 200 packets stand for one second, while step leaves the
 * clock alone for tests that move it themselves. Settings come from ini files in a temporary
 * directory and are read at construction, so each test writes them first. A controller's first
 * packet yields a speed and nothing else, which is why several packet counts are off by one.
 */
#include "ride/physics.h"

#include "foundation/logger.h"
#include "platform/ini/profile.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace sys = platform::sys;

namespace {

// The order of the members matters: scoped refers to clock and must come after it, and dir comes
// first so that the directory outlives the bike and the controllers that use its files.
struct PhysicsTest : ::testing::Test {
    testsupport::TempDir dir;
    sys::FakeClock clock{10000};
    sys::ScopedClock scoped{clock};
    // Built in SetUp and not with the other members, because bike.ini has to exist by then.
    std::unique_ptr<Bike> bike;

    void SetUp() override
    {
        // The default gear list at entry 16: 93 gear inches; trainer front teeth 62.
        dir.write("bike.ini", "[options]\nuse default gears=true\n");
        bike = std::make_unique<Bike>(0);
    }

    // One packet at a steady cadence; the brake's measured current follows the command.
    static void step(Physics& ph, double rpm, uint16_t measured)
    {
        ph.m_RawRpm = rpm;
        // Equal cadences mean that the crank is being pedalled and not only that the flywheel
        // turns; the calorie test sets them apart.
        ph.m_CrankRpm = rpm;
        ph.m_MeasuredCount = measured;
        ph.Update();
    }
    void ride(Physics& ph, double rpm, int packets)
    {
        for (int i = 0; i < packets; ++i) {
            // The brake answers with the command of the packet before, so the current loop sees a
            // brake that follows perfectly, one packet late.
            step(ph, rpm, ph.m_Command);
            clock.advance(5);
        }
    }
};

} // namespace

TEST_F(PhysicsTest, SteadyHundredRpmOnTheFlatSettlesNear468)
{
    Physics ph(bike.get(), 150, 1.0);
    // Distance counts only with the clock started and the pause lifted, so both are needed for the
    // miles checked at the end.
    ph.StartClock();
    ph.m_Paused = false;
    ride(ph, 100, 200 * 60);
    // v = pi * 93 * 100 / 720 ft/s; force = 1 + k c^2 with k = 0.0000237 * 1980000 / 5280.
    double v = std::numbers::pi * 93 * 100 / 720;
    double mph = v * 0.6818181818181818;
    // In numbers: v = 40.58 ft/s or 27.67 mph, the force is 1 + 6.80 = 7.80 lb, and 40.58 x 7.80 x
    // 1.3564 = 429.5 W.
    double watts = v * (1.0 + 0.0000237 * 1980000 / 5280 * mph * mph) * 1.3563636363636364;
    EXPECT_NEAR(ph.GetFilteredRoadWatts(), watts, 0.5);
    EXPECT_NEAR(watts, 429.5, 0.5);
    EXPECT_NEAR(ph.GetWatts(), watts, 1.0); // the 6 s display filter has caught up after a minute
    // At 341 counts per ampere 1.3717 A is 467.7, the mean command of 468 expected below.
    EXPECT_NEAR(ph.GetTargetAmps(), 1.3717, 0.001);
    // The dither of 17 counts, and the current loop working against it in the measured current,
    // swing the command around its mean.
    int low = 1023, high = 0;
    double sum = 0;
    // Ten whole dither cycles of 72 packets, so that the raised and lowered halves cancel in the
    // mean.
    for (int i = 0; i < 36 * 20; ++i) {
        ride(ph, 100, 1);
        low = std::min<int>(low, ph.m_Command);
        high = std::max<int>(high, ph.m_Command);
        sum += ph.m_Command;
    }
    EXPECT_NEAR(sum / (36 * 20), 468, 2);
    EXPECT_GE(low, 468 - 30);
    EXPECT_LE(high, 468 + 30);
    EXPECT_GE(high - low, 2 * 17);
    EXPECT_NEAR(ph.GetMph(), mph, 0.01);
    // Every packet but the very first adds its 5 ms of road.
    EXPECT_NEAR(ph.GetMiles(), mph * (200 * 60 + 36 * 20 - 1) * 1.388888888888889e-6, 1e-6);
}

TEST_F(PhysicsTest, ASteeperGradeGivesALargerCommand)
{
    double previous = -1;
    for (double grade : {0.0, 2.0, 5.0}) {
        // A new controller for each grade, so no filter carries over from the last one. The target
        // current is compared because the dither moves the command.
        Physics ph(bike.get(), 150, 1.0);
        ph.m_Grade = grade;
        ride(ph, 70, 200 * 20);
        EXPECT_GT(ph.GetTargetAmps(), previous);
        previous = ph.GetTargetAmps();
    }
}

TEST_F(PhysicsTest, TheFirstPacketOnlyMeasuresSpeed)
{
    Physics ph(bike.get(), 150, 1.0);
    // With no earlier speed to compare, going from rest to 40.6 ft/s would look like a huge
    // acceleration, so the controller draws no power or current from this packet.
    step(ph, 100, 0);
    EXPECT_GT(ph.GetRawMph(), 0);
    EXPECT_EQ(ph.GetAccelRaw(), 0);
    EXPECT_EQ(ph.GetRoadWatts(), 0);
    EXPECT_EQ(ph.GetTargetAmps(), 0);
    EXPECT_EQ(ph.m_Command, 0);
    step(ph, 100, 0);
    EXPECT_GT(ph.GetRoadWatts(), 0);
    EXPECT_GT(ph.m_Command, 0);
}

TEST_F(PhysicsTest, TheRideClockStartsAtTheFirstPacketAfterStart)
{
    Physics ph(bike.get(), 150, 1.0);
    ph.Pause();
    ride(ph, 90, 10);
    EXPECT_EQ(ph.GetTime(), 0u);
    EXPECT_EQ(ph.GetMiles(), 0);
    ph.StartClock();
    ph.m_Paused = false;
    // step does not move the clock, so the times below are exactly what the advance calls add up
    // to.
    step(ph, 90, 0);
    EXPECT_EQ(ph.GetTime(), 0u);
    EXPECT_EQ(ph.GetMiles(), 0); // the packet that starts the clock adds no distance
    clock.advance(1000);
    step(ph, 90, 0);
    EXPECT_EQ(ph.GetTime(), 1000u);
    EXPECT_GT(ph.GetMiles(), 0);

    ph.Pause();
    clock.advance(5000);
    // A packet during the pause leaves the ride time at 1000 although the clock has moved on by
    // 5000.
    step(ph, 90, 0);
    EXPECT_EQ(ph.GetTime(), 1000u);
    double miles = ph.GetMiles();
    ph.Resume();
    clock.advance(500);
    step(ph, 90, 0);
    EXPECT_EQ(ph.GetTime(), 1500u); // the pause is not counted
    EXPECT_GT(ph.GetMiles(), miles);
}

TEST_F(PhysicsTest, BrakeStopHoldsFullCurrentUntilTheFlywheelStops)
{
    Physics ph(bike.get(), 150, 1.0);
    ride(ph, 60, 2000);
    uint16_t before = ph.m_Command;
    ph.m_BrakeStop = 1;
    ride(ph, 60, 200);
    EXPECT_GT(ph.m_Command, before);
    // The lowest allowed value is 1004: full current, less the 17 counts of dither and 2 for what
    // the command filter still lacks after one second.
    EXPECT_GE(ph.m_Command, 1023 - 17 - 2);
    EXPECT_EQ(ph.GetTargetAmps(), 3.0);
    ride(ph, 0, 4000);
    // The controller clears the flag itself once the wheel has stopped, and then returns to the
    // normal target.
    EXPECT_EQ(ph.m_BrakeStop, 0);
    EXPECT_LT(ph.GetTargetAmps(), 3.0);
}

TEST_F(PhysicsTest, LookupAtTheTableRows)
{
    EXPECT_EQ(Physics::LookupAmps(100, 0), 0);
    EXPECT_EQ(Physics::LookupAmps(100, -5), 0);
    // 3 A is the most the look-up returns: for a power beyond the row, and for a speed above 250
    // whatever the power.
    EXPECT_EQ(Physics::LookupAmps(100, 2017.6), 3.0);
    EXPECT_EQ(Physics::LookupAmps(250.1, 10), 3.0);
    // Exact table entries have to come back without interpolation error: at speed 100, 245.313 W
    // belongs to 1 A.
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(100, 245.313), 1.0);
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(40, 254.375), 2.5);
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(250, 984.25), 1.5);
    EXPECT_EQ(Physics::LookupAmps(40, 300), 3.0);
    // Between rows: the mean of the rows' interpolations at speeds 100 and 110.
    double a100 = Physics::LookupAmps(100, 300);
    double a110 = Physics::LookupAmps(110, 300);
    EXPECT_NEAR(Physics::LookupAmps(105, 300), (a100 + a110) / 2, 1e-12);
    EXPECT_LT(a110, a100); // a faster brake needs less current for the same power
    // And back: a table entry, and half way between the rows 100 and 110.
    EXPECT_DOUBLE_EQ(Physics::LookupWatts(100, 1.0), 245.313);
    EXPECT_DOUBLE_EQ(Physics::LookupWatts(105, 1.0), (245.313 + 260.73) / 2);
}

TEST_F(PhysicsTest, LookupAtLowSpeed)
{
    EXPECT_EQ(Physics::LookupAmps(0.05, 50), 0);
    EXPECT_EQ(Physics::LookupAmps(10, 0.5), 0);
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(10, 2), 0.631);
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(10, 17.5), 2.361);
    EXPECT_EQ(Physics::LookupAmps(10, 20), 3.0);
    EXPECT_EQ(Physics::LookupAmps(10, 500), 3.0);
    // Between speeds 0 and 10 the currents are blended linearly: 0.1 is one hundredth of the way
    // from 1.356 to 0.452, which gives 1.34696 A.
    EXPECT_DOUBLE_EQ(Physics::LookupAmps(0.1, 1), 1.356 + (0.452 - 1.356) * 0.01);
    EXPECT_NEAR(Physics::LookupAmps(39.999, 100), 1.257, 0.001);
}

TEST_F(PhysicsTest, TheTablesRiseWithPowerAndCurrent)
{
    // Steps of 3.7 and 13 fall mostly between table entries, where a mistake in the interpolation
    // would show as a drop.
    for (double s = 0.5; s < 250; s += 3.7) {
        double last = 0;
        for (double w = 0; w < 2100; w += 13) {
            double a = Physics::LookupAmps(s, w);
            ASSERT_GE(a, last - 1e-12) << s << " " << w;
            ASSERT_GE(a, 0);
            ASSERT_LE(a, 3);
            last = a;
        }
    }
    // The way back is exact at the rows only: between them one look-up averages currents and the
    // other averages watts, so they are not inverses there.
    for (double s = 40; s <= 250; s += 10)
        EXPECT_NEAR(Physics::LookupWatts(s, Physics::LookupAmps(s, 150)), 150, 1e-6) << s;
}

TEST_F(PhysicsTest, DitherAlternatesAroundASteadyCommand)
{
    Physics ph(bike.get(), 150, 1.0);
    EXPECT_EQ(ph.GetDitherAmplitude(), 17);
    EXPECT_EQ(ph.GetDitherHalfPeriod(), 36);
    // 512 / 341 A is a command of exactly 512, so the dither of 17 gives 529 and 495.
    ph.SetConstant(512 / 341.0);
    std::vector<int> seen;
    for (int i = 0; i < 36 * 4 + 1; ++i) {
        step(ph, 80, 0);
        seen.push_back(ph.m_Command);
    }
    // The first packet only measures; then 36 packets at 529, 36 at 495, and so on.
    for (int i = 1; i <= 36; ++i)
        EXPECT_EQ(seen[i], 529) << i;
    for (int i = 37; i <= 72; ++i)
        EXPECT_EQ(seen[i], 495) << i;
    EXPECT_EQ(seen[73], 529);

    // At either end of the range the dither is left out: no current stays no current and full
    // stays full. 80 packets cover a whole cycle of 72.
    for (double amps : {0.0, 3.0}) {
        ph.SetConstant(amps);
        for (int i = 0; i < 80; ++i) {
            step(ph, 80, 0);
            EXPECT_EQ(ph.m_Command, amps == 0 ? 0 : 1023);
        }
    }
}

TEST_F(PhysicsTest, ConstantModeWithoutDegaussHoldsTheCurrent)
{
    dir.write("physics.ini", "[options]\ncc degauss=false\n");
    Physics ph(bike.get(), 150, 1.0);
    ph.SetConstant(1.0);
    ride(ph, 80, 100);
    // Exactly 1 A x 341: constant mode neither filters nor corrects the command, and its own
    // switch has turned the dither off.
    EXPECT_EQ(ph.m_Command, 341);
    EXPECT_GT(ph.GetWatts(), 0);
}

TEST_F(PhysicsTest, DitherSettingsComeFromTheIni)
{
    dir.write("physics.ini", "[options]\nwind degauss full swing amplitude (milliamps)=200\n"
                             "wind degauss half period (milliseconds)=100\ndegauss=false\n");
    Physics ph(bike.get(), 150, 1.0);
    // A full swing of 200 mA is 0.1 A to each side, 34.1 counts; 100 ms at 5 ms a packet is a half
    // period of 20. Both are read although degauss=false keeps them from being used.
    EXPECT_EQ(ph.GetDitherAmplitude(), 34);
    EXPECT_EQ(ph.GetDitherHalfPeriod(), 20);
    ride(ph, 100, 200 * 30);
    uint16_t c = ph.m_Command;
    ride(ph, 100, 50);
    EXPECT_NEAR(ph.m_Command, c, 2); // no dither steps
}

TEST_F(PhysicsTest, RiderWeightChangesTheGradeForceButNotTheInertia)
{
    Physics ph(bike.get(), 150, 1.0);
    // The rider's 150 lb plus 20 lb. The slugs are worked out from this total at construction, 170
    // x 0.03108 = 5.2836, and a later change of weight leaves them alone.
    EXPECT_EQ(ph.GetTotalMassLb(), 170);
    double slugs = ph.GetSlugs();
    EXPECT_NEAR(slugs, 170 * 0.03108, 1e-12);
    ph.SetRiderWeight(200);
    EXPECT_EQ(ph.GetTotalMassLb(), 220);
    EXPECT_EQ(ph.GetSlugs(), slugs);
}

TEST_F(PhysicsTest, DragFactorIsClamped)
{
    Physics ph(bike.get(), 150, 5.0);
    EXPECT_EQ(ph.GetDragFactor(), 2.0);
    ph.SetDragFactor(-1);
    EXPECT_EQ(ph.GetDragFactor(), 0.0);
}

TEST_F(PhysicsTest, DistanceSetters)
{
    Physics ph(bike.get(), 150, 1.0);
    ph.SetDistance(1609.344);
    EXPECT_NEAR(ph.GetMiles(), 1.0, 1e-9);
    EXPECT_NEAR(ph.GetFeet(), 5280.0, 1e-6);
    EXPECT_NEAR(ph.GetKm(), 1.609344, 1e-12);
    // One distance lies behind all the getters, so setting it in miles changes the kilometres too:
    // 2 x 1.609344.
    ph.SetDistanceMiles(2);
    EXPECT_NEAR(ph.GetKm(), 3.218688, 1e-12);
}

TEST_F(PhysicsTest, AGearOfZeroNeverReachesTheController)
{
    // The keys count from 1 and the list from 0, so gear 17 is the starting entry 16. The bike
    // then steps from 0 to -5 and on to 103.
    dir.write("bike.ini", "[options]\nuse default gears=true\n[gears]\ngear 17=0\ngear 18=-5\n");
    Bike zeroBike(0);
    ASSERT_EQ(zeroBike.GetGear(), 0);
    Physics ph(&zeroBike, 150, 1.0);
    ride(ph, 100, 400);
    // Speed is proportional to the gear inches, so 0 or a negative gear would stop or reverse the
    // road; such values are passed over and the last usable gear stays.
    EXPECT_EQ(ph.GetGearInches(), 93); // the reference gear until a usable one comes
    EXPECT_TRUE(std::isfinite(ph.GetWatts()));
    EXPECT_GT(ph.m_Command, 0);
    zeroBike.NextDefaultGear();
    ride(ph, 100, 10);
    EXPECT_EQ(ph.GetGearInches(), 93);
    zeroBike.NextDefaultGear();
    ride(ph, 100, 10);
    EXPECT_EQ(ph.GetGearInches(), 103);
}

TEST_F(PhysicsTest, ANonFiniteCommandKeepsThePreviousOne)
{
    Physics ph(bike.get(), 150, 1.0);
    ride(ph, 100, 2000);
    uint16_t before = ph.m_Command;
    // The grade carries the NaN through the force into the command. Had it entered a running
    // filter, every later value would be NaN as well, so the recovery below matters as much as the
    // kept command.
    ph.m_Grade = std::numeric_limits<double>::quiet_NaN();
    step(ph, 100, before);
    EXPECT_EQ(ph.m_Command, before);
    ph.m_Grade = 0; // and the controller carries on afterwards
    ride(ph, 100, 200);
    EXPECT_TRUE(std::isfinite(ph.GetWatts()));
    EXPECT_NEAR(ph.GetTargetAmps(), 1.37, 0.05);
}

TEST_F(PhysicsTest, AnUnknownModeIsFatal)
{
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    Physics ph(bike.get(), 150, 1.0);
    // SetMode takes the number unchecked; the bad mode is noticed by Update.
    ph.SetMode(7);
    try {
        ph.Update();
        FAIL();
    } catch (const fatalError& e) {
        EXPECT_NE(std::string(e.GetText()).find("Bad Physics Mode"), std::string::npos);
    }
}

TEST_F(PhysicsTest, ErgoModeHoldsTheTargetPower)
{
    Physics ph(bike.get(), 150, 1.0);
    ph.SetErgo(200);
    EXPECT_EQ(ph.m_Mode, PHYSICS_ERGO);
    ride(ph, 90, 200 * 20);
    // Exactly 200: in this mode the power shown is the target itself, not a filtered measurement.
    EXPECT_EQ(ph.GetWatts(), 200);
    EXPECT_NEAR(ph.GetTargetAmps(), Physics::LookupAmps(ph.GetTableSpeed(), 200), 1e-12);
    double sum = 0;
    for (int i = 0; i < 47 * 20; ++i) {
        ride(ph, 90, 1);
        sum += ph.GetErgoEstimate();
    }
    EXPECT_NEAR(sum / (47 * 20), 200, 5); // the measured current dithers around the target
    // The same power at a higher cadence needs less current.
    double amps = ph.GetTargetAmps();
    ride(ph, 110, 200 * 5);
    EXPECT_LT(ph.GetTargetAmps(), amps);
}

TEST_F(PhysicsTest, FormulaModesFollowTheirCurves)
{
    double previous = 0;
    // In this order the power rises at 27.67 mph: 8c gives 221 W, 0.45c^2 gives 344 W and 0.02c^3
    // gives 424 W, as the comparison with previous requires.
    for (int formula : {4, 3, 2}) {
        dir.write("physics.ini", "[options]\nformula=" + std::to_string(formula) + "\n");
        Physics ph(bike.get(), 150, 1.0);
        ph.SetMode(PHYSICS_FORMULA);
        ride(ph, 100, 200 * 10);
        double mph = ph.GetRawMph();
        double expected = formula == 4 ? 8 * mph : formula == 3 ? 0.45 * mph * mph : 0.02 * mph * mph * mph;
        EXPECT_NEAR(ph.GetRoadWatts(), expected, 1e-9);
        EXPECT_GT(ph.GetRoadWatts(), previous);
        previous = ph.GetRoadWatts();
    }
    dir.write("physics.ini", "[options]\nformula=1\n");
    Physics flat(bike.get(), 150, 1.0), road(bike.get(), 150, 1.0);
    flat.SetMode(PHYSICS_FORMULA);
    ride(flat, 100, 200 * 10);
    ride(road, 100, 200 * 10);
    EXPECT_NEAR(flat.GetRoadWatts(), road.GetRoadWatts(), 0.01);

    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    dir.write("physics.ini", "[options]\nformula=9\n");
    Physics bad(bike.get(), 150, 1.0);
    bad.SetMode(PHYSICS_FORMULA);
    // The formula is not evaluated on the first packet, so the unknown number shows on the second.
    step(bad, 100, 0);
    EXPECT_THROW(step(bad, 100, 0), fatalError);
}

TEST_F(PhysicsTest, TheWingateSetupHalvesTheAccelerationFilterAndClearsIt)
{
    // From 60 to 61 rpm in one packet at 93 inches: dv = pi x 93 / 720 = 0.40579 ft/s, a raw
    // acceleration of 81.158 ft/s^2, of which the filter passes 1/k, times the gain of 0.65.
    struct Case {
        bool wingate;
        double accel; // after the step
    };
    for (const Case& c : {Case{false, 81.1578 / 70 * 0.65}, Case{true, 81.1578 / 35 * 0.65}}) {
        SCOPED_TRACE(c.wingate ? "Wingate" : "road");
        Physics ph(bike.get(), 150, 1.0);
        if (c.wingate)
            ph.SetupWingate();
        // Ten even packets get the first one out of the way and leave the acceleration at zero, so
        // the change to 61 rpm is all the filter sees.
        ride(ph, 60, 10);
        EXPECT_EQ(ph.GetAccel(), 0);
        ride(ph, 61, 1);
        EXPECT_NEAR(ph.GetAccel(), c.accel, 1e-4);
    }

    // Set up in the middle of a ride, the filter forgets what it held.
    Physics ph(bike.get(), 150, 1.0);
    ride(ph, 60, 10);
    ride(ph, 61, 1);
    ASSERT_GT(ph.GetAccel(), 0.5);
    ph.SetupWingate();
    ride(ph, 61, 1);
    // The cadence does not change in this packet, so anything above zero would be a remainder from
    // before the setup.
    EXPECT_EQ(ph.GetAccel(), 0);
}

TEST_F(PhysicsTest, CommandFromAmpsIsClampedAtBothEnds)
{
    struct Case {
        double amps;
        uint16_t command;
    };
    // The command is unsigned: without the lower limit -1 A would wrap to a large value, and 3.01
    // A would give 1026, above the top of 1023.
    for (const Case& c : {Case{-1.0, 0}, Case{0.0, 0}, Case{1.0, 341}, Case{1.5, 512}, // 511.5 rounds up
                          Case{3.0, 1023}, Case{3.01, 1023}, Case{5.0, 1023}})
        EXPECT_EQ(Physics::CommandFromAmps(c.amps), c.command) << c.amps;
}

TEST_F(PhysicsTest, GradeStepsStopAtTwentyFiveUpAndTenDown)
{
    Physics ph(bike.get(), 150, 1.0);
    struct Case {
        double from;
        bool up;
        double to;
    };
    // Steps are 0.1, so the cases at 24.95 and -9.95 would overshoot to 25.05 and -10.05 and land
    // on the limits instead.
    for (const Case& c : {Case{1.0, true, 1.1}, Case{1.0, false, 0.9}, Case{24.95, true, 25}, Case{25, true, 25},
                          Case{-9.95, false, -10}, Case{-10, false, -10}}) {
        ph.m_Grade = c.from;
        c.up ? ph.GradeUp() : ph.GradeDown();
        EXPECT_DOUBLE_EQ(ph.m_Grade, c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST_F(PhysicsTest, CaloriesAreTheWorkAtTwentySixPercentEfficiency)
{
    // 200 W for 60 s is 12000 J, 2.8667 kcal of work; the body burns 2.8667 / 0.26 = 11.0258 kcal
    // for it. The first packet only measures.
    Physics ph(bike.get(), 150, 1.0);
    ph.SetErgo(200);
    ride(ph, 90, 200 * 60 + 1);
    EXPECT_NEAR(ph.GetKcal(), 11.0258, 1e-4);

    // Without crank pulses nothing is counted, even while the flywheel turns.
    for (int i = 0; i < 200; ++i) {
        // Set by hand, because ride gives the crank the same cadence as the wheel.
        ph.m_RawRpm = 90;
        ph.m_CrankRpm = 0;
        ph.m_MeasuredCount = ph.m_Command;
        ph.Update();
    }
    EXPECT_NEAR(ph.GetKcal(), 11.0258, 1e-4);
}

TEST_F(PhysicsTest, AStalledBrakeDrivesTheCommandToItsLimitsAndNoFurther)
{
    // The brake current stuck at 0 A or at 3 A whatever is commanded: the current loop's output
    // saturates at 3 A or 0 A and stays there however long the error lasts. At the top the
    // command filter approaches 1023 from below (the command is cut to 1022); with the dither on,
    // it swings the one count left to it.
    struct Case {
        uint16_t stuckAt;
        bool dither;
        int low, high; // of the command in the last second
    };
    // The loop pushes against what it measures: no current drives the command to the top, full
    // current drives it to zero, where the dither is off as well.
    for (const Case& c : {Case{0, true, 1021, 1023}, Case{1023, true, 0, 0}, Case{0, false, 1022, 1022},
                          Case{1023, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "stuck at " << c.stuckAt << (c.dither ? ", dither" : ""));
        dir.write("physics.ini", c.dither ? "" : "[options]\ndegauss=false\n");
        Physics ph(bike.get(), 150, 1.0);
        ride(ph, 100, 200 * 5);
        ASSERT_NEAR(ph.m_Command, 468, 40);
        int highest = 0, low = 1023, high = 0;
        for (int i = 0; i < 200 * 10; ++i) {
            step(ph, 100, c.stuckAt);
            clock.advance(5);
            highest = std::max<int>(highest, ph.m_Command);
            // The limits are taken over the last second, after nine seconds of settling, while
            // highest watches all ten for an overshoot.
            if (i >= 200 * 9) {
                low = std::min<int>(low, ph.m_Command);
                high = std::max<int>(high, ph.m_Command);
            }
        }
        EXPECT_LE(highest, 1023);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST_F(PhysicsTest, ReversalStepPushesAgainstAChangeOfDirection)
{
    Physics ph(bike.get(), 150, 1.0);
    // The previous command is set before each call, since the direction is judged by comparing the
    // new value with it.
    ph.m_Command = 100;
    EXPECT_EQ(ph.StepOnReversal(110), 110); // first direction: up
    ph.m_Command = 110;
    EXPECT_EQ(ph.StepOnReversal(120), 120);
    ph.m_Command = 120;
    // A turn adds 9 counts in the new direction: 115 - 9 = 106 going down, 118 + 9 = 127 going up,
    // 1010 - 9 = 1001. Steps that keep their direction pass unchanged.
    EXPECT_EQ(ph.StepOnReversal(115), 106); // turned down
    ph.m_Command = 115;
    EXPECT_EQ(ph.StepOnReversal(118), 127); // turned up
    ph.m_Command = 1020;
    EXPECT_EQ(ph.StepOnReversal(1010), 1001);
}

TEST_F(PhysicsTest, LoggingWritesOneLinePerPacketAndSwitchesItselfOff)
{
    {
        Physics quiet(bike.get(), 150, 1.0);
        EXPECT_FALSE(dir.exists("physics.log"));
    }
    dir.write("physics.ini", "[options]\nlogging=TRUE\n");
    {
        Physics ph(bike.get(), 150, 1.0);
        // The block ends the controller's life before the log is read, so its lines are in the
        // file by then.
        ride(ph, 100, 3);
    }
    // The constructor's log request is used up: the setting is back to false, so the next run does
    // not log unless asked again.
    EXPECT_EQ(platform::ini::readString(dir.file("physics.ini"), "options", "logging", ""), "false");
    std::string log = dir.read("physics.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2); // the first packet only measures
}

TEST_F(PhysicsTest, TheStateBlockRoundTrips)
{
    Physics ph(bike.get(), 150, 1.3);
    ph.m_Grade = 3;
    ride(ph, 95, 2000);
    std::string path = dir.file("state.ps");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(ph.SaveState(f));
    std::fclose(f);
    EXPECT_EQ(dir.read("state.ps").size(), size_t(Physics::kStateSize));

    // Built with a drag factor of 1.0, so the 1.3 found below can only have come from the file.
    Physics back(bike.get(), 150, 1.0);
    f = std::fopen(path.c_str(), "rb");
    back.RestoreState(f);
    std::fclose(f);
    EXPECT_EQ(back.GetMiles(), ph.GetMiles());
    EXPECT_EQ(back.GetKcal(), ph.GetKcal());
    EXPECT_EQ(back.GetIntegral(), ph.GetIntegral());
    EXPECT_EQ(back.GetDragFactor(), 1.3);
    EXPECT_EQ(back.m_Grade, 3);
    EXPECT_EQ(back.m_Command, ph.m_Command);

    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    // 100 bytes are less than one state block, so the read fails and must be reported instead of
    // leaving a half-filled controller in use.
    dir.write("short.ps", std::string(100, 'x'));
    f = std::fopen(dir.file("short.ps").c_str(), "rb");
    try {
        back.RestoreState(f);
        ADD_FAILURE();
    } catch (const fatalError& e) {
        EXPECT_NE(std::string(e.GetText()).find("Error Reading PS"), std::string::npos);
    }
    // The caller owns the file: it stays open when RestoreState throws and is closed here.
    std::fclose(f);
}
