// The generated rider and horizon media: the sheets read and decode as the figure reads them,
// in both palette layouts, with their colours on the entries the figure recolours; the riders
// pedal and turn; the shadow file and the fall-back pictures have the sizes the figure uploads;
// the panorama pictures join without a seam and the far ground repeats without one.

#include "foundation/hsvcolor.h"
#include "mediagen/media/landscape.h"
#include "mediagen/media/riders.h"
#include "platform/gfx/image.h"
#include "scene/ridersheet.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace rs = ridersheet;
using testsupport::TempDir;

namespace {

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Looks a style up by its sheet file name. An unknown name throws, so a misspelt case fails its
// test instead of checking the wrong sheet. The reference points into what riderSheetStyles()
// yields, so callers rely on that storage outliving the call.
const mediagen::RiderSheetStyle& style(const char* file)
{
    for (const auto& s : mediagen::riderSheetStyles()) {
        if (std::string(s.file) == file) {
            return s;
        }
    }
    throw std::runtime_error(file);
}

// An empty list matches no entry, which is how the sheets without a recoloured jersey pass through
// the same checks as the others.
bool listed(std::span<const uint8_t> list, int i) { return std::find(list.begin(), list.end(), i) != list.end(); }

// Channel distance of two ARGB colours (largest of the three colour channels).
int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16}) {
        // Each channel becomes an int before the subtraction, because an unsigned difference would
        // wrap: 0x10 against 0x20 gives -16, hence 16. Bits 24 to 31 are left out, so alpha has to
        // be compared separately.
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    }
    return d;
}

} // namespace

TEST(MediagenRiders, SheetsDecodeAsTheFigureReadsThem)
{
    // The expected header values per sheet: the palette layout in wide, and the jersey colour,
    // which is 0 for all but Tallblu.sac.
    struct Case {
        const char* file;
        bool wide;
        uint32_t jersey;
    } cases[] = {
        {"Tallgrn.sac", true, 0},           {"Tallfem.sac", false, 0}, {"Tallred.sac", false, 0},
        {"Tallblu.sac", true, 0xFF2050C8}, {"Tallfem2.sac", false, 0},
    };
    // One buffer serves every decode, so after the inner loop it holds the picture decoded last.
    // The pixel comparison below depends on that.
    std::vector<uint32_t> picture(rs::kPicturePixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& s = style(c.file);
        const std::vector<uint8_t> file = bytes(mediagen::riderSheetFile(s));
        auto sheet = rs::readSheet(file);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->wide, c.wide);
        EXPECT_EQ(sheet->jerseyColor, c.jersey);
        // Decodes every picture of the sheet, in ascending order. Changing the order would leave
        // another picture in the buffer than the one compared below.
        for (int n = 0; n < rs::kPictures; ++n) {
            ASSERT_TRUE(rs::decodeSheetPicture(*sheet, n, sheet->palette, picture.data())) << "picture " << n;
        }
        // The last picture decoded is pedal frame 23 seen from bucket 9: shown mirrored, it is the
        // generator's picture over the palette (16-bit entries lose their low bits).
        const std::vector<uint8_t> shown = mediagen::riderPictureIndices(s, 23, 9);
        const std::vector<uint32_t> palette = mediagen::riderPalette(s);
        int opaque = 0;
        for (int y = 0; y < rs::kPictureHeight; ++y) {
            for (int x = 0; x < rs::kPictureWidth; ++x) {
                uint32_t expected = palette[shown[size_t(y * 64 + x)]];
                // The column is counted from the right edge to undo the mirroring: x 0 is compared
                // with column 63, and x 63 with column 0.
                uint32_t decoded = picture[size_t(y * 64 + 63 - x)];
                // Alpha must come out as all or nothing: an expected alpha of 0 decodes to 0 and
                // any other value to 255.
                ASSERT_EQ(decoded >> 24, expected >> 24 ? 0xFFu : 0u) << x << ", " << y;
                ASSERT_LE(distance(decoded, expected), 4) << x << ", " << y;
                opaque += decoded >> 24 != 0;
            }
        }
        EXPECT_GT(opaque, 1500) << "a rider on a bike fills a good part of the picture";
        EXPECT_EQ(picture[size_t(0)] >> 24, 0u) << "clear above the rider";
    }
}

