/*
 * Converts times and dates to and from text. Clock moments go through localTime and are then
 * formatted, while millisecond durations are split arithmetically without any calendar.
 * parseLooseDate splits imported text into words, chooses the form by their number, and relies on
 * helpers that return -1 or 0 for a word they reject. No state is kept between calls.
 */
#include "foundation/datetime.h"

#include "foundation/ascii.h"
#include "foundation/logger.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
#include "platform/sys/clock.h"

#include <utility>

namespace sys = platform::sys;

std::tm localTime(std::time_t when)
{
    std::tm tm{};
    ::localtime_r(&when, &tm);
    return tm;
}

void splitMsTime(uint32_t ms, int& hours, int& minutes, int& seconds, int& hundredths)
{
    // Single precision on purpose: the race log and the report print these figures, and
    // 3723450 ms must keep printing as 01:02:03.44 (3723.45 s is held as 3723.44995...).
    float x = float(ms) / 1000.0f;
    // Each unit is truncated and subtracted before the next is taken: 3723450 ms gives 1 hour,
    // leaving about 123.45, then 2 minutes, leaving about 3.45, then 3 seconds.
    hours = int(x / 3600.0f);
    x = x - float(hours) * 3600.0f;
    minutes = int(x / 60.0f);
    x = x - float(minutes) * 60.0f;
    seconds = int(x);
    hundredths = int((x - float(seconds)) * 100.0f);
}

std::string formatMsTime(uint32_t ms)
{
    int h, m, s, hs;
    splitMsTime(ms, h, m, s, hs);
    return formatString("%02d:%02d:%02d.%02d", h, m, s, hs);
}

void busyWait(uint32_t ms)
{
    uint32_t start = sys::nowMs();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // The loop keeps the calling thread busy throughout.
    while (uint32_t(sys::nowMs() - start) < ms) {
    }
}

std::string timestampLogName(std::time_t when)
{
    std::tm t = localTime(when);
    // tm_mon counts from 0, hence the + 1. The name holds neither year nor seconds, so two calls
    // within one minute give the same name.
    return formatString("%02d%02d%02d%02d.log", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::string localTimestamp(std::time_t when)
{
    std::tm t = localTime(when);
    return formatString("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

namespace {

// A whole word of decimal digits as a number, or -1.
int wordNumber(std::string_view word)
{
    // At most six digits are taken, so the sum cannot overflow an int. Signs and other characters
    // are refused below, which leaves -1 free to mean failure.
    if (word.empty() || word.size() > 6) return -1;
    int n = 0;
    for (char c : word) {
        if (!ascii::isDigit(c)) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int wordYear(std::string_view word)
{
    int year = wordNumber(word);
    return (year >= 1001 && year <= 2019) ? year : -1;
}

} // namespace

std::string parseLooseDate(std::string_view text)
{
    // The prefix is compared with its trailing space, so it must be a word of its own. What
    // follows is not checked as a date: "ABT 1850" is returned as "ABOUT 1850".
    for (auto [abbreviation, word] : {std::pair{"ABT", "ABOUT"}, std::pair{"AFT", "AFTER"}}) {
        if (text.substr(0, 4) == std::string(abbreviation) + " ") {
            std::string out(text);
            replaceText(out, abbreviation, word, false);
            return out;
        }
    }
    std::vector<std::string> words = splitToList(text, " \t");
    if (words.empty()) throw fatalError("utils", 7200);

    if (words.size() == 1) {
        int year = wordYear(words[0]);
        return year < 0 ? std::string() : formatString("%04d", year);
    }
    // Both remaining forms begin with the month, so an unknown one ends the parse before the words
    // are counted.
    int month = monthNumber(words[0]);
    if (month == 0) return {};
    if (words.size() == 2) {
        int year = wordYear(words[1]);
        return year < 0 ? std::string() : formatString("%04d-%02d", year, month);
    }
    if (words.size() == 3) {
        std::string_view dayWord = words[1];
        // The comma is removed because wordNumber accepts digits alone: "MAR 5, 1850" gives
        // "1850-03-05".
        if (!dayWord.empty() && dayWord.back() == ',') dayWord.remove_suffix(1);
        int day = wordNumber(dayWord);
        int year = wordYear(words[2]);
        if (day < 1 || day > 31 || year < 0) return {};
        return formatString("%04d-%02d-%02d", year, month, day);
    }
    return {};
}

namespace {

// The order gives the month numbers, and the first three letters differ for every month, so
// monthNumber can use this table too.
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

} // namespace

int monthNumber(std::string_view abbreviation)
{
    for (int i = 0; i < 12; ++i)
        if (ascii::equalNoCase(abbreviation, std::string_view(kMonthNames[i], 3))) return i + 1;
    return 0;
}

// Needs the full name and throws on an unknown one, whereas monthNumber takes three letters and
// reports 0.
int monthIndex(std::string_view name)
{
    for (int i = 0; i < 12; ++i)
        if (ascii::equalNoCase(name, kMonthNames[i])) return i + 1;
    throw fatalError("utils", 6905);
}
