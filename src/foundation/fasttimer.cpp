/*
 * Turns clock readings into running totals and writes them out as text lines from the destructors.
 * In fastTimer, start() and stop() add up measured spans, while average() separately keeps the
 * gaps between its own calls; the two share just the counter. AverageTimer keeps such gaps in
 * whole milliseconds through update().
 */
#include "foundation/fasttimer.h"

#include "foundation/textformat.h"
#include "platform/sys/diagnostics.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Statistics lines end with a row of opening parentheses so they stand out in a busy output.
constexpr const char* kMarker = "((((((((((";

// At most 31 characters are copied over zeros, so the name stays terminated; a null name becomes
// an empty one.
void copyName(char (&to)[32], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (from) std::strncpy(to, from, sizeof to - 1);
}

// The attribute lets the compiler check the arguments against the format, as for printf.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = vformatString(format, args, 255);
    va_end(args);
    platform::sys::debugOutput(line);
}

} // namespace

fastTimer::fastTimer(const char* name)
{
    // Setting the start here lets stop() and elapsedSeconds() work without start(), measuring from
    // construction.
    copyName(m_name, name);
    m_startCount = counterNow();
}

fastTimer::~fastTimer()
{
    if (m_stops == 0) {
        report("%s: stop() not called\n", m_name);
    } else if (m_name[0]) {
        report("%s: Average dt = %.6lf milliseconds%s\n", m_name, m_totalSeconds * 1000.0 / m_stops, kMarker);
    } else {
        report("Average dt = %.6lf milliseconds\n", m_totalSeconds * 1000.0 / m_stops);
    }

    if (m_averageCalls == 0) {
        report("%s: average() not called\n", m_name);
    } else {
        // The first call to average() makes no interval, so the mean is then 0 and not a division
        // by zero.
        const double mean = m_intervals ? countsToMs(m_intervalTotal) / m_intervals : 0.0;
        report("%s: Average time between calls to average() is %.4lf milliseconds%s\n", m_name, mean, kMarker);
        report("min time between calls to average() is %.4lf milliseconds%s\n", countsToMs(m_shortestInterval), kMarker);
        report("max time between calls to average() is %.4lf milliseconds%s\n", countsToMs(m_longestInterval), kMarker);
    }
}

int64_t fastTimer::counterNow() const
{
    return std::llround(m_counter.elapsedSeconds() * static_cast<double>(kFrequency));
}

void fastTimer::start()
{
    m_startCount = counterNow();
}

void fastTimer::stop()
{
    // m_startCount is left alone: a second stop() without a new start() adds the whole time since
    // the same start again.
    m_lastSeconds = static_cast<double>(counterNow() - m_startCount) / kFrequency;
    m_totalSeconds += m_lastSeconds;
    ++m_stops;
}

void fastTimer::mark()
{
    m_stopCount = counterNow();
}

double fastTimer::averageSeconds() const
{
    return m_stops ? m_totalSeconds / m_stops : 0.0;
}

// Reads the running time without ending it; the total and the stop count do not change.
double fastTimer::elapsedSeconds()
{
    return static_cast<double>(counterNow() - m_startCount) / kFrequency;
}

int fastTimer::elapsedMs()
{
    m_elapsedMs = static_cast<int>(std::lround(elapsedSeconds() * 1000.0));
    return m_elapsedMs;
}

void fastTimer::wait(int ms)
{
    // A stopwatch of its own leaves the timer's start and statistics untouched. Zero or negative
    // times return at once.
    const platform::sys::Stopwatch since;
    while (since.elapsedMs() < ms) {
    }
}

void fastTimer::average()
{
    const int64_t now = counterNow();
    // The first call has nothing to measure from and just notes the time. Calls at 0, 10 and 30 ms
    // give two intervals, 10 and 20, with a mean of 15.
    if (m_averageCalls++ == 0) {
        m_lastAverageCount = now;
        m_shortestInterval = 1000000000; // above any interval worth measuring
        m_longestInterval = 0;
        return;
    }
    m_previousAverageCount = m_lastAverageCount;
    m_lastAverageCount = now;
    m_lastInterval = now - m_previousAverageCount;
    m_intervalTotal += m_lastInterval;
    ++m_intervals;
    if (m_lastInterval < m_shortestInterval) m_shortestInterval = m_lastInterval;
    if (m_lastInterval > m_longestInterval) m_longestInterval = m_lastInterval;
}

AverageTimer::AverageTimer(const char* name)
{
    copyName(m_name, name);
}

AverageTimer::~AverageTimer()
{
    // m_count counts intervals, not calls. Returning here keeps the starting value of m_shortest
    // out of the report.
    if (m_count == 0) {
        report("%s: update not called\n", m_name);
        return;
    }
    report("%s: Average time between calls is %.6lf milliseconds%s\n", m_name, average(), kMarker);
    report("%s: mindt %lu ms, maxdt = %lu ms%s\n", m_name, static_cast<unsigned long>(m_shortest),
           static_cast<unsigned long>(m_longest), kMarker);
}

void AverageTimer::update()
{
    m_now = platform::sys::nowMs();
    if (!m_started) {
        m_started = true;
        m_previous = m_now;
        return;
    }
    // Unsigned subtraction stays right when the 32-bit time wraps round: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    m_lastInterval = m_now - m_previous;
    m_previous = m_now;
    m_total += m_lastInterval;
    ++m_count;
    if (m_lastInterval > m_longest) m_longest = m_lastInterval;
    if (m_lastInterval < m_shortest) m_shortest = m_lastInterval;
}

double AverageTimer::average() const
{
    return m_count ? static_cast<double>(m_total) / m_count : 0.0;
}
