// Rider figures: the pedal phase and view bucket arithmetic, the palette entries each sheet
// recolours, the size taken from the rider, a picture decoded only when a frame's view bucket
// changes, the fall-backs for missing or damaged files, and what a figure looks like on the
// screen: a different picture from another angle, the recoloured jersey and skin, its shadow, and
// the whole picture (no row or column of the fall-back left at its edges).

#include "scenetest.h"

#include "foundation/globals.h"
#include "foundation/hsvcolor.h"
#include "mediagen/media/riders.h"
#include "scene/rider.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

using platform::gfx::Vector3;
namespace rs = ridersheet;

namespace {

// The rider a figure reads.
struct FakeRider : RiderFigureSource {
    float GetHeight() const override { return height; }
    float GetWeight() const override { return weight; }
    uint32_t GetColor() const override { return colour; }
    bool IsPacer() const override { return pacer; }
    float height = Rider::kDefaultHeight;
    float weight = Rider::kDefaultWeight;
    uint32_t colour = 0xFF2040E0; // blue
    bool pacer = false;
};

// The generated rider media, made once for the whole test program.
const std::map<std::string, std::string>& riderMedia()
{
    static const std::map<std::string, std::string> media = [] {
        std::map<std::string, std::string> m;
        for (const auto& style : mediagen::riderSheetStyles()) {
            m[std::string("Data/") + style.file] = mediagen::riderSheetFile(style);
        }
        m["Data/tallsha2.raw"] = mediagen::riderShadowFile();
        return m;
    }();
    return media;
}

// The start-up's default skin tones (0x00BBGGRR).
RiderFigureLook defaultLook()
{
    RiderFigureLook look;
    look.skinColors = {245 | 217 << 8 | 190 << 16, 244 | 188 << 8 | 165 << 16, 200 | 156 << 8 | 127 << 16,
                       159 | 114 << 8 | 81 << 16,  100 | 64 << 8 | 56 << 16,   230 | 196 << 8 | 127 << 16};
    return look;
}

// A 32-bit sheet whose every picture is one opaque colour (palette entry 1), but for its first
// `marked` coded pixels in another (entry 2).
std::string solidSheet(uint32_t colour, int marked = 0, uint32_t marker = 0)
{
    std::string f(1, char(0xFF));
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f += char(v >> (8 * i));
        }
    };
    put32(0);
    for (uint32_t i = 0; i < 128; ++i) {
        put32(i == 1 ? colour : i == 2 ? marker : 0);
    }
    for (int i = 0; i < rs::kPictures; ++i) {
        put32(0);
    }
    put32(rs::kPicturePixels);
    return f + std::string(size_t(marked), char(2)) + std::string(size_t(rs::kPicturePixels - marked), char(1));
}

size_t privateTextures(SceneContext& scene)
{
    size_t n = 0;
    for (auto* t = scene.texManager.GetPrivateList().firstNode(); t; t = t->nextNode()) {
        ++n;
    }
    return n;
}

bool listed(std::span<const uint8_t> list, int i) { return std::find(list.begin(), list.end(), i) != list.end(); }

// Shares of a colour's channels: what the eye would call green, blue and so on.
bool greenish(uint32_t c) { return int((c >> 8) & 0xFF) > int((c >> 16) & 0xFF) + 40 && int((c >> 8) & 0xFF) > int(c & 0xFF) + 40; }
bool blueish(uint32_t c) { return int(c & 0xFF) > int((c >> 16) & 0xFF) + 40 && int(c & 0xFF) > int((c >> 8) & 0xFF) + 40; }
bool reddish(uint32_t c) { return int((c >> 16) & 0xFF) > int((c >> 8) & 0xFF) + 60 && int((c >> 16) & 0xFF) > int(c & 0xFF) + 60; }

class Riders : public scenetest::QueueSceneTest {
protected:
    static constexpr uint32_t kGrey = 0xFF808080;

    void SetUp() override
    {
        QueueSceneTest::SetUp();
        for (const auto& [name, bytes] : riderMedia()) {
            dir.write(name, bytes);
        }
        ASSERT_TRUE(mediagen::writeDds(dir.file("Data/REDRIDR.dds"), mediagen::riderFallback()));
        ASSERT_TRUE(mediagen::writeDds(dir.file("Data/shad01.dds"), mediagen::shadowFallback()));
    }

