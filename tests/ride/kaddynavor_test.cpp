// The rider on a real ergometer: a trainer that cannot be reached, draining the link, the pedal
// step of the figure, the pedal-stroke bars and the gearing.
#include "riders.h"

#include "platform/serial/pty.h"
#include "ride/dynavorpacket.h"
#include "ride/bike.h"
#include "ride/dynavorrtd.h"
#include "foundation/logger.h"
#include "ride/kaddynavor.h"
#include "ride/serial.h"
#include "ride/strokeanalyzer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using ridertest::RiderTest;

namespace {

class Trainer : public RiderTest {
protected:
    // One tick with the decoder's cadences and speed as given.
    float pedalStep(KadDynavor& rider, float crankRpm, float rpm, float mph)
    {
        Decoder& d = *rider.GetDecoder();
        d.m_CrankRpm = crankRpm;
        d.m_Rpm = rpm;
        d.m_Speed = mph;
        tick(rider, clock, 33, 0);
        return rider.m_PedalStep;
    }
};

} // namespace

TEST_F(Trainer, APortThatDoesNotOpenLeavesAHarmlessRider)
{
    KadDynavor rider(2, 999);
    EXPECT_EQ(rider.m_Kind, RIDER_TRAINER);
    EXPECT_TRUE(rider.IsRealTrainer());
    EXPECT_FALSE(rider.IsSimulated());
    EXPECT_STREQ(rider.m_PortName, "COM999");
    EXPECT_EQ(rider.GetSerial(), nullptr);
    ASSERT_EQ(boxes.count(), 1u); // the link's own message
    EXPECT_EQ(boxes.shown()[0].text, "Can't open COM999");
    EXPECT_EQ(rider.m_WeightLb, 160);
    EXPECT_TRUE(rider.m_LogErrors);

    rider.Reset();
    rider.Start();
    // Runs to 693 ms, past the half second after which samples are taken on every tick, so
    // recording is exercised without a link too.
    for (uint32_t t = 33; t < 700; t += 33)
        EXPECT_TRUE(tick(rider, clock, 33, t));
    rider.Finish(0, nullptr);
    EXPECT_TRUE(rider.IsFinished());

    // Flushed so that the opening line is on disk before the file is read.
    rider.m_Log->flush();
    EXPECT_TRUE(dir.exists("kd2.log"));
    EXPECT_NE(dir.read("kd2.log").find("opening kaddynavor 2 on COM999"), std::string::npos);
    // The bike's settings file carries the rider's number: rider 2 must not touch the plain
    // bike.ini.
    EXPECT_TRUE(dir.exists("bike2.ini"));
    EXPECT_FALSE(dir.exists("bike.ini"));
}

TEST_F(Trainer, EveryPacketThatArrivedIsDrainedInOneTick)
{
    platform::serial::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    // Maps COM7 to the pseudo-terminal. It has to be in place before the rider is built, because
    // the constructor opens the port.
    dir.write("dynavor.ini", "[ports]\nCOM7=" + pty.slavePath() + "\n");
    KadDynavor rider(1, 7);
    ASSERT_NE(rider.GetSerial(), nullptr) << "the pseudo-terminal did not open as COM7";
    rider.GetSerial()->setCloseDelay(0);
    EXPECT_EQ(boxes.count(), 0u);

    std::vector<uint8_t> bytes;
    for (int i = 0; i < 25; ++i) {
        DynavorDataFields f;
        f.brakeCount = static_cast<uint16_t>(i);
        const DynavorPacket wire = scrambleDynavorPacket(makeDataPacket(f).bytes);
        bytes.insert(bytes.end(), wire.bytes, wire.bytes + DynavorPacket::kSize);
    }
    ASSERT_TRUE(pty.writeAll(bytes.data(), bytes.size()));
    // All the bytes must be in before the single tick; otherwise the number of packets it finds
    // would depend on timing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rider.GetSerial()->bytesReceived() >= bytes.size(); }));
    tick(rider, clock, 33, 0);
    // One tick empties the queue instead of taking one packet, so a backlog does not make the
    // rider lag behind the trainer.
    EXPECT_EQ(rider.m_Link->packetsDelivered(), 25u);
    EXPECT_EQ(rider.m_Link->packetsQueued(), 0);
}

