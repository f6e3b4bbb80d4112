/*
 * Drives the link over a pseudo terminal, with the test playing the ergometer and a recording
 * decoder standing at the far end. Bytes written to the terminal are received by the port, framed
 * and checked by the link, and handed on one packet at a time by update(), while load commands
 * travel the other way. Reception happens in real time, so a test must wait for the bytes before
 * it drains them. The silence timeout and the command pacing follow the fake clock and move only
 * when a test advances it.
 */
#include "ride/dynavorrtd.h"

#include "foundation/logger.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <random>

using platform::serial::PseudoTerminal;
using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using testsupport::TempDir;
using testsupport::waitUntil;

namespace {

// Stands for the packet decoder and brake controller: records what the link hands it.
struct RecordingDecoder : PacketDecoder {
    // Holds intact packets only; a damaged one leaves no more than its L in the order string.
    std::vector<DynavorPacket> packets;
    std::string order; // P for each packet, L for each damaged one, in the order handed on
    uint16_t command = 0;
    bool brakeStop = false;
    // A new link pauses its decoder once during construction, so pauses is already 1 before a test
    // calls pause().
    int resets = 0, starts = 0, pauses = 0, resumes = 0;

    void Decode(const DynavorPacket& p) override
    {
        packets.push_back(p);
        order += 'P';
    }
    void DecodeLost() override { order += 'L'; }
    uint16_t Command() const override { return command; }
    void SetBrakeStop(bool on) override { brakeStop = on; }
    void Reset() override { ++resets; }
    void Start() override { ++starts; }
    void Pause() override { ++pauses; }
    void Resume() override { ++resumes; }
};

// Only the first byte has its top bit set, the rest being masked to seven bits, so it alone marks
// the start. Packet 3 begins 0x83, then (15 + 11) = 26. The content depends on i, which lets a
// test tell neighbours apart, but it repeats every 128 packets. Keys are stored unmasked, so
// callers must keep them below 0x80.
std::array<uint8_t, 9> plainPacket(int i, uint8_t keys = 0)
{
    std::array<uint8_t, 9> p;
    p[0] = uint8_t(0x80 | (i & 0x0F));
    for (int k = 1; k < 8; ++k) p[k] = uint8_t((i * 5 + k * 11) & 0x7F);
    p[8] = keys;
    return p;
}

std::vector<uint8_t> wire(int first, int count, uint8_t keys = 0)
{
    std::vector<uint8_t> out;
    for (int i = first; i < first + count; ++i) {
        // The temporary array lives until the end of this statement, long enough for the call to
        // read it. The nine plain bytes become ten on the wire, the last being the checksum.
        DynavorPacket w = scrambleDynavorPacket(plainPacket(i, keys).data());
        out.insert(out.end(), w.bytes, w.bytes + DynavorPacket::kSize);
    }
    return out;
}

class Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        boxes.install();
        ASSERT_TRUE(pty.open());
    }

    std::unique_ptr<dynavorRTD> makeLink(const std::string& port)
    {
        auto decoder = std::make_unique<RecordingDecoder>();
        // Taken before the decoder is moved into the link. The link owns it from then on, so dec
        // must not be used once the link is destroyed.
        dec = decoder.get();
        auto link = std::make_unique<dynavorRTD>(7, nullptr, port.c_str(), "38400", nullptr, false, nullptr, 0.0f,
                                                 nullptr, "ds.log", 0, std::move(decoder));
        link->setCloseDelay(0);
        return link;
    }

    // Sends bytes as the ergometer and waits until the port has them.
    void arrive(dynavorRTD& link, const std::vector<uint8_t>& bytes)
    {
        // The counter is cumulative, so it is read before writing and the wait is for the
        // difference. Counting bytes rather than packets also lets a test send part of a packet.
        uint32_t before = link.serial()->bytesReceived();
        ASSERT_TRUE(pty.writeAll(bytes.data(), bytes.size()));
        ASSERT_TRUE(waitUntil([&] { return link.serial()->bytesReceived() >= before + bytes.size(); }));
    }

    // update() returns 0 for each packet it hands on, intact or damaged, and 1 when none is left,
    // so the result counts both kinds.
    int drain(dynavorRTD& link)
    {
        int n = 0;
        while (link.update(-1) == 0) ++n;
        return n;
    }

    TempDir dir;
    FakeClock clock{100000};
    ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    PseudoTerminal pty;
    RecordingDecoder* dec = nullptr;
};

} // namespace

