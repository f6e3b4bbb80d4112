// Text on the render target: the font's size for the back buffer, where lines land, their colour,
// the shared drawing bracket, and the device left as it was found.

#include "scenetest.h"

#include "scene/hqfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using scenetest::SceneTest;

namespace {

// The box of pixels that differ from the background.
struct Ink {
    // Starts inside out, so the first differing pixel sets all four sides through min and max.
    // Right and bottom are inclusive, hence the + 1 in the sizes; check empty() first, as the
    // sizes of an untouched box are meaningless.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The size is a template parameter because TEST_F builds its fixture without arguments; each alias
// below is one back buffer size.
template <int Width, int Height>
class TextOn : public SceneTest {
protected:
    TextOn() : SceneTest(Width, Height) {}
    Ink ink(uint32_t background = 0xFF000000)
    {
        Ink box;
        std::vector<uint32_t> all = device->readPixels(0, 0, Width, Height);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                // The comparison is exact, so even the faintest smoothed edge pixel counts as ink.
                // That is one reason the tests allow a pixel or more of tolerance.
                if (all[size_t(y * Width + x)] != background) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
            }
        }
        return box;
    }
};

using Text640 = TextOn<640, 480>;
using Text1024 = TextOn<1024, 768>;
using Text1280 = TextOn<1280, 768>;

} // namespace

// The expected values follow trunc(points x height / 480 x aspect), then trunc(x 96 / 72). The
// aspect is width / height relative to 4:3 and at most 1: 640 x 768 gives 0.833 / 1.333 = 0.625,
// while 1280 x 768 would give 1.25 and counts as 1.
TEST(HQFontSize, ThePointSizeFollowsTheBackBufferHeightWithTheAspectCapped)
{
    struct Case {
        unsigned points;
        int width, height;
        int pixels;
    } cases[] = {
        {15, 640, 480, 20},   // 15 x 96 / 72
        {15, 1024, 768, 32},  // trunc(15 x 1.6) = 24 points
        {15, 1280, 768, 32},  // aspect 1.25 is capped at 1
        {15, 640, 768, 20},   // aspect 0.625: trunc(15 x 1.6 x 0.625) = 15 points
        {25, 800, 600, 41},   // trunc(31.25) = 31 points, 41.33 pixels
        {18, 640, 480, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HQFont::PixelHeightFor(c.points, c.width, c.height), c.pixels)
            << c.points << " points on " << c.width << "x" << c.height;
    }
}

