/*
 * Tests the serial code without serial hardware. A pseudo-terminal plays the port: the device
 * opens its slave side while the test reads, writes or hangs up at the other end. Port discovery
 * runs over made-up device folders, and port names are looked up in a temporary dynavor.ini and in
 * the environment.
 */
#include "platform/serial/device.h"
#include "platform/serial/portnames.h"
#include "platform/serial/pty.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::serial;
using testsupport::TempDir;

namespace {

// Gives each test a fresh terminal pair. A fatal failure in SetUp makes gtest skip the test body,
// so the tests can rely on pty being open.
class PtyDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.open()); }
    PseudoTerminal pty;
};

} // namespace

TEST_F(PtyDevice, OpensExclusivelyEvenForRoot)
{
    Device first;
    // Starts at a value that is not success, so the 0 checked below must have been written by
    // open.
    int error = -1;
    ASSERT_EQ(first.open(pty.slavePath(), &error), OpenResult::Ok);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(first.configure(LineSettings{}, &error), OpenResult::Ok);

    Device second;
    // On Linux a terminal's exclusive mode does not keep root out, so when the tests run as root
    // the refusal has to come from a further lock.
    EXPECT_EQ(second.open(pty.slavePath(), &error), OpenResult::AccessDenied);
    EXPECT_FALSE(second.isOpen());

    first.close();
    // Closing the first device must give up its claim; otherwise a port could not be opened again
    // within one run.
    EXPECT_EQ(second.open(pty.slavePath(), &error), OpenResult::Ok);
}

TEST_F(PtyDevice, MovesBytesBothWays)
{
    Device dev;
    ASSERT_EQ(dev.open(pty.slavePath(), nullptr), OpenResult::Ok);
    ASSERT_EQ(dev.configure(LineSettings{}, nullptr), OpenResult::Ok);

    const uint8_t out[] = {0x80, 0x00, 0x0d, 0x0a, 0xff};
    ASSERT_EQ(dev.write(out, sizeof out), ssize_t(sizeof out));
    // Raw: no echo, no line-end translation, all eight bits.
    EXPECT_EQ(pty.readFor(sizeof out, 2000), std::vector<uint8_t>(out, out + sizeof out));

    uint8_t buffer[16];
    EXPECT_EQ(dev.read(buffer, sizeof buffer), 0); // nothing there: no blocking, no error
    // A terminal in its usual line mode would act on such control bytes instead of handing them
    // over, so they show that input is raw as well.
    const uint8_t in[] = {0x11, 0x13, 0x03, 0x7f};
    ASSERT_TRUE(pty.writeAll(in, sizeof in));
    Wakeup wake;
    ASSERT_TRUE(wake.create());
    ASSERT_EQ(waitFor(dev, false, wake, 2000), WaitResult::Ready);
    size_t got = 0;
    // The bytes may arrive in pieces. Each read goes on behind what is already there, and a wait
    // that isn't Ready ends the loop, leaving the count below to fail.
    while (got < sizeof in && waitFor(dev, false, wake, 2000) == WaitResult::Ready) {
        ssize_t n = dev.read(buffer + got, sizeof buffer - got);
        ASSERT_GE(n, 0);
        got += size_t(n);
    }
    ASSERT_EQ(got, sizeof in);
    EXPECT_EQ(std::memcmp(buffer, in, sizeof in), 0);
}

TEST_F(PtyDevice, WakeupInterruptsAWaitAndHangupIsReported)
{
    Device dev;
    ASSERT_EQ(dev.open(pty.slavePath(), nullptr), OpenResult::Ok);
    Wakeup wake;
    ASSERT_TRUE(wake.create());
    EXPECT_EQ(waitFor(dev, false, wake, 0), WaitResult::Timeout);
    wake.signal();
    // The signal was given before the wait began and must still end it; with -1 there is no time
    // limit, so a lost signal would hang the test.
    EXPECT_EQ(waitFor(dev, false, wake, -1), WaitResult::Woken);
    // A wait does not use the signal up: it stays set for further waits until clear().
    EXPECT_EQ(waitFor(wake, -1), WaitResult::Woken);
    wake.clear();
    EXPECT_EQ(waitFor(wake, 0), WaitResult::Timeout);

    pty.close();
    EXPECT_EQ(waitFor(dev, false, wake, 2000), WaitResult::Hangup);
    uint8_t b;
    // After a hangup read gives a negative result, which keeps it apart from the 0 for "nothing
    // there yet".
    EXPECT_LT(dev.read(&b, 1), 0);
}

