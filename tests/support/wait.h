#pragma once
// Waiting for something another thread or process does (bytes crossing a pseudo-terminal):
// polls the condition until it holds or the deadline passes. Not a timing test: the deadline is
// only there so a broken build fails instead of hanging.

#include <chrono>
#include <thread>

namespace testsupport {

template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The same for waits of microseconds, thousands of times in a test (a port's worker taking the
// bytes of one packet): gives up the processor between polls instead of sleeping a millisecond.
template <class Condition>
bool spinUntil(Condition condition, int timeoutMs = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace testsupport
