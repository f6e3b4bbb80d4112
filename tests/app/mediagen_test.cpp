// The generated default media: readable by the program's decoders, in the sizes and formats the
// program asks for, and written without disturbing anything else in the folder.

#include "mediagen/media/avi.h"
#include "mediagen/media/intro.h"
#include "mediagen/media/editor.h"
#include "mediagen/media/draw.h"
#include "mediagen/media/media.h"
#include "mediagen/media/title.h"
#include "platform/audio/sound.h"
#include "platform/gfx/image.h"
#include "platform/sys/files.h"
#include "platform/video/videofile.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using testsupport::TempDir;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(platform::sys::readFile(path, text)) << path;
    return {text.begin(), text.end()};
}

TEST(Mediagen, WritesTheDefaultDataFolder)
{
    TempDir dir;
    dir.write("Data/mine.txt", "keep");
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data"), &written, &error)) << error;
    EXPECT_THAT(written, ::testing::IsSupersetOf({dir.file("Data/standard/Race.bmp"), dir.file("Data/cursor.dds"),
                                                  dir.file("Data/Intro.avi"), dir.file("Data/intro2.wav"),
                                                  dir.file("Data/Intro1.dds"), dir.file("Data/LetsRide.dds"),
                                                  dir.file("Data/BLDORLD.dds"), dir.file("Data/TitleBox.dds")}));
    EXPECT_EQ(dir.read("Data/mine.txt"), "keep");

    auto preview = platform::gfx::decodeBmp(bytesOf(dir.file("Data/standard/Race.bmp")), &error);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->width(), mediagen::kPreviewWidth);
    EXPECT_EQ(preview->height(), mediagen::kPreviewHeight);
    std::vector<uint32_t> pixels = preview->argbPixels();
    EXPECT_EQ(pixels, mediagen::landscapePreview().pixels);

    auto cursor = platform::gfx::decodeDds(bytesOf(dir.file("Data/cursor.dds")), &error);
    ASSERT_TRUE(cursor) << error;
    EXPECT_EQ(cursor->format, platform::gfx::Format::A8R8G8B8);
    ASSERT_EQ(cursor->levels.size(), 1u);
    EXPECT_EQ(cursor->argbPixels(), mediagen::cursorArrow().pixels);

    // A second run gives the same files.
    std::string before = dir.read("Data/cursor.dds");
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    EXPECT_EQ(dir.read("Data/cursor.dds"), before);
}

TEST(Mediagen, TheCursorIsAnOutlinedArrowWithItsTipAtTwoTwo)
{
    mediagen::Picture arrow = mediagen::cursorArrow();
    ASSERT_EQ(arrow.width, 32);
    EXPECT_EQ(arrow.at(1, 1) >> 24, 0u);          // transparent before the tip
    EXPECT_EQ(arrow.at(2, 2), 0xFF000000u);       // the tip: outline
    EXPECT_EQ(arrow.at(4, 12), 0xFFFFFFFFu);      // inside: white
    EXPECT_EQ(arrow.at(30, 30) >> 24, 0u);        // clear around it
}

TEST(Mediagen, ThePreviewIsOpaqueSkyAboveRoadBelow)
{
    mediagen::Picture p = mediagen::landscapePreview();
    for (uint32_t pixel : p.pixels) {
        ASSERT_EQ(pixel >> 24, 0xFFu);
    }
    uint32_t sky = p.at(5, 2), road = p.at(p.width / 2 - 10, p.height - 2);
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF); // blue above red
    EXPECT_EQ((road >> 16) & 0xFF, (road >> 8) & 0xFF); // grey asphalt
}

// The word on the preview, read back cell by cell: at 160 x 120 its capitals are 5-pixel cells,
// 23 x 5 = 115 pixels wide from x 22, their top at row 66; each cell's centre is white where the
// letter has ink and edged or background elsewhere.
TEST(Mediagen, ThePreviewSaysRaceOverTheRoad)
{
    mediagen::Picture p = mediagen::landscapePreview();
    const std::string word = "RACE";
    int white = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                const int x = 22 + (int(i) * 6 + col) * 5 + 2, y = 66 + row * 5 + 2;
                const bool ink = mediagen::draw::blockCell(word[i], col, row);
                EXPECT_EQ(p.at(x, y) == 0xFFFFFFFFu, ink) << word[i] << " cell " << col << "," << row;
                white += ink;
            }
        }
    }
    EXPECT_GT(white, 40);
    // Edged in black: just left of the R's upright.
    EXPECT_EQ(p.at(21, 68) & 0x00FFFFFFu, 0x000F0F14u);
}