    std::unique_ptr<Rider> make(const char* sheet, const RiderFigureSource* source = nullptr)
    {
        return std::make_unique<Rider>(scene, source ? source : &rider, sheet, look);
    }

    // One frame as the ride draws it, the camera at the origin looking along +z.
    void frame(uint32_t clearColour = kGrey)
    {
        clear(clearColour);
        ApplyDefaultRenderStates(*device);
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        ASSERT_TRUE(D3DBase::FrameMoveAll(scene, 33, 0));
        ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));
    }

    // The back-buffer pixel of a world point.
    std::pair<int, int> screen(Vector3 p)
    {
        Vector3 ndc = platform::gfx::transformCoord(p, camera.GetView() * camera.GetProjection());
        return {int((ndc.x + 1) * 320), int((1 - ndc.y) * 240)};
    }

    // The pixels of the rectangle a figure of the given size standing at p covers.
    std::vector<uint32_t> figurePixels(Vector3 p, float width, float height)
    {
        auto [x0, y0] = screen(p + Vector3{width / 2, height, 0});
        auto [x1, y1] = screen(p + Vector3{-width / 2, 0, 0});
        return device->readPixels(x0, y0, x1 - x0, y1 - y0);
    }

    template <typename Test>
    int count(const std::vector<uint32_t>& pixels, Test test)
    {
        return int(std::count_if(pixels.begin(), pixels.end(), test));
    }

    testsupport::TempDir dir;
    FakeRider rider;
    RiderFigureLook look = defaultLook();
};

const Vector3 kAhead{0, -0.5f, 2.5f}; // a figure standing ahead of the camera, filling a good part of the view

} // namespace

TEST(RiderFigure, PedalPhaseStaysWithinItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float phase, step, expected;
    } cases[] = {
        {0, 1, 23},          // backwards through 0
        {0.5f, 1, 23.5f},
        {10, 2.5f, 7.5f},
        {23, -1, 0},         // reaching exactly 24 wraps to 0
        {0, -24, 0},
        {1, 25, 0},          // exactly -24 wraps up to 0
        {3, 51, 0},          // several turns in one step
        {0, 1e-7f, 0},       // just below 0 rounds to 24, which wraps to 0
        {5, nan, 5},         // a step that is not a number leaves the phase alone
        {5, inf, 5},
        {5, -inf, 5},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Rider::StepPedalPhase(c.phase, c.step), c.expected) << c.phase << " - " << c.step;
    }
    // A huge step ends in range instead of turning forever.
    const float far = Rider::StepPedalPhase(5, 1e30f);
    EXPECT_GE(far, 0.0f);
    EXPECT_LT(far, 24.0f);

    struct Frame {
        float phase;
        int frame;
    } frames[] = {{0, 0}, {0.99f, 0}, {23.99f, 23}, {24, 23}, {1e9f, 23}, {-0.5f, 0}, {nan, 0}};
    for (const Frame& f : frames) {
        EXPECT_EQ(Rider::PedalFrame(f.phase), f.frame) << f.phase;
    }
}

TEST(RiderFigure, ViewBucketsSpanALittleEitherSideOfTheHeading)
{
    struct Case {
        float heading, bearing;
        int bucket;
    } cases[] = {
        {0, 0, 4},                  // looking exactly along the heading: 4.5 truncated
        {1.0f, 1.0f, 4},
        {1.0f / 32, 0, 3},          // 4.5 - 1 = 3.5
        {-1.0f / 32, 0, 5},
        {0.109375f, 0, 1},          // 4.5 - 3.5 = 1 exactly
        {0.11f, 0, 0},              // beyond the inner buckets
        {3.0f, 0, 0},
        {-0.140625f, 0, 9},         // 4.5 + 4.5 = 9 exactly
        {-0.14f, 0, 8},
        {-3.0f, 0, 9},
        {3.1f, -3.1f, 7},           // the difference across the back wraps: -0.083
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rider::ViewBucket(c.heading, c.bearing), c.bucket) << c.heading << " / " << c.bearing;
    }
}

