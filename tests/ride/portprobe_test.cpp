/*
 * Checks how serial ports are probed for an ergometer, from judging a plain byte buffer up to a
 * scan of twenty ports. Pseudo-terminals play the devices, and the [ports] section of dynavor.ini
 * maps each COM number to one of them or to a path in the temp directory. That file has to be
 * written before a ComPortTest is constructed, because the constructor does the whole scan. Sleeps
 * go to a fake clock while bytes still travel in real time, so a test that expects an answer first
 * waits until the bytes are counted.
 */
#include "ride/portprobe.h"

#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "ride/dynavorpacket.h"
#include "ride/serial.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using platform::serial::PseudoTerminal;
using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// Each pair is a run length and a byte value: {1, 0x80}, {9, 0x01}, {1, 0x85} gives eleven bytes
// whose top bit is set at index 0 and index 10 only.
std::vector<uint8_t> bytesOf(std::initializer_list<std::pair<int, uint8_t>> runs)
{
    std::vector<uint8_t> out;
    for (auto [count, value] : runs) out.insert(out.end(), size_t(count), value);
    return out;
}

// The packets follow each other with nothing between them, so their sync bytes recur at the
// regular distance the probe looks for.
std::vector<uint8_t> packets(int count)
{
    std::vector<uint8_t> out;
    uint8_t plain[9] = {0x80, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < count; ++i) {
        DynavorPacket w = scrambleDynavorPacket(plain);
        out.insert(out.end(), w.bytes, w.bytes + DynavorPacket::kSize);
    }
    return out;
}

// A fake clock that lets the test act while the code under test sleeps.
class HookClock : public FakeClock {
public:
    // Runs with the length of the sleep before the base clock handles it. While it is empty, the
    // clock behaves as a plain FakeClock.
    std::function<void(uint32_t)> onSleep;
    void sleepMs(uint32_t ms) override
    {
        if (onSleep) onSleep(ms);
        FakeClock::sleepMs(ms);
    }
};

} // namespace

