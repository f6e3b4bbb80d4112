/*
 * Drives the simulated ergometer packet by packet, with no device and no clock: time is the number
 * of packets drawn, 200 to the second, so a minute is 12000 calls of nextPacket(). The helpers
 * take single fields out of the nine packed bytes, and the tests compare them with the settings,
 * or with a load given through command() between two packets. The last tests leave the packets'
 * contents and check the parser for load commands and the faults put on the wire, which the
 * program's own framer has to sort out.
 */
#include "ergosim/model/ergometer.h"
#include "ride/dynavorframer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ergosim;

namespace {

// The period has 18 bits: four in the first byte, whose upper half marks a data packet, then seven
// in each of the next two.
uint32_t periodOf(const std::array<uint8_t, 9>& p) { return uint32_t(p[0] & 0x0F) << 14 | uint32_t(p[1]) << 7 | p[2]; }
// Ten bits: the low seven in byte 4, the high three at the bottom of byte 6, so 1023 arrives as
// 0x7F and 7.
uint16_t brakeOf(const std::array<uint8_t, 9>& p) { return uint16_t(p[4] | (p[6] & 0x07) << 7); }
uint16_t voltsOf(const std::array<uint8_t, 9>& p) { return uint16_t(p[5] | ((p[6] >> 4) & 0x07) << 7); }
uint16_t heartOf(const std::array<uint8_t, 9>& p) { return uint16_t(p[3] | ((p[7] >> 4) & 0x07) << 7); }

// The cadence the program's gearing makes of a period (default bike: 62/14 teeth).
double rpmOf(uint32_t period) { return 60.0 / (2.17008002e-6 * (62.0 / 14.0) * 12.0) / period; }

} // namespace

TEST(ErgosimModel, CadenceComesThroughTheDefaultGearing)
{
    for (double rpm : {30.0, 90.0, 120.0}) {
        SCOPED_TRACE(rpm);
        ErgometerSettings s;
        s.rpm = rpm;
        Ergometer e(s);
        int pulses = 0;
        uint64_t last = 0;
        for (int i = 0; i < 200 * 60; ++i) {
            auto p = e.nextPacket();
            EXPECT_EQ(p[0] & 0xF0, 0x80); // a data packet
            // The period is a whole number, so the cadence is off by a little: at 120 rpm it is
            // about 4336 and one count is worth 0.03 rpm.
            ASSERT_NEAR(rpmOf(periodOf(p)), rpm, 0.05);
            if (p[7] & 0x02) {
                // The first pulse has no earlier one to measure from. At 90 rpm the gap is 133.3
                // packets, hence the tolerance of one.
                if (pulses > 0) {
                    EXPECT_NEAR(double(i - last), 12000.0 / rpm, 1.0);
                }
                last = uint64_t(i);
                ++pulses;
            }
        }
        EXPECT_EQ(pulses, int(rpm)); // one crank pulse per revolution over a minute
    }
    // A standing flywheel gives 0, while a very slow one is held at the largest period instead of
    // wrapping.
    EXPECT_EQ(flywheelPeriodForRpm(0), 0u);
    EXPECT_EQ(flywheelPeriodForRpm(0.5), 0x3FFFFu); // slower than 18 bits can count
}

