/*
 * Turns a keyboard key, a handlebar keypad event or a race script key into one RideCommand through
 * three switch tables. The functions hold no state: what a meaning depends on, such as the held
 * shift or the previous keypad code, comes in as an argument. Input without an entry gives kind
 * None. Keyboard and script commands carry rider 0, keypad commands the id from the event.
 */
#include "app/ridecommand.h"

#include "app/racescript.h"
#include "platform/window/keys.h"
#include "ride/decoder.h"

namespace vk = platform::window::vk;

namespace {

// The keypad's mask of keys 3 and 6 pressed together.
constexpr int kKeys3And6 = 72;

RideCommand plain(RideCommand::Kind kind)
{
    return {kind, 0, false};
}

RideCommand step(RideCommand::Kind kind, bool up)
{
    return {kind, 0, up};
}

} // namespace

RideCommand commandOfKey(int key)
{
    using C = RideCommand;
    // Most letters have a second key on the numeric keypad or among the function keys.
    switch (key) {
    // The digits of the top row have no twin on the numeric keypad: numpad 1 and 2 stand for A and
    // B below.
    case '1': return plain(C::FirstPerson);
    case '2': return plain(C::StrokeSegments);
    case 'A':
    case vk::Numpad0 + 1: return plain(C::CameraLog);
    case 'B':
    case vk::Numpad0 + 2: return plain(C::Unthrottled);
    case 'D':
    case vk::Numpad0 + 4: return plain(C::Demo);
    case 'F':
    case vk::Numpad0 + 6: return plain(C::SplitView);
    case 'G':
    case vk::Numpad0 + 7: return plain(C::StartOrStartFrom);
    case 'H':
    case vk::Numpad0 + 8: return plain(C::HideTimer);
    case 'I':
    case vk::Numpad0 + 9: return plain(C::DebugPage);
    case 'J':
    case vk::Multiply: return plain(C::DemoModeText);
    case 'N':
    case vk::Decimal: return plain(C::Names);
    case 'P':
    case vk::F1: return plain(C::PauseOrResume);
    case 'R':
    case vk::F1 + 2: return plain(C::ResetOrLeave); // F3
    case 'S':
    case vk::F1 + 1: // F2
    case vk::F1 + 3: return plain(C::CycleView); // F4
    case 'W':
    case vk::F1 + 7: return plain(C::Wind); // F8
    case 'Z':
    case vk::F1 + 10: return plain(C::Overlay);  // F11
    case vk::F1 + 5: return plain(C::Drafting); // F6
    case vk::Up: return step(C::OpponentPower, true);
    case vk::Down: return step(C::OpponentPower, false);
    case vk::Right: return step(C::StrokeShift, true);
    case vk::Left: return step(C::StrokeShift, false);
    default: return plain(C::None);
    }
}

RideCommand commandOfKeypad(const KeypadEvent& event, bool shift, int lastKeypadCode)
{
    using C = RideCommand;
    auto of = [&](C::Kind kind, bool up = false) { return RideCommand{kind, event.riderId, up}; };
    // Releases are settled first, so a code without a release meaning, such as 1 or 2, ends here
    // as None.
    if (!event.down) {
        switch (event.code) {
        case 3: return of(C::GearReleased, true);
        case 6: return of(C::GearReleased, false);
        case 4: return of(C::Shift, false);
        // Sent for each release of key 5, also when it went down without shift, so letting go of
        // shift before 5 still ends the braking.
        case 5: return of(C::Brake, false);
        default: return of(C::None);
        }
    }
    switch (event.code) {
    case 0: return of(C::Packet);
    case 1: return shift ? of(C::Drafting) : of(C::KeypadStart);
    case 2: return shift ? of(C::ResetOrLeave) : of(C::ViewUp);
    case 3: return of(shift ? C::ShiftedGear : C::Gear, true);
    case 6: return of(shift ? C::ShiftedGear : C::Gear, false);
    case 4: return of(C::Shift, true);
    case 5: return shift ? of(C::Brake, true) : of(C::ViewDown);
    // 72 is 8 + 64, the bits of keys 3 and 6. The pair counts only with shift held and after a
    // down event of code 0; coming straight from a single 3 or 6 it gives None.
    case kKeys3And6: return shift && lastKeypadCode == 0 ? of(C::FirstPerson) : of(C::None);
    default: return of(C::None);
    }
}

RideCommand commandOfScriptKey(int code)
{
    using C = RideCommand;
    switch (code) {
    case RaceScript::kKeyReport: return plain(C::Report);
    case RaceScript::kKeyReset: return plain(C::ScriptReset);
    case RaceScript::kKeyView: return plain(C::CycleView);
    default: return plain(C::None);
    }
}
