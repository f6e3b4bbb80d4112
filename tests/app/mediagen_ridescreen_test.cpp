// The ride screen's generated media: the countdown atlas, whose four images the ride cuts out by
// their texture columns and rows.

#include "mediagen/media/media.h"
#include "mediagen/media/ridescreen.h"
#include "platform/gfx/image.h"
#include "platform/sys/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

TEST(MediagenRideScreen, EachCountdownImageLiesInsideItsColumnsAndRows)
{
    const mediagen::Picture atlas = mediagen::countdownAtlas();
    ASSERT_EQ(atlas.width, mediagen::kCountdownWidth);
    ASSERT_EQ(atlas.height, mediagen::kCountdownHeight);
    // The rows are given as fractions of the height; the conversion to int rounds down to the
    // pixel row that holds the edge.
    const int top = int(mediagen::kCountdownV0 * float(atlas.height));
    const int bottom = int(mediagen::kCountdownV1 * float(atlas.height));
    // Every pixel with ink belongs to one image's columns, between the rows the ride shows.
    int inkOutside = 0;
    // Counts fully opaque white pixels per image; index 2 is the "1" and index 3 is "GO".
    int white[4] = {};
    for (int y = 0; y < atlas.height; ++y) {
        for (int x = 0; x < atlas.width; ++x) {
            const uint32_t p = atlas.at(x, y);
            // Fully clear pixels are skipped whatever their colour; even the faintest visible
            // pixel counts as ink.
            if ((p >> 24) == 0) {
                continue;
            }
            int cell = -1;
            for (int c = 0; c < 4; ++c) {
                const auto& k = mediagen::kCountdownCells[c];
                // The + 1 admits the column that the right edge cuts through: an edge at 63.5
                // becomes 63, then 64, so x 63 still belongs.
                if (x >= int(k.u0 * float(atlas.width)) && x < int(k.u1 * float(atlas.width)) + 1) {
                    cell = c;
                }
            }
            // Row bottom itself is still inside. This test comes first, so stray ink is never
            // counted as white.
            if (cell < 0 || y < top || y > bottom) {
                ++inkOutside;
            } else if (p == 0xFFFFFFFFu) {
                ++white[cell];
            }
        }
    }
    EXPECT_EQ(inkOutside, 0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_GT(white[c], 300) << mediagen::kCountdownCells[c].text << ": white, opaque, for the ride to tint";
    }
    EXPECT_GT(white[3], white[2]) << "GO is wider than 1";

    testsupport::TempDir dir;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data")));
    std::string bytes;
    ASSERT_TRUE(platform::sys::readFile(dir.file("Data/three21.dds"), bytes));
    auto image = platform::gfx::decodeDds({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), mediagen::kCountdownWidth);
    EXPECT_EQ(image->height(), mediagen::kCountdownHeight);
    // Compares every pixel exactly, so writing and decoding the file must lose nothing.
    EXPECT_EQ(image->argbPixels(), atlas.pixels);
}
