/*
 * Maps one SDL key to one virtual-key code by trying tables and ranges in turn: keypad scan codes
 * first, then the contiguous runs of letters, digits and function keys, then a table of single
 * keys. The first match decides, and nothing is kept between calls.
 */
#include "platform/window/keys.h"

#include <SDL2/SDL.h>

namespace platform::window {
namespace {

struct KeypadKey {
    SDL_Scancode scancode;
    int numLockOn;
    int numLockOff; // 0: the key has no second meaning
};

// Keypad keys by scan code: SDL reports them the same whatever the Num Lock state.
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, vk::Numpad0 + 0, vk::Insert},  {SDL_SCANCODE_KP_1, vk::Numpad0 + 1, vk::End},
    {SDL_SCANCODE_KP_2, vk::Numpad0 + 2, vk::Down},    {SDL_SCANCODE_KP_3, vk::Numpad0 + 3, vk::PageDown},
    {SDL_SCANCODE_KP_4, vk::Numpad0 + 4, vk::Left},    {SDL_SCANCODE_KP_5, vk::Numpad0 + 5, 0},
    {SDL_SCANCODE_KP_6, vk::Numpad0 + 6, vk::Right},   {SDL_SCANCODE_KP_7, vk::Numpad0 + 7, vk::Home},
    {SDL_SCANCODE_KP_8, vk::Numpad0 + 8, vk::Up},      {SDL_SCANCODE_KP_9, vk::Numpad0 + 9, vk::PageUp},
    {SDL_SCANCODE_KP_PERIOD, vk::Decimal, vk::Delete}, {SDL_SCANCODE_KP_MULTIPLY, vk::Multiply, vk::Multiply},
    {SDL_SCANCODE_KP_PLUS, vk::Add, vk::Add},          {SDL_SCANCODE_KP_MINUS, vk::Subtract, vk::Subtract},
    {SDL_SCANCODE_KP_DIVIDE, vk::Divide, vk::Divide},  {SDL_SCANCODE_KP_ENTER, vk::Return, vk::Return},
};

struct NamedKey {
    SDL_Keycode keycode;
    int code;
};

// Left and right modifiers share a code, so both Shift keys give 16, and SDLK_RETURN2 gives 13
// just as SDLK_RETURN does.
constexpr NamedKey kNamed[] = {
    {SDLK_BACKSPACE, vk::Back},     {SDLK_TAB, vk::Tab},
    {SDLK_RETURN, vk::Return},      {SDLK_RETURN2, vk::Return},
    {SDLK_LSHIFT, vk::Shift},       {SDLK_RSHIFT, vk::Shift},
    {SDLK_LCTRL, vk::Control},      {SDLK_RCTRL, vk::Control},
    {SDLK_LALT, vk::Alt},           {SDLK_RALT, vk::Alt},
    {SDLK_PAUSE, vk::Pause},        {SDLK_CAPSLOCK, vk::CapsLock},
    {SDLK_ESCAPE, vk::Escape},      {SDLK_SPACE, vk::Space},
    {SDLK_PAGEUP, vk::PageUp},      {SDLK_PAGEDOWN, vk::PageDown},
    {SDLK_END, vk::End},            {SDLK_HOME, vk::Home},
    {SDLK_LEFT, vk::Left},          {SDLK_UP, vk::Up},
    {SDLK_RIGHT, vk::Right},        {SDLK_DOWN, vk::Down},
    {SDLK_PRINTSCREEN, vk::PrintScreen},
    {SDLK_INSERT, vk::Insert},      {SDLK_DELETE, vk::Delete},
    {SDLK_NUMLOCKCLEAR, vk::NumLock}, {SDLK_SCROLLLOCK, vk::ScrollLock},
    {SDLK_SEMICOLON, vk::Semicolon}, {SDLK_EQUALS, vk::Equals},
    {SDLK_COMMA, vk::Comma},        {SDLK_MINUS, vk::Minus},
    {SDLK_PERIOD, vk::Period},      {SDLK_SLASH, vk::Slash},
    {SDLK_BACKQUOTE, vk::Backquote}, {SDLK_LEFTBRACKET, vk::LeftBracket},
    {SDLK_BACKSLASH, vk::Backslash}, {SDLK_RIGHTBRACKET, vk::RightBracket},
    {SDLK_QUOTE, vk::Quote},
};

} // namespace

int virtualKeyFromSdl(int32_t sdlKeycode, int sdlScancode, uint16_t sdlModifiers)
{
    for (const KeypadKey& key : kKeypad) {
        if (key.scancode == sdlScancode) {
            // A match ends the search even when it yields 0: keypad 7 gives 103 with Num Lock on
            // and 36 (Home) with it off, while keypad 5 with it off gives 0.
            return (sdlModifiers & KMOD_NUM) ? key.numLockOn : key.numLockOff;
        }
    }
    // SDL's letter key codes are the lower-case characters, whether or not Shift is held, so c
    // gives 65 + 2 = 67.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        return vk::LetterA + (sdlKeycode - SDLK_a);
    }
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return vk::Digit0 + (sdlKeycode - SDLK_0);
    }
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) {
        return vk::F1 + (sdlKeycode - SDLK_F1);
    }
    // SDL's codes for F13 to F24 do not follow on from F12, so they need their own range; F13
    // gives 112 + 12 = 124 and F24 gives 135.
    if (sdlKeycode >= SDLK_F13 && sdlKeycode <= SDLK_F24) {
        return vk::F1 + 12 + (sdlKeycode - SDLK_F13);
    }
    for (const NamedKey& key : kNamed) {
        if (key.keycode == sdlKeycode) {
            return key.code;
        }
    }
    // Keypad keys outside kKeypad, such as keypad equals, end here as well.
    return 0;
}

} // namespace platform::window
