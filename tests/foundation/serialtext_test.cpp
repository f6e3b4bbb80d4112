// Text conversations over a serial device, with a pseudo-terminal at the other end of the line
// and the program's clock faked, so waiting for a time costs none.

#include "foundation/logger.h"
#include "foundation/serialtext.h"
#include "platform/serial/device.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using platform::serial::Device;
using platform::serial::OpenResult;
using platform::serial::PseudoTerminal;

namespace {

// Members are built in this order and destroyed in reverse. The clock must come before the
// ScopedClock that refers to it, and the log goes first, while the folder it writes to still
// exists.
struct SerialTextTest : ::testing::Test {
    testsupport::TempDir dir;
    platform::sys::FakeClock clock{1000};
    platform::sys::ScopedClock installed{clock};
    PseudoTerminal line;
    Device port;
    std::unique_ptr<Logger> log;

    void SetUp() override
    {
        ASSERT_TRUE(line.open());
        int error = 0;
        ASSERT_EQ(port.open(line.slavePath(), &error), OpenResult::Ok);
        ASSERT_EQ(port.configure({}, &error), OpenResult::Ok);
        log = std::make_unique<Logger>("modem.log");
    }
    // What the device at the other end sends, once it has reached the port.
    void arrive(const char* text)
    {
        ASSERT_TRUE(line.writeAll(text, std::strlen(text)));
        // Bytes cross the pseudo-terminal on their own time, so a test that read straight away
        // could find the queue short. The count covers the whole queue, so this wait is exact only
        // when nothing was queued before.
        ASSERT_TRUE(testsupport::waitUntil([&] { return port.inputQueued() >= int(std::strlen(text)); }));
    }
    std::string logged()
    {
        // Without the flush, lines still held by the logger could be missing from the text read
        // back.
        log->flush();
        return dir.read("modem.log");
    }
};

TEST_F(SerialTextTest, SendWritesTheWholeTextAndLogsIt)
{
    EXPECT_TRUE(serialSend(log.get(), port, "ATZ\r", true));
    std::vector<uint8_t> got = line.readFor(4, 2000);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ATZ\r");
    EXPECT_NE(logged().find("send:   ATZ\r   (len = 4)"), std::string::npos) << logged();
    // A null log is accepted, and sending an empty text counts as success.
    EXPECT_TRUE(serialSend(nullptr, port, "", false));
}

TEST_F(SerialTextTest, ExpectFindsTheTextOrGivesUpAfterItsTime)
{
    arrive("AT\r\nOK\r\n");
    const uint32_t start = clock.nowMs();
    // The result is 0 when the text was found and 1 when its time ran out.
    EXPECT_EQ(serialExpect(log.get(), "OK", port, 2000), 0);
    EXPECT_EQ(clock.nowMs(), start) << "found at once";
    EXPECT_EQ(serialExpect(log.get(), "CONNECT", port, 2000), 1);
    // The first search cost no time, so the second accounts for the full 2000 ms on the faked
    // clock.
    EXPECT_EQ(clock.nowMs() - start, 2000u);
    const std::string text = logged();
    EXPECT_NE(text.find("expect: \"OK\" found"), std::string::npos) << text;
    EXPECT_NE(text.find("expect: \"CONNECT\" not found within 2000 ms"), std::string::npos) << text;
}

TEST_F(SerialTextTest, FlushTakesInWhatArrivesForItsTime)
{
    arrive("RING\r\n");
    EXPECT_EQ(serialFlush(log.get(), port, 500, true), "RING\r\n");
    // The first flush took all six bytes off the line, so this one waits out its time and returns
    // nothing.
    EXPECT_EQ(serialFlush(log.get(), port, 500, false), "");
    const std::string text = logged();
    EXPECT_NE(text.find("recv:   RING"), std::string::npos) << text;
    EXPECT_NE(text.find("flush:  0 bytes"), std::string::npos) << text;
}

} // namespace
