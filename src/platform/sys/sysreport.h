#pragma once
// Facts about the system for the start-up report and the shutdown totals: the operating system's
// name and version, the drives (mounted file systems a user would call drives) and this
// process's CPU times. All read from uname, /proc, /sys and getrusage.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys {

struct OsVersion {
    std::string system;  // "Linux"
    std::string release; // "6.1.0-18-amd64"
    std::string machine; // "x86_64"
    int major = 0;       // from the release: 6
    int minor = 0;       // 1
};

OsVersion osVersion();

enum class DriveType { Unknown, NoRoot, Removable, Fixed, Remote, RamDisk, CdRom };

struct Drive {
    std::string root; // the mount point
    DriveType type = DriveType::Unknown;
};

// The mounted file systems that stand for drives, in mount order: those on block devices and
// network file systems (the kernel's own pseudo file systems and memory-backed mounts are not
// drives). A mount point that no longer exists is NoRoot; a disk is Removable when the kernel
// says so; optical discs (iso9660, udf, /dev/sr*) are CdRom; /dev/ram* and /dev/zram* RamDisk.
// The files are parameters so tests can describe a machine.
std::vector<Drive> drives(const std::string& mountsFile = "/proc/mounts",
                          const std::string& sysBlockFolder = "/sys/block");

// The CPU time this process used so far, in seconds; false when it cannot be read.
struct ProcessTimes {
    std::string name; // the executable's name
    double userSeconds = 0;
    double kernelSeconds = 0;
};
bool ownProcessTimes(ProcessTimes& times);

// The machine's processor time since start, all processors together, in the kernel's clock
// ticks: busy (user, nice, system, interrupts, stolen) and idle (idle and waiting for I/O).
struct CpuTimes {
    uint64_t busy = 0;
    uint64_t idle = 0;
};
// From the text of /proc/stat (its "cpu" line); false when the text has no such line.
bool parseCpuTimes(std::string_view statText, CpuTimes& times);
bool readCpuTimes(CpuTimes& times, const std::string& statFile = "/proc/stat");
// The share of the processor time between two readings that was busy, in percent (0..100);
// -1 when no time passed between them or the second is older than the first.
double cpuLoadPercent(const CpuTimes& before, const CpuTimes& after);

} // namespace platform::sys
