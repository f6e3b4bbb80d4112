#include "ride/serial.h"

#include "foundation/logger.h"
#include "platform/serial/device.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/sys/console.h"
#include "platform/sys/oserror.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include <sys/ioctl.h>
#include <unistd.h>

using platform::serial::PseudoTerminal;
using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// A pseudo-terminal playing the device, a fake clock so opening and closing do not sleep, and a
// fresh folder for logs and settings.
class SerialPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.open()); }

    int openStatus(const std::string& port, const char* parity = "N")
    {
        Serial s;
        return s.Open(port.c_str(), "38400", parity, 8, 1, false);
    }

    TempDir dir;
    FakeClock clock{1000};
    ScopedClock installed{clock};
    PseudoTerminal pty;
};

std::vector<uint8_t> readAll(Serial& s)
{
    std::vector<uint8_t> out;
    uint8_t buffer[Serial::kRingSize];
    int n;
    while ((n = s.read(buffer, Serial::kRingSize)) > 0) out.insert(out.end(), buffer, buffer + n);
    return out;
}

} // namespace

TEST_F(SerialPty, OpenFailuresGiveTheirStatus)
{
    EXPECT_EQ(openStatus(dir.file("no-such-device")), SERIAL_NOT_FOUND);
    EXPECT_EQ(openStatus("COM999"), SERIAL_NOT_FOUND); // no such device on the machine
    EXPECT_EQ(openStatus(pty.slavePath(), "Q"), SERIAL_DCB_ERROR);
    EXPECT_EQ(openStatus(dir.write("plain-file", "")), SERIAL_COMMSTATE_ERROR);
    {
        Serial first(pty.slavePath().c_str(), "38400");
        EXPECT_TRUE(first.isOpen());
        EXPECT_EQ(openStatus(pty.slavePath()), SERIAL_ACCESS_DENIED); // even to root
    }
    // Nothing stayed open after the failures above.
    EXPECT_EQ(openStatus(pty.slavePath()), SERIAL_OK);
}

TEST_F(SerialPty, ConstructorsThrowTheStatus)
{
    try {
        Serial s(dir.file("missing").c_str(), "38400");
        FAIL() << "opened a missing device";
    } catch (int status) {
        EXPECT_EQ(status, SERIAL_NOT_FOUND);
    }
    try {
        Serial s(pty.slavePath().c_str(), "38400", "X", 8, 1, false, nullptr);
        FAIL() << "accepted parity X";
    } catch (int status) {
        EXPECT_EQ(status, SERIAL_DCB_ERROR);
    }
}

TEST_F(SerialPty, ComNamesOpenTheDeviceSetInDynavorIni)
{
    dir.write("dynavor.ini", "[ports]\nCOM10=" + pty.slavePath() + "\n");
    Serial s("COM10", "38400");
    EXPECT_EQ(s.portNumber(), 10);
    EXPECT_EQ(s.portName(), "COM10");
    EXPECT_EQ(s.devicePath(), pty.slavePath());
}

TEST_F(SerialPty, ShowErrorsPutsTheSystemTextInABox)
{
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    Serial s;
    EXPECT_EQ(s.Open(dir.file("missing").c_str(), "38400", "N", 8, 1, true), SERIAL_NOT_FOUND);
    ASSERT_EQ(boxes.count(), 1u);
    auto box = boxes.shown()[0];
    EXPECT_EQ(box.caption, "Serial Port Error");
    EXPECT_EQ(box.text, platform::sys::errorText(ENOENT));
    EXPECT_EQ(box.icon, platform::ui::Icon::Warning);
    EXPECT_EQ(s.Open(dir.file("missing").c_str(), "38400", "N", 8, 1, false), SERIAL_NOT_FOUND);
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(SerialPty, FailuresAfterTheDeviceIsOpenCloseItAgain)
{
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        {
            platform::serial::ScopedWakeupFailure fail(nth);
            Serial s;
            EXPECT_EQ(s.Open(pty.slavePath().c_str(), "38400", "N", 8, 1, false),
                      nth == 1 ? SERIAL_EVENT_ERROR_1 : SERIAL_EVENT_ERROR_2);
            EXPECT_FALSE(s.isOpen());
            EXPECT_FALSE(s.workersRunning());
            // Were the device still open, a second open would be refused.
            EXPECT_EQ(openStatus(pty.slavePath()), SERIAL_OK);
        }
    }
}

