// The display preferences in section Display of Data\Prefs.ini.

#include "app/displayprefs.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/prefs.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Gives a test its own temporary folder with an empty Data/Prefs.ini, so a key found after a save
// was put there by that save. A test can replace the file before it loads.
struct PrefsTest : ::testing::Test {
    TempDir dir;
    DisplayPrefs prefs;
    // Starts as the opposite of the default, so the EXPECT_FALSE after loading an empty section
    // shows that the load assigned it.
    bool fullScreen = true;
    void SetUp() override
    {
        setProgramFolders();
        dir.write("Data/Prefs.ini", "");
    }
    // The measurement unit is a process-wide global that loading changes, and the "feet" case
    // leaves it false. Resetting it keeps that from reaching later tests.
    void TearDown() override { g_metricUnits = true; }
    std::string file() const { return dir.read("Data/Prefs.ini"); }
};

TEST_F(PrefsTest, AnEmptyFileGivesTheDefaults)
{
    // There is no Display section, so the preferences must come from defaults. Three rider
    // profiles for two slots show that file order decides who is taken.
    dir.write("Data/Prefs.ini", "[R:Anna]\nweight=60.000000\n[R:Bert]\nweight=80.000000\n[R:Carl]\nweight=90.0\n");
    g_metricUnits = false;
    loadDisplayPrefs(prefs, fullScreen, nullptr);
    EXPECT_FALSE(fullScreen);
    EXPECT_TRUE(g_metricUnits);
    EXPECT_TRUE(prefs.NameOn && prefs.Bar && prefs.Distance && prefs.Lead && prefs.Calories && prefs.Grade);
    EXPECT_TRUE(prefs.Speed && prefs.Watts && prefs.Pulse && prefs.Rpm && prefs.Wind);
    EXPECT_FALSE(prefs.Speed_Ave || prefs.Speed_Max || prefs.Watts_Ave || prefs.Watts_Max || prefs.Pulse_Ave ||
                 prefs.Pulse_Max || prefs.Rpm_Ave || prefs.Rpm_Max || prefs.PP || prefs.Gear || prefs.Gearing);
    EXPECT_STREQ(prefs.Landscape, "standard");
    EXPECT_EQ(prefs.Profile, DisplayPrefs::PROFILE_BOTTOM);
    EXPECT_EQ(prefs.Opponent, DisplayPrefs::OPPONENT_PACER);
    EXPECT_EQ(prefs.pacer_watts, 200);
    EXPECT_EQ(prefs.pacer_delay, 3);
    EXPECT_EQ(prefs.ports[0], 1);
    EXPECT_EQ(prefs.ports[1], 2);
    EXPECT_FALSE(prefs.Music || prefs.Info);
    EXPECT_TRUE(prefs.Performance_Race && prefs.Write_CSV && prefs.Display_Signs);
    EXPECT_FLOAT_EQ(prefs.Rand_Length, -1.0f);
    EXPECT_FLOAT_EQ(prefs.Rand_Grade, 15.0f);
    EXPECT_FLOAT_EQ(prefs.Rand_Wind, 10.0f);
    EXPECT_EQ(prefs.LimitFrames, 30);
    // The shortest frame time follows from the limit: 1000 ms / 30 frames = 33.3, held as the
    // whole number 33.
    EXPECT_EQ(prefs.m_MinFrameMs, 33);
    EXPECT_STREQ(prefs.BrowsePath, "");
    // Without rider keys the slots take the first two profiles of the file.
    EXPECT_STREQ(prefs.riders[0].GetName(), "Anna");
    EXPECT_STREQ(prefs.riders[1].GetName(), "Bert");
    // Nothing read is written back.
    EXPECT_EQ(file().find("[Display]"), std::string::npos);
}

TEST_F(PrefsTest, RidersStartFromTheProfileDefaults)
{
    DisplayPrefs fresh;
    RiderData defaults;
    EXPECT_FLOAT_EQ(fresh.riders[0].m_Weight, defaults.m_Weight);
    EXPECT_EQ(fresh.riders[1].m_UpperHr, defaults.m_UpperHr);
    // The comparisons with RiderData would also hold if both sides were zero, so this one asks for
    // a real value.
    EXPECT_GT(fresh.riders[1].m_Height, 1.0f);
    // Everything else starts at zero until the load.
    EXPECT_FALSE(fresh.Bar);
    EXPECT_EQ(fresh.ports[0], 0);
}

TEST_F(PrefsTest, StoredTextsAreReadIgnoringCase)
{
    // One stored text and the values it must load as.
    struct Case {
        const char* stored;
        int profile;
        int opponent;
        bool bar;
    };
    // The middle row holds unknown words: the two choices fall back to bottom and pacer, but "yes"
    // switches Bar off although its default is on. Only a missing key gives a switch its default.
    const Case cases[] = {
        {"Profile=TOP\nOpponent=Pacer Delay\nBar=on\n", DisplayPrefs::PROFILE_TOP, DisplayPrefs::OPPONENT_PACER_DELAY,
         true},
        {"Profile=left\nOpponent=nobody\nBar=yes\n", DisplayPrefs::PROFILE_BOTTOM, DisplayPrefs::OPPONENT_PACER, false},
        {"Profile=off\nOpponent=ANOTHER\nBar=OFF\n", DisplayPrefs::PROFILE_OFF, DisplayPrefs::OPPONENT_ANOTHER,
         false},
    };
    // The same prefs object is loaded again for each row, so a load must overwrite what the
    // previous row left: PROFILE_TOP from the first must become PROFILE_BOTTOM in the second.
    for (const Case& c : cases) {
        dir.write("Data/Prefs.ini", std::string("[Display]\n") + c.stored);
        loadDisplayPrefs(prefs, fullScreen, nullptr);
        EXPECT_EQ(prefs.Profile, c.profile) << c.stored;
        EXPECT_EQ(prefs.Opponent, c.opponent) << c.stored;
        EXPECT_EQ(prefs.Bar, c.bar) << c.stored;
    }
    dir.write("Data/Prefs.ini", "[Display]\nMeasurement=feet\nfullscreen=On\nLandscape=" + std::string(100, 'L') +
                                    "\nport_1=7\nRand_Grade=\n");
    loadDisplayPrefs(prefs, fullScreen, nullptr);
    EXPECT_FALSE(g_metricUnits);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(std::string(prefs.Landscape), std::string(63, 'L')); // cut to fit
    EXPECT_EQ(prefs.ports[1], 7);
    EXPECT_FLOAT_EQ(prefs.Rand_Grade, 15.0f); // an empty text is no number
}

