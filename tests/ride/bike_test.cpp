/*
 * Runs a Bike against settings files in a temporary directory and checks its gears, its shifting
 * and what it leaves on disk. A Bike reads its ini file when built, replaces unusable values, and
 * works with one of two gear systems: a default list of gear sizes, or virtual gears made from
 * each chainring paired with each cog. Several tests close a Bike in an inner scope first, because
 * its state is saved when it goes and the files are looked at afterwards. Shift timing runs on a
 * fake clock, so holds need no real waiting.
 */
#include "ride/bike.h"

#include "foundation/logger.h"
#include "platform/audio/sound.h"
#include "platform/ini/profile.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sys = platform::sys;

namespace {

// A Bike is given a number and no path, yet its files are looked for in dir; the directory
// therefore has to stand before a Bike is built, and as a member it does.
struct BikeTest : ::testing::Test {
    testsupport::TempDir dir;
    sys::FakeClock clock{5000};
    sys::ScopedClock scoped{clock};

    // The fallback "<missing>" tells a key that was never written from one written with an empty
    // value.
    std::string iniValue(const char* file, const char* section, const char* key)
    {
        return platform::ini::readString(dir.file(file), section, key, "<missing>");
    }
};

} // namespace

// A gear is tyre diameter x chainring / cog. The virtual table runs through the cogs for one
// chainring before the next, so with 3 x 10 entries number 0 is 28 / 23 and number 29 is 56 / 11.
// The default list is filled as well, although it is not the active system.
TEST_F(BikeTest, DefaultsGiveTheVirtualDrivetrain)
{
    Bike bike(0);
    EXPECT_EQ(bike.GetFrontTeeth(), 62);
    EXPECT_EQ(bike.GetRearTeeth(), 14);
    EXPECT_EQ(bike.GetBikeWeight(), 20);
    EXPECT_FALSE(bike.UsesDefaultGears());
    EXPECT_EQ(bike.GetFrontCount(), 3);
    EXPECT_EQ(bike.GetRearCount(), 10);
    EXPECT_NEAR(bike.GetVirtualGear(0), 27.0 * 28 / 23, 1e-9);
    EXPECT_NEAR(bike.GetVirtualGear(29), 27.0 * 56 / 11, 1e-9);
    EXPECT_NEAR(bike.GetGear(), 32.87, 0.005);
    EXPECT_EQ(bike.GetCurFront(), 28);
    EXPECT_EQ(bike.GetCurRear(), 23);
    EXPECT_EQ(bike.GetDefaultCount(), 24);
    EXPECT_EQ(bike.GetDefaultIndex(), 16);
    // Crank rpm = factor / flywheel period, with the trainer's 62/14 drive.
    EXPECT_NEAR(bike.GetGearCadenceFactor(), 60.0 / (2.17008002e-6 * 62.0 / 14.0 * 12.0), 1e-6);
}

TEST_F(BikeTest, EveryKeyReadIsWrittenBack)
{
    { Bike bike(0); }
    EXPECT_EQ(iniValue("bike.ini", "options", "front teeth"), "62");
    EXPECT_EQ(iniValue("bike.ini", "options", "tire diameter"), "27");
    EXPECT_EQ(iniValue("bike.ini", "options", "use default gears"), "false");
    EXPECT_EQ(iniValue("bike.ini", "gears2", "number"), "24");
    // Keys in the file count from 1 and indices in the code from 0: gear 17 is entry 16, the one
    // the default list starts on.
    EXPECT_EQ(iniValue("bike.ini", "gears", "gear 17"), "93.0");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Front Teeth", "3"), "56");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Rear Teeth", "10"), "11");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Default", "rear"), "0");
    EXPECT_EQ(dir.read("bike.log"), "read from ini file: use_default_gears = false\n");
}

TEST_F(BikeTest, TheTrainerNumberNamesTheSettingsFile)
{
    { Bike bike(2); }
    EXPECT_TRUE(dir.exists("bike2.ini"));
    EXPECT_FALSE(dir.exists("bike.ini"));
}

// The list's sizes hold for 62 front teeth and are scaled to the actual number. With 52, entry 0
// becomes 20 x 52 / 62 = 16.77 and entry 16 becomes 93 x 52 / 62 = 78.
TEST_F(BikeTest, TheDefaultListScalesWithTheFrontTeeth)
{
    dir.write("bike.ini", "[options]\nfront teeth=52\nuse default gears=true\n");
    Bike bike(0);
    EXPECT_NEAR(bike.GetDefaultGear(0), 16.77, 0.005);
    EXPECT_NEAR(bike.GetGear(), 93.0 * 52 / 62, 1e-5);
}

