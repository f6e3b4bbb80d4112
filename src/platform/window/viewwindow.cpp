/*
 * Runs a second window beside the program's own, sharing SDL's one event queue and the thread's
 * one current OpenGL context with it. collect drains the queue and sorts it: this window's events
 * become messages, foreign input is dropped, and the rest waits in m_heldEvents until the
 * destructor pushes it back. Drawing is bracketed by beginFrame, which remembers the current
 * context, and endFrame, which swaps and restores it; the drawing calls in between use OpenGL's
 * matrix stack and act on whichever context is current.
 */
#include "platform/window/viewwindow.h"

#include "platform/gfx/glcontext.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace platform::window {
namespace {

// The window an event belongs to; 0 for events of no window.
uint32_t windowOf(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return event.drop.windowID;
    // SDL numbers its windows from 1, so 0 matches none of them.
    default: return 0;
    }
}

// Input that a modal window takes away from the others.
bool isInputEvent(const SDL_Event& event)
{
    // Joystick, controller and gesture events get 0 from windowOf, so in collect it is this list
    // that gets them dropped instead of held.
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
    case SDL_DOLLARGESTURE:
        return true;
    default:
        return false;
    }
}

} // namespace

ViewWindow::ViewWindow() = default;

std::unique_ptr<ViewWindow> ViewWindow::create(const Options& options, std::string* error)
{
    if (!keepWindowSystem()) {
        if (error) {
            *error = std::string("no window system: ") + SDL_GetError();
        }
        return nullptr;
    }
    Window::Options windowOptions;
    windowOptions.title = options.title;
    windowOptions.hidden = options.hidden;
    if (options.width > 0 && options.height > 0) {
        windowOptions.width = options.width;
        windowOptions.height = options.height;
    } else {
        // The 800x600 stands when SDL cannot report the usable area.
        SDL_Rect usable{0, 0, 800, 600};
        SDL_GetDisplayUsableBounds(0, &usable);
        windowOptions.width = std::max(usable.w, 320);
        windowOptions.height = std::max(usable.h, 240);
        windowOptions.maximized = true;
    }
    // The minimum is kept from exceeding the size asked for: a 200x150 request gets a minimum of
    // 200x150, where a fixed 320x240 would force the window larger.
    windowOptions.minWidth = std::min(windowOptions.width, 320);
    windowOptions.minHeight = std::min(windowOptions.height, 240);

    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ViewWindow> view(new ViewWindow);
    view->m_window = Window::create(windowOptions, error);
    if (!view->m_window) {
        return nullptr;
    }
    // Making the new context leaves it current: the caller's goes back at once.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    view->m_context = gfx::GlContext::createForWindow(view->m_window->sdlWindow(), error);
    // Runs before the result is checked, so the caller's context returns on failure too.
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (!view->m_context) {
        return nullptr;
    }
    return view;
}

ViewWindow::~ViewWindow()
{
    // An unfinished frame is ended while its window and context still exist; this also makes the
    // earlier context current again.
    if (m_inFrame) {
        endFrame();
    }
    // The context goes before the window it was made for.
    m_context.reset();
    m_window.reset();
    // What the program's own loop missed meanwhile, in the order it came, then the quit.
    for (SDL_Event& event : m_heldEvents) {
        SDL_PushEvent(&event);
    }
    // However many quits arrived, the flag lets one through, and it follows the held events so
    // that those are read first.
    if (m_quitSeen) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

uint32_t ViewWindow::id() const
{
    return m_window->id();
}

std::string ViewWindow::title() const
{
    return m_window->title();
}

void ViewWindow::setTitle(const std::string& title)
{
    SDL_SetWindowTitle(m_window->sdlWindow(), title.c_str());
}

void ViewWindow::clientSize(int& width, int& height) const
{
    m_window->clientSize(width, height);
}

// SDL's queue is common to the whole program, so polling here also removes what was meant for
// other windows; whatever is neither translated nor held is lost to them.
void ViewWindow::collect(std::vector<Message>& out)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            m_quitSeen = true;
            out.push_back(Message::of(MessageType::Close));
            // Skipping the rest keeps the quit out of m_heldEvents; otherwise the destructor would
            // hand it back twice.
            continue;
        }
        const uint32_t window = windowOf(event);
        if (window == m_window->id()) {
            // Handled here because Window::translate makes no message of a close event. SDL adds a
            // quit only when the last window closes, and the program's window may still be open.
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                out.push_back(Message::of(MessageType::Close));
            } else {
                m_window->translate(event, out);
            }
        } else if (!isInputEvent(event)) {
            // Events of no window that are not input land here as well.
            m_heldEvents.push_back(event);
        }
    }
    // The test input of a headless run comes to the window that runs modally, as the window
    // system's would: points scaled from 640x480 to the client area, Esc with its character.
    std::vector<Message> played;
    // Taken after the queue is empty, so played messages follow the real ones of the same call.
    takeModalTestInput(played);
    int width = 1, height = 1;
    clientSize(width, height);
    for (Message& m : played) {
        // In a client area 1280 wide, x 320 becomes 320 * 1280 / 640 = 640. The message's x and y
        // stay in 640x480 units.
        m.pixelX = m.x * width / 640;
        m.pixelY = m.y * height / 480;
        out.push_back(m);
        if (m.type == MessageType::KeyDown &&
            (m.key == vk::Back || m.key == vk::Tab || m.key == vk::Return || m.key == vk::Escape)) {
            // The character directly follows its key press, the order Window::translate gives for
            // real keys.
            Message c = Message::of(MessageType::Char);
            c.key = m.key;
            c.text = std::string(1, char(m.key));
            out.push_back(c);
        }
    }
}

