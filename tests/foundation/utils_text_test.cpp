/*
 * Checks the free helper functions for text, numbers, time, random values and window geometry by
 * calling them with literal input and comparing results. Most tests stand alone and walk a small
 * table of cases. The tests for fatal errors share a fixture that silences message boxes and
 * diagnostics and turns a thrown error into its reported line number. The time and random tests
 * change process-wide state, namely the time zone, the program clock and the generator's seed. The
 * time zone is put back by hand, the clock is installed for one scope, and the generator is left
 * on seed 1.
 */
#include "foundation/logger.h"
#include "foundation/utils.h"

#include "platform/sys/clock.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/random.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdarg>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testsupport::TempDir;
namespace sys = platform::sys;
namespace ui = platform::ui;

TEST(UtilsText, FindNoCaseAndFindText)
{
    // The meaning of start depends on the direction. Forward it is the first index looked at, so
    // "a.b.c" from 2 finds the dot at 3. Backward it is the number of characters left off the end,
    // so 2 leaves "a.b" and the last dot there is at 1.
    struct Case {
        const char* text;
        const char* pattern;
        int start;
        bool backward;
        int expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"pport_1", "port_", 0, false, 1},
             {"PPORT_1", "port_", 0, false, 1},
             {"Data\\Prefs.ini", "\\", 0, true, 4},
             {"a.b.c", ".", 0, true, 3},
             {"a.b.c", ".", 2, true, 1},  // only within the first 3 characters
             {"a.b.c", ".", 5, true, -1}, // nothing left to search
             {"a.b.c", ".", 2, false, 3},
             {"abc", "", 0, false, -1},
             {"abc", "", 0, true, -1},
             {"ab", "abc", 0, false, -1},
             {"xabcx", "ABC", 0, true, 1},
         }) {
        EXPECT_EQ(findNoCase(c.text, c.pattern, c.start, c.backward), c.expected)
            << c.text << " / " << c.pattern << " from " << c.start << (c.backward ? " backward" : "");
    }
    // Unlike findNoCase, this search minds the case: "Port_" at 0 is passed over and the match is
    // at 6. Starting at 7 is already behind that match, hence -1 in the next check.
    EXPECT_EQ(findText("Port_ port_", "port_"), 6);
    EXPECT_EQ(findText("Port_ port_", "port_", 7), -1);
    EXPECT_EQ(findText("abc", ""), -1);
}

TEST(UtilsText, Trimming)
{
    // The three steps work on the same array, so each expectation builds on the one before. The
    // line end loses blanks and tabs as well as CR and LF, while the left side stays as it was.
    char line[] = "  \tvalue \t\r\n";
    trimLineEnd(line);
    EXPECT_STREQ(line, "  \tvalue");
    // With false the two leading blanks go but the tab behind them stops the trimming; with true
    // the tab goes too.
    trimLeft(line, false);
    EXPECT_STREQ(line, "\tvalue");
    trimLeft(line, true);
    EXPECT_STREQ(line, "value");

    // The third argument names the character to strip: both zeros go, and trimming stops at the 1.
    char numbered[] = "0012x";
    trimLeft(numbered, false, "0");
    EXPECT_STREQ(numbered, "12x");

    std::string s = "\t [A]  \r\n";
    trimLineEnd(s);
    trimLeft(s, true);
    EXPECT_EQ(s, "[A]");

    char spaced[] = " \t key \r\n";
    // The result points into spaced and is no allocation of its own, so it must not be freed and
    // is valid just as long as the array is.
    char* kept = trimSpaces(spaced);
    EXPECT_STREQ(kept, "key");
    EXPECT_GE(kept, spaced); // inside the same buffer
    EXPECT_LT(kept, spaced + sizeof spaced);
}

