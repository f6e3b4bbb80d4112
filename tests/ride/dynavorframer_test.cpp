/*
 * Checks the path from a raw byte stream to whole packets: bytes arrive in chunks of any size, are
 * cut into ten-byte frames, descrambled and handed on if sync bit and checksum agree. Only the
 * first byte of a packet has bit 7 set, which is how the framer finds its place again after
 * damage. The tests scramble known packets into a stream, spoil chosen bytes, and compare both the
 * packets delivered and the framer's counters. A second callback reports packets that were lost,
 * in order with the good ones.
 */
#include "ride/dynavorframer.h"
#include "ride/dynavorpacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The descrambled bytes 0..8 of test packet i (a data packet, every field different).
std::array<uint8_t, 9> plainPacket(int i)
{
    std::array<uint8_t, 9> p;
    p[0] = uint8_t(0x80 | (i & 0x0F));
    // The factor 7 is odd, so byte 1 takes 128 different values before the sequence repeats;
    // packets 0 to 3 can be told apart by it. The checksum is left to the scrambler, which makes
    // the tenth byte.
    for (int k = 1; k < 9; ++k) p[k] = uint8_t((i * 7 + k * 13) & 0x7F);
    return p;
}

std::vector<uint8_t> wireStream(int packets)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < packets; ++i) {
        // Packets are laid end to end, so packet n starts at byte n * 10. The other tests rely on
        // this when they cut or damage one.
        DynavorPacket w = scrambleDynavorPacket(plainPacket(i).data());
        out.insert(out.end(), w.bytes, w.bytes + DynavorPacket::kSize);
    }
    return out;
}

struct Collect {
    std::vector<DynavorPacket> packets;
    void operator()(const DynavorPacket& p) { packets.push_back(p); }
};

} // namespace

TEST(DynavorPacket, DescrambleTableIsTenDistinctSevenBitValues)
{
    std::set<uint8_t> values(kDynavorDescrambleTable.begin(), kDynavorDescrambleTable.end());
    EXPECT_EQ(values.size(), 10u);
    for (uint8_t v : kDynavorDescrambleTable) {
        EXPECT_NE(v, 0);
        // Scrambling is an XOR with these values. Nonzero means every byte changes, and below 0x80
        // means bit 7 is left alone, so the sync bit can still be found before descrambling.
        EXPECT_LT(v, 0x80);
    }
}

TEST(DynavorPacket, ScrambledPacketsKeepTheSyncBitOnlyInByteZero)
{
    for (int i = 0; i < 64; ++i) {
        DynavorPacket w = scrambleDynavorPacket(plainPacket(i).data());
        EXPECT_TRUE(w[0] & kSyncBit);
        for (size_t k = 1; k < DynavorPacket::kSize; ++k) EXPECT_FALSE(w[k] & kSyncBit) << i << "," << k;
    }
}

TEST(LoadCommand, BytesCarryTheTenBitValue)
{
    struct Case {
        uint16_t value;
        // The first data byte holds the upper six bits and the second the lower four: 0x155 gives
        // 0x15 and 0x05. Bits above the tenth are dropped, so 0x7FF is sent as 1023.
        uint8_t b1, b2;
    } cases[] = {{1023, 0x3F, 0x0F}, {0, 0x00, 0x00}, {0x155, 0x15, 0x05}, {512, 0x20, 0x00}, {0x7FF, 0x3F, 0x0F}};
    for (const Case& c : cases) {
        LoadCommand cmd = LoadCommand::make(c.value);
        EXPECT_EQ(cmd, (LoadCommand{{0x80, c.b1, c.b2}})) << c.value;
        EXPECT_EQ(cmd.value(), c.value & 0x3FF);
        EXPECT_EQ(LoadCommand::variant(c.value), (LoadCommand{{0x81, c.b1, c.b2}}));
    }
}

