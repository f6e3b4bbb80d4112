// The ride's saving: the performances at the race end, at a reset and when the ride is left, the
// named copies and the HTML reports.
//
// Every question is a ride box (mbox) on a rider's data source, so the trainer stays served while
// the rider answers. A file that cannot be written is told in an "Error" box and the ride goes on:
// losing one file is no reason to lose the ride, and the named copy is still offered.

#include "app/pacourse.h"

#include "app/mbox.h"
#include "app/racereport.h"
#include "course/_course.h"
#include "foundation/datetime.h"
#include "foundation/fileops.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/kaddelaypacer.h"
#include "ride/kadpacer.h"
#include "ride/kadperf.h"

#include <cstring>

namespace sys = platform::sys;

namespace {

constexpr int kYes = 0;
constexpr int kCancel = 2;
constexpr int kYesNoCancel = 3;
constexpr int kYesNo = 4;

constexpr const char* kLastPerformancePath = ".\\rider performance\\lastperf.3dp";

// Asks on the program's screen; the answer is 0 (yes), 1 (no), 2 (cancel) or -1 (closed).
int ask(const char* title, const char* text, dataSource* source, int type)
{
    mbox box(nullptr, title, text, source, type, true);
    return box.result;
}

void errorBox(const std::string& text)
{
    platform::ui::messageBox(text, "Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
}

dataSource* sourceOf(const RiderSlot& slot)
{
    return slot.m_Rider ? slot.m_Rider->m_Source : nullptr;
}

bool decoderRan(KadrixBase* rider)
{
    const Decoder* decoder = rider->GetDecoder();
    return decoder && decoder->m_Running;
}

// The demo rider and a replay ride nothing of their own worth keeping.
bool demoOrReplay(KadrixBase* rider)
{
    return dynamic_cast<KadDemo*>(rider) || dynamic_cast<KadPerf*>(rider);
}

const char* saveQuestion(int slot, KadrixBase* rider)
{
    if (slot == 0) {
        return "Save Rider 1 Performance?";
    }
    if (dynamic_cast<KadDelayPacer*>(rider)) {
        return "Save Delayed Pacer Performance?";
    }
    if (dynamic_cast<KadPacer*>(rider)) {
        return "Save Pacer Performance?";
    }
    return "Save Rider 2 Performance?";
}

} // namespace

std::tm PACourse::NameTime() const
{
    return m_LocalNow ? m_LocalNow() : localTime(std::time(nullptr));
}

bool PACourse::SavePerformance()
{
    if (m_RaceState < RACE_RUNNING || m_NamedCopyDone || m_SaveDone) {
        return false;
    }
    m_SaveDone = true;
    if (!m_Options.saveDialog) {
        m_PausedTime = 0;
        return false;
    }
    const std::string courseName = m_Course.HasName() ? m_Course.Name() : std::string();

    if (m_RaceState == RACE_OVER) {
        m_Log->log(10, 0, false, "   sp 1\n");
        m_Busy = true;
        dataSource* source = sourceOf(m_Slots[0]);
        for (int i = 0; i < 2; ++i) {
            m_Log->log(10, 0, false, "\n   i = %d\n", i);
            RiderSlot& slot = m_Slots[i];
            KadrixBase* rider = slot.m_Rider;
            if (!rider || !decoderRan(rider) || demoOrReplay(rider) || m_Options.runScript) {
                continue;
            }
            m_Log->log(10, 0, false, "   sp 2\n");
            if (!m_Course.StorePerf(i, rider)) {
                m_Log->log(10, 0, true, "   sp 2: nothing recorded, i = %d\n", i);
                continue;
            }
            m_Log->log(10, 0, false, "   sp 3, i = %d\n", i);
            m_Log->log(10, 0, false, "      sp 3a, i = %d\n", i);
            int answer;
            if (i == 0) {
                m_Log->log(10, 0, false, "      sp 3b, i = %d\n", i);
                // Another program holding the last performance keeps it; the rider may still keep
                // the ride under its own name.
                const std::string last = sys::resolvePath(kLastPerformancePath);
                if (fileInUse(last)) {
                    m_Log->log(10, 0, true, "      sp 3b: %s is in use\n", last.c_str());
                    errorBox(formatString("Can't save %s: the file is in use", last.c_str()));
                } else {
                    m_Course.Save(lastPerformanceName(0), 0);
                }
                m_Log->log(10, 0, false, "      sp 3c, i = %d\n", i);
                answer = ask("Save", saveQuestion(0, rider), source, kYesNo);
                m_Log->log(10, 0, false, "      sp 3d, i = %d\n", i);
            } else {
                m_Log->log(10, 0, false, "      sp 3e, i = %d\n", i);
                m_Course.Save(lastPerformanceName(1), 1);
                answer = ask("Save", saveQuestion(1, rider), source, kYesNo);
                m_Log->log(10, 0, false, "      sp 3f, i = %d\n", i);
            }
            m_Log->log(10, 0, false, "   sp 4\n");
            if (answer == kYes) {
                const std::string name = namedCopyName(rider->GetName(), courseName, NameTime());
                m_Log->log(10, 0, false, "   sp 5a\n");
                m_Course.Save(name.c_str(), i);
                slot.m_NamedCopySaved = true;
            } else {
                slot.m_NamedCopySaved = false;
                m_Log->log(10, 0, false, "   sp 5b\n");
            }
        }
        if (!m_Options.runScript && m_Options.printReportDialog) {
            AskReport();
        }
        m_Busy = false;
        return false;
    }

    if (m_RaceState != RACE_RUNNING && m_RaceState != RACE_PAUSED) {
        return false;
    }

    // A reset of an unfinished race. While a box is up the race clock stands: a running race is
    // frozen at its time now and, when it goes on (no, cancel), starts again from there. A paused
    // race is frozen already and keeps its own time (Resume starts it from there).
    bool clockHeld = false;
    const auto holdClock = [&] {
        if (m_RaceState == RACE_RUNNING && !clockHeld) {
            m_PausedTime = m_App.clock.m_FrameTime - m_RaceStart;
            clockHeld = true;
        }
    };
    const auto restoreClock = [&](uint32_t now) {
        if (clockHeld) {
            m_RaceStart = now - m_PausedTime;
            clockHeld = false;
        }
    };
    const auto dropClock = [&] {
        if (m_RaceState == RACE_RUNNING) {
            m_PausedTime = 0;
            clockHeld = false;
        }
    };
    // The reset goes ahead from the last tick's time; a cancelled one rides on from the moment the
    // box went, which may be well after that tick.
    const uint32_t frameTime = m_App.clock.m_FrameTime;

    const bool another = m_App.prefs.Prefs().Opponent == DisplayPrefs::OPPONENT_ANOTHER;
    for (int i = 0; i < 2; ++i) {
        RiderSlot& slot = m_Slots[i];
        KadrixBase* rider = slot.m_Rider;
        if (!slot.m_InUse || !rider || !decoderRan(rider) || demoOrReplay(rider)) {
            continue;
        }
        if (!m_Course.StorePerf(i, rider) || m_Course.GetPerfSlot(i).Count() == 0) {
            continue;
        }
        m_Course.Save(lastPerformanceName(i), i);
        dataSource* source = i == 1 && another ? sourceOf(m_Slots[1]) : sourceOf(m_Slots[0]);
        holdClock();
        m_Busy = true;
        const int answer = ask("Save", saveQuestion(i, rider), source, i == 0 ? kYesNoCancel : kYesNo);
        m_Busy = false;

        if (m_Options.runScript) {
            if (answer == kYes) {
                // The script's rider is the one stored with the course.
                const char* stored = m_Course.GetPerfSlot(0).header.name;
                const std::string name = namedCopyName(stored, courseName, NameTime());
                m_Course.Save(name.c_str(), i);
                m_NamedCopyDone = true;
                dropClock();
            } else if (answer == kCancel) {
                restoreClock(sys::nowMs());
                return true;
            } else {
                dropClock();
                return false;
            }
            continue;
        }
        if (answer == kYes) {
            const std::string name = namedCopyName(rider->GetName(), courseName, NameTime());
            m_Course.Save(name.c_str(), i);
            m_NamedCopyDone = true;
            dropClock();
            slot.m_NamedCopySaved = true;
        } else if (answer == kCancel) {
            restoreClock(sys::nowMs());
            return true;
        } else {
            restoreClock(frameTime);
        }
    }
    return false;
}

void PACourse::SaveOnLeave()
{
    if (m_RaceState < RACE_RUNNING || m_RaceState == RACE_OVER || m_NamedCopyDone || m_SaveDone) {
        return;
    }
    m_SaveDone = true; // a second leave saves nothing again
    const std::string courseName = m_Course.HasName() ? m_Course.Name() : std::string();
    for (int i = 0; i < 2; ++i) {
        RiderSlot& slot = m_Slots[i];
        KadrixBase* rider = slot.m_Rider;
        if (!slot.m_InUse || !rider || !decoderRan(rider) || rider->GetChunkCount() <= 0) {
            continue;
        }
        if (!m_Course.StorePerf(i, rider) || m_Course.GetPerfSlot(i).Count() == 0) {
            m_Log->log(10, 0, true, "leave: rider %d recorded nothing to save\n", i + 1);
            continue;
        }
        if (!rider->IsRealTrainer()) {
            continue;
        }
        m_Busy = true;
        m_Course.Save(lastPerformanceName(i), i);
        const int answer = ask("Save", i == 0 ? "Save Rider 1 Performance?" : "Save Rider 2 Performance?",
                               rider->m_Source, kYesNo);
        m_Busy = false;
        if (answer == kYes) {
            const std::string name = namedCopyName(rider->GetName(), courseName, NameTime());
            m_Course.Save(name.c_str(), i);
            slot.m_NamedCopySaved = true;
        }
    }
    if (m_Options.printReportDialog) {
        AskReport();
    }
}

void PACourse::AskReport()
{
    if (!m_Options.printReportDialog) {
        return;
    }
    const bool busy = m_Busy;
    m_Busy = true;
    const int answer = ask("Question", "Save Report?", sourceOf(m_Slots[0]), kYesNo);
    m_Busy = busy;
    if (answer == kYes) {
        PrintReport();
    }
}

void PACourse::PrintReport()
{
    if (!m_Options.printReportDialog) {
        return;
    }
    KadrixBase* first = m_Slots[0].m_Rider;
    KadrixBase* second = m_Slots[1].m_Rider;
    if (first && second && first->IsRealTrainer() && second->IsRealTrainer() &&
        std::strcmp(first->GetName(), second->GetName()) == 0) {
        // Both reports would take one name.
        errorBox(formatString("Both riders have the same name (%s)", first->GetName()));
        return;
    }

    ReportOptions options;
    options.printReportDialog = m_Options.printReportDialog;
    options.showRiderInfo = m_Options.showRiderInfo;
    options.logos = m_Options.reportLogos;
    options.title = m_Options.reportTitle;
    options.upperLeftLogo = m_Options.upperLeftLogo;
    options.lowerLeftLogo = m_Options.lowerLeftLogo;
    options.lowerRightLogo = m_Options.lowerRightLogo;

    for (int i = 0; i < 2; ++i) {
        if (g_appLog) {
            g_appLog->log(10, 0, false, "p_r: i = %d\n", i);
        }
        RiderSlot& slot = m_Slots[i];
        KadrixBase* rider = slot.m_Rider;
        if (!rider || !rider->IsRealTrainer()) {
            continue;
        }
        Decoder* decoder = rider->GetDecoder();
        if (decoder && m_RaceState >= RACE_RUNNING) {
            decoder->MakeSummary();
        }

        ReportInput in;
        in.options = options;
        in.rider = ReportRider::Of(*rider);
        if (decoder) {
            in.summary = decoder->m_Summary;
        }
        in.course = ReportCourse::Of(m_Course);
        in.metric = g_metricUnits;
        in.when = NameTime();
        FinishClock clock;
        // A script that never reset the race gives no scripted time: the rider's own times count.
        clock.scriptMode = m_Options.runScript && m_ScriptResetTime != 0;
        clock.scriptResetTime = m_ScriptResetTime;
        clock.raceStart = m_RaceStart;
        clock.finished = decoder && decoder->m_Finished;
        clock.slotFinishTime = uint32_t(slot.m_FinishTime);
        clock.rideTime = decoder ? decoder->m_Time : 0;
        in.finishTime = reportFinishTime(clock);

        const ReportFile file = writeReport(in, g_appLog);
        if (!file.written) {
            errorBox(file.error);
        }
    }
}
