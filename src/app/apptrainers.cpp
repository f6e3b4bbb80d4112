// The application's side of the trainers: the hand-over of the start-up probe's results to the
// two rider slots, and the real-ergometer riders kept in those slots.

#include "app/autodetect.h"
#include "app/peloraapp.h"
#include "app/pelora.h"
#include "foundation/logger.h"
#include "foundation/prefs.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"

#include <cstdio>
#include <string>

void PeloraApp::takeOverProbeResults()
{
    if (!g_autodetectEvent->test()) {
        return; // still probing: the trainers wait
    }
    m_Log->log(10, 0, false, "wfso0 - 1, total time = %.3f seconds\n",
               double(uint32_t(platform::sys::nowMs() - g_startTime)) / 1000.0);
    closeAutodetect();
    m_Log->log(10, 0, false, "wfso0 - 2\n");
    prefsSetSection("Display");
    m_Log->log(10, 0, false, "wo0 - 3\n");

    // Ports where the ergometer answered go to the slots first; only when none answered do the
    // ports that merely opened.
    int slot = 0;
    auto assign = [&](int32_t wanted, bool logEach) {
        for (int i = 0; i < kProbePorts && slot < 2; ++i) {
            if (logEach) {
                m_Log->log(10, 0, false, "i = %d --- %d\n", i, g_autodetectStatus[i]);
            }
            if (g_autodetectStatus[i] == wanted) {
                int port = i + 1;
                m_Prefs.ports[slot] = port;
                char key[32], value[32];
                std::snprintf(key, sizeof key, "port_%d", slot);
                std::snprintf(value, sizeof value, "%d", port);
                prefsSetSection("Display");
                prefsWriteString(key, value);
                m_Log->log(10, 0, false, "   setting prefs.ini: %s=%s\n", key, value);
                ++slot;
            }
        }
    };
    assign(PORT_DEVICE, true);
    if (slot == 0) {
        assign(PORT_SILENT, false);
    }
    if (m_Prefs.ports[0] == m_Prefs.ports[1]) {
        platform::ui::messageBox("ERROR - DUPLICATE COM PORTS\nYou have two com ports set to the same value, please "
                                 "go to Options and correct this.",
                                 "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    }
    m_Log->log(10, 0, true, "wo0 - 4\n");
}

void PeloraApp::keepTrainers()
{
    // The real-ergometer riders come with the trainers.
}

void PeloraApp::deleteTrainers()
{
}

void PeloraApp::UpdateTrainers(uint32_t, bool)
{
}
