// The glyph rasteriser: faces found by family name, line metrics, advances and tabs, and the
// coverage of a rendered line.

#include "platform/text/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using platform::text::Coverage;
using platform::text::Font;

namespace {

// Rows and columns of a coverage bitmap that hold ink (any coverage of at least half).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int height() const { return bottom - top + 1; }
};

Ink inkOf(const Coverage& c)
{
    Ink ink;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (c.alpha[size_t(y * c.width + x)] >= 128) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

} // namespace

TEST(TextFont, ArialResolvesToAMetricCompatibleFaceInEachStyle)
{
    struct Case {
        bool bold, italic;
        const char* fileHas;
    } cases[] = {{false, false, "Regular"}, {true, false, "Bold"}, {false, true, "Italic"}, {true, true, "BoldItalic"}};
    for (const Case& c : cases) {
        std::string error;
        auto font = Font::open("Arial", 20, c.bold, c.italic, &error);
        ASSERT_NE(font, nullptr) << error;
        EXPECT_EQ(font->familyName(), "Liberation Sans");
        EXPECT_NE(font->fileName().find(c.fileHas), std::string::npos) << font->fileName();
        EXPECT_EQ(font->isBold(), c.bold);
        EXPECT_EQ(font->isItalic(), c.italic);
    }
    std::string error;
    EXPECT_EQ(Font::open("Arial", 0, false, false, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(TextFont, FaceFileIsTheInstalledFamilysOnly)
{
    const std::string regular = platform::text::faceFile("Liberation Sans");
    EXPECT_NE(regular.find("LiberationSans-Regular."), std::string::npos) << regular;
    EXPECT_EQ(platform::text::faceFile("liberation sans"), regular);
    const std::string bold = platform::text::faceFile("Liberation Sans", true, false);
    EXPECT_NE(bold.find("LiberationSans-Bold."), std::string::npos) << bold;
    // A family that is not installed has no file, though fontconfig offers a substitute for it.
    EXPECT_EQ(platform::text::faceFile("Arial"), "");
    EXPECT_EQ(platform::text::faceFile("No Such Family"), "");
}

TEST(TextFont, LinesHaveTheFacesMetricsAtThePixelSize)
{
    auto font = Font::open("Arial", 32, false, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pixelHeight(), 32);
    // Liberation Sans: ascent 0.905 em, descent 0.212 em.
    EXPECT_NEAR(font->ascent(), 29, 1);
    EXPECT_NEAR(font->descent(), 7, 1);
    EXPECT_EQ(font->lineHeight(), font->ascent() + font->descent());

    Coverage line;
    font->render("H", line);
    EXPECT_EQ(line.height, font->lineHeight());
    EXPECT_EQ(line.width, font->measure("H"));
    const Ink ink = inkOf(line);
    // The capital's height is 0.688 em, standing on the baseline.
    EXPECT_NEAR(ink.height(), 22, 1);
    EXPECT_NEAR(ink.bottom + 1, font->ascent(), 1);
    EXPECT_GT(ink.left, 0) << "the left side bearing";
}

TEST(TextFont, AdvancesAddUpAndTabsStopAtEightAverageWidths)
{
    auto font = Font::open("Arial", 20, false, false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->measure(""), 0);
    EXPECT_EQ(font->measure("WiW"), 2 * font->measure("W") + font->measure("i"));
    EXPECT_EQ(font->measure("\x01\n"), 0) << "control characters take no room";
    const int tab = font->measure("\t");
    EXPECT_GT(tab, 8 * font->measure("i"));
    EXPECT_EQ(font->measure("i\t"), tab) << "to the next stop";
    EXPECT_EQ(font->measure("\t\t"), 2 * tab);
    EXPECT_EQ(font->measure("\tW"), tab + font->measure("W"));

    // Glyphs that reach left of the pen move the origin, and the bitmap holds all of their ink.
    auto italic = Font::open("Arial", 40, false, true);
    ASSERT_NE(italic, nullptr);
    Coverage line;
    italic->render("jf", line);
    EXPECT_GE(line.width, italic->measure("jf"));
    EXPECT_GE(line.originX, 0);
    EXPECT_EQ(line.alpha.size(), size_t(line.width) * size_t(line.height));

    Coverage empty;
    font->render("", empty);
    EXPECT_EQ(empty.width, 0);
}

TEST(TextFont, TheProgramsCodePageMapsToUnicode)
{
    EXPECT_EQ(platform::text::codePoint('A'), U'A');
    EXPECT_EQ(platform::text::codePoint(0x80), U'\u20AC');
    EXPECT_EQ(platform::text::codePoint(0x96), U'\u2013');
    EXPECT_EQ(platform::text::codePoint(0x81), char32_t(0x81)) << "a hole in the code page";
    EXPECT_EQ(platform::text::codePoint(0xE9), U'\u00E9');
}
