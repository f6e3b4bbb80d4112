#pragma once
// The race log: one line per finished ride appended to "RaceLog.csv" in the current folder, which a
// spreadsheet opens. A rider fills a RaceLogRow when it finishes (KadrixBase::WriteRaceLog) and
// writeRaceLog appends it, with the header line when it creates the file. Units follow
// g_metricUnits at the time of writing.

#include <cstdint>
#include <string>

// A local date and time, as the rider stamps the start of its ride.
struct SystemTime {
    uint16_t year;
    uint16_t month;     // 1..12
    uint16_t dayOfWeek; // 0 = Sunday
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
static_assert(sizeof(SystemTime) == 16);

// The local date and time now.
SystemTime localSystemTime();

struct RaceLogRow {
    const char* name = "";
    SystemTime start{};
    int age = 0;
    int weight = 0;          // whole kg or lb, as shown
    uint32_t finishMs = 0;   // race time at the finish
    const char* course = ""; // empty: "???"
    float lapLength = 0.0f;  // m
    int laps = 1;
    float raceLength = 0.0f; // m
    float averageSpeed = 0.0f, peakSpeed = 0.0f; // km/h or mph
    int averageWatts = 0, peakWatts = 0;
    int averageHeartRate = 0, peakHeartRate = 0;
    int averageRpm = 0, peakRpm = 0;
    float distance = 0.0f;   // m ridden
    float calories = 0.0f;
    int lapCount = 0;
    const int* lapTimes = nullptr; // entries 1..lapCount, ms
};

// Overwrites "kbase.log" with the finish time, then appends the row to "RaceLog.csv". False when the
// race log can be neither opened nor created.
bool writeRaceLog(const RaceLogRow& row);

// A field as CSV needs it (RFC 4180): in double quotes, inner quotes doubled, when it holds a
// comma, a double quote or a line break; otherwise as it stands.
std::string csvField(const char* text);