// Ten steps up from 16 would reach 26 but stop at 23, the last of 24 entries; thirty steps down
// stop at 0.
TEST_F(BikeTest, DefaultListStartsAtEntry16AndStopsAtItsEnds)
{
    dir.write("bike.ini", "[options]\nuse default gears=true\n");
    Bike bike(0);
    EXPECT_EQ(bike.GetGear(), 93);
    for (int i = 0; i < 10; ++i)
        bike.NextDefaultGear();
    EXPECT_EQ(bike.GetDefaultIndex(), 23);
    EXPECT_EQ(bike.GetGear(), 132);
    for (int i = 0; i < 30; ++i)
        bike.PrevDefaultGear();
    EXPECT_EQ(bike.GetDefaultIndex(), 0);
    EXPECT_EQ(bike.GetGear(), 20);
}

// An empty slot is left out and the later ones move up, so entry 1 holds the 56 from slot 3. An
// index into the entries is therefore not a slot number in the file.
TEST_F(BikeTest, ZeroTeethSkipAVirtualEntry)
{
    dir.write("bike.ini", "[Virtual Front Teeth]\n1=28\n2=0\n3=56\n");
    Bike bike(0);
    EXPECT_EQ(bike.GetFrontCount(), 2);
    EXPECT_EQ(bike.GetFrontTeethEntry(1), 56);
    EXPECT_EQ(bike.GetVirtualCount(), 2 * bike.GetRearCount());
}

// A negative count is as good as none. The table must not become empty, so one chainring of 56 and
// one cog of 13 stand in, and both are written to slot 1 of the file.
TEST_F(BikeTest, NoChainringsOrCogsFallBackToOneEach)
{
    dir.write("bike.ini", "[Virtual Front Teeth]\n1=0\n2=0\n3=-4\n[Virtual Rear Teeth]\n"
                          "1=0\n2=0\n3=0\n4=0\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n");
    { Bike bike(0);
        EXPECT_EQ(bike.GetVirtualCount(), 1);
        EXPECT_NEAR(bike.GetGear(), 27.0 * 56 / 13, 1e-9);
    }
    EXPECT_EQ(iniValue("bike.ini", "Virtual Front Teeth", "1"), "56");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Rear Teeth", "1"), "13");
}

// An index outside its list goes to the nearer end: 99 becomes 23, -1 becomes 0, and 40 becomes 9
// with ten cogs.
TEST_F(BikeTest, IndicesFromTheFileAreBroughtIntoRange)
{
    dir.write("bike.ini", "[options]\ndefault gear index2=99\n[Virtual Default]\nfront=-1\nrear=40\n");
    Bike bike(0);
    EXPECT_EQ(bike.GetDefaultIndex(), 23);
    EXPECT_EQ(bike.GetFrontIndex(), 0);
    EXPECT_EQ(bike.GetRearIndex(), 9);
}

// Zero, a negative count and one far too large all bring back the 24 built-in gears. The step from
// 93 to 98 shows that these are the real sizes and not 24 copies of one value.
TEST_F(BikeTest, AnEmptyGearListFallsBackToTheDefaultList)
{
    for (const char* number : {"0", "-3", "100000"}) {
        SCOPED_TRACE(number);
        dir.write("bike.ini", std::string("[options]\nuse default gears=true\n[gears2]\nnumber=") + number + "\n");
        Bike bike(0);
        EXPECT_EQ(bike.GetDefaultCount(), 24);
        EXPECT_EQ(bike.GetGear(), 93);
        bike.NextDefaultGear();
        EXPECT_EQ(bike.GetGear(), 98);
    }
}

// With a count other than 24 the built-in sizes are not used: a gear missing from the file becomes
// 93, while gear 2, at index 1, keeps its 70.
TEST_F(BikeTest, AnOtherCountOfGearsDefaultsTo93)
{
    dir.write("bike.ini", "[options]\nuse default gears=true\ndefault gear index2=0\n[gears2]\nnumber=3\n"
                          "[gears]\ngear 2=70\n");
    Bike bike(0);
    EXPECT_EQ(bike.GetDefaultCount(), 3);
    EXPECT_EQ(bike.GetGear(), 93);
    bike.NextDefaultGear();
    EXPECT_EQ(bike.GetGear(), 70);
}

TEST_F(BikeTest, TeethBelowOneAndNoTyreAreRefused)
{
    dir.write("bike.ini", "[options]\nfront teeth=0\nrear teeth=-2\ntire diameter=0\n");
    Bike bike(0);
    EXPECT_EQ(bike.GetFrontTeeth(), 62);
    EXPECT_EQ(bike.GetRearTeeth(), 14);
    EXPECT_EQ(bike.GetTireDiameter(), 27);
    // The front teeth stand below the division line of the cadence factor, so a 0 taken from the
    // file would make it infinite.
    EXPECT_TRUE(std::isfinite(bike.GetGearCadenceFactor()));
    EXPECT_NEAR(bike.GetGear(), 27.0 * 28 / 23, 1e-9);
    // The setter keeps to the same limit as the file: 0 is ignored and the old value stays.
    bike.SetFrontTeeth(0);
    EXPECT_EQ(bike.GetFrontTeeth(), 62);
    bike.SetFrontTeeth(52);
    EXPECT_EQ(bike.GetFrontTeeth(), 52);
}