TEST_F(Link, WithoutAPortItSaysSoAndStaysHarmless)
{
    auto link = makeLink("COM999");
    EXPECT_EQ(link->serial(), nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Can't open COM999");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");

    // Without a port, update() answers as if no packet were waiting, and the sends return 0. The
    // life cycle calls still reach the decoder, as the counts below show.
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_EQ(link->sendLoad(false), 0);
    EXPECT_EQ(link->sendLoad(true), 0);
    EXPECT_EQ(link->sendVariant(5), 0);
    link->reset();
    link->start();
    link->flush();
    link->setCloseDelay(0);
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_FALSE(link->communicating());
    EXPECT_EQ(dec->resets, 1);
    EXPECT_EQ(dec->starts, 1);

    // Destroys the link before its log is read; dec dangles from here on. The rfind() from
    // position 0 below is a test for a prefix, so text may follow.
    link.reset();
    std::string log = dir.read("ds.log");
    EXPECT_EQ(log.rfind("dataSource: _DEBUG IS FALSE\n\nrtd: trying to open COM999\n", 0), 0u) << log;
}

TEST_F(Link, OnlyDamagedPacketsDoNotMakeTheLinkCommunicating)
{
    auto link = makeLink(pty.slavePath());
    std::vector<uint8_t> bytes = wire(0, 3);
    // Flips one bit in the last byte of each ten-byte packet, at offsets 9, 19 and 29, so the
    // content is intact but the checksum no longer matches.
    for (int i = 0; i < 3; ++i) bytes[size_t(i) * 10 + 9] ^= 0x01;
    // An ASSERT inside a helper returns from that helper only; this wrapper is what ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(arrive(*link, bytes));
    EXPECT_EQ(drain(*link), 3);
    EXPECT_EQ(dec->order, "LLL");
    EXPECT_FALSE(link->communicating()) << "nothing readable came from the ergometer";
}

TEST_F(Link, ReadsDrtdIniWritingBackOnlyTheLogTime)
{
    // The directory has no drtd.ini yet, so whatever is found in it afterwards was written while
    // the link was built.
    auto link = makeLink(pty.slavePath());
    std::string ini = dir.read("drtd.ini");
    EXPECT_NE(ini.find("logtime=30"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("filtering"), std::string::npos) << ini;
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(dec->pauses, 1); // the brake controller starts paused
}

TEST_F(Link, SamePacketsWhateverTheChunkSizes)
{
    auto link = makeLink(pty.slavePath());
    std::vector<uint8_t> bytes = wire(0, 400);
    // A fixed seed keeps the chunks repeatable. Sizes from 1 to 1024 cut the 4000 bytes at
    // arbitrary places, so a packet's beginning has to be kept across drains until the rest
    // arrives.
    std::mt19937 rng(7);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t chunk = std::min<size_t>(std::uniform_int_distribution<size_t>(1, 1024)(rng), bytes.size() - pos);
        arrive(*link, std::vector<uint8_t>(bytes.begin() + long(pos), bytes.begin() + long(pos + chunk)));
        drain(*link);
        pos += chunk;
    }
    ASSERT_EQ(dec->packets.size(), 400u);
    for (int i = 0; i < 400; ++i) {
        std::array<uint8_t, 9> plain = plainPacket(i);
        // The decoder must receive the nine plain bytes, so this checks the unscrambling as well
        // as the framing.
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), dec->packets[i].bytes)) << i;
    }
    EXPECT_EQ(link->packetsDelivered(), 400u);
    EXPECT_EQ(link->resyncCount() + link->checksumErrors() + link->syncErrors() + link->ringOverflows(), 0u);
}

