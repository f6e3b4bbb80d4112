#pragma once
// The program's pacemaker. A timer counts milliseconds from the moment it is started; on every
// 10th count it posts a frame tick (the logic) and on every 30th a render tick (the drawing), the
// frame tick first when both fall on the same count. A tick that falls due while the previous
// tick of its kind is still being handled is not posted but counted as deferred; the flags say
// only whether a tick is being handled, not whether one waits in the queue.
//
// Time comes from platform::sys::nowMs(), so tests drive the scheduler with a FakeClock. The
// counting happens on the GUI thread whenever the message loop looks at the clock: every count
// that passed since the last look is judged, in order, as if the timer had fired on it. A clock
// that jumps by more than a second (a suspended machine) has its earlier counts skipped, so the
// program does not wake up to a flood of ticks.

#include <cstdint>
#include <vector>

namespace platform::window {

enum class Tick { Frame, Render };

class TickScheduler {
public:
    static constexpr uint32_t kFramePeriod = 10;   // counts between frame ticks
    static constexpr uint32_t kRenderPeriod = 30;  // counts between render ticks
    static constexpr uint32_t kMaxCatchUp = 1000;  // counts judged after a jump of the clock

    // Starts counting from 0 at the clock's present time (again from 0 when already running).
    void start();
    // Stops the timer: nothing is counted or posted until the next start.
    void stop();
    bool running() const { return m_running; }

    // Counts the milliseconds that passed since the last call and appends the ticks posted on
    // them, in order; with `counts`, the count each of them fell due on beside it.
    void advance(std::vector<Tick>& posted, std::vector<uint32_t>* counts = nullptr);
    // Milliseconds until the next count that may post a tick (0 when one is due now); a large
    // value when the timer is stopped.
    uint32_t msUntilNextTick() const;

    // Set while a tick of that kind is being handled.
    void setHandling(Tick tick, bool handling);
    bool handling(Tick tick) const { return tick == Tick::Frame ? m_inFrameTick : m_inRenderTick; }

    // Milliseconds counted since start.
    uint32_t timerCount() const { return m_timerCount; }
    int32_t frameTicksDeferred() const { return m_frameTicksDeferred; }
    int32_t renderTicksDeferred() const { return m_renderTicksDeferred; }
    int32_t frameTicksPosted() const { return m_frameTicksPosted; }
    int32_t renderTicksPosted() const { return m_renderTicksPosted; }

private:
    bool m_running = false;
    uint32_t m_lastClock = 0;
    uint32_t m_timerCount = 0;
    bool m_inFrameTick = false;
    bool m_inRenderTick = false;
    int32_t m_frameTicksDeferred = 0;
    int32_t m_renderTicksDeferred = 0;
    int32_t m_frameTicksPosted = 0;
    int32_t m_renderTicksPosted = 0;
};

} // namespace platform::window