TEST_F(SerialPty, WrittenBytesArriveInOrder)
{
    Serial s(pty.slavePath().c_str(), "38400");
    const uint8_t bytes[] = {0x80, 0x3F, 0x0F};
    ASSERT_TRUE(s.write(bytes, 3));
    EXPECT_EQ(pty.readFor(3, 5000), std::vector<uint8_t>(bytes, bytes + 3));
    ASSERT_TRUE(waitUntil([&] { return s.bytesSent() == 3; }));
    // Again, after the transmitter went back to waiting.
    ASSERT_TRUE(waitUntil([&] { return s.txQueued() == 0; }));
    const uint8_t more[] = {0x01, 0x02, 0x03, 0x04};
    s.write(more, 4);
    EXPECT_EQ(pty.readFor(4, 5000), std::vector<uint8_t>(more, more + 4));
}

TEST_F(SerialPty, ReadTakesWhatArrived)
{
    Serial s(pty.slavePath().c_str(), "38400");
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(pty.writeAll(bytes, 5));
    ASSERT_TRUE(waitUntil([&] { return s.bytesReceived() == 5; }));
    uint8_t buffer[1024];
    ASSERT_EQ(s.read(buffer, 1024), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), std::vector<uint8_t>(bytes, bytes + 5));
    EXPECT_EQ(s.read(buffer, 1024), 0);
}

TEST_F(SerialPty, AFullReceiveRingDropsNewBytesAndCountsThem)
{
    Serial s(pty.slavePath().c_str(), "38400");
    std::vector<uint8_t> sent(1100);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i % 251);
    ASSERT_TRUE(pty.writeAll(sent.data(), sent.size()));
    ASSERT_TRUE(waitUntil([&] { return s.bytesReceived() + s.rxDropped() == 1100; }));
    EXPECT_EQ(s.rxDropped(), 77u);
    // The oldest bytes are intact and in order.
    std::vector<uint8_t> got = readAll(s);
    EXPECT_EQ(got, std::vector<uint8_t>(sent.begin(), sent.begin() + 1023));
    EXPECT_EQ(s.maxRxFill(), 1023);
}

TEST_F(SerialPty, AFullTransmitRingDropsNewBytesAndCountsThem)
{
    Serial s(pty.slavePath().c_str(), "38400");
    s.close(1); // a closed port takes nothing
    uint8_t b = 1;
    EXPECT_FALSE(s.write(&b, 1));

    Serial t(pty.slavePath().c_str(), "38400");
    ASSERT_TRUE(waitUntil([&] { return t.txWaiting(); }));
    std::vector<uint8_t> many(1500, 0x55);
    // appendByte does not wake the transmitter, so the ring fills.
    for (uint8_t c : many) t.appendByte(c);
    EXPECT_EQ(t.txQueued(), 1023);
    EXPECT_EQ(t.txDropped(), 1500u - 1023u);
}