TEST_F(Riders, EachSheetRecoloursItsOwnEntries)
{
    struct Case {
        const char* path;
        std::span<const uint8_t> jersey;
        bool maleSkin;
    } cases[] = {
        {".\\Data\\Tallgrn.sac", rs::kJerseyGreen, true},
        {".\\DATA\\tallgrn.SAC", rs::kJerseyGreen, true}, // the path compared ignoring case
        {".\\Data\\Tallfem.sac", rs::kJerseyFemale, false},
        {".\\Data\\Tallfem2.sac", {}, true},
        {".\\Data\\Tallred.sac", {}, true},
        {".\\Data\\Tallblu.sac", {}, true},
        {"Data/Tallgrn.sac", {}, true}, // another spelling of the path is another sheet
    };
    for (const Case& c : cases) {
        auto figure = make(c.path);
        EXPECT_TRUE(figure->HasFrameData()) << c.path;
        EXPECT_TRUE(std::equal(figure->GetJerseyTable().begin(), figure->GetJerseyTable().end(), c.jersey.begin(),
                               c.jersey.end()))
            << c.path;
        EXPECT_EQ(figure->IsMaleSkin(), c.maleSkin) << c.path;
    }
    EXPECT_EQ(make(".\\Data\\Tallblu.sac")->GetSheetJerseyColor(), 0xFF2050C8u) << "named by the 32-bit layout";
}

TEST_F(Riders, TheJerseyTakesTheRidersHue)
{
    auto sheet = rs::readSheet(std::span(reinterpret_cast<const uint8_t*>(riderMedia().at("Data/Tallgrn.sac").data()),
                                         riderMedia().at("Data/Tallgrn.sac").size()));
    ASSERT_TRUE(sheet);
    auto figure = make(".\\Data\\Tallgrn.sac"); // the sheet names no jersey colour: the rider's
    const HsvColor blue(rider.colour);
    for (int i = 0; i < rs::kPaletteSize; ++i) {
        const uint32_t now = figure->GetPalette()[size_t(i)], before = sheet->palette[size_t(i)];
        if (!listed(rs::kJerseyGreen, i)) {
            EXPECT_EQ(now, before) << "entry " << i;
            continue;
        }
        const HsvColor was(before), is(now);
        if (!was.HasHue()) {
            continue;
        }
        EXPECT_NEAR(is.Hue(), blue.Hue(), 0.05f) << "entry " << i;
        EXPECT_NEAR(is.Saturation(), was.Saturation(), 0.02f) << "entry " << i;
        EXPECT_NEAR(is.Value(), was.Value(), 0.01f) << "entry " << i;
    }

    figure->SetJerseyColor(0xFF808080); // a grey has no hue: the jersey turns grey
    for (uint8_t i : rs::kJerseyGreen) {
        const uint32_t c = figure->GetPalette()[i];
        if (c >> 24) {
            EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF) << "entry " << int(i);
            EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF) << "entry " << int(i);
        }
    }

    auto red = make(".\\Data\\Tallred.sac");
    const rs::Palette before = red->GetPalette();
    red->SetJerseyColor(0xFF00FF00);
    EXPECT_EQ(red->GetPalette(), before) << "a sheet without jersey entries keeps its colours";
}

TEST_F(Riders, TheSkinTakesTheTone)
{
    // Tone 2 made a clear green, so the hue shows; tone 0 a clear red.
    look.skinColors[2] = 0x0000FF00;
    look.skinIntensities[2] = 0.5f;
    look.skinColors[0] = 0x000000FF;
    struct Case {
        const char* sheet;
        int index;
        bool pacer;
        float hue;       // expected hue of the skin entries; -1: unchanged
        float intensity;
        std::span<const uint8_t> table;
    } cases[] = {
        {".\\Data\\Tallgrn.sac", 2, false, 2.0f, 0.5f, rs::kSkinMale},
        {".\\Data\\Tallgrn.sac", 6, false, 0.0f, 1.0f, rs::kSkinMale},  // out of range: tone 0 at 1.0
        {".\\Data\\Tallgrn.sac", -1, false, 0.0f, 1.0f, rs::kSkinMale},
        {".\\Data\\Tallgrn.sac", 2, true, -1, 1.0f, rs::kSkinMale},      // a pacer keeps the sheet's skin
        {".\\Data\\Tallfem.sac", 2, false, 2.0f, 0.5f, rs::kSkinFemale},
        {".\\Data\\Tallfem2.sac", 2, false, 2.0f, 0.5f, rs::kSkinMale},  // the male entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sheet << " tone " << c.index << (c.pacer ? " pacer" : ""));
        FakeRider source;
        source.pacer = c.pacer;
        auto figure = make(c.sheet, &source);
        const rs::Palette before = figure->GetPalette();
        figure->SetSkinIndex(c.index);
        figure->ApplySkinTone();
        for (int i = 0; i < 128; ++i) {
            const HsvColor was(before[size_t(i)]), is(figure->GetPalette()[size_t(i)]);
            if (c.hue < 0 || !listed(c.table, i)) {
                EXPECT_EQ(figure->GetPalette()[size_t(i)], before[size_t(i)]) << "entry " << i;
            } else if (was.HasHue() && was.Saturation() > 0.1f) {
                EXPECT_NEAR(std::fmod(is.Hue() + 3.0f, 6.0f), std::fmod(c.hue + 3.0f, 6.0f), 0.05f) << "entry " << i;
                EXPECT_NEAR(is.Value(), was.Value() * c.intensity, 0.01f) << "entry " << i;
            }
        }
    }
}

