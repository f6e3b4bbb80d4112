#pragma once
// What the window system offers for drawing, for the start-up report: the OpenGL a context of the
// graphics device's kind gets, and the displays with their names and modes. Each call opens what
// it needs and closes it again; nothing stays open afterwards.

#include <string>
#include <vector>

namespace platform::window {

// The OpenGL of a hidden context of the kind the graphics device makes (2.1 compatibility).
// made is false, and the rest empty, when none can be made: no window system, or no OpenGL 2.1.
struct GlVersion {
    bool made = false;
    int major = 0;
    int minor = 0;
    std::string vendor;   // GL_VENDOR
    std::string renderer; // GL_RENDERER
};

GlVersion probeGlVersion();

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

struct Display {
    std::string name;               // the window system's name for it; empty when it has none
    std::vector<DisplayMode> modes; // every mode it offers, in the window system's order
};

struct DisplayList {
    bool available = false; // false when there is no window system: nothing is listed
    std::string driver;     // the window system's video driver ("x11", "wayland", "offscreen")
    GlVersion gl;           // the renderer that draws on the displays
    std::vector<Display> displays;
};

DisplayList listDisplays();

// Whether there is a screen to open the program's window on. Without one SDL would fall back to its
// offscreen driver and the program would run unseen until killed; a run that wants no screen asks
// for a driver itself (SDL_VIDEODRIVER set, as the tests do) and is let through. False with *error
// saying what is missing: neither DISPLAY nor WAYLAND_DISPLAY set, a display that cannot be opened,
// or a fall-back to a driver that shows nothing.
bool screenAvailable(std::string* error);

} // namespace platform::window
