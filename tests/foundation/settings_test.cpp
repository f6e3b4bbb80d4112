/*
 * Checks reading and writing of settings through Ini against real files, mostly by comparing the
 * exact text left on disk. A TempDir supplies the current folder, an Ini is built on a name in it,
 * and each change is looked for in the file straight after the call, with no separate save step.
 * The getters need the closest look, since many of them also write: a missing key gives its
 * default, and the flag or the form of the call decides whether that default reaches the file.
 * Some tests replace the file under a living Ini and expect the next read to see the new text.
 */
#include "foundation/ini.h"

#include "platform/sys/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

using testsupport::TempDir;
namespace sys = platform::sys;

TEST(IniFile, ANameWithoutFolderStaysInTheFolderOfConstruction)
{
    // This folder must be current before the Ini is built, because a bare name is tied to the
    // folder of that moment.
    TempDir start;
    Ini ini("physics.ini");
    EXPECT_TRUE(start.exists("physics.ini")); // created empty at once
    EXPECT_EQ(start.read("physics.ini"), "");
    {
        TempDir elsewhere; // now the current folder
        ini.SetInt("brake", "gain", 3);
        EXPECT_FALSE(elsewhere.exists("physics.ini"));
    }
    EXPECT_EQ(start.read("physics.ini"), "[brake]\ngain=3\n");

    // A name with a folder is used as it stands, taken from the current folder when used.
    start.write("sub/bike.ini", "[gears]\nfront=3\n");
    // The spelling differs from sub/bike.ini in case and separator. The lookup still finds the
    // file, while GetPath gives back the text it was handed.
    Ini sub(".\\Sub\\Bike.ini");
    EXPECT_STREQ(sub.GetPath(), ".\\Sub\\Bike.ini");
    EXPECT_EQ(sub.GetInt("gears", "front", 1, false), 3);

    Ini absolute(start.file("abs.ini").c_str());
    absolute.SetBool("a", "b", true);
    EXPECT_EQ(start.read("abs.ini"), "[a]\nb=true\n");
}

TEST(IniFile, LongFoldersAndNamesAreNeverCut)
{
    TempDir base;
    // Each round adds 24 characters until the folder has at least 200. With a slash and the
    // 154-character file name, the path passes 350 characters, too long for a fixed buffer of 255
    // or 260.
    std::string deep = base.path();
    while (deep.size() < 200) deep += "/folder_with_a_long_name";
    std::filesystem::create_directories(deep);
    sys::ScopedCurrentFolder current(deep);

    std::string name(150, 'n');
    name += ".ini";
    Ini ini(name.c_str());
    ini.SetString("s", "k", "v");
    EXPECT_EQ(sys::resolvePath(ini.GetPath()), deep + "/" + name);
    std::string contents;
    ASSERT_TRUE(sys::readFile(deep + "/" + name, contents));
    EXPECT_EQ(contents, "[s]\nk=v\n");
}

TEST(IniFile, ExistingFileIsKept)
{
    TempDir dir;
    dir.write("pac.ini", "; mine\n[race]\nlaps=3\n");
    Ini ini("pac.ini");
    EXPECT_EQ(dir.read("pac.ini"), "; mine\n[race]\nlaps=3\n");
    // Section and key are matched without regard to case, so RACE and Laps find [race] and laps.
    EXPECT_EQ(ini.GetInt("RACE", "Laps", 1, false), 3);
}

