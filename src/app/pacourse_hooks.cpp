// The ride's input: the keyboard, the handlebar keypads of the trainers and the race script. Each
// source's keys become ride commands (ridecommand.h); the ride applies them once a tick, after
// every rider's update, in the order they came. Each command ends in one of the race operations
// of pacourse.cpp or in a switch of the ride screen (views, timer, debug pages, wind, drafting, the
// demo rider, the names).

#include "app/pacourse.h"

#include "app/dialogs/dialognames.h"
#include "app/ridecommand.h"
#include "app/savenames.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/ui/dialog.h"
#include "platform/window/keys.h"
#include "ride/bike.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/kadpacer.h"
#include "ride/strokeanalyzer.h"

#include <algorithm>
#include <cmath>

namespace vk = platform::window::vk;

namespace {

// How long "Drafting On/Off" and "Wind On/Off" stay on the screen.
constexpr uint32_t kMessageMs = 4000;
// The stroke analyser's angular shift as the arrow keys set it.
constexpr int kMaxStrokeShift = 50;
// The drag factor in hundredths as the keypad steps it.
constexpr long kMinDragPercent = 43;
// Both ends can be reached: a step up is refused from 120 on and a step down from 43 on, so the
// keypad moves the factor between 0.43 and 1.20.
constexpr long kMaxDragPercent = 120;
// Pages run from 0 to this number and wrap. DrawDebug has a case for 1 to 12 and its default
// serves page 0, so a new page needs a change in both places.
constexpr int kLastDebugPage = 12;
// The pacer power's key repeat.
constexpr uint32_t kRepeatFirstMs = 1000;
// The floor of the shrinking interval in KeyRepeatReady.
constexpr uint32_t kRepeatShortestMs = 30;

// Null is a normal answer, for an empty slot as well as for a rider without a source or a source
// without a bike.
Bike* bikeOf(KadrixBase* rider)
{
    return rider && rider->m_Source ? rider->m_Source->m_Bike : nullptr;
}

Decoder* keypadOf(KadrixBase* trainer)
{
    return trainer ? trainer->GetDecoder() : nullptr;
}

// Each link may be absent, so callers test the result before they use it.
StrokeAnalyzer* strokeOf(KadrixBase* rider)
{
    Decoder* decoder = rider ? rider->GetDecoder() : nullptr;
    return decoder ? decoder->GetStroke() : nullptr;
}

void appLog(const char* format, int a, int b = 0)
{
    if (g_appLog) {
        g_appLog->write(format, a, b);
    }
}

// A name typed for a rider is kept as every rider name is: letters, digits and blanks only, so
// no line break or separator reaches the performance files, the reports or their file names. A
// name cleared goes back to the slot's ("Rider1", "Rider2").
void setTypedName(RiderData& rider, const char* name, int slot)
{
    // The name goes through the rider because CleanName works on the stored text. The slot's name
    // is chosen from what is left after cleaning, so the order of these three calls matters.
    rider.SetName(name);
    rider.CleanName();
    rider.SetName(riderNameOrSlot(rider.GetName(), slot).c_str());
}

// One rider takes over another's ride in slot 0: its distance, its recording and whether it runs.
void takeOverRide(KadrixBase& to, KadrixBase& from)
{
    Decoder* source = from.GetDecoder();
    Decoder* target = to.GetDecoder();
    // Without a decoder on the old rider there is no distance to hand on, and the new one starts
    // from 0.
    to.SetDistance(source ? source->m_Meters : 0.0f);
    to.CopyFrom(&from);
    if (source && target) {
        target->m_Running = source->m_Running;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The commands of a tick

bool PACourse::HandleKeys()
{
    // The keypads' events first: their packets came in the riders' update, before the script's
    // event and the key of this tick.
    for (int id = 0; id < 2; ++id) {
        // A keypad that is not bound, or whose trainer or decoder is missing, counts as having no
        // events.
        Decoder* decoder = m_KeypadBound[id] ? keypadOf(m_App.trainers.Trainer(id)) : nullptr;
        if (!decoder) {
            continue;
        }
        for (const KeypadEvent& event : decoder->TakeKeypadEvents()) {
            // False means the command has reset or left the ride. The remaining events, the script
            // and the key must then not act on it in this tick.
            if (!ApplyKeypad(event)) {
                return false;
            }
        }
    }
    // RunScript takes the event it returns off the queue, so it is called once a tick and not at
    // all with scripts off. It gives 0 when nothing is due.
    if (m_Options.runScript && !Apply(commandOfScriptKey(RunScript()))) {
        return false;
    }
    FrameInput& input = m_App.input;
    if (!input.m_KeyPressed) {
        return true;
    }
    const RideCommand command = commandOfKey(input.TakeKey());
    if (command.kind == RideCommand::ResetOrLeave) {
        m_Log->log(10, 0, false, "R key hit\n");
    }
    return Apply(command);
}

bool PACourse::ApplyKeypad(const KeypadEvent& event)
{
    // The id comes from the event and indexes m_Slots and m_ShiftHeld, hence the range check
    // before either is touched.
    const int id = event.riderId;
    bool goOn = true;
    if ((id == 0 || id == 1) && m_Slots[id].m_Rider) {
        if (event.down && event.code == 2) {
            appLog("key 2 down, id = %d\n", id);
        } else if (event.down && (event.code == 3 || event.code == 6)) {
            appLog("key down: %d, %d\n", id, event.code);
        }
        // The command depends on the key pressed before this one, so m_LastKeypadCode must still
        // hold the old code here and is updated afterwards.
        goOn = Apply(commandOfKeypad(event, m_ShiftHeld[id], m_LastKeypadCode));
    }
    // Releases leave the last code alone. One code serves both keypads, and a press is noted even
    // when its slot has no rider.
    if (event.down) {
        m_LastKeypadCode = event.code;
    }
    return goOn;
}

// Returns true while the ride goes on. ResetOrLeave and ScriptReset return false, and HandleKeys
// then stops handling input for the tick.
bool PACourse::Apply(const RideCommand& command)
{
    using C = RideCommand;
    const uint32_t now = m_App.clock.m_FrameTime;
    const int id = command.rider;
    switch (command.kind) {
    case C::None:
        break;
    case C::FirstPerson:
        m_Place.m_FirstPerson = !m_Place.m_FirstPerson;
        break;
    case C::StrokeSegments:
        if (StrokeAnalyzer* stroke = strokeOf(m_Slots[0].m_Rider)) {
            stroke->AppendSegments("tq.txt");
        }
        break;
    case C::CameraLog:
        if (m_Place.m_CameraLogOn) {
            m_Place.m_CameraLogOn = false;
        } else {
            // A log switched on again counts its lines from 0; switching it off leaves the count
            // as it was.
            m_Place.m_CameraLogOn = true;
            m_Place.m_CameraLogLines = 0;
        }
        break;
    case C::Unthrottled:
        m_App.switches.m_Unthrottled = !m_App.switches.m_Unthrottled;
        break;
    case C::Demo:
        ToggleDemo();
        break;
    case C::SplitView:
        // Both panels close in either direction. Opening the split needs a figure in both slots;
        // with one missing, the mode stays as it is but the views are still reset.
        m_Slots[0].m_View = m_Slots[1].m_View = 0;
        if (m_Place.m_ViewMode == 1) {
            m_Place.m_ViewMode = 0;
        } else if (m_Slots[0].m_Figure && m_Slots[1].m_Figure) {
            m_Place.m_ViewMode = 1;
        }
        SetViewports();
        break;
    case C::StartOrStartFrom:
        // A waiting race begins its countdown, and a performance race with a start position above
        // 0 also toggles it. In any other state the key does nothing but toggle the start
        // position.
        if (m_RaceState == RACE_WAITING) {
            StartCountdown();
            if (m_App.prefs.Prefs().Performance_Race && m_Course.GetStartFrom() > 0.0f) {
                ToggleStartFrom();
            }
        } else {
            ToggleStartFrom();
        }
        break;
    case C::HideTimer:
        m_Options.hideTimer = !m_Options.hideTimer;
        break;
    case C::DebugPage:
        m_DebugPage = m_DebugPage >= kLastDebugPage ? 0 : m_DebugPage + 1;
        break;
    case C::DemoModeText:
        m_Options.showDemoMode = !m_Options.showDemoMode;
        break;
    case C::Names:
        ChangeNames();
        break;
    case C::PauseOrResume:
        if (m_RaceState == RACE_RUNNING) {
            Pause();
        } else if (m_RaceState == RACE_PAUSED) {
            Resume();
        }
        break;
    case C::ResetOrLeave:
        ResetOrLeave();
        return false;
    case C::CycleView:
        CycleView();
        break;
    case C::Wind:
        m_WindOn = !m_WindOn;
        // A deadline on the frame clock, which DrawNames compares with the same clock: pressed at
        // 10000, the text shows until 14000.
        m_WindMsgUntil = now + kMessageMs;
        break;
    case C::Overlay:
        m_RideToggle = !m_RideToggle;
        break;
    case C::Drafting:
        m_Options.drafting = !m_Options.drafting;
        m_DraftMsgUntil = now + kMessageMs;
        break;
    case C::OpponentPower:
        if (m_App.prefs.Prefs().Opponent == DisplayPrefs::OPPONENT_PACER) {
            AdjustOpponent(command.up);
        }
        break;
    case C::StrokeShift:
        if (StrokeAnalyzer* stroke = strokeOf(m_Slots[0].m_Rider)) {
            const int shift = stroke->GetShift() + (command.up ? 1 : -1);
            // A step out of 0 to 50 is dropped: from 50 an up key would give 51, so the shift
            // stays at 50.
            if (shift >= 0 && shift <= kMaxStrokeShift) {
                stroke->SetShift(shift);
            }
        }
        break;
    case C::KeypadStart:
        // One key covers the whole race: it starts, pauses and resumes by state. After the race it
        // does nothing, and in the states left over it toggles the start position.
        if (m_RaceState == RACE_WAITING) {
            StartCountdown();
        } else if (m_RaceState == RACE_RUNNING) {
            Pause();
        } else if (m_RaceState == RACE_PAUSED) {
            Resume();
        } else if (m_RaceState != RACE_OVER) {
            ToggleStartFrom();
        }
        break;
    case C::ViewUp:
        ViewUp(id);
        break;
    case C::ViewDown:
        ViewDown(id);
        break;
    case C::Gear:
        if (m_RaceState == RACE_WAITING || m_RaceState == RACE_RUNNING) {
            StepGear(id, command.up);
        }
        break;
    case C::ShiftedGear:
        // Before the start in drag factor mode this key steps the drag factor and sets up no
        // repeat. Otherwise it changes the opponent's power.
        if (m_RaceState == RACE_WAITING && m_Options.dragFactorMode) {
            StepDragFactor(id, command.up);
        } else if (m_RaceState == RACE_WAITING || m_RaceState == RACE_RUNNING) {
            AdjustOpponent(command.up);
            // The first step is made at once above. KeypadPacket makes the further ones while
            // m_RepeatDir is not 0, and ReleaseGear sets it back to 0.
            m_RepeatDir = command.up ? 1 : -1;
            // Taken from nowMs, not from the frame time, because KeyRepeatReady measures against
            // nowMs.
            m_RepeatLast = platform::sys::nowMs();
            m_RepeatInterval = kRepeatFirstMs;
        }
        break;
    case C::GearReleased:
        ReleaseGear(id, command.up);
        break;
    case C::Shift:
        // Here the flag tells whether shift is held; it is not a direction.
        m_ShiftHeld[id] = command.up;
        break;
    case C::Brake:
        if (dataSource* source = m_Slots[id].m_Rider ? m_Slots[id].m_Rider->m_Source : nullptr) {
            source->brakeStop(command.up);
        }
        break;
    case C::Packet:
        KeypadPacket(id);
        break;
    case C::Report:
        m_Log->log(10, 0, true, "script: report question\n");
        if (m_Options.report.printReportDialog) {
            AskReport();
        }
        break;
    case C::ScriptReset:
        m_Log->log(10, 0, true, "script: reset\n");
        // This relies on the order of the race states: running and those after it are reset, those
        // before it go back to the editor.
        if (m_RaceState >= RACE_RUNNING) {
            ResetRace();
        } else {
            // Before the start the script leaves for the editor; the current file stays.
            ReleaseKeypads();
            m_App.states.SetNextState(m_App.states.Editor());
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Views

bool PACourse::TwoTrainers()
{
    return m_App.prefs.Prefs().Opponent == DisplayPrefs::OPPONENT_ANOTHER;
}

void PACourse::SetViewports()
{
    m_Place.SetViewports(m_Slots, TwoTrainers());
}

void PACourse::CycleView()
{
    RiderSlot& first = m_Slots[0];
    if (m_Place.m_ViewMode == 1) {
        // With split views open the key walks through 0, 1 and 2; the next press goes back to 0
        // and closes the split. Render draws the bars for view 1, the polar for view 2 and no
        // panel for 0.
        if (++first.m_View >= 3) {
            first.m_View = 0;
            // With two trainers, a panel still open for the second rider keeps the split.
            if (!(TwoTrainers() && m_Slots[1].m_View != 0)) {
                m_Place.m_ViewMode = 0;
            }
            m_Place.PrimeFilters();
        }
    } else {
        m_Place.m_ViewMode = 1;
        // A lone rider has nobody to share the split with, so it opens straight on the bars panel.
        // With two riders it opens on the plain view.
        first.m_View = ActiveRiderCount() < 2 ? 1 : 0;
        if (TwoTrainers()) {
            m_Slots[1].m_View = 0;
        }
    }
    SetViewports();
}

void PACourse::ViewUp(int id)
{
    RiderSlot& slot = m_Slots[id];
    if (m_Place.m_ViewMode == 1) {
        if (++slot.m_View >= 3) {
            slot.m_View = 0;
            if (!TwoTrainers()) {
                // Without a second trainer one rider's keys govern both halves, so both views are
                // reset along with the mode.
                m_Slots[0].m_View = m_Slots[1].m_View = 0;
                m_Place.m_ViewMode = 0;
                m_Place.PrimeFilters();
            } else if (id == m_RideValue) {
                // The rider who opened the split views closes them.
                m_Slots[0].m_View = m_Slots[1].m_View = 0;
                m_Place.m_ViewMode = 0;
            }
        }
    } else {
        // Remembers who opened the split. With two trainers the other rider's keys then merely
        // wrap that rider's own view.
        m_RideValue = id;
        m_Place.m_ViewMode = 1;
        slot.m_View = ActiveRiderCount() < 2 ? 1 : 0;
    }
    SetViewports();
}

void PACourse::ViewDown(int id)
{
    RiderSlot& slot = m_Slots[id];
    if (m_Place.m_ViewMode == 1) {
        // Runs the other way, 2, 1, 0. A step below 0 either wraps to 2, for the rider who did not
        // open the split, or closes it; both ways replace the -1, so no negative view remains.
        if (--slot.m_View < 0) {
            if (TwoTrainers() && id != m_RideValue) {
                slot.m_View = 2;
            } else {
                m_Slots[0].m_View = m_Slots[1].m_View = 0;
                m_Place.m_ViewMode = 0;
                m_Place.PrimeFilters();
            }
        }
    } else {
        m_RideValue = id;
        m_Place.m_ViewMode = 1;
        // Opening with the down key starts at the last view, so that further presses go on to 1
        // and 0.
        slot.m_View = 2;
    }
    SetViewports();
}

// ---------------------------------------------------------------------------------------------
// The demo rider and the names

void PACourse::ToggleDemo()
{
    RiderSlot& slot = m_Slots[0];
    if (!slot.m_InUse || !slot.m_Rider) {
        m_Log->log(10, 0, true, "demo switch: no rider in slot 1\n");
        return;
    }
    KadrixBase* next = nullptr;
    if (!m_DemoActive) {
        next = m_Demo.get();
    } else {
        next = m_App.trainers.Trainer(0);
        // Checked before anything changes: without the trainer the switch is given up and the demo
        // rider goes on riding.
        if (!next) {
            m_Log->log(10, 0, true, "demo switch: the trainer of slot 1 is gone, the demo rider stays\n");
            return;
        }
    }
    KadrixBase* previous = slot.m_Rider;
    // The ride is copied while the slot still points to the old rider, and before the demo's
    // samples are cleared; the other order would lose the recording.
    takeOverRide(*next, *previous);
    if (m_DemoActive) {
        // The trainer has the whole recording now, the demo rider's part included.
        m_Demo->ClearSamples();
    }
    slot.m_Rider = next;
    // The figure keeps its own pointer to the rider, so it must change together with the slot's or
    // it would go on following the old one.
    slot.m_FigureSource.rider = next;
    m_DemoActive = !m_DemoActive;
}

void PACourse::ChangeNames()
{
    KadrixBase* first = m_Slots[0].m_Rider;
    KadrixBase* second = m_Slots[1].m_Rider;
    if (!first) {
        return;
    }
    DialogNames dialog(second ? 2 : 1, first->GetName(), second ? second->GetName() : "");
    // Render returns early while this is set, so the ride screen is not drawn while the dialog
    // runs. It is cleared before the result is looked at, so a cancel clears it too.
    m_Busy = true;
    const int result = platform::ui::runDialog(dialog);
    m_Busy = false;
    if (result != platform::ui::kEndOk) {
        return;
    }
    setTypedName(*first, dialog.GetName(0), 0);
    // A pacer or a replay keeps its own name.
    if (second && TwoTrainers()) {
        setTypedName(*second, dialog.GetName(1), 1);
    }
    LayoutDataBar();
}

// ---------------------------------------------------------------------------------------------
// The keypads

bool PACourse::KeyRepeatReady()
{
    const uint32_t now = platform::sys::nowMs();
    // The unsigned difference stays right when the millisecond clock wraps past its maximum.
    if (now - m_RepeatLast <= m_RepeatInterval) {
        return false;
    }
    m_RepeatLast = now;
    // Each repeat cuts the wait to six tenths, rounded, so holding the key speeds it up: 1000,
    // 600, 360, 216, 130, 78, 47 and then 30 ms, where it stays.
    m_RepeatInterval = std::max<uint32_t>((m_RepeatInterval * 6 + 5) / 10, kRepeatShortestMs);
    return true;
}

void PACourse::AdjustOpponent(bool up)
{
    if (KadrixBase* opponent = m_Slots[1].m_Rider) {
        opponent->Adjust(up);
    }
}

void PACourse::StepGear(int id, bool up)
{
    Bike* bike = bikeOf(m_Slots[id].m_Rider);
    if (!bike) {
        return;
    }
    // Default gears move by single steps. Otherwise the bike gets a press that stays open until
    // ReleaseGear closes it.
    if (bike->UsesDefaultGears()) {
        up ? bike->NextDefaultGear() : bike->PrevDefaultGear();
    } else {
        up ? bike->ShiftUpPressed() : bike->ShiftDownPressed();
    }
}

void PACourse::StepDragFactor(int id, bool up)
{
    // The slot must hold a rider here; ApplyKeypad checks that before it applies a keypad's
    // command.
    KadrixBase* rider = m_Slots[id].m_Rider;
    // Rounded, not cut: 0.57 * 100 comes out just under 57 in binary. Cutting it to 56 would make
    // a step up give 57 again, and the key would stick.
    const long percent = std::lround(rider->m_DragFactor * 100.0);
    bool changed = false;
    if (up && percent < kMaxDragPercent) {
        rider->m_DragFactor = double(percent + 1) / 100.0;
        changed = true;
    } else if (!up && percent > kMinDragPercent) {
        rider->m_DragFactor = double(percent - 1) / 100.0;
        changed = true;
    }
    Decoder* decoder = rider->GetDecoder();
    if (changed) {
        if (decoder) {
            decoder->m_AeroDrag = 8.0 * rider->m_DragFactor;
        }
        // The demo rider gets the same factor, so switching it in or out does not change the drag.
        m_Demo->SetDragFactor(rider->m_DragFactor);
    }
    // A down press sends the factor even when it is already at the lower end; an up press sends it
    // only after a change.
    if (decoder && (changed || !up)) {
        decoder->SetDragFactor(float(rider->m_DragFactor));
    }
}

void PACourse::KeypadPacket(int id)
{
    KadrixBase* rider = m_Slots[id].m_Rider;
    // The poll comes last so that it is skipped for default gears and while shift is held. When it
    // reports a change, the decoder's gear values are brought up to date.
    if (Bike* bike = bikeOf(rider); bike && !bike->UsesDefaultGears() && !m_ShiftHeld[id] && bike->PollShiftKeys()) {
        if (Decoder* decoder = rider->GetDecoder()) {
            // Adding 0.5 before the cut rounds to the nearest whole: 78.6 becomes 79.
            decoder->m_GearInches = uint8_t(int(bike->GetGear() + 0.5));
            decoder->m_FrontGear = uint8_t(bike->GetCurFront());
            decoder->m_RearGear = uint8_t(bike->GetCurRear());
        }
    }
    // The repeat has no timer of its own; it moves on when a packet arrives, from either keypad.
    if (m_RepeatDir != 0 && KeyRepeatReady()) {
        AdjustOpponent(m_RepeatDir > 0);
    }
}

void PACourse::ReleaseGear(int id, bool up)
{
    // Cleared before the bike is looked at, so the power repeat ends even for a rider without a
    // bike or with default gears.
    m_RepeatDir = 0;
    // Only a press the bike took is released there, whether shift came or went in between: a
    // release of its own would move the cog, one left out would move the chainring later.
    Bike* bike = bikeOf(m_Slots[id].m_Rider);
    if (bike && !bike->UsesDefaultGears() && (up ? bike->ShiftUpHeld() : bike->ShiftDownHeld())) {
        up ? bike->ShiftUpReleased() : bike->ShiftDownReleased();
    }
}

// ---------------------------------------------------------------------------------------------
// The race script

int PACourse::RunScript()
{
    std::deque<ScriptEvent>& events = m_Script.m_SecondsEvents;
    // m_SecondsLeft mirrors the length of the queue; at 0 the script is over.
    if (!m_Slots[0].m_InUse || m_SecondsLeft <= 0 || events.empty()) {
        return 0;
    }
    // A copy, so that it does not depend on the queue's front element.
    const ScriptEvent event = events.front();
    int key = 0;
    if (m_RaceState == RACE_WAITING) {
        // Before the start nothing but a report question may run. Another event at the front stays
        // there and holds back those behind it until the race runs.
        if (event.m_Key != RaceScript::kKeyReport) {
            return 0;
        }
        key = RaceScript::kKeyReport;
    } else if (m_RaceState == RACE_RUNNING) {
        if (!RaceScript::Due(event, uint32_t(RaceTime(false)))) {
            return 0;
        }
        // An event that is due with some other key leaves key at 0 but is still taken off below,
        // so it cannot block the queue.
        if (event.m_Key == RaceScript::kKeyView) {
            key = RaceScript::kKeyView;
        } else if (event.m_Key == RaceScript::kKeyReset) {
            // Script times are seconds from the start; this turns them into clock milliseconds: 90
            // s in a race started at 5000 gives 95000.
            m_ScriptResetTime = event.m_When * 1000u + m_RaceStart;
            key = RaceScript::kKeyReset;
        }
    } else {
        return 0;
    }
    events.pop_front();
    m_SecondsLeft = int(events.size());
    return key;
}
