/*
 * Turns a ride's results into file names and one HTML page. Figures are first copied out of the
 * program's objects into plain structs; writeReport then names the file, blanks logos that cannot
 * be found in its own copy of the input, has the page built and replaces the file. The page is a
 * chain of strings, one helper per section, so the order of calls in reportHtml is the order on
 * the page. The helpers share no changing state. cell and font insert their text as markup, so
 * outside text must go through htmlEscape before it reaches them.
 */
#include "app/racereport.h"

#include "app/savenames.h"

#include "course/_course.h"
#include "foundation/datetime.h"
#include "foundation/ini.h"
#include "foundation/logger.h"
#include "foundation/paths.h"
#include "foundation/textformat.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"
#include "ride/riderdata.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace sys = platform::sys;

namespace {

constexpr const char* kSection = "options";
constexpr const char* kNoCourseName = "RANDOM";
// cleanedSummary tests for strictly greater, so a minimum of exactly 1000000 would be kept.
constexpr float kNoSample = 1000000.0f;

constexpr double kKgToLb = 2.2046;
constexpr double kMetresToMiles = 0.0006213711922373339;
constexpr double kMetresToFeet = 3.280839895013123;
constexpr double kKmhToMph = 0.621371192237334;
// Ride speeds arrive in metres per second and use these two factors; course winds arrive in km/h
// and use kKmhToMph instead.
constexpr double kMsToKmh = 3.6;
constexpr double kMsToMph = 2.236936292054402;

// At most max bytes of the text, never ending inside a UTF-8 sequence.
std::string cutText(const char* text, size_t max)
{
    // A null text becomes an empty string here, because building a std::string from a null pointer
    // is undefined.
    std::string out = text ? text : "";
    if (out.size() > max) {
        // out[n] is the first byte to be dropped. If it is a continuation byte, the cut would
        // split a character, so n moves back to that character's lead byte. With max 79 and a
        // two-byte character at bytes 78 and 79, n becomes 78 and the whole character goes.
        size_t n = max;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
            --n;
        out.resize(n);
    }
    return out;
}

// The code point of the well-formed UTF-8 sequence at text[i] (length in n); -1 when the bytes
// there are not one (an overlong form, a surrogate, beyond U+10FFFF, a cut sequence).
long utf8At(std::string_view text, size_t i, size_t& n)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    long code;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. Stray
    // continuation bytes, 0x80 to 0xBF, match no branch and end in -1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        code = lead & 0x0F;
        // After 0xE0 a second byte below 0xA0 would encode a value under 0x800, an overlong form.
        // After 0xED one above 0x9F would give a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        code = lead & 0x07;
        // The same narrowing for four bytes: below 0x90 after 0xF0 is overlong, above 0x8F after
        // 0xF4 passes U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    // The length test has to come first: it stops the evaluation before byte(i + 1) could read
    // past the end of the view. n may already be changed when -1 is returned, so a caller must not
    // use it then.
    if (i + n > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return -1;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return -1;
        // Six more bits come in with each continuation byte: 0xC3 0xA9 starts with code 3, then 3
        // * 64 + 41 gives 233, U+00E9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    return code;
}

// ---- The report's markup.

std::string font(std::string_view inner)
{
    return "<font face=\"Verdana\" size=\"2\">" + std::string(inner) + "</font>";
}

// A cell of the given width (0: the rest of the row) holding a text in the report's face; an
// empty text gives a blank cell.
std::string cell(int width, std::string_view inner)
{
    // The inner text is not escaped here, because callers pass markup such as <b> and &nbsp;
    // through it.
    std::string out = width > 0 ? formatString("<td width=\"%d\">", width) : std::string("<td>");
    out += inner.empty() ? std::string("&nbsp;") : font(inner);
    out += "</td>";
    return out;
}

// Expects cells that are already complete td elements, as cell returns them, and joins them in the
// given order.
std::string row(std::initializer_list<std::string> cells)
{
    std::string out = "<tr>";
    for (const std::string& c : cells)
        out += c;
    out += "</tr>\n";
    return out;
}

// Opens a table only; the caller appends the rows and then kTableEnd. extra lands directly after
// an attribute, so it must begin with a space.
std::string table(int border, const char* extra = "")
{
    return formatString("<table border=\"%d\" cellspacing=\"1\"%s width=\"650\">\n", border, extra);
}

constexpr const char* kRule = "<hr align=\"left\" width=\"650\">\n";
constexpr const char* kTableEnd = "</table>\n";

// Escapes the name itself, so callers pass it raw; escaping it beforehand would turn & into
// &amp;amp;. size needs its own leading space, like extra in table.
std::string image(const std::string& name, const char* align, const char* size = "")
{
    return "<img border=\"0\" src=\"" + htmlEscape(name) + "\" align=\"" + align + "\"" + size + ">";
}

std::string titleTable(const ReportInput& in)
{
    const std::tm& t = in.when;
    std::string out = table(0);
    out += "<tr>";
    // Without a logo the cell is left out altogether, so the title moves to the left edge.
    if (in.options.logos && !in.options.upperLeftLogo.empty())
        out += "<td>" + image(in.options.upperLeftLogo, "left", " width=\"200\" height=\"90\"") + "</td>";
    out += "<td><font face=\"Verdana\"><b>PERFORMANCE REPORT<br>" + htmlEscape(in.options.title) + "</b></font><br>";
    // std::tm counts years from 1900 and months from 0, so tm_year 108 and tm_mon 2 print as
    // 2008-3. Month, day and hour are not padded here, unlike in the file names.
    out += font(formatString("Date/Time: %d-%d-%d %d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                             t.tm_min, t.tm_sec));
    out += "</td></tr>\n";
    out += kTableEnd;
    return out;
}

std::string riderTable(const ReportInput& in)
{
    const ReportRider& r = in.rider;
    // The profile's weight is in kilograms and is converted only for display: 70 kg prints as 154
    // in English units. The cell carries no unit; the "Units:" word in the course table tells
    // which applies.
    const double weight = in.metric ? r.weightKg : r.weightKg * kKgToLb;
    std::string out = kRule;
    out += table(0);
    // The heading's two words sit on two lines of the source, as one line of the page.
    out += row({cell(179, ""), cell(264, "<b>Rider\nData</b>"), cell(0, "")});
    out += row({cell(179, "Athlete:"), cell(264, htmlEscape(r.name)), cell(0, "")});
    out += row({cell(179, formatString("Age: %d", r.age)), cell(264, formatString("Weight: %.0f", weight)),
                cell(0, formatString("Gender: %s", r.female ? "F" : "M"))});
    out += row({cell(179, "HR Limits"), cell(264, formatString("Lower: %d", r.lowerHr)),
                cell(0, formatString("Upper: %d", r.upperHr))});
    out += kTableEnd;
    return out;
}

std::string courseTables(const ReportInput& in)
{
    const ReportCourse& c = in.course;
    const bool m = in.metric;
    // In metres, whatever the display units: 3 laps of 5000 m make 15000, shown as 15.00 KM or
    // 9.32 Miles.
    const double distance = static_cast<double>(c.laps) * c.lapLength;
    // The page shows the name with its folder and extension, while the file names are built from a
    // shortened form.
    const std::string name = c.name.empty() ? kNoCourseName : htmlEscape(c.name);

    std::string out = kRule;
    out += table(0);
    out += row({cell(228, ""), cell(173, "<b>Course&nbsp;Data</b>"), cell(0, "")});
    out += row({cell(228, "Name: " + name),
                cell(173, m ? formatString("Distance: %.2f KM", distance / 1000.0)
                            : formatString("Distance: %.2f Miles", distance * kMetresToMiles)),
                cell(0, "")});
    std::string laps, lapLength;
    // Laps and lap length are shown as zero on an open course, though the distance above is still
    // worked out from the stored values.
    if (c.closed) {
        laps = formatString("Laps: %d", c.laps);
        lapLength = m ? formatString("Lap Length: %.2f meters", static_cast<double>(c.lapLength))
                      : formatString("Lap Length: %.2f feet", c.lapLength * kMetresToFeet);
    } else {
        laps = "Laps: 0";
        lapLength = m ? "Lap Length: 0.0 meters" : "Lap Length: 0.0 feet";
    }
    // The word names the units of the figures on the page (the display units), so a reader of
    // kilometres is never told they are miles.
    out += row({cell(228, m ? "Units: Metric" : "Units: English"), cell(173, laps), cell(0, lapLength)});
    out += kTableEnd;

    out += table(0);
    out += row({cell(169, formatString("Min Grade: %.1f%%", static_cast<double>(c.minGrade))),
                cell(165, formatString("Avg Grade: %.1f%%", static_cast<double>(c.avgGrade))),
                cell(0, formatString("Max Grade: %.1f%%", static_cast<double>(c.maxGrade)))});
    if (m) {
        out += row({cell(169, formatString("Min Wind: %.1f kph", static_cast<double>(c.minWind))),
                    cell(165, formatString("Avg Wind: %.1f kph", static_cast<double>(c.avgWind))),
                    cell(0, formatString("Max Wind: %.1f kph", static_cast<double>(c.maxWind)))});
    } else {
        out += row({cell(169, formatString("Min Wind %.1f mph", c.minWind * kKmhToMph)),
                    cell(165, formatString("Avg Wind: %.1f mph", c.avgWind * kKmhToMph)),
                    cell(0, formatString("Max Wind: %.1f mph", c.maxWind * kKmhToMph))});
    }
    out += row({cell(169, ""),
                cell(165, m ? formatString("Total Climbing Meters: %.0f", static_cast<double>(c.climb))
                            : formatString("Total Climbing Feet: %.0f", c.climb * kMetresToFeet)),
                cell(0, "")});
    out += kTableEnd;
    return out;
}

// The distance here comes from the metres of the ride summary, not from laps times lap length, so
// it can differ from the course table's figure. The non-breaking spaces keep a label and its value
// on one line.
std::string totalsTable(const ReportInput& in, const RideSummary& s)
{
    std::string out = kRule;
    out += table(0);
    const std::string ridden = in.metric
                                   ? formatString("Total&nbsp;Kilometers&nbsp;Ridden:&nbsp;%.2f", s.meters / 1000.0)
                                   : formatString("Total&nbsp;Miles&nbsp;Ridden:&nbsp;%.2f", s.meters * kMetresToMiles);
    out += row({cell(193, ridden),
                cell(0, "<b>Performance&nbsp;Statistics</b>"), cell(203, "Lap&nbsp;Avg:&nbsp;None")});
    out += row({cell(193, "Finish&nbsp;Time:&nbsp;" + htmlEscape(in.finishTime)), cell(0, ""),
                cell(203, formatString("Calories:&nbsp;%.1f", static_cast<double>(s.calories)))});
    out += kTableEnd;
    return out;
}

// Expects the summary after cleanedSummary; otherwise the placeholder minimums of values without
// samples would be printed as they are.
std::string statisticsTable(const ReportInput& in, const RideSummary& s)
{
    struct Line {
        const char* item;
        double min, avg, max;
        bool wholeExtremes; // min and max without decimals
    };
    // One factor serves the minimum, average and maximum, and must agree with the KPH or MPH label
    // chosen below: 10 m/s prints as 36.0 or 22.4.
    const double speed = in.metric ? kMsToKmh : kMsToMph;
    const Line lines[] = {
        {"Watts", s.minPower, s.avgPower, s.peakPower, false},
        {"Watts Per KiloGram", s.minWattsPerKg, s.avgWattsPerKg, s.maxWattsPerKg, false},
        {"Heart Rate", s.minHeartRate, s.avgHeartRate, s.peakHeartRate, true},
        {in.metric ? "KPH" : "MPH", s.minSpeed * speed, s.avgSpeed * speed, s.peakSpeed * speed, false},
        {"RPM", s.minCadence, s.avgCadence, s.peakCadence, false},
        {"Overall Torqline", s.minTorqline, s.avgTorqline, s.maxTorqline, false},
        {"Left Torqline", s.minTorqlineLeft, s.avgTorqlineLeft, s.maxTorqlineLeft, false},
        {"Right Torqline", s.minTorqlineRight, s.avgTorqlineRight, s.maxTorqlineRight, false},
        {"Power Split Left", s.minSplitLeft, s.avgSplitLeft, s.maxSplitLeft, false},
        {"Power Split Right", s.minSplitRight, s.avgSplitRight, s.maxSplitRight, false},
        {"Left ATA", s.minAtaLeft, s.avgAtaLeft, s.maxAtaLeft, false},
        {"Right ATA", s.minAtaRight, s.avgAtaRight, s.maxAtaRight, false},
    };
    std::string out = table(1);
    out += row({cell(152, "<b>Item</b>"), cell(169, "<b>Min</b>"), cell(165, "<b>Avg</b>"), cell(0, "<b>Max</b>")});
    for (const Line& l : lines) {
        // Only the extremes follow wholeExtremes; the average keeps one decimal on every line,
        // heart rate included.
        const auto extreme = [&l](double v) {
            return l.wholeExtremes ? formatString("%.0f", v) : formatString("%.1f", v);
        };
        out += row({cell(152, l.item), cell(169, extreme(l.min)), cell(165, formatString("%.1f", l.avg)),
                    cell(0, extreme(l.max))});
    }
    out += kTableEnd;
    return out;
}

// The lower logos; an empty name leaves its image out, and without either there is no table.
std::string logosTable(const ReportInput& in)
{
    const std::string& left = in.options.lowerLeftLogo;
    const std::string& right = in.options.lowerRightLogo;
    // With one logo missing the table is still made, and a blank cell takes its place so that the
    // other stays on its own side.
    if (left.empty() && right.empty())
        return {};
    std::string out = "<br>\n";
    out += table(0, " cellpadding=\"0\"");
    out += "<tr><td>" + (left.empty() ? std::string("&nbsp;") : image(left, "left")) + "</td><td>" +
           (right.empty() ? std::string("&nbsp;") : image(right, "right")) + "</td></tr>\n";
    out += kTableEnd;
    return out;
}

// Whether a logo the page links is there to be shown: a file name is looked for beside the
// report (the page links it relative to its own folder); an address of the web is taken as it is.
bool logoPresent(const std::string& name, const std::string& reportFolder)
{
    // An address cannot be looked up as a local file, so it counts as present without a check.
    if (name.find("://") != std::string::npos)
        return true;
    std::string spelled = name;
    // Backslashes are changed in this copy alone, for the lookup; the page keeps the name as it
    // was spelled.
    std::replace(spelled.begin(), spelled.end(), '\\', '/');
    // front() needs a non-empty name, which writeReport checks before calling. A leading slash
    // means a full path, so the report folder is not put before it.
    return sys::fileExists(spelled.front() == '/' ? spelled : sys::joinPath(reportFolder, spelled));
}

// "<rider>-<course>-YYYY-MM-DD-hh-mm-ss[ (n)].<extension>", the name parts cut to fit one file name.
// A rider part that would begin the name with "-" (none, or a name starting so) loses its dashes,
// and an empty one becomes "Rider": a name beginning with "-" is taken for an option by tools.
std::string timeName(std::string_view rider, const std::string& course, const std::tm& t, int copy,
                     const char* extension)
{
    // The rider's name is cleaned here, but the course part is used as given, so callers pass it
    // through courseNamePart first.
    std::string riderPart = cleanNamePart(rider);
    // "--Ann" becomes "Ann". For a name of dashes only, or an empty one, the search returns npos
    // and the erase clears the whole string, which leads to "Rider" below.
    riderPart.erase(0, riderPart.find_first_not_of('-'));
    if (riderPart.empty())
        riderPart = "Rider";
    // Date, copy number and extension are gathered in one tail, apart from the two name parts, so
    // that shortening can fall on the names alone.
    std::string tail = formatString("-%d-%02d-%02d-%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                    t.tm_hour, t.tm_min, t.tm_sec);
    if (copy > 1)
        tail += formatString(" (%d)", copy);
    tail += formatString(".%s", extension);
    return fitFileName({riderPart, course}, "-", tail);
}

// A null log makes this do nothing. The text goes in as an argument of "%s", so a percent sign in
// a path is not read as a format.
void trace(Logger* log, const std::string& text)
{
    if (log)
        log->log(10, 0, false, "%s", text.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------

ReportOptions ReportOptions::Read(Ini& ini)
{
    ReportOptions o;
    o.printReportDialog = ini.GetBool(kSection, "print report dialog", "false", true);
    o.showRiderInfo = ini.GetBool(kSection, "show rider info", "true", true);
    o.logos = ini.GetBool(kSection, "report logos", "true", true);
    // The length limits are applied to the values after reading, in bytes rather than characters,
    // so a title with accents holds fewer than 79 letters.
    o.title = cutText(ini.GetString(kSection, "report title", "Race Report", false), kTitleChars);
    o.lowerLeftLogo = cutText(ini.GetString(kSection, "lower left logo", "aboutyou.jpg", true), kLogoChars);
    o.lowerRightLogo = cutText(ini.GetString(kSection, "lower right logo", "URLlogosmall.jpg", true), kLogoChars);
    o.upperLeftLogo = cutText(ini.GetString(kSection, "upper left logo", "tourlogosmall.jpg", true), kLogoChars);
    return o;
}

ReportOptions ReportOptions::Read()
{
    // The settings object ends with this call; the returned options hold their own strings and do
    // not depend on it.
    Ini ini("pac.ini");
    return Read(ini);
}

// Copies the values, so later changes to the profile do not reach a report already being prepared.
// The weight stays in kilograms until riderTable.
ReportRider ReportRider::Of(const RiderData& profile)
{
    ReportRider r;
    r.name = profile.GetName();
    r.age = profile.m_Age;
    r.weightKg = profile.m_Weight;
    r.female = profile.m_Female;
    r.lowerHr = profile.m_LowerHr;
    r.upperHr = profile.m_UpperHr;
    return r;
}

ReportCourse ReportCourse::Of(const _Course& course)
{
    ReportCourse c;
    // Without a name the field stays empty, and both the page and the file names then turn it into
    // "RANDOM".
    if (course.HasName())
        c.name = course.Name();
    c.lapLength = course.GetLength();
    c.laps = course.GetLaps();
    c.closed = course.IsClosed();
    // The statistics are taken as they stand and nothing here recalculates them, so they must be
    // up to date before this call.
    const CourseStats& s = course.Stats();
    c.minGrade = s.minGrade;
    c.avgGrade = s.meanGrade;
    c.maxGrade = s.maxGrade;
    c.minWind = s.minWind;
    c.avgWind = s.meanWind;
    c.maxWind = s.maxWind;
    c.climb = s.climb;
    return c;
}

// Every slot other than 0 gets the second name, so slots 1 and 2 would share a file.
const char* lastPerformanceName(int slot)
{
    return slot == 0 ? "lastperf.3dp" : "lastperf2.3dp";
}

std::string cleanNamePart(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Separators and control characters go before the ".." search below. In the other order
        // "./." would pass that search and then close up into "..".
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            continue;
        out += ch;
    }
    // Searches again after each removal, since a longer run of dots holds several pairs: "....."
    // loses two pairs and ends as ".". The text shrinks by two each time, so the loop ends.
    for (size_t at = out.find(".."); at != std::string::npos; at = out.find(".."))
        out.erase(at, 2);
    return out;
}

std::string courseNamePart(std::string_view courseName, bool withoutExtension)
{
    if (courseName.empty())
        return kNoCourseName;
    // The folder has to go before cleaning, which removes separators and would otherwise join
    // "Courses/Hills" into "CoursesHills".
    std::string part = stripFolderShared(courseName);
    if (withoutExtension)
        stripExtension(part);
    return cleanNamePart(part);
}

std::string namedCopyName(std::string_view riderName, std::string_view courseName, const std::tm& when, int copy)
{
    return timeName(riderName, courseNamePart(courseName, true), when, copy, "3dp");
}

// The copy number is fixed at 1, so two reports for the same rider and course within one second
// get the same name and the later one replaces the earlier.
std::string reportPath(std::string_view riderName, std::string_view courseName, const std::tm& when)
{
    return ".\\reports\\" + timeName(riderName, courseNamePart(courseName, false), when, 1, "html");
}

RideSummary cleanedSummary(const RideSummary& summary)
{
    RideSummary s = summary;
    // The pointers refer to the local copy s, so the caller's summary keeps its original values. A
    // new minimum in the summary has to be added to this list to be cleaned.
    for (float* minimum : {&s.minHeartRate, &s.minCadence, &s.minSpeed, &s.minHeartIndex, &s.minWattsPerKg,
                           &s.minPower, &s.minSplitLeft, &s.minSplitRight, &s.minTorqline, &s.minTorqlineLeft,
                           &s.minTorqlineRight, &s.minAtaLeft, &s.minAtaRight}) {
        if (*minimum > kNoSample)
            *minimum = 0.0f;
    }
    for (float* value : {&s.maxWattsPerKg, &s.avgWattsPerKg}) {
        // The finite test is needed beside the sign test, because NaN compares false with
        // everything and would pass as not negative.
        if (!std::isfinite(*value) || *value < 0.0f)
            *value = 0.0f;
    }
    return s;
}

std::string reportFinishTime(const FinishClock& clock)
{
    uint32_t ms;
    // Script mode is tested first and wins even when the rider has finished. The unsigned
    // subtraction stays right when the millisecond counter wraps: a start at 4294967000 and a
    // reset at 704 give 1000 ms.
    if (clock.scriptMode)
        ms = clock.scriptResetTime - clock.raceStart;
    else if (clock.finished)
        ms = clock.slotFinishTime;
    else
        ms = clock.rideTime;
    return formatMsTime(ms);
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The index is advanced inside the loop, because one pass may consume a single byte or a
    // sequence of up to four.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t n = 1;
            const long code = utf8At(text, i, n);
            if (code < 0) {
                // Consumes just this one byte, so the next one is examined afresh and a valid
                // sequence after a stray byte is still recognised.
                out += text[i++]; // a byte of the declared single-byte character set
            } else {
                // The bytes 0xC3 0xA9 come out as "&#233;". A sequence for U+0080 to U+009F adds
                // nothing, but its bytes are still skipped below.
                if (code >= 0xA0) // C1 control characters are dropped like the others
                    out += formatString("&#%ld;", code);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Tabs and line breaks are dropped here as well, so a name spread over two lines is
            // joined without a space.
            if (c >= 0x20 && c != 0x7F)
                out += static_cast<char>(c);
        }
    }
    return out;
}

std::string reportHtml(const ReportInput& in)
{
    // Cleaned once, so the totals and the statistics are printed from the same figures.
    const RideSummary summary = cleanedSummary(in.summary);
    std::string out;
    out += "<html>\n<head>\n";
    out += "<meta http-equiv=\"Content-Language\" content=\"en-us\">\n";
    out += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n";
    out += "<title>PERFORMANCE REPORT " + htmlEscape(in.options.title) + "</title>\n";
    out += "</head>\n<body>\n";
    out += titleTable(in);
    if (in.options.showRiderInfo)
        out += riderTable(in);
    out += courseTables(in);
    out += totalsTable(in, summary);
    out += table(1) + kTableEnd;
    out += statisticsTable(in, summary);
    if (in.options.logos)
        out += logosTable(in);
    out += "</body></html>\n";
    return out;
}

ReportFile writeReport(const ReportInput& in, Logger* log)
{
    ReportFile result;
    trace(log, "      1\n");
    trace(log, "         1a\n");
    // Resolved to a full path first: the logo lookup, the write and any error message all work
    // from this one spelling.
    result.path = sys::resolvePath(reportPath(in.rider.name, in.course.name, in.when));
    trace(log, formatString("         fname = %s\n", result.path.c_str()));

    // A logo that is not there would be a broken picture on the page: it is left out.
    ReportInput page = in;
    // Keeps the last slash: "/home/x/reports/a.html" gives "/home/x/reports/". Without a slash,
    // npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = result.path.substr(0, result.path.find_last_of('/') + 1);
    // An emptied name is the signal titleTable and logosTable understand for leaving an image out.
    // Clearing it in page keeps the caller's options unchanged.
    for (std::string* logo : {&page.options.upperLeftLogo, &page.options.lowerLeftLogo, &page.options.lowerRightLogo}) {
        if (!logo->empty() && !logoPresent(*logo, folder)) {
            trace(log, formatString("         no logo %s\n", logo->c_str()));
            logo->clear();
        }
    }
    const sys::AtomicWrite written = sys::replaceFileAtomic(result.path, reportHtml(page));
    // Read directly after the write, before the logging below can make system calls that change
    // the last error.
    const int code = sys::lastErrorCode();
    if (written != sys::AtomicWrite::Done) {
        trace(log, formatString("         can't open %s\n", result.path.c_str()));
        // A failure may leave no system error code; the fixed text then keeps the message from
        // naming an unrelated or empty reason. The path stays set in the result even though
        // nothing was written.
        const std::string reason = code != 0 ? sys::errorText(code) : std::string("the file could not be written");
        result.error = formatString("Can't open %s: %s", result.path.c_str(), reason.c_str());
        return result;
    }
    trace(log, "      10\n");
    result.written = true;
    return result;
}
