#pragma once
// Opens a serial port on a worker thread, so that the waits a device needs at opening (Serial's
// 100 ms and 1000 ms) never hold up the GUI thread. One attempt at a time: start() begins one,
// after a delay when asked (a port that hung up is tried again about once a second); the GUI
// thread looks for the result with take() on its ticks. The worker hands the result over once it
// has finished and is joined before anything it used goes; destroying the opener cuts its waits
// short, and a port it opened meanwhile is closed.

#include "ride/serial.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class PortOpener {
public:
    // The port name ("COM1", or a device path) and baud text as Serial takes them.
    PortOpener(std::string port, std::string baud);
    ~PortOpener();
    PortOpener(const PortOpener&) = delete;
    PortOpener& operator=(const PortOpener&) = delete;

    // Begins an attempt that opens the port after delayMs; nothing while one is running or its
    // result has not been taken.
    void start(uint32_t delayMs = 0);
    // An attempt is running or its result waits to be taken.
    bool pending() const { return m_Started; }
    // When an attempt has finished: true, with the open port or null and the SerialStatus of the
    // failure; false while it runs or when none was started.
    bool take(std::unique_ptr<Serial>& port, int& status);
    const std::string& portName() const { return m_Port; }

private:
    void attempt(uint32_t delayMs);

    std::string m_Port, m_Baud;
    std::thread m_Worker;
    bool m_Started = false;           // GUI thread only
    std::atomic<bool> m_Done{false};  // the worker's result is ready
    std::atomic<bool> m_Cancel{false};
    // Written by the worker before m_Done, read by the GUI thread after it.
    std::unique_ptr<Serial> m_Result;
    int m_Status = SERIAL_OK;
};
