#pragma once
// Finding ergometers. probeDynavor asks one open port whether an ergometer answers; ComPortTest
// tries COM1 to COM20 in turn and records what it found on each.
//
// The probe sends the load command for 0, waits, and looks only at the sync bits of the raw bytes
// that came back (no descrambling, no checksum): two sync bytes exactly 10 bytes apart, or a sync
// byte after exactly 10 other bytes at the start of the read, mean an ergometer is attached.

#include <cstdint>
#include <memory>
#include <string>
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

class ComPortTest {
public:
    static constexpr int kPorts = 20;
    static constexpr int kBaud = 38400;

    // Runs the whole test; a port found in use is reported in a box as it is met. show asks for
    // the progress and the results on screen (the Options dialog passes show on and a probe wait
    // of 500 ms).
    ComPortTest(bool show, uint32_t probeWaitMs);
    ~ComPortTest();
    ComPortTest(const ComPortTest&) = delete;
    ComPortTest& operator=(const ComPortTest&) = delete;

    // The status of COM1 .. COM20 (index 0 is COM1).
    int status(int portNumber) const { return m_Status[portNumber - 1]; }
    // The 20 result lines in port order.
    std::vector<std::string> resultLines() const;
    // The status line shown while a port is checked ("checking com3").
    const std::string& statusLine() const { return m_StatusText; }

private:
    void testPort(int portNumber);

    bool m_Show;
    uint32_t m_ProbeWaitMs;
    int m_Status[kPorts] = {};
    int m_PortNumber = 0;
    std::string m_BaudText, m_PortName, m_StatusText;
    std::unique_ptr<Serial> m_Serial;
};