TEST_F(Text1024, TextIsDrawnAtTheSizeWorkedOutForTheBackBuffer)
{
    HQFont font(scene, "Arial", 15, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    ASSERT_TRUE(font.IsCreated());
    EXPECT_EQ(font.GetPixelHeight(), 32);
    // Positions are in units of a 640 x 480 screen: on this target 100 becomes 100 x 1024 / 640 =
    // 160 pixels, and likewise 100 x 768 / 480 downwards.
    ASSERT_EQ(font.Draw(100, 100, 0xFFFFFFFF, "H"), 0);
    const Ink box = ink();
    // A 32-pixel em: the capital is 22 pixels high, standing on the baseline 29 pixels below the
    // line's top at (160, 160).
    EXPECT_NEAR(box.height(), 22, 1);
    // The box's bottom is the last inked row, so one more is the baseline itself, 189.
    EXPECT_NEAR(box.bottom + 1, 160 + 29, 1);
    EXPECT_GE(box.left, 160);
    EXPECT_LE(box.left, 164);

    float w = 0, h = 0;
    ASSERT_EQ(font.Measure("H", w, h), 0);
    int pw = 0, ph = 0;
    ASSERT_EQ(font.MeasurePixels("H", pw, ph), 0);
    EXPECT_FLOAT_EQ(w, float(pw) / 1.6f);
    EXPECT_FLOAT_EQ(h, float(ph) / 1.6f);
    EXPECT_NEAR(ph, 36, 1);
}

TEST_F(Text1280, AWideBackBufferKeepsTheHeightsSize)
{
    HQFont bold(scene, "Arial", 15, HQFont::kBold | HQFont::kItalic);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    EXPECT_EQ(bold.GetPixelHeight(), 32);
    EXPECT_EQ(bold.GetFlags(), 3);
}

TEST_F(Text640, LinesAreAnchoredAtTheirLeftRightOrCentre)
{
    HQFont font(scene, "Arial", 15, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // On a 640 x 480 target one unit is one pixel, so these pixel sizes can be compared with the
    // drawing positions directly.
    int w = 0, h = 0;
    font.MeasurePixels("HHH", w, h);

    ASSERT_EQ(font.DrawRight(300, 50, 0xFFFFFFFF, "HHH"), 0);
    Ink box = ink();
    // The right anchor is exclusive: text ending at 300 may ink column 299 at the most.
    EXPECT_LE(box.right, 299);
    EXPECT_GE(box.right, 296) << "the right side bearing";
    EXPECT_NEAR(box.width(), w, 4);

    // ink() scans the whole target, so without clearing the box would span the earlier line as
    // well.
    clear();
    ASSERT_EQ(font.DrawCentered(320, 240, 0xFFFFFFFF, "HHH"), 0);
    box = ink();
    EXPECT_NEAR((box.left + box.right) / 2.0, 320.0, 2.0);
    // The line's top lies h/2 + 2 above the centre; the capitals stand on the baseline.
    const int top = 240 - h / 2 - 2;
    EXPECT_NEAR(box.bottom + 1, top + 18, 1);

    clear();
    EXPECT_EQ(font.DrawCentered(320, 240, 0xFFFFFFFF, ""), 0) << "an empty line";
    EXPECT_TRUE(ink().empty());
}

TEST_F(Text640, TheColoursAlphaIsIgnored)
{
    HQFont font(scene, "Arial", 40, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // The alpha byte is 0, which would leave no ink if it were used. At 40 points the font is 53
    // pixels high, giving the stem a fully covered centre where the exact colour can be read.
    ASSERT_EQ(font.Draw(10, 10, 0x00FF0000, "I"), 0);
    const Ink box = ink();
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(pixel((box.left + box.right) / 2, (box.top + box.bottom) / 2), 0xFFFF0000u);
}

// Lines drawn again come from the font's cache of drawn lines: the same pixels in whatever colour
// is asked for, also for a line that was pushed out of the cache by many others meanwhile.
TEST_F(Text640, ALineDrawnAgainLooksTheSameInAnyColour)
{
    HQFont font(scene, "Arial", 40, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    ASSERT_EQ(font.Draw(10, 10, 0xFFFF0000, "I"), 0);
    const Ink first = ink();
    ASSERT_FALSE(first.empty());
    const int cx = (first.left + first.right) / 2, cy = (first.top + first.bottom) / 2;
    EXPECT_EQ(pixel(cx, cy), 0xFFFF0000u);
    // The whole frame is kept, not just its box, so the last comparison also covers every partly
    // covered edge pixel.
    const std::vector<uint32_t> red = device->readPixels(0, 0, 640, 480);

    clear();
    ASSERT_EQ(font.Draw(10, 10, 0xFF0000FF, "I"), 0);
    const Ink again = ink();
    EXPECT_EQ(again.left, first.left);
    EXPECT_EQ(again.right, first.right);
    EXPECT_EQ(again.top, first.top);
    EXPECT_EQ(again.bottom, first.bottom);
    EXPECT_EQ(pixel(cx, cy), 0xFF0000FFu) << "the colour of this draw, not of the first";

    // Each number is a different text and so a line of its own for the cache. They are drawn at y
    // = 200, away from the "I", and cleared before the comparison.
    for (int n = 0; n < 400; ++n) {
        font.Draw(10, 200, 0xFFFFFFFF, std::to_string(n).c_str());
    }
    clear();
    ASSERT_EQ(font.Draw(10, 10, 0xFFFF0000, "I"), 0);
    EXPECT_EQ(device->readPixels(0, 0, 640, 480), red) << "drawn anew after leaving the cache";
}

TEST_F(Text640, PrintfCutsItsTextAt255Characters)
{
    // 4 points come to 5 pixels, small enough for 256 characters to fit across the target. Blanks
    // leave no ink, so any ink can only come from the X.
    HQFont font(scene, "Arial", 4, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    const std::string blanks(255, ' ');
    int w = 0, h = 0;
    font.MeasurePixels((blanks + "X").c_str(), w, h);
    // If the X lay past the right edge, the empty result expected from Printf below would prove
    // nothing about the cut.
    ASSERT_LT(w, 640) << "the whole line fits on the screen";

    ASSERT_EQ(font.Draw(0, 0, 0xFFFFFFFF, (blanks + "X").c_str()), 0);
    EXPECT_FALSE(ink().empty()) << "the 256th character is drawn by Draw";
    clear();
    ASSERT_EQ(HQFont::Printf(&font, 0, 0, 0xFFFFFFFF, "%s%s", blanks.c_str(), "X"), 0);
    EXPECT_TRUE(ink().empty()) << "but cut by Printf";
    ASSERT_EQ(HQFont::PrintfCentered(&font, 320, 240, 0xFFFFFFFF, "%d", 42), 0);
    EXPECT_FALSE(ink().empty());
    EXPECT_EQ(HQFont::Printf(nullptr, 0, 0, 0, "x"), platform::gfx::kFail);
}

TEST_F(Text640, NestedBracketsShareOneAndOnlyTheOutermostCloses)
{
    EXPECT_TRUE(HQFont::BeginDraw(scene));
    EXPECT_TRUE(HQFont::BeginDraw(scene));
    // The count belongs to the scene, not to a font, so lines of several fonts can share one
    // bracket.
    EXPECT_EQ(scene.textBracket.nesting, 2);
    HQFont::EndDraw(scene);
    EXPECT_EQ(scene.textBracket.nesting, 1);
    HQFont::EndDraw(scene);
    EXPECT_EQ(scene.textBracket.nesting, 0);
    HQFont::EndDraw(scene);
    EXPECT_EQ(scene.textBracket.nesting, 0) << "a close too many does nothing";
}

TEST_F(Text640, DrawingLeavesTheDeviceAsItFoundIt)
{
    using namespace platform::gfx;
    HQFont font(scene, "Arial", 15, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // This viewport ends at pixel 109 both ways, so text at 300 shows only if drawing widens it
    // for the time being.
    device->setViewport({10, 10, 100, 100, 0.0f, 1.0f});
    device->setRenderState(RenderState::ZEnable, ZBuffer::On);
    device->setRenderState(RenderState::CullMode, Cull::CCW);
    device->setTextureStageState(0, TextureStageState::MagFilter, MagFilter::Linear);
    auto bound = device->createTexture(4, 4, Format::A8R8G8B8, 1);
    device->setTexture(0, bound);

    // Both lines go into one bracket, so the states must survive two draws and be back once the
    // outermost EndDraw has run.
    ASSERT_TRUE(HQFont::BeginDraw(scene));
    ASSERT_EQ(font.Draw(300, 300, 0xFFFFFFFF, "outside the viewport"), 0);
    ASSERT_EQ(font.Draw(300, 330, 0xFFFFFFFF, "and again"), 0);
    HQFont::EndDraw(scene);
    EXPECT_GE(ink().top, 300) << "text reaches the whole target";

    EXPECT_EQ(device->viewport(), (Viewport{10, 10, 100, 100, 0.0f, 1.0f}));
    EXPECT_EQ(device->renderState(RenderState::ZEnable), uint32_t(ZBuffer::On));
    EXPECT_EQ(device->renderState(RenderState::CullMode), uint32_t(Cull::CCW));
    EXPECT_EQ(device->renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device->textureStageState(0, TextureStageState::MagFilter), uint32_t(MagFilter::Linear));
    EXPECT_EQ(device->texture(0), bound);
}

TEST_F(Text640, AFontWithoutItsGlyphsOrADeviceDrawsNothing)
{
    HQFont font(scene, "Arial", 15, 0);
    // Starting from 5 shows that a failing Measure writes zeros rather than leaving its outputs
    // alone.
    float w = 5, h = 5;
    EXPECT_EQ(font.Draw(0, 0, 0xFFFFFFFF, "x"), platform::gfx::kFail) << "not restored yet";
    EXPECT_EQ(font.Measure("x", w, h), platform::gfx::kFail);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    EXPECT_EQ(font.Draw(0, 0, 0xFFFFFFFF, "x"), 0);

    D3DBase::DeleteDeviceObjectsAll(scene);
    EXPECT_FALSE(font.IsCreated());
    // A refused BeginDraw does not raise the count, so it needs no EndDraw.
    EXPECT_FALSE(HQFont::BeginDraw(scene));
    EXPECT_EQ(scene.textBracket.nesting, 0);
    // A result of 0 does not mean the glyphs exist; IsCreated tells that.
    EXPECT_EQ(font.RestoreDeviceObjects(), 0) << "no bracket: no glyphs, still 0";
    EXPECT_FALSE(font.IsCreated());
    EXPECT_EQ(font.DrawCentered(0, 0, 0xFFFFFFFF, "x"), platform::gfx::kFail);
}

TEST_F(Text640, WrappedTextBreaksAtBlanksAndLeavesOutLinesThatDoNotFit)
{
    HQFont font(scene, "Arial", 15, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    int w = 0, lineHeight = 0;
    font.MeasurePixels("word", w, lineHeight);
    // Room for one word a line, and three lines.
    const float right = 100.0f + float(w) * 1.5f;
    // The third line ends at 3 line heights and fits into 3.5; a fourth would end at 4, so the
    // last two of the five words are left out.
    const float bottom = 100.0f + float(lineHeight) * 3.5f;
    ASSERT_EQ(font.DrawWrapped(100, 100, right, bottom, 0xFFFFFFFF, "word word word word word"), 0);
    Ink box = ink();
    EXPECT_LT(box.right, int(right));
    EXPECT_GT(box.bottom, 100 + 2 * lineHeight);
    EXPECT_LT(box.bottom, 100 + 3 * lineHeight);

    clear();
    // The box is 500 pixels wide, ample for both words, so only the line break can part them.
    ASSERT_EQ(font.DrawWrapped(100, 100, 600, 400, 0xFFFFFFFF, "one\ntwo"), 0);
    box = ink();
    EXPECT_GT(box.bottom, 100 + lineHeight) << "a line break starts a new line";
}

TEST_F(Text640, FramedBoxesAreFilledFramedAndLabelled)
{
    HQFont font(scene, "Arial", 15, 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // White makes the see-through filling measurable: grey 127 at half strength over 255 gives
    // 191, which is 0xBF.
    clear(0xFFFFFFFF);
    ASSERT_EQ(font.DrawFramedBox(100, 100, 300, 200, 4, 0xFFFF0000, 0xFF0000FF, 0xFF00FF00, "OK", true), 0);
    EXPECT_EQ(pixel(101, 150), 0xFFFF0000u) << "left edge";
    EXPECT_EQ(pixel(150, 101), 0xFFFF0000u) << "top edge";
    // The frame is 4 pixels thick inside a right side of 300, so it covers columns 296 to 299.
    EXPECT_EQ(pixel(298, 150), 0xFF0000FFu) << "right edge";
    EXPECT_EQ(pixel(150, 198), 0xFF0000FFu) << "bottom edge";
    EXPECT_TRUE(gfxtest::near(pixel(110, 110), 0xFFBFBFBF, 2)) << "half-transparent grey over white";
    // This 40 x 20 window is centred on (200, 150), the middle of the box. Finding pure green
    // takes just one fully covered pixel of the label.
    const std::vector<uint32_t> middle = device->readPixels(180, 140, 40, 20);
    EXPECT_NE(std::find(middle.begin(), middle.end(), 0xFF00FF00u), middle.end()) << "the label in the middle";
}
