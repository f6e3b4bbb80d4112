// The race script reader: one line of each section, the key words, whole scripts (sections,
// comments, line ends, long lines), the file, and when an event falls due.

#include "app/racescript.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the global
// namespace beside ScriptEvent; moved into the unnamed namespace below, it would be missed and a
// failed comparison would print raw bytes.
void PrintTo(const ScriptEvent& e, std::ostream* out)
{
    *out << "{" << e.m_When << ", " << e.m_Key << "}";
}

namespace {

using Events = std::vector<ScriptEvent>;

// Copies the queue into a vector so that one EXPECT_EQ against a braced list checks count, order
// and content together.
Events events(const std::deque<ScriptEvent>& queue)
{
    return {queue.begin(), queue.end()};
}

constexpr int kView = RaceScript::kKeyView;
constexpr int kReset = RaceScript::kKeyReset;
constexpr int kReport = RaceScript::kKeyReport;
// Doubles as the saturation value: a number too large for 32 bits is read as this, and Due() never
// reaches it.
constexpr uint32_t kMax = UINT32_MAX;

// Shared by the seconds and the metres tables. In rows with rc -1, when and word are fillers that
// are not compared.
struct LineCase {
    const char* line;
    int rc;
    uint32_t when;
    const char* word;
};

TEST(RaceScriptLine, SecondsLines)
{
    // Blanks, tabs, commas and angle brackets all separate here, in any number. The first piece is
    // the number, with its fraction cut off (12.5 gives 12), and the second is the word; further
    // pieces are ignored, as "now" in the sixth row.
    const LineCase cases[] = {
        {"<30, f2>", 0, 30, "f2"},
        {"<600, r>", 0, 600, "r"},
        {"<12.5, f2>", 0, 12, "f2"},
        {"5 q", 0, 5, "q"},
        {"\t7,\tF2", 0, 7, "F2"},
        {",,<<8>>,,reset now", 0, 8, "reset"},
        {"<+5, r>", 0, 5, "r"},
        {"<0, q>", 0, 0, "q"},
        {"<4294967295, r>", 0, kMax, "r"},
        {"<4294967296, r>", 0, kMax, "r"}, // beyond 32 bits: never, not 0
        {"<99999999999999999999999, q>", 0, kMax, "q"},
        {"<-5, r>", -1, 0, ""},
        {"<abc, f2>", -1, 0, ""},
        {"<30>", -1, 0, ""},
        {"<, f2>", -1, 0, ""}, // the word is the first piece: no number
        {"", -1, 0, ""},
        {" <>,\t", -1, 0, ""},
    };
    for (const LineCase& c : cases) {
        uint32_t when = 0;
        char word[32] = "";
        int rc = ParseScriptLine(c.line, &when, word, sizeof word);
        EXPECT_EQ(rc, c.rc) << c.line;
        if (rc == 0) {
            EXPECT_EQ(when, c.when) << c.line;
            EXPECT_STREQ(word, c.word) << c.line;
        }
    }
}

TEST(RaceScriptLine, TheWordStaysInsideItsBuffer)
{
    // The word is far longer than the buffer, so both parsers must cut it and still report
    // success.
    std::string line = "<10, " + std::string(300, 'x') + "r>";
    // One byte more than the size passed to the parsers: word[16] is a guard that shows a write
    // past the end. A size of 16 leaves 15 characters and the terminator.
    char word[17];
    std::memset(word, '#', sizeof word);
    uint32_t when = 0;
    ASSERT_EQ(ParseScriptLine(line.c_str(), &when, word, 16), 0);
    EXPECT_EQ(std::string(word), std::string(15, 'x'));
    EXPECT_EQ(word[16], '#');
    ASSERT_EQ(ParseMetresLine(line.c_str(), &when, word, 16), 0);
    EXPECT_EQ(std::string(word), std::string(15, 'x'));
    EXPECT_EQ(word[16], '#');
    // With size 0 not even the terminator fits, so the call must fail; any nonzero result will do.
    EXPECT_NE(ParseScriptLine(line.c_str(), &when, word, 0), 0);
}

TEST(RaceScriptLine, MetresLines)
{
    // Stricter than the seconds lines: the opening bracket and the comma are required, so "1500,
    // f2" fails although "5 q" passes above. The closing bracket may be missing, and blanks around
    // the number and the word are dropped.
    const LineCase cases[] = {
        {"<1500, f2>", 0, 1500, "f2"},
        {"<1500,f2>", 0, 1500, "f2"},
        {"  <1500 ,  F2>", 0, 1500, "F2"},
        {"<20, r", 0, 20, "r"},
        {"<4294967296, f2>", 0, kMax, "f2"},
        {"1500, f2", -1, 0, ""},
        {"<1500 f2>", -1, 0, ""},
        {"<1500, >", -1, 0, ""},
        {"<x, f2>", -1, 0, ""},
        {"<-3, f2>", -1, 0, ""},
        {"<", -1, 0, ""},
    };
    for (const LineCase& c : cases) {
        uint32_t when = 0;
        char word[32] = "";
        int rc = ParseMetresLine(c.line, &when, word, sizeof word);
        EXPECT_EQ(rc, c.rc) << c.line;
        if (rc == 0) {
            EXPECT_EQ(when, c.when) << c.line;
            EXPECT_STREQ(word, c.word) << c.line;
        }
    }
}

TEST(RaceScriptLine, KeyWords)
{
    struct Case {
        const char* word;
        int key;
    };
    // The order of the tests matters when a word fits several keys: "f2r" is kView, not kReset.
    // "report" gives kReset, because it is q that stands for kReport.
    const Case cases[] = {
        {"f2", kView}, {"F2", kView},   {"xf2y", kView},     {"f2r", kView},  {"r", kReset},
        {"R", kReset}, {"reset", kReset}, {"report", kReset}, {"q", kReport}, {"Quit", kReport},
        {"f1", 0},     {"go", 0},        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptKeyOfWord(c.word), c.key) << c.word;
    EXPECT_EQ(ScriptKeyOfWord(nullptr), 0);
}

TEST(RaceScript, WholeScripts)
{
    struct Case {
        const char* name;
        std::string text;
        // Expected in file order, not sorted by time: 5, 9, 3 stays so. The metres list takes only
        // view events, which is why <2000, r> is absent from the first case.
        Events seconds, metres;
    };
    // The long-line rows sit on the 255-character limit. "# " and 253 dashes fill it exactly, so
    // "<5, q>" falls in the dropped tail. In the last row the bracket, 251 zeros, "8, " make 255,
    // so the q is lost and no event results. The zero-byte row needs the s suffix, or the string
    // itself would end at the zero.
    const Case cases[] = {
        {"the example",
         "; a race\n<seconds>\n<30, f2>\n<600, r>\n</seconds>\n<meters>\n<1500, f2>\n<2000, r>\n</meters>\n",
         {{30, kView}, {600, kReset}},
         {{1500, kView}}},
        {"file order, words without events, comments",
         "<Seconds>\n<5, q>\n# <6, q>\n; <7, q>\n<8, go>\n<9, F2>\n\n<3, r>\n</seconds>",
         {{5, kReport}, {9, kView}, {3, kReset}},
         {}},
        {"lines outside a section are ignored", "<5, q>\n<seconds>\n<6, q>\n</seconds>\n<7, q>\n<100, f2>\n",
         {{6, kReport}},
         {}},
        {"closing tags in any case", "<SECONDS>\n<5,q>\n</SECONDS>\n<METERS>\n<100, f2>\n</METERS>\n<200, f2>\n",
         {{5, kReport}},
         {{100, kView}}},
        {"sections open again", "<seconds>\n<1, q>\n</seconds>\n<seconds>\n<2, r>\n</seconds>\n",
         {{1, kReport}, {2, kReset}},
         {}},
        {"a closing tag on an event line closes without the event", "<seconds>\n<5, q></seconds>\n<6, r>\n", {}, {}},
        {"carriage returns, blanks and tabs at line ends", "<seconds>\r\n<5, q> \t\r\n<6,r>\r\n</seconds>\r\n",
         {{5, kReport}, {6, kReset}},
         {}},
        {"no section", "<30, f2>\n", {}, {}},
        {"empty", "", {}, {}},
        {"a line stops at a zero byte", "<seconds>\n<5, q>\0<6, r>\n<7, f2>\n"s,
         {{5, kReport}, {7, kView}},
         {}},
        {"the tail of a long comment is dropped, not read as a line",
         "<seconds>\n# " + std::string(253, '-') + "<5, q>\n<6, r>\n",
         {{6, kReset}},
         {}},
        {"a long line keeps its first 255 characters",
         "<seconds>\n<7, f2>" + std::string(300, ' ') + "x\n<" + std::string(251, '0') + "8, q>\n",
         {{7, kView}},
         {}},
    };
    for (const Case& c : cases) {
        RaceScript script = RaceScript::Parse(c.text);
        EXPECT_EQ(events(script.m_SecondsEvents), c.seconds) << c.name;
        EXPECT_EQ(events(script.m_MetresEvents), c.metres) << c.name;
    }
}

TEST(RaceScript, LoadsTheFileOfTheStartFolder)
{
    testsupport::TempDir dir;
    dir.write("Scripts/Race.script", "<seconds>\r\n<5, q>\r\n<10, r>\r\n</seconds>\r\n");
    // Asks with a backslash and in lower case for what was written as Scripts/Race.script, so the
    // load must cope with both differences.
    RaceScript script = RaceScript::Load("scripts\\race.script");
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(events(script.m_SecondsEvents), (Events{{5, kReport}, {10, kReset}}));
    EXPECT_EQ(script.m_Problems, std::vector<std::string>{}) << "a sound script has nothing to say";
    EXPECT_TRUE(RaceScript::Load("missing.script").m_SecondsEvents.empty());
    // ASSERT rather than EXPECT, since the next check indexes the first problem.
    ASSERT_EQ(RaceScript::Load("missing.script").m_Problems.size(), 1u);
    // rfind from position 0 is a starts-with test; the rest of the message is left open.
    EXPECT_EQ(RaceScript::Load("missing.script").m_Problems[0].rfind("cannot be read: ", 0), 0u);
    EXPECT_TRUE(RaceScript::Load("Scripts").m_SecondsEvents.empty()); // a folder
    EXPECT_TRUE(RaceScript::Load(nullptr).m_SecondsEvents.empty());
}

TEST(RaceScript, AnEventIsDueOnceTheRoundedRaceTimeReachesIt)
{
    struct Case {
        uint32_t when;
        uint32_t raceMs;
        bool due;
    };
    // Time is rounded to the nearest second, halves up. For kMax, adding 500 ms in 32 bits would
    // wrap to 499 and give 0 s; the correct result is 4294967, so an event one second later cannot
    // fall due.
    const Case cases[] = {
        {0, 0, true},
        {5, 4499, false},
        {5, 4500, true}, // 4.5 s rounds up to 5
        {5, 5499, true},
        {10, 9499, false},
        {10, 9500, true},
        {4294967, kMax, true}, // 4294967.295 s: no overflow on the way
        {4294968, kMax, false},
        {kMax, kMax, false}, // a time beyond reach never comes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaceScript::Due({c.when, kView}, c.raceMs), c.due) << c.when << " s at " << c.raceMs << " ms";
    }
}

} // namespace
