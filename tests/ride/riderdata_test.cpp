// The rider profile: setters and their limits, units, the preference sections and the rider list.
#include "ride/riderdata.h"

#include "foundation/globals.h"
#include "platform/ini/profile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every test gets its own temporary folder holding an empty preferences file. The preferences path
// and the unit setting are globals that the profile code reads, so both are put back afterwards;
// otherwise one test's file or units would leak into the next.
class RiderProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is replaced, since TearDown has only this copy to restore from.
        m_savedPath = g_prefsPath;
        g_prefsPath = dir.path() + "\\Data\\Prefs.ini";
        dir.write("Data/Prefs.ini", "");
    }
    void TearDown() override
    {
        g_prefsPath = m_savedPath;
        // Set to metric rather than to a saved value: the tests count on starting in metric units,
        // and a failed assertion may leave a test early while it is in English units.
        g_metricUnits = true;
    }

    // Reads the file itself, not a RiderData. The fallback text tells an absent key from one
    // stored empty, which the image check needs.
    std::string key(const std::string& section, const char* name)
    {
        return platform::ini::readString(g_prefsPath, section, name, "<missing>");
    }

    testsupport::TempDir dir;
    std::string m_savedPath;
};

} // namespace

TEST_F(RiderProfile, DefaultsAreFiveFeetEightAndOneHundredSixtyPounds)
{
    RiderData rider;
    EXPECT_EQ(rider.m_Age, 25);
    EXPECT_FALSE(rider.m_Female);
    EXPECT_TRUE(rider.m_Gear);
    EXPECT_EQ(rider.m_LowerHr, 0);
    EXPECT_EQ(rider.m_UpperHr, 220);
    // 68 in x 0.0254 = 1.7272 m, and 160 lb x 0.4536 = 72.576 kg.
    EXPECT_FLOAT_EQ(rider.m_Height, 1.7272f);
    EXPECT_FLOAT_EQ(rider.m_Weight, 72.576f);
    EXPECT_EQ(rider.m_Color, 0xFFFF0000u);
    EXPECT_EQ(rider.m_DragFactor, 1.0);
    EXPECT_NEAR(rider.m_FrontalArea[0], 0.3294, 1e-4);
    // The same area in square feet: 0.3294 x 10.764 is about 3.546.
    EXPECT_NEAR(rider.m_FrontalArea[1], 3.5458, 1e-3);
    // The frontal area belongs to the default figure and does not follow later changes.
    rider.SetWeight(100.0f);
    EXPECT_NEAR(rider.m_FrontalArea[0], 0.3294, 1e-4);
}

TEST_F(RiderProfile, SettersKeepTheirLimits)
{
    RiderData rider;
    rider.SetLowerHr(60);
    // The setter returns the value it stored. The upper limit is capped at 220 and kept at least
    // one beat above the lower, so 50 against a lower of 60 becomes 61.
    EXPECT_EQ(rider.SetUpperHr(250), 220);
    EXPECT_EQ(rider.SetUpperHr(50), 61);
    // Raised again so that the lower limit is next held at 219, one below the upper; with 61 still
    // in place it would stop at 60.
    rider.SetUpperHr(220);
    rider.SetLowerHr(230);
    EXPECT_EQ(rider.m_LowerHr, 219);
    rider.SetLowerHr(-5);
    EXPECT_EQ(rider.m_LowerHr, 0);

    rider.SetAge(130);
    EXPECT_EQ(rider.m_Age, 120);
    rider.SetAge(-3);
    EXPECT_EQ(rider.m_Age, 0);

    const std::string longName(100, 'n');
    // Overlong text is cut, not refused, and still ends in a terminator: 63 characters for the
    // name, 31 for the image.
    rider.SetName(longName.c_str());
    EXPECT_EQ(std::strlen(rider.m_Name), 63u);
    rider.SetImage(longName.c_str());
    EXPECT_EQ(std::strlen(rider.m_Image), 31u);
    rider.SetName(nullptr);
    EXPECT_STREQ(rider.m_Name, "");

    // In metric mode the arguments are metres and kilograms. The bounds reached are 7 ft (84 x
    // 0.0254) and 50 lb (50 x 0.4536).
    rider.SetHeight(3.0f);
    EXPECT_FLOAT_EQ(rider.m_Height, 2.1336f);
    rider.SetWeight(10.0f);
    EXPECT_FLOAT_EQ(rider.m_Weight, 22.68f);
}

