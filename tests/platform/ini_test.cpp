/*
 * Checks how settings are read from and written to INI text, mostly through real files and in two
 * tests on strings in memory. A file test makes its own TempDir before it uses any relative name,
 * lays down exact bytes, calls the functions and often compares the raw file again, so line ends
 * and neighbouring lines count as much as values. The rules that run through the tests are that
 * names match whatever their case, that the first of several equal names wins, and that a write
 * touches only its own line. Texts that cannot be stored are refused before anything changes.
 */
#include "platform/ini/profile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::ini;
using testsupport::TempDir;

TEST(Ini, MissingFileSectionOrKeyGivesTheDefault)
{
    TempDir dir;
    // The default is trimmed just like a stored value.
    EXPECT_EQ(readString("none.ini", "s", "k", "  dflt  "), "dflt");
    dir.write("a.ini", "[other]\nk=1\n[s]\nz=2\n");
    // The key exists, but only in [other]: the search stays inside the section asked for.
    EXPECT_EQ(readString("a.ini", "s", "k", "d"), "d");
    EXPECT_EQ(readString("a.ini", "nosuch", "k", "d"), "d");
    EXPECT_EQ(readInt("a.ini", "s", "k", 17), 17);
    // Reading must not create the file.
    EXPECT_FALSE(dir.exists("none.ini"));
}

TEST(Ini, ReadsIgnoringCaseAndTrimsValues)
{
    TempDir dir;
    dir.write("a.ini", "; comment\r\n[Options]\r\n  AutoDetect =   TRUE  \r\ncount= 12abc\r\nempty=\r\n");
    EXPECT_EQ(readString("A.INI", "options", "autodetect", "x"), "TRUE");
    // A key with nothing after "=" is present, so it gives the empty text and not the default.
    EXPECT_EQ(readString("a.ini", "OPTIONS", "empty", "x"), "");
    // The number ends at the first character that is not a digit, so "12abc" is 12. A value
    // without leading digits is 0, as in the next line; the default 5 is for missing keys only.
    EXPECT_EQ(readInt("a.ini", "options", "count", 0), 12);
    EXPECT_EQ(readInt("a.ini", "options", "autodetect", 5), 0);
}

TEST(Ini, FirstSectionAndFirstKeyWin)
{
    TempDir dir;
    // [S] is the same section as [s], so its key is a third candidate after the two in the first
    // section.
    dir.write("a.ini", "[s]\nk=first\nk=second\n[S]\nk=third\n");
    EXPECT_EQ(readString("a.ini", "s", "k", ""), "first");
}

TEST(Ini, ReadIsCutTo255Characters)
{
    TempDir dir;
    std::string longValue(400, 'v');
    dir.write("a.ini", "[s]\nk=" + longValue + "\n");
    EXPECT_EQ(readString("a.ini", "s", "k", "").size(), 255u);
    // The last argument replaces the usual limit of 255 characters. The limit holds for a default
    // as well, as the next line shows.
    EXPECT_EQ(readString("a.ini", "s", "k", "", 63).size(), 63u);
    EXPECT_EQ(readString("a.ini", "s", "missing", longValue).size(), 255u);
}

TEST(Ini, WriteCreatesFileSectionAndKey)
{
    TempDir dir;
    ASSERT_TRUE(writeString("new.ini", "options", "autodetect", "true"));
    EXPECT_EQ(dir.read("new.ini"), "[options]\nautodetect=true\n");
    ASSERT_TRUE(writeString("new.ini", "options", "check timeout", "100"));
    // A new section goes to the end of the file, with no blank line before it.
    ASSERT_TRUE(writeString("new.ini", "ports", "COM1", "/dev/ttyUSB0"));
    EXPECT_EQ(dir.read("new.ini"),
              "[options]\nautodetect=true\ncheck timeout=100\n[ports]\nCOM1=/dev/ttyUSB0\n");
}

TEST(Ini, WriteReplacesInPlaceAndKeepsEveryOtherLine)
{
    TempDir dir;
    dir.write("a.ini",
              "; settings\r\n[A]\r\n  Speed = 10\r\nother=x\r\n\r\n[B]\r\nspeed=3\r\nnot a key line\r\n");
    // The line keeps its indent, the file's spelling "Speed" and its CR LF; only the blanks round
    // "=" go.
    ASSERT_TRUE(writeString("a.ini", "a", "SPEED", "25"));
    ASSERT_TRUE(writeString("a.ini", "a", "new", "n"));
    // A new key follows the last key line of its section and not the section's end. So "new"
    // stands before the blank line and "last" before "not a key line". Added lines end in a plain
    // LF even in a CR LF file.
    ASSERT_TRUE(writeString("a.ini", "b", "last", "z"));
    EXPECT_EQ(dir.read("a.ini"), "; settings\r\n[A]\r\n  Speed=25\r\nother=x\r\nnew=n\n\r\n[B]\r\nspeed=3\r\nlast=z\n"
                                 "not a key line\r\n");
}

