/*
 * Runs one blocking Serial::Open at a time on a std::thread and hands back either the open port or
 * a status. The worker fills m_Result or m_Status and then sets m_Done with release order; take()
 * reads them after an acquire load and a join. m_Started stays set until take() succeeds, so
 * attempts cannot overlap.
 */
#include "ride/portopener.h"

#include "platform/sys/clock.h"

#include <algorithm>
#include <utility>

namespace sys = platform::sys;

PortOpener::PortOpener(std::string port, std::string baud) : m_Port(std::move(port)), m_Baud(std::move(baud)) {}

PortOpener::~PortOpener()
{
    m_Cancel.store(true, std::memory_order_release);
    if (m_Worker.joinable()) m_Worker.join();
    m_Result.reset(); // a port opened while we were going: closed, its workers joined
}

void PortOpener::start(uint32_t delayMs)
{
    if (m_Started) return;
    if (m_Worker.joinable()) m_Worker.join(); // the last attempt, finished and taken
    m_Done.store(false, std::memory_order_relaxed);
    m_Result.reset();
    m_Status = SERIAL_OK;
    m_Started = true;
    m_Worker = std::thread(&PortOpener::attempt, this, delayMs);
}

bool PortOpener::take(std::unique_ptr<Serial>& port, int& status)
{
    if (!m_Started || !m_Done.load(std::memory_order_acquire)) return false;
    m_Worker.join(); // it has finished: this does not wait
    port = std::move(m_Result);
    status = m_Status;
    m_Started = false;
    return true;
}

void PortOpener::attempt(uint32_t delayMs)
{
    constexpr uint32_t kSlice = 10;
    // Short slices let the destructor's cancel end a long delay early; a delayMs of 25 sleeps 10,
    // 10 and 5.
    for (uint32_t waited = 0; waited < delayMs && !m_Cancel.load(std::memory_order_acquire); waited += kSlice)
        sys::sleepMs(std::min(kSlice, delayMs - waited));
    if (!m_Cancel.load(std::memory_order_acquire)) {
        auto port = std::make_unique<Serial>();
        port->setWaitCancel(&m_Cancel);
        SerialStatus status = port->Open(m_Port.c_str(), m_Baud.c_str(), "N", 8, 1, false);
        // The port may outlive this opener, so it must not keep a pointer to m_Cancel.
        port->setWaitCancel(nullptr);
        if (status == SERIAL_OK) {
            m_Result = std::move(port);
        } else {
            m_Status = int(status);
        }
    } else {
        m_Status = SERIAL_OPEN_ERROR;
    }
    m_Done.store(true, std::memory_order_release);
}