TEST_F(Riders, TakesItsSizeFromTheRider)
{
    struct Case {
        float weight, height, weightRatio, heightRatio;
        float width, tall;
    } cases[] = {
        {72.576f, 1.7272f, 0.72f, 0.5f, 0.3552f, 1.0091f}, // the profile's defaults
        {100.0f, 2.0f, 0.72f, 0.5f, 0.3915f, 1.0579f},
        {72.576f, 1.7272f, 1.0f, 1.0f, 0.4933f, 2.0182f},
    };
    for (const Case& c : cases) {
        FakeRider source;
        source.weight = c.weight;
        source.height = c.height;
        look.weightRatio = c.weightRatio;
        look.heightRatio = c.heightRatio;
        auto figure = make(".\\Data\\Tallgrn.sac", &source);
        figure->SetPositionXYZ(1, 2, 3);
        ASSERT_EQ(figure->FrameMove(33), 0);
        EXPECT_NEAR(figure->GetWidth(), c.width, 1e-3f);
        EXPECT_NEAR(figure->GetHeight(), c.tall, 1e-3f);
        const Sprite& shadow = figure->GetShadow();
        EXPECT_NEAR(shadow.GetWidth(), c.width * 1.8f, 2e-3f);
        EXPECT_NEAR(shadow.GetHeight(), c.tall * 0.21f, 1e-3f);
        EXPECT_EQ(*shadow.GetPosition(), (Vector3{1, 2, 3}));
        EXPECT_FALSE(shadow.IsVisible()) << "the figure draws its shadow itself";
    }
}

TEST_F(Riders, ReadsTheRatiosFromThePreferences)
{
    const std::string saved = g_prefsPath;
    g_prefsPath = dir.file("Data/Prefs.ini");
    dir.write("Data/Prefs.ini", "[Options]\nWeightRatio=0.9\nHeightRatio=\n");
    RiderFigureLook read;
    read.weightRatio = read.heightRatio = 0;
    readRiderRatios(read);
    EXPECT_FLOAT_EQ(read.weightRatio, 0.9f);
    EXPECT_FLOAT_EQ(read.heightRatio, 0.5f) << "an empty value gives the default";
    dir.write("Data/Prefs.ini", "");
    readRiderRatios(read);
    EXPECT_FLOAT_EQ(read.weightRatio, 0.72f);
    g_prefsPath = saved;
}

TEST_F(Riders, DecodesAPictureOnlyWhenTheViewBucketChanges)
{
    auto figure = make(".\\Data\\Tallgrn.sac");
    figure->SetPosition(kAhead);
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 1);
    EXPECT_EQ(figure->GetHeldBucket(0), 4);
    EXPECT_EQ(figure->GetTexture(), figure->GetFrameTexture(0));
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 1) << "same frame, same bucket";

    figure->AdvancePedalPhase(1); // frame 23
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 2);
    EXPECT_EQ(figure->GetTexture(), figure->GetFrameTexture(23));
    figure->AdvancePedalPhase(-1); // back to frame 0, still holding bucket 4
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 2);

    figure->SetHeading(0.3f); // bucket 0
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 3);
    EXPECT_EQ(figure->GetHeldBucket(0), 0);
    EXPECT_EQ(figure->GetHeldBucket(23), 4);

    // After a device loss every frame is decoded once more before it is shown.
    D3DBase::InvalidateDeviceObjectsAll(scene);
    EXPECT_EQ(figure->GetHeldBucket(0), -1);
    EXPECT_EQ(figure->GetHeldBucket(23), -1);
    ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 4);
    frame();
    EXPECT_EQ(figure->GetDecodeCount(), 4);
}

