// Sounds through SDL's dummy audio driver: what the output was handed (format and length, as read
// and as converted to the CD format the output plays), files that cannot be played, and the music
// channel's bounds.

#include "platform/audio/sound.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio = platform::audio;

namespace {

// Bytes of a sound of `frames` frames in the output's format.
uint32_t outputBytes(uint32_t frames)
{
    return frames * audio::kOutputFrameBytes;
}

} // namespace

TEST(Sound, AWaveIsHandedOverConvertedToTheOutputFormat)
{
    const uint64_t before = audio::soundsRequested();
    std::vector<uint8_t> samples(826, 128);
    for (size_t i = 0; i < samples.size(); i += 8) {
        samples[i] = 200;
    }
    const std::vector<uint8_t> wave = audio::makeWave8(samples, 11025);
    ASSERT_EQ(wave.size(), 44u + 826u);
    ASSERT_TRUE(audio::playWave(wave.data(), wave.size()));
    EXPECT_EQ(audio::soundsRequested(), before + 1);
    const audio::SoundInfo info = audio::lastSound();
    EXPECT_EQ(info.rate, 11025);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.bytes, 826u);
    // Four times the rate, two channels of 16 bits: 826 x 4 frames of 4 bytes.
    EXPECT_EQ(info.outputBytes, outputBytes(826 * 4));
    audio::stopSound();
}

TEST(Sound, WhatCannotBePlayedIsCountedAndChangesNothing)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> wave = audio::makeWave8(std::vector<uint8_t>(100, 128), 22050);
    ASSERT_TRUE(audio::playWave(wave.data(), wave.size()));
    const audio::SoundInfo played = audio::lastSound();
    const uint64_t before = audio::soundsRequested();

    EXPECT_FALSE(audio::playWaveFile(dir.file("missing.wav")));
    const std::string junk = "RIFF....WAVEjunk";
    EXPECT_FALSE(audio::playWave(junk.data(), junk.size()));
    EXPECT_FALSE(audio::playWaveFile(dir.write("notes.wav", "not a sound")));
    EXPECT_EQ(audio::soundsRequested(), before + 3);
    EXPECT_EQ(audio::lastSound().rate, played.rate);
    EXPECT_EQ(audio::lastSound().bytes, played.bytes);

    // A file that is a sound plays.
    const std::string path = dir.write("click.wav", std::string(wave.begin(), wave.end()));
    EXPECT_TRUE(audio::playWaveFile(path));
    EXPECT_EQ(audio::lastSound().rate, 22050);
    EXPECT_EQ(audio::lastSound().bytes, 100u);
}

TEST(Sound, TheMusicChannelHoldsTwoSecondsAndIsCleared)
{
    audio::PcmSink& music = audio::musicChannel();
    ASSERT_TRUE(music.ready()) << "SDL's dummy driver plays nothing, but it plays";
    music.clear();
    EXPECT_EQ(music.buffered(), 0u);
    // Three seconds offered: at most the two that fit are taken, in whole frames.
    const std::vector<uint8_t> pcm(size_t(audio::kOutputRate) * audio::kOutputFrameBytes * 3, 0);
    const size_t taken = music.write(pcm.data(), pcm.size());
    EXPECT_LE(taken, audio::kMusicCapacity);
    EXPECT_GT(taken, audio::kMusicCapacity / 2);
    EXPECT_EQ(taken % audio::kOutputFrameBytes, 0u);
    EXPECT_LE(music.buffered(), taken);
    music.clear();
    EXPECT_EQ(music.buffered(), 0u);
    EXPECT_EQ(music.write(pcm.data(), 3), 0u) << "less than a frame";
}
