// The video file service: what the container reports of the first video stream, samples read by
// number (backwards too) without going past the caller's buffer, and the decoder's limits.

#include "mediagen/media/avi.h"
#include "platform/video/videofile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::video::FrameDecoder;
using platform::video::VideoFile;
using testsupport::TempDir;

namespace {

// Samples that are one block frame of 8 x 4 pixels each; sample i has i + 1 extra trailing bytes,
// so its size tells which sample was read.
std::string smallAvi(int count, const std::string& formatExtra = {}, int bitCount = 16)
{
    mediagen::AviStream stream;
    stream.width = 8;
    stream.height = 4;
    stream.rate = 25;
    stream.scale = 2;
    stream.bitCount = bitCount;
    stream.formatExtra = formatExtra;
    std::vector<std::string> samples;
    for (int i = 0; i < count; ++i) {
        mediagen::Frame16 frame{8, 4, std::vector<uint16_t>(32, uint16_t(0x0C00 + i))};
        samples.push_back(mediagen::encodeVideo1(frame) + std::string(size_t(i + 1), '\0'));
    }
    return mediagen::aviFile(stream, samples);
}

} // namespace

TEST(VideoFile, ReportsTheFirstVideoStreamAsTheContainerKeepsIt)
{
    TempDir dir;
    auto plain = VideoFile::open(dir.write("plain.avi", smallAvi(7)));
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->hasVideo());
    const platform::video::StreamFormat& f = plain->format();
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.bitCount, 16);
    EXPECT_EQ(f.compression, platform::video::fourcc('C', 'R', 'A', 'M'));
    EXPECT_EQ(f.formatSize, 40u);
    EXPECT_EQ(double(f.rate) / f.scale, 12.5);
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.length, 7);

    auto palette = VideoFile::open(dir.write("palette.avi", smallAvi(2, std::string(256 * 4, '\x40'), 8)));
    ASSERT_TRUE(palette && palette->hasVideo());
    EXPECT_EQ(palette->format().formatSize, 40u + 1024u);
    EXPECT_EQ(palette->format().bitCount, 8);

    std::string error;
    EXPECT_FALSE(VideoFile::open(dir.file("missing.avi"), &error));
    EXPECT_FALSE(error.empty());
}

TEST(VideoFile, ReadsSamplesByNumberWithinTheBuffer)
{
    TempDir dir;
    auto file = VideoFile::open(dir.write("s.avi", smallAvi(6)));
    ASSERT_TRUE(file);
    const long frameBytes = file->readSample(0, std::vector<uint8_t>(4096).data(), 4000) - 1;
    ASSERT_GT(frameBytes, 0);

    std::vector<uint8_t> buffer(256 + platform::video::kInputPadding, 0xEE);
    // Forwards with gaps, then backwards: each number gives its own sample.
    for (int n : {1, 4, 5, 2, 0, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(file->readSample(n, buffer.data(), 256), frameBytes + n + 1);
        EXPECT_EQ(buffer[size_t(frameBytes + n + 1)], 0) << "the padding behind the sample is zeroed";
    }
    EXPECT_EQ(file->readSample(6, buffer.data(), 256), -1) << "past the end";
    EXPECT_EQ(file->readSample(-1, buffer.data(), 256), -1);

    // A sample larger than the buffer is not read: nothing is written.
    std::vector<uint8_t> small(size_t(frameBytes) + 2 + platform::video::kInputPadding, 0xEE);
    EXPECT_EQ(file->readSample(2, small.data(), size_t(frameBytes) + 2), -1);
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xEE));
}

TEST(FrameDecoder, RefusesSizesAndBuffersItCannotFill)
{
    TempDir dir;
    auto file = VideoFile::open(dir.write("s.avi", smallAvi(2)));
    ASSERT_TRUE(file);
    auto decoder = FrameDecoder::open(*file);
    ASSERT_TRUE(decoder);
    std::vector<uint8_t> sample(4096);
    const long size = file->readSample(0, sample.data(), 4000);
    std::vector<uint8_t> out(16 * 16 * 2);

    EXPECT_EQ(decoder->decode(sample.data(), size_t(size), out.data(), out.size()), FrameDecoder::kError) << "not begun";
    for (auto [w, h] : {std::pair{0, 16}, {16, 0}, {-4, 16}, {platform::video::kMaxDimension + 1, 16}}) {
        EXPECT_FALSE(decoder->begin(w, h)) << w << "x" << h;
    }
    ASSERT_TRUE(decoder->begin(16, 16));
    EXPECT_EQ(decoder->decode(sample.data(), size_t(size), out.data(), out.size() - 1), FrameDecoder::kError);
    ASSERT_EQ(decoder->decode(sample.data(), size_t(size), out.data(), out.size()), FrameDecoder::kPicture);
    // 8 x 4 scaled to 16 x 16: every pixel the frame's one colour.
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i] | (out[i + 1] & 0x7F) << 8, 0x0C00) << i;
    }
    decoder->end();
    EXPECT_EQ(decoder->decode(sample.data(), size_t(size), out.data(), out.size()), FrameDecoder::kError);
}