TEST(UtilsText, SplitTokensTakesQuotedNamesWhole)
{
    // The quotes are dropped and the blanks between them kept, so the name counts as one token.
    // The CR and LF do not end up in the last token, and the slot behind it is set to null.
    char line[] = "ride \"Col du Galibier\" 3\r\n";
    char* tokens[10];
    ASSERT_EQ(splitTokens(line, 10, tokens), 3);
    EXPECT_STREQ(tokens[0], "ride");
    EXPECT_STREQ(tokens[1], "Col du Galibier");
    EXPECT_STREQ(tokens[2], "3");
    EXPECT_EQ(tokens[3], nullptr);

    // The size passed in counts the closing null entry as well: two slots hold one token, and the
    // remaining words are not reported.
    char limited[] = "one two three";
    char* two[2];
    ASSERT_EQ(splitTokens(limited, 2, two), 1);
    EXPECT_STREQ(two[0], "one");
    EXPECT_EQ(two[1], nullptr); // the list always ends with a null entry

    // A quote that is never closed takes the rest of the text as its token.
    char open[] = "a \"unclosed name";
    char* t[4];
    ASSERT_EQ(splitTokens(open, 4, t), 2);
    EXPECT_STREQ(t[1], "unclosed name");

    // t still holds the tokens of the call before, so the null check also shows that a line of
    // blanks resets the first slot.
    char empty[] = "   \t ";
    EXPECT_EQ(splitTokens(empty, 4, t), 0);
    EXPECT_EQ(t[0], nullptr);
}

TEST(UtilsText, NextTokenCopyLeavesTheLineAndBoundsTheCopy)
{
    // The cursor is what moves; the line is const and must read the same afterwards. A token too
    // long for the buffer is cut but still consumed whole: "alpha" gives "alph", and the next call
    // goes on with the quoted text, not with the lost "a".
    const char* line = "alpha \"be ta\" gamma";
    const char* cursor = line;
    char buffer[6];
    // The buffer is overwritten by each successful call, so the tokens are copied into strings
    // before the next one.
    std::vector<std::string> got;
    while (nextTokenCopy(cursor, buffer, sizeof buffer)) got.push_back(buffer);
    EXPECT_EQ(got, (std::vector<std::string>{"alph", "be t", "gamm"})); // size - 2 characters
    EXPECT_STREQ(line, "alpha \"be ta\" gamma");
}

TEST(UtilsText, SplitKeyValue)
{
    // Blanks around both the key and the value are dropped, along with the line end.
    char line[] = "  UNITS   =   ENGLISH  \r\n";
    char *key, *value;
    ASSERT_TRUE(splitKeyValue(line, &key, &value));
    EXPECT_STREQ(key, "UNITS");
    EXPECT_STREQ(value, "ENGLISH");

    // Without an equals sign the answer is false and the text is left unchanged, so a caller can
    // still parse it in another way.
    char other[] = "DESCRIPTION hill ride";
    EXPECT_FALSE(splitKeyValue(other, &key, &value));
    EXPECT_STREQ(other, "DESCRIPTION hill ride");

    // The first equals sign splits the line; later ones belong to the value.
    char twice[] = "a=b=c";
    ASSERT_TRUE(splitKeyValue(twice, &key, &value));
    EXPECT_STREQ(key, "a");
    EXPECT_STREQ(value, "b=c");
}

TEST(UtilsText, ReplaceText)
{
    // With the last argument false the first match alone is replaced, and the result is 0.
    std::string s = "a-b-c";
    EXPECT_EQ(replaceText(s, "-", "+", false), 0);
    EXPECT_EQ(s, "a+b-c");
    // Each search starts behind the replacement, so a replacement holding the pattern ends.
    s = "xax";
    // The result is 1 here although the text changed. It is 1 as well when nothing matched, so
    // after a replace-all it cannot be read as "unchanged".
    EXPECT_EQ(replaceText(s, "a", "aa", true), 1);
    EXPECT_EQ(s, "xaax");
    s = "none";
    EXPECT_EQ(replaceText(s, "z", "y", false), 1);
    EXPECT_EQ(s, "none");
    // An empty pattern counts as not found, even with replace-all, where it could otherwise match
    // at every position.
    EXPECT_EQ(replaceText(s, "", "y", true), 1);
    EXPECT_EQ(s, "none");
}

