#pragma once
// Which device a port name opens. The program names its ports "COM1", "COM2", ...; on this system
// "COMn" is the device set in "dynavor.ini", section `ports`, key "COMn" (for instance
// "COM1=/dev/ttyUSB0"), else the n-th serial device of the machine in the order ttyUSB*, ttyACM*,
// ttyS* (each group in numeric order; ttyS nodes without a UART behind them do not count).
// Any other name is a device path and is used as it stands.
//
// For one run, the environment variable DYNAVOR_COMn (for instance DYNAVOR_COM1=/dev/pts/3) maps
// "COMn" ahead of "dynavor.ini": trying the program on the simulator leaves the rider's own
// settings as they were.

#include <string>
#include <string_view>
#include <vector>

namespace platform::serial {

// The n of "COMn" (any letter case); 0 when the name is not of that form.
int comPortNumber(std::string_view name);

// The machine's serial devices as paths, in the order above. The folders are parameters so that
// tests can lay out a machine of their own.
std::vector<std::string> machineSerialDevices(const std::string& devFolder = "/dev",
                                              const std::string& sysTtyFolder = "/sys/class/tty");

// The device path for a port name; empty when a "COMn" name has no device.
std::string devicePathForPort(std::string_view name);

} // namespace platform::serial
