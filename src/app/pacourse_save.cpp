// The ride's saving: the performances at the race end, at a reset and when the ride is left, the
// named copies and the HTML reports.
//
// Every box is a ride box (mbox) on a rider's data source, so the trainer stays served and the
// handlebar answers while it is up: the questions, and the "Error" boxes too. A file that cannot
// be written is told with the system's reason and the ride goes on: losing one file is no reason
// to lose the ride, and the named copy is still offered.
//
// A named copy is always a new file: a name already taken (another copy saved in the same second,
// a rider of the same name) gets " (2)", " (3)", ... so no save ever replaces one.

#include "app/pacourse.h"

#include "app/mbox.h"
#include "app/racereport.h"
#include "app/savenames.h"
#include "course/_course.h"
#include "foundation/datetime.h"
#include "foundation/fileops.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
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

constexpr int kOk = 0;
// Named copies of one name in one second, at most; more would be a fault of their own.
constexpr int kMostCopies = 1000;

// Characters that fit on one line of the box; a file name longer than that is shortened.
constexpr size_t kBoxLineBytes = 36;

// The text as the box shows it. The box is narrow and centres its lines, so a path in the text
// gives way to the file's name alone (a long one keeps its start and its end, the date, time and
// extension), the reason after it goes on a line of its own, and so does the name when the line
// would not hold it: "Can't open lastperf.3dp:" / "Not a directory". The ride's log keeps the
// whole text.
std::string boxText(const std::string& text, const std::string& path)
{
    const size_t at = path.empty() ? std::string::npos : text.find(path);
    if (at == std::string::npos) {
        return cutUtf8(text, RideBoxModel::kTextChars);
    }
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > kBoxLineBytes) {
        const std::string mark = "...";
        const size_t keep = (kBoxLineBytes - mark.size()) / 2;
        size_t tail = name.size() - keep;
        while (tail < name.size() && (static_cast<unsigned char>(name[tail]) & 0xC0) == 0x80) {
            ++tail; // whole characters
        }
        name = cutUtf8(name, keep) + mark + name.substr(tail);
    }
    std::string rest = text.substr(at + path.size());
    if (rest.rfind(": ", 0) == 0) {
        rest = ":\n" + rest.substr(2);
    }
    std::string before = text.substr(0, at);
    if (before.size() + name.size() + 1 > kBoxLineBytes && !before.empty() && before.back() == ' ') {
        before.back() = '\n';
    }
    return cutUtf8(before + name + rest, RideBoxModel::kTextChars);
}

// Tells a failure in the ride's box on the source (the link stays served, the handlebar answers
// it), and in the ride's log.
void tell(const std::string& text, const std::string& path, dataSource* source, Logger* log)
{
    if (log) {
        log->log(10, 0, true, "save: %s\n", text.c_str());
    }
    mbox box(nullptr, "Error", boxText(text, path).c_str(), source, kOk, true);
}

// Writes one of the fixed performance files; a failure is told.
void saveLast(_Course& course, int slot, dataSource* source, Logger* log)
{
    const _Course::SaveResult saved = course.SaveFile(lastPerformanceName(slot), slot);
    if (!saved.saved()) {
        tell(saved.error, saved.path, source, log);
    }
}