TEST_F(Link, BadFramesAreCountedByKind)
{
    auto link = makeLink(pty.slavePath());
    // The stream becomes 44 bytes: packet 0, packet 1 with a bad checksum, ten garbage bytes, four
    // bytes of packet 2, and packet 3. The whole run of garbage adds one error, not ten.
    std::vector<uint8_t> bytes = wire(0, 1);
    std::vector<uint8_t> bad = wire(1, 1);
    bad[9] ^= 0x01; // checksum
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    bytes.insert(bytes.end(), 10, 0x05); // garbage without sync bit, after a complete frame
    std::vector<uint8_t> cut = wire(2, 1);
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + 4); // cut short by the next sync byte
    std::vector<uint8_t> good = wire(3, 1);
    bytes.insert(bytes.end(), good.begin(), good.end());
    arrive(*link, bytes);
    // The two damaged packets still stood for their time and are handed on in their places
    // (each one step of the drain); the garbage stood for none.
    EXPECT_EQ(drain(*link), 4);
    EXPECT_EQ(dec->order, "PLLP");
    EXPECT_EQ(link->packetsDelivered(), 2u);
    EXPECT_EQ(link->packetsLost(), 2u);
    EXPECT_EQ(link->checksumErrors(), 1u);
    EXPECT_EQ(link->syncErrors(), 1u);
    EXPECT_EQ(link->resyncCount(), 1u);
}

TEST_F(Link, CommunicatingUntilMoreThanTheTimeoutOfSilence)
{
    auto link = makeLink(pty.slavePath());
    EXPECT_FALSE(link->communicating());
    arrive(*link, wire(0, 1));
    EXPECT_EQ(link->update(-1), 0);
    EXPECT_TRUE(link->communicating());

    // Silence of exactly 5000 ms still counts as communicating; the next millisecond ends it. A
    // single new packet restores it.
    clock.advance(5000);
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_TRUE(link->communicating());
    clock.advance(1);
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_FALSE(link->communicating());

    arrive(*link, wire(1, 1));
    EXPECT_EQ(link->update(-1), 0);
    EXPECT_TRUE(link->communicating());
}

TEST_F(Link, LoadCommandsArePacedTo47Ms)
{
    auto link = makeLink(pty.slavePath());
    auto sent = [&] { return pty.readFor(3, 2000); };
    auto nothingSent = [&] { return pty.readFor(1, 50).empty(); };
    // The ten-bit value is split into its upper six and lower four bits: 0x155 is 010101 0101,
    // giving 0x15 and 0x05. Both stay below 0x80, so only the leading byte has its top bit set.
    const std::vector<uint8_t> cmd155 = {0x80, 0x15, 0x05}, cmd1023 = {0x80, 0x3F, 0x0F}, cmd0 = {0x80, 0x00, 0x00};

    dec->command = 0x155;
    EXPECT_EQ(link->sendLoad(false), 0); // the first paced send builds the bytes
    EXPECT_EQ(sent(), cmd155);
    clock.advance(46);
    link->sendLoad(false);
    EXPECT_TRUE(nothingSent());
    clock.advance(1);
    link->sendLoad(false); // 47 ms after the last: the same bytes again
    EXPECT_EQ(sent(), cmd155);

    dec->command = 1023;
    clock.advance(47);
    link->sendLoad(false);
    EXPECT_EQ(sent(), cmd1023);
    EXPECT_EQ(link->commandBytes(), LoadCommand::make(1023));

    // A forced send goes out at once and does not move the pacing.
    dec->command = 0;
    clock.advance(20);
    link->sendLoad(true);
    EXPECT_EQ(sent(), cmd0);
    // 20 + 27 makes 47 ms since the last paced send. Had the forced send restarted the pacing,
    // only 27 ms would have passed and nothing would arrive.
    clock.advance(27);
    link->sendLoad(false);
    EXPECT_EQ(sent(), cmd0);

    // Sent right after a paced command with no time passing, so this kind does not wait for the
    // pacing. It differs from a load command in its leading byte only.
    link->sendVariant(0x155);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x81, 0x15, 0x05}));
    clock.advance(47);
    // The decoder's command is still 0, so the bytes that arrive prove that the given value is
    // used instead.
    link->sendLoadValue(0x155);
    EXPECT_EQ(sent(), cmd155);
}

