/*
 * Creates an OpenGL context on a new SDL window or on one handed in, and tears down just what it
 * acquired. Both factories end in init(), which makes the context current, reads its description
 * strings and refuses versions below 2.1. Two ownership flags record what the object must release.
 * A factory that fails part way simply drops the half-built object, and the destructor cleans up
 * from those flags.
 */
#include "platform/gfx/glcontext.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <cstdio>

namespace platform::gfx {

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

} // namespace

// SDL uses these values when it creates the window and the context, so setting them afterwards has
// no effect on an existing window.
void GlContext::prepareWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0); // legacy / compatibility
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // The device draws into its own framebuffer object; the window only receives finished frames.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

std::unique_ptr<GlContext> GlContext::create(const Options& options, std::string* error)
{
    std::unique_ptr<GlContext> context(new GlContext);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, std::string("cannot start the video subsystem: ") + SDL_GetError());
        return nullptr;
    }
    // Set as soon as the subsystem has started, so that each later failure still balances the
    // start with one quit. SDL counts these calls, so other users of video keep running.
    context->m_ownsVideo = true;
    prepareWindowAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (options.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    context->m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         options.width, options.height, flags);
    if (!context->m_window) {
        setError(error, std::string("cannot create the window: ") + SDL_GetError());
        return nullptr;
    }
    // Marked only now that a window exists.
    context->m_ownsWindow = true;
    if (!context->init(error)) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<GlContext> GlContext::createForWindow(SDL_Window* window, std::string* error)
{
    if (!window) {
        setError(error, "no window");
        return nullptr;
    }
    std::unique_ptr<GlContext> context(new GlContext);
    // Both ownership flags stay false, so neither the window nor the video subsystem is released
    // by this object.
    context->m_window = window;
    if (!context->init(error)) {
        return nullptr;
    }
    return context;
}

bool GlContext::init(std::string* error)
{
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        setError(error, std::string("cannot create the OpenGL context: ") + SDL_GetError());
        return false;
    }
    // The string queries below need a current context. On failure m_context stays set and the
    // destructor deletes it.
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        setError(error, std::string("cannot make the OpenGL context current: ") + SDL_GetError());
        return false;
    }
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        // glGetString may return null, which would be invalid for std::string, so it becomes an
        // empty text.
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    m_renderer = text(GL_RENDERER);
    m_version = text(GL_VERSION);
    // Blanks around the list let a look-up match whole names only.
    const std::string list = text(GL_EXTENSIONS);
    // Two extra characters leave one blank at each end: "GL_A GL_B" becomes " GL_A GL_B ", and the
    // first and last names can be found like the rest.
    m_extensions.assign(list.size() + 2, ' ');
    std::copy(list.begin(), list.end(), m_extensions.begin() + 1);
    int major = 0, minor = 0;
    // Major and minor are joined into one number, so 2.1 gives 21 and passes while 1.5 gives 15
    // and fails. A version text that does not start with two numbers is refused too.
    if (std::sscanf(m_version.c_str(), "%d.%d", &major, &minor) != 2 || major * 10 + minor < 21) {
        setError(error, "OpenGL 2.1 is needed, the context offers " + m_version);
        return false;
    }
    return true;
}

// Releases in reverse order of creation: the context needs its window, and the window needs the
// video subsystem.
GlContext::~GlContext()
{
    if (m_context) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    }
    if (m_window && m_ownsWindow) {
        SDL_DestroyWindow(m_window);
    }
    if (m_ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool GlContext::makeCurrent()
{
    return SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) == 0;
}

void GlContext::swapBuffers()
{
    SDL_GL_SwapWindow(m_window);
}

// This can exceed the window size on high-density displays, so viewports should be based on it.
void GlContext::drawableSize(int& width, int& height) const
{
    SDL_GL_GetDrawableSize(m_window, &width, &height);
}

bool GlContext::hasExtension(const char* name) const
{
    return m_extensions.find(std::string(" ") + name + " ") != std::string::npos;
}

} // namespace platform::gfx
