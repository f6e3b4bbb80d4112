/*
 * Turns elapsed clock time into ticks: start zeroes the count, and advance reads the clock, moves
 * the count on and walks the multiples of the frame period it passed. The flags from setHandling,
 * read during that walk, decide whether a due tick is appended or tallied as deferred.
 * msUntilNextTick looks ahead from the same count without changing it.
 */
#include "platform/window/tickscheduler.h"

#include "platform/sys/clock.h"

namespace platform::window {

void TickScheduler::start()
{
    m_running = true;
    m_lastClock = platform::sys::nowMs();
    m_timerCount = 0;
}

void TickScheduler::stop()
{
    m_running = false;
}

void TickScheduler::advance(std::vector<Tick>& posted, std::vector<uint32_t>* counts)
{
    if (!m_running) {
        return;
    }
    uint32_t now = platform::sys::nowMs();
    // Unsigned subtraction gives the right span even when the millisecond clock wraps past zero.
    uint32_t elapsed = now - m_lastClock;
    m_lastClock = now;
    uint32_t from = m_timerCount; // counts after `from` up to `to` are judged
    // With 25 counted and 37 elapsed, the range runs from 25 to 62: frame ticks fall on 30, 40, 50
    // and 60, render ticks on 30 and 60.
    uint32_t to = m_timerCount + elapsed;
    m_timerCount = to;
    if (elapsed > kMaxCatchUp) {
        from = to - kMaxCatchUp;
    }
    // Only the counts on which the frame period falls can post anything.
    for (uint32_t count = (from / kFramePeriod + 1) * kFramePeriod; count - from <= to - from;
         count += kFramePeriod) {
        if (m_inFrameTick) {
            ++m_frameTicksDeferred;
        } else {
            ++m_frameTicksPosted;
            posted.push_back(Tick::Frame);
            if (counts) {
                counts->push_back(count);
            }
        }
        // The render period is a multiple of the frame period, so this walk meets every render
        // count.
        if (count % kRenderPeriod == 0) {
            if (m_inRenderTick) {
                ++m_renderTicksDeferred;
            } else {
                ++m_renderTicksPosted;
                posted.push_back(Tick::Render);
                if (counts) {
                    counts->push_back(count);
                }
            }
        }
    }
}

uint32_t TickScheduler::msUntilNextTick() const
{
    if (!m_running) {
        return 1000;
    }
    uint32_t sinceLast = platform::sys::nowMs() - m_lastClock;
    uint32_t count = m_timerCount + sinceLast;
    uint32_t next = (m_timerCount / kFramePeriod + 1) * kFramePeriod;
    return count >= next ? 0 : next - count;
}

void TickScheduler::setHandling(Tick tick, bool handling)
{
    (tick == Tick::Frame ? m_inFrameTick : m_inRenderTick) = handling;
}

} // namespace platform::window