TEST(MediagenRiders, ColoursSitOnTheEntriesTheFigureRecolours)
{
    struct Case {
        const char* file;
        std::span<const uint8_t> jersey; // empty: not recoloured
        std::span<const uint8_t> skin;
    } cases[] = {
        {"Tallgrn.sac", rs::kJerseyGreen, rs::kSkinMale},  {"Tallfem.sac", rs::kJerseyFemale, rs::kSkinFemale},
        {"Tallred.sac", {}, rs::kSkinMale},                {"Tallblu.sac", {}, rs::kSkinMale},
        {"Tallfem2.sac", {}, rs::kSkinMale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& s = style(c.file);
        const std::vector<uint32_t> palette = mediagen::riderPalette(s);
        std::set<int> used;
        // Gathers the palette entries used over three pedal positions seen from bucket 4. The set
        // keeps an index once however many pixels use it, so the counts below are of distinct
        // shades, not of pixels.
        for (int frame : {0, 7, 15}) {
            for (uint8_t i : mediagen::riderPictureIndices(s, frame, 4)) {
                used.insert(i);
            }
        }
        int jerseyShades = 0, skinShades = 0;
        for (int i : used) {
            const bool jersey = listed(c.jersey, i), skin = listed(c.skin, i);
            EXPECT_FALSE(jersey && skin) << "entry " << i << " would take both colours";
            const HsvColor colour(palette[size_t(i)]);
            if (jersey) {
                ++jerseyShades;
                EXPECT_LT(colour.HueDistance(HsvColor(s.jersey)), 0.1f) << "a shade of the jersey: " << i;
            }
            if (skin) {
                ++skinShades;
                // The same reference tone, red 232, green 180, blue 140, is used for the male and
                // the female entry lists. Comparing hue leaves room for lighter and darker shades.
                EXPECT_LT(colour.HueDistance(HsvColor(0xFFE8B48C)), 0.1f) << "a shade of skin: " << i;
            }
        }
        EXPECT_GE(skinShades, 3);
        // With an empty jersey list the count stays 0, so the minimum is asked for only where the
        // figure recolours the jersey. Skin shades are required of every sheet.
        if (!c.jersey.empty()) {
            EXPECT_GE(jerseyShades, 4);
        }
    }
}

TEST(MediagenRiders, TheRiderPedalsAndTurns)
{
    const auto& s = style("Tallgrn.sac");
    // Whole pictures go into the set, where identical ones collapse into one. Its size reaches the
    // frame count only if no two frames are the same.
    std::set<std::vector<uint8_t>> frames;
    for (int f = 0; f < rs::kPedalFrames; ++f) {
        frames.insert(mediagen::riderPictureIndices(s, f, 4));
    }
    EXPECT_EQ(frames.size(), size_t(rs::kPedalFrames)) << "24 different pedal positions";
    // A full turn of the cranks: frames 0 and 12 show the legs swapped, so the picture's lower
    // half differs much more than between neighbouring frames.
    auto lowerDifference = [&](int a, int b) {
        auto pa = mediagen::riderPictureIndices(s, a, 4), pb = mediagen::riderPictureIndices(s, b, 4);
        int n = 0;
        // Pixels are stored row by row from the top, so the second half of the indices is the
        // lower half of the picture. Palette indices are compared, not colours.
        for (size_t i = pa.size() / 2; i < pa.size(); ++i) {
            n += pa[i] != pb[i];
        }
        return n;
    };
    // If neighbouring frames differ in 100 pixels, the half turn has to change at least 201.
    EXPECT_GT(lowerDifference(0, 12), 2 * lowerDifference(0, 1));

    // The same uniqueness check over the view buckets, with the pedals held at frame 0.
    std::set<std::vector<uint8_t>> views;
    for (int b = 0; b < rs::kViewBuckets; ++b) {
        views.insert(mediagen::riderPictureIndices(s, 0, b));
    }
    EXPECT_EQ(views.size(), size_t(rs::kViewBuckets)) << "ten different view angles";
}

TEST(MediagenRiders, ShadowAndFallbacksHaveTheUploadedSizes)
{
    const std::vector<uint8_t> shadow = bytes(mediagen::riderShadowFile());
    // The size is settled first, since the loop below cuts a picture for each frame out of these
    // bytes.
    ASSERT_EQ(shadow.size(), rs::kShadowFileBytes);
    std::set<std::vector<uint8_t>> pictures;
    for (int f = 0; f < rs::kPedalFrames; ++f) {
        auto p = rs::shadowPicture(shadow, f);
        ASSERT_FALSE(p.empty());
        pictures.emplace(p.begin(), p.end());
        int dark = 0;
        // A pixel takes two bytes, luminance and then alpha, hence the step of 2. The p[1] checked
        // after the loop is therefore the alpha of the first pixel.
        for (size_t i = 0; i < p.size(); i += 2) {
            EXPECT_EQ(p[i], 0) << "luminance: black";
            dark += p[i + 1] > 100;
        }
        EXPECT_GT(dark, 200) << "frame " << f;
        EXPECT_EQ(p[1], 0) << "clear in the top-left corner";
    }
    EXPECT_GT(pictures.size(), size_t(12)) << "the legs' shadow follows the cranks";

    mediagen::Picture rider = mediagen::riderFallback(), shadowPicture = mediagen::shadowFallback();
    EXPECT_EQ(rider.width, rs::kPictureWidth);
    EXPECT_EQ(rider.height, rs::kPictureHeight);
    EXPECT_EQ(rider.at(0, 0) >> 24, 0u);
    EXPECT_EQ(rider.at(32, 35) >> 24, 0xFFu) << "the rider's back";
    EXPECT_GT((rider.at(32, 35) >> 16) & 0xFF, (rider.at(32, 35) >> 8) & 0xFF) << "red";
    EXPECT_EQ(shadowPicture.width, rs::kShadowWidth);
    EXPECT_EQ(shadowPicture.height, rs::kShadowHeight);
    EXPECT_GT(shadowPicture.at(32, 26) >> 24, 150u);
    // The colour is black, so the strength of the shadow lies in its alpha alone.
    EXPECT_EQ(shadowPicture.at(32, 26) & 0xFFFFFF, 0u);
    EXPECT_EQ(shadowPicture.at(0, 0) >> 24, 0u);
}

TEST(MediagenRiders, WritesTheFilesTheFigureAndTheLandscapeRead)
{
    TempDir dir;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data"), &written, &error)) << error;
    for (const char* name : {"Data/Tallgrn.sac", "Data/Tallfem.sac", "Data/Tallred.sac", "Data/Tallblu.sac",
                             "Data/Tallfem2.sac", "Data/tallsha2.raw", "Data/REDRIDR.dds", "Data/shad01.dds",
                             "Data/standard/FarGround.dds", "Data/standard/Back1.dds", "Data/standard/Back2.dds",
                             "Data/standard/Back3.dds", "Data/standard/Back4.dds"}) {
        // Checks both the returned list and the disk: a file may be written without being
        // reported, or reported without being there. The list holds full paths, hence
        // dir.file(name).
        EXPECT_NE(std::find(written.begin(), written.end(), dir.file(name)), written.end()) << name;
        EXPECT_TRUE(dir.exists(name)) << name;
    }
    // The sheet on disk must equal the generated one byte for byte, so what the decoding test
    // finds holds for the written file too.
    EXPECT_EQ(dir.read("Data/Tallblu.sac"), mediagen::riderSheetFile(style("Tallblu.sac")));
    for (const char* name : {"Data/REDRIDR.dds", "Data/shad01.dds", "Data/standard/Back3.dds"}) {
        auto image = platform::gfx::decodeDds(bytes(dir.read(name)), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->format, platform::gfx::Format::A8R8G8B8) << name;
    }
}

TEST(MediagenLandscape, PanoramaPicturesJoinWithoutASeam)
{
    const int w = mediagen::kPanoramaWidth, h = mediagen::kPanoramaHeight;
    std::vector<mediagen::Picture> back;
    // Pictures are numbered from 1 but stored from index 0, so picture k is back[k - 1].
    for (int k = 1; k <= 4; ++k) {
        back.push_back(mediagen::panorama(k));
        ASSERT_EQ(back.back().width, w);
        ASSERT_EQ(back.back().height, h);
    }
    for (int k = 0; k < 4; ++k) {
        // The modulo closes the ring: after picture 4, at index 3, comes (3 + 1) % 4 = 0, which is
        // picture 1.
        const mediagen::Picture &left = back[size_t(k)], &right = back[size_t((k + 1) % 4)];
        // The landscape shows u 1/128 .. 127/128 of each: columns 2 .. 254 of 256.
        for (int y = 0; y < h; ++y) {
            ASSERT_LE(distance(left.at(w - 2, y), right.at(2, y)), 24) << "picture " << k + 1 << " row " << y;
        }
    }
    const mediagen::Picture& p = back[0];
    // A step of 17 samples 16 columns of the 256, from 0 to 255, so both edges are included.
    for (int x = 0; x < w; x += 17) {
        EXPECT_EQ(p.at(x, 0), mediagen::kPanoramaSky) << "the top meets the sky ceiling";
        const uint32_t ground = p.at(x, h - 1);
        EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << "green below the horizon";
        const uint32_t hills = p.at(x, h - 8);
        EXPECT_LT(hills & 0xFF, 200u) << "hills, not sky, just above the horizon";
    }
}

TEST(MediagenLandscape, FarGroundRepeatsWithoutASeam)
{
    const mediagen::Picture g = mediagen::farGround();
    const int n = mediagen::kFarGroundSize;
    ASSERT_EQ(g.width, n);
    // Across the wrap the colour changes no more than between neighbours inside the picture.
    int inside = 0, across = 0;
    // Takes the largest step between neighbours along both axes: inside, at the middle column and
    // row; across, from the last column or row to the first.
    for (int i = 0; i < n; ++i) {
        inside = std::max({inside, distance(g.at(n / 2, i), g.at(n / 2 + 1, i)), distance(g.at(i, n / 2), g.at(i, n / 2 + 1))});
        across = std::max({across, distance(g.at(n - 1, i), g.at(0, i)), distance(g.at(i, n - 1), g.at(i, 0))});
    }
    // The slack is 4 levels of a channel: with a largest inner step of 10, the wrap may reach 14.
    EXPECT_LE(across, inside + 4);
    for (uint32_t pixel : g.pixels) {
        ASSERT_EQ(pixel >> 24, 0xFFu);
        ASSERT_GT((pixel >> 8) & 0xFF, pixel & 0xFF) << "green-brown ground, no blue";
    }
}
