/*
 * Runs built packets through the packet decoder and checks what comes out: live fields, keypad
 * events, log lines and the values handed on to the ride controller. Packets reach it by three
 * routes: feed() passes one chosen packet, ride(n) passes n packets of simulated pedalling at the
 * rig's rpm and heart waveform, and hand-packed ones go straight to Decode. A packet stands for 5
 * ms, so packet counts are times, with 200 to the second. Measuring goes on before start(), but
 * averages and distance build up only between start() and the finish.
 */
#include "ride/dynavordecoder.h"

#include "foundation/logger.h"
#include "platform/audio/sound.h"
#include "ride/heartratedetector.h"
#include "ride/strokeanalyzer.h"
#include "ride_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct DecoderRig : RideRig, ::testing::Test {
    DynavorPacket data(DynavorDataFields f = {}) { return makeDataPacket(f); }
    DynavorPacket crank(bool pulse)
    {
        DynavorDataFields f;
        f.crankPulse = pulse;
        // A nonzero period keeps these packets from counting as absent flywheel pulses, so the
        // tests see the crank logic alone.
        f.flywheelPeriod = 5000;
        return makeDataPacket(f);
    }
};

// The codes of the keypad events the decoder queued, down and up apart.
struct KeyLog {
    std::vector<int> down, up;
    // Taking the events empties the decoder's queue, so the log holds only what came since the
    // last take. A packet normally gives one down and one up event, with code 0 where no key
    // changed, so each list can be read packet by packet.
    void take(Decoder& d)
    {
        down.clear();
        up.clear();
        for (const KeypadEvent& event : d.TakeKeypadEvents()) {
            (event.down ? down : up).push_back(event.code);
        }
    }
};

} // namespace

TEST_F(DecoderRig, TheFlywheelPeriodHasEighteenBits)
{
    DynavorPacket p{};
    // The low four bits of byte 0 are the top of the period, and bytes 1 and 2 add seven bits
    // each: 4 + 7 + 7 = 18 bits, all set here, or 262143. Bit 7 of byte 0 is the sync bit.
    p[0] = 0x8F;
    p[1] = 0x7F;
    p[2] = 0x7F;
    decoder->Decode(p, 0);
    EXPECT_EQ(decoder->m_FlywheelPeriod, 262143u);
    EXPECT_FLOAT_EQ(decoder->m_FlywheelRpm, static_cast<float>(bike->GetGearCadenceFactor() / 262143));
}

TEST_F(DecoderRig, CrankPulsesGiveTheCrankCadence)
{
    start();
    feed(crank(true));
    for (int i = 0; i < 19; ++i)
        feed(crank(false));
    feed(crank(true)); // 20 packets later: too soon, but restarts the count
    EXPECT_EQ(decoder->m_CrankRpm, 0);
    EXPECT_FALSE(decoder->m_NewRevolution);
    for (int i = 0; i < 20; ++i)
        feed(crank(false));
    feed(crank(true)); // 21 packets
    // Cadence is 200 packets a second over the packets between two pulses, times 60. 21 packets
    // give about 571 rpm, the fastest accepted here; 20 would be 600 and are refused.
    EXPECT_NEAR(decoder->m_CrankRpm, 200.0 / 21 * 60, 1e-3);
    EXPECT_TRUE(decoder->m_NewRevolution);
    for (int i = 0; i < 199; ++i)
        feed(crank(false));
    // The 199 packets before it and this one make 200, exactly one second for a revolution, hence
    // 60 rpm.
    feed(crank(true));
    EXPECT_FLOAT_EQ(decoder->m_CrankRpm, 60);
    for (int i = 0; i < 800; ++i)
        feed(crank(false));
    EXPECT_FLOAT_EQ(decoder->m_CrankRpm, 60);
    feed(crank(false)); // 801 packets without a pulse
    EXPECT_EQ(decoder->m_CrankRpm, 0);
}