// The pictures of the title screen and the intro's texture, decoded as the program loads them.
TEST(Mediagen, TheTitlePicturesAreTheirSizeAndShowWhatTheyStandFor)
{
    TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"Data/Intro1.dds", 256, 256}, {"Data/LetsRide.dds", 256, 256}, {"Data/BLDORLD.dds", 256, 256},
                 {"Data/TitleBox.dds", 512, 256}};
    for (const Case& c : cases) {
        std::string error;
        auto image = platform::gfx::decodeDds(bytesOf(dir.file(c.file)), &error);
        ASSERT_TRUE(image) << c.file << ": " << error;
        EXPECT_EQ(image->width(), c.width) << c.file;
        EXPECT_EQ(image->height(), c.height) << c.file;
    }

    auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 255); };
    // The buttons: rounded, so their corners are clear; a green face to ride, an orange one to
    // build, with white drawing on them.
    const mediagen::Picture ride = mediagen::rideButton(), build = mediagen::buildButton();
    for (const mediagen::Picture* button : {&ride, &build}) {
        EXPECT_EQ(button->at(1, 1) >> 24, 0u);
        EXPECT_EQ(button->at(254, 254) >> 24, 0u);
        EXPECT_EQ(button->at(128, 40) >> 24, 255u);
    }
    const uint32_t green = ride.at(30, 60), orange = build.at(30, 60);
    EXPECT_GT(channel(green, 8), channel(green, 16) + 60);
    EXPECT_GT(channel(orange, 16), channel(orange, 0) + 100);
    EXPECT_EQ(ride.at(78 + 34, 132) & 0xFFFFFF, 0xFFFFFFu) << "the rear wheel's rim";

    // The box: light where the program writes its name and version in black, blue at the top.
    const mediagen::Picture box = mediagen::titleBox();
    for (int y = 80; y < 190; y += 10) {
        const uint32_t c = box.at(256, y);
        EXPECT_GT(channel(c, 0) + channel(c, 8) + channel(c, 16), 3 * 220) << y;
        EXPECT_EQ(c >> 24, 255u);
    }
    EXPECT_GT(channel(box.at(60, 20), 0), channel(box.at(60, 20), 16) + 60);

    // The intro's texture is the animation's first frame stored bottom-up: sky at the bottom.
    const mediagen::Picture texture = mediagen::introTexture();
    const uint32_t sky = texture.at(20, 250), road = texture.at(20, 255 - 205);
    EXPECT_GT(channel(sky, 0), channel(sky, 16) + 60);
    EXPECT_NEAR(channel(road, 16), channel(road, 0), 12) << "grey asphalt";
}

TEST(Mediagen, TheIntroIsAVideoThePlayerReadsAndAMusicTheOutputPlays)
{
    TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    auto video = platform::video::VideoFile::open(dir.file("Data/Intro.avi"));
    ASSERT_TRUE(video && video->hasVideo());
    const platform::video::StreamFormat& f = video->format();
    EXPECT_EQ(f.width, 256);
    EXPECT_EQ(f.height, 256);
    EXPECT_EQ(f.formatSize, 40u) << "a plain bitmap header";
    EXPECT_EQ(f.bitCount, 16);
    EXPECT_GE(f.length, 181);
    EXPECT_EQ(f.rate / f.scale, 30u);

    const std::string wave = dir.read("Data/intro2.wav");
    ASSERT_TRUE(platform::audio::playWave(wave.data(), wave.size()));
    const platform::audio::SoundInfo sound = platform::audio::lastSound();
    EXPECT_EQ(sound.rate, mediagen::kIntroSoundRate);
    EXPECT_EQ(sound.bits, 16);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_GT(sound.bytes, uint32_t(mediagen::kIntroSoundRate) * 2 * 5) << "longer than five seconds";
    platform::audio::stopSound();

    // The animation: the road in view from frame 1, the rider riding in, the name last.
    const mediagen::Picture first = mediagen::introFrame(1), later = mediagen::introFrame(150);
    EXPECT_EQ(mediagen::introFrame(0).at(128, 128), 0xFF000000u);
    auto whiteIn = [](const mediagen::Picture& p) {
        int n = 0;
        for (int y = 50; y < 95; ++y) {
            for (int x = 0; x < 256; ++x) {
                n += (p.at(x, y) & 0xF0F0F0) == 0xF0F0F0;
            }
        }
        return n;
    };
    EXPECT_EQ(whiteIn(first), 0);
    EXPECT_GT(whiteIn(later), 500) << "the name written in white over the sky";
    EXPECT_NE(first.at(124, 180), later.at(124, 180)) << "the rider in the middle";
}