TEST(IniFile, MissingKeysGetTheirDefaultWrittenBack)
{
    TempDir dir;
    Ini ini("dynavor.ini");
    // The key is missing, so its default text is parsed for the result and also written, which
    // creates the section.
    EXPECT_TRUE(ini.GetBool("options", "autodetect", "true", true));
    EXPECT_EQ(dir.read("dynavor.ini"), "[options]\nautodetect=true\n");

    // A key may contain a space. Later keys are added at the end of their section, in the order
    // they were asked for.
    EXPECT_EQ(ini.GetInt("options", "check timeout", 100, true), 100);
    EXPECT_FLOAT_EQ(ini.GetFloat("options", "ratio", "0.75", true), 0.75f);
    EXPECT_EQ(ini.GetInt("options", "always", "9"), 9); // the forms without a flag always write
    EXPECT_EQ(dir.read("dynavor.ini"),
              "[options]\nautodetect=true\ncheck timeout=100\nratio=0.75\nalways=9\n");

    // A present key is rewritten as it was read: the file keeps its value.
    dir.write("dynavor.ini", "[options]\nautodetect=no\n");
    EXPECT_FALSE(ini.GetBool("options", "autodetect", "true", true));
    EXPECT_EQ(dir.read("dynavor.ini"), "[options]\nautodetect=no\n");
}

TEST(IniFile, WriteBackClearLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string original = "[brake]\r\ngain = 2\r\n";
    dir.write("physics.ini", original);
    Ini ini("physics.ini");
    // With the flag clear, a missing key only yields its default. The calls below repeat this for
    // each type, with defaults given as numbers or as text.
    EXPECT_EQ(ini.GetInt("brake", "missing", 17, false), 17);
    EXPECT_EQ(ini.GetInt("brake", "missing", "-4", false), -4);
    EXPECT_FALSE(ini.GetBool("brake", "missing", "false", false));
    EXPECT_FLOAT_EQ(ini.GetFloat("brake", "missing", "2.5", false), 2.5f);
    EXPECT_EQ(ini.GetUnsigned("brake", "missing", 7, false), 7u);
    EXPECT_EQ(ini.GetHex("brake", "missing", 0xab, false), 0xabu);
    // The spaces around the equals sign are not part of the value. Reading a present key with the
    // flag clear also leaves the line endings and spacing of the file alone.
    EXPECT_EQ(ini.GetInt("brake", "gain", 0, false), 2);
    EXPECT_EQ(dir.read("physics.ini"), original);
}

TEST(IniFile, NonEmptyTextIsWrittenBackEvenWithTheFlagClear)
{
    TempDir dir;
    Ini ini("load.ini");
    // For text the flag matters only when the value is empty: an empty default is written with the
    // flag set and left out with it clear, while Lastcrs.3dc below is written although its flag is
    // clear.
    EXPECT_STREQ(ini.GetString("files", "empty", "", false), "");
    EXPECT_EQ(dir.read("load.ini"), "");
    EXPECT_STREQ(ini.GetString("files", "last", "Lastcrs.3dc", false), "Lastcrs.3dc");
    EXPECT_EQ(dir.read("load.ini"), "[files]\nlast=Lastcrs.3dc\n");
    EXPECT_STREQ(ini.GetString("files", "blank", "", true), "");
    EXPECT_STREQ(ini.GetString("files", "always", ""), "");
    EXPECT_EQ(dir.read("load.ini"), "[files]\nlast=Lastcrs.3dc\nblank=\nalways=\n");
}

TEST(IniFile, BooleansReadAnyCaseOfTrue)
{
    TempDir dir;
    dir.write("b.ini",
              "[s]\nupper =   TRUE  \nmixed=tRuE\nshort=t\none=1\nyes=yes\non=on\nempty=\nlonger=truex\n");
    Ini ini("b.ini");
    struct Case {
        const char* key;
        bool expected;
    };
    // The default is true for each key, so a false result must come from the file. Only the whole
    // word counts, after outer spaces are dropped: "t", "1" and "truex" are false, and so is a key
    // that is present but empty.
    for (const Case& c : std::initializer_list<Case>{{"upper", true},
                                                      {"mixed", true},
                                                      {"short", false},
                                                      {"one", false},
                                                      {"yes", false},
                                                      {"on", false},
                                                      {"empty", false},
                                                      {"longer", false}})
        EXPECT_EQ(ini.GetBool("s", c.key, "true", false), c.expected) << c.key;

    ini.SetBool("s", "upper", false);
    ini.SetBool("s", "new", true);
    // The old line had spaces around its equals sign and value; setting the key rewrites the line
    // in the plain key=value form.
    EXPECT_NE(dir.read("b.ini").find("upper=false\n"), std::string::npos);
    EXPECT_NE(dir.read("b.ini").find("new=true\n"), std::string::npos);

    // The forms with a flag default write "TRUE" / "FALSE".
    EXPECT_TRUE(ini.GetBool("t", "flag", true));
    // From here on, calls that name no section work on [t].
    ini.SetSection("t");
    EXPECT_FALSE(ini.GetBool("other", false));
    ini.SetBool("third", true);
    // Comparing with a std::string compares the characters; two plain pointers would be compared
    // by address.
    EXPECT_EQ(Ini("b.ini").GetString("t", "flag", "", false), std::string("TRUE"));
    // The defaults written by GetBool are in capitals, while SetBool writes lower case even in the
    // same section.
    EXPECT_NE(dir.read("b.ini").find("[t]\nflag=TRUE\nother=FALSE\nthird=true\n"), std::string::npos);
}

