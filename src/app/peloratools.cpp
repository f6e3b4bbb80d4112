/*
 * Two of the three independent helpers read processor times before and after a wait and report the
 * difference; the third builds a short text in memory and hands it over in one write.
 */
#include "app/peloratools.h"

#include "foundation/datetime.h"
#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/sysreport.h"

#include <cmath>

namespace sys = platform::sys;

bool writeTestFile(const char* path)
{
    std::string text;
    for (int step = 0; step < 3; ++step) {
        double x = 0.1 + 0.05 * step;
        text += formatString("%.4f\t 15\t0\n", x);
        text += formatString("%.4f\t-15\t0\n", x);
    }
    return sys::writeFileAtomic(path, text);
}

void measureBusyWait(int ms, Logger& log)
{
    sys::ProcessTimes before, after;
    sys::ownProcessTimes(before);
    // A negative ms is raised to zero first: cast directly, -5 would become 4294967291 ms, a wait
    // of about seven weeks.
    busyWait(static_cast<uint32_t>(ms > 0 ? ms : 0));
    sys::ownProcessTimes(after);
    auto millis = [](double seconds) { return std::lround(seconds * 1000.0); };
    long kernel = millis(after.kernelSeconds - before.kernelSeconds);
    long user = millis(after.userSeconds - before.userSeconds);
    log.write("cpu time used while waiting %3d ms:\n   kernel = %ld\n   user = %ld\n   total = %ld\n", ms, kernel, user,
              kernel + user);
}

double queryProcessorLoad(uint32_t intervalMs, const std::string& statFile)
{
    sys::CpuTimes before, after;
    if (!sys::readCpuTimes(before, statFile)) return -1;
    // The load is worked out from the change between two readings, so the interval has to pass
    // between them.
    sys::sleepMs(intervalMs);
    if (!sys::readCpuTimes(after, statFile)) return -1;
    return sys::cpuLoadPercent(before, after);
}
