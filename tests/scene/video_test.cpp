// The video played into a texture: one sample per NextFrame from the stream's start + 1 up to
// sample 180, the result codes, the format check on what the container reports, frames of any
// size scaled into the 128 KB buffers, the upload covering the whole 256 x 256 texture, and the
// program's own Intro.avi.

#include "scenetest.h"

#include "mediagen/media/avi.h"
#include "mediagen/media/intro.h"
#include "platform/sys/clock.h"
#include "scene/tex.h"
#include "scene/video.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// Every sample of the test streams has its own colour (an X1R5G5B5 word).
uint16_t colourOf(int sample)
{
    // The low five bits of the sample number go to red and the next five to green, with blue fixed
    // at 21, so samples 0 to 1023 all differ. Sample 33 gives red 1 and green 1: 1024 + 32 + 21 =
    // 0x0435.
    return uint16_t((sample & 31) << 10 | ((sample >> 5) & 31) << 5 | 21);
}

uint32_t argbOf(uint16_t c)
{
    auto widen = [&](int shift) {
        uint32_t v = (c >> shift) & 31u;
        // Repeats the top bits in the low ones so that 0 stays 0 and 31 becomes 255; 21 becomes
        // 168 | 5 = 173. Dropping the low three bits gives 21 again, so a colour can go to ARGB
        // and back unchanged.
        return v << 3 | v >> 2;
    };
    return 0xFF000000u | widen(10) << 16 | widen(5) << 8 | widen(0);
}

// A stream of `frames` samples of size x size pixels, sample i all of colourOf(i).
std::string solidVideo(int frames, int size)
{
    std::vector<mediagen::Picture> pictures;
    for (int i = 0; i < frames; ++i) {
        pictures.push_back({size, size, std::vector<uint32_t>(size_t(size) * size_t(size), argbOf(colourOf(i)))});
    }
    return mediagen::videoFile(pictures, 30);
}

// The pixel at (x, y) of the frame the player decoded last (rows bottom-up in the buffer).
uint16_t framePixel(const Video& video, int x, int y)
{
    // The row is counted from the bottom, so y = 0 selects the last row stored. LastFrame is null
    // until a frame has been decoded, so call this only after a NextFrame that returned 0.
    const uint8_t* p = video.LastFrame() + (size_t(Video::kFrameSize - 1 - y) * Video::kFrameSize + size_t(x)) * 2;
    // Low byte first; the mask drops the top bit, which X1R5G5B5 leaves unused and colourOf never
    // sets.
    return uint16_t((p[0] | p[1] << 8) & 0x7FFF);
}

// Members are destroyed in reverse order, so the video goes first, while its clock is still
// installed and the folder still exists. The clock is set to 5000, which is the start time the
// tests expect.
class VideoTest : public ::testing::Test {
protected:
    TempDir dir;
    platform::sys::FakeClock clock{5000};
    platform::sys::ScopedClock installed{clock};
    Video video;
};

} // namespace

TEST_F(VideoTest, ShowsSamplesOneTo180OfALongerStreamThenNothingMore)
{
    const std::string path = dir.write("s300.avi", solidVideo(300, 256));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    EXPECT_FLOAT_EQ(video.FrameRate(), 30.0f);
    EXPECT_EQ(video.FirstSample(), 0);
    EXPECT_EQ(video.LastSample(), 299);
    EXPECT_EQ(video.LastShown(), -1);
    EXPECT_EQ(video.Handler(), platform::video::fourcc('C', 'R', 'A', 'M'));
    ASSERT_TRUE(video.Start());
    EXPECT_TRUE(video.IsPlaying());
    EXPECT_TRUE(video.IsDecompressing());
    EXPECT_EQ(video.StartTime(), 5000);

    // The first call shows sample 1, so sample 0 is never seen and call and sample number agree.
    // Each sample has its own colour, so a frame left over from the call before would differ at
    // once, in either of the two opposite corners.
    for (int call = 1; call <= 180; ++call) {
        ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0) << "call " << call;
        ASSERT_EQ(video.LastShown(), call);
        ASSERT_EQ(framePixel(video, 0, 0), colourOf(call)) << "sample " << call;
        ASSERT_EQ(framePixel(video, 255, 255), colourOf(call)) << "sample " << call;
    }
    const uint8_t* last = video.LastFrame();
    // Past the limit NextFrame still reports success, but neither the number nor the buffer moves,
    // although samples 181 to 299 are in the file.
    for (int call = 181; call <= 185; ++call) {
        EXPECT_EQ(video.NextFrame(nullptr, nullptr), 0);
        EXPECT_EQ(video.LastShown(), 180);
        EXPECT_EQ(video.LastFrame(), last);
        EXPECT_EQ(framePixel(video, 10, 10), colourOf(180));
    }
}