TEST(DynavorFramer, SamePacketsWhateverTheChunkSizes)
{
    const int kPackets = 300;
    std::vector<uint8_t> stream = wireStream(kPackets);
    // 10 matches the packet size, while 3, 7 and 11 move the cut through the packets and 1 splits
    // them completely. The framer must carry a partial frame from one call to the next.
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(10), size_t(11), size_t(1024), stream.size()}) {
        SCOPED_TRACE(chunk);
        DynavorFramer framer;
        Collect out;
        for (size_t pos = 0; pos < stream.size(); pos += chunk)
            framer.feed(stream.data() + pos, std::min(chunk, stream.size() - pos), out);
        ASSERT_EQ(out.packets.size(), size_t(kPackets));
        for (int i = 0; i < kPackets; ++i) {
            std::array<uint8_t, 9> plain = plainPacket(i);
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.packets[i].bytes)) << i;
            EXPECT_EQ(out.packets[i][9], packetChecksum(out.packets[i].bytes));
        }
        EXPECT_EQ(framer.resyncCount() + framer.checksumErrors() + framer.syncErrors(), 0u);
    }
}

TEST(DynavorFramer, EarlySyncDropsThePartialFrame)
{
    std::vector<uint8_t> stream = wireStream(2);
    // Only the first 4 bytes of packet 0, then packet 1 whole.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + 4);
    // Packet 1's sync byte now arrives where packet 0's fifth byte was due. The framer has to
    // start afresh there; filling up the old frame would lose packet 1 too.
    cut.insert(cut.end(), stream.begin() + 10, stream.end());
    DynavorFramer framer;
    Collect out;
    framer.feed(cut.data(), cut.size(), out);
    ASSERT_EQ(out.packets.size(), 1u);
    EXPECT_EQ(out.packets[0][0], plainPacket(1)[0]);
    EXPECT_EQ(framer.resyncCount(), 1u);
    EXPECT_EQ(framer.checksumErrors(), 0u);
}

TEST(DynavorFramer, GarbageWithoutSyncIsDroppedAndFramingResumes)
{
    std::vector<uint8_t> stream = wireStream(3);
    // Ten bytes without sync bit after packet 0 would assemble into a frame of their own. One of
    // them is even made to pass the checksum: it must still be dropped for its missing sync bit.
    uint8_t garbage[10];
    for (int k = 0; k < 9; ++k) garbage[k] = uint8_t(0x11 * k) & 0x7F;
    uint8_t plain[10];
    for (int k = 0; k < 10; ++k) plain[k] = garbage[k] ^ kDynavorDescrambleTable[k];
    // The checksum is taken over descrambled bytes, so it is scrambled in its turn before it goes
    // into the stream.
    garbage[9] = uint8_t((packetChecksum(plain) ^ kDynavorDescrambleTable[9]) & 0x7F);
    std::vector<uint8_t> mixed(stream.begin(), stream.begin() + 10);
    mixed.insert(mixed.end(), garbage, garbage + 10);
    mixed.insert(mixed.end(), garbage, garbage + 3); // and a partial frame of garbage
    mixed.insert(mixed.end(), stream.begin() + 10, stream.end());

    DynavorFramer framer;
    Collect out;
    framer.feed(mixed.data(), mixed.size(), out);
    ASSERT_EQ(out.packets.size(), 3u);
    // The ten bytes filled a whole frame and failed on the missing sync bit, which is a different
    // counter from a frame cut short.
    EXPECT_EQ(framer.syncErrors(), 1u);
    EXPECT_EQ(framer.resyncCount(), 1u); // the three bytes before packet 1
    EXPECT_EQ(framer.checksumErrors(), 0u);
}

TEST(DynavorFramer, ChecksumMismatchesAreDroppedAndCounted)
{
    std::vector<uint8_t> stream = wireStream(4);
    // Both flips leave bit 7 alone, so the frame boundaries stay where they were and only the
    // checksum can catch the damage.
    stream[2 * 10 + 9] ^= 0x01; // packet 2's checksum
    stream[3 * 10 + 5] ^= 0x40; // a field of packet 3
    DynavorFramer framer;
    Collect out;
    framer.feed(stream.data(), stream.size(), out);
    ASSERT_EQ(out.packets.size(), 2u);
    EXPECT_EQ(framer.checksumErrors(), 2u);
}

