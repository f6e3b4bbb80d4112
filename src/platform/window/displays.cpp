/*
 * Asks SDL and OpenGL what the machine can draw with, and decides whether a visible window is
 * possible. SDL counts video subsystem starts, so each successful start here is paired with one
 * quit and leaves other users of the subsystem running. Strings from SDL and OpenGL are copied
 * into the results before that quit.
 */
#include "platform/window/displays.h"

#include "platform/gfx/glcontext.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::window {

GlVersion probeGlVersion()
{
    GlVersion gl;
    if (!keepWindowSystem()) {
        return gl;
    }
    std::string error;
    auto context = platform::gfx::GlContext::create({}, &error);
    if (!context) {
        return gl;
    }
    gl.made = true;
    // Reads the leading numbers and ignores the rest: "4.6.0 X" gives 4 and 6. Text that does not
    // start with a number leaves both at 0 although made is true.
    std::sscanf(context->version().c_str(), "%d.%d", &gl.major, &gl.minor);
    gl.renderer = context->renderer();
    const GLubyte* vendor = glGetString(GL_VENDOR);
    gl.vendor = vendor ? reinterpret_cast<const char*>(vendor) : "";
    return gl;
}

DisplayList listDisplays()
{
    DisplayList list;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return list;
    }
    list.available = true;
    list.gl = probeGlVersion();
    const char* driver = SDL_GetCurrentVideoDriver();
    list.driver = driver ? driver : "";
    const int displays = SDL_GetNumVideoDisplays();
    // SDL reports failure as a negative count, so the loop then runs zero times and the list stays
    // empty but available.
    for (int i = 0; i < displays; ++i) {
        Display& display = list.displays.emplace_back();
        const char* name = SDL_GetDisplayName(i);
        display.name = name ? name : "";
        const int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes; ++m) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(i, m, &mode) == 0) {
                // SDL's figure leaves out padding bits: an XRGB8888 mode gives 24, not 32.
                display.modes.push_back({mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format))});
            }
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return list;
}

bool screenAvailable(std::string* error)
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        return value && *value;
    };
    auto fail = [error](const std::string& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (set("SDL_VIDEODRIVER")) {
        return true;
    }
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        return fail("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail(std::string("the display cannot be opened: ") + SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // A successful start is not proof of a screen, so the driver's name is kept for the check
    // after the quit.
    const std::string name = driver ? driver : "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (name == "offscreen" || name == "dummy") {
        return fail("the display cannot be opened (only SDL's " + name + " driver started, which shows nothing)");
    }
    return true;
}

} // namespace platform::window
