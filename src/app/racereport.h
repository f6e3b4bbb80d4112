#pragma once
// What a ride leaves behind besides its samples: the names of the performance files it saves and
// the HTML performance report of a rider on a real ergometer.
//
// Everything here is a plain function of its inputs (the moment is given as a local calendar time,
// never read from a clock), so the ride's saving flow decides when and for whom, and these decide
// what is written:
//
//   - lastPerformanceName: "lastperf.3dp" (slot 0) and "lastperf2.3dp" (slot 1);
//   - namedCopyName: "<rider>-<course>-YYYY-MM-DD-hh-mm-ss.3dp", the course part being the course
//     name without its folder and extension;
//   - reportPath: ".\reports\<rider>-<course>-YYYY-MM-DD-hh-mm-ss.html", the course part being the
//     course name without its folder (its extension stays);
//   - a course without a name (or with an empty one) is "RANDOM" in both names and in the report.
//
// Rider and course names come from users and files, so each part of a name is cleaned before it
// becomes a path: folder separators, control characters and every ".." are removed. A named copy
// is therefore a bare name, which the course's Save puts into "Rider Performance", and a report
// always lands in "reports".
//
// The report is HTML of our own making: a head declaring Windows-1252, then the title table, the
// rider's data (with "show rider info"), the course's data, the totals, an empty table, the
// statistics table, the lower logos (with "report logos") and the end. Every text that comes from
// outside (rider and course names, the report title, logo file names in attributes) is escaped;
// a character beyond ASCII given as UTF-8 is written as a numeric character reference, so it
// reads the same whatever the declared character set.

#include "ride/decoder.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class Ini;
class Logger;
class RiderData;
class _Course;

// The report's options in "pac.ini", section "options".
struct ReportOptions {
    static constexpr size_t kTitleChars = 79;
    static constexpr size_t kLogoChars = 63;

    bool printReportDialog = false; // "print report dialog": ask "Save Report?" and write reports
    bool showRiderInfo = true;      // "show rider info": the rider's data section
    bool logos = true;              // "report logos": the three logo images (an empty name: none)
    std::string title = "Race Report";
    std::string upperLeftLogo = "tourlogosmall.jpg";
    std::string lowerLeftLogo = "aboutyou.jpg";
    std::string lowerRightLogo = "URLlogosmall.jpg";

    // Reads the keys with the defaults above and writes each value read back into the file (the
    // switches and logo names by their own rule; the title because the settings file writes back
    // every non-empty text). The title keeps at most 79 characters, a logo name 63.
    static ReportOptions Read(Ini& ini);
    // The same from "pac.ini" in the current folder.
    static ReportOptions Read();
};

// The rider's part of the report, from the profile.
struct ReportRider {
    std::string name;
    int age = 0;
    float weightKg = 0.0f;
    bool female = false;
    int lowerHr = 0;
    int upperHr = 0;

    static ReportRider Of(const RiderData& profile);
};

// The course's part of the report.
struct ReportCourse {
    std::string name;          // as the course holds it, folder included; empty: "RANDOM"
    float lapLength = 0.0f;    // metres
    int laps = 1;              // laps ridden (1 on an open course)
    bool closed = false;       // a closed loop
    float minGrade = 0.0f, avgGrade = 0.0f, maxGrade = 0.0f; // percent
    float minWind = 0.0f, avgWind = 0.0f, maxWind = 0.0f;    // km/h
    float climb = 0.0f;                                      // metres

    // The course's name, lap length, laps and loop, and its statistics as last calculated.
    static ReportCourse Of(const _Course& course);
};

// Everything one rider's report shows.
struct ReportInput {
    ReportOptions options;
    ReportRider rider;
    RideSummary summary{};  // the decoder's summary as made; the report cleans a copy
    ReportCourse course;
    bool metric = true;     // the display units: weight, distances, speeds, wind, climbing and the
                            // "Units:" word
    std::tm when{};         // the local time the report was named
    std::string finishTime; // "hh:mm:ss.cc" (reportFinishTime)
};

// The result of writing a report.
struct ReportFile {
    bool written = false;
    std::string path;  // the file's full path
    std::string error; // why it was not written, for an "Error" box; empty when written
};

// "lastperf.3dp" for slot 0, "lastperf2.3dp" for slot 1.
const char* lastPerformanceName(int slot);

// A name part made safe for a file name: folder separators ("/" and "\"), control characters and
// every ".." removed, whatever else it holds kept as it stands.
std::string cleanNamePart(std::string_view text);

// The course part of the names: the name without its folder, and without its extension when
// asked; "RANDOM" for an empty name. Cleaned.
std::string courseNamePart(std::string_view courseName, bool withoutExtension);

// "Anna-Hills-2008-03-05-14-07-09.3dp": the rider, the course without folder and extension, and
// the local date and time. A bare name: the course's Save puts it into "Rider Performance". A copy
// number above 1 names another copy of that name: "Anna-Hills-2008-03-05-14-07-09 (2).3dp".
// The rider and course parts are cut so that the name fits one file name (kFileNameBytes), the
// date, time, copy number and extension kept whole.
std::string namedCopyName(std::string_view riderName, std::string_view courseName, const std::tm& when,
                          int copy = 1);

// ".\reports\Anna-Hills.3dc-2008-03-05-14-07-09.html": the rider, the course without its folder,
// and the local date and time; relative to the start folder. The file's name fits as above.
std::string reportPath(std::string_view riderName, std::string_view courseName, const std::tm& when);

// The summary as the report prints it: every minimum above 1000000 (a value that never got a
// sample) becomes 0, and the maximum and average watts per kilogram become 0 when negative, not
// a number or infinite.
RideSummary cleanedSummary(const RideSummary& summary);

// Where the finish time comes from.
struct FinishClock {
    bool scriptMode = false;         // the race script reset the race
    uint32_t scriptResetTime = 0;    // ms, the frame time of the scripted reset
    uint32_t raceStart = 0;          // ms, the frame time the race began
    bool finished = false;           // the rider's decoder reports the ride finished
    uint32_t slotFinishTime = 0;     // ms, the rider's finish time
    uint32_t rideTime = 0;           // ms, the decoder's ride time
};
// "hh:mm:ss.cc": the scripted reset time since the race start in script mode, else the rider's
// finish time when finished, else the ride time.
std::string reportFinishTime(const FinishClock& clock);

// Text made safe for HTML text and quoted attribute values: & < > " ' escaped, control characters
// dropped, well-formed UTF-8 beyond ASCII as numeric character references; other bytes kept.
std::string htmlEscape(std::string_view text);

// The whole report of one rider.
std::string reportHtml(const ReportInput& input);

// Names the report from the rider, the course and the time (reportPath), and writes it, replacing
// a report of the same name as one step. A logo whose file is not in the reports folder is left
// out of the page rather than linked as a broken picture. A report that cannot be written is no reason to stop the
// ride: the result says why and the caller shows it. The steps go to the log at level 10 when
// one is given.
ReportFile writeReport(const ReportInput& input, Logger* log = nullptr);