// A call that is refused must not use up a sample, or playing would later begin too far in.
TEST_F(VideoTest, NextFrameBeforeStartTouchesNothing)
{
    const std::string path = dir.write("s.avi", solidVideo(20, 64));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), Video::kNotStarted);
    EXPECT_EQ(video.Sample(), 0);
    EXPECT_EQ(video.LastShown(), -1);
    EXPECT_EQ(video.LastFrame(), nullptr);
    EXPECT_FALSE(video.IsPlaying());

    Video closed;
    EXPECT_EQ(closed.NextFrame(nullptr, nullptr), Video::kNotStarted);
    EXPECT_EQ(closed.PrepareStream(), Video::kNoStream);
    EXPECT_FALSE(closed.Play());
    EXPECT_FALSE(closed.Start());
}

TEST_F(VideoTest, PlayTwiceChangesNothing)
{
    const std::string path = dir.write("s.avi", solidVideo(20, 64));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0);
    // If Play or Start began again, the start time would read 5700 and the next sample would be 1;
    // instead both report success and the next sample is 2.
    clock.advance(700);
    EXPECT_TRUE(video.Play());
    EXPECT_TRUE(video.Start());
    EXPECT_EQ(video.StartTime(), 5000);
    EXPECT_EQ(video.Sample(), 1);
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), 0);
    EXPECT_EQ(video.LastShown(), 2);
}

TEST_F(VideoTest, FormatsThatAreNotAPlainBitmapHeaderAreRefused)
{
    // A palette after the header (an 8-bit stream), and codec data after it.
    for (int extraBytes : {1024, 4}) {
        mediagen::AviStream stream;
        stream.width = stream.height = 64;
        // 1024 bytes are a palette of 256 entries of four bytes, as an 8-bit stream can have; the
        // 4 bytes stand for codec data after a 16-bit header.
        stream.bitCount = extraBytes == 1024 ? 8 : 16;
        stream.formatExtra.assign(size_t(extraBytes), '\x10');
        mediagen::Frame16 frame{64, 64, std::vector<uint16_t>(64 * 64, 0x1234)};
        const std::string path = dir.write("extra.avi", mediagen::aviFile(stream, {mediagen::encodeVideo1(frame)}));
        SCOPED_TRACE(extraBytes);
        EXPECT_EQ(video.Open(path.c_str()), Video::kFailed);
        EXPECT_EQ(video.OpenStream(), Video::kFailed);
        EXPECT_EQ(video.PrepareStream(), Video::kFailed);
        EXPECT_FALSE(video.IsDecompressing());
        EXPECT_FALSE(video.Start() && video.IsStarted()) << "no decoder: playing, but never started";
        EXPECT_EQ(video.NextFrame(nullptr, nullptr), Video::kNotStarted);
    }
}

TEST_F(VideoTest, ResultCodesOfFilesThatCannotBePlayed)
{
    dir.write("notes.avi", "just some text, no video here");
    // A RIFF WAVE: a container with a sound stream and no video.
    const std::string wave = mediagen::waveFile16(std::vector<int16_t>(100, 0), 22050);
    dir.write("sound.avi", wave);
    // A stream whose coding no decoder knows.
    mediagen::AviStream unknown;
    unknown.width = unknown.height = 64;
    unknown.compression = platform::video::fourcc('Z', 'Q', 'X', '9');
    dir.write("unknown.avi", mediagen::aviFile(unknown, {std::string(100, '\0')}));

    struct Case {
        const char* file;
        int open;
        int openStream;
    } cases[] = {
        {"missing.avi", Video::kFailed, Video::kFailed},
        {"notes.avi", Video::kFailed, Video::kFailed},
        {"sound.avi", Video::kFailed, Video::kFailed},
        {"unknown.avi", Video::kFailed, Video::kNoDecompressor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(video.Open(dir.file(c.file).c_str()), c.open);
        // Open reports kFailed for each row; the reason shows only when OpenStream is called again
        // by itself, as with kNoDecompressor for the unknown coding.
        EXPECT_EQ(video.OpenStream(), c.openStream);
        EXPECT_FALSE(video.IsDecompressing());
    }
}

TEST_F(VideoTest, AFileThatListsOtherFilesIsNotFollowed)
{
    // A playable file lies where both lists point, so a reader that followed them would succeed
    // and be caught by the checks.
    dir.write("real.avi", solidVideo(5, 64));
    const std::string lists[] = {
        dir.write("concat.avi", "ffconcat version 1.0\nfile 'real.avi'\n"),
        dir.write("playlist.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nreal.avi\n#EXT-X-ENDLIST\n"),
    };
    for (const std::string& list : lists) {
        EXPECT_EQ(video.Open(list.c_str()), Video::kFailed) << list;
        EXPECT_FALSE(video.IsOpen());
    }
}

TEST_F(VideoTest, AShortStreamEndsWithAReadFailure)
{
    const std::string path = dir.write("s10.avi", solidVideo(10, 64));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    for (int call = 1; call <= 9; ++call) {
        ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0);
    }
    // The samples are 0 to 9, so nine calls use them up and the tenth asks for sample 10. The
    // failure leaves the last good frame and its number in place.
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), Video::kReadFailed);
    EXPECT_EQ(video.LastShown(), 9);
    EXPECT_EQ(framePixel(video, 3, 3), colourOf(9));
}

