// The application's side of the trainers: the hand-over of the start-up probe's results to the
// two rider slots, and the real-ergometer riders kept in those slots.

#include "app/apptrainers.h"

#include "app/autodetect.h"
#include "app/pelora.h"
#include "course/_course.h"
#include "foundation/logger.h"
#include "foundation/prefs.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/decoder.h"
#include "ride/kaddynavor.h"
#include "ride/user.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

AppTrainers::AppTrainers(DisplayPrefs& prefs, Logger& log, const CourseSession& course)
    : m_Prefs(prefs), m_Log(log), m_Course(course)
{
}

AppTrainers::~AppTrainers()
{
    DeleteTrainers();
}

KadrixBase* AppTrainers::Trainer(int slot) const
{
    return slot == 0 || slot == 1 ? m_kt[slot].get() : nullptr;
}

bool AppTrainers::Probing() const
{
    return g_autodetectEvent != nullptr;
}

void AppTrainers::FrameTick()
{
    if (g_autodetectEvent) {
        takeOverProbeResults();
    } else {
        keepTrainers();
    }
    takeOpenedTrainers();
}

void AppTrainers::takeOverProbeResults()
{
    if (!g_autodetectEvent->test()) {
        return; // still probing: the trainers wait
    }
    m_Log.log(10, 0, false, "wfso0 - 1, total time = %.3f seconds\n",
               double(uint32_t(platform::sys::nowMs() - g_startTime)) / 1000.0);
    closeAutodetect();
    m_Log.log(10, 0, false, "wfso0 - 2\n");
    prefsSetSection("Display");
    m_Log.log(10, 0, false, "wo0 - 3\n");

    // Ports where the ergometer answered go to the slots first; only when none answered do the
    // ports that merely opened.
    int slot = 0;
    auto assign = [&](int32_t wanted, bool logEach) {
        for (int i = 0; i < kProbePorts && slot < 2; ++i) {
            if (logEach) {
                m_Log.log(10, 0, false, "i = %d --- %d\n", i, g_autodetectStatus[i]);
            }
            if (g_autodetectStatus[i] == wanted) {
                int port = i + 1;
                m_Prefs.ports[slot] = port;
                char key[32], value[32];
                std::snprintf(key, sizeof key, "port_%d", slot);
                std::snprintf(value, sizeof value, "%d", port);
                prefsSetSection("Display");
                prefsWriteString(key, value);
                m_Log.log(10, 0, false, "   setting prefs.ini: %s=%s\n", key, value);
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
    m_Log.log(10, 0, true, "wo0 - 4\n");
}


void AppTrainers::keepTrainers()
{
    if (m_HoldTrainers || m_Prefs.ports[0] == m_Prefs.ports[1]) {
        return;
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (slot == 1 && m_Prefs.Opponent != DisplayPrefs::OPPONENT_ANOTHER) {
            break;
        }
        int port = m_Prefs.ports[slot];
        if (m_kt[slot] || m_Opening[slot] || port == m_FailedPorts[slot]) {
            continue; // a port that failed is tried again once it has been changed
        }
        m_Opening[slot] = makeTrainer(slot);
    }
}

void AppTrainers::takeOpenedTrainers()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (KadDynavor* kept = m_RideOpening[slot]) {
            kept->PollPort();
            if (!kept->PortOpening()) {
                m_RideOpening[slot] = nullptr;
                if (!kept->GetSerial()) {
                    m_Log.log(10, 0, true, "trainer %d: COM%d did not open; kept for the ride\n", slot + 1,
                              kept->m_ComPort);
                }
            }
        }
        std::unique_ptr<KadDynavor>& trainer = m_Opening[slot];
        if (!trainer) {
            continue;
        }
        trainer->PollPort();
        if (trainer->PortOpening()) {
            continue;
        }
        if (!trainer->GetSerial()) {
            // A trainer that cannot be reached does not end the program: the slot stays empty and
            // the port is not tried again until it changes, so the link's box is shown once.
            m_FailedPorts[slot] = trainer->m_ComPort;
            m_Log.log(10, 0, true, "trainer %d: COM%d did not open\n", slot + 1, trainer->m_ComPort);
            trainer.reset();
            continue;
        }
        m_FailedPorts[slot] = 0;
        m_kt[slot] = std::move(trainer);
    }
}

std::unique_ptr<KadDynavor> AppTrainers::makeTrainer(int slot)
{
    auto trainer =
        std::make_unique<KadDynavor>(slot + 1, m_Prefs.ports[slot], true, m_Course.course.get(), &m_RiderPrefs);
    if (Decoder* decoder = trainer->GetDecoder()) {
        decoder->m_RiderId = 0;
        const RiderData& rider = m_Prefs.riders[slot];
        trainer->SetLowerHr(rider.m_LowerHr);
        trainer->SetUpperHr(rider.m_UpperHr);
        if (User* user = decoder->GetUser()) {
            user->SetHrLimits(static_cast<float>(trainer->m_LowerHr), static_cast<float>(trainer->m_UpperHr));
        }
    }
    return trainer;
}

KadrixBase* AppTrainers::OpenTrainer(int slot)
{
    if (slot != 0 && slot != 1) {
        return nullptr;
    }
    if (!m_kt[slot]) {
        // The ride keeps the trainer whether or not its port opens; one whose port is still
        // being opened goes with it and takes the port over once it is there.
        std::unique_ptr<KadDynavor> trainer =
            m_Opening[slot] && m_Opening[slot]->m_ComPort == m_Prefs.ports[slot] ? std::move(m_Opening[slot])
                                                                                : makeTrainer(slot);
        m_Opening[slot].reset();
        m_RideOpening[slot] = trainer->PortOpening() ? trainer.get() : nullptr;
        m_kt[slot] = std::move(trainer);
    }
    return m_kt[slot].get();
}

void AppTrainers::DeleteTrainers()
{
    for (int slot = 0; slot < 2; ++slot) {
        m_RideOpening[slot] = nullptr;
        if (m_Opening[slot]) {
            // A trainer still waiting for its port: the opening is cut short.
            m_Log.log(10, 0, false, "deleting m_kt %d\n", slot);
            m_Opening[slot].reset();
            m_Log.log(10, 0, false, "deleted m_kt %d\n", slot);
        }
        if (m_kt[slot]) {
            m_Log.log(10, 0, false, "deleting m_kt %d\n", slot);
            m_kt[slot].reset();
            m_Log.log(10, 0, false, "deleted m_kt %d\n", slot);
        }
    }
}

void AppTrainers::UpdateTrainers(uint32_t raceTimeMs, bool paused)
{
    for (const std::unique_ptr<KadrixBase>& trainer : m_kt) {
        if (trainer) {
            trainer->Update(raceTimeMs, paused);
        }
    }
}
