// The performance file names and the HTML performance report: names from a fixed time, names
// that try to leave their folder, the report's sections, numbers and units, escaping, the summary's
// clean-up, the finish time, the options in pac.ini and a report that cannot be written.

#include "app/pelora.h"
#include "app/racereport.h"
#include "course/_course.h"
#include "foundation/paths.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/decoder.h"
#include "ride/riderdata.h"
#include "ride/user.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// A tm counts years from 1900 and months from 0, so 2008, 3, 5 is stored as 108, 2, 5. The value
// never passes through mktime: weekday, day of the year and the daylight flag stay 0, and code
// under test that read them would see those zeros.
std::tm localAt(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Month, day, minute and second have one digit each, so padding shows. The file names pad them
// all, "2008-03-05-14-07-09", while the page pads the time but not the date, "2008-3-5 14:07:09".
const std::tm kAnnaSaved = localAt(2008, 3, 5, 14, 7, 9);

// A ride with a distinct value in every field of the summary, so a row that reads the wrong
// field shows it.
ReportInput annaOnHills()
{
    // The options are left at their defaults, and the tests that need others change their own
    // copy. Many expected texts below are worked from these numbers, so changing one here means
    // working those rows out again.
    ReportInput in;
    in.rider.name = "Anna";
    in.rider.age = 34;
    in.rider.weightKg = 60.0f;
    in.rider.female = true;
    in.rider.lowerHr = 110;
    in.rider.upperHr = 175;

    in.course.name = "Courses\\Hills.3dc";
    // Three laps of 2500 m make the 7500 m that summary.meters holds too. A test that has to tell
    // the course's distance from the ridden one must change one of the two, as
    // OpenCourseAndRandomCourse does.
    in.course.lapLength = 2500.0f;
    in.course.laps = 3;
    in.course.closed = true;
    in.course.minGrade = -2.5f;
    in.course.avgGrade = 1.3f;
    in.course.maxGrade = 6.0f;
    in.course.minWind = 0.0f;
    in.course.avgWind = 8.0f;
    in.course.maxWind = 16.1f;
    in.course.climb = 123.4f;

    RideSummary& s = in.summary;
    // Averages such as 142.25 and 88.75 are held exactly in binary and lie halfway between two
    // printed decimals, so they pin down the rounding: ties go to the even digit, giving 142.2 and
    // 88.8.
    s.minHeartRate = 96.0f, s.peakHeartRate = 181.0f, s.avgHeartRate = 142.25f;
    s.minCadence = 60.5f, s.peakCadence = 112.0f, s.avgCadence = 88.75f;
    // Speeds are in metres per second; the report turns 5, 10 and 15 into km/h or mph.
    s.minSpeed = 5.0f, s.peakSpeed = 15.0f, s.avgSpeed = 10.0f;
    s.minHeartIndex = 1.0f, s.maxHeartIndex = 3.0f, s.avgHeartIndex = 2.0f;
    s.minWattsPerKg = 0.5f, s.maxWattsPerKg = 7.25f, s.avgWattsPerKg = 3.5f;
    s.minPower = 30.0f, s.peakPower = 435.0f, s.avgPower = 210.5f;
    s.minSplitLeft = 44.0f, s.maxSplitLeft = 56.0f, s.avgSplitLeft = 50.5f;
    s.minSplitRight = 43.0f, s.maxSplitRight = 57.0f, s.avgSplitRight = 49.5f;
    s.minTorqline = 61.0f, s.maxTorqline = 92.0f, s.avgTorqline = 77.5f;
    s.minTorqlineLeft = 62.0f, s.maxTorqlineLeft = 93.0f, s.avgTorqlineLeft = 78.5f;
    s.minTorqlineRight = 63.0f, s.maxTorqlineRight = 94.0f, s.avgTorqlineRight = 79.5f;
    s.minAtaLeft = 71.0f, s.maxAtaLeft = 104.0f, s.avgAtaLeft = 88.5f;
    s.minAtaRight = 72.0f, s.maxAtaRight = 105.0f, s.avgAtaRight = 89.5f;
    s.calories = 301.25f;
    s.meters = 7500.0f;
    s.timeMs = 1500000;

    in.metric = true;
    in.when = kAnnaSaved;
    in.finishTime = "00:25:00.00";
    return in;
}

// ---- Reading the report back.

std::string collapse(std::string text)
{
    // The search starts at the front again after each replacement. It ends because every pass
    // makes the text five characters shorter and a blank can't form a new "&nbsp;". Other
    // references, such as "&lt;", stay as written, so the tests can see the escaping in a cell's
    // text.
    for (size_t at; (at = text.find("&nbsp;")) != std::string::npos;)
        text.replace(at, 6, " ");
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        // A blank is dropped at the very start or after another blank, so "Rider\nData" and "Rider
        // Data" both read "Rider Data".
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    // The loop above leaves at most one blank at the end; this removes it.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The text of markup without its tags, blanks collapsed, "&nbsp;" read as a blank.
std::string textOf(std::string_view html)
{
    // A tag leaves nothing in its place, so words parted by just a "<br>" run together. The scan
    // relies on "<" and ">" being escaped in texts and attribute values; a bare one would switch
    // the state at the wrong spot.
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return collapse(text);
}

using Cells = std::vector<std::string>;

// Every table row of the report as the texts of its cells.
std::vector<Cells> rowsOf(const std::string& html)
{
    // Rows are found by the literal "<tr>", so a row tag with an attribute would be missed, and a
    // row ends at the first "</tr>", so tables must not nest. Cells are found by "<td" and may
    // carry attributes such as a width.
    std::vector<Cells> rows;
    for (size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) {
        const size_t end = html.find("</tr>", at);
        // Without a closing tag, end is npos and the length becomes huge; substr then cuts it to
        // what is left of the page.
        const std::string rowText = html.substr(at, end - at);
        Cells cells;
        for (size_t c = rowText.find("<td"); c != std::string::npos; c = rowText.find("<td", c + 1)) {
            // The text starts behind the ">" of the cell's own tag, so <td
            // width="179">Athlete:</td> gives "Athlete:". An empty cell is kept as "", which lets
            // the expected rows check the number of columns.
            const size_t open = rowText.find('>', c) + 1;
            cells.push_back(textOf(rowText.substr(open, rowText.find("</td>", open) - open)));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The row whose first cell reads the label; empty when there is none.
Cells rowStartingWith(const std::string& html, const std::string& label)
{
    for (const Cells& row : rowsOf(html)) {
        // The whole cell has to match, so "Watts" does not find the row "Watts Per KiloGram". With
        // several matches the first row in the page wins.
        if (!row.empty() && row.front() == label)
            return row;
    }
    return {};
}

// The row holding a cell that reads the text; empty when there is none.
Cells rowHolding(const std::string& html, const std::string& text)
{
    // This suits rows whose telling cell is not the first, such as the one with "Avg Wind: 8.0
    // kph" in the middle. The empty result doubles as the way to expect that a text is absent.
    for (const Cells& row : rowsOf(html)) {
        for (const std::string& cell : row) {
            if (cell == text)
                return row;
        }
    }
    return {};
}

// A small well-formedness check: tags open and close in order (the void elements br, hr, img
// and meta excepted), attribute values are quoted and hold no quote or "<", every "&" starts a
// character reference, and no "<" or ">" stands alone in the text. Empty when sound.
std::string wellFormedProblem(const std::string& html)
{
    // Names are lowercased before they are looked up here. These elements are never pushed on the
    // stack of open ones, so a closing "</br>" is reported as not matching.
    static const std::set<std::string> kVoid = {"br", "hr", "img", "meta"};
    std::vector<std::string> open;
    size_t i = 0;
    const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    while (i < html.size()) {
        const char c = html[i];
        // The tag branch below consumes its own ">", so one met here stands in the text.
        if (c == '>')
            return "a lone '>' at " + std::to_string(i);
        if (c == '&') {
            size_t j = i + 1;
            // A numeric reference needs at least one digit after "#" or "#x". For "&#39;" digits
            // points at the 3 and j stops at the ";"; for "&#;" j never moves and the reference
            // counts as empty.
            if (j < html.size() && html[j] == '#') {
                ++j;
                const bool hex = j < html.size() && html[j] == 'x';
                j += hex;
                const size_t digits = j;
                while (j < html.size() && (hex ? std::isxdigit(static_cast<unsigned char>(html[j]))
                                               : std::isdigit(static_cast<unsigned char>(html[j]))))
                    ++j;
                if (j == digits)
                    return "an empty character reference at " + std::to_string(i);
            } else {
                // Names are read as letters alone, which covers references like "&nbsp;" and
                // "&quot;". One with a digit in it, such as "&frac12;", would stop at the 1 and be
                // reported as unterminated.
                while (j < html.size() && std::isalpha(static_cast<unsigned char>(html[j])))
                    ++j;
                if (j == i + 1)
                    return "a lone '&' at " + std::to_string(i);
            }
            if (j >= html.size() || html[j] != ';')
                return "an unterminated reference at " + std::to_string(i);
            i = j + 1;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        // The bool adds 1 for a closing tag, which steps over its "/".
        size_t j = i + 1 + closing;
        const size_t nameStart = j;
        while (j < html.size() && isName(html[j]))
            ++j;
        std::string name = html.substr(nameStart, j - nameStart);
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // No letter, digit or hyphen follows the "<". This also refuses comments and a doctype,
        // since "!" is not a name character.
        if (name.empty())
            return "a lone '<' at " + std::to_string(i);
        // Attributes: name="value" pairs.
        while (j < html.size() && html[j] != '>') {
            // A space is the one separator accepted between attributes. A line break or a "/"
            // inside a tag falls through to the check below, so "<br/>" is a problem here while
            // "<br>" is not.
            if (html[j] == ' ') {
                ++j;
                continue;
            }
            const size_t attribute = j;
            while (j < html.size() && isName(html[j]))
                ++j;
            if (j == attribute || closing || j + 1 >= html.size() || html[j] != '=' || html[j + 1] != '"')
                return "a bad attribute in <" + name + "> at " + std::to_string(attribute);
            const size_t value = j + 2;
            const size_t quote = html.find('"', value);
            // npos is the largest value there is, so when no "<" follows at all, the comparison is
            // false and the value passes.
            if (quote == std::string::npos || html.find('<', value) < quote)
                return "an unclosed attribute value in <" + name + ">";
            // The value goes through the same check for a lone ">" and for references. It holds no
            // "<" at this point, so the inner call can't meet a tag and the recursion goes one
            // level deep. Positions in its message count from the start of the value.
            const std::string problem = wellFormedProblem(html.substr(value, quote - value));
            if (!problem.empty())
                return "in an attribute of <" + name + ">: " + problem;
            j = quote + 1;
        }
        if (j >= html.size())
            return "an unclosed tag <" + name;
        if (closing) {
            // Elements must close in the reverse order of opening: "<b><i></b>" fails because the
            // innermost open element is i. A closing tag with nothing open is caught by the same
            // test.
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes <" + (open.empty() ? std::string("nothing") : open.back()) + ">";
            open.pop_back();
        } else if (!kVoid.count(name)) {
            open.push_back(name);
        }
        i = j + 1;
    }
    // Whatever is still on the stack was opened and never closed; the innermost is named.
    if (!open.empty())
        return "<" + open.back() + "> is never closed";
    return {};
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string folderOf(const std::string& path)
{
    // Just "/" counts as a separator, so callers resolve a path with backslashes first. A path
    // without "/" comes back whole.
    return path.substr(0, path.rfind('/'));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

TEST(ReportNames, FromTheRiderTheCourseAndTheLocalTime)
{
    struct Case {
        const char* rider;
        const char* course;
        std::tm when;
        const char* copy;
        const char* report;
    };
    // The two names treat the course differently. The performance copy drops the extension and
    // adds its own, "Hills" plus ".3dp", while the report keeps it, "Hills.3dc" plus the time and
    // ".html". The copy is a bare name; the report's path starts with its folder, spelled with
    // backslashes.
    const Case cases[] = {
        // The course loaded from Hills.3dc in the Courses folder.
        {"Anna", "Courses\\Hills.3dc", kAnnaSaved, "Anna-Hills-2008-03-05-14-07-09.3dp",
         ".\\reports\\Anna-Hills.3dc-2008-03-05-14-07-09.html"},
        {"Anna", "Hills.3dc", kAnnaSaved, "Anna-Hills-2008-03-05-14-07-09.3dp",
         ".\\reports\\Anna-Hills.3dc-2008-03-05-14-07-09.html"},
        // A course built in the editor and never named.
        {"Anna", "", kAnnaSaved, "Anna-RANDOM-2008-03-05-14-07-09.3dp",
         ".\\reports\\Anna-RANDOM-2008-03-05-14-07-09.html"},
        // Only the last extension goes; blanks stay; a path in the other spelling loses its folder.
        {"Bert Meyer", "/home/bert/Courses/Two.Hills.3dc", localAt(2011, 12, 31, 23, 59, 58),
         "Bert Meyer-Two.Hills-2011-12-31-23-59-58.3dp",
         ".\\reports\\Bert Meyer-Two.Hills.3dc-2011-12-31-23-59-58.html"},
        {"Carl", "Courses\\NoExtension", localAt(1999, 1, 2, 0, 0, 0), "Carl-NoExtension-1999-01-02-00-00-00.3dp",
         ".\\reports\\Carl-NoExtension-1999-01-02-00-00-00.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namedCopyName(c.rider, c.course, c.when), c.copy) << c.course;
        EXPECT_EQ(reportPath(c.rider, c.course, c.when), c.report) << c.course;
    }
}

TEST(ReportNames, TheLastPerformances)
{
    // Index 0 is the last performance and has no number in its name; index 1 is called 2.
    EXPECT_STREQ(lastPerformanceName(0), "lastperf.3dp");
    EXPECT_STREQ(lastPerformanceName(1), "lastperf2.3dp");
}

TEST(ReportNames, NamePartsLoseSeparatorsControlCharactersAndDoubleDots)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    // The results fit separators and control characters going first and pairs of dots after them.
    // "../../etc/passwd" becomes "....etcpasswd" and then "etcpasswd"; "..." loses one pair and
    // keeps a dot. Of a terminal sequence just the escape byte goes, so "[31m" stays.
    const Case cases[] = {
        {"Anna Lee", "Anna Lee"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\x", "x"},
        {"a/b\\c", "abc"},
        {"a..b", "ab"},
        {"...", "."},
        {".../", "."},
        {"./.", ""}, // loses its "/" and then the ".." that forms
        {"Anna\n\r\t\x01\x1b[31m\x7f", "Anna[31m"},
        {"<script>", "<script>"}, // harmless in a file name; escaped in the report
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanNamePart(c.given), c.kept) << c.given;
}

TEST(ReportNames, HostileNamesStayInTheirFolders)
{
    // The temporary directory has to exist before the folders are set up, since the resolved paths
    // below are expected to lie inside it.
    TempDir dir;
    setProgramFolders();
    platform::sys::makeDirectory(dir.file("Rider Performance"));
    platform::sys::makeDirectory(dir.file("reports"));
    const std::string performances = dir.file("Rider Performance");
    const std::string reports = dir.file("reports");

    // Six riders and six courses give 36 pairs. They mix both separator spellings, absolute paths,
    // bare "..", a line break and the empty name, so a part that is harmless alone also meets a
    // harmful neighbour.
    const char* riders[] = {"../../escape", "..\\..\\escape", "<script>alert(1)</script>", "/abs/olute", "..",
                            "a\nb"};
    const char* courses[] = {"../../../../tmp/evil.3dc", "Courses\\..\\..\\evil.3dc", "..", "Courses\\..", "",
                             "x/../../y.3dc"};
    for (const char* rider : riders) {
        for (const char* course : courses) {
            const std::string copy = namedCopyName(rider, course, kAnnaSaved);
            // The bare name is checked first as text, then by where it leads. The second check
            // goes through the same path functions the program has and compares the folder alone,
            // so it holds whatever name is left.
            EXPECT_EQ(copy.find_first_of("/\\\n"), std::string::npos) << copy;
            EXPECT_EQ(copy.find(".."), std::string::npos) << copy;
            std::string spelled;
            resolveCoursePath(copy, spelled);
            EXPECT_EQ(folderOf(platform::sys::resolvePath(spelled)), performances) << rider << " / " << course;

            const std::string report = reportPath(rider, course, kAnnaSaved);
            // The report's own folder prefix contains backslashes, so it is cut off before looking
            // for separators. The rfind with position 0 below is a starts-with test for that
            // prefix.
            const std::string name = report.substr(std::string(".\\reports\\").size());
            EXPECT_EQ(report.rfind(".\\reports\\", 0), 0u) << report;
            EXPECT_EQ(name.find_first_of("/\\\n"), std::string::npos) << report;
            EXPECT_EQ(name.find(".."), std::string::npos) << report;
            EXPECT_EQ(folderOf(platform::sys::resolvePath(report)), reports) << rider << " / " << course;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The report's content

TEST(ReportHtml, SectionsInOrder)
{
    const std::string html = reportHtml(annaOnHills());
    // The marks are raw markup, not collapsed text, so a line break and "&nbsp;" are told apart:
    // "Rider\nData" against "Course&nbsp;Data". Changing the white space the report writes means
    // changing the marks too.
    const char* marks[] = {
        "<html>\n<head>\n",
        "<meta http-equiv=\"Content-Language\" content=\"en-us\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">",
        "<title>PERFORMANCE REPORT Race Report</title>",
        "</head>\n<body>\n",
        "src=\"tourlogosmall.jpg\"",
        "<b>PERFORMANCE REPORT<br>Race Report</b>",
        "Date/Time: 2008-3-5 14:07:09",
        "<hr align=\"left\" width=\"650\">",
        "<b>Rider\nData</b>",
        "Athlete:",
        "<b>Course&nbsp;Data</b>",
        "Min Grade:",
        "Total&nbsp;Kilometers&nbsp;Ridden:&nbsp;7.50",
        "<b>Performance&nbsp;Statistics</b>",
        "Lap&nbsp;Avg:&nbsp;None",
        "Finish&nbsp;Time:&nbsp;00:25:00.00",
        "<table border=\"1\" cellspacing=\"1\" width=\"650\">\n</table>", // the empty table
        "<b>Item</b>",
        "Right ATA",
        "<br>\n<table border=\"0\" cellspacing=\"1\" cellpadding=\"0\" width=\"650\">",
        "src=\"aboutyou.jpg\" align=\"left\"",
        "src=\"URLlogosmall.jpg\" align=\"right\"",
        "</body></html>",
    };
    size_t from = 0;
    for (const char* mark : marks) {
        const size_t at = html.find(mark, from);
        // A missing mark ends the test at once, because the later searches would start from a
        // position that means nothing. Each search starts one character after the previous match
        // began, so marks may touch or overlap but not change places.
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << mark;
        from = at + 1;
    }
    // The last closing tags plus one line break must be the very end of the page.
    EXPECT_EQ(html.rfind("</body></html>"), html.size() - std::string("</body></html>\n").size());
    EXPECT_EQ(html.rfind("<html>", 0), 0u);
    // Every table is 650 wide, with the Part's borders and spacing.
    for (size_t at = html.find("<table "); at != std::string::npos; at = html.find("<table ", at + 1))
        EXPECT_NE(html.substr(at, html.find('>', at) - at).find(" width=\"650\""), std::string::npos) << at;
    // The two bordered tables are the empty one and the statistics.
    EXPECT_EQ(countOf(html, "<table border=\"1\" cellspacing=\"1\" width=\"650\">"), 2u);
    EXPECT_EQ(wellFormedProblem(html), "");
}

TEST(ReportHtml, RiderCourseAndTotals)
{
    const std::string html = reportHtml(annaOnHills());
    // The distance is 2500 m x 3 = 7.50 KM. The climb of 123.4 m prints without decimals as 123,
    // and 301.25 calories, an exact tie, print as 301.2. Empty strings stand for the empty cells
    // that keep each row three columns wide.
    const std::vector<Cells> expected = {
        {"Athlete:", "Anna", ""},
        {"Age: 34", "Weight: 60", "Gender: F"},
        {"HR Limits", "Lower: 110", "Upper: 175"},
        {"", "Course Data", ""},
        {"Name: Courses\\Hills.3dc", "Distance: 7.50 KM", ""},
        {"Units: Metric", "Laps: 3", "Lap Length: 2500.00 meters"},
        {"Min Grade: -2.5%", "Avg Grade: 1.3%", "Max Grade: 6.0%"},
        {"Min Wind: 0.0 kph", "Avg Wind: 8.0 kph", "Max Wind: 16.1 kph"},
        {"", "Total Climbing Meters: 123", ""},
        {"Total Kilometers Ridden: 7.50", "Performance Statistics", "Lap Avg: None"},
        {"Finish Time: 00:25:00.00", "", "Calories: 301.2"},
    };
    const std::vector<Cells> rows = rowsOf(html);
    for (const Cells& row : expected) {
        // A row may stand anywhere in the page and other rows are allowed; order is the business
        // of SectionsInOrder.
        bool found = false;
        for (const Cells& r : rows)
            found = found || r == row;
        EXPECT_TRUE(found) << "no row " << ::testing::PrintToString(row);
    }
    EXPECT_EQ(rowHolding(html, "Rider Data").size(), 3u);
    // The widths of the rider's, the course's, the grade and the totals' columns.
    for (const char* cell : {"<td width=\"179\">", "<td width=\"264\">", "<td width=\"228\">", "<td width=\"173\">",
                             "<td width=\"169\">", "<td width=\"165\">", "<td width=\"193\">", "<td width=\"203\">",
                             "<td width=\"152\">"})
        EXPECT_NE(html.find(cell), std::string::npos) << cell;
}

TEST(ReportHtml, StatisticsRows)
{
    ReportInput in = annaOnHills();
    const std::string html = reportHtml(in);
    // Speeds are converted from metres per second: 5 x 3.6 = 18.0, 10 x 3.6 = 36.0 and 15 x 3.6 =
    // 54.0. The columns run minimum, average, maximum. Heart rate extremes print as whole numbers
    // while the average keeps a decimal.
    const std::vector<Cells> expected = {
        {"Item", "Min", "Avg", "Max"},
        {"Watts", "30.0", "210.5", "435.0"},
        {"Watts Per KiloGram", "0.5", "3.5", "7.2"}, // 7.25 is held exactly: printf rounds it to even
        {"Heart Rate", "96", "142.2", "181"},
        {"KPH", "18.0", "36.0", "54.0"},
        {"RPM", "60.5", "88.8", "112.0"},
        {"Overall Torqline", "61.0", "77.5", "92.0"},
        {"Left Torqline", "62.0", "78.5", "93.0"},
        {"Right Torqline", "63.0", "79.5", "94.0"},
        {"Power Split Left", "44.0", "50.5", "56.0"},
        {"Power Split Right", "43.0", "49.5", "57.0"},
        {"Left ATA", "71.0", "88.5", "104.0"}, // the left average torque angle: min, avg, max
        {"Right ATA", "72.0", "89.5", "105.0"},
    };
    const std::vector<Cells> rows = rowsOf(html);
    // The statistics table is the last rows but the logos': in this order.
    auto first = std::find(rows.begin(), rows.end(), expected.front());
    // Both assertions must stop the test, since the loop dereferences first and steps on by as
    // many rows as are expected; without them it could read past the end of the vector.
    ASSERT_NE(first, rows.end());
    ASSERT_GE(rows.end() - first, static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(*(first + static_cast<long>(i)), expected[i]);
}

TEST(ReportHtml, DisplayUnits)
{
    struct Case {
        const char* label;    // the first cell of the row, or a cell of it
        // An empty list means that no cell of that page reads the label. "KPH" must therefore be
        // missing from the English page and "MPH" from the metric one, which catches a row that
        // ignores the switch.
        Cells metric, english;
    };
    // Hand-worked: 60 kg x 2.2046 = 132.3 lb; 7500 m = 4.660 miles; 2500 m = 8202.10 ft;
    // 8 and 16.1 km/h x 0.62137 = 4.97 and 10.00 mph; 123.4 m = 404.9 ft; 5, 10 and 15 m/s are
    // 18, 36 and 54 km/h or 11.18, 22.37 and 33.55 mph.
    const Case cases[] = {
        {"Age: 34", {"Age: 34", "Weight: 60", "Gender: F"}, {"Age: 34", "Weight: 132", "Gender: F"}},
        {"Name: Courses\\Hills.3dc",
         {"Name: Courses\\Hills.3dc", "Distance: 7.50 KM", ""},
         {"Name: Courses\\Hills.3dc", "Distance: 4.66 Miles", ""}},
        // The units word names the units of the figures beside it.
        {"Laps: 3",
         {"Units: Metric", "Laps: 3", "Lap Length: 2500.00 meters"},
         {"Units: English", "Laps: 3", "Lap Length: 8202.10 feet"}},
        {"Avg Grade: 1.3%",
         {"Min Grade: -2.5%", "Avg Grade: 1.3%", "Max Grade: 6.0%"},
         {"Min Grade: -2.5%", "Avg Grade: 1.3%", "Max Grade: 6.0%"}},
        {"Avg Wind: 8.0 kph", {"Min Wind: 0.0 kph", "Avg Wind: 8.0 kph", "Max Wind: 16.1 kph"}, {}},
        {"Avg Wind: 5.0 mph", {}, {"Min Wind 0.0 mph", "Avg Wind: 5.0 mph", "Max Wind: 10.0 mph"}},
        {"Total Climbing Meters: 123", {"", "Total Climbing Meters: 123", ""}, {}},
        {"Total Climbing Feet: 405", {}, {"", "Total Climbing Feet: 405", ""}},
        {"Performance Statistics",
         {"Total Kilometers Ridden: 7.50", "Performance Statistics", "Lap Avg: None"},
         {"Total Miles Ridden: 4.66", "Performance Statistics", "Lap Avg: None"}},
        {"KPH", {"KPH", "18.0", "36.0", "54.0"}, {}},
        {"MPH", {}, {"MPH", "11.2", "22.4", "33.6"}},
    };
    // Both pages come from the same input and differ in the metric flag alone, so the flag changes
    // the display while the stored values stay in metres, kilograms and metres per second.
    ReportInput in = annaOnHills();
    in.metric = true;
    const std::string metric = reportHtml(in);
    in.metric = false;
    const std::string english = reportHtml(in);
    for (const Case& c : cases) {
        EXPECT_EQ(rowHolding(metric, c.label), c.metric) << c.label;
        EXPECT_EQ(rowHolding(english, c.label), c.english) << c.label;
    }
}

TEST(ReportHtml, OpenCourseAndRandomCourse)
{
    // An open course shows 0 laps and a lap length of 0, although its lap count is 1. The distance
    // is still lap length times laps, 2500 m x 1 = 2.50 KM or 1.55 miles. The ridden distance in
    // the summary stays 7500 m, so a row that read it by mistake would show 7.50.
    ReportInput in = annaOnHills();
    in.course.closed = false;
    in.course.laps = 1;
    in.course.name.clear();
    std::string html = reportHtml(in);
    EXPECT_EQ(rowHolding(html, "Laps: 0"), (Cells{"Units: Metric", "Laps: 0", "Lap Length: 0.0 meters"}));
    EXPECT_EQ(rowHolding(html, "Name: RANDOM"), (Cells{"Name: RANDOM", "Distance: 2.50 KM", ""}));
    in.metric = false;
    html = reportHtml(in);
    EXPECT_EQ(rowHolding(html, "Laps: 0"), (Cells{"Units: English", "Laps: 0", "Lap Length: 0.0 feet"}));
    EXPECT_EQ(rowHolding(html, "Name: RANDOM"), (Cells{"Name: RANDOM", "Distance: 1.55 Miles", ""}));
}

TEST(ReportHtml, LogosAndRiderInfoSwitches)
{
    ReportInput in = annaOnHills();
    in.options.upperLeftLogo = "up.png";
    in.options.lowerLeftLogo = "left.png";
    in.options.lowerRightLogo = "right.png";
    std::string html = reportHtml(in);
    ASSERT_EQ(countOf(html, "<img "), 3u);
    // The upper logo has a fixed size in its tag, the two lower ones have none. Attribute order
    // matters here, as the whole tag is compared as text.
    const size_t up = html.find("<img border=\"0\" src=\"up.png\" align=\"left\" width=\"200\" height=\"90\">");
    const size_t left = html.find("<img border=\"0\" src=\"left.png\" align=\"left\">");
    const size_t right = html.find("<img border=\"0\" src=\"right.png\" align=\"right\">");
    EXPECT_NE(up, std::string::npos);
    EXPECT_LT(up, left);
    EXPECT_LT(left, right);
    EXPECT_LT(html.find("Right ATA"), left) << "the lower logos come after the statistics";

    // Switching the logos off also removes the table around the lower two, which leaves 7 tables
    // instead of 8.
    in.options.logos = false;
    html = reportHtml(in);
    EXPECT_EQ(html.find("<img"), std::string::npos) << "no image at all";
    EXPECT_EQ(html.find(".png"), std::string::npos);
    EXPECT_EQ(countOf(html, "<table "), 7u) << "title, rider, course, grades, totals, empty and statistics";
    EXPECT_EQ(wellFormedProblem(html), "");

    // The logos are still off from the step above. The rider's name must vanish from the whole
    // page, so no other section may print it, the title included.
    in.options.showRiderInfo = false;
    html = reportHtml(in);
    EXPECT_EQ(html.find("Athlete:"), std::string::npos);
    EXPECT_EQ(html.find("Rider\nData"), std::string::npos);
    EXPECT_EQ(html.find("Anna"), std::string::npos);
    EXPECT_EQ(countOf(html, "<hr "), 2u) << "the course's and the totals' rules remain";
    EXPECT_EQ(wellFormedProblem(html), "");
}

TEST(ReportHtml, OutsideTextsAreEscaped)
{
    // Each text that reaches the page from outside carries markup of its own: rider, course,
    // title, three logo names and the finish time. A field written without escaping leaves a raw
    // tag or quote that one of the checks below finds.
    ReportInput in = annaOnHills();
    in.rider.name = "../<script>alert('x')</script>";
    in.course.name = "Courses\\Tom & Jerry's <b>.3dc";
    in.options.title = "A \"quoted\" </title><script>";
    // Unescaped, the quote would end the src value and the rest would become an attribute of its
    // own. With "&quot;" it stays inside the value, which is why the search below looks for
    // onerror= followed by a real quote.
    in.options.upperLeftLogo = "x\" onerror=\"alert(1).jpg";
    in.options.lowerLeftLogo = "<img>";
    in.options.lowerRightLogo = "a&b.jpg";
    in.finishTime = "<i>";
    const std::string html = reportHtml(in);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("onerror=\""), std::string::npos);
    // The cell still shows the references because textOf turns back nothing but "&nbsp;".
    EXPECT_EQ(rowStartingWith(html, "Athlete:"),
              (Cells{"Athlete:", "../&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", ""}));
    EXPECT_NE(html.find("Name: Courses\\Tom &amp; Jerry&#39;s &lt;b&gt;.3dc"), std::string::npos);
    EXPECT_NE(html.find("<title>PERFORMANCE REPORT A &quot;quoted&quot; &lt;/title&gt;&lt;script&gt;</title>"),
              std::string::npos);
    EXPECT_NE(html.find("src=\"x&quot; onerror=&quot;alert(1).jpg\""), std::string::npos);
    EXPECT_NE(html.find("src=\"&lt;img&gt;\""), std::string::npos);
    EXPECT_NE(html.find("src=\"a&amp;b.jpg\""), std::string::npos);
    // The logo named "<img>" must not count as a fourth image.
    EXPECT_EQ(countOf(html, "<img "), 3u);
    EXPECT_EQ(wellFormedProblem(html), "");
}

TEST(ReportHtml, EscapingTable)
{
    struct Case {
        const char* given;
        const char* written;
    };
    // A valid sequence becomes its decimal code point: C3 AB is 3 x 64 + 43 = 235, and E2 82 AC is
    // 2 x 4096 + 2 x 64 + 44 = 8364. Bytes that form no valid sequence pass unchanged, which suits
    // the page's windows-1252 charset. The literal is split after \x7f because the following "c"
    // would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"plain text 1.5", "plain text 1.5"},
        {"a&b", "a&amp;b"},
        {"<>\"'", "&lt;&gt;&quot;&#39;"},
        {"a\tb\r\n\x01\x7f" "c", "abc"},      // control characters are dropped
        {"Zo\xC3\xAB", "Zo&#235;"},           // UTF-8 beyond ASCII as references
        {"\xE2\x82\xAC", "&#8364;"},
        {"\xF0\x9F\x9A\xB4", "&#128692;"},
        {"\xC2\x85", ""},                     // a C1 control character
        {"caf\xE9", "caf\xE9"},               // a lone byte stays a Windows-1252 character
        {"\xC0\xAF", "\xC0\xAF"},             // an overlong form is no UTF-8
        {"\xE0\x80\xAF", "\xE0\x80\xAF"},
        {"\xF0\x80\x80\xAF", "\xF0\x80\x80\xAF"},
        {"\xED\xA0\x80", "\xED\xA0\x80"},     // nor is a surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"}, // nor anything beyond U+10FFFF
        {"\xE2\x82", "\xE2\x82"},             // a cut sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlEscape(c.given), c.written) << ::testing::PrintToString(std::string(c.given));
    ReportInput in = annaOnHills();
    in.rider.name = "Zo\xC3\xAB";
    EXPECT_EQ(rowStartingWith(reportHtml(in), "Athlete:"), (Cells{"Athlete:", "Zo&#235;", ""}));
}

// ---------------------------------------------------------------------------------------------
// The summary and the finish time

TEST(ReportSummary, MinimaWithoutSamplesAndBadWattsPerKilogramBecomeZero)
{
    // The list holds the address of all thirteen minima, so one loop can put each into its state
    // before any sample. A minimum added to the summary belongs in this list and in the matching
    // one below.
    RideSummary never{};
    float* minima[] = {&never.minHeartRate, &never.minCadence, &never.minSpeed, &never.minHeartIndex,
                       &never.minWattsPerKg, &never.minPower, &never.minSplitLeft, &never.minSplitRight,
                       &never.minTorqline, &never.minTorqlineLeft, &never.minTorqlineRight, &never.minAtaLeft,
                       &never.minAtaRight};
    for (float* m : minima)
        *m = FLT_MAX;
    // The integer maximum has no exact float and becomes 2147483648, which is far above the limit
    // of 1000000 and so is cleaned like FLT_MAX.
    never.minAtaLeft = static_cast<float>(2147483647); // the integer minimum before a sample
    never.peakPower = -FLT_MAX;                           // maxima other than watts per kg stay
    never.maxWattsPerKg = -FLT_MAX;
    // NaN compares false with everything, so a simple "less than 0" check would let it through; it
    // needs a test of its own.
    never.avgWattsPerKg = std::numeric_limits<float>::quiet_NaN();
    const RideSummary clean = cleanedSummary(never);
    // The order is the same as in minima, so the index in a failure message names the same field
    // in both lists.
    const float* cleaned[] = {&clean.minHeartRate, &clean.minCadence, &clean.minSpeed, &clean.minHeartIndex,
                              &clean.minWattsPerKg, &clean.minPower, &clean.minSplitLeft, &clean.minSplitRight,
                              &clean.minTorqline, &clean.minTorqlineLeft, &clean.minTorqlineRight,
                              &clean.minAtaLeft, &clean.minAtaRight};
    for (size_t i = 0; i < std::size(cleaned); ++i)
        EXPECT_EQ(*cleaned[i], 0.0f) << "minimum " << i;
    EXPECT_EQ(clean.peakPower, -FLT_MAX);
    EXPECT_EQ(clean.maxWattsPerKg, 0.0f);
    EXPECT_EQ(clean.avgWattsPerKg, 0.0f);

    // Both ends of the limits.
    struct Case {
        // Each case drives two separate rules: one value goes into a minimum, the other into both
        // the highest and the average watts per kilogram.
        float minimum, expectedMinimum;
        float wattsPerKg, expectedWattsPerKg;
    };
    // 1000000 is kept, and 1000000.0625, the next float above it, becomes 0. There is no lower
    // limit for a minimum: -5 stays. Watts per kilogram turn to 0 when negative or not finite, and
    // 3.25 passes.
    const Case cases[] = {
        {1000000.0f, 1000000.0f, 0.0f, 0.0f},
        {1000000.0625f, 0.0f, -0.0001f, 0.0f},
        {-5.0f, -5.0f, std::numeric_limits<float>::infinity(), 0.0f},
        {12.5f, 12.5f, -std::numeric_limits<float>::infinity(), 0.0f},
        {0.0f, 0.0f, 3.25f, 3.25f},
    };
    for (const Case& c : cases) {
        RideSummary s{};
        s.minPower = c.minimum;
        s.maxWattsPerKg = c.wattsPerKg;
        s.avgWattsPerKg = c.wattsPerKg;
        const RideSummary r = cleanedSummary(s);
        EXPECT_EQ(r.minPower, c.expectedMinimum) << c.minimum;
        EXPECT_EQ(r.maxWattsPerKg, c.expectedWattsPerKg) << c.wattsPerKg;
        EXPECT_EQ(r.avgWattsPerKg, c.expectedWattsPerKg) << c.wattsPerKg;
    }

    // The report prints the cleaned values.
    ReportInput in = annaOnHills();
    // The raw summary is handed over on purpose: reportHtml has to clean it itself, so callers
    // need not call cleanedSummary first.
    in.summary.minPower = FLT_MAX;
    in.summary.maxWattsPerKg = std::numeric_limits<float>::quiet_NaN();
    const std::string html = reportHtml(in);
    EXPECT_EQ(rowStartingWith(html, "Watts"), (Cells{"Watts", "0.0", "210.5", "435.0"}));
    EXPECT_EQ(rowStartingWith(html, "Watts Per KiloGram"), (Cells{"Watts Per KiloGram", "0.5", "3.5", "0.0"}));
}

// A perfectly even stroke gives Torqline 100, a 50/50 split and its torque at 90 degrees on every
// sample: the extremes beside those averages are the same values, never 0.
TEST(ReportSummary, AnEvenStrokeShowsTheValuesItHad)
{
    TempDir dir; // the decoder's log
    User user;
    Decoder decoder{48, nullptr, &user, 0};
    // The Torqline averages are set by hand; the loop below supplies the samples. The averages of
    // split and torque angle are not set here, so they have to come out of the five equal samples.
    decoder.m_AvgTorqline = decoder.m_AvgTorqlineLeft = decoder.m_AvgTorqlineRight = 100.0f;
    for (int i = 0; i < 5; ++i) {
        decoder.m_Watts = 200.0f;
        decoder.m_Speed = 20.0f;
        decoder.m_Rpm = 90.0f;
        decoder.m_Torqline = decoder.m_TorqlineLeft = decoder.m_TorqlineRight = 100.0f;
        decoder.m_SplitLeft = decoder.m_SplitRight = 50.0f;
        decoder.m_AtaLeft = decoder.m_AtaRight = 90;
        decoder.AccumulateStats();
    }
    // The summary is made after the last sample and copied after that; samples added later would
    // not be in the report's input.
    decoder.MakeSummary();
    ReportInput in = annaOnHills();
    in.summary = decoder.m_Summary;
    const std::string html = reportHtml(in);
    // Minimum, average and maximum must be the same number in each row. A minimum or maximum left
    // at its starting value, or one that skipped such samples, would show beside the right
    // average.
    for (const Cells& row : {Cells{"Overall Torqline", "100.0", "100.0", "100.0"},
                             Cells{"Left Torqline", "100.0", "100.0", "100.0"},
                             Cells{"Right Torqline", "100.0", "100.0", "100.0"},
                             Cells{"Power Split Left", "50.0", "50.0", "50.0"},
                             Cells{"Power Split Right", "50.0", "50.0", "50.0"},
                             Cells{"Left ATA", "90.0", "90.0", "90.0"}, Cells{"Right ATA", "90.0", "90.0", "90.0"}})
        EXPECT_EQ(rowStartingWith(html, row[0]), row);
}

TEST(ReportSummary, FinishTime)
{
    struct Case {
        FinishClock clock;
        const char* text;
    };
    // The scripted time is a difference of two clock readings: 70000 - 10000 = 60000 ms, one
    // minute, even though that case is marked finished too. Across the wrap, unsigned arithmetic
    // gives 5000 + 4096 = 9096 ms, shown as 09.09, so the hundredths are cut and not rounded. The
    // ride time of 61250 ms is 1 minute and 1.25 seconds.
    const Case cases[] = {
        // Script mode: the scripted reset since the start, before anything else.
        {{true, 70000, 10000, true, 5, 6}, "00:01:00.00"},
        {{true, 5000, 0xFFFFF000u, false, 5, 6}, "00:00:09.09"}, // across the clock's wrap
        // Finished: the rider's finish time.
        {{false, 70000, 10000, true, 3723450, 6}, "01:02:03.44"},
        // Still riding: the ride time.
        {{false, 70000, 10000, false, 3723450, 61250}, "00:01:01.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportFinishTime(c.clock), c.text);
}

// ---------------------------------------------------------------------------------------------
// Options, sources and writing

TEST(ReportOptions, DefaultsAndStoredValues)
{
    TempDir dir;
    // An empty file has no section and no keys, so what is read here are the defaults.
    dir.write("pac.ini", "");
    ReportOptions o = ReportOptions::Read();
    EXPECT_FALSE(o.printReportDialog);
    EXPECT_TRUE(o.showRiderInfo);
    EXPECT_TRUE(o.logos);
    EXPECT_EQ(o.title, "Race Report");
    EXPECT_EQ(o.upperLeftLogo, "tourlogosmall.jpg");
    EXPECT_EQ(o.lowerLeftLogo, "aboutyou.jpg");
    EXPECT_EQ(o.lowerRightLogo, "URLlogosmall.jpg");
    // What was read is written back, so the file lists its keys.
    const std::string file = dir.read("pac.ini");
    // The lines are looked for one by one, so their order in the file is free.
    for (const char* line : {"print report dialog=false", "show rider info=true", "report logos=true",
                             "report title=Race Report", "lower left logo=aboutyou.jpg",
                             "lower right logo=URLlogosmall.jpg", "upper left logo=tourlogosmall.jpg"})
        EXPECT_NE(file.find(line), std::string::npos) << line;

    // Both texts are longer than what is kept: the title is cut to 79 bytes, a logo name to 63.
    const std::string longTitle(100, 't');
    const std::string longLogo(100, 'l');
    const std::string cutInside = std::string(78, 'a') + "\xC3\xA9"; // 80 bytes, the 79th inside "é"
    // The three switches are stored as the opposite of their defaults, so a value that was ignored
    // would show. Upper case and blanks around a value are accepted, and "no" counts as false. The
    // lower left logo is cut among the plain letters, well before its two-byte character.
    dir.write("pac.ini", "[options]\nprint report dialog= TRUE \nshow rider info=False\nreport logos=no\n"
                         "report title=" + longTitle + "\nupper left logo=" + longLogo +
                         "\nlower left logo=" + cutInside + "\nlower right logo= r.jpg \n");
    o = ReportOptions::Read();
    EXPECT_TRUE(o.printReportDialog);
    EXPECT_FALSE(o.showRiderInfo);
    EXPECT_FALSE(o.logos);
    EXPECT_EQ(o.title, std::string(79, 't'));
    EXPECT_EQ(o.upperLeftLogo, std::string(63, 'l'));
    EXPECT_EQ(o.lowerLeftLogo, std::string(63, 'a'));
    EXPECT_EQ(o.lowerRightLogo, "r.jpg");
    // The title needs a second file because the long one took its key above. A cut at 79 bytes
    // would leave the first byte of the last character alone, so the whole character goes and 78
    // letters remain.
    dir.write("pac.ini", "[options]\nreport title=" + cutInside + "\n");
    EXPECT_EQ(ReportOptions::Read().title, std::string(78, 'a')) << "never half a character";
}

TEST(ReportSources, TheProfileAndTheCourse)
{
    // The values are all set here and differ from each other, so two fields swapped while copying,
    // such as the heart rate limits, would fail.
    RiderData profile;
    profile.SetName("Anna");
    profile.m_Age = 41;
    profile.m_Weight = 58.5f;
    profile.m_Female = true;
    profile.m_LowerHr = 101;
    profile.m_UpperHr = 177;
    const ReportRider r = ReportRider::Of(profile);
    EXPECT_EQ(r.name, "Anna");
    EXPECT_EQ(r.age, 41);
    EXPECT_EQ(r.weightKg, 58.5f);
    EXPECT_TRUE(r.female);
    EXPECT_EQ(r.lowerHr, 101);
    EXPECT_EQ(r.upperHr, 177);

    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    // Just this leg gets wind, so the course has a minimum of 0 and a maximum of 10. The falling
    // grade makes the minimum grade differ from the maximum.
    course.AppendLeg(CURVE, 50.0f, -0.01f, 20.0f)->SetWind(10.0f);
    ASSERT_TRUE(course.AddFinish());
    course.SetLaps(3); // an open course rides once whatever its lap count says
    // The statistics are computed once all legs, the finish and the laps are in place; s and the
    // report's course are read after that.
    course.CalcStats();
    const CourseStats& s = course.Stats();
    // This guards the test itself. If the mean grade equalled the mean of the rising parts, the
    // check of avgGrade below could not tell which of the two was taken.
    ASSERT_NE(s.meanGrade, s.meanPositiveGrade);
    ReportCourse c = ReportCourse::Of(course);
    EXPECT_EQ(c.name, "") << "never named";
    // The two legs add up to 100 + 50 m.
    EXPECT_EQ(c.lapLength, 150.0f);
    EXPECT_EQ(c.laps, 1);
    EXPECT_FALSE(c.closed);
    EXPECT_EQ(c.minGrade, s.minGrade);
    EXPECT_EQ(c.avgGrade, s.meanGrade);
    EXPECT_EQ(c.maxGrade, s.maxGrade);
    EXPECT_EQ(c.minWind, 0.0f);
    EXPECT_EQ(c.maxWind, 10.0f);
    EXPECT_EQ(c.avgWind, s.meanWind);
    // The grade is rise over run while the leg's length lies along the road, hence the sine of the
    // angle: about 2.0 m for 100 m at 2 %. The falling leg takes nothing off the climb.
    EXPECT_NEAR(c.climb, std::sin(std::atan(0.02f)) * 100.0f, 1e-4f);
    course.SetName("Courses\\Hills.3dc");
    EXPECT_EQ(ReportCourse::Of(course).name, "Courses\\Hills.3dc");
}

TEST(ReportFileTest, WrittenIntoReports)
{
    TempDir dir;
    setProgramFolders();
    // The folder must be there beforehand: writeReport fails without it, as the last test shows.
    platform::sys::makeDirectory(dir.file("reports"));
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();

    ReportInput in = annaOnHills();
    in.options.logos = false; // the logos have a test of their own
    const ReportFile written = writeReport(in);
    EXPECT_TRUE(written.written);
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(written.path, dir.file("reports/Anna-Hills.3dc-2008-03-05-14-07-09.html"));
    // The file equals reportHtml(in) because the logos are off. With them on, writeReport leaves
    // out images that are missing from the folder, and the two can differ.
    EXPECT_EQ(dir.read("reports/Anna-Hills.3dc-2008-03-05-14-07-09.html"), reportHtml(in));

    // A name that tries to leave the folder writes into it, and the page shows it escaped.
    in.rider.name = "../../<script>";
    // The rider's part loses its separators and then its dots, so "../../<script>" is "<script>"
    // in the file name. The page shows the name in full, escaped.
    const ReportFile hostile = writeReport(in);
    ASSERT_TRUE(hostile.written) << hostile.error;
    EXPECT_EQ(hostile.path, dir.file("reports/<script>-Hills.3dc-2008-03-05-14-07-09.html"));
    // Exactly the two reports lie in the folder, so the second neither replaced the first nor left
    // anything else; the next line makes sure no page landed one level up.
    EXPECT_EQ(platform::sys::listFiles(dir.file("reports"), "*").size(), 2u);
    EXPECT_EQ(platform::sys::listFiles(dir.path(), "*.html").size(), 0u);
    const std::string page = dir.read("reports/<script>-Hills.3dc-2008-03-05-14-07-09.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(rowStartingWith(page, "Athlete:"), (Cells{"Athlete:", "../../&lt;script&gt;", ""}));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST(ReportFileTest, ALogoThatIsNotInTheReportsFolderIsLeftOut)
{
    TempDir dir;
    setProgramFolders();
    platform::sys::makeDirectory(dir.file("reports"));
    const ReportInput in = annaOnHills(); // the default logo names
    const std::string page = "reports/Anna-Hills.3dc-2008-03-05-14-07-09.html";
    struct Case {
        // The files are written with a word instead of picture data, so their presence decides and
        // not their content.
        std::vector<const char*> present; // logo files in the reports folder
        std::vector<std::string> linked;  // the images of the page, in order
    };
    const Case cases[] = {
        {{}, {}},
        {{"URLlogosmall.jpg"}, {"URLlogosmall.jpg"}},
        {{"tourlogosmall.jpg", "aboutyou.jpg"}, {"tourlogosmall.jpg", "aboutyou.jpg"}},
        {{"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"},
         {"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"}},
    };
    for (const Case& c : cases) {
        // All three go before each case, because the one before may have left some behind.
        for (const char* name : {"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"})
            platform::sys::removeFile(dir.file(std::string("reports/") + name));
        for (const char* name : c.present)
            dir.write(std::string("reports/") + name, "picture");
        // Rider, course and time stay the same, so each case writes over the same page and reads
        // it back.
        const ReportFile written = writeReport(in);
        ASSERT_TRUE(written.written) << written.error;
        const std::string html = dir.read(page);
        std::vector<std::string> linked;
        // The five characters skipped are src=" and the name runs up to the next quote. Images are
        // collected in page order, so the comparison checks order as well as presence.
        for (size_t at = html.find("src=\""); at != std::string::npos; at = html.find("src=\"", at + 1))
            linked.push_back(html.substr(at + 5, html.find('"', at + 5) - at - 5));
        EXPECT_EQ(linked, c.linked) << c.present.size() << " present";
        EXPECT_EQ(wellFormedProblem(html), "");
        EXPECT_EQ(countOf(html, "<img "), c.linked.size());
    }
    // Without any lower logo the table that holds them goes too.
    EXPECT_EQ(countOf(reportHtml(in), "<table "), 8u);
    // reportHtml never looks at the folder and links all three logos, which gives 8 tables. The
    // last case left all the files in place, so they are removed before writeReport is asked for a
    // page without them.
    for (const char* name : {"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"})
        platform::sys::removeFile(dir.file(std::string("reports/") + name));
    ASSERT_TRUE(writeReport(in).written);
    EXPECT_EQ(countOf(dir.read(page), "<table "), 7u);
}

TEST(ReportFileTest, AReportThatCannotBeWrittenIsAnErrorNotTheEnd)
{
    TempDir dir;
    setProgramFolders();
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    // No reports folder; then a file where the folder should be.
    for (bool fileInTheWay : {false, true}) {
        // The first round has no "reports" at all; the second puts a plain file there, so the
        // folder exists by name but nothing can be created inside it.
        if (fileInTheWay)
            dir.write("reports", "not a folder");
        ReportFile result;
        // The result is declared outside the macro so that the checks after it can read it.
        ASSERT_NO_THROW(result = writeReport(annaOnHills()));
        EXPECT_FALSE(result.written);
        // The full path is filled in even when nothing was written, and the message repeats it.
        EXPECT_EQ(result.path, dir.file("reports/Anna-Hills.3dc-2008-03-05-14-07-09.html"));
        EXPECT_EQ(result.error.rfind("Can't open " + result.path + ": ", 0), 0u) << result.error;
        // The message must be longer than its fixed beginning, so some reason follows. Its wording
        // is left open, as it may differ between the two rounds.
        EXPECT_GT(result.error.size(), ("Can't open " + result.path + ": ").size()) << "with its reason";
    }
    // A failed report is handed back as a value: no message box, no exception and no fatal.log, so
    // the program can go on.
    EXPECT_EQ(boxes.count(), 0u) << "the caller shows the error";
    EXPECT_FALSE(platform::sys::fileExists(dir.file("fatal.log")));
}