TEST_F(DecoderRig, TheRideStartRestartsTheCrankCount)
{
    rpm = 100;
    ride(200 * 30); // before the start: the packet count runs up
    ASSERT_NEAR(decoder->m_CrankRpm, 100, 1);
    start();
    // At 100 rpm a revolution takes 120 packets, so 200 packets are sure to contain a pulse.
    // Checking after each one would catch a single wrong value computed from a count carried over
    // the start.
    for (int i = 0; i < 200; ++i) {
        ride(1);
        ASSERT_NEAR(decoder->m_CrankRpm, 100, 1) << i;
    }
}

TEST_F(DecoderRig, AbsentFlywheelPulsesHoldTheCadenceThenStopIt)
{
    start();
    DynavorDataFields f;
    f.flywheelPeriod = periodFor(90);
    for (int i = 0; i < 2000; ++i)
        feed(data(f));
    ASSERT_NEAR(decoder->m_Rpm, 90, 0.5);
    // 510 packets are 2.55 s. The last cadence is held that long, so a short gap in the pulses
    // does not disturb the ride.
    for (int i = 0; i < 510; ++i)
        feed(data());
    EXPECT_NEAR(decoder->m_Rpm, 90, 0.5);
    EXPECT_GT(decoder->m_Speed, 20);
    feed(data()); // the 511th
    EXPECT_EQ(decoder->ZeroPeriodCount(), 511u);
    // The decoder hands 0 to the controller; its filtered value starts to fall.
    EXPECT_LT(decoder->m_Rpm, 90);
    EXPECT_EQ(physics->GetRawRpm(), 0);
    feed(data(f));
    EXPECT_EQ(decoder->ZeroPeriodCount(), 0u);
    // One good period clears the running count, but the longest gap seen stays on record.
    EXPECT_EQ(decoder->MaxZeroPeriodCount(), 511u);
}

TEST_F(DecoderRig, TheAlternateLayoutLatchesForever)
{
    DynavorDataFields f;
    f.hrSignal = 300;
    f.voltsCount = 800;
    for (int i = 0; i < 50; ++i)
        feed(data(f));
    int hr = decoder->m_HrSignal;
    int volts = decoder->m_VoltsCount;
    EXPECT_EQ(hr, 300);
    f.altLayout = true;
    // In the alternate layout the decoder picks this up as AltHeartByte and leaves the normal
    // heart and volts fields alone. They stay frozen even after the flag goes away, as the last 50
    // packets show.
    f.hrSignal = 0x9A;
    f.voltsCount = 0x1FF;
    feed(data(f));
    EXPECT_TRUE(decoder->AltLayout());
    EXPECT_EQ(decoder->AltHeartByte(), 0x9A);
    f.altLayout = false;
    f.hrSignal = 900;
    f.voltsCount = 100;
    for (int i = 0; i < 50; ++i)
        feed(data(f));
    EXPECT_EQ(decoder->m_HrSignal, hr);
    EXPECT_EQ(decoder->m_VoltsCount, volts);
}

