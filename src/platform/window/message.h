#pragma once
// The messages the program's window procedure handles: input translated from the window system,
// requests about the window itself, the scheduler's two ticks and messages the program posts to
// itself. Positions are given twice: in pixels of the draw area (the part of the window the
// program draws into) and in the 640x480 units of the program's virtual screen.

#include <cstdint>
#include <string>

namespace platform::window {

enum class MessageType {
    None,
    KeyDown,    // key: virtual-key code; repeat: auto-repeat of a held key
    KeyUp,      // key: virtual-key code
    Char,       // key: the character (Latin-1; 0 when it has no such code); text: UTF-8
    MouseMove,
    LeftDown,
    LeftUp,
    RightDown,
    RightUp,
    MiddleDown,
    MiddleUp,
    MouseWheel, // wheel: notches, positive away from the user
    Command,    // command: the command id (accelerators)
    Close,      // the window is asked to close
    Size,       // sizeKind, width, height: the window's new state and client size
    Paint,      // the window's picture was lost and should be shown again
    FocusGained,
    FocusLost,
    FrameTick,  // the scheduler's logic tick
    RenderTick, // the scheduler's drawing tick
    User,       // a private message of the program; command says which
    Capture,    // test playback: text names the file the next frame drawn is written to
};

enum class SizeKind { Restored, Minimized, Maximized };

struct Message {
    MessageType type = MessageType::None;
    int key = 0;
    bool repeat = false;
    std::string text;
    int x = 0;      // 640x480 units of the draw area
    int y = 0;
    int pixelX = 0; // pixels of the draw area
    int pixelY = 0;
    int wheel = 0;
    int command = 0;
    SizeKind sizeKind = SizeKind::Restored;
    int width = 0;
    int height = 0;
    // FrameTick, RenderTick: the scheduler's timer count the tick fell due on; the loop may
    // hand it over some counts later. 0 for a tick that did not come from the scheduler.
    uint32_t tickCount = 0;

    static Message of(MessageType type)
    {
        Message m;
        m.type = type;
        return m;
    }
    static Message keyDown(int virtualKey)
    {
        Message m = of(MessageType::KeyDown);
        m.key = virtualKey;
        return m;
    }
    static Message ofCommand(int id)
    {
        Message m = of(MessageType::Command);
        m.command = id;
        return m;
    }
};

// Keyboard and mouse messages: the ones a modal view takes away from the windows below it.
inline bool isInput(MessageType type)
{
    switch (type) {
    case MessageType::KeyDown:
    case MessageType::KeyUp:
    case MessageType::Char:
    case MessageType::MouseMove:
    case MessageType::LeftDown:
    case MessageType::LeftUp:
    case MessageType::RightDown:
    case MessageType::RightUp:
    case MessageType::MiddleDown:
    case MessageType::MiddleUp:
    case MessageType::MouseWheel:
        return true;
    default:
        return false;
    }
}

// The handler of a message loop: the program's window procedure, or a modal view.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual void handleMessage(const Message& message) = 0;
};

} // namespace platform::window
