#pragma once
// A clock that moves on by a fixed step each time it is read: code that draws or waits "once per
// so many milliseconds" sees as much time pass between its readings as a slow machine would.

#include "platform/sys/clock.h"

#include <cstdint>

namespace testsupport {

class SteppingClock : public platform::sys::Clock {
public:
    explicit SteppingClock(uint32_t stepMs, uint32_t startMs = 0) : m_step(stepMs), m_now(startMs) {}
    uint32_t nowMs() override { return m_now += m_step; }
    void sleepMs(uint32_t ms) override { m_now += ms; }

private:
    uint32_t m_step;
    uint32_t m_now;
};

} // namespace testsupport