TEST_F(PrefsTest, SaveWritesEverythingInOrder)
{
    // Loading first fills in the defaults. A newly made DisplayPrefs is mostly zero, and the save
    // would then not give values such as Rand_Length=-1.000000 expected below.
    loadDisplayPrefs(prefs, fullScreen, nullptr);
    prefs.riders[0].SetName("Anna");
    prefs.riders[1].SetName("Bert");
    prefs.ports[0] = 3;
    prefs.ports[1] = 4;
    prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    // This value must not reach the file: the saved line is expected to be LimitFrames=30.
    prefs.LimitFrames = 99;
    saveDisplayPrefs(prefs, true);
    std::string text = file();
    // The keys of section Display in the order they were written.
    std::vector<std::string> keys;
    size_t at = text.find("[Display]\n");
    ASSERT_NE(at, std::string::npos);
    // Starts just after the section header and stops at the next "[" or the end of the text. The
    // key is what precedes "=": for "port_0=3" that is six characters, "port_0". The step to the
    // next line relies on each line ending in a newline.
    for (size_t line = text.find('\n', at) + 1; line < text.size() && text[line] != '[';) {
        size_t end = text.find('\n', line);
        keys.push_back(text.substr(line, text.find('=', line) - line));
        line = end + 1;
    }
    // Comparing whole lists catches a missing, extra or moved key. Each rider's name is followed
    // by its port, and fullscreen comes last.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "NameOn", "Bar", "Distance", "Lead", "Calories", "Grade", "Speed", "Watts", "Pulse", "Rpm",
                        "Speed_Ave", "Watts_Ave", "Pulse_Ave", "Rpm_Ave", "Speed_Max", "Watts_Max", "Pulse_Max",
                        "Rpm_Max", "Measurement", "Profile", "Music", "Performance_Race", "Info", "PP", "Gear",
                        "Gearing", "Wind", "Rand_Length", "Rand_Grade", "Rand_Wind", "Write_CSV", "Display_Signs",
                        "Opponent", "pacer_watts", "pacer_delay", "Landscape", "LimitFrames", "BrowsePath", "rider_0",
                        "port_0", "rider_1", "port_1", "fullscreen"}));
    // The newline in each text pins the end of the value, so "port_0=3" cannot match a stored 30.
    for (const char* line : {"Measurement=meters\n", "Profile=bottom\n", "Opponent=another\n", "Landscape=standard\n",
                             "LimitFrames=30\n", "rider_0=Anna\n", "rider_1=Bert\n", "port_0=3\n", "port_1=4\n",
                             "fullscreen=ON\n", "Rand_Length=-1.000000\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.find("[R:Anna]"), std::string::npos);
    EXPECT_NE(text.find("[R:Bert]"), std::string::npos);

    // Reads the saved file into a new object, with againFull starting false, so the values checked
    // can only come from the file.
    DisplayPrefs again;
    bool againFull = false;
    loadDisplayPrefs(again, againFull, nullptr);
    EXPECT_TRUE(againFull);
    EXPECT_STREQ(again.riders[1].GetName(), "Bert");
    EXPECT_EQ(again.ports[1], 4);
    EXPECT_EQ(again.Opponent, DisplayPrefs::OPPONENT_ANOTHER);
}

TEST_F(PrefsTest, ASecondRiderOfTheSameNameKeepsItsPort)
{
    loadDisplayPrefs(prefs, fullScreen, nullptr);
    prefs.riders[0].SetName("Anna");
    prefs.riders[1].SetName("Anna");
    prefs.ports[0] = 1;
    prefs.ports[1] = 5;
    saveDisplayPrefs(prefs, false);
    std::string text = file();
    EXPECT_NE(text.find("rider_0=Anna\n"), std::string::npos);
    // The repeated name is left out for the second slot, yet its port is still written, so
    // skipping a rider must not skip the rest of its slot.
    EXPECT_EQ(text.find("rider_1="), std::string::npos);
    EXPECT_NE(text.find("port_1=5\n"), std::string::npos);
}

TEST_F(PrefsTest, ARiderWithoutANameIsNotSavedButItsPortIs)
{
    loadDisplayPrefs(prefs, fullScreen, nullptr);
    // A name of punctuation alone counts as no name. Bert in the second slot shows that leaving
    // out the first rider does not end the saving of riders.
    prefs.riders[0].SetName("!!");
    prefs.riders[1].SetName("Bert");
    prefs.ports[0] = 2;
    saveDisplayPrefs(prefs, false);
    std::string text = file();
    EXPECT_EQ(text.find("rider_0="), std::string::npos);
    EXPECT_NE(text.find("port_0=2\n"), std::string::npos);
    EXPECT_NE(text.find("rider_1=Bert\n"), std::string::npos);
}

} // namespace
