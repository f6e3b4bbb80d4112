/*
 * Asks the window system and OpenGL what is there and puts the answers into the start-up log.
 * logDisplayDevices rebuilds the global display list, has logDisplayDriverList print it, and then
 * makes a local list of renderers with their resolutions. The global list stays filled, so it can
 * be printed again later without another query. probeDirectXVersion stands apart and shares no
 * state with the two.
 */
#include "app/dx7.h"

#include "foundation/logger.h"
#include "platform/ui/messagebox.h"
#include "platform/window/displays.h"

#include <algorithm>
#include <vector>

// Entries below g_ddDriverCount are valid; those beyond it may still hold texts of an earlier,
// longer listing.
DisplayDriverInfo g_ddDrivers[kMaxDisplayDrivers];
int32_t g_ddDriverCount = 0;

namespace {

constexpr int kMaxDevices = 20;
constexpr int kMaxModes = 100;

} // namespace

void probeDirectXVersion(int32_t& version, int32_t& platform, platform::sys::OsVersion& os)
{
    os = platform::sys::osVersion();
    platform = os.system == "Linux" ? PLATFORM_LINUX : PLATFORM_UNKNOWN;
    platform::window::GlVersion gl = platform::window::probeGlVersion();
    // OpenGL 4.6 becomes 4 << 8 | 6 = 0x0406. The mask keeps a large minor number out of the
    // major's byte.
    version = gl.made ? (gl.major << 8 | (gl.minor & 0xFF)) : 0;
}

void logDisplayDriverList(Logger& log)
{
    if (g_ddDriverCount <= 0) {
        return;
    }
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
}

void logDisplayDevices(Logger& log)
{
    // Reset before the query, so that the early return leaves an empty list and not the previous
    // one.
    g_ddDriverCount = 0;
    platform::window::DisplayList list = platform::window::listDisplays();
    if (!list.available) {
        return; // no window system: nothing to list
    }
    for (const platform::window::Display& display : list.displays) {
        if (g_ddDriverCount >= kMaxDisplayDrivers) {
            break;
        }
        DisplayDriverInfo& entry = g_ddDrivers[g_ddDriverCount++];
        entry.driver = list.driver;
        entry.description = display.name;
        entry.hostDriver = list.gl.vendor;
        entry.hostDescription = list.gl.renderer;
    }
    if (g_ddDriverCount > 0) {
        logDisplayDriverList(log);
    } else {
        // Reached when the window system answers but reports no display. The function then carries
        // on with no devices and logs just the closing line.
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
    // Without a context there is no renderer to name, so the resolutions are left out although the
    // displays were listed above.
    if (list.gl.made) {
        const int displays = int(list.displays.size());
        // Up to 20 devices are taken but g_ddDrivers holds 16, so the name is looked up there
        // while i is below g_ddDriverCount; later displays use the renderer's name.
        for (int i = 0; i < displays && int(devices.size()) < kMaxDevices; ++i) {
            Device device;
            // The first display's renderer by its own name, the others by the display they draw on.
            device.name = i == 0 || i >= g_ddDriverCount ? list.gl.renderer : g_ddDrivers[i].description;
            const std::vector<platform::window::DisplayMode>& modes = list.displays[size_t(i)].modes;
            // Limits the modes examined, not those kept: of 120 modes the last 20 are not looked
            // at, even if some of the first 100 fail the depth test.
            const size_t listed = std::min(modes.size(), size_t(kMaxModes));
            for (size_t m = 0; m < listed; ++m) {
                int bits = modes[m].bitsPerPixel;
                if (bits == 16 || bits == 24 || bits == 32) {
                    device.modes.emplace_back(modes[m].width, modes[m].height);
                }
            }
            // A display with no usable mode is dropped and does not count towards the 20.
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
}