TEST(DynavorFramer, OnlySevenBitChecksumsPass)
{
    // Whatever the wire byte 9 (bit 7 clear, or it would be a sync byte), only the one value that
    // equals the masked sum passes.
    std::array<uint8_t, 9> plain = plainPacket(5);
    DynavorPacket good = scrambleDynavorPacket(plain.data());
    int passed = 0;
    for (int b = 0; b < 0x80; ++b) {
        DynavorPacket w = good;
        w[9] = uint8_t(b);
        DynavorFramer framer;
        Collect out;
        framer.feed(w.bytes, DynavorPacket::kSize, out);
        passed += int(out.packets.size());
        if (!out.packets.empty()) {
            EXPECT_EQ(w[9], good[9]);
        }
    }
    EXPECT_EQ(passed, 1);
}

TEST(DynavorFramer, DamagedPacketsAreReportedInTheirPlaceGarbageIsNot)
{
    // Each stream: packets 0..3, one of them damaged (or garbage added), as the order of what the
    // framer reports: a packet's number, or L for a damaged one whose time it stood for.
    const std::vector<uint8_t> clean = wireStream(4);
    auto bytesOf = [&](int packet, size_t count) {
        return std::vector<uint8_t>(clean.begin() + packet * 10, clean.begin() + packet * 10 + long(count));
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<uint8_t> badChecksum = bytesOf(1, 10);
    badChecksum[9] ^= 0x01;
    // 0x35 has bit 7 clear, so none of these bytes can begin a packet.
    const std::vector<uint8_t> garbage(10, 0x35);
    const std::vector<uint8_t> shortGarbage(4, 0x35);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::string reported;
    };
    // A loss is reported only for a frame that began with a sync byte. In the last case the cut
    // packet's 4 bytes are filled up with 6 of garbage and fail, giving the L; the other 4 garbage
    // bytes go unreported.
    const Case cases[] = {
        {"wrong checksum", join({bytesOf(0, 10), badChecksum, bytesOf(2, 10), bytesOf(3, 10)}), "0L23"},
        {"cut short by the next sync", join({bytesOf(0, 10), bytesOf(1, 4), bytesOf(2, 10), bytesOf(3, 10)}), "0L23"},
        {"cut to its sync byte", join({bytesOf(0, 10), bytesOf(1, 1), bytesOf(2, 10), bytesOf(3, 10)}), "0L23"},
        {"garbage between packets", join({bytesOf(0, 10), garbage, bytesOf(1, 10), bytesOf(2, 10), bytesOf(3, 10)}),
         "0123"},
        {"short garbage before a sync", join({bytesOf(0, 10), shortGarbage, bytesOf(1, 10), bytesOf(2, 10),
                                              bytesOf(3, 10)}),
         "0123"},
        {"cut packet followed by garbage", join({bytesOf(0, 10), bytesOf(1, 4), garbage, bytesOf(2, 10),
                                                 bytesOf(3, 10)}),
         "0L23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t(1), size_t(7), c.stream.size()}) {
            DynavorFramer framer;
            std::string reported;
            for (size_t pos = 0; pos < c.stream.size(); pos += chunk) {
                framer.feed(
                    c.stream.data() + pos, std::min(chunk, c.stream.size() - pos),
                    [&](const DynavorPacket& p) {
                        // Bytes 0 and 1 together identify a packet: byte 1 is 13, 20, 27 or 34 for
                        // packets 0 to 3.
                        for (int i = 0; i < 4; ++i)
                            if (p[0] == plainPacket(i)[0] && p[1] == plainPacket(i)[1]) reported += char('0' + i);
                    },
                    [&] { reported += 'L'; });
            }
            EXPECT_EQ(reported, c.reported) << "chunks of " << chunk;
            // The counter must agree with the callback, one for each L, so garbage raises neither.
            EXPECT_EQ(framer.lostPackets(), uint32_t(std::count(c.reported.begin(), c.reported.end(), 'L')));
        }
    }
}