TEST(ErgosimModel, HeartSignalHasOneTroughPerBeat)
{
    for (double bpm : {45.0, 60.0, 150.0}) {
        SCOPED_TRACE(bpm);
        double period = 12000.0 / bpm;
        // A trough is where the signal, ignoring flat steps, turns from falling to rising.
        int troughs = 0, direction = 0;
        // The lowest and highest values start at the opposite ends of the ten-bit range, so the
        // first samples replace both.
        uint16_t lo = 1023, hi = 0, previous = heartSignal(bpm, 0);
        for (uint64_t n = 1; n < 12000; ++n) {
            uint16_t v = heartSignal(bpm, n);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            if (v != previous) {
                int now = v > previous ? 1 : -1;
                // Direction is still 0 before the first change, so a signal that begins by rising
                // counts no trough.
                if (direction < 0 && now > 0) ++troughs;
                direction = now;
            }
            previous = v;
        }
        EXPECT_NEAR(troughs, 12000.0 / period, 1.0);
        EXPECT_LT(hi, 1024);
        EXPECT_GT(hi - lo, 200); // far above the decoder's weak-signal threshold
    }
    // With no heart rate the signal does not depend on the packet number.
    EXPECT_EQ(heartSignal(0, 1234), heartSignal(0, 99));

    ErgometerSettings s;
    s.heartRate = 60;
    Ergometer e(s);
    for (uint64_t n = 0; n < 300; ++n) EXPECT_EQ(heartOf(e.nextPacket()), heartSignal(60, n));
}

TEST(ErgosimModel, BrakeCurrentFollowsTheCommandWithALag)
{
    ErgometerSettings s;
    s.brakeLagMs = 50; // 10 packets
    Ergometer e(s);
    EXPECT_EQ(brakeOf(e.nextPacket()), 0);
    e.command(1023);
    std::array<uint8_t, 9> p;
    for (int i = 0; i < 10; ++i) p = e.nextPacket();
    // Ten packets are one time constant, so the current has covered 1 - 1/e of the way, about 647
    // of 1023.
    EXPECT_NEAR(brakeOf(p), 1023 * (1 - std::exp(-1.0)), 2);
    for (int i = 0; i < 200; ++i) p = e.nextPacket();
    EXPECT_EQ(brakeOf(p), 1023);
    // 0x155 sets alternate bits, 0x55 in the low byte and 2 in the high three bits, so a mistake
    // in joining the two shows.
    e.command(0x155);
    for (int i = 0; i < 200; ++i) p = e.nextPacket();
    EXPECT_EQ(brakeOf(p), 0x155);
}

TEST(ErgosimModel, VoltsStatusAndKeys)
{
    ErgometerSettings s;
    s.volts = 12.0;
    s.statusA = false;
    s.statusB = true;
    s.deviceFlag = true;
    std::string error;
    // Each entry is time:key with an optional hold, 0.2 s if left out: key 1 is down from 0.1 to
    // 0.3 s, key 6 from 1 to 2.5 s.
    ASSERT_TRUE(parseKeyScript("0.1:1,0.1:3:0.05,1:6:1.5", s.keys, error)) << error;
    Ergometer e(s);
    // Draws packets up to the given time and returns the last one. Packets cannot be taken back,
    // so calls must ask for rising times.
    auto at = [&](double seconds) {
        std::array<uint8_t, 9> p;
        while (double(e.packetCount()) * kPacketSeconds <= seconds) p = e.nextPacket();
        return p;
    };
    auto p = at(0.0);
    EXPECT_EQ(voltsOf(p), 410); // 12 V / (5 V x 5.99) x 1023
    // The mask leaves out bit 1, the crank pulse, which comes and goes with the pedalling.
    EXPECT_EQ(p[7] & 0x0D, 0x09); // device flag and status B, not A
    EXPECT_EQ(p[8], 0);
    EXPECT_EQ(at(0.12)[8], 0x0A);  // keys 1 and 3
    EXPECT_EQ(at(0.2)[8], 0x02);   // key 3 released after 0.05 s
    EXPECT_EQ(at(1.0)[8], 0x40);   // key 6
    EXPECT_EQ(at(2.6)[8], 0x00);
}