TEST_F(DecoderRig, SingleKeysArriveWithTheirCodesAndAClick)
{
    KeyLog keys;
    struct Case {
        uint8_t key; // bit of keys 1..6
        int code;
        bool click;
    } cases[] = {{0x01, 1, true}, {0x02, 2, true}, {0x04, 3, true},
                 {0x08, 4, false}, {0x10, 5, true}, {0x20, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        decoder->ClearKeypadEvents();
        // The sound counter keeps running from case to case, so only its difference says whether
        // this key clicked. Key 4, the keypad's shift, is the silent one.
        uint64_t sounds = platform::audio::soundsRequested();
        DynavorDataFields f;
        f.keys = c.key;
        feed(data(f));
        EXPECT_EQ(platform::audio::soundsRequested(), sounds + (c.click ? 1 : 0));
        feed(data(f)); // held: no new key
        feed(data());  // released
        keys.take(*decoder);
        EXPECT_EQ(keys.down, (std::vector<int>{c.code, 0, 0}));
        EXPECT_EQ(keys.up, (std::vector<int>{0, 0, c.code}));
    }
}

TEST_F(DecoderRig, SeveralKeysAtOncePassTheirMaskWithoutClickOrRelease)
{
    uint64_t sounds = platform::audio::soundsRequested();
    DynavorDataFields f;
    f.keys = 0x01 | 0x04; // keys 1 and 3
    feed(data(f));
    feed(data());
    KeyLog keys;
    keys.take(*decoder);
    // The decoder's mask has key n at bit n, one place above the packet's: keys 1 and 3 give 0x02
    // + 0x08 = 10. A changed single key is reported by number, several at once by this mask.
    EXPECT_EQ(keys.down, (std::vector<int>{10, 0}));
    EXPECT_EQ(keys.up, (std::vector<int>{0})); // the joint release makes no event
    EXPECT_EQ(platform::audio::soundsRequested(), sounds);
    EXPECT_EQ(decoder->m_KeysPressed, 0);
    EXPECT_EQ(decoder->m_KeysReleased, 0);
}

TEST_F(DecoderRig, EachEventCarriesItsRiderAndThePacketsKeys)
{
    decoder->m_RiderId = 1;
    DynavorDataFields f;
    f.keys = 0x08; // key 4, the keypad's shift
    feed(data(f));
    f.keys = 0x08 | 0x02; // and key 2
    feed(data(f));
    f.keys = 0x08;
    feed(data(f));
    // The fields are rider, down or up, code and the mask of keys held. Key 4 is 0x10 and key 2
    // adds 0x04, hence 0x14. The code names only the key that changed, so a reader learns of the
    // held shift from the mask.
    const std::vector<KeypadEvent> expected = {
        {1, true, 4, 0x10}, {1, false, 0, 0x10}, // shift down
        {1, true, 2, 0x14}, {1, false, 0, 0x14}, // 2 down, shift held
        {1, true, 0, 0x10}, {1, false, 2, 0x10}, // 2 up, shift held
    };
    EXPECT_EQ(decoder->TakeKeypadEvents(), expected);
    EXPECT_TRUE(decoder->TakeKeypadEvents().empty()) << "taken once";
}

TEST_F(DecoderRig, TheKeypadQueueKeepsTheLatestEventsWhenNobodyTakesThem)
{
    DynavorDataFields f;
    // At two events a packet this offers twice what the queue can hold, so the oldest must already
    // have been dropped when the key press arrives.
    for (size_t n = 0; n < Decoder::kKeypadQueue; ++n) {
        feed(data()); // two events a packet
    }
    f.keys = 0x01;
    feed(data(f));
    const std::vector<KeypadEvent> events = decoder->TakeKeypadEvents();
    ASSERT_EQ(events.size(), Decoder::kKeypadQueue);
    // The press is last but one because its packet also queues an up event with code 0 behind it.
    EXPECT_EQ(events[events.size() - 2], (KeypadEvent{0, true, 1, 0x02})) << "the newest are kept";
}

TEST_F(DecoderRig, KeyMasksClearOnEveryDataPacket)
{
    DynavorDataFields f;
    f.keys = 0x01;
    feed(data(f));
    // The pressed mask is already back to 0 when Decode returns, while m_Keys goes on showing the
    // held key. Code that wants key presses must take the events.
    EXPECT_EQ(decoder->m_KeysPressed, 0);
    EXPECT_EQ(decoder->m_Keys, 0x02);
}

TEST_F(DecoderRig, MemoryPacketsFillTheImageUpToItsEnd)
{
    DynavorPacket p{};
    p[0] = 0x80 | PACKET_MEMORY | 1;
    // The first byte is the address and six data bytes follow. From 252 on, only four fit: the
    // last two would land at 256 and 257, past the end of the image.
    uint8_t bytes[7] = {252, 0x81, 0x02, 0xC3, 0x04, 0xF5, 0x06};
    p[8] = 0;
    for (int k = 0; k < 7; ++k) {
        p[1 + k] = bytes[k] & 0x7F;
        // Wire bytes after the first must keep bit 7 clear, so the top bits travel together in
        // byte 8, the first byte's at bit 6. For these seven bytes that makes 0x6A.
        p[8] |= static_cast<uint8_t>(((bytes[k] >> 7) & 1) << (6 - k));
    }
    decoder->Decode(p, 0);
    const uint8_t* image = decoder->MemoryImage();
    EXPECT_EQ(image[251], 0);
    EXPECT_EQ(image[252], 0x81);
    EXPECT_EQ(image[253], 0x02);
    EXPECT_EQ(image[254], 0xC3);
    EXPECT_EQ(image[255], 0x04);

    p[0] = 0x80 | PACKET_MEMORY | 2; // other sub-kinds are ignored
    p[1] = 0;
    decoder->Decode(p, 0);
    EXPECT_EQ(image[0], 0);
}

TEST_F(DecoderRig, WordPacketsCarryA32BitValue)
{
    uint32_t value = 0xDEADBEEF;
    DynavorPacket p{};
    p[0] = 0x80 | PACKET_WORD;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = static_cast<uint8_t>(value >> (24 - 8 * i));
        p[1 + i] = b & 0x7F;
        // The four top bits are gathered the same way, the first byte's at bit 3. All four bytes
        // of this value have theirs set, so byte 5 becomes 0x0F.
        p[5] |= static_cast<uint8_t>((b >> 7) << (3 - i));
    }
    decoder->Decode(p, 0);
    EXPECT_EQ(decoder->m_WordValue, value);
    EXPECT_TRUE(decoder->TakeKeypadEvents().empty()); // no keypad events from word packets
}

