#pragma once
// Key codes inside the program are the classic virtual-key codes: Esc 27, Space 32, Delete 46,
// digits 48-57, letters 65-90, the numeric keypad 96-111, F1 112 .. F12 123. The window layer
// translates the keyboard into them; nothing above it sees SDL's key codes.

#include <cstdint>

namespace platform::window {

namespace vk {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Alt = 18;
inline constexpr int Pause = 19;
inline constexpr int CapsLock = 20;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int PrintScreen = 44;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Digit0 = 48; // '0' .. '9'
inline constexpr int LetterA = 65; // 'A' .. 'Z'
inline constexpr int Numpad0 = 96; // keypad digits 96 .. 105
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112; // F1 .. F24 at 112 .. 135
inline constexpr int F12 = 123;
inline constexpr int NumLock = 144;
inline constexpr int ScrollLock = 145;
inline constexpr int Semicolon = 186;
inline constexpr int Equals = 187;
inline constexpr int Comma = 188;
inline constexpr int Minus = 189;
inline constexpr int Period = 190;
inline constexpr int Slash = 191;
inline constexpr int Backquote = 192;
inline constexpr int LeftBracket = 219;
inline constexpr int Backslash = 220;
inline constexpr int RightBracket = 221;
inline constexpr int Quote = 222;
// One past the largest code.
inline constexpr int Count = 256;
} // namespace vk

// The virtual-key code of an SDL key (its key code, its scan code and the modifier state); 0 for
// a key that has none. Letters and digits follow the keyboard layout; keypad keys give the keypad
// digits while Num Lock is on and the navigation keys they carry while it is off.
int virtualKeyFromSdl(int32_t sdlKeycode, int sdlScancode, uint16_t sdlModifiers);

} // namespace platform::window