TEST(ErgosimModel, KeysCanCountFromTheFirstLoadCommand)
{
    ErgometerSettings s;
    std::string error;
    ASSERT_TRUE(parseKeyScript("0:2:0.5,1:3", s.keys, error)) << error;
    s.keysFromFirstLoad = true;
    Ergometer e(s);
    auto keysAt = [&](double seconds) {
        std::array<uint8_t, 9> p{};
        while (double(e.packetCount()) * kPacketSeconds <= seconds) p = e.nextPacket();
        return p[8];
    };
    EXPECT_EQ(keysAt(0.0), 0);
    EXPECT_EQ(keysAt(2.0), 0) << "nothing until the program speaks";
    e.command(100);
    EXPECT_EQ(keysAt(2.1), 0x04);  // key 2 from the command on
    EXPECT_EQ(keysAt(2.6), 0x00);
    EXPECT_EQ(keysAt(3.05), 0x08); // key 3 a second after the command
    e.command(200);                // later commands move nothing
    // Key 3 is down from about 3.0 to 3.2 s. Had the second command restarted the script, key 2
    // would show here instead.
    EXPECT_EQ(keysAt(3.15), 0x08);
    EXPECT_EQ(keysAt(3.3), 0x00);
}

TEST(ErgosimModel, KeyScripts)
{
    std::vector<KeyPress> keys;
    std::string error;
    EXPECT_TRUE(parseKeyScript("", keys, error));
    EXPECT_TRUE(keys.empty());
    ASSERT_TRUE(parseKeyScript("2:1,3.5:4:1.5", keys, error));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].key, 4);
    EXPECT_DOUBLE_EQ(keys[1].at, 3.5);
    EXPECT_DOUBLE_EQ(keys[1].hold, 1.5);
    EXPECT_DOUBLE_EQ(keys[0].hold, 0.2);
    // In turn: no key, keys outside 1 to 6, a time that is no number, a zero hold, an empty hold,
    // a negative time and trailing text.
    for (const char* bad : {"2", "2:7", "2:0", "x:1", "2:1:0", "2:1:", "-1:2", "2:1x"})
        EXPECT_FALSE(parseKeyScript(bad, keys, error)) << bad;
}

TEST(ErgosimModel, CommandParserFindsLoadCommandsInAnyChunking)
{
    // The value is the first data byte shifted left by four plus the second: 0x3F and 0x0F make
    // 1023. The leading 0x05 belongs to no command, and the 0x80 0x15 cut short by 0x90 must yield
    // nothing.
    std::vector<uint8_t> bytes = {0x05, 0x80, 0x3F, 0x0F, 0x80, 0x15, 0x90, 0x80, 0x15, 0x05, 0x81, 0x00, 0x01};
    CommandParser whole;
    auto all = whole.feed(bytes.data(), bytes.size());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].value, 1023);
    EXPECT_EQ(all[1].value, 0x155);
    EXPECT_EQ(all[2].lead, 0x81);
    EXPECT_EQ(all[2].value, 1);

    // Fed one byte at a time, the parser has to keep a half-read command between calls.
    CommandParser single;
    std::vector<CommandParser::Command> one;
    for (uint8_t b : bytes)
        for (auto c : single.feed(&b, 1)) one.push_back(c);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[1].value, 0x155);
}

TEST(ErgosimModel, LineFaultsReachTheFramerAsTheirKindOfError)
{
    FaultSettings faults;
    faults.badChecksumEvery = 5;
    faults.earlySyncEvery = 7;
    faults.garbageEvery = 11;
    ErgometerSettings s;
    s.rpm = 80;
    Ergometer e(s);
    std::vector<uint8_t> stream;
    // Packets are numbered from 1 and stop at 34, because packet 35 would be due both a bad
    // checksum and an early sync.
    for (uint64_t n = 1; n <= 34; ++n) appendWirePacket(e.nextPacket(), n, faults, stream);

    DynavorFramer framer;
    int good = 0;
    framer.feed(stream.data(), stream.size(), [&](const DynavorPacket&) { ++good; });
    // Bad checksums and early syncs each cost a packet; garbage falls between packets and costs
    // none.
    EXPECT_EQ(good, 34 - 6 - 4);
    EXPECT_EQ(framer.checksumErrors(), 6u); // 5, 10, ..., 30
    EXPECT_EQ(framer.resyncCount(), 4u);    // 7, 14, 21, 28
    EXPECT_EQ(framer.syncErrors(), 3u);     // after 11, 22, 33
}
