#pragma once
// A second top-level window with an OpenGL context of its own, for simple drawings in lines (the
// course viewer's picture of a course) and for pictures prepared in memory. It lives beside the
// program's window and its graphics device: its context is current only between beginFrame and
// endFrame, and whatever context was current before is current again afterwards.
//
// The window runs modally to its caller, who takes its events with collect: this window's become
// messages (positions in pixels of its client area); the window system's quit closes it and is
// handed back to the program's loop when the window goes; events of the program's other windows
// are held while it runs, their input dropped and their window events (size, exposure, focus)
// handed back when it goes, so the program's window catches up on what it missed.
//
// GUI thread only.

#include "platform/window/message.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

union SDL_Event;

namespace platform::gfx {
class GlContext;
}

namespace platform::window {

class Window;

// One vertex of a line drawing: a point and its colour (0..1 per channel).
struct LineVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float r = 1.0f, g = 1.0f, b = 1.0f;
};

enum class LineKind {
    Strip, // one line through every vertex in turn
    Pairs, // separate lines, a pair of vertices each
};

class ViewWindow {
public:
    struct Options {
        std::string title;
        // Client size in pixels; 0 for the desktop's usable area (the window then opens
        // maximised, as a full-screen client area would be).
        int width = 0;
        int height = 0;
        bool hidden = false;
    };

    // Null with *error set when the window system, the window or its context cannot be had.
    static std::unique_ptr<ViewWindow> create(const Options& options, std::string* error = nullptr);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    uint32_t id() const;
    std::string title() const;
    void setTitle(const std::string& title);
    // The client area in pixels.
    void clientSize(int& width, int& height) const;

    // Takes every waiting window-system event (see above); appends this window's messages.
    void collect(std::vector<Message>& out);
    // Waits at most ms milliseconds for the next window-system event.
    void waitEvent(uint32_t ms);
    // While on, the mouse keeps reporting to this window when it leaves it (a drag).
    void captureMouse(bool on);

    // ---- Drawing, between beginFrame and endFrame. The frame covers the whole client area.
    // False (and nothing to end) when the context cannot be made current.
    bool beginFrame();
    // Colour and depth cleared; the colour given 0..1 per channel.
    void clear(float r, float g, float b);
    // Viewport over the whole client area; projection: perspective with the vertical field of
    // view in degrees, the client area's aspect (a height of 0 counted as 1) and the depth range;
    // model-view: identity.
    void setPerspective(float fovYDegrees, float nearZ, float farZ);
    void setLineWidth(float width);
    void pushMatrix();
    void popMatrix();
    void translate(float x, float y, float z);
    void rotate(float degrees, float x, float y, float z);
    void drawLines(LineKind kind, std::span<const LineVertex> vertices);
    // A picture (0xAARRGGBB, rows top first) with its top left at client pixel (x, y), laid over
    // the frame by its alpha.
    void drawImage(int x, int y, int width, int height, const uint32_t* pixels);
    // The frame drawn so far (0xAARRGGBB, opaque, rows top first).
    std::vector<uint32_t> readFrame(int& width, int& height);
    // Shows the frame; the previous context is current again.
    void endFrame();

private:
    ViewWindow();

    std::unique_ptr<Window> m_window;
    std::unique_ptr<gfx::GlContext> m_context;
    bool m_inFrame = false;
    void* m_previousWindow = nullptr;
    void* m_previousContext = nullptr;
    bool m_quitSeen = false;
    std::vector<SDL_Event> m_heldEvents; // other windows' events, handed back when the window goes
};

} // namespace platform::window
