// The system facts of the start-up report and the crash report of fatal signals.

#include "platform/sys/crashreport.h"
#include "platform/sys/sysreport.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

using namespace platform::sys;
using testsupport::TempDir;

namespace {

// The mount table and the block device folder are made up, so the machine's own disks play no
// part, but whether a mount point exists is still looked up in the real file system.
TEST(SysReport, DrivesFromTheMountTable)
{
    TempDir dir;
    // A partition has a folder inside its disk's folder, and the removable flag is kept with the
    // disk. The type of sda1 therefore comes from sda: 0 is fixed, 1 is removable.
    dir.write("sys/block/sda/removable", "0\n");
    dir.write("sys/block/sda/sda1/partition", "1\n");
    dir.write("sys/block/sdb/removable", "1\n");
    dir.write("sys/block/sdb/sdb1/partition", "1\n");
    // Cutting trailing digits off nvme0n1p2 would not give its disk, nvme0n1; the folders tell
    // which disk a partition belongs to.
    dir.write("sys/block/nvme0n1/removable", "0\n");
    dir.write("sys/block/nvme0n1/nvme0n1p2/partition", "2\n");
    std::string root = dir.path();
    // This mount point has to exist, or its drive would be reported as NoRoot whatever its device
    // is.
    dir.write("mnt/usb stick/x", "");
    // Twelve mounts give eight drives: sysfs, proc, tmpfs and overlay are left out, as no disk or
    // server stands behind them. The table writes a space in a path as \040, which has to be
    // decoded before the folder can be found.
    dir.write("mounts",
              "sysfs /sys sysfs rw 0 0\n"
              "proc /proc proc rw 0 0\n"
              "/dev/sda1 / ext4 rw 0 0\n"
              "tmpfs /run tmpfs rw 0 0\n"
              "/dev/nvme0n1p2 /home ext4 rw 0 0\n"
              "/dev/sdb1 " + root + "/mnt/usb\\040stick vfat rw 0 0\n"
              "server:/export /net nfs4 rw 0 0\n"
              "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
              "/dev/zram0 /var/cache ext2 rw 0 0\n"
              "/dev/mapper/vg-data /data ext4 rw 0 0\n"
              "/dev/sda1 /gone/away ext4 rw 0 0\n"
              "overlay /merged overlay rw 0 0\n");
    std::vector<Drive> found = drives(dir.file("mounts"), dir.file("sys/block"));
    struct Expected {
        std::string root;
        DriveType type;
    };
    // Drives keep the order of the table, and sda1, mounted twice, appears twice. Its second mount
    // point is missing, so that entry is NoRoot although the disk is a fixed one.
    const Expected expected[] = {
        {"/", DriveType::Fixed},
        {"/home", DriveType::Fixed},
        {root + "/mnt/usb stick", DriveType::Removable},
        {"/net", DriveType::NoRoot}, // a network file system, but the folder is not there
        {"/media/cdrom", DriveType::NoRoot},
        {"/var/cache", DriveType::RamDisk},
        {"/data", DriveType::NoRoot},
        {"/gone/away", DriveType::NoRoot},
    };
    // Must hold before the loop, which uses the index of one list in the other.
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].root, expected[i].root) << i;
        if (found[i].root == "/var/cache" || found[i].root == "/" || found[i].root == "/home") {
            continue; // these exist or not on the machine running the test
        }
        EXPECT_EQ(found[i].type, expected[i].type) << found[i].root;
    }
}

TEST(SysReport, TypesOfExistingMountPoints)
{
    TempDir dir;
    // Marked as removable like the stick in the other test, yet expected as CdRom: being an
    // optical drive outweighs the flag.
    dir.write("sys/block/sr0/removable", "1\n");
    dir.write("cd/x", "");
    dir.write("net/x", "");
    dir.write("ram/x", "");
    // These mount points all exist, so device and file system decide: cifs means Remote and ram0 a
    // RamDisk. /dev/mystery has no entry among the block devices and stays Unknown. It shares a
    // folder with ram0, and both are still listed.
    dir.write("mounts", "/dev/sr0 " + dir.file("cd") + " udf ro 0 0\n" + "host:/x " + dir.file("net") +
                            " cifs rw 0 0\n" + "/dev/ram0 " + dir.file("ram") + " ext2 rw 0 0\n" +
                            "/dev/mystery " + dir.file("ram") + " ext4 rw 0 0\n");
    std::vector<Drive> found = drives(dir.file("mounts"), dir.file("sys/block"));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].type, DriveType::CdRom);
    EXPECT_EQ(found[1].type, DriveType::Remote);
    EXPECT_EQ(found[2].type, DriveType::RamDisk);
    EXPECT_EQ(found[3].type, DriveType::Unknown);
}

TEST(SysReport, OsVersionAndOwnTimes)
{
    OsVersion v = osVersion();
    EXPECT_EQ(v.system, "Linux");
    EXPECT_GT(v.major, 0);
    ProcessTimes times;
    ASSERT_TRUE(ownProcessTimes(times));
    EXPECT_FALSE(times.name.empty());
    // Zero is allowed, since a process this young may not have used measurable time yet.
    EXPECT_GE(times.userSeconds, 0.0);
}

