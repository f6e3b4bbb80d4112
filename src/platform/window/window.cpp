/*
 * Wraps one SDL window and turns SDL events into the program's messages. create takes a reference
 * on the video subsystem and the destructor gives it back, while keepWindowSystem holds another
 * that outlives the windows. Mouse points pass through toDrawArea, which goes from window
 * coordinates to drawable pixels, then to pixels of the draw area, then to 640x480 units;
 * fromUnits goes back from units to pixels of that area. Full screen affects this path too, since
 * drawArea then ignores a set area and gives the whole client area.
 */
#include "platform/window/window.h"

#include "platform/gfx/glcontext.h"
#include "platform/window/keys.h"

#include <SDL2/SDL.h>

namespace platform::window {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

// Latin-1 code of the first character of a UTF-8 text; 0 when it has none.
int latin1Of(const char* text)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
    // pass for ASCII.
    auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, the Latin-1 code of that letter. Longer
        // sequences begin at U+0800, beyond Latin-1, and end in the 0 below.
        int code = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F);
        return code < 0x100 ? code : 0;
    }
    return 0;
}

} // namespace

bool keepWindowSystem()
{
    // The static runs its initialiser once, on the first call, and a failure is remembered as
    // well: later calls do not try again. On success the references to the subsystem and the
    // OpenGL library are never released, so closing the last window does not shut them down.
    static bool kept = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        return SDL_GL_LoadLibrary(nullptr) == 0;
    }();
    return kept;
}

std::unique_ptr<Window> Window::create(const Options& options, std::string* error)
{
    // SDL counts these calls. This one belongs to the window and is matched by SDL_QuitSubSystem,
    // in the failure branch below or in the destructor.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, std::string("cannot start the video subsystem: ") + SDL_GetError());
        return nullptr;
    }
    keepWindowSystem();
    std::unique_ptr<Window> window(new Window);
    // SDL reads the OpenGL attributes while creating a window, so they must be set before
    // SDL_CreateWindow.
    platform::gfx::GlContext::prepareWindowAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options.maximized) {
        flags |= SDL_WINDOW_MAXIMIZED;
    }
    window->m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
    if (!window->m_window) {
        setError(error, std::string("cannot create the window: ") + SDL_GetError());
        // The destructor skips its cleanup when m_window is null, so the reference is given back
        // here, after the error text has been read.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    window->m_id = SDL_GetWindowID(window->m_window);
    SDL_SetWindowMinimumSize(window->m_window, options.minWidth, options.minHeight);
    return window;
}

