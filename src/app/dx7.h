#pragma once
// The display part of the start-up report, for this system: which graphics the program can draw
// with and on which displays. probeDirectXVersion makes a hidden OpenGL context of the kind the
// graphics device needs and reads its version; logDisplayDevices lists the displays of the
// window system with the renderer that would draw on them and the resolutions it can use, and
// leaves the display list in g_ddDrivers for the report. Neither keeps anything open afterwards.

#include "platform/sys/sysreport.h"

#include <cstdint>
#include <string>

class Logger;

// Platform codes of the report.
enum : int32_t {
    PLATFORM_UNKNOWN = 0,
    PLATFORM_WIN9X = 1,
    PLATFORM_NT = 2,
    PLATFORM_LINUX = 3,
};

// One display: the window system's driver and the display's name; as "host" the OpenGL vendor
// and renderer that draw on it.
struct DisplayDriverInfo {
    std::string driver;
    std::string description;
    std::string hostDriver;
    std::string hostDescription;
};

inline constexpr int kMaxDisplayDrivers = 16;
extern DisplayDriverInfo g_ddDrivers[kMaxDisplayDrivers];
extern int32_t g_ddDriverCount;

// version: the OpenGL version of a context the device can use, major in the high byte, minor in
// the low byte (0 when none can be made: no display, or no OpenGL 2.1); platform: PLATFORM_LINUX;
// os: the kernel's name and version.
void probeDirectXVersion(int32_t& version, int32_t& platform, platform::sys::OsVersion& os);

// The display list of g_ddDrivers, each display's drivers on four lines, between blank lines;
// nothing when the list is empty.
void logDisplayDriverList(Logger& log);

// Fills g_ddDrivers and writes the displays and the usable resolutions to the log. At most 16
// displays, 20 rendering devices and 100 resolutions each are listed.
void logDisplayDevices(Logger& log);
