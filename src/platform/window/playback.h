#pragma once
// Test input for the running program: a script of timed keys, mouse clicks and frame captures that
// the message loop plays as if they came from the window system. The end-to-end tests drive the
// real program through it (there is no keyboard or mouse on a headless run). One event a line,
// times in milliseconds of the program's timer since the loop began; "#" starts a comment:
//
//   500  key Esc            press and release a key: a name (Esc, Space, Enter, Tab, Delete,
//                           Left, Right, Up, Down, PageUp, PageDown, F1..F12, A..Z, 0..9) or a
//                           virtual-key code
//   500  keydown 32         the press alone / 500 keyup 32 the release alone
//   900  click 320 240      left press and release at a point of the 640x480 virtual screen; x
//                           from 640 on reaches a panel docked beside the picture (the same
//                           units continued to the right)
//   900  rightclick 10 20
//   900  move 100 100       the pointer moves there
//   1500 capture shot.png   the next frame drawn is written to that file (PNG)
//   1600 type hello         the characters, as typed text (for edit fields)
//
// Events play in the order of their times (lines with the same time in file order).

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
    enum class Kind { Key, KeyDown, KeyUp, Click, RightClick, Move, Capture, Type };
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