TEST(UtilsText, ParseNumberKeepsNumberCharactersOnly)
{
    // The first argument receives the characters that were kept, and the result is the number read
    // from them. Reading stops at a second point, so "1.2.3" gives 1.2.
    std::string cleaned;
    EXPECT_FLOAT_EQ(parseNumber(cleaned, "12.5 km"), 12.5f);
    EXPECT_EQ(cleaned, "12.5");
    EXPECT_FLOAT_EQ(parseNumber(cleaned, "-3x"), -3.0f);
    EXPECT_FLOAT_EQ(parseNumber(cleaned, "1.2.3"), 1.2f);
    // Text without number characters gives 0 and empties the copy, so nothing of an earlier call
    // stays behind.
    EXPECT_FLOAT_EQ(parseNumber(cleaned, "abc"), 0.0f);
    EXPECT_EQ(cleaned, "");
    // Any length of box text: the copy is the caller's string, never a fixed buffer.
    std::string huge(100000, '7');
    // The value is ignored on purpose: 100000 digits are far beyond the range of a float, and what
    // counts is that the copy keeps its full length.
    parseNumber(cleaned, huge);
    EXPECT_EQ(cleaned.size(), huge.size());
}

TEST(UtilsText, CompareNoCaseSortsInCaseBlindOrder)
{
    EXPECT_EQ(compareNoCase("Alpine", "alpine"), 0);
    EXPECT_LT(compareNoCase("abc", "ABD"), 0);
    EXPECT_GT(compareNoCase("b", "A"), 0);
    EXPECT_LT(compareNoCase("ab", "abc"), 0);
    // Both sides fold to lower case: "_" (0x5f) sorts before the letters.
    EXPECT_LT(compareNoCase("_x", "Ax"), 0);

    // A plain byte comparison would order these as SIGN_c, Sign_A, arrow, sign_b, since capitals
    // come before small letters in ASCII. The case-blind order starts with the arrow and ends with
    // SIGN_c.
    std::vector<const char*> names = {"sign_b.bmp", "Sign_A.bmp", "arrow.bmp", "SIGN_c.bmp"};
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return compareNoCase(a, b) < 0; });
    EXPECT_STREQ(names[0], "arrow.bmp");
    EXPECT_STREQ(names[1], "Sign_A.bmp");
    EXPECT_STREQ(names[3], "SIGN_c.bmp");
}

TEST(UtilsText, HeapTexts)
{
    // These texts live on the C heap and belong to the caller, who releases them with std::free,
    // not with delete.
    char* s = dupString("abc");
    EXPECT_STREQ(s, "abc");
    // The address of the pointer is passed because the longer text may need another block; a copy
    // of the old pointer must not be used afterwards.
    assignString(&s, "longer text");
    EXPECT_STREQ(s, "longer text");
    // Assigning null leaves a valid empty text, whereas dupString answers null for null, as the
    // last check shows.
    assignString(&s, nullptr);
    EXPECT_STREQ(s, "");
    std::free(s);
    // s was freed just before and still holds the old address, so this call has to overwrite the
    // pointer without using or freeing what it finds there.
    newEmptyString(&s);
    EXPECT_STREQ(s, "");
    std::free(s);
    EXPECT_EQ(dupString(nullptr), nullptr);
}

