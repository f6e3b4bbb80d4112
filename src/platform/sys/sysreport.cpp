/*
 * Turns the text of kernel files and a few system calls into report values. For the drives, each
 * mount line is split into fields, unescaped, and either given a drive type or dropped; only
 * ordinary block devices go on to a lookup under the block-device folder. Processor load needs two
 * readings taken by the caller: cumulative counters are parsed from the statistics text, and the
 * load comes from the difference between them.
 */
#include "platform/sys/sysreport.h"

#include "platform/sys/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform::sys {
namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// /proc/mounts escapes blanks and a few other characters as three octal digits.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash, the first of them a digit. "my\040disk"
        // gives octal 040 = 32, a blank, and i skips the digits; other characters are copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isRemoteType(const std::string& type)
{
    static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smbfs", "smb3", "9p", "afs", "ceph",
                                          "glusterfs", "fuse.sshfs", "sshfs", "davfs", "fuse.davfs"};
    for (const char* remote : kRemote) {
        if (type == remote) {
            return true;
        }
    }
    return false;
}

// The disk a block device belongs to ("sda1" -> "sda", "nvme0n1p2" -> "nvme0n1", "mmcblk0p1" ->
// "mmcblk0"): the entry of /sys/block that holds it.
std::string diskOf(const std::string& device, const std::string& sysBlockFolder)
{
    for (const std::string& disk : listFolders(sysBlockFolder)) {
        if (device == disk) {
            return disk;
        }
        // A shared prefix is not enough: "sdaa" starts with "sda", but sda holds no folder "sdaa",
        // so the search goes on. "sda1" matches because sda/sda1 is a folder.
        if (startsWith(device, disk.c_str()) && isDirectory(joinPath(joinPath(sysBlockFolder, disk), device))) {
            return disk;
        }
    }
    return {};
}

} // namespace

OsVersion osVersion()
{
    OsVersion v;
    struct utsname name;
    if (::uname(&name) == 0) {
        v.system = name.sysname;
        v.release = name.release;
        v.machine = name.machine;
        // Reads just the first two numbers: "6.1.0-18-amd64" gives 6 and 1. A release that does
        // not start with a number leaves both at 0.
        std::sscanf(name.release, "%d.%d", &v.major, &v.minor);
    }
    return v;
}

std::vector<Drive> drives(const std::string& mountsFile, const std::string& sysBlockFolder)
{
    std::vector<Drive> result;
    std::string contents;
    if (!readFile(mountsFile, contents)) {
        return result;
    }
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) {
            continue;
        }
        device = unescapeMountField(device);
        mountPoint = unescapeMountField(mountPoint);
        Drive drive;
        drive.root = mountPoint;
        // Tested before the device prefix, because a network source such as "server:/export" does
        // not start with "/dev/" and would be dropped with the pseudo file systems.
        if (isRemoteType(type)) {
            drive.type = DriveType::Remote;
        } else if (!startsWith(device, "/dev/")) {
            continue; // proc, sysfs, tmpfs, overlay and the like
        } else {
            std::string name = device.substr(5);
            if (type == "iso9660" || type == "udf" || startsWith(name, "sr")) {
                drive.type = DriveType::CdRom;
            } else if (startsWith(name, "ram") || startsWith(name, "zram")) {
                drive.type = DriveType::RamDisk;
            } else {
                std::string disk = diskOf(name, sysBlockFolder);
                std::string removable;
                // A device with no entry in the block folder, such as "mapper/root", ends as
                // Unknown but stays in the list.
                if (disk.empty() || !readFile(joinPath(joinPath(sysBlockFolder, disk), "removable"), removable)) {
                    drive.type = DriveType::Unknown;
                } else {
                    drive.type = removable.rfind('1', 0) == 0 ? DriveType::Removable : DriveType::Fixed;
                }
            }
        }
        struct stat st;
        // Overrides the type found above, so a drive whose mount point cannot be reached is
        // reported as NoRoot.
        if (::stat(mountPoint.c_str(), &st) != 0) {
            drive.type = DriveType::NoRoot;
        }
        result.push_back(drive);
    }
    return result;
}

bool ownProcessTimes(ProcessTimes& times)
{
    std::string comm;
    if (readFile("/proc/self/comm", comm)) {
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) {
            comm.pop_back();
        }
        times.name = comm;
    }
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0) {
        return false;
    }
    times.userSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    times.kernelSeconds = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    return true;
}

bool parseCpuTimes(std::string_view statText, CpuTimes& times)
{
    std::istringstream in{std::string(statText)};
    std::string line;
    while (std::getline(in, line)) {
        // The blank after "cpu" picks the line of totals and passes over "cpu0", "cpu1" and so on.
        if (line.rfind("cpu ", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        // user nice system idle iowait irq softirq steal (guest time is inside user already)
        uint64_t value[8] = {};
        int count = 0;
        while (count < 8 && fields >> value[count]) ++count;
        // The first four fields, through idle, are required; later ones missing from the line
        // count as 0. "cpu 10 2 5 80" gives busy 17 and idle 80.
        if (count < 4) return false;
        times.busy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
        times.idle = value[3] + value[4];
        return true;
    }
    return false;
}

bool readCpuTimes(CpuTimes& times, const std::string& statFile)
{
    std::string text;
    return readFile(statFile, text) && parseCpuTimes(text, times);
}

double cpuLoadPercent(const CpuTimes& before, const CpuTimes& after)
{
    // The counters are unsigned, so a smaller second reading would wrap to a huge difference. In
    // the normal case, busy 100 to 150 and idle 300 to 450 give 50 of 200, or 25 percent.
    if (after.busy < before.busy || after.idle < before.idle) return -1;
    uint64_t busy = after.busy - before.busy;
    uint64_t total = busy + (after.idle - before.idle);
    if (total == 0) return -1;
    return 100.0 * double(busy) / double(total);
}

} // namespace platform::sys
