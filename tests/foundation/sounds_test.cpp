// The sounds the program plays from memory, through SDL's dummy audio driver: what was handed to
// the sound output.

#include "foundation/sounds.h"
#include "platform/audio/sound.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Sounds, TheLowBeepIs400MillisecondsAt150Hertz)
{
    // The counter runs for the whole process and other tests may have raised it, so only the
    // difference is checked.
    const uint64_t before = platform::audio::soundsRequested();
    lowBeep();
    EXPECT_EQ(platform::audio::soundsRequested(), before + 1);
    const platform::audio::SoundInfo sound = platform::audio::lastSound();
    EXPECT_EQ(sound.rate, 11025);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.bits, 8);
    // 11025 samples a second for 0.4 seconds is 4410, at one byte each.
    EXPECT_EQ(sound.bytes, 4410u) << "400 ms at 11025 Hz";
    // The rate rises fourfold and each output frame takes four bytes, so 4410 becomes 70560.
    EXPECT_EQ(sound.outputBytes, 4410u * 4 * 4) << "44100 Hz, two channels of 16 bits";
    platform::audio::stopSound();
}

TEST(Sounds, AMemorySoundPlaysAsItIsAndNothingIsNoSound)
{
    // In unsigned 8-bit sound 128 is the silent middle level; one sample is raised to the peak.
    std::vector<uint8_t> samples(300, 128);
    samples[10] = 255;
    const std::vector<uint8_t> wave = platform::audio::makeWave8(samples, 22050);
    EXPECT_TRUE(playMemorySound(wave.data(), wave.size()));
    EXPECT_EQ(platform::audio::lastSound().rate, 22050);
    EXPECT_EQ(platform::audio::lastSound().bytes, 300u);
    EXPECT_FALSE(playMemorySound(nullptr, 100));
    // Twenty bytes end before the sample data of the wave begins.
    EXPECT_FALSE(playMemorySound(wave.data(), 20)) << "cut short";
    // The two refused calls did not replace the record of the last sound.
    EXPECT_EQ(platform::audio::lastSound().bytes, 300u);
}