TEST_F(DecoderRig, StatusBitsLatch)
{
    DynavorDataFields f;
    f.statusA = true;
    f.statusB = true;
    feed(data(f));
    EXPECT_TRUE(decoder->m_StatusLatch);
    // B arriving together with A does not latch. It does in the next packet, where A is off and B
    // still on.
    EXPECT_FALSE(decoder->m_StatusLatchB);
    f.statusA = false;
    feed(data(f));
    EXPECT_TRUE(decoder->m_StatusLatchB);
    feed(data());
    EXPECT_TRUE(decoder->m_StatusLatch);
    decoder->Reset();
    EXPECT_FALSE(decoder->m_StatusLatch);
    EXPECT_FALSE(decoder->m_StatusLatchB);
}

TEST_F(DecoderRig, AnUnknownFormatIsLoggedAndCounted)
{
    DynavorPacket p{};
    p[0] = 0x80 | 0x30;
    uint32_t count = decoder->m_PacketCount;
    decoder->Decode(p, 0);
    EXPECT_EQ(decoder->m_PacketCount, count + 1);
    // This destroys the decoder through its smart pointer, unlike decoder->Reset(), which only
    // clears ride values. Read anything needed from the decoder before this line.
    decoder.reset(); // closes the log
    std::string log = dir.read("decoder.log");
    EXPECT_NE(log.find("constructor\n"), std::string::npos);
    EXPECT_NE(log.find("error: packet format = 30\n"), std::string::npos);
}

TEST_F(DecoderRig, AFloodOfUnknownFormatsIsLoggedBounded)
{
    DynavorPacket p{};
    p[0] = 0x80 | 0x30;
    const uint32_t count = decoder->m_PacketCount;
    // The number lies between 100000 and a million, so the tenfold counts have to stop at 100000.
    for (int i = 0; i < 123456; ++i)
        decoder->Decode(p, 0);
    EXPECT_EQ(decoder->m_PacketCount, count + 123456);
    decoder.reset(); // closes the log
    const std::string log = dir.read("decoder.log");
    auto occurrences = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    // The first ten in full, then the counts at each tenfold from the hundredth on.
    EXPECT_EQ(occurrences("error: packet format = 30\n"), 10u);
    EXPECT_EQ(occurrences("error: further packets of unknown formats are counted, not logged\n"), 1u);
    const size_t afterTenth = log.find("not logged\n");
    ASSERT_NE(afterTenth, std::string::npos);
    // The 11 skips "not logged\n" itself. Comparing the whole rest of the log also proves that
    // nothing else was written after the tenth packet.
    EXPECT_EQ(log.substr(afterTenth + 11), "error: 100 packets of unknown formats so far\n"
                                           "error: 1000 packets of unknown formats so far\n"
                                           "error: 10000 packets of unknown formats so far\n"
                                           "error: 100000 packets of unknown formats so far\n");
    EXPECT_LT(log.size(), 2000u);
}

