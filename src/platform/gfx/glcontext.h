#pragma once
// The OpenGL context the graphics device draws with: an OpenGL 2.1 compatibility context on an
// SDL2 window. The window may be hidden (tests, or a device that only renders off screen) and
// may come from elsewhere (the program's window layer creates its own window with
// prepareWindowAttributes() in force and hands it over).
//
// Headless runs set SDL_VIDEODRIVER=offscreen: SDL's offscreen driver creates the context
// through EGL without a display, and Mesa's llvmpipe renders it in software.

#include <memory>
#include <string>

struct SDL_Window;

namespace platform::gfx {

class GlContext {
public:
    struct Options {
        int width = 640;
        int height = 480;
        bool visible = false;
        bool resizable = false;
        std::string title = "Dynavor 3D";
    };

    // Sets the SDL OpenGL attributes the device needs (2.1 compatibility, RGBA8, double
    // buffered). A caller that creates its own window calls it before SDL_CreateWindow, with
    // the video subsystem initialised.
    static void prepareWindowAttributes();

    // A new window with its context, current on the calling thread; null with *error set when
    // SDL's video subsystem, the window or the context cannot be had.
    static std::unique_ptr<GlContext> create(const Options& options, std::string* error = nullptr);
    // A context on a window made by the caller with SDL_WINDOW_OPENGL; the window stays the
    // caller's and must outlive the context.
    static std::unique_ptr<GlContext> createForWindow(SDL_Window* window, std::string* error = nullptr);

    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    SDL_Window* window() const { return m_window; }
    bool makeCurrent();
    void swapBuffers();
    // Size of the window's default framebuffer in pixels.
    void drawableSize(int& width, int& height) const;
    // GL_RENDERER and GL_VERSION, for the start-up report ("llvmpipe ...", "4.5 (Compatibility ...").
    const std::string& renderer() const { return m_renderer; }
    const std::string& version() const { return m_version; }
    bool hasExtension(const char* name) const;
    // The extension names, each with a space before and after.
    const std::string& extensions() const { return m_extensions; }

private:
    GlContext() = default;
    bool init(std::string* error);

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_ownsWindow = false;
    bool m_ownsVideo = false;
    std::string m_renderer;
    std::string m_version;
    std::string m_extensions;
};

} // namespace platform::gfx