TEST_F(SerialPty, FlushEmptiesBothRingsWhileBytesArrive)
{
    Serial s(pty.slavePath().c_str(), "38400");

    // Receive side: a device streams a counting pattern (modulo 100) in small bursts, and is
    // stopped before the flush, so nothing new arrives after it; what was on its way is either in
    // the driver, which the flush empties, or the one chunk the receiver had read, which may
    // still land. It sends fewer bytes than the ring holds, so none are dropped while the test
    // does not read.
    std::atomic<bool> stop{false};
    std::thread device([&] {
        uint8_t v = 0;
        for (size_t sent = 0; !stop && sent < 900; sent += 16) {
            uint8_t chunk[16];
            for (uint8_t& b : chunk) {
                b = v;
                v = uint8_t((v + 1) % 100);
            }
            if (!pty.writeAll(chunk, sizeof chunk)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    bool queued = waitUntil([&] { return s.rxQueued() >= 300; });
    stop = true;
    device.join();
    ASSERT_TRUE(queued);
    s.flush();
    EXPECT_LE(s.rxQueued(), 128);
    EXPECT_EQ(s.rxDropped(), 0u);

    // Then the test plays the device itself, with the first pattern's leftovers still in the
    // receiver's hands: bursts of a second pattern (from 128 on, to tell its bytes from the first
    // ones), each waited for before the next so the ring never fills, and one flush with a burst
    // just sent. On the transmit side, bytes queued before that flush are either sent already or
    // dropped, never mixed into what follows.
    std::vector<uint8_t> before(600);
    for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(0x80 | (i % 100));
    const uint8_t after[] = {'X', 'Y', 'Z'};
    std::vector<uint8_t> received;
    uint8_t v = 0, lastSent = 0;
    for (int i = 0; i < 40; ++i) {
        uint8_t burst[64];
        for (uint8_t& b : burst) {
            b = uint8_t(128 + v);
            v = uint8_t((v + 1) % 100);
        }
        lastSent = burst[sizeof burst - 1];
        uint32_t arrived = s.bytesReceived();
        ASSERT_TRUE(pty.writeAll(burst, sizeof burst));
        if (i == 20) {
            s.write(before.data(), int(before.size()));
            s.flush();
            s.write(after, 3);
        } else {
            ASSERT_TRUE(waitUntil([&] { return s.bytesReceived() - arrived >= sizeof burst; }));
        }
        std::vector<uint8_t> got = readAll(s);
        received.insert(received.end(), got.begin(), got.end());
    }
    ASSERT_TRUE(waitUntil([&] {
        std::vector<uint8_t> got = readAll(s);
        received.insert(received.end(), got.begin(), got.end());
        return !received.empty() && received.back() == lastSent;
    }));
    EXPECT_EQ(s.rxDropped(), 0u);
    // At most the chunk of the first pattern the receiver held comes first. The second runs on
    // with at most one gap: the bytes the flush dropped.
    auto second = std::find_if(received.begin(), received.end(), [](uint8_t b) { return b >= 128; });
    EXPECT_LE(second - received.begin(), 128);
    EXPECT_TRUE(std::all_of(second, received.end(), [](uint8_t b) { return b >= 128; }));
    int gaps = 0;
    for (auto i = second + 1; i < received.end(); ++i)
        if (*i - 128 != (*(i - 1) - 128 + 1) % 100) ++gaps;
    EXPECT_LE(gaps, 1);
    EXPECT_GE(received.end() - second, 19 * 64); // the bursts after the flush, at least

    std::vector<uint8_t> line;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<uint8_t> got = pty.readAvailable();
        line.insert(line.end(), got.begin(), got.end());
        return !line.empty() && line.back() == 'Z';
    }));
    ASSERT_GE(line.size(), 3u);
    size_t sentBefore = line.size() - 3;
    EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + long(sentBefore)),
              std::vector<uint8_t>(before.begin(), before.begin() + long(sentBefore)));
    EXPECT_EQ(std::vector<uint8_t>(line.end() - 3, line.end()), std::vector<uint8_t>(after, after + 3));
}

TEST_F(SerialPty, CloseJoinsBothWorkersAndIsHarmlessTwice)
{
    Serial s(pty.slavePath().c_str(), "38400");
    EXPECT_TRUE(s.workersRunning());
    s.setCloseDelay(0);
    uint64_t slept = clock.sleptMs();
    s.close(1);
    EXPECT_EQ(clock.sleptMs(), slept); // a close delay of 0 does not wait
    EXPECT_FALSE(s.workersRunning());
    EXPECT_FALSE(s.isOpen());
    s.close(1);
    EXPECT_FALSE(s.isOpen());
    // The device is free again at once.
    EXPECT_EQ(openStatus(pty.slavePath()), SERIAL_OK);
}

TEST_F(SerialPty, OpeningSleepsItsTimesClosingOnlyUntilTheQueueIsOut)
{
    uint64_t before = clock.sleptMs();
    {
        Serial s(pty.slavePath().c_str(), "38400");
        EXPECT_EQ(clock.sleptMs() - before, 1100u);
        const uint8_t command[] = {0x80, 0x3F, 0x0F};
        ASSERT_TRUE(s.write(command, 3));
        EXPECT_EQ(pty.readFor(3, 2000), (std::vector<uint8_t>{0x80, 0x3F, 0x0F}));
        before = clock.sleptMs();
    }
    // Everything queued had gone out: closing waited for nothing.
    EXPECT_EQ(clock.sleptMs() - before, 0u);

}

TEST_F(SerialPty, OpeningsWaitsAreCutShortWhenCancelled)
{
    std::atomic<bool> cancel{true};
    Serial s;
    s.setWaitCancel(&cancel);
    uint64_t before = clock.sleptMs();
    EXPECT_EQ(s.Open(pty.slavePath().c_str(), "38400", "N", 8, 1, false), SERIAL_OK);
    EXPECT_EQ(clock.sleptMs() - before, 0u);
    s.setWaitCancel(nullptr);
}

