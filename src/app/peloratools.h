#pragma once
// Developer tools of the start-up module that no screen uses: a small test file, the processor
// time a busy wait costs, and the machine's processor load.

#include <cstdint>
#include <string>

class Logger;

// Writes the test file "x.x" (or `path`): for x = 0.10, 0.15 and 0.20 the two lines
// "x\t 15\t0" and "x\t-15\t0", x with four decimals. False when it cannot be written.
bool writeTestFile(const char* path = "x.x");

// Busy-waits `ms` milliseconds of the program's clock and logs the processor time the process
// used meanwhile, in milliseconds: "cpu time used while waiting %3d ms:" then the kernel, user
// and total times.
void measureBusyWait(int ms, Logger& log);

// The share of the machine's processor time that was busy over `intervalMs` of the program's
// clock, in percent (0..100), from two readings of the kernel's processor times (statFile);
// -1 when they cannot be read.
double queryProcessorLoad(uint32_t intervalMs = 250, const std::string& statFile = "/proc/stat");