TEST_F(Link, ClearQueuedKeysKeepsThePacketsWithoutKeys)
{
    auto link = makeLink(pty.slavePath());
    arrive(*link, wire(0, 3, 0x7F)); // keys 1..6 held, sensor flag set
    // Moves the packets from the port into the queue without handing them on; clearing the keys
    // works on queued packets, so this comes first.
    link->readPackets();
    EXPECT_EQ(link->packetsQueued(), 3);
    link->clearQueuedKeys();
    EXPECT_EQ(drain(*link), 3);
    // Of 0x7F only bit 0, the sensor flag, remains; the six key bits are gone.
    for (const DynavorPacket& p : dec->packets) EXPECT_EQ(p[8], 0x01);
}

TEST_F(Link, AFullPacketRingDropsTheOldestPackets)
{
    auto link = makeLink(pty.slavePath());
    // 600 packets queued without a single update: the ring keeps the newest 511.
    for (int batch = 0; batch < 6; ++batch) {
        arrive(*link, wire(batch * 100, 100));
        link->readPackets();
    }
    EXPECT_EQ(link->packetsQueued(), 511);
    EXPECT_EQ(link->ringOverflows(), 89u);
    EXPECT_EQ(drain(*link), 511);
    // 600 - 511 = 89 packets were dropped from the front, so numbers 89 to 599 remain.
    std::array<uint8_t, 9> first = plainPacket(89), last = plainPacket(599);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), dec->packets.front().bytes));
    EXPECT_TRUE(std::equal(last.begin(), last.end(), dec->packets.back().bytes));
}

TEST_F(Link, RideLifeCyclePassesToTheDecoderAndFlushesThePort)
{
    auto link = makeLink(pty.slavePath());
    arrive(*link, wire(0, 5));
    link->reset();
    // The five packets were never drained, so reset() discards them, and start() does the same
    // with the next five. None of them may reach the decoder later.
    EXPECT_EQ(link->serial()->rxQueued(), 0);
    EXPECT_EQ(dec->resets, 1);
    arrive(*link, wire(5, 5));
    link->start();
    EXPECT_EQ(link->serial()->rxQueued(), 0);
    EXPECT_EQ(dec->starts, 1);
    link->pause();
    link->resume();
    link->brakeStop(true);
    EXPECT_EQ(dec->pauses, 2);
    EXPECT_EQ(dec->resumes, 1);
    EXPECT_TRUE(dec->brakeStop);
    EXPECT_EQ(link->update(-1), 1);
    EXPECT_TRUE(dec->packets.empty());
    EXPECT_TRUE(link->isDevice());
}

TEST(Rtd, OtherKindsReportAMissingPort)
{
    TempDir dir;
    FakeClock clock;
    ScopedClock installed(clock);
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    {
        // The last argument decides what a missing port does: false only logs it, true shows a
        // message box and throws. The inner scope destroys the object before its log is read.
        RTD quiet("COM999", "38400", false, nullptr, nullptr, 3, nullptr, "rtd.log", 0, nullptr, false);
        EXPECT_EQ(quiet.serial(), nullptr);
        EXPECT_EQ(boxes.count(), 0u);
        quiet.reset(); // harmless without a port
        quiet.setCloseDelay(0);
    }
    EXPECT_NE(dir.read("rtd.log").find("rtd: trying to open COM999\nSerial Port Does Not Exist\n"), std::string::npos);

    try {
        RTD fatal("COM999", "38400", false, nullptr, nullptr, 3, nullptr, "rtd.log", 0, nullptr, true);
        FAIL() << "no fatal error";
    } catch (const fatalError& e) {
        EXPECT_STREQ(e.GetFile(), "rtd");
        EXPECT_NE(std::string(e.GetText()).find("Serial Port Does Not Exist"), std::string::npos);
    }
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(boxes.shown()[0].text, "Serial Port Error\nThe selected serial port does not exist\nPlease run Test Com "
                                     "Ports in the Options Screen to correct the problem.");
}
