/*
 * Probes the serial ports on a separate thread and leaves one status for each port and a count of
 * those that answered. startAutodetect resets both and hands autodetectThread to a new event
 * object, which passes in its stop flag and raises its signal when the work returns, even after an
 * early stop. The probe has to be closed before the next start, which overwrites the pointer.
 */
#include "app/autodetect.h"

#include "app/pelora.h"
#include "foundation/logger.h"
#include "ride/portprobe.h"
#include "ride/serial.h"

#include <cstdio>

int32_t g_autodetectStatus[kProbePorts] = {};
int32_t g_autodetectCount = 0;
AutodetectEvent* g_autodetectEvent = nullptr;

AutodetectEvent::~AutodetectEvent()
{
    // The stop request comes first, or the join would wait for the whole pass. The thread uses
    // this object's flags, so it must end before they do.
    requestStop();
    join();
}

void AutodetectEvent::start(std::function<void(const std::atomic<bool>& stop)> work)
{
    m_thread = std::thread([this, work = std::move(work)] {
        work(m_stop);
        signal();
    });
}

void AutodetectEvent::signal()
{
    m_signalled.store(true, std::memory_order_release);
}

bool AutodetectEvent::test()
{
    // Reading and clearing in one step keeps a signal raised at the same moment for the next call.
    return m_signalled.exchange(false, std::memory_order_acq_rel);
}

void AutodetectEvent::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void autodetectThread(const std::atomic<bool>& stop)
{
    g_autodetectCount = 0;
    for (int port = 1; port <= kProbePorts; ++port) {
        if (stop.load(std::memory_order_acquire)) {
            return;
        }
        int32_t& status = g_autodetectStatus[port - 1];
        status = PORT_UNTESTED;
        char name[16];
        std::snprintf(name, sizeof name, "COM%d", port);
        try {
            Serial serial(name, "38400", "N", 8, 1, false, nullptr);
            serial.setCloseDelay(0);
            if (probeDynavor(serial, static_cast<uint32_t>(g_checkTimeout))) {
                status = PORT_DEVICE;
                ++g_autodetectCount;
            } else {
                status = PORT_SILENT;
            }
        } catch (int code) {
            if (code >= SERIAL_NOT_FOUND && code <= SERIAL_OPEN_ERROR) {
                status = PORT_OPEN_FAILED;
                continue;
            }
            // The fatal error reports itself; the pass ends here and the ports found so far count.
            fatalError error("_pelora", __LINE__, "Serial Port Unknown Error");
            return;
        }
    }
}

void startAutodetect()
{
    for (int32_t& status : g_autodetectStatus) {
        status = PORT_UNTESTED;
    }
    g_autodetectCount = 0;
    g_autodetectEvent = new AutodetectEvent;
    g_autodetectEvent->start(autodetectThread);
}

void closeAutodetect()
{
    delete g_autodetectEvent; // stops and joins
    g_autodetectEvent = nullptr;
}