TEST_F(RiderProfile, EnglishUnitsConvertAtTheInterface)
{
    RiderData rider;
    g_metricUnits = false;
    // The product is about 160.00003, so truncation only just gives 160; a factor of 2.2045 would
    // show 159.
    EXPECT_EQ(rider.GetWeightInUnits(), 160); // 72.576 kg x 2.204586, truncated
    EXPECT_EQ(rider.GetHeightWhole(), 5);
    EXPECT_EQ(rider.GetHeightFraction(), 8);
    rider.SetHeight(6.0f);
    EXPECT_FLOAT_EQ(rider.m_Height, 1.8288f);
    // Held at 400 lb, 400 x 0.4536 = 181.44 kg. Storage stays in kilograms whatever the units.
    rider.SetWeight(500.0f);
    EXPECT_FLOAT_EQ(rider.m_Weight, 181.44f);
    rider.SetWeight(150.0f);
    EXPECT_FLOAT_EQ(rider.m_Weight, 68.04f);
    EXPECT_NEAR(rider.GetHeightInUnits(), 6.0f, 1e-3f);

    // The split rounds to the nearest inch before it splits: just under six feet is 6 ft 0 in.
    rider.m_Height = 1.8287f;
    EXPECT_EQ(rider.GetHeightWhole(), 6);
    EXPECT_EQ(rider.GetHeightFraction(), 0);
    // Each part setter keeps the other part as the getters round it. From 1.8287 m that is 6 ft,
    // so 75 in gives 1.905 m; a truncated split would have kept 5 ft.
    rider.SetHeightFraction(3); // 6 ft 3 in
    EXPECT_NEAR(rider.m_Height, 1.905f, 1e-4f);
    rider.SetHeightWhole(5); // 5 ft 3 in
    EXPECT_NEAR(rider.m_Height, 1.6002f, 1e-4f);

    g_metricUnits = true;
    rider.m_Height = 1.7272f; // 172.72 cm: 1 m 73 cm
    EXPECT_EQ(rider.GetHeightWhole(), 1);
    EXPECT_EQ(rider.GetHeightFraction(), 73);
    rider.m_Height = 1.995f; // 199.5 cm rounds to 2 m 0 cm, never 1 m 100 cm
    EXPECT_EQ(rider.GetHeightWhole(), 2);
    EXPECT_EQ(rider.GetHeightFraction(), 0);
    rider.SetHeightFraction(55);
    EXPECT_FLOAT_EQ(rider.m_Height, 2.1336f); // 2.55 m is held at the limit
    rider.SetHeightWhole(1); // 2 m 13 cm becomes 1.13 m, held at the lower limit
    EXPECT_FLOAT_EQ(rider.m_Height, 1.2192f);
    EXPECT_EQ(rider.GetWeightInUnits(), 68);
}

TEST_F(RiderProfile, ANewProfileIsSavedWithEveryKey)
{
    RiderData rider;
    rider.SetName("Bob");
    ASSERT_TRUE(rider.Save());
    const std::string s = "R:Bob";
    // Floats are stored with six decimals, which shows the nearest float to 72.576.
    EXPECT_EQ(key(s, "weight"), "72.575996");
    EXPECT_EQ(key(s, "Age"), "25");
    EXPECT_EQ(key(s, "Gender"), "Male");
    EXPECT_EQ(key(s, "lower_hr"), "0");
    EXPECT_EQ(key(s, "upper_hr"), "220");
    EXPECT_EQ(key(s, "height"), "1.727200");
    // The colour is written as a signed 32-bit number: 0xFFFF0000 - 2^32 = -65536. Loading must
    // turn it back into the same bits.
    EXPECT_EQ(key(s, "color"), "-65536");
    EXPECT_EQ(key(s, "image"), "");
    EXPECT_EQ(key(s, "ftp"), "0.000000");
    EXPECT_EQ(key(s, "skin_color_index"), "0");
    EXPECT_EQ(key(s, "Gear"), "on");

    RiderData back;
    ASSERT_TRUE(back.Load("Bob"));
    EXPECT_STREQ(back.m_Name, "Bob");
    EXPECT_FLOAT_EQ(back.m_Weight, 72.576f);
    EXPECT_EQ(back.m_Color, 0xFFFF0000u);
    EXPECT_STREQ(back.m_Image, "");
}

