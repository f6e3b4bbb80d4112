// The generated default media: readable by the program's decoders, in the sizes and formats the
// program asks for, and written without disturbing anything else in the folder.

#include "mediagen/media/media.h"
#include "platform/gfx/image.h"
#include "platform/sys/files.h"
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
    EXPECT_THAT(written, ::testing::IsSupersetOf({dir.file("Data/standard/Race.bmp"), dir.file("Data/cursor.dds")}));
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

} // namespace