TEST_F(SerialPty, CloseEndsTheWorkersAfterAHangUp)
{
    Serial s(pty.slavePath().c_str(), "38400");
    s.setCloseDelay(0);
    const uint8_t bytes[] = {1, 2, 3};
    s.write(bytes, 3);
    pty.close();
    uint8_t more[] = {4, 5, 6};
    s.write(more, 3);
    s.close(1);
    EXPECT_FALSE(s.workersRunning());
}

TEST_F(SerialPty, WorkerLinesReachTheLogOnTheCallersThread)
{
    {
        Logger log("port.log");
        {
            Serial s(pty.slavePath().c_str(), "38400", "N", 8, 1, false, &log);
            s.setCloseDelay(0);
        }
        log.close();
    }
    std::string text = dir.read("port.log");
    for (const char* line : {"   ok1\n", "   ok2, status = 0\n", "Open(): returning TRUE\n", "\nstarting receiver thread\n",
                             "rxthread awakened by rxThreadExitEvent\n", "   closing handle()\n", "   finished close()\n",
                             "   Com0 destructor 3\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(SerialPty, TextHelpers)
{
    Serial s(pty.slavePath().c_str(), "38400");
    ASSERT_TRUE(s.sendText("AT\r"));
    EXPECT_EQ(pty.readFor(3, 5000), (std::vector<uint8_t>{'A', 'T', '\r'}));

    const char reply[] = "noise OK\r\n";
    ASSERT_TRUE(pty.writeAll(reply, sizeof reply - 1));
    ASSERT_TRUE(waitUntil([&] { return s.bytesReceived() == sizeof reply - 1; }));
    EXPECT_TRUE(s.waitForText("OK", 100));
    uint32_t start = platform::sys::nowMs();
    EXPECT_FALSE(s.waitForText("NEVER", 50));
    EXPECT_GE(platform::sys::nowMs() - start, 50u);

    EXPECT_EQ(Serial::lineErrorText(0), std::string());
    EXPECT_EQ(Serial::lineErrorText(Serial::kLineBreak | Serial::kLineFrame), std::string("Frame Error"));
    EXPECT_EQ(Serial::lineErrorText(Serial::kLineParity | Serial::kLineBreak), std::string("RX Parity Error"));
    EXPECT_EQ(s.lineErrorFlags(), 0); // a pseudo-terminal has no line errors
}

TEST_F(SerialPty, ConsoleCaptureWritesWhatArrivesUntilEscOrTheConsoleEnds)
{
    Serial s(pty.slavePath().c_str(), "38400");
    std::string sent;
    for (int n = 0; n < 600; ++n) sent += static_cast<char>(n * 7); // every kind of byte, NUL too
    int console[2];
    ASSERT_EQ(::pipe(console), 0);
    auto consumed = [&](size_t count) {
        return waitUntil([&] { return s.bytesReceived() == count && s.rxQueued() == 0; });
    };
    auto keyTaken = [&] {
        return waitUntil([&] {
            int waiting = 0;
            return ::ioctl(console[0], FIONREAD, &waiting) == 0 && waiting == 0;
        });
    };

    long captured = -2;
    std::thread capture([&] {
        platform::sys::ConsoleKeys keys(console[0]);
        captured = s.captureToFile(keys);
    });
    // Expectations only until the join: the capture thread must be joined whatever happens.
    EXPECT_TRUE(pty.writeAll(sent.data(), 300));
    EXPECT_TRUE(consumed(300));
    EXPECT_EQ(::write(console[1], "q", 1), 1); // another key: the capture goes on
    EXPECT_TRUE(keyTaken());
    EXPECT_TRUE(pty.writeAll(sent.data() + 300, 300));
    EXPECT_TRUE(consumed(600));
    EXPECT_EQ(::write(console[1], "\x1b", 1), 1);
    capture.join();
    EXPECT_EQ(captured, long(sent.size()));
    EXPECT_EQ(dir.read("ht.txt"), sent);

    ::close(console[1]); // the console's input ends: so does a capture
    platform::sys::ConsoleKeys ended(console[0]);
    EXPECT_EQ(s.captureToFile(ended, "quiet.txt"), 0);
    EXPECT_TRUE(dir.exists("quiet.txt"));
    EXPECT_TRUE(ended.ended());
    EXPECT_EQ(s.captureToFile(ended, "no/such/folder/x.txt"), -1);
    s.close(0);
    EXPECT_EQ(s.captureToFile(ended, "closed.txt"), -1);
    EXPECT_FALSE(dir.exists("closed.txt"));
    ::close(console[0]);
}
