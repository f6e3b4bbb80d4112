#pragma once
// The program's one window: an SDL2 window made for the graphics device's OpenGL context. It is
// the main window of the program, the surface it draws into (its client area less the margins
// the program keeps for its own panels: the draw area) and, switched to the desktop's full
// screen, the full-screen window. Mouse positions are reported in pixels of the draw area and in
// the 640x480 units of the program's virtual screen.

#include "platform/window/message.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace platform::window {

struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Area&) const = default;
};

// Connects the process to the window system and loads its OpenGL driver for good (the first call
// does it; later calls only report). A driver unloaded and loaded again with every window or probe
// would leave its own allocations behind each time. False when there is no window system.
bool keepWindowSystem();

class Window {
public:
    struct Options {
        std::string title;
        int width = 800;
        int height = 600;
        int minWidth = 640;
        int minHeight = 480;
        bool maximized = false; // shown maximised
        bool hidden = false;
    };

    // Starts SDL's video subsystem (for the window's lifetime) and opens the window, centred on
    // the desktop, resizable, ready for the device's OpenGL context. Null with *error set when
    // the window system or the window cannot be had.
    static std::unique_ptr<Window> create(const Options& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return m_window; }
    std::string title() const;
    // Asks the window system for a new size (the Size message follows).
    void resize(int width, int height);
    uint32_t id() const { return m_id; }

    // Desktop full screen (the picture is scaled to the screen) or back to the window. The system
    // pointer is hidden in full screen, where the program draws its own. False when the switch
    // failed; the window then stays as it was.
    bool setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }
    // Tests: the screen will not switch to full screen (as some displays refuse).
    void refuseFullScreen(bool refuse) { m_refuseFullScreen = refuse; }
    bool isMinimized() const;
    void show();
    void hide();

    // The mouse position in window coordinates.
    void mousePosition(int& x, int& y) const;
    // The window system's text for the last failure.
    static std::string lastError();

    // The client area's size in pixels.
    void clientSize(int& width, int& height) const;
    // The part of the client area the program draws into (the client area less its margins).
    void setDrawArea(const Area& area) { m_drawArea = area; }
    Area drawArea() const;

    // Window pixel -> pixel of the draw area and 640x480 units (the draw area's width and height
    // stand for 640 and 480; truncated toward zero).
    void toDrawArea(int windowX, int windowY, int& pixelX, int& pixelY, int& unitX, int& unitY) const;
    // 640x480 units -> pixel of the draw area (the inverse of toDrawArea, truncated).
    void fromUnits(int unitX, int unitY, int& pixelX, int& pixelY) const;

    // The messages of one window-system event (none for events of other windows or of no
    // interest); appended to out.
    void translate(const SDL_Event& event, std::vector<Message>& out) const;

private:
    Window() = default;

    SDL_Window* m_window = nullptr;
    uint32_t m_id = 0;
    bool m_fullScreen = false;
    bool m_refuseFullScreen = false;
    int m_windowedWidth = 0; // the window's size when it went full screen
    int m_windowedHeight = 0;
    Area m_drawArea; // empty: the whole client area
};

} // namespace platform::window
