#pragma once
// Times and dates: millisecond times as text, the date-named log files, timestamps, the loose
// dates of imported texts and month names.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The local time of a moment (thread-safe).
std::tm localTime(std::time_t when);

// ms split in single precision into hours, minutes, seconds and hundredths (truncated).
void splitMsTime(uint32_t ms, int& hours, int& minutes, int& seconds, int& hundredths);
// "%02d:%02d:%02d.%02d" of splitMsTime: 3723450 gives "01:02:03.44".
std::string formatMsTime(uint32_t ms);
// Spins until that many milliseconds of the program's clock have passed.
void busyWait(uint32_t ms);
// "%02d%02d%02d%02d.log" of the local month, day, hour and minute: the date-named logs.
std::string timestampLogName(std::time_t when = std::time(nullptr));
// "%04d-%02d-%02d %02d:%02d:%02d" of the local time.
std::string localTimestamp(std::time_t when = std::time(nullptr));

// "ABT x"/"AFT x" become "ABOUT x"/"AFTER x"; otherwise "YYYY", "MON YYYY" or "MON D[,] YYYY"
// become "%04d", "%04d-%02d" or "%04d-%02d-%02d" (years 1001 to 2019); anything else gives "".
// A text without words throws fatalError.
std::string parseLooseDate(std::string_view text);
int monthNumber(std::string_view abbreviation); // "JAN".."DEC", any case: 1..12; 0 when unknown
int monthIndex(std::string_view name);          // "January".."December", any case: 1..12; throws