TEST(Ini, AChangeLeavesEveryOtherLineByteForByte)
{
    TempDir dir;
    struct Case {
        const char* what;
        const char* before;
        std::function<bool(const char*)> change;
        const char* after;
        // False where the change replaces or clears that key, or removes its section's lines.
        bool keyAUntouched; // [s] a reads as before the change
    };
    // Builds a change to be run later on a path. The lambda keeps the pointers and not the texts,
    // which works because the cases pass string literals.
    auto write = [](const char* section, const char* key, const char* value) {
        return [=](const char* path) { return writeString(path, section, key, value); };
    };
    // A missing line end is added only when another line has to follow: replacing a in "[s]\na=1"
    // leaves the file without one, while adding b gives "a=1\nb=x\n". Stray carriage returns stay
    // where they are, even in front of an added LF.
    const Case cases[] = {
        {"carriage returns before a line end", "[s]\r\na=1\r\r\nb=2\r\n", write("s", "b", "3"),
         "[s]\r\na=1\r\r\nb=3\r\n", true},
        {"a new key after them", "[s]\na=1\r\r\r\n", write("s", "c", "x"), "[s]\na=1\r\r\r\nc=x\n", true},
        {"a carriage return inside a line", "[s]\nodd\rline\na=1\n", write("s", "a", "2"), "[s]\nodd\rline\na=2\n", false},
        {"a replaced last line without its end", "[s]\na=1", write("s", "a", "2"), "[s]\na=2", false},
        {"a new key after a last line without its end", "[s]\na=1", write("s", "b", "x"), "[s]\na=1\nb=x\n", true},
        {"a new section after it", "[s]\na=1", write("t", "k", "x"), "[s]\na=1\n[t]\nk=x\n", true},
        {"a new key after a line end cut short", "[s]\r\na=1\r\r", write("s", "b", "x"), "[s]\r\na=1\r\r\nb=x\n", true},
        {"a cleared section", "[s]\r\na=1\r\n[t]\r\nb=2", [](const char* p) { return clearSection(p, "s"); },
         "[s]\r\n[t]\r\nb=2", false},
        {"a cleared last section", "[s]\r\na=1\r\n[t]\r\nb=2", [](const char* p) { return clearSection(p, "t"); },
         "[s]\r\na=1\r\n[t]\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("a.ini", c.before);
        // Read before the change and compared after it, so a difference in how the line's end is
        // taken would show up in the value too.
        const std::string a = readString("a.ini", "s", "a", "missing");
        ASSERT_TRUE(c.change("a.ini"));
        EXPECT_EQ(dir.read("a.ini"), c.after);
        if (c.keyAUntouched) {
            EXPECT_EQ(readString("a.ini", "s", "a", "missing"), a);
        }
    }
}

TEST(Ini, TheSameOperationsOnContentsInMemory)
{
    std::string contents = "[s]\r\na=1\r\n";
    EXPECT_EQ(readStringIn(contents, "S", "A", "d"), "1");
    EXPECT_EQ(readStringIn(contents, "s", "b", " d "), "d");
    ASSERT_TRUE(writeStringIn(contents, "s", "b", "2"));
    EXPECT_EQ(contents, "[s]\r\na=1\r\nb=2\n");
    // A refused write leaves the string as it was.
    EXPECT_FALSE(writeStringIn(contents, "s", "k=", "v"));
    EXPECT_EQ(contents, "[s]\r\na=1\r\nb=2\n");
    // Clearing a section that does not exist succeeds and adds its empty header, which is why "t"
    // is listed below.
    ASSERT_TRUE(clearSectionIn(contents, "t"));
    EXPECT_EQ(sectionNamesIn(contents), (std::vector<std::string>{"s", "t"}));
}

TEST(Ini, RefusesTextsThatWouldBreakTheFile)
{
    TempDir dir;
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each text would read back as something else: "]" ends the header early, a line break starts
    // a new line, "=" in a key moves the split, and a leading "[" looks like a header. Empty names
    // and control characters inside a value are refused as well.
    for (const Case& c : std::initializer_list<Case>{
             {"a]b", "k", "v"},
             {"a\nb", "k", "v"},
             {"", "k", "v"},
             {"s", "k=x", "v"},
             {"s", "k\r", "v"},
             {"s", "", "v"},
             {"s", "[k", "v"},
             {"s", "k", "line\nbreak"},
             {"s", "k", "tab\tinside"},
         }) {
        EXPECT_FALSE(writeString("a.ini", c.section, c.key, c.value)) << c.section << "/" << c.key;
    }
    // One look after the loop is enough: had a single case been written, the file would exist.
    EXPECT_FALSE(dir.exists("a.ini"));
}

TEST(Ini, ValuesAreTrimmedOnWrite)
{
    TempDir dir;
    ASSERT_TRUE(writeString("a.ini", " s ", " k ", "  v  "));
    EXPECT_EQ(dir.read("a.ini"), "[s]\nk=v\n");
}

TEST(Ini, NamesWithBlanksReadBackAsWritten)
{
    TempDir dir;
    ASSERT_TRUE(writeString("a.ini", "OPTIONM", " ONM", "x"));
    ASSERT_TRUE(writeString("a.ini", "  S ", "k  ", "y"));
    // Names are trimmed both on writing and on reading, so " ONM" is stored as "ONM" and still
    // found under its old spelling.
    EXPECT_EQ(readString("a.ini", "OPTIONM", " ONM", "missing"), "x");
    EXPECT_EQ(readString("a.ini", "  S ", "k  ", "missing"), "y");
    EXPECT_EQ(readString("a.ini", "s", "K", "missing"), "y");
    // The key is found but holds "y", so the result is 0 and not the default.
    EXPECT_EQ(readInt("a.ini", " s", " k ", 5), 0);
}

TEST(Ini, SectionNamesInFileOrder)
{
    TempDir dir;
    // [display] repeats [Display] in another case, so it is listed once, in the spelling that came
    // first.
    dir.write("p.ini", "[Display]\nx=1\n[R:Ann]\n[Options]\n[display]\n[R:Bob]\n");
    EXPECT_EQ(sectionNames("p.ini"), (std::vector<std::string>{"Display", "R:Ann", "Options", "R:Bob"}));
    EXPECT_TRUE(sectionNames("missing.ini").empty());
}

TEST(Ini, ClearSectionKeepsTheHeaderAndOtherSections)
{
    TempDir dir;
    dir.write("p.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
    ASSERT_TRUE(clearSection("p.ini", "a"));
    EXPECT_EQ(dir.read("p.ini"), "[A]\n[B]\nz=3\n");
    ASSERT_TRUE(clearSection("p.ini", "C"));
    EXPECT_EQ(dir.read("p.ini"), "[A]\n[B]\nz=3\n[C]\n");
}

TEST(Ini, UnchangedWriteLeavesTheFileAlone)
{
    TempDir dir;
    ASSERT_TRUE(writeString("a.ini", "s", "k", "v"));
    std::string before = dir.read("a.ini");
    ASSERT_TRUE(writeString("a.ini", "s", "k", "v"));
    EXPECT_EQ(dir.read("a.ini"), before);
}

TEST(Ini, UnwritableFolderFailsWithoutDamage)
{
    TempDir dir;
    // The write does not create the missing folder; it reports failure, and a read from the same
    // path gives the default.
    EXPECT_FALSE(writeString("missing\\a.ini", "s", "k", "v"));
    EXPECT_EQ(readString("missing\\a.ini", "s", "k", "d"), "d");
}

TEST(Ini, DamageNamesTheFirstLineTheEngineCannotUse)
{
    struct Case {
        std::string contents;
        std::string damage;
    };
    const Case cases[] = {
        {"", ""},
        {"; comment\r\n# another\r\n\r\n[a]\r\nk = v\r\n  [ b ]  \r\nempty=\r\n", ""},
        {"[a]\nk=v\nstray words\n", "line 3 is neither a [section] nor a key=value line"},
        {"k=v\n[a]\n", "line 1 holds a key outside any section"},
        {"[a]\nk=v\x01\n", "line 2 is not text"},
        {std::string("[a]\n\0\0\0\0", 8), "line 2 is not text"},
        {"junk\n[a]\nmore junk\nk=v\n", "line 1 is neither a [section] nor a key=value line (2 lines in all)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(damageIn(c.contents), c.damage) << c.contents;
    }
}
