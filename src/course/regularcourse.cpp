/*
 * Reads text courses into a list of legs, answers grade, wind and height by distance, and writes
 * the course back as text or as an enciphered binary. Both constructors go through openCrs, which
 * runs read_course for the header and then READ_COURSE_DATA for the rows over one shared line
 * index; ce derives elevations and length, and calcStats runs only after success. Legs are held in
 * miles and miles per hour whatever the file's units. Grade and wind lookups move cursors forward
 * through the legs, so their answers can depend on earlier calls.
 */
#include "course/regularcourse.h"

#include "course/crstext.h"
#include "foundation/globals.h"
#include "foundation/textformat.h"
#include "platform/sys/endian.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Divides metric rows when they are read and multiplies them when they are written, so a metric
// course keeps its numbers through both; the two uses must share one value.
constexpr double kKmPerMile = 1.60935;

[[noreturn]] void fail(int line, const std::string& text)
{
    throw fatalError("regularcourse", line, text.c_str());
}

// Cuts the text to fit and ends it with a zero. The size must be at least 1, since size - 1 wraps
// around at 0.
void copyText(char* dest, size_t size, std::string_view text)
{
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// The text after the first '=', without leading blanks and tabs or trailing line ends and blanks.
std::string_view valueAfterEquals(std::string_view line)
{
    // Without '=' the position npos + 1 wraps to 0 and the whole line is taken; read_course checks
    // for the '=' first.
    std::string_view value = line.substr(line.find('=') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    return value.substr(0, 255);
}

} // namespace

// Throws when the course cannot be read, unlike the NoThrow constructor, which leaves the reason
// in its error text.
regularCourse::regularCourse(int /*unused*/, const char* path, void* owner) : Course(owner, path)
{
    std::string error;
    if (!openCrs(error))
        fail(__LINE__, error);
    calcStats();
}

// The error must come in empty: openCrs does not clear it on success, and read takes any text in
// it as failure.
regularCourse::regularCourse(NoThrow, const char* path, std::string& error) : Course(nullptr, path)
{
    if (openCrs(error))
        calcStats();
}

std::unique_ptr<regularCourse> regularCourse::read(const char* path, std::string* error)
{
    std::string text;
    // The object exists even when reading failed, so the text decides. On failure the partly read
    // course is freed on return.
    std::unique_ptr<regularCourse> course(new regularCourse(NoThrow{}, path, text));
    if (!text.empty()) {
        if (error)
            *error = text;
        return nullptr;
    }
    return course;
}

regularCourse::~regularCourse() = default;

bool regularCourse::openCrs(std::string& error)
{
    auto failed = [&](std::string text) {
        // A reader's message may be empty; the caller needs text to know it failed.
        error = text.empty() ? "Error Reading Course" : std::move(text);
        return false;
    };
    // The ".crs" may stand anywhere in the path, in either case.
    if (!crstext::containsNoCase(m_Path, ".crs"))
        return failed("Not A .CRS File");
    // The path serves as the file name until a FILE NAME line replaces it.
    copyText(header.fileName, sizeof header.fileName, m_Path);
    // Rows are appended while reading, so legs left in the list would stand before the new ones.
    m_Legs.clear();
    m_PointX.clear();
    m_PointY.clear();
    m_Points.clear();
    m_Slope.clear();
    m_Intercept.clear();
    m_GradeCursor = m_WindCursor = 0;
    m_YCursor = 1;

    m_Log->log(10, 0, true, "opening %s\n", m_Path.c_str());

    std::string contents;
    if (!platform::sys::readFile(platform::sys::resolvePath(m_Path), contents)) {
        m_Log->log(10, 0, true, "can't open %s\n", m_Path.c_str());
        m_Log->write("header.nlegs = %d\n", header.nlegs);
        m_Log->write("header.desc = %s\n", header.desc);
        m_Log->write("header.units = %s\n", header.units);
        return failed(std::string("Can't Open ") + header.fileName + "\n");
    }
    const std::vector<std::string> lines = crstext::splitLines(contents);
    size_t next = 0;
    if (!read_course(lines, next))
        return failed(m_Message);
    if (!READ_COURSE_DATA(lines, next))
        return failed("Error Reading Course Data");

    // The leg count is known only now. Three legs have four end points, so m_PointX and m_PointY
    // get 4 entries, m_Points 6 (an x and a y per leg), and slope and intercept 3 each, all
    // starting at zero.
    const size_t points = m_Legs.size() + 1;
    m_PointX.assign(points, 0);
    m_PointY.assign(points, 0.0f);
    m_Points.assign(2 * m_Legs.size(), 0);
    m_Slope.assign(m_Legs.size(), 0.0f);
    m_Intercept.assign(m_Legs.size(), 0.0f);
    return true;
}

// Starts at next and leaves it on the line after [END COURSE HEADER], where READ_COURSE_DATA goes
// on. A header that never ends is a failure.
bool regularCourse::read_course(const std::vector<std::string>& lines, size_t& next)
{
    // Lines come in cut to 255 characters, so one fits here whole with its number in front.
    char text[300];
    for (; next < lines.size(); ++next) {
        const std::string& raw = lines[next];
        const int number = static_cast<int>(next) + 1;
        if (raw.empty())
            std::snprintf(text, sizeof text, "line %3d: NULL line\n", number);
        else
            std::snprintf(text, sizeof text, "line %3d: %s\n", number, raw.c_str());
        m_Message = text;
        if (!raw.empty() && raw[0] == ';') {
            m_Status = 1;
            continue;
        }
        // Capitals let the keywords match in any case; the description and file name are taken
        // from this copy, so they are stored in capitals too.
        const std::string line = crstext::upperCase(raw);
        // The keys count only before the '=': a description may say anything.
        const std::string_view key = std::string_view(line).substr(0, line.find('='));
        // Without '=' the whole line is the key, so "UNITS METRIC" is accepted. "DESCRIPTION =
        // METRIC UNITS" has only "DESCRIPTION " as its key and leaves the units alone.
        if (key.find("UNITS") != std::string_view::npos) {
            if (line.find("METRIC") != std::string::npos) {
                copyText(header.units, sizeof header.units, "METRIC");
                m_Metric = true;
                m_Log->log(0, 0, false, "read_course: units = %s\n", header.units);
            } else if (line.find("ENGLISH") != std::string::npos) {
                copyText(header.units, sizeof header.units, "ENGLISH");
                m_Log->log(0, 0, false, "read_course: units = %s\n", header.units);
            } else {
                m_Message = "Bad Units\n";
                return false;
            }
        } else if (key.find("DESCRIPTION") != std::string_view::npos || key.find("FILE NAME") != std::string_view::npos) {
            if (line.find('=') == std::string::npos) {
                m_Message = "read_course error 2\n";
                return false;
            }
            const bool description = key.find("DESCRIPTION") != std::string_view::npos;
            char* target = description ? header.desc : header.fileName;
            // Either header field can be the target, so both must hold 256 bytes.
            copyText(target, 256, valueAfterEquals(line));
            m_Log->log(0, 0, false, description ? "desc = %s\n" : "name = %s\n", target);
        } else if (line.find("VERSION") != std::string::npos) {
            // Ignored.
        } else if (line.find("[COURSE HEADER]") != std::string::npos) {
            m_Log->log(0, 0, false, "found COURSE HEADER\n");
        } else if (line.find("[END COURSE HEADER]") != std::string::npos) {
            // Tested after the keys, so a description that mentions this marker does not end the
            // header.
            m_Log->log(0, 0, false, "found END COURSE HEADER\n");
            ++next;
            return true;
        }
    }
    std::snprintf(text, sizeof text, "read_course eof at line %d\n", static_cast<int>(next));
    m_Message = text;
    m_Log->log(0, 0, true, "%s", text);
    return false;
}

// Turns the rows into legs and fails on the first row that does not give three numbers. A section
// without rows is accepted and gives a course of no legs.
bool regularCourse::READ_COURSE_DATA(const std::vector<std::string>& lines, size_t& next)
{
    m_Log->log(0, 0, true, "\nREAD_COURSE_DATA():\n");
    // Whatever stands between the header and the data marker is skipped.
    for (;; ++next) {
        if (next >= lines.size()) {
            m_Log->log(0, 0, true, "read_data error\n");
            return false;
        }
        if (crstext::upperCase(lines[next]).find("[COURSE DATA]") != std::string::npos)
            break;
    }
    ++next;
    m_Log->log(0, 0, false, "found [COURSE DATA]\n");

    // The sum stays in double and each leg's end is rounded from it, so float rounding does not
    // add up from leg to leg.
    double running = 0.0;
    for (; next < lines.size(); ++next) {
        const std::string& line = lines[next];
        m_Log->write("%s\n", line.c_str());
        // A line holding only blanks is not empty: it reads no number and the course is refused.
        if (line.empty() || line[0] == '\r' || line[0] == ';')
            continue;
        if (line.find("[END COURSE DATA]") != std::string::npos)
            break;
        double row[3];
        // Text after the third number is ignored.
        if (crstext::scanThreeNumbers(line, row) != 3) {
            m_Log->write("status != 3\n");
            return false;
        }
        double length = row[0], grade = row[1], wind = row[2];
        // One box per course object, however many steep climbs follow. The grade is kept as read.
        if (grade > 25.0 && !m_GradeWarned) {
            m_GradeWarned = true;
            char text[400];
            std::snprintf(text, sizeof text, "%.1lf %% grade found in this course", grade);
            platform::ui::messageBox(text, "Warning", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
        }
        // The grade is a percentage and needs no conversion. A row of 1.60935 km with a wind of
        // 16.0935 km/h becomes 1 mile and 10 mph.
        if (std::strcmp(header.units, "METRIC") == 0) {
            length /= kKmPerMile;
            wind /= kKmPerMile;
        }
        running += length;
        TextCourseLeg leg{};
        leg.length = static_cast<float>(length);
        leg.grade = static_cast<float>(grade);
        leg.wind = static_cast<float>(wind);
        leg.endDistance = static_cast<float>(running);
        m_Legs.push_back(leg);
    }
    // ce replaces both lengths with sums of the legs' float lengths, which can differ from this
    // sum in the last digits.
    m_LengthMiles = running;
    m_LengthMeters = running * 1609.344;
    header.nlegs = static_cast<int32_t>(m_Legs.size());
    m_Log->write("\nread_data(): Course DATA:");
    m_Log->write("\nread_data(): ------------\n\n");
    m_Log->write("read_data(): number of legs = %d\n", header.nlegs);
    ce();
    return true;
}

// Chains the legs from elevation 0, each starting where the one before ended, and sets the
// course's length and height range. Lengths and elevations are in miles until multiplied by 5280
// for feet.
void regularCourse::ce()
{
    float lo = FLT_MAX, hi = -FLT_MAX;
    double e = 0.0;
    m_Log->write("\nce():  i      len       grade     wind    accum len  startft    endft\n\n");
    m_LengthMiles = 0.0;
    // The start at 0 counts as a height, so the minimum is never above 0 and the maximum never
    // below it.
    lo = std::min(lo, 0.0f);
    hi = std::max(hi, 0.0f);
    for (size_t i = 0; i < m_Legs.size(); ++i) {
        TextCourseLeg& leg = m_Legs[i];
        m_LengthMiles += leg.length;
        leg.startElevation = static_cast<float>(e);
        // A leg's length runs along the slope, so its rise takes the sine: 1 mile at 5 % climbs
        // sin(atan(0.05)) = 0.04994 miles, about 263.7 feet. Angles below 2e-8 count as flat.
        double angle = std::atan(leg.grade / 100.0);
        if (std::fabs(angle) < 2e-8)
            angle = 0.0;
        e += std::sin(angle) * leg.length;
        hi = std::max(hi, static_cast<float>(e));
        lo = std::min(lo, static_cast<float>(e));
        leg.endElevation = static_cast<float>(e);
        m_Log->write("ce():%3d  %8.2f  %8.2f  %8.2f  %8.2f  %8.2f  %8.2f\n", static_cast<int>(i) + 1, leg.length, leg.grade,
                     leg.wind, leg.endDistance, leg.startElevation * 5280.0, leg.endElevation * 5280.0);
    }
    m_MinElevation = lo;
    m_MaxElevation = hi;
    m_MinElevationFeet = lo * 5280.0f;
    m_MaxElevationFeet = hi * 5280.0f;
    m_LengthFeet = m_LengthMiles * 5280.0;
    m_LengthMeters = m_LengthMiles * 1609.344;
    m_Log->log(0, 0, true, "\nce(): miles = %f\n", m_LengthMiles);
}

// Moves the cursor to the first leg, from where it stands, that ends at or after miles. With ends
// at 1.0 and 2.5, a distance of 1.0 is still the first leg and 1.2 the second. It stops on the
// last leg and answers false when miles lies beyond that. There must be at least one leg; both
// callers check.
bool regularCourse::scanTo(double miles, int& cursor) const
{
    const int last = static_cast<int>(m_Legs.size()) - 1;
    if (cursor < 0 || cursor > last)
        cursor = 0;
    while (cursor < last && miles > m_Legs[cursor].endDistance)
        ++cursor;
    return !(miles > m_Legs[cursor].endDistance);
}

double regularCourse::getGradeAt(double miles, int* cursor)
{
    // A caller with a cursor of its own can follow the course without disturbing the object's.
    int& c = cursor ? *cursor : m_GradeCursor;
    // Off the course the grade is 0 and the cursor goes back to the first leg, so the next lookup
    // can find any leg.
    if (m_Legs.empty() || miles < 0.0 || miles > m_LengthMiles) {
        c = 0;
        return 0.0;
    }
    // Forward only: a distance before the cursor's leg answers with that leg. A distance at the
    // course's very end, which rounding can put past the last leg's stored end, is that leg's.
    scanTo(miles, c);
    return m_Legs[c].grade;
}

double regularCourse::getWindAt(double miles, int* cursor)
{
    // Wind has a cursor apart from the grade's, so the two can be asked at different distances.
    int& c = cursor ? *cursor : m_WindCursor;
    if (m_Legs.empty() || miles < 0.0 || miles > m_LengthMiles) {
        c = 0;
        return 0.0;
    }
    // A distance past the last leg's stored end still gets that leg's wind, but is noted in the
    // status.
    if (!scanTo(miles, c))
        m_Status = 1;
    return m_Legs[c].wind;
}

double regularCourse::getLegGrade(int leg) const
{
    if (leg < 0 || leg >= static_cast<int>(m_Legs.size()))
        return 0.0;
    return m_Legs[leg].grade;
}

// Packs the profile as x, y pairs in m_Points, which the object owns and the next call overwrites.
// A course of one leg gives null and a count of 0.
const int32_t* regularCourse::getPoints(int* count)
{
    if (m_PointX.empty() || m_Legs.size() == 1) {
        if (count)
            *count = 0;
        return nullptr;
    }
    // Starts at the second end point, so there is one pair per leg and the first point is left
    // out.
    for (size_t i = 0; i < m_Legs.size(); ++i) {
        m_Points[2 * i] = m_PointX[i + 1];
        // Adding 0.5 before cutting rounds a height of 0 or more to the nearest whole number: 12.6
        // gives 13.
        m_Points[2 * i + 1] = static_cast<int32_t>(std::trunc(m_PointY[i + 1] + 0.5f));
    }
    if (count)
        *count = static_cast<int>(m_Legs.size());
    return m_Points.data();
}

// Searches from the first leg each time and uses no cursor, so distances may be asked in any
// order. Before the start it answers the first point's height, past the end the last one's.
int regularCourse::getYAt(double miles) const
{
    if (m_Legs.empty() || m_PointY.empty())
        return 0;
    if (miles <= 0.0)
        return static_cast<int>(std::lround(m_PointY.front()));
    // Slope and intercept apply to the distance from the course's start, not from the leg's.
    for (size_t i = 0; i < m_Legs.size(); ++i)
        if (miles <= m_Legs[i].endDistance)
            return static_cast<int>(std::lround(m_Slope[i] * miles + m_Intercept[i]));
    return static_cast<int>(std::lround(m_PointY.back()));
}

// Follows the user's display units, not those of the file the course came from; the grade needs no
// scaling.
void regularCourse::printLegs(std::FILE* file) const
{
    const double scale = g_metricUnits ? 1.609344 : 1.0;
    for (const TextCourseLeg& leg : m_Legs)
        std::fprintf(file, "%10.2f  %10.2f  %10.2f\n", leg.length * scale, leg.grade, leg.wind * scale);
}

// Needed before going through the course again from the start, since the cursors do not move back
// for a smaller distance on the course.
void regularCourse::resetCursors()
{
    m_GradeCursor = m_WindCursor = 0;
    m_Status = 0;
}

// The throwing form of writeCrsFile.
void regularCourse::writeCrs(const char* path)
{
    std::string error;
    if (!writeCrsFile(path, &error))
        fail(__LINE__, error);
}

bool regularCourse::writeCrsFile(const char* path, std::string* error)
{
    // Rows are written in the units the UNITS line names; a course read without one is in miles
    // and says so, so that the file reads back.
    const bool metric = std::strcmp(header.units, "METRIC") == 0;
    // Pads a number on the left to 16 characters: one of 8 gets 8 blanks. A longer one is kept
    // whole, and the check keeps the unsigned subtraction from wrapping around.
    auto field = [](double value) {
        std::string text = formatFixed(value, 6);
        return std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text;
    };
    std::string text = "[COURSE HEADER]\nVERSION = 2\nUNITS = ";
    text += header.units[0] ? header.units : "ENGLISH";
    text += std::string("\nDESCRIPTION = ") + header.desc + "\nFILE NAME = " + header.fileName + "\n";
    // The column titles start with ';', so read_course skips them as comments.
    text += ";DISTANCE\tGRADE\t     \tWIND\n; COMMENTS\n[END COURSE HEADER]\n\n[COURSE DATA]\n";
    for (const TextCourseLeg& leg : m_Legs) {
        const double scale = metric ? kKmPerMile : 1.0;
        // The blanks between the fields keep the numbers apart even when one fills its whole
        // width.
        text += field(leg.length * scale) + " " + field(leg.grade) + " " + field(leg.wind * scale) + "\n";
    }
    text += "[END COURSE DATA]\n";
    // The text is complete before the file is touched. A null path is reported like a failed
    // write.
    if (!path || !platform::sys::writeFileAtomic(platform::sys::resolvePath(path), text)) {
        if (error)
            *error = "Can't Open Course File For Writing";
        return false;
    }
    return true;
}

// Gathers the extremes leg by leg and the averages from samples along the course. It needs the
// legs and the length from ce, and cursors at the start.
void regularCourse::calcStats()
{
    m_Status = 1;
    // Must come before the loop, which only widens the minima and maxima it finds.
    clearStatistics();
    double running = 0.0;
    for (const TextCourseLeg& leg : m_Legs) {
        m_MinGrade = std::min<double>(m_MinGrade, leg.grade);
        m_MaxGrade = std::max<double>(m_MaxGrade, leg.grade);
        m_MinWind = std::min<double>(m_MinWind, leg.wind);
        m_MaxWind = std::max<double>(m_MaxWind, leg.wind);
        m_MinLegLength = std::min<double>(m_MinLegLength, leg.length);
        m_MaxLegLength = std::max<double>(m_MaxLegLength, leg.length);
        const double rise = leg.length * std::sin(std::atan(leg.grade / 100.0));
        // Only climbs add to the total, in metres; descents lower the running elevation but take
        // nothing off it.
        if (rise > 0.0)
            m_TotalClimbMeters += rise * 1609.344;
        running += rise;
        m_MinRunningElevation = std::min(m_MinRunningElevation, running);
        m_MaxRunningElevation = std::max(m_MaxRunningElevation, running);
    }
    m_Status = 4;
    double grades = 0.0, positive = 0.0, winds = 0.0;
    int positives = 0;
    // Samples at 1000 equal steps, from the start up to but not including the end, so a long leg
    // weighs more than a short one. With 1 mile at 4 % and 3 miles flat, samples 0 to 250 fall on
    // the climb: the average is 251 * 4 / 1000 = 1.004 and the average positive grade 4.
    for (int k = 0; k < 1000; ++k) {
        const double miles = k * m_LengthMiles / 1000.0;
        const double grade = getGradeAt(miles, nullptr);
        grades += grade;
        if (grade > 0.0) {
            positive += grade;
            ++positives;
        }
        winds += getWindAt(miles, nullptr);
    }
    m_AverageGrade = grades / 1000.0;
    // Divides by the climbing samples only; a course without a climb gets 0 instead of a division
    // by zero.
    m_AveragePositiveGrade = positives ? positive / positives : 0.0;
    m_AverageWind = winds / 1000.0;
    // Sampling left the cursors near the end, where they would give later lookups the wrong leg.
    m_GradeCursor = m_WindCursor = 0;
    m_Status = 0;
}

// Writes the header and then one enciphered record per leg to a file that stays open for the
// caller.
void regularCourse::writeBinary(std::FILE* file, CRF& cipher)
{
    writeHeader(file, cipher, header);
    for (const TextCourseLeg& leg : m_Legs) {
        // This order is the record's layout. The nine floats fill 36 bytes, so a field added to
        // TextCourseLeg has to be added here and to the loop's count as well.
        const float fields[9] = {leg.length,         leg.grade,        leg.wind,
                                 leg.endDistance,    leg.startElevation, leg.endElevation,
                                 leg.reserved[0],    leg.reserved[1],  leg.reserved[2]};
        unsigned char record[sizeof(TextCourseLeg)];
        // Each float is stored low byte first, so the file is the same on every machine.
        for (int i = 0; i < 9; ++i)
            platform::sys::le::write<float>(record + 4 * i, fields[i]);
        // Enciphers the copy in place, so the legs in memory keep their values.
        cipher.Crypt(record, sizeof record);
        if (std::fwrite(record, 1, sizeof record, file) != sizeof record)
            throw fatalError("course", __LINE__, "Error Writing Course Data");
    }
}
