// The names of what a ride saves: a file name of name parts and a tail fitted to the 255 bytes of
// one name, never cut inside a UTF-8 character, and the names of riders without one. The values
// are worked out by hand.

#include "app/racereport.h"
#include "app/savenames.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

std::tm annaSaved()
{
    std::tm t{};
    t.tm_year = 2008 - 1900;
    t.tm_mon = 3 - 1;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

// Well-formed UTF-8 from start to end (no sequence cut).
bool wholeUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

const std::string kEuro = "\xE2\x82\xAC"; // three bytes

std::string times(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

TEST(SaveNames, CutUtf8KeepsWholeCharacters)
{
    const struct {
        std::string text;
        size_t most;
        std::string kept;
    } cases[] = {
        {"Anna", 10, "Anna"},
        {"Anna", 2, "An"},
        {"Anna", 0, ""},
        {"a" + kEuro + "b", 4, "a" + kEuro},
        {"a" + kEuro + "b", 3, "a"}, // the euro sign does not fit whole
        {"a" + kEuro + "b", 2, "a"},
        {"Zo\xC3\xAB", 3, "Zo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutUtf8(c.text, c.most), c.kept) << c.text << " " << c.most;
}

TEST(SaveNames, TheLongestPartLosesItsEndUntilTheNameFits)
{
    const struct {
        std::vector<std::string> parts;
        std::string tail;
        size_t limit;
        std::string name;
    } cases[] = {
        {{"Anna", "Hills"}, ".3dp", 255, "Anna-Hills.3dp"},
        // 4 + 1 + 10 + 4 = 19 > 15: the course loses 4 bytes.
        {{"Anna", "HillsHills"}, ".3dp", 15, "Anna-HillsH.3dp"},
        // Equal lengths are cut in turn, the first of equals first: 6 + 1 + 6 + 4 = 17 > 13.
        {{"AnnaLe", "Hillsy"}, ".3dp", 13, "Anna-Hill.3dp"},
        // The tail stays whole even where nothing of the parts is left.
        {{"Anna", "Hills"}, ".3dp", 3, "-.3dp"},
        // A three-byte character is dropped whole: 1 + 1 + 3 * 3 + 4 = 15 > 13 leaves two of them.
        {{"A", times(kEuro, 3)}, ".3dp", 13, "A-" + times(kEuro, 2) + ".3dp"},
    };
    for (const auto& c : cases) {
        const std::string name = fitFileName(c.parts, "-", c.tail, c.limit);
        EXPECT_EQ(name, c.name);
        EXPECT_TRUE(wholeUtf8(name)) << name;
    }
}

// A course name of 254 bytes as a course holds it: the copy and the report keep the rider, the
// date and time and the extension, and fill the 255 bytes of a name exactly where whole characters
// allow.
TEST(SaveNames, NamedCopiesAndReportsFitOneFileName)
{
    const std::string stamp = "-2008-03-05-14-07-09";
    const struct {
        std::string course;
        int copy;
        std::string name;   // the named copy
        std::string report; // the report's file name
    } cases[] = {
        // "Anna-" (5) + 226 + stamp (20) + ".3dp" (4) = 255; with ".html" (5) 225 are left.
        {"Courses\\" + std::string(250, 'h') + ".3dc", 1, "Anna-" + std::string(226, 'h') + stamp + ".3dp",
         "Anna-" + std::string(225, 'h') + stamp + ".html"},
        // " (2)" takes 4 bytes more from the course.
        {std::string(250, 'h') + ".3dc", 2, "Anna-" + std::string(222, 'h') + stamp + " (2).3dp",
         "Anna-" + std::string(225, 'h') + stamp + ".html"},
        // 84 euro signs (252 bytes) and ".3dc": 226 bytes hold 75 whole ones (225), 225 hold 75.
        {times(kEuro, 84) + ".3dc", 1, "Anna-" + times(kEuro, 75) + stamp + ".3dp",
         "Anna-" + times(kEuro, 75) + stamp + ".html"},
        // A short name is left as it is.
        {"Hills.3dc", 1, "Anna-Hills" + stamp + ".3dp", "Anna-Hills.3dc" + stamp + ".html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = namedCopyName("Anna", c.course, annaSaved(), c.copy);
        EXPECT_EQ(copy, c.name);
        EXPECT_LE(copy.size(), kFileNameBytes);
        EXPECT_TRUE(wholeUtf8(copy));
        const std::string report = reportPath("Anna", c.course, annaSaved());
        EXPECT_EQ(report, ".\\reports\\" + c.report);
        EXPECT_LE(c.report.size(), kFileNameBytes);
        EXPECT_TRUE(wholeUtf8(report));
    }
}

// A name that would begin with "-" is taken for an option by every command-line tool.
TEST(SaveNames, NoFileNameBeginsWithADash)
{
    const struct {
        const char* rider;
        const char* begins;
    } cases[] = {{"", "Rider-RANDOM-"}, {"--all", "all-RANDOM-"}, {"../", "Rider-RANDOM-"}, {"A-b", "A-b-RANDOM-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(namedCopyName(c.rider, "", annaSaved()).rfind(c.begins, 0), 0u) << c.rider;
        EXPECT_EQ(reportPath(c.rider, "", annaSaved()).rfind(std::string(".\\reports\\") + c.begins, 0), 0u) << c.rider;
    }
}

TEST(SaveNames, ARiderWithoutANameGoesByItsSlot)
{
    EXPECT_EQ(unnamedRiderName(0), "Rider1");
    EXPECT_EQ(unnamedRiderName(1), "Rider2");
    const struct {
        const char* name;
        int slot;
        const char* kept;
    } cases[] = {{"", 0, "Rider1"}, {"", 1, "Rider2"}, {"  \t", 1, "Rider2"}, {"Anna", 1, "Anna"}, {" Bo", 0, " Bo"}};
    for (const auto& c : cases)
        EXPECT_EQ(riderNameOrSlot(c.name, c.slot), c.kept) << "'" << c.name << "'";
}

} // namespace