// A byte with its top bit set is a sync byte, and an answer needs one exactly 10 places after the
// previous one. The start of the buffer counts like a sync byte at index 0, so ten plain bytes and
// a sync at index 10 pass while nine do not. In the short gap case the syncs are at 0, 5 and 15:
// the first distance is 5, the second 10, hence true.
TEST(ProbeAnswers, LooksOnlyAtTheSyncBits)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool answer;
    } cases[] = {
        {"nothing", {}, false},
        {"two sync bytes 10 apart", bytesOf({{1, 0x80}, {9, 0x01}, {1, 0x85}}), true},
        {"one packet only", bytesOf({{1, 0x80}, {9, 0x01}}), false},
        {"sync bytes 9 apart", bytesOf({{1, 0x80}, {8, 0x01}, {1, 0x80}}), false},
        {"sync bytes 11 apart", bytesOf({{1, 0x80}, {10, 0x01}, {1, 0x80}}), false},
        {"nine bytes, then sync", bytesOf({{9, 0x01}, {1, 0x80}}), false},
        {"ten bytes, then sync", bytesOf({{10, 0x01}, {1, 0x80}}), true},
        {"63 bytes, one sync at the start", bytesOf({{1, 0x80}, {62, 0x7F}}), false},
        {"63 bytes, one sync in the middle", bytesOf({{30, 0x7F}, {1, 0xFF}, {32, 0x7F}}), false},
        {"a short gap resets the count", bytesOf({{1, 0x80}, {4, 0x01}, {1, 0x80}, {9, 0x01}, {1, 0x80}}), true},
        {"real packets", packets(3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(probeAnswers(c.bytes.data(), int(c.bytes.size())), c.answer) << c.what;
}

// A status outside the known ones still gives a line, with its number in it, as 9 shows.
TEST(PortStatusText, OneLinePerStatus)
{
    struct Case {
        int status;
        const char* text;
    } cases[] = {{PORT_EXISTS, "COM7 Exists"},         {PORT_NOT_FOUND, "COM7 Not Found"},
                 {PORT_ACCESS_DENIED, "COM7 Access Denied"}, {PORT_ERROR, "COM7 Error"},
                 {PORT_MODEM, "COM7 = Modem"},        {PORT_KADRIX, "COM7 = Kadrix"},
                 {PORT_DYNAVOR, "COM7 = Dynavor"},    {9, "FIX ME (9)"}};
    for (const Case& c : cases) EXPECT_EQ(portStatusText(7, c.status), c.text);
}

TEST(ProbeDynavor, SendsLoadZeroAndJudgesTheReply)
{
    TempDir dir;
    FakeClock clock;
    ScopedClock installed(clock);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    Serial port(pty.slavePath().c_str(), "38400");

    // Silent line: no answer, and the probe waited its time.
    uint64_t slept = clock.sleptMs();
    EXPECT_FALSE(probeDynavor(port, 500));
    // Taken as a difference, since opening the port has already slept on the same clock.
    EXPECT_EQ(clock.sleptMs() - slept, 500u);
    // Read at the far end of the line: the request goes out as 0x80 and two zero bytes even though
    // nothing answers.
    EXPECT_EQ(pty.readFor(3, 2000), (std::vector<uint8_t>{0x80, 0x00, 0x00}));

    std::vector<uint8_t> reply = packets(3);
    ASSERT_TRUE(pty.writeAll(reply.data(), reply.size()));
    // The probe's own wait takes no real time here, so the whole reply has to be in before the
    // probe is called.
    ASSERT_TRUE(waitUntil([&] { return port.bytesReceived() == reply.size(); }));
    EXPECT_TRUE(probeDynavor(port, 500));
}

TEST(ComPortTest, WithoutShowingItTriesEveryPortAndShowsNoWindow)
{
    TempDir dir;
    FakeClock clock;
    ScopedClock installed(clock);
    std::string ini = "[ports]\n";
    // Every port from 1 to 20 gets an entry, so the outcome depends on this file and not on the
    // devices of the machine.
    for (int n = 1; n <= 20; ++n) ini += "COM" + std::to_string(n) + "=" + dir.file("missing") + "\n";
    dir.write("dynavor.ini", ini);
    platform::ui::ScriptedDialogs dialogs;
    dialogs.install();
    ComPortTest test(false, 500);
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(test.status(1), PORT_NOT_FOUND);
    EXPECT_EQ(test.status(20), PORT_NOT_FOUND);
    // Port numbers start at 1, which leaves 0 to mean that none was found.
    EXPECT_EQ(test.firstDynavorPort(), 0);
}

// A box that fails as it is shown.
struct FailingBoxes : platform::ui::MessageBoxService {
    platform::ui::Answer show(const platform::ui::MessageBoxRequest&) override { throw std::runtime_error("no box"); }
};

TEST(ComPortTest, AFailureWhileShowingTheProgressLeavesNoWorkerRunning)
{
    TempDir dir;
    FakeClock clock;
    ScopedClock installed(clock);
    PseudoTerminal busy;
    ASSERT_TRUE(busy.open());
    std::string ini = "[ports]\nCOM1=" + busy.slavePath() + "\n";
    for (int n = 2; n <= 20; ++n) ini += "COM" + std::to_string(n) + "=" + dir.file("missing") + "\n";
    dir.write("dynavor.ini", ini);
    // Holding the device open is what makes COM1 answer with access denied, and that leads to the
    // box that throws.
    Serial inUse(busy.slavePath().c_str(), "38400");
    platform::ui::ScriptedDialogs dialogs;
    dialogs.install();
    FailingBoxes failing;
    platform::ui::MessageBoxService* previous = platform::ui::setMessageBoxService(&failing);
    // The exception comes out of the constructor, so the caller has no object left through which
    // to stop the work: it must have ended by the time this is caught.
    EXPECT_THROW(ComPortTest(true, 500), std::runtime_error);
    // The service is a local object, so the previous one goes back before it is destroyed.
    // EXPECT_THROW lets the test continue on a mismatch, so this line is still reached.
    platform::ui::setMessageBoxService(previous);
}

TEST(ComPortTest, ListsWhatItFindsOnEachPort)
{
    TempDir dir;
    HookClock clock;
    ScopedClock installed(clock);
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    // The progress dialog gets no input and has to end by itself; the results dialog gets one
    // close.
    platform::ui::ScriptedDialogs dialogs{{}, {platform::ui::DialogInput::close()}};
    dialogs.install();

    PseudoTerminal ergometer, silent, busy;
    ASSERT_TRUE(ergometer.open() && silent.open() && busy.open());
    std::string ini = "[ports]\nCOM1=" + ergometer.slavePath() + "\nCOM2=" + silent.slavePath() +
                      "\nCOM3=" + busy.slavePath() + "\nCOM5=" + dir.write("not-a-tty", "") + "\n";
    for (int n : {4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        ini += "COM" + std::to_string(n) + "=" + dir.file("missing" + std::to_string(n)) + "\n";
    dir.write("dynavor.ini", ini);
    Serial inUse(busy.slavePath().c_str(), "38400");

    // COM1 is the first port to open: its ergometer streams once the port is set up, and the
    // probe's wait lasts until those bytes are in.
    bool streamed = false;
    uint64_t target = 0;
    clock.onSleep = [&](uint32_t ms) {
        // The hook tells the waits apart by length: 1000 ms belongs to setting up a port, 500 ms
        // is the probe time given to ComPortTest below.
        if (ms == 1000 && !streamed) {
            std::vector<uint8_t> stream = packets(4);
            // Worked out before the write, as bytes that arrived in between would otherwise be
            // counted twice and the target never reached. The total covers all ports.
            target = Serial::totalBytesReceived() + stream.size();
            ASSERT_TRUE(ergometer.writeAll(stream.data(), stream.size()));
            streamed = true;
        } else if (ms == 500 && target != 0) {
            // A failed ASSERT leaves only this lambda, and the scan goes on. Clearing the target
            // afterwards keeps the later probes from waiting here.
            ASSERT_TRUE(waitUntil([&] { return Serial::totalBytesReceived() >= target; }));
            target = 0;
        }
    };

    ComPortTest test(true, 500);
    clock.onSleep = nullptr;

    EXPECT_EQ(test.status(1), PORT_DYNAVOR);
    EXPECT_EQ(test.firstDynavorPort(), 1);
    EXPECT_EQ(test.status(2), PORT_EXISTS);
    EXPECT_EQ(test.status(3), PORT_ACCESS_DENIED);
    EXPECT_EQ(test.status(4), PORT_NOT_FOUND);
    EXPECT_EQ(test.status(5), PORT_EXISTS); // opens, but cannot be set up: counted as existing
    EXPECT_EQ(test.status(20), PORT_NOT_FOUND);
    std::vector<std::string> lines = test.resultLines();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "COM1 = Dynavor");
    EXPECT_EQ(lines[1], "COM2 Exists");
    EXPECT_EQ(lines[2], "COM3 Access Denied");
    EXPECT_EQ(lines[19], "COM20 Not Found");
    EXPECT_EQ(test.statusLine(), "checking com20");

    // Only the busy port raises a box; the missing ones and the one that cannot be set up are just
    // listed.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Access Denied On Second Pass, Port 3");
    EXPECT_EQ(boxes.shown()[0].caption, " Notice");
    EXPECT_EQ(boxes.shown()[0].icon, platform::ui::Icon::Warning);

    // The progress and the results on screen.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.shown()[0].title, "Status");
    EXPECT_EQ(dialogs.shown()[0].result, 1); // it went when the work was done
    EXPECT_EQ(dialogs.shown()[0].controls[0].text.rfind("checking com", 0), 0u) << dialogs.shown()[0].controls[0].text;
    EXPECT_EQ(dialogs.shown()[1].title, "Results");
    const platform::ui::Control& list = dialogs.shown()[1].controls.back();
    EXPECT_EQ(list.items, lines);
    EXPECT_TRUE(dialogs.shown()[1].refused.empty()); // closed with its close box

    // Every port it opened was closed again.
    Serial again(silent.slavePath().c_str(), "38400");
    // A device still held would refuse a second open, as COM3 did.
    EXPECT_TRUE(again.isOpen());
}
