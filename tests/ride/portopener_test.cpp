#include "ride/portopener.h"

#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavorrtd.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using platform::serial::PseudoTerminal;
using platform::sys::Stopwatch;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// Waits for the opener's result.
bool result(PortOpener& opener, std::unique_ptr<Serial>& port, int& status)
{
    return waitUntil([&] { return opener.take(port, status); });
}

} // namespace

// The opener runs on the real clock: its waits are what keeps them off the caller's thread.
TEST(PortOpener, OpensOnItsWorkerAndHandsThePortOver)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    PortOpener opener(pty.slavePath(), "38400");
    std::unique_ptr<Serial> port;
    int status = -1;
    EXPECT_FALSE(opener.take(port, status)) << "nothing before it was started";

    Stopwatch caller;
    opener.start();
    EXPECT_LT(caller.elapsedMs(), 100.0) << "the device's waits are not the caller's";
    EXPECT_TRUE(opener.pending());
    ASSERT_TRUE(result(opener, port, status));
    EXPECT_GE(caller.elapsedMs(), 1100.0) << "the device still had its 100 ms and 1000 ms";
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(status, SERIAL_OK);
    EXPECT_TRUE(port->isOpen());
    EXPECT_FALSE(opener.pending());
    EXPECT_FALSE(opener.take(port, status)) << "a result is taken once";

    // The port works as one opened on the caller's thread.
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(pty.writeAll(bytes, 3));
    ASSERT_TRUE(waitUntil([&] { return port->rxQueued() == 3; }));
}

TEST(PortOpener, AMissingDeviceIsTold)
{
    TempDir dir;
    PortOpener opener(dir.file("no-such-device"), "38400");
    opener.start();
    std::unique_ptr<Serial> port;
    int status = -1;
    ASSERT_TRUE(result(opener, port, status));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(status, SERIAL_NOT_FOUND);
}

TEST(PortOpener, GoingAwayCutsItsWaitsShort)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    for (uint32_t delay : {0u, 60000u}) {
        SCOPED_TRACE(delay);
        Stopwatch gone;
        {
            PortOpener opener(pty.slavePath(), "38400");
            opener.start(delay);
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // inside its waits
        }
        EXPECT_LT(gone.elapsedMs(), 600.0);
        // A port it opened meanwhile was closed: the device is free again.
        PortOpener again(pty.slavePath(), "38400");
        again.start();
        std::unique_ptr<Serial> port;
        int status = -1;
        ASSERT_TRUE(result(again, port, status));
        EXPECT_EQ(status, SERIAL_OK);
    }
}

// The link on a device name that moves: a symbolic link to a pseudo-terminal, as a simulator
// started again provides. When the line hangs up, the link gives the port up and opens the name
// again until it answers.
TEST(PortOpener, TheLinkOpensAHungUpPortAgainWhenItIsBack)
{
    TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    const std::string name = dir.file("ergometer");
    auto first = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(first->open());
    ASSERT_EQ(::symlink(first->slavePath().c_str(), name.c_str()), 0);

    dynavorRTD link(7, nullptr, name.c_str(), "38400", nullptr, false, nullptr, 0.0f, nullptr, "ds.log", 0, nullptr,
                    true);
    EXPECT_EQ(link.serial(), nullptr);
    EXPECT_EQ(link.portState(), dynavorRTD::PortState::Opening);
    ASSERT_TRUE(waitUntil([&] {
        link.update(-1);
        return link.portState() == dynavorRTD::PortState::Open;
    }));
    ASSERT_NE(link.serial(), nullptr);

    // Unplugged: the other end goes, and the name leads nowhere for a while.
    first.reset();
    ::unlink(name.c_str());
    ASSERT_TRUE(waitUntil([&] {
        link.update(-1);
        return link.portState() == dynavorRTD::PortState::Reopening;
    }));
    EXPECT_EQ(link.serial(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // an attempt or two fail
    link.update(-1);
    EXPECT_EQ(link.portState(), dynavorRTD::PortState::Reopening);

    PseudoTerminal second;
    ASSERT_TRUE(second.open());
    ASSERT_EQ(::symlink(second.slavePath().c_str(), name.c_str()), 0);
    ASSERT_TRUE(waitUntil([&] {
        link.update(-1);
        return link.portState() == dynavorRTD::PortState::Open;
    }));
    EXPECT_EQ(link.reopens(), 1u);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST(PortOpener, TheLinkSaysWhenItsPortDidNotOpenOnItsTick)
{
    TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    const std::string name = dir.file("nothing");
    dynavorRTD link(7, nullptr, name.c_str(), "38400", nullptr, false, nullptr, 0.0f, nullptr, "ds.log", 0, nullptr,
                    true);
    EXPECT_EQ(boxes.count(), 0u) << "not while it is being opened";
    ASSERT_TRUE(waitUntil([&] {
        link.update(-1);
        return link.portState() == dynavorRTD::PortState::Failed;
    }));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Can't open " + name);
    EXPECT_EQ(link.update(-1), 1);
    EXPECT_EQ(link.sendLoad(false), 0);
    EXPECT_EQ(boxes.count(), 1u) << "said once";
}