TEST_F(Riders, TwoViewAnglesShowTwoPictures)
{
    auto figure = make(".\\Data\\Tallred.sac");
    figure->SetPosition(kAhead);
    frame();
    const std::vector<uint32_t> behind = figurePixels(kAhead, figure->GetWidth(), figure->GetHeight());
    figure->SetHeading(-0.3f); // seen from the other side: bucket 9
    frame();
    const std::vector<uint32_t> aside = figurePixels(kAhead, figure->GetWidth(), figure->GetHeight());
    ASSERT_EQ(behind.size(), aside.size());
    ASSERT_GT(behind.size(), 10000u);
    int differ = 0;
    for (size_t i = 0; i < behind.size(); ++i) {
        differ += behind[i] != aside[i];
    }
    EXPECT_GT(differ, int(behind.size() / 20));
    // Both are a red rider, over the grey behind him.
    for (const auto* pixels : {&behind, &aside}) {
        EXPECT_GT(count(*pixels, reddish), int(pixels->size() / 12));
        EXPECT_GT(count(*pixels, [](uint32_t c) { return c == kGrey; }), int(pixels->size() / 4));
    }
}

TEST_F(Riders, ShowsTheRecolouredJerseyAndSkin)
{
    look.skinColors[4] = 0x0000FF00; // a green skin tone nothing else on the figure has
    auto figure = make(".\\Data\\Tallgrn.sac");
    figure->SetPosition(kAhead);
    figure->SetJerseyColor(0xFF2040E0);
    frame();
    std::vector<uint32_t> pixels = figurePixels(kAhead, figure->GetWidth(), figure->GetHeight());
    EXPECT_EQ(count(pixels, greenish), 0) << "no green jersey, no green skin yet";
    EXPECT_GT(count(pixels, blueish), int(pixels.size() / 15)) << "a blue jersey";

    auto recoloured = make(".\\Data\\Tallgrn.sac");
    figure.reset();
    recoloured->SetPosition(kAhead);
    recoloured->SetJerseyColor(0xFF2040E0);
    recoloured->SetSkinIndex(4);
    recoloured->ApplySkinTone();
    frame();
    pixels = figurePixels(kAhead, recoloured->GetWidth(), recoloured->GetHeight());
    EXPECT_GT(count(pixels, greenish), int(pixels.size() / 30)) << "arms and legs in the skin tone";
    EXPECT_GT(count(pixels, blueish), int(pixels.size() / 15));
}

TEST_F(Riders, CastsItsShadowBesideItsWheels)
{
    auto figure = make(".\\Data\\Tallblu.sac");
    figure->SetPosition(kAhead);
    frame();
    // The shadow lies low on the camera's +x side of the position: the left of the screen.
    auto [x, y] = screen(kAhead);
    auto shadowStrip = [&, x = x, y = y] { return device->readPixels(x - 130, y - 20, 85, 18); }; // clear of the figure
    auto dark = [](uint32_t c) { return (c & 0xFF) < 0x70 && ((c >> 8) & 0xFF) < 0x70; };
    EXPECT_GT(count(shadowStrip(), dark), 150);
    EXPECT_EQ(pixel(x - 200, y - 5), kGrey) << "no wider than 1.8 figures";
    EXPECT_EQ(pixel(x + 100, y - 5), kGrey);
    EXPECT_EQ(pixel(x - 100, y - 80), kGrey) << "no taller than a fifth of the figure";

    // Its picture follows the pedal phase.
    const std::vector<uint32_t> before = shadowStrip();
    figure->AdvancePedalPhase(6);
    frame();
    EXPECT_NE(shadowStrip(), before);

    // Without the shadow file the figure keeps the fall-back shadow.
    ASSERT_TRUE(platform::sys::removeFile(dir.file("Data/tallsha2.raw")));
    auto plain = make(".\\Data\\Tallblu.sac");
    figure.reset();
    EXPECT_FALSE(plain->HasShadowData());
    plain->SetPosition(kAhead);
    frame();
    EXPECT_GT(count(shadowStrip(), dark), 150);
}