TEST(SerialDevice, OpenFailuresAreClassified)
{
    TempDir dir;
    Device dev;
    int error = 0;
    EXPECT_EQ(dev.open(dir.file("no-such-tty"), &error), OpenResult::NotFound);
    EXPECT_EQ(error, ENOENT);

    // A file that is not a terminal opens but cannot be configured.
    std::string plain = dir.write("plain", "x");
    ASSERT_EQ(dev.open(plain, &error), OpenResult::Ok);
    // Opening doesn't ask whether the file is a terminal; the first terminal call does, and it
    // fails with ENOTTY.
    EXPECT_EQ(dev.configure(LineSettings{}, &error), OpenResult::ConfigureFailed);
    EXPECT_EQ(error, ENOTTY);

    struct Case {
        int errnoValue;
        OpenResult result;
    } cases[] = {{ENOENT, OpenResult::NotFound},       {ENODEV, OpenResult::NotFound},
                 {ENXIO, OpenResult::NotFound},        {EACCES, OpenResult::AccessDenied},
                 {EBUSY, OpenResult::AccessDenied},    {EPERM, OpenResult::AccessDenied},
                 {EIO, OpenResult::OtherError},        {EMFILE, OpenResult::OtherError}};
    for (const Case& c : cases) EXPECT_EQ(openResultFor(c.errnoValue), c.result) << c.errnoValue;
}

TEST_F(PtyDevice, LineSettingsAreCheckedBeforeTheDeviceIsTouched)
{
    struct Case {
        LineSettings settings;
        bool valid;
    } cases[] = {
        {{"38400", "N", 8, 1}, true},  {{"9600", "e", 7, 2}, true},   {{"115200", "O", 8, 1}, true},
        {{"38400", "M", 8, 1}, true},  {{"38400", "S", 8, 1}, true},  {{"38400", "Q", 8, 1}, false},
        {{"38400", "", 8, 1}, false},  {{"38401", "N", 8, 1}, false}, {{"fast", "N", 8, 1}, false},
        {{"38400x", "N", 8, 1}, false}, {{"38400", "N", 9, 1}, false}, {{"38400", "N", 4, 1}, false},
        {{"38400", "N", 8, 3}, false},
    };
    Device dev;
    ASSERT_EQ(dev.open(pty.slavePath(), nullptr), OpenResult::Ok);
    // The check goes beyond the form of a value: "38401" is a number but not an accepted rate, and
    // "38400x" is refused for its tail. Parity letters are taken in small form too, as "e" shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.baud + "," + c.settings.parity + "," + std::to_string(c.settings.dataBits) +
                     "," + std::to_string(c.settings.stopBits));
        EXPECT_EQ(validLineSettings(c.settings), c.valid);
        // BadSettings, not ConfigureFailed, shows that the values were at fault and not the
        // device. Both functions must agree on every case.
        EXPECT_EQ(dev.configure(c.settings, nullptr), c.valid ? OpenResult::Ok : OpenResult::BadSettings);
    }
}

TEST(SerialWakeup, InjectedFailureHitsTheChosenCreation)
{
    Wakeup a, b, c;
    {
        // Counts creations from here on and fails just the second: a succeeds, b fails, c succeeds
        // again.
        ScopedWakeupFailure failSecond(2);
        EXPECT_TRUE(a.create());
        EXPECT_FALSE(b.create());
        EXPECT_TRUE(c.create());
    }
    // A failed create leaves the object usable for another try.
    EXPECT_TRUE(b.create());
}