TEST_F(VideoTest, ASampleLargerThanTheReadBufferIsNotRead)
{
    // Sample 1 is a frame followed by junk that takes it past 128 KB.
    mediagen::AviStream stream;
    stream.width = stream.height = 64;
    mediagen::Frame16 frame{64, 64, std::vector<uint16_t>(64 * 64, colourOf(1))};
    const std::string coded = mediagen::encodeVideo1(frame);
    // The junk alone is kBufferSize bytes, so frame and junk together exceed the buffer whatever
    // length the coding gives.
    std::vector<std::string> samples{coded, coded + std::string(Video::kBufferSize, '\x7F'), coded};
    const std::string path = dir.write("big.avi", mediagen::aviFile(stream, samples));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), Video::kReadFailed);
    EXPECT_EQ(video.LastFrame(), nullptr);
    // The failed call has moved on past sample 1, so one bad sample costs one frame and does not
    // stop the video for good.
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), 0) << "the next sample fits";
    EXPECT_EQ(video.LastShown(), 2);
}

TEST_F(VideoTest, FramesOfAnySizeAreScaledToTheBuffers)
{
    // Covers enlarging from 4 and 64 pixels and shrinking from 320 and 512; a 512 x 512 frame of
    // 16-bit pixels is 512 KB and could not be put into a 128 KB buffer unscaled. One plain colour
    // per frame must come through the scaling exactly, so no tolerance is given.
    for (int size : {4, 64, 320, 512}) {
        SCOPED_TRACE(size);
        const std::string path = dir.write("scaled.avi", solidVideo(4, size));
        ASSERT_EQ(video.Open(path.c_str()), 0);
        ASSERT_TRUE(video.Start());
        ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0);
        for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {0, 255}, {128, 77}}) {
            EXPECT_EQ(framePixel(video, x, y), colourOf(1)) << x << "," << y;
        }
    }
}

TEST_F(VideoTest, OpeningTheStreamAgainReleasesTheFirstAndStartsOver)
{
    const std::string path = dir.write("s.avi", solidVideo(20, 64));
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0);
    }
    // As the intro does: Open (which opens the stream), then OpenStream again.
    ASSERT_EQ(video.OpenStream(), 0);
    // OpenStream undoes the whole play state, so Start is needed once more; without it NextFrame
    // answers kNotStarted.
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_FALSE(video.IsStarted());
    EXPECT_EQ(video.Sample(), 0);
    EXPECT_EQ(video.LastShown(), -1);
    EXPECT_EQ(video.NextFrame(nullptr, nullptr), Video::kNotStarted);
    ASSERT_TRUE(video.Start());
    ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0);
    EXPECT_EQ(framePixel(video, 0, 0), colourOf(1)) << "from the start again, reading backwards in the file";

    // Opening a second file closes the first.
    const std::string other = dir.write("t.avi", solidVideo(3, 32));
    ASSERT_EQ(video.Open(other.c_str()), 0);
    EXPECT_EQ(video.LastSample(), 2);
    video.Close();
    EXPECT_FALSE(video.IsOpen());
    EXPECT_FALSE(video.HasStream());
    EXPECT_EQ(video.OpenStream(), Video::kFailed);
}