TEST(UtilsText, SmallTextHelpers)
{
    struct NumberCase {
        const char* text;
        bool number;
    };
    // A sign is accepted at the front or at the end but not between digits. Exponents and the
    // empty text do not count as numbers.
    for (const NumberCase& c : std::initializer_list<NumberCase>{
             {"123", true}, {"-1.5", true}, {"+1", true}, {"1+", true}, {"1-2", false}, {"1e5", false}, {"", false}})
        EXPECT_EQ(isNumber(c.text), c.number) << c.text;

    std::string s = "a--b--c";
    removeAll("--", s);
    EXPECT_EQ(s, "abc");
    insertText(s, "XY", 1);
    EXPECT_EQ(s, "aXYbc");
    // A position behind the end appends: the text has 5 characters, and 99 puts the mark last.
    insertText(s, "!", 99);
    EXPECT_EQ(s, "aXYbc!");
    s = "value;,; ";
    // The second argument is a set, not a suffix: characters are taken off the end while they
    // belong to it, in whatever order they stand.
    trimEndSet(s, " ;,");
    EXPECT_EQ(s, "value");
    toUpperText(s);
    EXPECT_EQ(s, "VALUE");
    toLowerText(s);
    EXPECT_EQ(s, "value");

    EXPECT_EQ(lastIndexOf("a.b.c", '.'), 3);
    EXPECT_EQ(lastIndexOf("abc", '.'), -1);
    EXPECT_TRUE(hasDot("a.b"));
    EXPECT_FALSE(hasDot("ab"));
    EXPECT_TRUE(textEquals("abc", "abc"));
    EXPECT_FALSE(textEquals("abc", "ABC"));

    // The text is cut where the pattern begins, so the "l" after ".htm" goes too. If the pattern
    // is missing, the ending is simply added.
    EXPECT_EQ(cutAtPattern("report.html", ".htm", ".txt"), "report.txt");
    EXPECT_EQ(cutAtPattern("report", ".htm", ".txt"), "report.txt");

    std::string out;
    int first = -1, last = -1;
    // The two positions are those of the brackets themselves, 5 and 7, although the flag false
    // leaves the brackets out of the text. They are optional, as the next call shows.
    ASSERT_TRUE(between("name (m) x", '(', ')', false, out, &first, &last));
    EXPECT_EQ(out, "m");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 7);
    ASSERT_TRUE(between("name (m) x", '(', ')', true, out));
    EXPECT_EQ(out, "(m)");
    EXPECT_FALSE(between("name (m x", '(', ')', true, out));

    unsigned char bytes[] = {1, 2, 3, 4, 5};
    // The bytes move two places towards the front, and the places freed at the end are filled with
    // zeros.
    shiftLeftBytes(bytes, 5, 2);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 5), (std::vector<unsigned char>{3, 4, 5, 0, 0}));

    // Any character of the second text separates, and empty fields are dropped, including those at
    // both ends.
    EXPECT_EQ(splitToList(",a,,b;c,", ",;"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(UtilsText, WideAndNarrowTextAreLatin1)
{
    EXPECT_EQ(toWide("caf\xe9"), u"caf\u00e9");
    EXPECT_EQ(toNarrow(u"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(toNarrow(u"5\u20ac"), "5?"); // no 8-bit form
    // The round trip covers every byte value. The first is NUL, so the conversion must go by the
    // length of the string and not stop at a terminator.
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    EXPECT_EQ(toNarrow(toWide(all)), all);
    EXPECT_EQ(wideLength(u"abc"), 3u);
    EXPECT_EQ(wideLength(nullptr), 0u);
}

TEST(UtilsText, HexHelpers)
{
    // Two digits are read and whatever follows is ignored; too few digits or a character that is
    // not hexadecimal gives -1, which no byte value can be.
    EXPECT_EQ(hex2("7f"), 0x7f);
    EXPECT_EQ(hex2("A0xx"), 0xa0);
    EXPECT_EQ(hex2("7"), -1);
    EXPECT_EQ(hex2("g0"), -1);
    EXPECT_EQ(parseHexByte("ff"), 255);
    EXPECT_EQ(hex4("BEEF"), 0xbeef);
    // The second argument is an upper limit in bytes. Conversion also ends at the first pair that
    // is not hexadecimal, so asking for 10 gives 3 here.
    EXPECT_EQ(hexToBytes("0aFF10zz", 10), (std::vector<uint8_t>{0x0a, 0xff, 0x10}));
    EXPECT_EQ(hexToBytes("0aFF10", 2), (std::vector<uint8_t>{0x0a, 0xff}));
    const uint8_t bytes[] = {0x00, 0xab, 0x7f};
    EXPECT_EQ(bytesToHex(bytes, 3), "00ab7f");
}

TEST(UtilsText, NumbersInTheCLocale)
{
    EXPECT_EQ(formatFixed(0.5), "0.500000");
    EXPECT_EQ(formatFixed(-2.25, 1), "-2.2"); // printf rounds the binary value to even here
    EXPECT_EQ(formatFixed(3, 0), "3");
    double v = 0;
    EXPECT_TRUE(scanFloat("  +1.25x", v));
    EXPECT_DOUBLE_EQ(v, 1.25);
    EXPECT_FALSE(scanFloat("x1", v));
    // The leading functions answer 0 when there is no number, so they cannot tell "abc" from "0";
    // scanFloat reports that case through its result.
    EXPECT_DOUBLE_EQ(leadingFloat("abc"), 0.0);
    EXPECT_EQ(leadingInt(" 42abc"), 42);
    EXPECT_EQ(leadingInt("abc"), 0);
    EXPECT_EQ(leadingUnsigned("ff", 16), 255u);
    EXPECT_EQ(leadingUnsigned("0x1A", 16), 26u);
}

namespace {

// Builds the va_list that vformatString expects. The limit comes first because va_start needs the
// last named parameter, which has to be the format; va_end follows once the text has been made.
std::string viaVaList(size_t maxLength, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = vformatString(format, args, maxLength);
    va_end(args);
    return out;
}

} // namespace

TEST(UtilsText, FormatStringPrintsAllOfTheText)
{
    EXPECT_EQ(formatString("%02d:%02d %s", 1, 2, "ok"), "01:02 ok");
    EXPECT_EQ(formatString("%s", ""), "");
    EXPECT_EQ(formatString(nullptr), "");
    const std::string path(5000, 'p'); // longer than any buffer the helpers it replaces had
    EXPECT_EQ(formatString("Can't open %s", path.c_str()), "Can't open " + path);

    // A cap keeps that many characters and no more; a text that fits is untouched.
    EXPECT_EQ(viaVaList(255, "%s", std::string(300, 'x').c_str()), std::string(255, 'x'));
    EXPECT_EQ(viaVaList(255, "%s", std::string(255, 'y').c_str()), std::string(255, 'y'));
    EXPECT_EQ(viaVaList(3, "%d", 123456), "123");
    EXPECT_EQ(viaVaList(0, "%d", 7), "");
    // The largest size_t value serves as "no limit".
    EXPECT_EQ(viaVaList(std::string::npos, "%d-%d", 7, 8), "7-8");
}

TEST(UtilsText, CsvFields)
{
    std::string line;
    // Each call quotes one field and adds a comma unless the last argument says that the row ends.
    // The number before that flag gives the decimals, 2 for the float here.
    csvAppend(line, 100, CSV_TEXT, std::string_view("Rider"), 0, false);
    csvAppend(line, 100, CSV_FLOAT, 12.345, 2, false);
    csvAppend(line, 100, CSV_INT, 42, 0, true);
    EXPECT_EQ(line, "\"Rider\",\"12.35\",\"42\"");
}

// Fixture for calls that end in a fatalError. The scripted boxes stand in for real windows, the
// diagnostics go nowhere, and the log is read back from the temporary folder.
class UtilsFatal : public ::testing::Test {
protected:
    TempDir dir;
    ui::ScriptedMessageBoxes boxes;
    sys::DiagnosticsSink previous;
    void SetUp() override
    {
        boxes.install();
        previous = sys::setDiagnosticsSink([](std::string_view) {});
    }
    void TearDown() override { sys::setDiagnosticsSink(previous); }

    // Runs the call and answers the line number carried by the error, or 0 if nothing was thrown.
    // Comparing that number tells which check fired, not just that one did.
    template <typename F>
    int fatalLine(F&& call)
    {
        try {
            call();
        } catch (const fatalError& e) {
            EXPECT_STREQ(e.GetFile(), "utils");
            return e.GetLine();
        }
        return 0;
    }
};

TEST_F(UtilsFatal, CsvBufferFullOrUnknownKind)
{
    std::string line = "\"abc\",";
    // 6 characters and the 5 of the field need 12 bytes with the terminating NUL.
    EXPECT_EQ(fatalLine([&] { csvAppend(line, 11, CSV_TEXT, std::string_view("xyz"), 0, true); }), 2583);
    // The failed call must leave the row as it was, with no half-written field.
    EXPECT_EQ(line, "\"abc\",");
    EXPECT_NE(dir.read("fatal.log").find("CSV Buffer Out Of Memory"), std::string::npos);
    csvAppend(line, 12, CSV_TEXT, std::string_view("xyz"), 0, true);
    EXPECT_EQ(line, "\"abc\",\"xyz\"");
    // Kind 3 is not handled, and a text value given as CSV_INT ends at the same line: the kind and
    // the type of the value have to agree.
    EXPECT_EQ(fatalLine([&] { csvAppend(line, 100, 3, 1, 0, true); }), 2621);
    EXPECT_EQ(fatalLine([&] { csvAppend(line, 100, CSV_INT, std::string_view("1"), 0, true); }), 2621);
}

TEST_F(UtilsFatal, LooseDates)
{
    // An empty result means that the date was refused. Month and year give yyyy-mm, a day adds -dd
    // and must lie in 1 to 31, while ABT and AFT are spelled out with the rest kept.
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ABT 1900", "ABOUT 1900"},
             {"AFT MAR 1850", "AFTER MAR 1850"},
             {"1900", "1900"},
             {"MAR 1901", "1901-03"},
             {"mar 5, 1901", "1901-03-05"},
             {"Dec 31 2019", "2019-12-31"},
             {"JAN 32 1901", ""},
             {"JAN 0 1901", ""},
             {"2020", ""},
             {"1000", ""},
             {"FOO 1900", ""},
             {"1 2 3 4", ""},
         })
        EXPECT_EQ(parseLooseDate(c.text), c.expected) << c.text;
    // Blank text is a fatal error, unlike a date that cannot be read, which gives an empty result.
    EXPECT_EQ(fatalLine([] { parseLooseDate("   "); }), 7200);

    // The two month lookups fail differently: monthNumber answers 0 for an unknown name, while
    // monthIndex raises a fatal error.
    EXPECT_EQ(monthNumber("dec"), 12);
    EXPECT_EQ(monthNumber("Xyz"), 0);
    EXPECT_EQ(monthIndex("march"), 3);
    EXPECT_EQ(fatalLine([] { monthIndex("Marc"); }), 6905);
}

TEST(UtilsTime, FormatMsTimeKeepsSinglePrecision)
{
    struct Case {
        uint32_t ms;
        const char* text;
    };
    // Hundredths are cut off, not rounded, which is why the first case ends in 44. Hours do not
    // wrap at a day: 90061 s is 25 h, 1 min and 1 s.
    for (const Case& c : std::initializer_list<Case>{
             {3723450, "01:02:03.44"}, // 3723.45 s is held as 3723.44995... in single precision
             {0, "00:00:00.00"},
             {59990, "00:00:59.99"},
             {3600000, "01:00:00.00"},
             {90061000, "25:01:01.00"},
         })
        EXPECT_EQ(formatMsTime(c.ms), c.text) << c.ms;
    int h, m, s, hs;
    splitMsTime(3723450, h, m, s, hs);
    EXPECT_EQ((std::vector<int>{h, m, s, hs}), (std::vector<int>{1, 2, 3, 44}));
}

TEST(UtilsTime, LocalTimeNames)
{
    // The value is copied at once because the setenv below may invalidate the pointer that getenv
    // returned.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The name holds month, day, hour and minute without separators; the 20 seconds are left out.
    EXPECT_EQ(timestampLogName(1700000000), "11142213.log"); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(localTimestamp(1700000000), "2023-11-14 22:13:20");
    // A variable that was not set is removed again, since an empty TZ is not the same as none. The
    // tzset afterwards makes the C library take up the change.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // The present time cannot be predicted, so the length alone is checked: 8 digits and ".log".
    EXPECT_EQ(timestampLogName().size(), 12u);
}

namespace {

// A clock that moves one millisecond each time it is read.
class SteppingClock : public sys::Clock {
public:
    uint32_t nowMs() override { return m_now++; }
    void sleepMs(uint32_t ms) override { m_now += ms; }
    // The start lies 16 ms before the counter returns to 0, so a wait of 50 ms has to cross the
    // wrap.
    uint32_t m_now = 0xfffffff0u; // across the 32-bit wrap
};

} // namespace

TEST(UtilsTime, BusyWaitFollowsTheProgramClock)
{
    SteppingClock clock;
    sys::ScopedClock installed(clock);
    busyWait(50);
    // Unsigned subtraction gives the elapsed time even across the wrap. If the first reading is t,
    // the one that returns t + 50 leaves the counter at t + 51; the upper bound allows two more
    // steps.
    EXPECT_GE(uint32_t(clock.m_now - 0xfffffff0u), 51u);
    EXPECT_LE(uint32_t(clock.m_now - 0xfffffff0u), 53u);
}

TEST(UtilsRandom, RandomFloatUsesTheProjectGenerator)
{
    sys::seedRandom(7);
    // Seed 7 draws 61, 17422 and 15215 first: 2 + 3 x 61 / 32767 = 2.005585, and so on.
    for (float expected : {2.005585f, 3.595080f, 3.393017f}) EXPECT_NEAR(randomFloat(2.0f, 5.0f), expected, 1e-5f);
    for (int i = 0; i < 100; ++i) {
        float got = randomFloat(2.0f, 5.0f);
        EXPECT_GE(got, 2.0f);
        EXPECT_LE(got, 5.0f);
    }
    sys::seedRandom(1);
    EXPECT_FLOAT_EQ(randomFloat(0.0f, 1.0f), 41.0f / 32767.0f); // the first value of seed 1 is 41

    sys::seedRandom(3);
    std::string letters = randomLetters(200);
    EXPECT_EQ(letters.size(), 200u);
    EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](char c) { return std::isalpha((unsigned char)c); }));
    EXPECT_TRUE(std::any_of(letters.begin(), letters.end(), [](char c) { return std::isupper((unsigned char)c); }));
    EXPECT_TRUE(std::any_of(letters.begin(), letters.end(), [](char c) { return std::islower((unsigned char)c); }));
    // The same seed must give the same letters, which would fail if they came from another source
    // of random numbers.
    sys::seedRandom(3);
    EXPECT_EQ(randomLetters(200), letters);
    sys::seedRandom(1);
}

