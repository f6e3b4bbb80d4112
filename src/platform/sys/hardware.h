#pragma once
// Facts about the machine for the start-up report.

#include <cstdint>

namespace platform::sys {

struct HardwareInfo {
    int processorType = 0;     // 386, 486 or 586 (any later x86 reports 586); 0 when not x86
    long processors = 1;       // processors online
    bool pciBus = false;       // the machine has a PCI bus
    uint64_t totalMemory = 0;  // physical memory in bytes
};

HardwareInfo hardwareInfo();

} // namespace platform::sys
