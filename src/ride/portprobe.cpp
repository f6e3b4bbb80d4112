/*
 * Decides from sync-bit spacing whether an ergometer answers on a port, and runs that check over a
 * row of ports on a worker thread. The worker publishes its progress through atomics, storing a
 * port's status before raising m_Done. The constructing thread polls those atomics in follow(),
 * which also shows the message boxes, so windows stay off the worker. Once the worker is joined,
 * the results no longer change.
 */
#include "ride/portprobe.h"

#include "foundation/modaldialog.h"
#include "foundation/statusdlg.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavorpacket.h"
#include "ride/serial.h"

#include <cstdio>
#include <memory>

namespace {

// Room for six whole 10-byte packets and 3 bytes more, so a read that begins in mid-packet can
// still hold several sync pairs.
constexpr int kProbeRead = 63;

} // namespace

bool probeAnswers(const uint8_t* bytes, int count)
{
    // Bytes since the last sync byte, that one included. With syncs at indexes 0 and 10 it goes 1
    // to 10 and the second sync matches. A lone 10-byte packet is not enough: an eleventh byte
    // with the sync bit must follow.
    int since = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] & kSyncBit) {
            if (since == int(DynavorPacket::kSize)) return true;
            since = 1;
        } else {
            ++since;
        }
    }
    return false;
}

bool probeDynavor(Serial& serial, uint32_t waitMs)
{
    LoadCommand zero = LoadCommand::make(0);
    serial.write(zero.bytes, int(LoadCommand::kSize));
    // There is a single read, so the reply has to arrive within this wait.
    platform::sys::sleepMs(waitMs);
    uint8_t buffer[kProbeRead];
    int n = serial.read(buffer, kProbeRead);
    return n > 0 && probeAnswers(buffer, n);
}

std::string portStatusText(int portNumber, int status)
{
    char text[64];
    switch (status) {
    case PORT_EXISTS: std::snprintf(text, sizeof text, "COM%d Exists", portNumber); break;
    case PORT_NOT_FOUND: std::snprintf(text, sizeof text, "COM%d Not Found", portNumber); break;
    case PORT_ACCESS_DENIED: std::snprintf(text, sizeof text, "COM%d Access Denied", portNumber); break;
    case PORT_ERROR: std::snprintf(text, sizeof text, "COM%d Error", portNumber); break;
    case PORT_MODEM: std::snprintf(text, sizeof text, "COM%d = Modem", portNumber); break;
    case PORT_KADRIX: std::snprintf(text, sizeof text, "COM%d = Kadrix", portNumber); break;
    case PORT_DYNAVOR: std::snprintf(text, sizeof text, "COM%d = Dynavor", portNumber); break;
    default: std::snprintf(text, sizeof text, "FIX ME (%d)", status); break;
    }
    return text;
}

ComPortTest::ComPortTest(bool show, uint32_t probeWaitMs) : m_ProbeWaitMs(probeWaitMs)
{
    // Started in the body, after the members the worker uses have been initialised.
    m_Worker = std::thread([this] { work(); });
    bool stopped = false;
    try {
        if (show) {
            statusDlg status("Status", 0.2f, 0.1f);
            m_StatusText = "checking com1";
            status.setText(m_StatusText);
            if (!status.showWhile([&] {
                    bool going = follow();
                    status.setText(m_StatusText);
                    return going;
                })) {
                // The program quits: the pass ends after the port in hand.
                m_Stop.store(true, std::memory_order_release);
                stopped = true;
            }
        }
        m_Worker.join();
        // The worker can finish its last port after follow() has looked for boxes, and without
        // show nothing has looked yet. This call shows the boxes still owed and brings the status
        // text up to date.
        follow();
    } catch (...) {
        // Whatever went wrong on this side, the worker is not left running.
        m_Stop.store(true, std::memory_order_release);
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread ends the program, so the join must happen here.
        if (m_Worker.joinable()) m_Worker.join();
        throw;
    }
    if (show && !stopped) {
        modalListBox results("Results", resultLines(), 200, 200);
    }
}

ComPortTest::~ComPortTest()
{
    if (m_Worker.joinable()) {
        m_Stop.store(true, std::memory_order_release);
        m_Worker.join();
    }
}

void ComPortTest::work()
{
    for (int n = 1; n <= kPorts && !m_Stop.load(std::memory_order_acquire); ++n) {
        m_Current.store(n, std::memory_order_release);
        testPort(n);
        m_Done.store(n, std::memory_order_release);
    }
}

bool ComPortTest::follow()
{
    tellAccessDenied();
    const int current = m_Current.load(std::memory_order_acquire);
    if (current > 0) {
        m_StatusText = "checking com" + std::to_string(current);
    }
    return m_Done.load(std::memory_order_acquire) < kPorts && !m_Stop.load(std::memory_order_acquire);
}

void ComPortTest::tellAccessDenied()
{
    const int done = m_Done.load(std::memory_order_acquire);
    // m_Told carries over between calls, so a port is told once: with 3 told and 5 done, indexes 3
    // and 4 are looked at, which are ports 4 and 5.
    for (; m_Told < done; ++m_Told) {
        if (m_Status[m_Told].load(std::memory_order_acquire) == PORT_ACCESS_DENIED) {
            char text[64];
            std::snprintf(text, sizeof text, "Access Denied On Second Pass, Port %d", m_Told + 1);
            platform::ui::messageBox(text, " Notice", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
        }
    }
}

void ComPortTest::testPort(int n)
{
    const std::string name = "COM" + std::to_string(n);
    const std::string baud = std::to_string(kBaud);
    // Released on return, before work() counts this port and moves to the next.
    std::unique_ptr<Serial> serial;
    try {
        serial = std::make_unique<Serial>(name.c_str(), baud.c_str(), false, nullptr);
    } catch (int status) {
        if (status == SERIAL_NOT_FOUND) {
            m_Status[n - 1].store(PORT_NOT_FOUND, std::memory_order_release);
        } else if (status == SERIAL_ACCESS_DENIED) {
            m_Status[n - 1].store(PORT_ACCESS_DENIED, std::memory_order_release);
        }
        return;
    }
    // A port that opens but gives no answer keeps its initial 0, PORT_EXISTS.
    if (probeDynavor(*serial, m_ProbeWaitMs)) {
        m_Status[n - 1].store(PORT_DYNAVOR, std::memory_order_release);
    }
}

std::vector<std::string> ComPortTest::resultLines() const
{
    std::vector<std::string> lines;
    for (int n = 1; n <= kPorts; ++n) lines.push_back(portStatusText(n, status(n)));
    return lines;
}

int ComPortTest::firstDynavorPort() const
{
    // The lowest number wins: with ergometers on COM3 and COM7 the result is 3.
    for (int n = 1; n <= kPorts; ++n) {
        if (status(n) == PORT_DYNAVOR) return n;
    }
    return 0;
}