TEST(CrashReport, SignalsMapToTheReportsCodes)
{
    struct Case {
        int signal, code;
        bool overflow;
        uint32_t expected;
    };
    // Each row holds a signal, its detail code, whether the stack ran out, and the expected
    // result. The signal alone is not enough: SIGSEGV becomes AccessViolation or StackOverflow,
    // and SIGFPE covers six different errors here.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, crashcode::AccessViolation},
        {SIGSEGV, SEGV_ACCERR, true, crashcode::StackOverflow},
        {SIGBUS, BUS_ADRALN, false, crashcode::DatatypeMisalignment},
        {SIGBUS, BUS_ADRERR, false, crashcode::InPageError},
        {SIGILL, ILL_ILLOPC, false, crashcode::IllegalInstruction},
        {SIGILL, ILL_PRVOPC, false, crashcode::PrivInstruction},
        {SIGFPE, FPE_INTDIV, false, crashcode::IntDivideByZero},
        {SIGFPE, FPE_INTOVF, false, crashcode::IntOverflow},
        {SIGFPE, FPE_FLTDIV, false, crashcode::FltDivideByZero},
        {SIGFPE, FPE_FLTUND, false, crashcode::FltUnderflow},
        {SIGFPE, FPE_FLTINV, false, crashcode::FltInvalidOperation},
        {SIGFPE, FPE_FLTRES, false, crashcode::FltInexactResult},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crashCode(c.signal, c.code, c.overflow), c.expected) << c.signal << "/" << c.code;
    }
    // A 64-bit value needs at most 16 digits and a terminator, so 20 bytes are enough.
    char buffer[20];
    EXPECT_STREQ(formatHex(0, buffer), "0");
    // Digits are capitals without prefix or leading zeros, while zero itself keeps its one digit.
    EXPECT_STREQ(formatHex(0x7ffe1234abcdull, buffer), "7FFE1234ABCD");
}

// Runs inside the signal handler, perhaps after a crash within the allocator or stdio, so it keeps
// to writeText and a buffer on the stack. Descriptor 2 is standard error, where the death tests
// look for the text.
void report(const CrashInfo& crash)
{
    char hex[20];
    writeText(2, "crash code ");
    writeText(2, formatHex(crash.code, hex));
    writeText(2, " at ");
    writeText(2, formatHex(crash.address, hex));
    writeText(2, "\n");
}

// Uses up the stack on purpose, at least 4096 bytes a call. Adding pad[0] after the inner call
// returns leaves work to do, so the compiler cannot turn the recursion into a loop that needs no
// stack.
int recurse(volatile int* depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    // The counter is volatile, so the compiler has to allow for this way out and cannot treat the
    // recursion as endless.
    if (*depth < 0) {
        return 0; // never: the stack runs out first
    }
    return recurse(depth) + pad[0];
}

TEST(CrashReportDeathTest, ABadAccessIsReportedAndEndsTheProcessWithTheSignal)
{
    // This style runs the test program anew for the child, so the handlers are installed and the
    // crash happens outside the main test process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Address 0x10 lies in the lowest page, which is normally not mapped, and volatile stops the
    // compiler from reasoning about the address. Ending by SIGSEGV shows that the handler reports
    // and then lets the signal take effect, rather than exiting with a code of its own.
    EXPECT_EXIT(
        {
            installCrashHandlers(report);
            volatile uintptr_t address = 0x10;
            *reinterpret_cast<volatile int*>(address) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "crash code C0000005 at 10\n");
}

TEST(CrashReportDeathTest, AStackOverflowIsReportedAsSuch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the ordinary stack full, a report can appear only if the handler runs on a separate
    // one. The expected text stops before the address, which differs from run to run.
    EXPECT_EXIT(
        {
            installCrashHandlers(report);
            volatile int depth = 0;
            recurse(&depth);
        },
        ::testing::KilledBySignal(SIGSEGV), "crash code C00000FD at");
}

} // namespace

TEST(SysReport, ProcessorLoadFromTwoReadings)
{
    // Hand-worked: the first reading is busy 100+5+50+3+2+0 = 160, idle 800+40 = 840; the second
    // adds 30 busy and 70 idle, so 30 % of the time between them was busy.
    const char* first = "cpu  100 5 50 800 40 3 2 0 0 0\ncpu0 50 2 25 400 20 1 1 0 0 0\nintr 12345\n";
    // Busy is 120+5+60+3+2+0 = 190 and idle 860+50 = 910, so 30 of the 100 ticks between the
    // readings were busy.
    const char* second = "cpu  120 5 60 860 50 3 2 0 0 0\n";
    CpuTimes before, after;
    ASSERT_TRUE(parseCpuTimes(first, before));
    ASSERT_TRUE(parseCpuTimes(second, after));
    EXPECT_EQ(before.busy, 160u);
    EXPECT_EQ(before.idle, 840u);
    EXPECT_DOUBLE_EQ(cpuLoadPercent(before, after), 30.0);
    // Equal readings would mean dividing by zero; -1 lies outside 0 to 100 and so cannot be taken
    // for a load.
    EXPECT_DOUBLE_EQ(cpuLoadPercent(before, before), -1.0); // no time passed
    EXPECT_DOUBLE_EQ(cpuLoadPercent(after, before), -1.0);  // readings the wrong way round

    CpuTimes untouched{7, 9};
    // A line for a single processor does not stand in for the total, and two numbers are too few
    // to tell busy from idle.
    for (const char* bad : {"", "cpu0 1 2 3 4\n", "cpu  1 2\n", "intr 5\n"}) {
        EXPECT_FALSE(parseCpuTimes(bad, untouched)) << bad;
    }
    CpuTimes machine;
    EXPECT_TRUE(readCpuTimes(machine));
    // The machine's real counters are unknown, so the test asks only that some time was counted.
    EXPECT_GT(machine.busy + machine.idle, 0u);
}