TEST(UtilsNumbers, SmallIntegerAndFloatHelpers)
{
    struct RoundCase {
        int value, step, expected;
    };
    // Rounding goes towards the larger value, so -5 becomes -4 and not -8. A step of 0 returns the
    // value itself instead of dividing by it.
    for (const RoundCase& c : std::initializer_list<RoundCase>{
             {5, 4, 8}, {8, 4, 8}, {0, 4, 0}, {-5, 4, -4}, {7, 10, 10}, {7, 0, 7}})
        EXPECT_EQ(roundUpTo(c.value, c.step), c.expected) << c.value << " " << c.step;
    EXPECT_EQ(roundUp4(13), 16);

    int a = 3, b = 9;
    swapInts(a, b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 3);
    swapInts(a, a); // an exclusive-or exchange would zero it
    EXPECT_EQ(a, 9);

    EXPECT_EQ(bitCount(0xf0f0u), 8);
    uint32_t word = 0x11223344u;
    swapBytes32(word);
    EXPECT_EQ(word, 0x44332211u);
    uint8_t byte = 0x01;
    reverseBits(byte);
    EXPECT_EQ(byte, 0x80);
    // 0xf2 is 1111 0010; read from the other end it is 0100 1111, or 0x4f.
    byte = 0xf2;
    reverseBits(byte);
    EXPECT_EQ(byte, 0x4f);
    EXPECT_TRUE(testBit(0x80, 7));
    EXPECT_FALSE(testBit(0x80, 6));
    EXPECT_FALSE(testBit(0xff, 8));
    // The remainder of -3 by 2 is -1 in C++, so a test for a remainder equal to 1 would miss
    // negative odd numbers.
    EXPECT_TRUE(isOdd(-3));
    EXPECT_FALSE(isOdd(4));

    // 1.1 is 2.2 steps of 0.5 and goes up to 3 steps. To the nearest step, 1.24 is 2.48 steps and
    // gives 2, while 1.25 is exactly 2.5 and goes up to 3.
    EXPECT_FLOAT_EQ(roundFloatUpTo(1.1f, 0.5f), 1.5f);
    EXPECT_FLOAT_EQ(roundToNearestStep(1.24f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(roundToNearestStep(1.25f, 0.5f), 1.5f);
    EXPECT_TRUE(floatEquals(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(floatEquals(1.0f, 1.2f, 0.1f));
    EXPECT_EQ(compareFloats(1.0f, 2.0f), -1);
    EXPECT_EQ(compareFloats(2.0f, 2.0f), 0);
    EXPECT_EQ(sign(-0.5f), -1);
    EXPECT_EQ(sign(0.0f), 0);
    EXPECT_EQ(sign(3.0f), 1);
}

TEST(UtilsWindow, RectLerpIsClampedAndRounded)
{
    // The rectangle is 100 wide and 200 high. 0.333 gives 10 + 33.3 = 43.3, so 43, and 0.336 gives
    // 43.6, so 44; fractions outside 0 to 1 stop at the edges.
    Rect r{10, 20, 110, 220};
    EXPECT_EQ(rectLerpX(r, 0.5f), 60);
    EXPECT_EQ(rectLerpX(r, 0.333f), 43);
    EXPECT_EQ(rectLerpX(r, 0.336f), 44);
    EXPECT_EQ(rectLerpX(r, 2.0f), 110);
    EXPECT_EQ(rectLerpX(r, -1.0f), 10);
    EXPECT_EQ(rectLerpY(r, 0.7f), 160);
    EXPECT_EQ(rectLerpY(r, 1.5f), 220);
    EXPECT_EQ(rectLerpY(r, -0.1f), 20);
}

TEST(UtilsWindow, UsableClientRectLeavesOutTheTaskBar)
{
    const Rect client{0, 0, 1024, 768};
    struct Case {
        const char* where;
        Rect bar;
        Rect expected;
    };
    // The bar lies along one full side, and that side of the result moves to the bar's inner edge.
    // Without a bar the client area comes back whole.
    for (const Case& c : std::initializer_list<Case>{
             {"bottom", {0, 738, 1024, 768}, {0, 0, 1024, 738}},
             {"top", {0, 0, 1024, 30}, {0, 30, 1024, 768}},
             {"right", {984, 0, 1024, 768}, {0, 0, 984, 768}},
             {"left", {0, 0, 40, 768}, {40, 0, 1024, 768}},
         }) {
        Rect got = usableClientRect(client, &c.bar);
        EXPECT_EQ(got, c.expected) << c.where;
    }
    EXPECT_EQ(usableClientRect(client, nullptr), client);

    int x, y;
    // An odd remainder is rounded down: (1024 - 301) / 2 is 361.5 and gives 361.
    centeredPosition(1024, 768, 301, 200, x, y);
    EXPECT_EQ(x, 361);
    EXPECT_EQ(y, 284);
}

TEST(UtilsWindow, GradientBandsCoverTheRectangleAndRunFromAToB)
{
    const uint32_t a = 0x000000;                  // black
    const uint32_t b = (10u << 16) | (128u << 8) | 255u; // red 255, green 128, blue 10
    for (bool acrossWidth : {true, false}) {
        const Rect rect{5, 7, 105, 57};
        // Carries the end of one band to the start of the next, along the axis on which the
        // gradient runs.
        int previousEnd = acrossWidth ? rect.left : rect.top;
        for (int i = 0; i < kGradientBands; ++i) {
            GradientBand band = gradientBand(rect, a, b, acrossWidth, i);
            int from = acrossWidth ? band.rect.left : band.rect.top;
            int to = acrossWidth ? band.rect.right : band.rect.bottom;
            EXPECT_EQ(from, previousEnd) << i; // bands touch, without gaps or overlaps
            // Empty bands are allowed: there are more bands than the 100 or 50 pixels they share.
            EXPECT_GE(to, from);
            if (acrossWidth) {
                EXPECT_EQ(band.rect.top, rect.top);
                EXPECT_EQ(band.rect.bottom, rect.bottom);
            } else {
                EXPECT_EQ(band.rect.left, rect.left);
                EXPECT_EQ(band.rect.right, rect.right);
            }
            previousEnd = to;
        }
        EXPECT_EQ(previousEnd, acrossWidth ? rect.right : rect.bottom);
    }
    const Rect rect{0, 0, 100, 50};
    EXPECT_EQ(gradientBand(rect, a, b, true, 0).colour, a);
    // The last band has exactly the end colour, so the colour runs over i / 255, while the
    // positions below run over i / 256: band 128 starts at 128 x 100 / 256 = 50.
    EXPECT_EQ(gradientBand(rect, a, b, true, 255).colour, b);
    GradientBand middle = gradientBand(rect, a, b, true, 128);
    EXPECT_EQ(middle.colour, (5u << 16) | (64u << 8) | 128u); // rounded: 128.0, 64.25, 5.02
    EXPECT_EQ(middle.rect, (Rect{50, 0, 50, 50}));              // 50.0 .. 50.39 rounds to an empty band
    // Falling channels round the same way.
    EXPECT_EQ(gradientBand(rect, 0xff, 0x00, true, 1).colour, 0xfeu);
}