void ViewWindow::waitEvent(uint32_t ms)
{
    // With a null event SDL leaves what it found in the queue, for collect to take.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void ViewWindow::captureMouse(bool on)
{
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool ViewWindow::beginFrame()
{
    // A second call must not run on: it would record this window's own context as the previous
    // one, and endFrame could no longer restore the caller's.
    if (m_inFrame) {
        return true;
    }
    m_previousWindow = SDL_GL_GetCurrentWindow();
    m_previousContext = SDL_GL_GetCurrentContext();
    if (!m_context->makeCurrent()) {
        // m_inFrame is still false here, so a later endFrame does nothing.
        return false;
    }
    m_inFrame = true;
    return true;
}

void ViewWindow::clear(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ViewWindow::setPerspective(float fovYDegrees, float nearZ, float farZ)
{
    int width = 0, height = 0;
    m_context->drawableSize(width, height);
    height = std::max(height, 1);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovYDegrees, static_cast<double>(width) / height, nearZ, farZ);
    // Model-view stays the selected matrix, which pushMatrix, popMatrix, translate and rotate rely
    // on.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ViewWindow::setLineWidth(float width)
{
    glLineWidth(width);
}

void ViewWindow::pushMatrix()
{
    glPushMatrix();
}

void ViewWindow::popMatrix()
{
    glPopMatrix();
}

// OpenGL multiplies from the right, so the transform called last before drawing is the first
// applied to the vertices. The same goes for rotate.
void ViewWindow::translate(float x, float y, float z)
{
    glTranslatef(x, y, z);
}

void ViewWindow::rotate(float degrees, float x, float y, float z)
{
    glRotatef(degrees, x, y, z);
}

void ViewWindow::drawLines(LineKind kind, std::span<const LineVertex> vertices)
{
    // With Pairs, OpenGL ignores an odd vertex at the end.
    glBegin(kind == LineKind::Strip ? GL_LINE_STRIP : GL_LINES);
    for (const LineVertex& v : vertices) {
        // The colour comes first because glVertex takes the colour current at that moment.
        glColor3f(v.r, v.g, v.b);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void ViewWindow::drawImage(int x, int y, int width, int height, const uint32_t* pixels)
{
    if (width <= 0 || height <= 0 || !pixels) {
        return;
    }
    int clientWidth = 0, clientHeight = 0;
    m_context->drawableSize(clientWidth, clientHeight);
    // Client pixels with the origin at the top left; the picture's rows run downwards from there.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Passing the height as bottom and 0 as top turns the y axis downwards.
    glOrtho(0.0, clientWidth, clientHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The point goes through the matrices set just above, so they must be in place first. OpenGL
    // draws none of the picture when this point lies outside the view volume.
    glRasterPos2i(x, y);
    // glDrawPixels stacks rows upwards; the negative zoom makes them run down from the raster
    // position.
    glPixelZoom(1.0f, -1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // On a little-endian machine 0xAARRGGBB lies in memory as blue, green, red, alpha, which is
    // what GL_BGRA with bytes reads.
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // Blending and zoom return to their defaults, and the matrices below to their saved values, so
    // drawing can continue as before the picture.
    glDisable(GL_BLEND);
    glPixelZoom(1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

std::vector<uint32_t> ViewWindow::readFrame(int& width, int& height)
{
    m_context->drawableSize(width, height);
    std::vector<uint32_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    glFinish();
    // The frame is read from the back buffer, so this must come before endFrame: after a swap the
    // back buffer's contents are undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows run upwards.
    std::vector<uint32_t> frame(rows.size());
    for (int y = 0; y < height; ++y) {
        // For a height of 480, target row 0 comes from source row 479.
        const uint32_t* source = rows.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
        uint32_t* target = frame.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // The buffer's alpha may be missing or left over from blending, so it is overwritten
            // with full opacity.
            target[x] = source[x] | 0xFF000000u;
        }
    }
    return frame;
}

void ViewWindow::endFrame()
{
    if (!m_inFrame) {
        return;
    }
    glFlush();
    // The swap needs this window's context, so it precedes the switch back.
    m_context->swapBuffers();
    // If no context was current before beginFrame, both pointers are null and SDL leaves none
    // current.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_previousWindow), static_cast<SDL_GLContext>(m_previousContext));
    m_inFrame = false;
}

} // namespace platform::window
