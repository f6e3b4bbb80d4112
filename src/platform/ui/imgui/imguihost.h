#pragma once
// The on-screen side of the program's modal dialogs. Dear ImGui draws them into the graphics
// device's back buffer after the program has drawn its frame and before the frame is presented,
// so they appear over whatever the program shows, at the back buffer's resolution.
//
// A modal view runs in a nested message loop (runModal): the scheduler's ticks and the window's
// own messages keep reaching the program, which goes on drawing its frames (and calls drawOverlay
// in each); keyboard and mouse go to the view. While the program draws no frames (it is quitting,
// minimised, or the view was opened from its drawing), the host draws the views itself over the
// last frame. Views stack: the newest takes the input, the older ones are drawn disabled.
//
// Modeless views (openModeless) stay on the screen while the program runs its own loop: they are
// drawn with every overlay, below the modal views (and disabled while one is open). The program
// hands each input message to routeInput before it handles it; a modeless view takes the mouse
// while the pointer is over it (and until the buttons pressed over it are let go) and the
// keyboard while one of its controls holds it (an edit being typed into).
//
// Docked views (openDocked) are modeless views that stand outside the program's picture, in a
// margin of the window that the program keeps free: the device's present draws them into the
// window itself (drawWindowLayer, with a context of their own sized to the whole window, sharing
// the font). They take input as the other modeless views do, in window coordinates, and hand it
// to their models at the next overlay (never inside the present).
//
// GUI thread only: the thread that made the host.

#include "platform/window/message.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

struct ImGuiContext;

namespace platform::gfx {
class Device;
}
namespace platform::window {
class MessageLoop;
class Window;
} // namespace platform::window

namespace platform::ui {

class ModalView {
public:
    virtual ~ModalView() = default;
    // Draws the view's widgets for one ImGui frame; `active` is false while a newer view is open.
    virtual void draw(bool active) = 0;
    // A key pressed while this view is the newest; true when the view used it.
    virtual bool keyDown(int virtualKey)
    {
        (void)virtualKey;
        return false;
    }
    // A key let go while this view is the newest; true when the view used it.
    virtual bool keyUp(int virtualKey)
    {
        (void)virtualKey;
        return false;
    }
    virtual bool finished() const = 0;
    // The program is quitting while the view is open: it ends with its cancelling answer.
    virtual void abandon() = 0;
    // Called after each frame the view was drawn in, outside ImGui's frame: a view hands the
    // input it gathered while drawing to its model here, where a handler may open another view.
    virtual void afterFrame() {}
    // Called on every turn of a modal loop (a few ms apart, frames or not) for every open modal
    // view, the older ones too: work that must go on while the view waits for its answer.
    virtual void idle() {}
    // Modeless views: whether the back-buffer pixel is on the view as it was last drawn, and
    // whether one of its controls holds the keyboard.
    virtual bool covers(float x, float y) const
    {
        (void)x;
        (void)y;
        return false;
    }
    virtual bool holdsKeyboard() const { return false; }
};

class ImGuiHost : private window::MessageHandler {
public:
    using DeviceSource = std::function<gfx::Device*()>;

    // The window whose messages are pumped, the loop, the program's handler of the messages the
    // views do not take, and where to find the device (which the program may re-create).
    ImGuiHost(window::Window& window, window::MessageLoop& loop, window::MessageHandler& program,
              DeviceSource device);
    ~ImGuiHost() override;
    ImGuiHost(const ImGuiHost&) = delete;
    ImGuiHost& operator=(const ImGuiHost&) = delete;

    // Shows the view and returns once it is finished, or abandoned because the program quits.
    void runModal(ModalView& view);
    bool modalOpen() const { return !m_views.empty(); }

    // Puts a modeless view on the screen until closeModeless (the caller keeps ownership); one
    // that is finished is no longer drawn nor given input.
    void openModeless(ModalView& view);
    void closeModeless(ModalView& view);
    // A modeless view drawn into the window's margin by drawWindowLayer.
    void openDocked(ModalView& view);
    void closeDocked(ModalView& view) { closeModeless(view); }
    bool dockedShown() const;
    // Input for the modeless and docked views; true when one took the message, which the program
    // then does not handle. Nothing is taken while a modal view is open (its loop pumps the input
    // itself).
    bool routeInput(const window::Message& message);

    // Draws the docked views into the framebuffer bound now, a window of that size in pixels (top
    // left origin): the device's present overlay. False when there is none to draw.
    bool drawWindowLayer(int windowWidth, int windowHeight);

    // Draws the open views into the device's back buffer, then brings the device's GL state back.
    // False when there is nothing to draw.
    bool drawOverlay(gfx::Device& device);

    // Whether a device to draw with exists now.
    bool canDraw() const { return m_device && m_device() != nullptr; }
    bool onGuiThread() const { return std::this_thread::get_id() == m_thread; }

    // How many ImGui frames were drawn (tests).
    uint64_t framesDrawn() const { return m_framesDrawn; }

    // The host draws by itself when no overlay was drawn for this long.
    static constexpr uint32_t kSelfDrawAfterMs = 45;

private:
    // Mouse input waiting for the next frame. ImGui sees the buttons' state once per frame, so a
    // press and its release that arrive between two frames are handed over in two frames.
    struct MouseInput {
        float x, y;
        int button; // -1: a move
        bool down;
        int wheel;
    };

    void handleMessage(const window::Message& message) override;
    void createFontTexture();
    // `window`: the window's own framebuffer (bottom row first), else the device's back buffer
    // (top row first).
    void renderDrawData(int width, int height, bool window);
    // What the docked views gathered in the window layer goes to their models.
    void handDockedInput();
    void queueDockMouse(const window::Message& message, int button, bool down);
    std::pair<float, float> backBufferPoint(const window::Message& message) const;
    void queueMouse(const window::Message& message, int button, bool down);
    void applyMouse(std::deque<MouseInput>& queue);
    void takeKey(const window::Message& message);
    bool modelessShown() const;

    window::Window& m_window;
    window::MessageLoop& m_loop;
    window::MessageHandler& m_program;
    DeviceSource m_device;
    std::thread::id m_thread;
    ImGuiContext* m_context = nullptr;
    unsigned m_fontTexture = 0;
    std::vector<ModalView*> m_views;
    std::vector<ModalView*> m_modeless;
    // Buttons pressed over a modeless view and not yet let go.
    int m_modelessButtons = 0;
    std::deque<MouseInput> m_mouse;
    // The docked views with the context that draws them (window pixels); their input waits for
    // the next overlay.
    ImGuiContext* m_dockContext = nullptr;
    std::vector<ModalView*> m_docked;
    std::vector<ModalView*> m_dockedDrawn;
    std::deque<MouseInput> m_dockMouse;
    bool m_dockInFrame = false;
    uint32_t m_dockFrameMs = 0;
    bool m_inFrame = false;
    uint32_t m_lastFrameMs = 0;
    uint32_t m_lastDrawnMs = 0;
    uint64_t m_framesDrawn = 0;
    int m_backBufferWidth = 640;
    int m_backBufferHeight = 480;
};

} // namespace platform::ui
