/*
 * Opens a serial port for a data source, turns a failure into a log line, a message box or a fatal
 * error, and gives the port up at the end. The port object reports failure by throwing its status
 * as an int, which the constructor catches. When the port did not open or was not asked for,
 * m_Serial stays null, so its users here test it first.
 */
#include "ride/rtd.h"

#include "foundation/logger.h"
#include "platform/ui/messagebox.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kKindLink = 7;

// A status without a case of its own, such as SERIAL_OPEN_ERROR, gets the default text.
const char* statusText(int status)
{
    switch (status) {
    case SERIAL_NOT_FOUND: return "Serial Port Does Not Exist";
    case SERIAL_ACCESS_DENIED: return "Serial Port Access Denied";
    case SERIAL_DCB_ERROR: return "Serial Port DCB Error";
    case SERIAL_COMMSTATE_ERROR: return "Serial Port Commstate Error";
    case SERIAL_EVENT_ERROR_1: return "Serial Port Event Error 1";
    case SERIAL_EVENT_ERROR_2: return "Serial Port Event Error 2";
    default: return "Serial Port Unknown Error";
    }
}

std::string boxText(int status)
{
    std::string what;
    switch (status) {
    case SERIAL_NOT_FOUND: what = "The selected serial port does not exist"; break;
    case SERIAL_ACCESS_DENIED: what = "Serial Port Access Denied"; break;
    case SERIAL_DCB_ERROR: what = "Serial Port DCB Error"; break;
    case SERIAL_COMMSTATE_ERROR: what = "Serial Port Commstate Error"; break;
    case SERIAL_EVENT_ERROR_1: what = "Serial Port Event Error 1"; break;
    case SERIAL_EVENT_ERROR_2: what = "Serial Port Event Error 2"; break;
    default: what = "Serial Port Unknown Error 1"; break;
    }
    return "Serial Port Error\n" + what + "\nPlease run Test Com Ports in the Options Screen to correct the problem.";
}

} // namespace

RTD::RTD(const char* port, const char* baud, bool, User* user, _Course* course, int kind, const char*,
         const char* logName, int riderId, Bike* bike, bool fatalOnError, bool openNow)
    : dataSource(0, kind, logName, bike), m_User(user), m_RiderId(riderId), m_FatalOnError(fatalOnError)
{
    m_Course = course;
    // There is no port yet, so only the base class is reset here.
    reset();
    std::string name = port ? port : "";
    // Skips a three-letter prefix: "COM12" gives 12. A name of three characters or fewer gives 0.
    m_PortNumber = name.size() > 3 ? std::atoi(name.c_str() + 3) : 0;
    m_RxBufferSize = kRxBufferSize;
    m_RxBuffer = std::make_unique<uint8_t[]>(size_t(m_RxBufferSize));

    m_Log->write("rtd: trying to open %s\n", name.c_str());
    if (!openNow) return;
    try {
        m_Serial = std::make_unique<Serial>(name.c_str(), baud ? baud : "", nullptr);
    } catch (int status) {
        // The link keeps its receive buffer, unlike the other kinds, which release it below.
        if (kind == kKindLink) return;
        m_Log->write("%s\n", statusText(status));
        releasePort();
        if (m_FatalOnError) {
            platform::ui::messageBox(boxText(status), "Error");
            throw fatalError("rtd", __LINE__, statusText(status));
        }
    }
}

RTD::~RTD() { releasePort(); }

void RTD::releasePort()
{
    m_RxBuffer.reset();
    m_RxBufferSize = 0;
    // Destroying the port waits for its threads to end, and for queued output up to the close
    // delay, so this can block.
    m_Serial.reset();
}

void RTD::reset()
{
    dataSource::reset();
    if (m_Serial) m_Serial->flush();
}

void RTD::setCloseDelay(int ms)
{
    if (m_Serial) m_Serial->setCloseDelay(ms);
}
