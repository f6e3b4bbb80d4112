#pragma once
// The program's millisecond clock and sleep. Every "milliseconds since some start" the program
// reads comes from here, so tests can drive time with a FakeClock instead of sleeping.
// Times are 32-bit and wrap; take differences in unsigned arithmetic: uint32_t(now - then).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::sys {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t nowMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
};

// The clock in use: the steady system clock unless a test installed another.
Clock& currentClock();
inline uint32_t nowMs() { return currentClock().nowMs(); }
inline void sleepMs(uint32_t ms) { currentClock().sleepMs(ms); }

// Installs a clock (nullptr restores the system clock); returns the one it replaces.
// The caller keeps ownership and must keep it alive while installed.
Clock* setClock(Clock* clock);

// A clock that stands still until told to move. Sleeping on it moves it forward at once,
// so code that waits a fixed time runs instantly under test. Safe to read from any thread.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t startMs = 0) : m_now(startMs) {}
    uint32_t nowMs() override { return m_now.load(std::memory_order_acquire); }
    void sleepMs(uint32_t ms) override;
    void advance(uint32_t ms) { m_now.fetch_add(ms, std::memory_order_acq_rel); }
    void set(uint32_t ms) { m_now.store(ms, std::memory_order_release); }
    // Total time spent in sleepMs, for tests that check what code waited.
    uint64_t sleptMs() const { return m_slept.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_now;
    std::atomic<uint64_t> m_slept{0};
};

// Installs a clock for the lifetime of the object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : m_previous(setClock(&clock)) {}
    ~ScopedClock() { setClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

// Measures real elapsed time on the steady clock (timing statistics, benchmarks of the
// program's own work); never faked.
class Stopwatch {
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double elapsedSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    double elapsedMs() const { return elapsedSeconds() * 1000.0; }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace platform::sys
