// What each key of the keyboard, the handlebar keypad and the race script asks of the ride, as
// one table a source.

#include "app/racescript.h"
#include "app/ridecommand.h"
#include "platform/window/keys.h"
#include "ride/decoder.h"

#include <gtest/gtest.h>

namespace {

namespace vk = platform::window::vk;
using C = RideCommand;

// In the Windows virtual-key numbering a letter's twin has the letter's code plus 32, which is
// also the lower-case character: 'A' is 65 and Numpad0 + 1 is 96 + 1 = 97. F1 + 1 is the extra
// one, a third key for CycleView.
TEST(RideCommands, EveryKeyboardKeyAndItsTwin)
{
    const struct {
        int key;
        // Compared as a whole, so a row that names just the command also expects the remaining
        // values at their defaults. The arrow keys share two commands, and the last value tells up
        // from down and right from left.
        RideCommand command;
    } cases[] = {
        {'1', {C::FirstPerson}},
        {'2', {C::StrokeSegments}},
        {'A', {C::CameraLog}},          {vk::Numpad0 + 1, {C::CameraLog}},
        {'B', {C::Unthrottled}},        {vk::Numpad0 + 2, {C::Unthrottled}},
        {'D', {C::Demo}},               {vk::Numpad0 + 4, {C::Demo}},
        {'F', {C::SplitView}},          {vk::Numpad0 + 6, {C::SplitView}},
        {'G', {C::StartOrStartFrom}},   {vk::Numpad0 + 7, {C::StartOrStartFrom}},
        {'H', {C::HideTimer}},          {vk::Numpad0 + 8, {C::HideTimer}},
        {'I', {C::DebugPage}},          {vk::Numpad0 + 9, {C::DebugPage}},
        {'J', {C::DemoModeText}},       {vk::Multiply, {C::DemoModeText}},
        {'N', {C::Names}},              {vk::Decimal, {C::Names}},
        {'P', {C::PauseOrResume}},      {vk::F1, {C::PauseOrResume}},
        {'R', {C::ResetOrLeave}},       {vk::F1 + 2, {C::ResetOrLeave}},
        {'S', {C::CycleView}},          {vk::F1 + 1, {C::CycleView}},       {vk::F1 + 3, {C::CycleView}},
        {'W', {C::Wind}},               {vk::F1 + 7, {C::Wind}},
        {'Z', {C::Overlay}},            {vk::F1 + 10, {C::Overlay}},
        {vk::F1 + 5, {C::Drafting}},
        {vk::Up, {C::OpponentPower, 0, true}},
        {vk::Down, {C::OpponentPower, 0, false}},
        {vk::Right, {C::StrokeShift, 0, true}},
        {vk::Left, {C::StrokeShift, 0, false}},
        // Keys the ride does not take.
        {'C', {C::None}}, {'3', {C::None}}, {vk::F1 + 4, {C::None}}, {vk::Numpad0, {C::None}}, {0, {C::None}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandOfKey(c.key), c.command) << "key " << c.key;
    }
}

// A press is decided by code and shift together, a release by the code: letting go of 5 ends the
// brake with or without shift, so releasing shift first cannot leave it on.
TEST(RideCommands, TheKeypadByShiftAndByThePreviousCode)
{
    const struct {
        bool down;
        int code;
        bool shift;
        // Matters for the pair of keys 3 and 6, whose code is a bit mask, 8 + 64 = 72: after
        // another 72 the view is not asked for again.
        int last; // the previous down event's code
        // The flag is the direction for Gear, ShiftedGear and GearReleased (true for key 3, false
        // for key 6), but pressed or let go for Shift and Brake.
        RideCommand command;
    } cases[] = {
        {true, 0, false, 0, {C::Packet, 1}},
        {true, 0, true, 0, {C::Packet, 1}},
        {true, 1, false, 0, {C::KeypadStart, 1}},
        {true, 1, true, 0, {C::Drafting, 1}},
        {true, 2, false, 0, {C::ViewUp, 1}},
        {true, 2, true, 0, {C::ResetOrLeave, 1}},
        {true, 3, false, 0, {C::Gear, 1, true}},
        {true, 3, true, 0, {C::ShiftedGear, 1, true}},
        {true, 6, false, 0, {C::Gear, 1, false}},
        {true, 6, true, 0, {C::ShiftedGear, 1, false}},
        {true, 4, false, 0, {C::Shift, 1, true}},
        {true, 5, false, 0, {C::ViewDown, 1}},
        {true, 5, true, 0, {C::Brake, 1, true}},
        // Keys 3 and 6 together: the first-person view, with shift and from rest only.
        {true, 72, true, 0, {C::FirstPerson, 1}},
        {true, 72, false, 0, {C::None, 1}},
        {true, 72, true, 72, {C::None, 1}},
        {true, 10, true, 0, {C::None, 1}}, // other masks
        {false, 3, false, 0, {C::GearReleased, 1, true}},
        {false, 3, true, 0, {C::GearReleased, 1, true}},
        {false, 6, false, 0, {C::GearReleased, 1, false}},
        {false, 4, true, 0, {C::Shift, 1, false}},
        {false, 5, false, 0, {C::Brake, 1, false}},
        {false, 5, true, 0, {C::Brake, 1, false}},
        {false, 0, false, 0, {C::None, 1}},
        {false, 1, false, 0, {C::None, 1}},
        {false, 2, true, 0, {C::None, 1}},
    };
    for (const auto& c : cases) {
        const KeypadEvent event{1, c.down, c.code, 0};
        // Shift and the previous code are passed in, so no row depends on the rows before it.
        EXPECT_EQ(commandOfKeypad(event, c.shift, c.last), c.command)
            << (c.down ? "down " : "up ") << c.code << (c.shift ? " with shift" : "") << " after " << c.last;
    }
}

// The script's view key shares CycleView with the keyboard's S, while its reset has a command of
// its own, apart from the ResetOrLeave of R. Code 0 asks for nothing.
TEST(RideCommands, TheScriptsKeys)
{
    EXPECT_EQ(commandOfScriptKey(RaceScript::kKeyReport), RideCommand{C::Report});
    EXPECT_EQ(commandOfScriptKey(RaceScript::kKeyReset), RideCommand{C::ScriptReset});
    EXPECT_EQ(commandOfScriptKey(RaceScript::kKeyView), RideCommand{C::CycleView});
    EXPECT_EQ(commandOfScriptKey(0), RideCommand{C::None});
}

} // namespace