TEST_F(DecoderRig, RawFieldsInTheirUnits)
{
    DynavorDataFields f;
    f.brakeCount = 960;
    f.voltsCount = 1023;
    f.deviceFlag = true;
    feed(data(f));
    EXPECT_EQ(decoder->m_BrakeCount, 960);
    // 320 counts make one ampere: 960 / 320 = 3.
    EXPECT_FLOAT_EQ(decoder->m_BrakeAmps, 3.0f);
    EXPECT_TRUE(decoder->m_DeviceFlag);
    for (int i = 0; i < 2000; ++i)
        feed(data(f));
    EXPECT_EQ(decoder->m_VoltsCount, 1023);
    EXPECT_NEAR(decoder->m_SupplyVolts, 5.0 * 5.99, 1e-4);
}

TEST_F(DecoderRig, TheWorkedCaseOnTheFlat)
{
    start();
    rpm = 100;
    ride(200 * 40);
    EXPECT_NEAR(decoder->m_Rpm, 100, 1);
    EXPECT_NEAR(decoder->m_Speed, 27.67, 0.2);
    EXPECT_NEAR(decoder->m_Watts, 430, 5);
    const float calories = decoder->m_Calories;
    // The bounds start at the wrong ends of the 10-bit range, so the first command replaces both.
    int low = 1023, high = 0;
    for (int i = 0; i < 400; ++i) {
        ride(1);
        low = std::min<int>(low, physics->m_Command);
        high = std::max<int>(high, physics->m_Command);
    }
    EXPECT_GE(low, 468 - 30);
    EXPECT_LE(high, 468 + 30);
    EXPECT_NEAR((low + high) / 2.0, 468, 4);
    EXPECT_GT(decoder->m_Miles, 0.29f);
    // 40 s of riding and the 400 single packets make 8400 packets of 5 ms, or 42000 ms.
    EXPECT_NEAR(decoder->m_Time, 42000u, 10);
    // 2 s at 429.5 W are 859 J of work; at 26 % efficiency 859 / 4186 / 0.26 = 0.789 kcal.
    EXPECT_NEAR(decoder->m_Calories - calories, 0.789, 0.01);
    EXPECT_NEAR(decoder->m_WattsPerKg, decoder->m_Watts / (150 * 0.4535970244035199), 1e-3);
}

TEST_F(DecoderRig, HeartRateFromAPulseWaveform)
{
    start();
    rpm = 90;
    // A beat every 100 samples is one every 0.5 s.
    heart = HeartSignal{}.regular(100, 100); // 120 per minute
    ride(200 * 20);
    EXPECT_TRUE(decoder->m_HrValid);
    EXPECT_NEAR(decoder->m_HeartRate, 120, 2);
    EXPECT_GT(decoder->m_HeartIndex, 0);
}

TEST_F(DecoderRig, HeartRateFromASineWaveform)
{
    for (double bpm : {72.0, 120.0, 165.0}) {
        SCOPED_TRACE(bpm);
        // The detector must forget the previous rate, or its old beats would mix into the next
        // measurement.
        decoder->GetHeartRateDetector()->Reset();
        heart.clear();
        // One whole number of beats in the repeated stretch.
        size_t samples = static_cast<size_t>(std::lround(12000.0 / bpm * 10));
        for (size_t i = 0; i < samples; ++i)
            heart.push_back(static_cast<int>(std::lround(512 + 120 * std::sin(2 * M_PI * bpm / 60 * i * 0.005))));
        // The next waveform can be shorter than the last, for example 1000 samples after 1667, so
        // the old read position could lie beyond its end.
        heartPos = 0;
        ride(200 * 20);
        EXPECT_NEAR(decoder->m_HeartRate, bpm, 2);
    }
}

TEST_F(DecoderRig, WithoutSignalTheHeartRateIsZeroAndTheSensorFlagDecides)
{
    ride(2000);
    EXPECT_FALSE(decoder->m_HrValid);
    EXPECT_EQ(decoder->m_HeartRate, 0);
    DynavorDataFields f;
    f.hrSensor = true;
    feed(data(f));
    // One packet with the sensor flag is enough to make the heart rate valid, even though no beat
    // has been detected.
    EXPECT_TRUE(decoder->m_HrValid);
    EXPECT_TRUE(decoder->m_HrSensor);
}

