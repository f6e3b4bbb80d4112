#pragma once
// Test input for the running program: a script of timed keys, mouse clicks and frame captures that
// the message loop plays as if they came from the window system. The end-to-end tests drive the
// real program through it (there is no keyboard or mouse on a headless run). One event a line,
// times in milliseconds of the program's timer since the loop began; "#" starts a comment:
//
//   500  key Esc            press and release a key (its name or code, below)
//   500  keydown Alt        the press alone, held until the release:
//   900  keyup Alt          the release alone
//   900  click 320 240      left press and release at a point of the 640x480 virtual screen; x
//                           from 640 on reaches a panel docked beside the picture (the same
//                           units continued to the right)
//   900  rightclick 10 20   the same with the right button
//   900  mousedown 600 400  the pointer moves to the point and the left button goes down, held
//                           (a drag: move events, then the release):
//   950  move 560 400       the pointer moves there
//   990  mouseup 560 400    the pointer moves there and the left button goes up
//   900  rightdown 10 20    the right button likewise (and rightup X Y)
//   1500 capture shot.png   the next frame drawn is written to that file (PNG)
//   1600 type hello         the characters, as typed text (for edit fields)
//
// Key names (any letter case):
//   A .. Z                  the letter keys
//   0 .. 9                  the digit keys of the main keyboard ("key 1" is the digit 1);
//                           also d0 .. d9
//   Numpad0 .. Numpad9      the digit keys of the numeric keypad
//   F1 .. F12               the function keys
//   Esc (Escape), Space, Enter (Return), Tab, Backspace, Delete, Insert, Pause
//   Left, Right, Up, Down, PageUp, PageDown, Home, End
//   Shift, Ctrl (Control), Alt
//   10 .. 255               a number of two digits or more: that virtual-key code (Esc is 27)
//
// Events play in the order of their times (lines with the same time in file order). While a
// window of the program runs modally on a loop of its own (the course viewer), the events due
// meanwhile and the test key signal go to that window, points in its own client area scaled from
// 640x480.

#include "platform/window/message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::window {

// Points of a script lie within 0 <= y < 480 and 0 <= x < kPlaybackMaxX.
inline constexpr int kPlaybackMaxX = 1280;

struct PlaybackEvent {
    enum class Kind { Key, KeyDown, KeyUp, Click, RightClick, MouseDown, MouseUp, RightDown, RightUp, Move, Capture, Type };
    uint32_t atMs = 0;
    Kind kind = Kind::Key;
    int key = 0;
    int x = 0; // 640x480 units
    int y = 0;
    std::string text; // the capture's file, the typed text
};

// The events of a script; nothing (with *error naming the line and what is wrong) when a line
// cannot be read.
std::optional<std::vector<PlaybackEvent>> parsePlayback(std::string_view script, std::string* error = nullptr);

// The virtual-key code of a key's name or number; 0 when it names no key.
int playbackKeyCode(std::string_view name);

class InputPlayback {
public:
    explicit InputPlayback(std::vector<PlaybackEvent> events);

    // The events due at `nowMs` (of the timer the script's times count in), as messages in order;
    // positions in 640x480 units (the loop adds the pixels). A capture is a Capture message whose
    // text is the file.
    void due(uint32_t nowMs, std::vector<Message>& out);
    bool finished() const { return m_next >= m_events.size(); }

private:
    std::vector<PlaybackEvent> m_events;
    size_t m_next = 0;
};

} // namespace platform::window
