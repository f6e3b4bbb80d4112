/*
 * Sends time requests to the clock in g_clock, where null stands for one shared SystemClock, and
 * gives FakeClock a sleep that only moves its own time.
 */
#include "platform/sys/clock.h"

#include <thread>

namespace platform::sys {
namespace {

class SystemClock : public Clock {
public:
    uint32_t nowMs() override
    {
        auto since = std::chrono::steady_clock::now() - m_origin;
        // The cast keeps the low 32 bits, so the value wraps to 0 after 4294967296 ms, about 49.7
        // days after m_origin.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    std::chrono::steady_clock::time_point m_origin = std::chrono::steady_clock::now();
};

SystemClock& systemClock()
{
    static SystemClock instance;
    return instance;
}

std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& currentClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

Clock* setClock(Clock* clock)
{
    Clock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous;
}

void FakeClock::sleepMs(uint32_t ms)
{
    m_slept.fetch_add(ms, std::memory_order_acq_rel);
    advance(ms);
}

} // namespace platform::sys
