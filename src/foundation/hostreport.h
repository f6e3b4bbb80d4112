#pragma once
// The machine's part of the start-up report, and the C heap's totals for diagnostics.

#include "platform/sys/hardware.h"

class Logger;

// The start-up report of the machine, at level 10, depth 0, without flush: the processor
// ("processor = pentium" for type 586, "386", "486", else "unknown"), the number of processors,
// the bus ("pci" or "isa") and the total memory.
void logHardwareInfo(Logger& log, const platform::sys::HardwareInfo& info = platform::sys::hardwareInfo());
// The C heap's state, to the diagnostics output.
void heapReport();
