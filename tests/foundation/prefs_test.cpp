/*
 * Runs the settings calls against a real ini file in a temporary folder and compares both the
 * values read and the exact text left behind. The calls share global state: the path, the current
 * section and the application log. The fixture therefore points the path at its own folder before
 * each test and puts path and log back afterwards. A section has to be chosen before keys are read
 * or written, since lookups see that section alone.
 */
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/prefs.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testsupport::TempDir;

class Prefs : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        m_savedPath = g_prefsPath;
        m_savedLog = g_appLog;
        // As start-up spells it: the start folder and "\Data\Prefs.ini".
        g_prefsPath = dir.path() + "\\Data\\Prefs.ini";
        dir.write("Data/Prefs.ini", "");
        // The section outlasts a test, so each one starts from a known section.
        prefsSetSection("Display");
    }
    void TearDown() override
    {
        g_prefsPath = m_savedPath;
        g_appLog = m_savedLog;
    }
    void store(const std::string& contents) { dir.write("Data/Prefs.ini", contents); }
    std::string file() const { return dir.read("Data/Prefs.ini"); }

private:
    std::string m_savedPath;
    Logger* m_savedLog = nullptr;
};

TEST_F(Prefs, SwitchesReadAsTheCallersWords)
{
    // Gear exists just under R:Ann, so a lookup in Display misses it. The blanks after ON test
    // that trailing space is ignored.
    store("[Display]\nFog=on\nSky=yes\nShadows=OFF\nNoise=ON  \n[R:Ann]\nGear=on\n");
    EXPECT_TRUE(prefsReadBool("Gear", true, "ON", "OFF"));   // missing: the default
    EXPECT_FALSE(prefsReadBool("Gear", false, "ON", "OFF"));
    EXPECT_TRUE(prefsReadBool("Fog", false, "ON", "OFF"));   // "on" equals "ON" ignoring case
    EXPECT_FALSE(prefsReadBool("Sky", true, "ON", "OFF"));   // anything else is false
    EXPECT_FALSE(prefsReadBool("Shadows", true, "ON", "OFF"));
    EXPECT_TRUE(prefsReadBool("Noise", false, "ON", "OFF"));
    prefsSetSection("R:Ann");
    EXPECT_TRUE(prefsReadBool("gear", false, "on", "off"));

    prefsWriteBool("Gear", false, "on", "off");
    prefsSetSection("Display");
    prefsWriteBool("Fog", false, "ON", "OFF");
    // A write replaces one value in place: order, other sections and even the trailing blanks of
    // Noise survive.
    EXPECT_EQ(file(), "[Display]\nFog=OFF\nSky=yes\nShadows=OFF\nNoise=ON  \n[R:Ann]\nGear=off\n");
}

TEST_F(Prefs, ChoicesClampTheirIndex)
{
    const char* const modes[] = {"640x480", "800x600", "1024x768"};
    EXPECT_EQ(prefsReadChoice("Mode", 7, modes, 3), 2);  // default clamped to the last text
    EXPECT_EQ(prefsReadChoice("Mode", -4, modes, 3), 0);
    store("[Display]\nMode=800X600\nOther=1280x1024\n");
    EXPECT_EQ(prefsReadChoice("Mode", 0, modes, 3), 1);
    EXPECT_EQ(prefsReadChoice("Other", 7, modes, 3), 2); // no match: the clamped default
    EXPECT_EQ(prefsReadChoice("Other", 1, modes, 0), 0); // no texts at all
    EXPECT_EQ(prefsReadChoice("Other", 1, nullptr, 3), 0);

    prefsWriteChoice("Mode", 9, modes, 3);
    prefsWriteChoice("Other", -1, modes, 3);
    // Without texts there is nothing to clamp to, so no key is written.
    prefsWriteChoice("Never", 0, modes, 0);
    EXPECT_EQ(file(), "[Display]\nMode=1024x768\nOther=640x480\n");
}

TEST_F(Prefs, FloatsScanTheLeadingNumber)
{
    store("[Display]\nScale=1.25x\nWord=abc\nEmpty=\nPadded=  0.5\n");
    EXPECT_FLOAT_EQ(prefsReadFloat("Missing", 2.5f), 2.5f);
    // Text without a leading number gives the default, while 1.25x reads as 1.25.
    EXPECT_FLOAT_EQ(prefsReadFloat("Word", 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(prefsReadFloat("Empty", 2.5f), 2.5f);
    EXPECT_FLOAT_EQ(prefsReadFloat("Scale", 2.5f), 1.25f);
    EXPECT_FLOAT_EQ(prefsReadFloat("Padded", 2.5f), 0.5f);
    prefsWriteFloat("Scale", 0.5f);
    EXPECT_NE(file().find("Scale=0.500000\n"), std::string::npos);
}

TEST_F(Prefs, IntegersAndStrings)
{
    store("[Display]\nDepth=16bit\nWord=x\nName=" + std::string(300, 'n') + "\n");
    EXPECT_EQ(prefsReadInt("Depth", 32), 16);
    // Unlike the floats, a key that is present but has no digits reads as 0; the default is for
    // missing keys.
    EXPECT_EQ(prefsReadInt("Word", 32), 0);
    EXPECT_EQ(prefsReadInt("Missing", 32), 32);
    EXPECT_STREQ(prefsReadString("Missing", "dflt"), "dflt");
    // Strings are cut to 255 characters on reading.
    EXPECT_EQ(std::string(prefsReadString("Name", "")), std::string(255, 'n'));
    prefsWriteInt("Depth", 24);
    prefsWriteString("Title", "Alpe d'Huez");
    EXPECT_EQ(prefsReadInt("Depth", 0), 24);
    EXPECT_STREQ(prefsReadString("Title", ""), "Alpe d'Huez");
}

TEST_F(Prefs, ReadingNeverWrites)
{
    dir.write("Data/Prefs.ini", "");
    prefsReadBool("a", true, "ON", "OFF");
    prefsReadChoice("b", 0, std::initializer_list<const char*>{"x"}.begin(), 1);
    prefsReadInt("c", 1);
    prefsReadFloat("d", 1.0f);
    prefsReadString("e", "text");
    // Defaults handed back by a read are not stored in the file.
    EXPECT_EQ(file(), "");
}

TEST_F(Prefs, SectionNamesAreCutTo127Characters)
{
    std::string name(130, 'r');
    prefsSetSection(name.c_str());
    prefsWriteInt("k", 1);
    EXPECT_EQ(file(), "[" + std::string(127, 'r') + "]\nk=1\n");
}

TEST_F(Prefs, PortKeysAreNotedInTheApplicationLog)
{
    prefsSetSection("Options");
    prefsWriteString("port_1", "COM1"); // no application yet: written, nothing logged
    auto log = std::make_unique<Logger>("pa.log");
    g_appLog = log.get();
    prefsWriteString("PORT_2", "COM3");
    // The key counts when port_ stands anywhere in it, in either case, so this one is logged too.
    prefsWriteString("xport_3", "COM4");
    prefsWriteString("gear", "on");
    // Destroy the logger before its file is read, then clear the global, which would otherwise
    // point at a dead object.
    log.reset();
    g_appLog = nullptr;
    EXPECT_EQ(dir.read("pa.log"), "   pss: PORT_2=COM3\n   pss: xport_3=COM4\n");
    EXPECT_EQ(file(), "[Options]\nport_1=COM1\nPORT_2=COM3\nxport_3=COM4\ngear=on\n");
}
