// Text courses (".crs"): export of the course as legs of length and grade, and import, which
// gives the legs a plausible road shape from random bends since the file carries none.
#include "course/_course.h"

#include "course/coursemath.h"
#include "course/crstext.h"
#include "foundation/globals.h"
#include "foundation/randomdraws.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/random.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace coursemath;

namespace {

// A row longer than this is not a leg of any ride; its geometry would not fit in memory.
constexpr double kLongestImportedLeg = 1.0e6;
// Room the lead-in, the finish and its run-out take beyond the rows, so that no imported road
// runs beyond what a course can hold.
constexpr double kLeadInAndOut = 1000.0;

enum class Section { None, Header, Data };

} // namespace

bool _Course::ExportCrs(const char* path)
{
    const std::string spelled = path ? path : "";
    // The file name follows the last folder separator (or a drive's ':').
    size_t cut = spelled.find_last_of("\\/");
    if (cut == std::string::npos)
        cut = spelled.find_last_of(':');
    const std::string fileName = cut == std::string::npos ? spelled : spelled.substr(cut + 1);
    std::string description = fileName.substr(0, fileName.find_last_of('.'));
    std::replace(description.begin(), description.end(), '_', ' ');

    std::string text = "[COURSE HEADER]\nUNITS = ";
    text += g_metricUnits ? "METRIC" : "ENGLISH";
    text += "\nDESCRIPTION = " + description + "\n";
    text += "FILE NAME = " + fileName + "\n";
    text += "; DISTANCE\tGRADE\tWIND\n; \n[END COURSE HEADER]\n\n[COURSE DATA]\n";
    for (CourseLeg* leg = FirstLegAtStart(); leg && leg != m_FinishMarker; leg = leg->m_Next) {
        const double length = g_metricUnits ? leg->m_Length / 1000.0f : leg->m_Length * 3.281f / 5280.0f;
        text += formatFixed(length, 3) + "\t" + formatFixed(leg->m_Grade * 100.0f, 2) + "\t0\n";
    }
    text += "[END COURSE DATA]\n";
    return platform::sys::writeFileAtomic(platform::sys::resolvePath(spelled), text);
}

bool _Course::ImportCrs(const char* path)
{
    // The file is read before anything is cleared, so a bad path loses nothing.
    std::string contents;
    if (!path || !platform::sys::readFile(platform::sys::resolvePath(path), contents))
        return false;

    // The rows first: a value no course can hold refuses the whole file, naming its line, before
    // the course is touched.
    struct Row {
        float length; // metres
        float grade;  // fraction
    };
    std::vector<Row> rows;
    bool miles = false;
    double total = 0.0;
    Section section = Section::None;
    size_t lineNumber = 0;
    for (const std::string& raw : crstext::splitLines(contents)) {
        ++lineNumber;
        std::string_view line = raw;
        line = crstext::trimSpaces(line.substr(0, line.find(';')));
        if (crstext::equalsNoCase(line, "[COURSE HEADER]")) {
            section = Section::Header;
            continue;
        }
        if (crstext::equalsNoCase(line, "[COURSE DATA]")) {
            section = Section::Data;
            continue;
        }
        if (crstext::equalsNoCase(line, "[END COURSE HEADER]") || crstext::equalsNoCase(line, "[END COURSE DATA]")) {
            section = Section::None;
            continue;
        }
        if (section == Section::Header) {
            std::string_view key, value;
            if (crstext::splitKeyValue(line, key, value) && crstext::equalsNoCase(key, "UNITS") &&
                crstext::equalsNoCase(value, "ENGLISH"))
                miles = true;
            continue;
        }
        if (section != Section::Data)
            continue;

        const auto tokens = crstext::splitTokens(line, 10);
        if (tokens.size() < 2)
            continue;
        const double length = leadingFloat(tokens[0]) * (miles ? 1609.34 : 1000.0);
        const double grade = leadingFloat(tokens[1]) / 100.0;
        const char* fault = nullptr;
        if (!(std::fabs(length) <= kLongestImportedLeg))
            fault = "a leg longer than 1000 km";
        else if (!(std::fabs(grade) <= kSteepestGrade))
            fault = "a grade steeper than 1000 %";
        else if (length > 0.1 && (total += length) > kFarthestPoint - kLeadInAndOut)
            fault = "a course longer than 10000 km";
        if (fault) {
            m_Message = "Cannot read \"" + std::string(path) + "\": line " + std::to_string(lineNumber) + ": " + fault + ".";
            return false;
        }
        rows.push_back({static_cast<float>(length), static_cast<float>(grade)});
    }

    Clear();
    SetName(path);
    Tidy();
    float h = 0.0f;   // heading, degrees
    float b = 100.0f; // straight road still to come, metres
    float k = 0.0f;   // curvature, degrees per metre
    platform::sys::seedRandom(platform::sys::nowMs());

    for (const Row& row : rows) {
        const float c = row.length;
        const float grade = row.grade;

        if (c * 0.000621371f > 5.0f && !m_SizeWarned) {
            m_SizeWarned = true;
            platform::ui::messageBox(
                "This .crs file contains leg(s) longer than 5 miles\nand may cause this software to run out of memory",
                "Info", platform::ui::Buttons::Ok);
        }

        // The road shape: straight stretches and curves that keep the heading within 89
        // degrees of the start direction.
        b -= c;
        const float f = h + c * k;
        if (b < 0.0f || f < -89.0f || f > 89.0f) {
            if (c < 100.0f && k != 0.0f && randomFloat(0.0f, 1.0f) > 0.5f) {
                k = 0.0f;
                const float longest = randomFloat(0.0f, 1.0f) > 0.9f ? 100.0f : 30.0f;
                b = randomFloat(10.0f, longest) - c;
            } else {
                const float r = randomFloat(-(h + 89.0f) / 178.0f, (89.0f - h) / 178.0f);
                float room = r < 0.0f ? h + 89.0f : 89.0f - h;
                room = std::min(room, c / 10.0f * 57.295776f);
                const float turn = randomFloat(0.0f, room);
                const float arc = std::max(randomFloat(50.0f, 100.0f), c);
                k = turn / arc;
                if (r < 0.0f)
                    k = -k;
                b = arc - c;
            }
        }
        if (c > 0.1f) {
            CourseLeg* leg = AppendLeg(CURVE, c, grade, c * k);
            h = leg->m_EndHeading * 57.295776f;
        }
    }

    if (UpdateLastLegInfo().flags & LEG_CAN_FINISH)
        AddFinish();
    FindStartFinish();
    return IsComplete();
}