TEST_F(RiderProfile, NamesAreCleanedBeforeTheyNameASection)
{
    RiderData rider;
    rider.SetName("  Ann-Marie  ");
    rider.SetFemale(true);
    ASSERT_TRUE(rider.Save());
    // Save cleans the name in the object too, so the object and its section agree. Spaces stay,
    // even at the ends.
    EXPECT_STREQ(rider.m_Name, "  AnnMarie  ");
    EXPECT_EQ(key("R:  AnnMarie  ", "Gender"), "Female");

    RiderData bob;
    bob.SetName("Bob O'Neil!");
    bob.CleanName();
    EXPECT_STREQ(bob.m_Name, "Bob ONeil");

    // No line break or other control character of a name reaches the file.
    RiderData sneaky;
    sneaky.SetName("Eve\r\n[Display]\tx");
    ASSERT_TRUE(sneaky.Save());
    EXPECT_STREQ(sneaky.m_Name, "EveDisplayx");
    const std::string text = dir.read("Data/Prefs.ini");
    // The word Display does remain within the rider's name; only the bracketed form would start a
    // section of its own.
    EXPECT_EQ(text.find("[Display]"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    RiderData empty;
    empty.SetName("?!-");
    // Nothing is left of this name after cleaning, and a profile without a name can be neither
    // saved nor deleted.
    EXPECT_FALSE(empty.Save());
    EXPECT_FALSE(empty.DeleteProfile());
}

TEST_F(RiderProfile, LoadTakesStoredValuesAsTheyStand)
{
    dir.write("Data/Prefs.ini", "[R:Zed]\nweight=300\nAge=150\nGender=robot\nlower_hr=10\nupper_hr=250\n"
                                "height=1.5\ncolor=255\nimage=" +
                                    std::string(40, 'i') +
                                    "\nftp=275.5\nskin_color_index=9\nGear=off\n"
                                    "[R:NoWeight]\nAge=30\n");
    RiderData rider;
    ASSERT_TRUE(rider.Load("Zed"));
    // Load bypasses the setters' limits: SetWeight would have stopped at 181.44 and SetAge at 120.
    EXPECT_FLOAT_EQ(rider.m_Weight, 300.0f);
    EXPECT_EQ(rider.m_Age, 150);
    // An unknown gender word loads as female, whereas a missing key loads as male.
    EXPECT_TRUE(rider.m_Female);
    EXPECT_EQ(rider.m_UpperHr, 250);
    EXPECT_EQ(rider.m_Color, 255u);
    EXPECT_EQ(std::strlen(rider.m_Image), 31u);
    EXPECT_FLOAT_EQ(rider.m_Ftp, 275.5f);
    EXPECT_FALSE(rider.m_Gear);
    EXPECT_EQ(rider.m_SkinColorIndex, 0);
    // Load can therefore write to the preferences file as well as read it.
    EXPECT_EQ(key("R:Zed", "skin_color_index"), "0"); // repaired in the file

    // A section without a weight is no rider: the profile stays as it was.
    EXPECT_FALSE(rider.Load("NoWeight"));
    EXPECT_STREQ(rider.m_Name, "Zed");
    EXPECT_FALSE(rider.Load("Nobody"));
    // NoWeight stores an age of 30, so the 150 still here shows that no field was taken before the
    // weight was found missing.
    EXPECT_EQ(rider.m_Age, 150);

    // Missing keys load as the defaults of a new profile.
    dir.write("Data/Prefs.ini", "[R:Min]\nweight=70\n");
    // The object still holds Zed's age, gender and gear, so the defaults below must come from Load
    // itself.
    ASSERT_TRUE(rider.Load("Min"));
    EXPECT_EQ(rider.m_Age, 25);
    EXPECT_FALSE(rider.m_Female);
    EXPECT_STREQ(rider.m_Image, "<default>");
    EXPECT_TRUE(rider.m_Gear);
}

TEST_F(RiderProfile, TheRiderListHoldsTheLoadableProfilesInFileOrder)
{
    dir.write("Data/Prefs.ini", "[Display]\nrider_0=Ann\n[R:Ann]\nweight=60\n[r:Bob]\nweight=80\n"
                                "[R:Gone]\nAge=40\n[Riders]\nweight=1\n[R:Cy]\nweight=70\n");
    // The section prefix matches in either case and needs its colon, which leaves out Riders
    // despite its weight; Gone is left out for having none.
    EXPECT_EQ(RiderData::ListRiders(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));

    char buffer[256];
    EXPECT_EQ(RiderData::ListRiders(buffer, sizeof buffer), 3);
    // Each name ends in a NUL and one more closes the list: 4 + 4 + 3 + 1 = 12 bytes. The explicit
    // lengths keep the comparison from stopping at the first NUL.
    EXPECT_EQ(std::string(buffer, 12), std::string("Ann\0Bob\0Cy\0\0", 12));
    // A buffer too short for every name takes the names that fit whole.
    EXPECT_EQ(RiderData::ListRiders(buffer, 9), 2);
    EXPECT_EQ(std::string(buffer, 9), std::string("Ann\0Bob\0\0", 9));

    RiderData rider;
    // The index counts from 0 through the listed riders, so 3 is one past the end.
    ASSERT_TRUE(rider.LoadNth(1));
    EXPECT_STREQ(rider.m_Name, "Bob");
    EXPECT_FALSE(rider.LoadNth(3));
    EXPECT_FALSE(rider.LoadNth(-1));

    // The failed loads left Bob in place, so Bob is deleted, even though his section is spelled
    // with a small r.
    ASSERT_TRUE(rider.DeleteProfile());
    EXPECT_EQ(RiderData::ListRiders(), (std::vector<std::string>{"Ann", "Cy"}));

    // More riders than a 256-byte list could hold are all listed.
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "[R:Rider number " + std::to_string(i) + "]\nweight=70\n";
    dir.write("Data/Prefs.ini", many);
    // As a NUL-separated list these names would need over 900 bytes.
    EXPECT_EQ(RiderData::ListRiders().size(), 60u);
    ASSERT_TRUE(rider.LoadNth(59));
    EXPECT_STREQ(rider.m_Name, "Rider number 59");
}
