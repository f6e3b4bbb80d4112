#pragma once
// Finding ergometers. probeDynavor asks one open port whether an ergometer answers; ComPortTest
// tries COM1 to COM20 in turn and records what it found on each.
//
// The probe sends the load command for 0, waits, and looks only at the sync bits of the raw bytes
// that came back (no descrambling, no checksum): two sync bytes exactly 10 bytes apart, or a sync
// byte after exactly 10 other bytes at the start of the read, mean an ergometer is attached.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Serial;

// The probe's verdict on the raw bytes read.
bool probeAnswers(const uint8_t* bytes, int count);

// Writes the load command 0, sleeps waitMs, reads up to 63 bytes and judges them.
bool probeDynavor(Serial& serial, uint32_t waitMs);

enum PortStatus {
    PORT_EXISTS = 0,
    PORT_NOT_FOUND = 1,
    PORT_ACCESS_DENIED = 2,
    PORT_ERROR = 3,
    PORT_MODEM = 4,
    PORT_KADRIX = 5,
    PORT_DYNAVOR = 6,
};

// The result line of a port ("COM3 = Dynavor").
std::string portStatusText(int portNumber, int status);

// The port test of the Options dialog. A worker tries COM1 to COM20 one after the other (opening a
// port and letting it go take seconds each); meanwhile the caller's thread shows "checking com<n>"
// in a status window ("Status") and keeps the program's frames going, and tells of every port
// found in use, as it is met, in a box. Then the 20 result lines are shown in a list ("Results").
// The constructor returns when the list is closed; without show, once the worker is done, with
// only the boxes shown. When the status window goes before the work is done (the program quits,
// or nothing can show it) the pass ends after the port in hand and no list is shown.
class ComPortTest {
public:
    static constexpr int kPorts = 20;
    static constexpr int kBaud = 38400;

    ComPortTest(bool show, uint32_t probeWaitMs);
    // Joins the worker (already done when the constructor returns).
    ~ComPortTest();
    ComPortTest(const ComPortTest&) = delete;
    ComPortTest& operator=(const ComPortTest&) = delete;

    // The status of COM1 .. COM20 (index 0 is COM1).
    int status(int portNumber) const { return m_Status[portNumber - 1].load(std::memory_order_acquire); }
    // The 20 result lines in port order.
    std::vector<std::string> resultLines() const;
    // The last status line shown ("checking com20" after a whole pass).
    const std::string& statusLine() const { return m_StatusText; }
    // The first port on which an ergometer answered; 0 for none.
    int firstDynavorPort() const;

private:
    void work();
    void testPort(int portNumber);
    // GUI side: the boxes of the ports found in use since the last call.
    void tellAccessDenied();
    // GUI side: one look at the worker; false once it is done.
    bool follow();

    uint32_t m_ProbeWaitMs;
    // Written by the worker, each before m_Done counts its port; read after m_Done.
    std::atomic<int> m_Status[kPorts] = {};
    std::atomic<int> m_Current{0}; // the port being checked
    std::atomic<int> m_Done{0};    // ports finished
    std::atomic<bool> m_Stop{false};
    int m_Told = 0;                // ports whose box (if any) was shown
    std::string m_StatusText;
    std::thread m_Worker;
};