TEST_F(DecoderRig, StatisticsAccumulateOnlyWhileRunning)
{
    rpm = 90;
    ride(2000);
    decoder->MakeSummary();
    EXPECT_EQ(decoder->m_AvgWatts, 0);
    start();
    ride(2000);
    EXPECT_GT(decoder->m_AvgWatts, 0);
    EXPECT_GT(decoder->m_Meters, 0);
    float watts = decoder->m_AvgWatts;
    float meters = decoder->m_Meters;
    float miles = decoder->m_Miles;
    // Finishing freezes the decoder's own distance and averages, while the controller rides on:
    // its miles grow past the decoder's.
    decoder->m_Finished = true;
    ride(2000);
    EXPECT_EQ(decoder->m_AvgWatts, watts);
    EXPECT_EQ(decoder->m_Meters, meters);
    EXPECT_EQ(decoder->m_Miles, miles);
    EXPECT_GT(physics->GetMiles(), miles);
}

TEST_F(DecoderRig, TheStrokeAnalyserSeesThePedalling)
{
    start();
    rpm = 90;
    ride(200 * 20);
    EXPECT_TRUE(decoder->GetStroke()->m_Valid);
    EXPECT_GT(decoder->m_Torqline, 50);
    EXPECT_NEAR(decoder->m_SplitLeft + decoder->m_SplitRight, 100, 1e-3);
    EXPECT_GT(decoder->m_AvgTorqline, 0);
}

TEST_F(DecoderRig, ControllerSlots)
{
    decoder->SetGrade(4.5f);
    EXPECT_EQ(physics->m_Grade, 4.5);
    decoder->SetDragFactor(1.5f);
    EXPECT_EQ(physics->GetDragFactor(), 1.5);
    EXPECT_EQ(user.GetDragFactor(), 1.5f);
    decoder->SetRiderWeight(200);
    // The total is the rider's 200 lb plus 20 lb carried in addition.
    EXPECT_EQ(physics->GetTotalMassLb(), 220);
    decoder->SetDistance(1000);
    EXPECT_NEAR(physics->GetKm(), 1.0, 1e-9);
    EXPECT_EQ(decoder->m_Meters, 1000);
    decoder->SetPaused(false);
    EXPECT_FALSE(decoder->IsPaused());
    decoder->SetPaused(true);
    EXPECT_TRUE(decoder->IsPaused());
}

TEST_F(DecoderRig, AWeightOfZeroGivesNoWattsPerKilogram)
{
    user.SetWeightLb(0);
    rpm = 90;
    ride(400);
    // The weight is the divisor here, so 0 needs its own answer instead of infinity.
    EXPECT_EQ(decoder->m_WattsPerKg, 0);
}

TEST_F(DecoderRig, GearFieldsFollowTheBike)
{
    EXPECT_EQ(decoder->m_GearInches, 93);
    bike->NextDefaultGear();
    // The decoder's gear fields are refreshed from the bike by this call, which is made here after
    // the shift.
    decoder->UpdateGearFields();
    EXPECT_EQ(decoder->m_GearInches, 98);
}

TEST_F(DecoderRig, TheKeyClickIsAShortWave)
{
    size_t size = 0;
    const uint8_t* wave = dynavorDecoder::KeyClickSound(&size);
    // 44 bytes of WAV header and 826 one-byte samples, which last about 75 ms at 11025 a second.
    ASSERT_EQ(size, 44u + 826u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wave), 4), "RIFF");
    EXPECT_EQ(wave[22], 1);  // mono
    EXPECT_EQ(wave[34], 8);  // 8 bit
    EXPECT_EQ(wave[24] | (wave[25] << 8), 11025);
    // Under CTest the dummy audio driver stands in for a sound card.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    bool played = platform::audio::playWave(wave, size);
    // Whether a real sound device accepts the wave depends on the machine, so the result counts
    // only with the dummy driver.
    if (driver && std::string(driver) == "dummy") {
        EXPECT_TRUE(played);
    }
}
