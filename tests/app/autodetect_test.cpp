// The start-up search for the ergometer on COM1..COM20.

#include "app/autodetect.h"
#include "app/pelora.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "ride/dynavorpacket.h"
#include "ride/serial.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

using platform::serial::PseudoTerminal;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

std::vector<uint8_t> packets(int count)
{
    std::vector<uint8_t> out;
    uint8_t plain[9] = {0x80, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < count; ++i) {
        DynavorPacket p = scrambleDynavorPacket(plain);
        out.insert(out.end(), p.bytes, p.bytes + DynavorPacket::kSize);
    }
    return out;
}

// A fake clock that lets the test act while the probe waits.
class HookClock : public platform::sys::FakeClock {
public:
    std::function<void(uint32_t)> onSleep;
    void sleepMs(uint32_t ms) override
    {
        if (onSleep) {
            onSleep(ms);
        }
        FakeClock::sleepMs(ms);
    }
};

struct AutodetectTest : ::testing::Test {
    TempDir dir;
    HookClock clock;
    platform::sys::ScopedClock installed{clock};
    PseudoTerminal ergometer, silent;

    void SetUp() override
    {
        ASSERT_TRUE(ergometer.open() && silent.open());
        g_checkTimeout = 700;
    }
    void TearDown() override { g_checkTimeout = 1000; }

    // COM1..COM20 mapped: the given ports to the two lines, the others to nothing.
    void mapPorts(int ergometerPort, int silentPort)
    {
        std::string ini = "[ports]\n";
        for (int n = 1; n <= kProbePorts; ++n) {
            std::string device = n == ergometerPort ? ergometer.slavePath()
                                 : n == silentPort  ? silent.slavePath()
                                                    : dir.file("none" + std::to_string(n));
            ini += "COM" + std::to_string(n) + "=" + device + "\n";
        }
        dir.write("dynavor.ini", ini);
    }
};

TEST_F(AutodetectTest, OnePassRecordsEveryPort)
{
    mapPorts(4, 2);
    // Ports that open are probed in order: COM2 first, then COM4. While the probe waits on
    // COM4, the ergometer streams and the bytes arrive.
    int probes = 0;
    clock.onSleep = [&](uint32_t ms) {
        if (ms != 700 || ++probes != 2) {
            return;
        }
        uint64_t before = Serial::totalBytesReceived();
        std::vector<uint8_t> stream = packets(4);
        ASSERT_TRUE(ergometer.writeAll(stream.data(), stream.size()));
        ASSERT_TRUE(waitUntil([&] { return Serial::totalBytesReceived() >= before + stream.size(); }));
    };
    std::atomic<bool> stop{false};
    autodetectThread(stop);
    clock.onSleep = nullptr;

    EXPECT_EQ(g_autodetectStatus[0], PORT_OPEN_FAILED);
    EXPECT_EQ(g_autodetectStatus[1], PORT_SILENT);
    EXPECT_EQ(g_autodetectStatus[3], PORT_DEVICE);
    EXPECT_EQ(g_autodetectStatus[19], PORT_OPEN_FAILED);
    EXPECT_EQ(g_autodetectCount, 1);
    // Both ports were closed again.
    Serial again(ergometer.slavePath().c_str(), "38400");
    EXPECT_TRUE(again.isOpen());
}

TEST_F(AutodetectTest, TheThreadStopsBetweenPortsWhenAsked)
{
    mapPorts(0, 1);
    std::atomic<bool> stop{false};
    clock.onSleep = [&](uint32_t ms) {
        if (ms == 700) {
            stop = true; // while COM1 is probed
        }
    };
    for (int32_t& status : g_autodetectStatus) {
        status = 99;
    }
    autodetectThread(stop);
    clock.onSleep = nullptr;
    EXPECT_EQ(g_autodetectStatus[0], PORT_SILENT); // the port in hand is finished
    EXPECT_EQ(g_autodetectStatus[1], 99);          // no further port is tried
}

TEST_F(AutodetectTest, TheEventIsSeenOnceAfterTheThreadFinished)
{
    mapPorts(0, 0);
    startAutodetect();
    ASSERT_NE(g_autodetectEvent, nullptr);
    ASSERT_TRUE(waitUntil([] { return g_autodetectEvent->test(); }));
    EXPECT_FALSE(g_autodetectEvent->test()); // auto-reset
    closeAutodetect();
    EXPECT_EQ(g_autodetectEvent, nullptr);
    for (int32_t status : g_autodetectStatus) {
        EXPECT_EQ(status, PORT_OPEN_FAILED);
    }
    EXPECT_EQ(g_autodetectCount, 0);
}

} // namespace