TEST_F(Riders, ThePictureCoversTheWholeTexture)
{
    // Every picture one green; the fall-back picture red. No red may show at any edge of the
    // figure: the upload covers all 64 columns and 128 rows.
    dir.write("Data/Solid.sac", solidSheet(0xFF00FF00));
    const Vector3 near{0, -0.5f, 1.5f};
    auto figure = make(".\\Data\\Solid.sac");
    figure->SetPosition(near);
    frame();
    const float w = figure->GetWidth(), h = figure->GetHeight();
    auto [left, top] = screen(near + Vector3{w / 2, h, 0});
    auto [right, bottom] = screen(near + Vector3{-w / 2, 0, 0});
    ASSERT_GT(right - left, 120);
    for (int yy = top + 2; yy < bottom - 1; yy += 3) {
        ASSERT_EQ(pixel(left + 1, yy), 0xFF00FF00u) << "left edge, row " << yy;
        ASSERT_EQ(pixel(right - 2, yy), 0xFF00FF00u) << "right edge, row " << yy;
    }
    for (int xx = left + 1; xx < right - 1; xx += 3) {
        ASSERT_EQ(pixel(xx, bottom - 2), 0xFF00FF00u) << "bottom edge, column " << xx;
        ASSERT_EQ(pixel(xx, top + 1), 0xFF00FF00u) << "top edge, column " << xx;
    }
}

TEST_F(Riders, TheCodedStreamStartsAtTheBottomLeft)
{
    // The first eight coded pixels red, the rest green: on the screen, the left end of the
    // bottom row.
    dir.write("Data/Marked.sac", solidSheet(0xFF00FF00, 8, 0xFFFF0000));
    const Vector3 near{0, -0.5f, 1.5f};
    auto figure = make(".\\Data\\Marked.sac");
    figure->SetPosition(near);
    frame();
    auto [left, top] = screen(near + Vector3{figure->GetWidth() / 2, figure->GetHeight(), 0});
    auto [right, bottom] = screen(near + Vector3{-figure->GetWidth() / 2, 0, 0});
    EXPECT_TRUE(reddish(pixel(left + 6, bottom - 1))) << "bottom left";
    EXPECT_TRUE(greenish(pixel(right - 6, bottom - 1))) << "bottom right";
    EXPECT_TRUE(greenish(pixel(left + 6, top + 1))) << "top left";
    EXPECT_TRUE(greenish(pixel(left + 6, bottom - 8))) << "a few rows up";
    EXPECT_TRUE(greenish(pixel(left + 30, bottom - 1))) << "further along the bottom row";
}

TEST_F(Riders, AMissingOrDamagedSheetShowsTheFallback)
{
    const std::string& green = riderMedia().at("Data/Tallgrn.sac");
    dir.write("Data/Short.sac", green.substr(0, green.size() - 1));
    dir.write("Data/BadOffsets.sac", [&] {
        std::string bytes = green;
        for (size_t i = 517; i < 517 + 960; ++i) {
            bytes[i] = char(0xFF); // every picture starts beyond the data
        }
        return bytes;
    }());
    struct Case {
        const char* path;
        bool frameData;
        int decodes;
    } cases[] = {
        {".\\Data\\Missing.sac", false, 0},
        {".\\Data\\Short.sac", false, 0},
        {"", false, 0},
        {".\\Data\\BadOffsets.sac", true, 1}, // tried once for the bucket, not every frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto figure = make(c.path);
        EXPECT_EQ(figure->HasFrameData(), c.frameData);
        figure->SetPosition(kAhead);
        frame();
        frame();
        EXPECT_EQ(figure->GetDecodeCount(), c.decodes);
        EXPECT_EQ(figure->GetTexture(), figure->GetFrameTexture(0));
        const std::vector<uint32_t> pixels = figurePixels(kAhead, figure->GetWidth(), figure->GetHeight());
        EXPECT_GT(count(pixels, reddish), int(pixels.size() / 12)) << "the red fall-back rider";
    }
}

TEST_F(Riders, HoldTheirTexturesPrivatelyAndLetThemGo)
{
    const size_t before = privateTextures(scene);
    {
        auto figure = make(".\\Data\\Tallgrn.sac");
        EXPECT_EQ(privateTextures(scene), before + 25);
        for (int f = 0; f < Rider::kFrames; ++f) {
            EXPECT_TRUE(figure->GetFrameTexture(f)->IsPrivate());
            EXPECT_NE(figure->GetFrameTexture(f)->GetSurface(), nullptr) << "REDRIDR loaded";
        }
        EXPECT_NE(figure->GetFrameTexture(0), figure->GetFrameTexture(1));
        EXPECT_EQ(figure->GetShadow().GetTexture(), figure->GetShadowTexture());
    }
    EXPECT_EQ(privateTextures(scene), before);
}
