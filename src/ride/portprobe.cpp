#include "ride/portprobe.h"

#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavorpacket.h"
#include "ride/serial.h"

#include <cstdio>

namespace {

constexpr int kProbeRead = 63;

} // namespace

bool probeAnswers(const uint8_t* bytes, int count)
{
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

ComPortTest::ComPortTest(bool show, uint32_t probeWaitMs) : m_Show(show), m_ProbeWaitMs(probeWaitMs)
{
    for (int n = 1; n <= kPorts; ++n) testPort(n);
}

ComPortTest::~ComPortTest() = default;

void ComPortTest::testPort(int n)
{
    m_PortNumber = n;
    m_BaudText = std::to_string(kBaud);
    m_PortName = "COM" + std::to_string(n);
    m_StatusText = "checking com" + std::to_string(n);
    try {
        m_Serial = std::make_unique<Serial>(m_PortName.c_str(), m_BaudText.c_str(), false, nullptr);
    } catch (int status) {
        if (status == SERIAL_NOT_FOUND) {
            m_Status[n - 1] = PORT_NOT_FOUND;
        } else if (status == SERIAL_ACCESS_DENIED) {
            char text[64];
            std::snprintf(text, sizeof text, "Access Denied On Second Pass, Port %d", n);
            platform::ui::messageBox(text, " Notice", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
            m_Status[n - 1] = PORT_ACCESS_DENIED;
        }
        return;
    }
    if (probeDynavor(*m_Serial, m_ProbeWaitMs)) m_Status[n - 1] = PORT_DYNAVOR;
    m_Serial.reset();
}

std::vector<std::string> ComPortTest::resultLines() const
{
    std::vector<std::string> lines;
    for (int n = 1; n <= kPorts; ++n) lines.push_back(portStatusText(n, m_Status[n - 1]));
    return lines;
}