TEST(IniFile, NumbersAreWrittenAndReadInTheirFormats)
{
    TempDir dir;
    Ini ini("n.ini");
    ini.SetFloat("n", "half", 0.5f);
    ini.SetInt("n", "int", -12);
    ini.SetUnsigned("n", "big", 4000000000u);
    ini.SetHex("n", "hex", 255);
    // Floats get six decimals and SetHex pads to eight digits. The value 4000000000 is above the
    // signed 32-bit range, so it shows that unsigned numbers are not written as negative ones.
    EXPECT_EQ(dir.read("n.ini"), "[n]\nhalf=0.500000\nint=-12\nbig=4000000000\nhex=000000ff\n");

    EXPECT_FLOAT_EQ(ini.GetFloat("n", "half", "0", false), 0.5f);
    EXPECT_EQ(ini.GetUnsigned("n", "big", 0, false), 4000000000u);
    EXPECT_EQ(ini.GetHex("n", "hex", 0, false), 255u);
    // A hexadecimal default written back is not padded: 0xbeef becomes beef, where SetHex would
    // write 0000beef.
    EXPECT_EQ(ini.GetHex("n", "newhex", 0xbeef, true), 0xbeefu);
    EXPECT_FLOAT_EQ(ini.GetFloat("n", "newfloat", 1.25f), 1.25f);
    EXPECT_NE(dir.read("n.ini").find("newhex=beef\nnewfloat=1.250000\n"), std::string::npos);

    dir.write("v.ini", "[v]\nf=1.5e1x\nbad=abc\nneg=-1\nint=12abc\nhuge=99999999999\n");
    Ini values("v.ini");
    // Parsing takes the longest numeric start and ignores the rest, so 1.5e1x gives 15.
    EXPECT_FLOAT_EQ(values.GetFloat("v", "f", "0", false), 15.0f);
    EXPECT_FLOAT_EQ(values.GetFloat("v", "bad", "0", false), 0.0f);
    // A present key that holds no number reads as 0; the default of 5 is for missing keys only.
    EXPECT_EQ(values.GetInt("v", "bad", 5, false), 0);
    EXPECT_EQ(values.GetInt("v", "int", 5, false), 12);
    // A value too large for an int stops at the highest one, 2147483647.
    EXPECT_EQ(values.GetInt("v", "huge", 5, false), 2147483647);
    EXPECT_EQ(values.GetUnsigned("v", "bad", 5, false), 0u);
    // A negative number read as unsigned wraps round: -1 becomes 4294967295, which is 2^32 - 1.
    EXPECT_EQ(values.GetUnsigned("v", "neg", 5, false), 4294967295u);
}