// Writes the slot's named copy as a new file, under the first free name of the rider's, the
// course's and the moment's; a failure is told. True when it was written.
bool saveNamedCopy(_Course& course, int slot, const char* rider, const std::string& courseName, const std::tm& when,
                   dataSource* source, Logger* log)
{
    for (int copy = 1; copy <= kMostCopies; ++copy) {
        const std::string name = namedCopyName(rider ? rider : "", courseName, when, copy);
        const _Course::SaveResult saved = course.SaveFile(name.c_str(), slot, true);
        if (saved.outcome == _Course::SaveResult::Exists) {
            continue;
        }
        if (!saved.saved()) {
            tell(saved.error, saved.path, source, log);
            return false;
        }
        if (log) {
            log->log(10, 0, false, "   named copy %s\n", name.c_str());
        }
        return true;
    }
    const std::string first = namedCopyName(rider ? rider : "", courseName, when);
    tell(formatString("Can't save %s: %d copies of that name are there already", first.c_str(), kMostCopies), "",
         source, log);
    return false;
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
                    tell(formatString("Can't save %s: the file is in use", last.c_str()), last, source, m_Log.get());
                } else {
                    saveLast(m_Course, 0, source, m_Log.get());
                }
                m_Log->log(10, 0, false, "      sp 3c, i = %d\n", i);
                answer = ask("Save", saveQuestion(0, rider), source, kYesNo);
                m_Log->log(10, 0, false, "      sp 3d, i = %d\n", i);
            } else {
                m_Log->log(10, 0, false, "      sp 3e, i = %d\n", i);
                saveLast(m_Course, 1, source, m_Log.get());
                answer = ask("Save", saveQuestion(1, rider), source, kYesNo);
                m_Log->log(10, 0, false, "      sp 3f, i = %d\n", i);
            }
            m_Log->log(10, 0, false, "   sp 4\n");
            if (answer == kYes) {
                m_Log->log(10, 0, false, "   sp 5a\n");
                saveNamedCopy(m_Course, i, rider->GetName(), courseName, NameTime(), source, m_Log.get());
                slot.m_NamedCopySaved = true;
            } else {
                slot.m_NamedCopySaved = false;
                m_Log->log(10, 0, false, "   sp 5b\n");
            }
        }
        if (!m_Options.runScript && m_Options.report.printReportDialog) {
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
        dataSource* source = i == 1 && another ? sourceOf(m_Slots[1]) : sourceOf(m_Slots[0]);
        holdClock();
        m_Busy = true;
        saveLast(m_Course, i, source, m_Log.get());
        const int answer = ask("Save", saveQuestion(i, rider), source, i == 0 ? kYesNoCancel : kYesNo);

        if (m_Options.runScript) {
            if (answer == kYes) {
                // The script's rider is the one stored with the slot's performance: each copy
                // under its own rider's name.
                const char* stored = m_Course.GetPerfSlot(i).header.name;
                saveNamedCopy(m_Course, i, stored, courseName, NameTime(), source, m_Log.get());
            }
            m_Busy = false;
            if (answer == kYes) {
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
            saveNamedCopy(m_Course, i, rider->GetName(), courseName, NameTime(), source, m_Log.get());
            m_Busy = false;
            m_NamedCopyDone = true;
            dropClock();
            slot.m_NamedCopySaved = true;
            continue;
        }
        m_Busy = false;
        if (answer == kCancel) {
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
        saveLast(m_Course, i, rider->m_Source, m_Log.get());
        const int answer = ask("Save", i == 0 ? "Save Rider 1 Performance?" : "Save Rider 2 Performance?",
                               rider->m_Source, kYesNo);
        if (answer == kYes) {
            saveNamedCopy(m_Course, i, rider->GetName(), courseName, NameTime(), rider->m_Source, m_Log.get());
            slot.m_NamedCopySaved = true;
        }
        m_Busy = false;
    }
    if (m_Options.report.printReportDialog) {
        AskReport();
    }
}

void PACourse::AskReport()
{
    if (!m_Options.report.printReportDialog) {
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
    if (!m_Options.report.printReportDialog) {
        return;
    }
    KadrixBase* first = m_Slots[0].m_Rider;
    KadrixBase* second = m_Slots[1].m_Rider;
    if (first && second && first->IsRealTrainer() && second->IsRealTrainer() &&
        std::strcmp(first->GetName(), second->GetName()) == 0) {
        // Both reports would take one name.
        tell(formatString("Both riders have the same name (%s)", first->GetName()), "", sourceOf(m_Slots[0]), m_Log.get());
        return;
    }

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
        in.options = m_Options.report;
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
            tell(file.error, file.path, sourceOf(m_Slots[0]), m_Log.get());
        }
    }
}