// A tap takes effect on release and moves the cog. A hold takes effect during polling and moves
// the chainring, and the release after it must do nothing more, or one press would shift twice.
// The hold is not yet reached at 999 ms and is reached by 1200.
TEST_F(BikeTest, ATapMovesTheCogAndAHoldTheChainring)
{
    Bike bike(0);
    bike.ShiftUpPressed();
    clock.advance(300);
    EXPECT_FALSE(bike.PollShiftKeys());
    EXPECT_TRUE(bike.ShiftUpReleased());
    EXPECT_EQ(bike.GetRearIndex(), 1);
    EXPECT_EQ(bike.GetCurRear(), 21);
    EXPECT_NEAR(bike.GetGear(), 27.0 * 28 / 21, 1e-9);

    bike.ShiftUpPressed();
    clock.advance(999);
    EXPECT_FALSE(bike.PollShiftKeys());
    clock.advance(201);
    EXPECT_TRUE(bike.PollShiftKeys());
    EXPECT_FALSE(bike.PollShiftKeys()); // once per hold
    EXPECT_FALSE(bike.ShiftUpReleased());
    EXPECT_EQ(bike.GetFrontIndex(), 1);
    EXPECT_EQ(bike.GetRearIndex(), 1);
    EXPECT_NEAR(bike.GetGear(), 27.0 * 39 / 21, 1e-9);

    bike.ShiftDownPressed();
    EXPECT_TRUE(bike.ShiftDownReleased());
    EXPECT_EQ(bike.GetRearIndex(), 0);
}