namespace {

// The process in a locale whose decimal mark is a comma while it lives (scripts/install-deps
// makes de_DE.UTF-8); name() is empty when none is installed.
class CommaLocale {
public:
    // A null name only asks for the current locale. The answer is copied because later setlocale
    // calls may overwrite the string it points to.
    CommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "nl_NL.utf8"}) {
            // setlocale returns null and changes nothing when a locale is not installed. The
            // decimal mark is checked as well, since the name alone does not prove it is a comma.
            if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
                m_name = name;
                return;
            }
        }
        // A candidate may have been set and then failed the comma check, so the former locale is
        // put back here too.
        std::setlocale(LC_ALL, m_previous.c_str());
    }
    // The locale belongs to the whole process, so leaving it changed would affect the tests that
    // run later.
    ~CommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    const std::string& name() const { return m_name; }

private:
    std::string m_previous;
    std::string m_name;
};

} // namespace

TEST(IniFile, NumbersIgnoreTheProcessLocale)
{
    CommaLocale comma;
    if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/install-deps makes one)";
    RecordProperty("locale", comma.name());
    // Without this check the test could pass in a locale with a decimal point and prove nothing.
    ASSERT_EQ(std::to_string(0.5), "0,500000") << "the locale is in force";

    TempDir dir;
    Ini ini("l.ini");
    ini.SetFloat("s", "half", 0.5f);
    EXPECT_EQ(dir.read("l.ini"), "[s]\nhalf=0.500000\n");
    dir.write("l.ini", "[s]\nhalf=0.5\n");
    // A parser that followed the locale would stop at the point in 0.5 and return 0.
    EXPECT_FLOAT_EQ(ini.GetFloat("s", "half", "0", false), 0.5f);
    EXPECT_FLOAT_EQ(ini.GetFloat("s", "missing", 0.25f), 0.25f);
    EXPECT_NE(dir.read("l.ini").find("missing=0.250000"), std::string::npos);
}

TEST(IniFile, ReadsAreCutTo255Characters)
{
    TempDir dir;
    dir.write("l.ini", "[s]\nk=" + std::string(300, 'x') + "\n");
    Ini ini("l.ini");
    EXPECT_EQ(std::string(ini.GetString("s", "k", "", false)), std::string(255, 'x'));
    // The count is the length after the cut, 255, not the 300 characters in the file.
    EXPECT_EQ(ini.GetLastCount(), 255);
}

TEST(IniFile, ACurrentSectionIsCutTo63Characters)
{
    TempDir dir;
    Ini ini("c.ini");
    std::string longName(70, 's');
    // Of the 70 characters, the first 63 are kept, and the shortened name is what appears in the
    // file.
    ini.SetSection(longName.c_str());
    ini.SetBool("k", true);
    EXPECT_EQ(dir.read("c.ini"), "[" + std::string(63, 's') + "]\nk=true\n");
}

TEST(IniFile, DeleteSectionDropsExactlyThatSection)
{
    TempDir dir;
    dir.write("pae.ini",
              "  [keep]  \r\n\ta = 1 \r\n[gone]\r\nx=1\r\n[gone]\r\ny=2\r\n[GONE]\r\nz=3\r\n  [tail]\r\nb=2");
    Ini ini("pae.ini");
    // The name is passed with its brackets and matched with regard to case, unlike in the getters:
    // both [gone] sections go and [GONE] stays.
    EXPECT_TRUE(ini.DeleteSection("[gone]"));
    // The whole file is rewritten on the way: outer spaces and carriage returns are dropped, and
    // the last line gains a line feed.
    EXPECT_EQ(dir.read("pae.ini"), "[keep]\na = 1\n[GONE]\nz=3\n[tail]\nb=2\n");
    EXPECT_EQ(sys::listFiles(dir.path(), "*").size(), 1u); // no temporary file left behind
}

TEST(IniFile, AFileThatCannotBeCreatedGivesDefaults)
{
    TempDir dir;
    Ini ini("no such folder\\x.ini");
    EXPECT_EQ(ini.GetInt("s", "k", 4, true), 4);
    ini.SetInt("s", "k", 5);
    // The SetInt above could not store its 5 and reported nothing, so the key is still missing and
    // the new default comes back.
    EXPECT_EQ(ini.GetInt("s", "k", 6, false), 6);
    EXPECT_FALSE(dir.exists("no such folder"));
}