// Microsoft Video 1 frames decoded by the player's own decoder give back what was coded: exactly
// where a block has at most two colours (or two in each quarter), and the frame before where a
// block was skipped.
TEST(Mediagen, VideoOneFramesDecodeToWhatWasCoded)
{
    mediagen::Frame16 a{16, 8, std::vector<uint16_t>(128, 0x0421)};
    // Block (0, 0): two colours in a pattern; block (1, 0): a different colour in each quarter
    // pair; block (2, 0): the colour whose word reads as a skip code (red 1); the rest one colour.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            a.pixels[size_t(y * 16 + x)] = (x + y) % 2 ? 0x7C00 : 0x001F;
            a.pixels[size_t(y * 16 + 4 + x)] = uint16_t((x / 2 + 2 * (y / 2)) * 0x0842 + ((x + y) % 2) * 0x0010);
            a.pixels[size_t(y * 16 + 8 + x)] = 0x0400 | 0x0155;
        }
    }
    mediagen::Frame16 b = a;
    b.pixels[size_t(5 * 16 + 13)] = 0x3333; // only the block at (3, 1) changes
    mediagen::AviStream stream;
    stream.width = 16;
    stream.height = 8;
    const std::string keyB = mediagen::encodeVideo1(b), deltaB = mediagen::encodeVideo1(b, &a);
    EXPECT_LT(deltaB.size(), keyB.size());
    TempDir dir;
    auto file = platform::video::VideoFile::open(
        dir.write("v1.avi", mediagen::aviFile(stream, {mediagen::encodeVideo1(a), deltaB})));
    ASSERT_TRUE(file);
    auto decoder = platform::video::FrameDecoder::open(*file);
    ASSERT_TRUE(decoder && decoder->begin(16, 8));
    std::vector<uint8_t> sample(4096), out(16 * 8 * 2);
    for (int n = 0; n < 2; ++n) {
        const long size = file->readSample(n, sample.data(), 4000);
        ASSERT_GT(size, 0);
        ASSERT_EQ(decoder->decode(sample.data(), size_t(size), out.data(), out.size()), 0);
        const mediagen::Frame16& want = n == 0 ? a : b;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const uint8_t* p = out.data() + (size_t(7 - y) * 16 + size_t(x)) * 2; // rows bottom-up
                ASSERT_EQ((p[0] | p[1] << 8) & 0x7FFF, want.at(x, y)) << "sample " << n << " at " << x << "," << y;
            }
        }
    }
}

} // namespace

namespace {

// The nine regions of the knob as the editor cuts it, in fractions of its side.
constexpr float kRegions[9][4] = {{0, 0.25f, 0.25f, 0.75f},  {0.25f, 0, 0.75f, 0.25f},    {0.75f, 0.25f, 1, 0.75f},
                                  {0.25f, 0.75f, 0.75f, 1},  {0.25f, 0.25f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.75f},
                                  {0, 0, 0.25f, 0.25f},      {0.75f, 0, 1, 0.25f},        {0.75f, 0.75f, 1, 1}};

int brightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

TEST(Mediagen, TheCameraKnobHasAPlateInEachRegionAndALitTwin)
{
    const mediagen::Picture knob = mediagen::cameraKnob(false);
    const mediagen::Picture lit = mediagen::cameraKnob(true);
    ASSERT_EQ(knob.width, 128);
    ASSERT_EQ(knob.height, 128);
    ASSERT_EQ(lit.width, 128);
    for (const auto& r : kRegions) {
        // Inside the plate, away from the symbol in its middle: opaque, and brighter when lit.
        const int x = int(r[0] * 128.0f) + 5, y = int(r[3] * 128.0f) - 6;
        EXPECT_EQ(knob.at(x, y) >> 24, 0xFFu) << x << ", " << y;
        EXPECT_GT(brightness(lit.at(x, y)), brightness(knob.at(x, y)) + 200) << x << ", " << y;
        // The symbol stands out of the plate in the middle of the region.
        const int cx = int((r[0] + r[2]) * 64.0f), cy = int((r[1] + r[3]) * 64.0f);
        int marks = 0;
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) {
                marks += brightness(knob.at(cx + dx, cy + dy)) > 600;
            }
        }
        EXPECT_GT(marks, 12) << cx << ", " << cy;
    }
    // The one corner without a region stays clear, and so do the gaps between the plates.
    EXPECT_EQ(knob.at(16, 112) >> 24, 0u);
    EXPECT_EQ(knob.at(32, 64) >> 24, 0u);
    // The arrows point their ways: the tip reaches further from the middle than the base.
    auto reach = [&](int cx, int cy, int dx, int dy) {
        int far = 0;
        for (int step = 1; step < 14; ++step) {
            if (brightness(knob.at(cx + dx * step, cy + dy * step)) > 600) {
                far = step;
            }
        }
        return far;
    };
    EXPECT_GT(reach(16, 64, -1, 0), reach(16, 64, 1, 0));    // turn left
    EXPECT_GT(reach(112, 64, 1, 0), reach(112, 64, -1, 0));  // turn right
    EXPECT_GT(reach(64, 16, 0, -1), reach(64, 16, 0, 1));    // tilt up
    EXPECT_GT(reach(64, 112, 0, 1), reach(64, 112, 0, -1));  // tilt down

    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data"), &written));
    for (const auto& [name, picture] : {std::pair{"Data/CAMKNOB.dds", &knob}, std::pair{"Data/CAMKNOB1.dds", &lit}}) {
        std::string error;
        auto image = platform::gfx::decodeDds(bytesOf(dir.file(name)), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->argbPixels(), picture->pixels) << name;
    }
}

} // namespace
