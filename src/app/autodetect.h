#pragma once
// The start-up search for the ergometer. A thread tries COM1 to COM20 once, each as a port at
// 38400 baud, and records on each whether it opened and whether an ergometer answered; the GUI
// thread takes the results over at a frame tick once the thread has signalled that it finished
// (see PeloraApp::FrameMove). The thread looks at a stop flag between ports, so the program can
// end without waiting for the whole pass, and it is always joined before its results are freed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

enum PortProbeStatus {
    PORT_UNTESTED = 0,
    PORT_OPEN_FAILED = -1, // the port could not be opened
    PORT_DEVICE = 1,       // the ergometer answered
    PORT_SILENT = 2,       // the port opened, nothing answered
};

inline constexpr int kProbePorts = 20;

// Written by the probe thread, read by the GUI thread only after the event was seen signalled.
extern int32_t g_autodetectStatus[kProbePorts]; // COM1 .. COM20
extern int32_t g_autodetectCount;               // ports on which the ergometer answered

// The probe's thread with its finished signal (an auto-reset event: seen once).
class AutodetectEvent {
public:
    AutodetectEvent() = default;
    // Asks the thread to stop and joins it.
    ~AutodetectEvent();
    AutodetectEvent(const AutodetectEvent&) = delete;
    AutodetectEvent& operator=(const AutodetectEvent&) = delete;

    // Runs the work on a thread of its own and signals when it returns.
    void start(std::function<void(const std::atomic<bool>& stop)> work);
    void signal();
    // Tests without waiting; true once after each signal.
    bool test();
    void requestStop() { m_stop.store(true, std::memory_order_release); }
    // Waits for the thread (when one was started).
    void join();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_signalled{false};
};

// Null when no probe runs or after the hand-over.
extern AutodetectEvent* g_autodetectEvent;

// One pass over COM1..COM20 with g_checkTimeout: statuses, count; stops between ports when asked.
void autodetectThread(const std::atomic<bool>& stop);
// Resets the statuses and starts the probe thread with its event.
void startAutodetect();
// Stops and joins the probe (when it still runs) and forgets the event.
void closeAutodetect();
