/*
 * Builds the start-up hardware facts from the compile target, sysconf and sysfs; a failed query
 * leaves a usable default.
 */
#include "platform/sys/hardware.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys {

HardwareInfo hardwareInfo()
{
    HardwareInfo info;
#if defined(__i386__) || defined(__x86_64__)
    info.processorType = 586;
#endif
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.processors = online > 0 ? online : 1;
    struct stat st;
    info.pciBus = ::stat("/sys/bus/pci", &st) == 0 && S_ISDIR(st.st_mode);
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    // Both factors are widened before multiplying, so 32-bit longs cannot overflow at 4 GiB.
    if (pages > 0 && pageSize > 0) info.totalMemory = uint64_t(pages) * uint64_t(pageSize);
    return info;
}

} // namespace platform::sys
