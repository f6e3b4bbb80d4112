#pragma once
// Two stopwatches that report their timing statistics to the diagnostics output when they are
// destroyed: fastTimer on a high-resolution counter, AverageTimer on the program's ms clock.

#include "platform/sys/clock.h"

#include <cstdint>

class fastTimer {
public:
    explicit fastTimer(const char* name = nullptr);
    virtual ~fastTimer();

    void start();
    void stop();   // adds the time since start() to the total and counts one stop
    void mark();
    double getTotal() const { return m_totalSeconds; }
    int getStops() const { return m_stops; }
    double averageSeconds() const;
    double elapsedSeconds();
    float elapsedSecondsF() { return static_cast<float>(elapsedSeconds()); }
    int elapsedMs();     // rounded to the nearest
    int64_t getFrequency() const { return kFrequency; }
    void wait(int ms);   // busy-waits; for measuring, never for pacing
    void average();      // statistics of the intervals between successive calls

private:
    // The counter counts nanoseconds of the steady clock since the timer was made.
    static constexpr int64_t kFrequency = 1000000000;
    int64_t counterNow() const;
    double countsToMs(int64_t counts) const { return static_cast<double>(counts) * 1000.0 / kFrequency; }

    platform::sys::Stopwatch m_counter;
    int64_t m_startCount = 0;
    int64_t m_stopCount = 0;
    double m_lastSeconds = 0.0;
    double m_totalSeconds = 0.0;
    int m_stops = 0;
    char m_name[32] = {};
    int m_elapsedMs = 0;
    int m_averageCalls = 0;
    int m_intervals = 0;
    int64_t m_intervalTotal = 0;
    int64_t m_lastAverageCount = 0;
    int64_t m_previousAverageCount = 0;
    int64_t m_lastInterval = 0;
    int64_t m_shortestInterval = 0;
    int64_t m_longestInterval = 0;
};

class AverageTimer {
public:
    AverageTimer() : AverageTimer("Default") {}
    explicit AverageTimer(const char* name);
    virtual ~AverageTimer();

    void update();              // the first call notes the time; later ones measure the interval
    double average() const;     // mean interval in ms, 0 with none

private:
    uint32_t m_now = 0;
    uint32_t m_lastInterval = 0;
    uint32_t m_longest = 0;
    uint32_t m_shortest = 0xFFFFFFFFu;
    uint32_t m_previous = 0;
    bool m_started = false;
    uint64_t m_total = 0;
    uint32_t m_count = 0;
    char m_name[32] = {};
};