// The sound count runs on for the whole process, so it is compared with its value from before.
// Each refused shift asks for one sound and leaves the index alone.
TEST_F(BikeTest, ShiftingPastTheEndBeepsAndStays)
{
    Bike bike(0);
    uint64_t before = platform::audio::soundsRequested();
    EXPECT_FALSE(bike.RearDown());
    EXPECT_FALSE(bike.FrontDown());
    EXPECT_EQ(platform::audio::soundsRequested(), before + 2);
    EXPECT_EQ(bike.GetRearIndex(), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(bike.FrontUp());
    EXPECT_FALSE(bike.FrontUp());
    EXPECT_EQ(bike.GetFrontIndex(), 2);
    EXPECT_EQ(bike.GetCurFront(), 56);
}

// The first Bike must be gone before the second is built, since the second reads the indices the
// first one saved.
TEST_F(BikeTest, TheCurrentIndicesAreSavedAtExit)
{
    {
        Bike bike(0);
        bike.RearUp();
        bike.FrontUp();
    }
    Bike again(0);
    EXPECT_EQ(again.GetFrontIndex(), 1);
    EXPECT_EQ(again.GetRearIndex(), 1);
}

// Two cogs on one chainring give 27 x 30 / 15 = 54 and 27 x 30 / 10 = 81. Slots with 0 teeth do
// not appear, and the rows are numbered by entry.
TEST_F(BikeTest, GearsLogListsTheTable)
{
    dir.write("bike.ini", "[Virtual Front Teeth]\n1=30\n2=0\n3=0\n[Virtual Rear Teeth]\n1=15\n2=10\n"
                          "3=0\n4=0\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n");
    { Bike bike(0); }
    EXPECT_EQ(dir.read("gears.log"), "\n"
                                     " 0  54.00\t\t\t   30 / 15  \n"
                                     " 1  81.00\t\t\t   30 / 10  \n"
                                     "\n\nFront Gears\n\n"
                                     " 0   30\n"
                                     "\n\nRear Gears\n\n"
                                     " 0   15\n"
                                     " 1   10\n");
}

// There are two ways to fail: no runner set at all, and a runner that returns -1. Both end in a
// fatalError.
TEST_F(BikeTest, AGearDialogThatCannotBeShownIsFatal)
{
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    Bike bike(0);
    EXPECT_THROW(bike.EditGears(nullptr, nullptr), fatalError);
    Bike::SetGearDialogRunner([](Bike&) { return -1; });
    EXPECT_THROW(bike.EditGears(nullptr, nullptr), fatalError);
    // Only OK (1) accepts; a dialog that ends another way changes nothing.
    for (int result : {0, 2, 1}) {
        Bike::SetGearDialogRunner([result](Bike&) { return result; });
        EXPECT_EQ(bike.EditGears(nullptr, nullptr), result);
        EXPECT_EQ(bike.DialogAccepted(), result == 1) << result;
    }
    // The runner is static and outlives this Bike, so it is taken out again for the tests that
    // follow.
    Bike::SetGearDialogRunner(nullptr);
}

// Each field is judged by itself: a refused one keeps its old value while the others of the same
// call are taken over. An empty slot is allowed and reads back as 0, unlike a negative one.
TEST_F(BikeTest, GearSettingsThatCannotBeRiddenOnAreRefused)
{
    Bike bike(0);
    Bike::GearSettings s = bike.GetGearSettings();
    EXPECT_EQ(s.front[2], 56);
    EXPECT_EQ(s.rear[0], 23);
    EXPECT_EQ(s.tireDiameter, 27);
    EXPECT_EQ(s.frontTeeth, 62);
    s.front[0] = -1;  // refused
    s.front[1] = 0;   // empties the slot
    s.rear[9] = 12;
    s.tireDiameter = 0;
    s.frontTeeth = 0;
    s.useDefaultGears = true;
    bike.SetGearSettings(s);
    Bike::GearSettings after = bike.GetGearSettings();
    EXPECT_EQ(after.front[0], 28);
    EXPECT_EQ(after.front[1], 0);
    EXPECT_EQ(after.rear[9], 12);
    EXPECT_EQ(after.tireDiameter, 27);
    EXPECT_EQ(after.frontTeeth, 62);
    EXPECT_TRUE(after.useDefaultGears);
    // NaN needs its own mention because every ordering comparison with it is false, which lets it
    // slip through a plain "below 1" test. The last value, 1.0, is accepted.
    for (double tire : {-3.0, std::nan(""), HUGE_VAL, 1.0}) {
        s.tireDiameter = tire;
        bike.SetGearSettings(s);
    }
    EXPECT_EQ(bike.GetGearSettings().tireDiameter, 1.0);
    s.frontTeeth = 1;
    bike.SetGearSettings(s);
    EXPECT_EQ(bike.GetFrontTeeth(), 1);
}

// Number 12 splits into 12 / 10 = 1 for the chainring and a remainder of 2 for the cog. A number
// past the table picks its last entry, 56 / 11.
TEST_F(BikeTest, SelectGearPicksAnEntryOfTheActiveSystem)
{
    Bike bike(0);
    bike.SelectGear(12); // chainring 1, cog 2
    EXPECT_EQ(bike.GetFrontIndex(), 1);
    EXPECT_EQ(bike.GetRearIndex(), 2);
    EXPECT_NEAR(bike.GetGear(), 27.0 * 39 / 19, 1e-9);
    bike.SelectGear(500);
    EXPECT_NEAR(bike.GetGear(), 27.0 * 56 / 11, 1e-9);
}

// Number 14 is chainring 1 and cog 4, or 39 / 16. The second Bike gets another number, and so its
// own ini file, with one chainring and a 26 inch tyre; what it holds after reading can then have
// come from the block alone.
TEST_F(BikeTest, TheGearBlockRoundTrips)
{
    std::string path = dir.file("gears.blk");
    {
        Bike bike(0);
        bike.SelectGear(14);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(bike.WriteGearBlock(f));
        std::fclose(f);
    }
    // The length is a fixed part plus 8 bytes for each of the 24 default and 30 virtual gears. The
    // file is closed first, so that buffered bytes are counted too.
    EXPECT_EQ(dir.read("gears.blk").size(), size_t(Bike::kGearBlockSize + 8 * (24 + 30)));
    dir.write("bike1.ini", "[Virtual Front Teeth]\n1=40\n2=0\n3=0\n[options]\ntire diameter=26\n");
    Bike other(1);
    ASSERT_EQ(other.GetVirtualCount(), 10);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(other.ReadGearBlock(f));
    std::fclose(f);
    EXPECT_EQ(other.GetVirtualCount(), 30);
    EXPECT_EQ(other.GetTireDiameter(), 27);
    EXPECT_EQ(other.GetFrontIndex(), 1);
    EXPECT_EQ(other.GetRearIndex(), 4);
    EXPECT_NEAR(other.GetGear(), 27.0 * 39 / 16, 1e-9);
}

// The bytes are as many as the fixed part but hold no proper block. A refused read must leave the
// Bike as it was, with all 30 gears and the gear it was in.
TEST_F(BikeTest, ADamagedGearBlockIsRefused)
{
    Bike bike(0);
    dir.write("bad.blk", std::string(Bike::kGearBlockSize, '\x55'));
    std::FILE* f = std::fopen(dir.file("bad.blk").c_str(), "rb");
    EXPECT_FALSE(bike.ReadGearBlock(f));
    std::fclose(f);
    EXPECT_EQ(bike.GetVirtualCount(), 30);
    EXPECT_NEAR(bike.GetGear(), 27.0 * 28 / 23, 1e-9);
}