TEST_F(VideoTest, TheProgramsIntroPlaysItsFramesAsDrawn)
{
    const std::string path = dir.write("Intro.avi", mediagen::introVideo());
    ASSERT_EQ(video.Open(path.c_str()), 0);
    EXPECT_GE(video.LastSample(), 180);
    ASSERT_TRUE(video.Start());
    for (int call = 1; call <= 180; ++call) {
        ASSERT_EQ(video.NextFrame(nullptr, nullptr), 0) << call;
        if (call != 1 && call != 70 && call != 180) {
            continue;
        }
        // The coding keeps each frame close to the picture drawn (two or eight colours a block).
        const mediagen::Picture drawn = mediagen::introFrame(call);
        long total = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const uint32_t got = argbOf(framePixel(video, x, y)), want = drawn.at(x, y);
                for (int shift : {0, 8, 16}) {
                    total += std::abs(int((got >> shift) & 255) - int((want >> shift) & 255));
                }
            }
        }
        // The sum runs over 256 * 256 * 3 = 196608 channel values, so the mean error must stay
        // below 4 of 255. A mean lets single pixels differ by more.
        EXPECT_LT(double(total) / (256.0 * 256.0 * 3.0), 4.0) << "frame " << call;
    }
}

namespace {

// The player's upload on a device: a target texture made from a file, drawn over the screen's
// top-left 256 x 256 pixels.
class VideoUpload : public scenetest::SceneTest {
protected:
    // The first picture is magenta, far from the frame compared here: sample 1 is 0xFF0800AD,
    // whose red is 247 lower, against a tolerance of 8. An EXPECT is used because an ASSERT cannot
    // stand in a function that returns a value.
    Tex* target(uint32_t size)
    {
        dir.write("Data/Target.dds", scenetest::ddsFile(size, size, std::vector<uint32_t>(size * size, 0xFFFF00FF)));
        Tex* t = scene.texManager.GetPrivate(".\\Data\\Target.tga", 1, 8);
        EXPECT_NE(t->GetSurface(), nullptr);
        return t;
    }
    void show(Tex* t)
    {
        clear();
        // With blending off and point filtering, each screen pixel takes one texel unmixed, so a
        // row or column that the upload missed would show its own colour.
        device->setRenderState(platform::gfx::RenderState::AlphaBlendEnable, 0u);
        device->setTextureStageState(0, platform::gfx::TextureStageState::MinFilter, platform::gfx::MinFilter::Point);
        device->setTextureStageState(0, platform::gfx::TextureStageState::MagFilter, platform::gfx::MagFilter::Point);
        t->SetTexture(0);
        gfxtest::drawTexturedRect(*device, 0, 0, 256, 256);
    }

    TempDir dir;
    Video video;
};

} // namespace

TEST_F(VideoUpload, TheFrameFillsTheWholeTexture)
{
    const std::string path = dir.write("s.avi", solidVideo(8, 256));
    Tex* t = target(256);
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    ASSERT_EQ(video.NextFrame(t, device.get()), 0);
    show(t);
    const uint32_t want = argbOf(colourOf(1));
    // The last row and column too: nothing of the texture's first picture is left.
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {255, 0}, {0, 255}, {128, 128}}) {
        EXPECT_TRUE(gfxtest::near(pixel(x, y), want, 8)) << x << "," << y;
    }
    EXPECT_EQ(video.NextFrame(nullptr, device.get()), 0) << "no target: decoded, not uploaded";
    show(t);
    EXPECT_TRUE(gfxtest::near(pixel(255, 255), want, 8));
    t->Release();
}

// The frame is resampled twice on its way: from 64 pixels up to the buffer and from there down to
// the 64-pixel target. The drawing enlarges each texel to 4 x 4 screen pixels, so the corners at 0
// and 255 show the target's first and last texels.
TEST_F(VideoUpload, ATargetOfAnotherSizeTakesTheFrameResampled)
{
    const std::string path = dir.write("s.avi", solidVideo(8, 64));
    Tex* t = target(64);
    ASSERT_EQ(video.Open(path.c_str()), 0);
    ASSERT_TRUE(video.Start());
    ASSERT_EQ(video.NextFrame(t, device.get()), 0);
    show(t);
    for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {100, 30}}) {
        EXPECT_TRUE(gfxtest::near(pixel(x, y), argbOf(colourOf(1)), 8)) << x << "," << y;
    }
    t->Release();
}
