#include "platform/serial/portnames.h"

#include "platform/ini/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::serial {
namespace {

// The number at the end of a device name after its prefix ("ttyUSB12" -> 12); -1 when the rest is
// not a plain number.
long suffixNumber(std::string_view name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    std::string_view digits = name.substr(prefix.size());
    long n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && p == digits.data() + digits.size() ? n : -1;
}

// A ttyS node stands for a UART only when the serial core reports a port type other than 0
// (unknown). Without that report the node is taken as it is.
bool hasUart(const std::string& sysTtyFolder, const std::string& name)
{
    std::ifstream in(sysTtyFolder + "/" + name + "/type");
    int type = 0;
    if (!(in >> type)) return true;
    return type != 0;
}

} // namespace

int comPortNumber(std::string_view name)
{
    if (name.size() < 4) return 0;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    int n = 0;
    auto [p, ec] = std::from_chars(name.data() + 3, name.data() + name.size(), n);
    return ec == std::errc() && p == name.data() + name.size() && n > 0 ? n : 0;
}

std::vector<std::string> machineSerialDevices(const std::string& devFolder, const std::string& sysTtyFolder)
{
    // Device nodes are not regular files, so the folder is listed by name here.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, ec))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> devices;
    for (std::string_view prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::pair<long, std::string>> group;
        for (const std::string& name : names) {
            long n = suffixNumber(name, prefix);
            if (n < 0) continue;
            if (prefix == "ttyS" && !hasUart(sysTtyFolder, name)) continue;
            group.emplace_back(n, name);
        }
        std::sort(group.begin(), group.end());
        for (auto& [n, name] : group) devices.push_back(devFolder + "/" + name);
    }
    return devices;
}

std::string devicePathForPort(std::string_view name)
{
    int n = comPortNumber(name);
    if (n == 0) return std::string(name);
    std::string key = "COM" + std::to_string(n);
    const std::string variable = "DYNAVOR_" + key;
    if (const char* mapped = std::getenv(variable.c_str()); mapped && *mapped) return mapped;
    std::string configured = ini::readString("dynavor.ini", "ports", key, "");
    if (!configured.empty()) return configured;
    std::vector<std::string> devices = machineSerialDevices();
    return size_t(n) <= devices.size() ? devices[size_t(n) - 1] : std::string();
}

} // namespace platform::serial
