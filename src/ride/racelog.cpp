/*
 * Records a finished ride in two text files: the finish time alone, replaced by each new ride, and
 * a CSV line added to a growing log. writeRaceLog does both, printing the fields in the order of
 * kHeader with the help of small functions that convert distances, split times and double quotes.
 * g_metricUnits is read afresh for several fields, so it must not change while a row is being
 * written.
 */
#include "ride/racelog.h"

#include "foundation/datetime.h"
#include "foundation/globals.h"
#include "platform/sys/files.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr const char* kRaceLog = "RaceLog.csv";
constexpr const char* kFinishLog = "kbase.log";
// The order must match the prints in writeRaceLog. Only eleven laps have a heading, though a
// longer ride still writes its further laps.
constexpr const char* kHeader =
    "Name,Date/Time,Age,Lbs/Kgs Weight,Finish Time,Course File Name,M(metric) F(feet),Distance A,Laps,Distance B,"
    "Average Speed,Peak Speed,Average Watts,Peak Watts,Average HR,Peak HR,Average RPM,Peak RPM,Distance Traveled,"
    "Calories,Lap One,Lap Two,Lap Three,Lap Four,Lap Five,Lap Six,Lap Seven,Lap Eight,Lap Nine,Lap Ten,Lap Eleven\n";

std::string pathOf(const char* name) { return platform::sys::resolvePath(name); }

// Metres in the units of the log: km, or miles.
double inUnits(float metres) { return g_metricUnits ? metres / 1000.0 : metres * 3.281 / 5280.0; }

// A failure to open is passed over in silence, so the race log is still attempted.
void writeFinishLog(uint32_t ms)
{
    std::FILE* file = std::fopen(pathOf(kFinishLog).c_str(), "w");
    if (!file)
        return;
    int h, m, s, hs;
    splitMsTime(ms, h, m, s, hs);
    std::fprintf(file, "rt = %10ld\n", static_cast<long>(ms));
    std::fprintf(file, "h = %d\nm = %d\ns = %d\nts = %d\n", h, m, s, hs);
    std::fclose(file);
}

void printTime(std::FILE* file, const char* format, uint32_t ms)
{
    int h, m, s, hs;
    splitMsTime(ms, h, m, s, hs);
    std::fprintf(file, format, h, m, s, hs);
}

// Doubles the quotes but adds no outer ones: 5" hill becomes 5"" hill. The text must not be null.
std::string doubledQuotes(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '"')
            out += '"';
        out += *c;
    }
    return out;
}

} // namespace

SystemTime localSystemTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Zeroed first, because localtime_r gives no milliseconds and that field is left at 0.
    SystemTime st{};
    st.year = static_cast<uint16_t>(t.tm_year + 1900);
    st.month = static_cast<uint16_t>(t.tm_mon + 1);
    st.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st.day = static_cast<uint16_t>(t.tm_mday);
    st.hour = static_cast<uint16_t>(t.tm_hour);
    st.minute = static_cast<uint16_t>(t.tm_min);
    st.second = static_cast<uint16_t>(t.tm_sec);
    return st;
}

std::string csvField(const char* text)
{
    if (!text)
        return {};
    const std::string_view view(text);
    if (view.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(view);
    std::string quoted = "\"";
    quoted += doubledQuotes(text);
    quoted += '"';
    return quoted;
}

bool writeRaceLog(const RaceLogRow& row)
{
    writeFinishLog(row.finishMs);

    const std::string path = pathOf(kRaceLog);
    // "r+" opens only a file that exists and keeps its contents, so success also means the header
    // is already there.
    std::FILE* file = std::fopen(path.c_str(), "r+");
    if (file) {
        std::fseek(file, 0, SEEK_END);
    } else {
        file = std::fopen(path.c_str(), "w");
        if (!file)
            return false;
        std::fputs(kHeader, file);
    }

    const SystemTime& t = row.start;
    std::fprintf(file, "%s,%d/%d/%d %d:%02d,%d,%d,", csvField(row.name).c_str(), t.month, t.day, t.year, t.hour,
                 t.minute, row.age, row.weight);
    printTime(file, "%d:%02d:%02d.%02d,", row.finishMs);
    const char* course = row.course && row.course[0] ? row.course : "???";
    // The course is put in quotes whatever it holds, hence doubledQuotes here and not csvField,
    // which would add a second pair.
    std::fprintf(file, "\"%s\",%c,", doubledQuotes(course).c_str(), g_metricUnits ? 'M' : 'F');
    std::fprintf(file, "%.3f,%d,%.3f,", inUnits(row.lapLength), row.laps, inUnits(row.raceLength));
    std::fprintf(file, "%.2f,%.2f,%d,%d,%d,%d,%d,%d", row.averageSpeed, row.peakSpeed, row.averageWatts,
                 row.peakWatts, row.averageHeartRate, row.peakHeartRate, row.averageRpm, row.peakRpm);
    std::fprintf(file, g_metricUnits ? ",%.3f," : ",%.4f,", inUnits(row.distance));
    std::fprintf(file, "%.0f", row.calories);
    // Entry 0 is skipped, so the array needs lapCount + 1 entries.
    if (row.lapTimes)
        for (int lap = 1; lap <= row.lapCount; ++lap)
            printTime(file, ",%d:%02d:%02d.%02d", static_cast<uint32_t>(row.lapTimes[lap]));
    std::fputs("\n", file);
    // Read before fclose ends the stream; fclose itself can still fail when it writes out the last
    // buffered bytes.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}
