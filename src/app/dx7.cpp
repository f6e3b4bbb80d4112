#include "app/dx7.h"

#include "foundation/logger.h"
#include "platform/gfx/glcontext.h"
#include "platform/ui/messagebox.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

DisplayDriverInfo g_ddDrivers[kMaxDisplayDrivers];
int32_t g_ddDriverCount = 0;

namespace {

constexpr int kMaxDevices = 20;
constexpr int kMaxModes = 100;

// What a hidden context of the device's kind reports; empty when none can be made.
struct GlFacts {
    bool made = false;
    int major = 0;
    int minor = 0;
    std::string vendor;
    std::string renderer;
};

GlFacts probeContext()
{
    GlFacts facts;
    if (!platform::window::keepWindowSystem()) {
        return facts;
    }
    std::string error;
    auto context = platform::gfx::GlContext::create({}, &error);
    if (!context) {
        return facts;
    }
    facts.made = true;
    std::sscanf(context->version().c_str(), "%d.%d", &facts.major, &facts.minor);
    facts.renderer = context->renderer();
    const GLubyte* vendor = glGetString(GL_VENDOR);
    facts.vendor = vendor ? reinterpret_cast<const char*>(vendor) : "";
    return facts;
}

} // namespace

void probeDirectXVersion(int32_t& version, int32_t& platform, platform::sys::OsVersion& os)
{
    os = platform::sys::osVersion();
    platform = os.system == "Linux" ? PLATFORM_LINUX : PLATFORM_UNKNOWN;
    GlFacts facts = probeContext();
    version = facts.made ? (facts.major << 8 | (facts.minor & 0xFF)) : 0;
}

void logDisplayDevices(Logger& log)
{
    g_ddDriverCount = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return; // no window system: nothing to list
    }
    GlFacts facts = probeContext();
    const char* driver = SDL_GetCurrentVideoDriver();
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays && g_ddDriverCount < kMaxDisplayDrivers; ++i) {
        DisplayDriverInfo& entry = g_ddDrivers[g_ddDriverCount++];
        entry.driver = driver ? driver : "";
        const char* name = SDL_GetDisplayName(i);
        entry.description = name ? name : "";
        entry.hostDriver = facts.vendor;
        entry.hostDescription = facts.renderer;
    }
    if (g_ddDriverCount > 0) {
        log.write("\n");
        for (int n = 0; n < g_ddDriverCount; ++n) {
            const DisplayDriverInfo& entry = g_ddDrivers[n];
            log.log(0, 0, false, "device %d:\n", n + 1);
            log.log(0, 0, false, "   device info: driver = %s\n", entry.driver.c_str());
            log.log(0, 0, false, "   device info: description = %s\n", entry.description.c_str());
            log.log(0, 0, false, "   device info host: driver = %s\n", entry.hostDriver.c_str());
            log.log(0, 0, false, "   device info host: description = %s\n", entry.hostDescription.c_str());
        }
        log.write("\n");
    } else {
        platform::ui::messageBox("No display device", "Notice", platform::ui::Buttons::Ok,
                                 platform::ui::Icon::Warning);
    }

    // The renderer on each display with the resolutions it can draw at (colour depths of 16, 24
    // and 32 bits; a resolution is listed once for each depth).
    struct Device {
        std::string name;
        std::vector<std::pair<int, int>> modes;
    };
    std::vector<Device> devices;
    if (facts.made) {
        for (int i = 0; i < displays && int(devices.size()) < kMaxDevices; ++i) {
            Device device;
            // The first display's renderer by its own name, the others by the display they draw on.
            device.name = i == 0 || i >= g_ddDriverCount ? facts.renderer : g_ddDrivers[i].description;
            int modes = std::min(SDL_GetNumDisplayModes(i), kMaxModes);
            for (int m = 0; m < modes; ++m) {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(i, m, &mode) != 0) {
                    continue;
                }
                int bits = SDL_BITSPERPIXEL(mode.format);
                if (bits == 16 || bits == 24 || bits == 32) {
                    device.modes.emplace_back(mode.w, mode.h);
                }
            }
            if (!device.modes.empty()) {
                devices.push_back(std::move(device));
            }
        }
    }
    for (const Device& device : devices) {
        log.write("%s\n", device.name.c_str());
        for (auto [w, h] : device.modes) {
            log.write("\t%d x %d\n", w, h);
        }
    }
    log.log(10, 0, true, "\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