Window::~Window()
{
    if (m_window) {
        if (m_fullScreen) {
            // The cursor's visibility is shared by all of SDL's windows, so it would stay hidden
            // after this one is gone.
            SDL_ShowCursor(SDL_ENABLE);
        }
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

std::string Window::title() const
{
    return SDL_GetWindowTitle(m_window);
}

void Window::resize(int width, int height)
{
    SDL_SetWindowSize(m_window, width, height);
}

bool Window::setFullScreen(bool on)
{
    if (on == m_fullScreen) {
        return true;
    }
    if (on && m_refuseFullScreen) {
        // Stored as SDL's error so that lastError reports this refusal like a real one.
        SDL_SetError("the display refused full screen");
        return false;
    }
    if (on) {
        // Must be read before the switch; afterwards SDL reports the full-screen size.
        SDL_GetWindowSize(m_window, &m_windowedWidth, &m_windowedHeight);
    }
    if (SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        // m_fullScreen is untouched on failure, so it still tells the actual mode and the call can
        // be repeated.
        return false;
    }
    // A maximised window is left alone, since setting a remembered size would work against that
    // state.
    if (!on && m_windowedWidth > 0 && m_windowedHeight > 0 &&
        !(SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED)) {
        // Back at the size it had, as window systems give a window back; one that keeps the
        // screen's size (the offscreen one) would leave the window larger than what it shows.
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        if (w != m_windowedWidth || h != m_windowedHeight) {
            SDL_SetWindowSize(m_window, m_windowedWidth, m_windowedHeight);
        }
    }
    m_fullScreen = on;
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

bool Window::isMinimized() const
{
    return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Window::show()
{
    SDL_ShowWindow(m_window);
}

void Window::hide()
{
    SDL_HideWindow(m_window);
}

void Window::mousePosition(int& x, int& y) const
{
    SDL_GetMouseState(&x, &y);
}

std::string Window::lastError()
{
    return SDL_GetError();
}

void Window::clientSize(int& width, int& height) const
{
    // Pixels of the OpenGL surface, which can outnumber SDL's window coordinates on high-density
    // screens.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
}

Area Window::drawArea() const
{
    // A set area counts only when it is not empty and the window is not in full screen.
    if (m_drawArea.width > 0 && m_drawArea.height > 0 && !m_fullScreen) {
        return m_drawArea;
    }
    Area whole;
    clientSize(whole.width, whole.height);
    return whole;
}

void Window::toDrawArea(int windowX, int windowY, int& pixelX, int& pixelY, int& unitX, int& unitY) const
{
    // Window coordinates and drawable pixels differ on high-density screens.
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
    if (windowWidth > 0 && windowHeight > 0) {
        // In a window 800 wide with 1600 drawable pixels, x 100 becomes 200. The product is formed
        // in 64 bits so that it cannot overflow an int.
        windowX = static_cast<int>(static_cast<long long>(windowX) * drawableWidth / windowWidth);
        windowY = static_cast<int>(static_cast<long long>(windowY) * drawableHeight / windowHeight);
    }
    Area area = drawArea();
    // Points left of or above the area come out negative, and points past its right edge reach 640
    // units or more; nothing is clamped.
    pixelX = windowX - area.left;
    pixelY = windowY - area.top;
    float scaleX = area.width > 0 ? area.width / 640.0f : 1.0f;
    float scaleY = area.height > 0 ? area.height / 480.0f : 1.0f;
    // With an area 1280 wide the scale is 2, so pixel 641 truncates to unit 320.
    unitX = static_cast<int>(pixelX / scaleX);
    unitY = static_cast<int>(pixelY / scaleY);
}

void Window::fromUnits(int unitX, int unitY, int& pixelX, int& pixelY) const
{
    // Rounded up, so that toDrawArea's truncation gives the same units back.
    const Area area = drawArea();
    const long long width = area.width > 0 ? area.width : 640;
    const long long height = area.height > 0 ? area.height : 480;
    // For a width of 1000, unit 1 gives (1000 + 639) / 640 = 2, and toDrawArea turns 2 / 1.5625
    // back into 1; rounding down would give pixel 1 and then unit 0. The result is relative to the
    // draw area, whose left and top are not added.
    pixelX = static_cast<int>((unitX * width + 639) / 640);
    pixelY = static_cast<int>((unitY * height + 479) / 480);
}

void Window::translate(const SDL_Event& event, std::vector<Message>& out) const
{
    auto mouse = [&](MessageType type, int x, int y) {
        Message m = Message::of(type);
        toDrawArea(x, y, m.pixelX, m.pixelY, m.x, m.y);
        out.push_back(m);
    };
    switch (event.type) {
    case SDL_QUIT:
        // Closing the last window, and SIGINT or SIGTERM, all end up here (the window's own close
        // event comes with it and is not translated twice).
        out.push_back(Message::of(MessageType::Close));
        break;
    case SDL_WINDOWEVENT: {
        // Window events are checked against the id, but key, text and mouse events are translated
        // whatever window they name. With several windows open the caller has to sort them first,
        // as ViewWindow::collect does.
        if (event.window.windowID != m_id) {
            break;
        }
        auto size = [&](SizeKind kind) {
            Message m = Message::of(MessageType::Size);
            m.sizeKind = kind;
            // Asked from the window because the event's own numbers are in window coordinates, not
            // drawable pixels.
            clientSize(m.width, m.height);
            out.push_back(m);
        };
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // This event also comes when a window is maximised, so the window's flags decide the
            // kind.
            size((SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) ? SizeKind::Maximized : SizeKind::Restored);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            size(SizeKind::Minimized);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            size(SizeKind::Maximized);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            size(SizeKind::Restored);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            out.push_back(Message::of(MessageType::Paint));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.push_back(Message::of(MessageType::FocusGained));
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.push_back(Message::of(MessageType::FocusLost));
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = virtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
        // A key without a virtual-key code produces no message at all.
        if (code == 0) {
            break;
        }
        Message m = Message::of(event.type == SDL_KEYDOWN ? MessageType::KeyDown : MessageType::KeyUp);
        m.key = code;
        m.repeat = event.key.repeat != 0;
        out.push_back(m);
        // Keys that type a control character give it as a character too, as text input does not.
        if (event.type == SDL_KEYDOWN &&
            (code == vk::Back || code == vk::Tab || code == vk::Return || code == vk::Escape)) {
            // Repeats are not filtered out, so holding Backspace gives a character for each
            // repeated press.
            Message c = Message::of(MessageType::Char);
            c.key = code;
            out.push_back(c);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        Message m = Message::of(MessageType::Char);
        m.text = event.text.text;
        // The text holds everything typed, while the key carries just its first character, or 0
        // when that lies outside Latin-1.
        m.key = latin1Of(event.text.text);
        out.push_back(m);
        break;
    }
    case SDL_MOUSEMOTION:
        mouse(MessageType::MouseMove, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        MessageType type;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: type = down ? MessageType::LeftDown : MessageType::LeftUp; break;
        case SDL_BUTTON_RIGHT: type = down ? MessageType::RightDown : MessageType::RightUp; break;
        case SDL_BUTTON_MIDDLE: type = down ? MessageType::MiddleDown : MessageType::MiddleUp; break;
        // Leaves the whole function, as there is no message type here for further buttons.
        default: return;
        }
        mouse(type, event.button.x, event.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // SDL's mouse state is in window coordinates like the motion events, so the same
        // conversion applies.
        SDL_GetMouseState(&x, &y);
        mouse(MessageType::MouseWheel, x, y);
        // The message just appended by the lambda is the last one. A flipped direction means SDL
        // reports the reversed sign, and negating it keeps one meaning: 1 flipped becomes -1.
        out.back().wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        break;
    }
    default:
        break;
    }
}

} // namespace platform::window