TEST_F(Trainer, ThePedalStepFollowsTheCadence)
{
    // Port 999 does not open, so no packets replace the cadences and speed that pedalStep puts in
    // the decoder.
    KadDynavor rider(1, 999);
    EXPECT_EQ(pedalStep(rider, 20.0f, 90.0f, 20.0f), 0.0f);    // no crank pulses to speak of
    EXPECT_FLOAT_EQ(pedalStep(rider, 21.0f, 0.0f, 12.0f), 0.3f); // coasting: by the speed
    EXPECT_EQ(pedalStep(rider, 21.0f, 0.0f, 0.05f), 0.0f);
    // 90 rpm is 1.5 revolutions a second, and 1.5 x 33 / 40 = 1.2375 for a 33 ms tick. On that
    // scale 200 rpm would give 2.75, above the cap of 33 / 20 = 1.65 checked below.
    EXPECT_FLOAT_EQ(pedalStep(rider, 90.0f, 90.0f, 20.0f), 1.2375f); // 1.5 revolutions a second
    EXPECT_FLOAT_EQ(rider.m_CrankRate, 1.5f);
    // The same cadence again: the rate follows the change of speed.
    EXPECT_FLOAT_EQ(pedalStep(rider, 90.0f, 90.0f, 20.0f), 1.2375f);
    EXPECT_FLOAT_EQ(pedalStep(rider, 90.0f, 200.0f, 20.0f), 33.0f / 20.0f); // held at the cap

    // The grade is set on the rider and the wind on the decoder's setting; the tick carries both
    // into the decoder's live fields.
    rider.m_Grade = 4.5f;
    rider.GetDecoder()->m_WindSetting = 6.0f;
    tick(rider, clock, 33, 0);
    EXPECT_EQ(rider.GetDecoder()->m_Grade, 4.5f);
    EXPECT_EQ(rider.GetDecoder()->m_Wind, 6.0f);
}

TEST_F(Trainer, EachSampleGetsThePedalStrokeBars)
{
    KadDynavor rider(1, 999);
    StrokeAnalyzer* stroke = rider.GetDecoder()->GetStroke();
    ASSERT_NE(stroke, nullptr);
    // A mean of 20 fills a bar, 12.75 counts a unit: 21 would give 267.75 and is capped, -1 is
    // held at 0, 10 gives 127.5 and 4 gives 51.
    const float means[] = {21.0f, -1.0f, 10.0f, 4.0f};
    // 24 bars of three segments each, with the same value in all three so that the mean of a bar
    // is known exactly.
    for (int bar = 0; bar < 24; ++bar)
        for (int k = 0; k < 3; ++k)
            stroke->m_Segments[bar * 3 + k] = bar < 4 ? means[bar] : 20.0f;
    rider.m_RaceTime = 600;
    rider.RecordSample();
    const uint8_t* bars = rider.m_CurrentPoint->bars;
    EXPECT_EQ(bars[0], 255); // capped
    EXPECT_EQ(bars[1], 0);
    EXPECT_EQ(bars[2], 128); // 127.5 rounds away from zero
    EXPECT_EQ(bars[3], 51);
    EXPECT_EQ(bars[23], 255);
}

TEST_F(Trainer, GearsComeFromTheTrainersBike)
{
    KadDynavor rider(1, 999);
    ASSERT_NE(rider.m_Bike, nullptr);
    EXPECT_EQ(rider.GetGear(), static_cast<int>(rider.m_Bike->GetGear() + 0.5));
    // With the default gear list the shown teeth are a fixed 62 and 14, while GetFrontTeeth,
    // checked after the branches, follows the bike in both cases.
    if (rider.m_Bike->UsesDefaultGears()) {
        EXPECT_EQ(rider.GetShownFrontTeeth(), 62);
        EXPECT_EQ(rider.GetShownRearTeeth(), 14);
    } else {
        EXPECT_EQ(rider.GetShownFrontTeeth(), rider.m_Bike->GetCurFront());
    }
    EXPECT_EQ(rider.GetFrontTeeth(), rider.m_Bike->GetCurFront());
    rider.m_RaceTime = 700;
    rider.RecordSample();
    // The gear is stored packed in a word beside the sample, so it is unpacked for the comparison.
    EXPECT_EQ(GearingEntry::FromWord(rider.m_Gearing.back()).gear, rider.GetGear());

    rider.SetHold(1000);
    EXPECT_TRUE(rider.IsHolding());
    // Reset must drop a running hold and its end time, or the next ride would begin held.
    rider.Reset();
    EXPECT_FALSE(rider.m_Holding);
    EXPECT_EQ(rider.m_HoldUntil, 0u);
}

TEST_F(Trainer, ASourceThatReportsAnythingButAPacketEndsTheDrain)
{
    KadDynavor rider(1, 999);
    dataSource silent(12, nullptr); // update() reports -1, not "no packet left"
    rider.m_Source = &silent;
    EXPECT_TRUE(tick(rider, clock, 33, 0)); // returns instead of spinning
    // silent was declared after rider and is destroyed first, so the rider gets its own link back
    // before it could be left with a dangling source.
    rider.m_Source = rider.m_Link.get();
}