TEST(PortNames, ComNumbers)
{
    struct Case {
        const char* name;
        // 0 means "not a COM name", so COM0 can't be told from one. The whole name must fit:
        // "COM1x" gives 0 too.
        int number;
    } cases[] = {{"COM1", 1}, {"com9", 9}, {"COM10", 10}, {"COM20", 20}, {"COM0", 0},
                 {"COM", 0},  {"COMx", 0}, {"COM1x", 0},  {"/dev/ttyS0", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(comPortNumber(c.name), c.number) << c.name;
}

TEST(PortNames, MachineDevicesInGroupOrderAndNumericOrder)
{
    TempDir dir;
    // Empty plain files are enough, since the search goes by name. Names without a number after a
    // known prefix, such as ttyUSBx or console, must be left out, and so must tty0.
    for (const char* name : {"ttyS1", "ttyS0", "ttyS10", "ttyACM0", "ttyUSB10", "ttyUSB2", "tty0", "ttyUSBx",
                             "ttyprintk", "console"})
        dir.write(std::string("dev/") + name, "");
    // ttyS1 has no UART behind it; ttyS10 reports none either way.
    dir.write("sys/ttyS0/type", "4\n");
    dir.write("sys/ttyS1/type", "0\n");
    // USB ports come first, then ACM, then the built-in ones. Within a group the number decides: 2
    // before 10, where sorting as text would put 10 first.
    std::vector<std::string> expected = {dir.file("dev/ttyUSB2"), dir.file("dev/ttyUSB10"), dir.file("dev/ttyACM0"),
                                         dir.file("dev/ttyS0"), dir.file("dev/ttyS10")};
    EXPECT_EQ(machineSerialDevices(dir.file("dev"), dir.file("sys")), expected);
    EXPECT_TRUE(machineSerialDevices(dir.file("nothing"), dir.file("sys")).empty());
}

TEST(PortNames, ConfiguredPortsComeFromDynavorIni)
{
    TempDir dir;
    // The second entry has spaces around its equals sign, which must not end up in the path.
    dir.write("dynavor.ini", "[ports]\nCOM1=/dev/ttyUSB7\nCOM10 = /tmp/sim-pty\n");
    EXPECT_EQ(devicePathForPort("COM1"), "/dev/ttyUSB7");
    EXPECT_EQ(devicePathForPort("COM10"), "/tmp/sim-pty");
    // A name that is already a device path comes back unchanged.
    EXPECT_EQ(devicePathForPort("/dev/pts/4"), "/dev/pts/4");
    // Far beyond any machine's ports and not configured.
    EXPECT_EQ(devicePathForPort("COM999"), "");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The value is copied before setenv can make the pointer invalid.
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    // Empty optional means the variable was not set, so the destructor removes it instead of
    // leaving it set to an empty string.
    std::optional<std::string> m_old;
};

TEST(PortNames, TheEnvironmentMapsAPortForOneRunAheadOfDynavorIni)
{
    TempDir dir;
    dir.write("dynavor.ini", "[ports]\nCOM1=/dev/ttyUSB7\nCOM2=/dev/ttyUSB8\n");
    ScopedEnv com1("DYNAVOR_COM1", "/dev/pts/9");
    ScopedEnv empty("DYNAVOR_COM2", "");
    // The small "com1" still finds DYNAVOR_COM1, and its value wins over the ttyUSB7 in the file.
    EXPECT_EQ(devicePathForPort("com1"), "/dev/pts/9");
    EXPECT_EQ(devicePathForPort("COM2"), "/dev/ttyUSB8") << "an empty variable maps nothing";
    EXPECT_EQ(dir.read("dynavor.ini"), "[ports]\nCOM1=/dev/ttyUSB7\nCOM2=/dev/ttyUSB8\n") << "the file is left alone";
}
