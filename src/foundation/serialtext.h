#pragma once
// Text conversations over a serial device (platform/serial/device.h), for talking to a modem or a
// terminal-like device: send a text, wait for an expected text, and take in whatever arrives for a
// while. Each writes what it does to the log when one is given. Times are on the program's clock
// (platform/sys/clock.h); waiting polls the device once a millisecond.
//
// One thread at a time per device.

#include <cstdint>
#include <string>

class Logger;

namespace platform::serial {
class Device;
}

// Writes the whole text, logging "send:   <text>   (len = <n>)"; with flush, waits until the
// driver has sent it. False when the device refused it or took no more for a second.
bool serialSend(Logger* log, platform::serial::Device& port, const char* text, bool flush);

// Reads until the text has arrived (0) or timeoutMs passed (1); what was read is logged.
int serialExpect(Logger* log, const char* text, platform::serial::Device& port, uint32_t timeoutMs);

// Reads whatever arrives during timeoutMs and returns it; with echo every piece is logged as it
// comes, else only the count at the end.
std::string serialFlush(Logger* log, platform::serial::Device& port, uint32_t timeoutMs, bool echo);
