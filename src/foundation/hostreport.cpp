#include "foundation/hostreport.h"

#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/sys/diagnostics.h"

#include <malloc.h>

namespace sys = platform::sys;

void logHardwareInfo(Logger& log, const platform::sys::HardwareInfo& info)
{
    switch (info.processorType) {
    case 386: log.log(10, 0, false, "processor = 386\n"); break;
    case 486: log.log(10, 0, false, "processor = 486\n"); break;
    case 586: log.log(10, 0, false, "processor = pentium\n"); break;
    default: log.log(10, 0, false, "processor = unknown\n"); break;
    }
    log.log(10, 0, false, "NUMBER OF PROCESSORS = %ld\n", info.processors);
    log.log(10, 0, false, info.pciBus ? "bus = pci\n" : "bus = isa\n");
    log.log(10, 0, false, "total system memory = %llu\n\n", static_cast<unsigned long long>(info.totalMemory));
}

void heapReport()
{
    // The C library does not let a program walk its heap block by block; its totals are what
    // there is to report.
    struct mallinfo2 info = ::mallinfo2();
    sys::debugOutput(formatString("heap: arena %zu, in use %zu, free %zu, mapped %zu\n", info.arena, info.uordblks,
                            info.fordblks, info.hblkhd));
}
