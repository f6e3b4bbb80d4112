// The course profile strip: its colours from the settings, the samples and range it works out
// from a course, the silhouette, text and markers where the numbers say they go, and its device
// life cycle. The course is a fake that answers the strip's questions.

#include "scenetest.h"

#include "foundation/globals.h"
#include "foundation/ini.h"
#include "scene/hqfont.h"
#include "scene/profile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using gfxtest::near;

namespace {

// Holds no track data: each height query runs the function given at construction, so a test sets
// the expected range and samples through a formula over the distance in metres.
class FakeCourse : public ProfileCourse {
public:
    FakeCourse(float length, std::function<float(float)> height, bool closed = false, int laps = 1)
        : m_length(length), m_height(std::move(height)), m_closed(closed), m_laps(laps)
    {
    }
    float GetLength() const override { return m_length; }
    // An open course answers 1 whatever count it was built with, which is why the length test can
    // pass 3 laps on an open course and still expect no lap text.
    int GetLaps() const override { return m_closed ? m_laps : 1; }
    bool IsClosed() const override { return m_closed; }
    // fmod wraps whole laps away: 1500 on a length of 1000 gives 0.5, and exactly 1000 gives 0. A
    // negative distance keeps its sign, so -250 gives -0.25, and a length of 0 gives NaN.
    float GetLapFraction(float d) const override { return std::fmod(d, m_length) / m_length; }
    float ProfileHeightAt(float d) override { return m_height(d); }

private:
    float m_length;
    std::function<float(float)> m_height;
    bool m_closed;
    int m_laps;
};

// Ignores the distance, so it stays usable on a course of length 0.
float flat(float) { return 0.0f; }
// From 20 m up to 80 m at the end.
float climb(float d) { return 20.0f + 60.0f * d / 10000.0f; }

// Gives each test a strip whose device objects are restored and whose band is 416..480. The tests
// call Render directly instead of walking the scene, so the strip draws although it is never
// shown.
class Strip : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        settings = std::make_unique<Ini>("pac.ini");
        profile = std::make_unique<Profile>(scene, *settings);
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        profile->SetPosition(416, 480);
        // The length text depends on this global and some tests change it, so the value found here
        // is put back in TearDown.
        metric = g_metricUnits;
    }
    void TearDown() override
    {
        g_metricUnits = metric;
        // The strip goes while the scene it was built on is still set up. A test that has already
        // reset the pointer is fine, since resetting an empty one does nothing.
        profile.reset();
        SceneTest::TearDown();
    }

    // The screen row of the silhouette's top at sample i.
    int profileRow(int i) const { return int(profile->GetCentre() + profile->GetSamples()[i] * profile->GetScale()); }
    // The 100 samples are spread over x 10 to 630, 620 / 99 or about 6.26 units apart. The cast
    // drops the fraction: sample 30 is at 197.88, so column 197.
    int sampleColumn(int i) const { return int(10.0f + float(i) * 620.0f / 99.0f); }

    testsupport::TempDir dir;
    std::unique_ptr<Ini> settings;
    std::unique_ptr<Profile> profile;
    bool metric = true;
};

constexpr uint32_t kFill = Profile::kFillColor;

} // namespace

TEST_F(Strip, TheGradientColoursComeFromTheSettingsAndAreWrittenBack)
{
    EXPECT_EQ(profile->GetTopColor(), 0xFF7E0300u); // 126, 3, 0
    EXPECT_EQ(profile->GetBottomColor(), 0xFFFBA600u); // 251, 166, 0
    // Nothing but the constructor has touched the settings by now, so finding the six defaults in
    // the file shows that building a strip writes them out.
    const std::string text = dir.read("pac.ini");
    for (const char* line : {"top_red=126", "top_green=3", "top_blue=0", "bottom_red=251", "bottom_green=166",
                             "bottom_blue=0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    settings->SetInt("options", "top_green", 200);
    settings->SetInt("options", "bottom_blue", 17);
    // A second strip is needed because the colours are taken at construction. 200 is 0xC8 and 17
    // is 0x11, and the four values left alone keep their defaults.
    Profile other(scene, *settings);
    EXPECT_EQ(other.GetTopColor(), 0xFF7EC800u);
    EXPECT_EQ(other.GetBottomColor(), 0xFFFBA611u);
    EXPECT_EQ(other.GetRenderGroup(), 4);
    EXPECT_FALSE(other.IsVisible());
}

TEST_F(Strip, AFlatCourseLiesOnTheCentreOfARangeOfTen)
{
    FakeCourse course(5000, flat);
    profile->Build(&course);
    EXPECT_EQ(profile->GetRange(), 10.0f);
    // Heights that span less than 10 m get the range -5..5. A sample is 0.5 - (height - minimum) /
    // range, so 0 m gives 0.5 - 5 / 10 = 0, the centre line.
    EXPECT_EQ(profile->GetMinHeight(), -5.0f);
    for (int i = 0; i < Profile::kSamples; ++i) {
        ASSERT_EQ(profile->GetSamples()[i], 0.0f) << i;
    }
    // Centre and scale are read after a Render, which fills the strip for its current band.
    ASSERT_EQ(profile->Render(), 0);
    // Band 416..480: usable (480 - 8) - (416 + 12) = 44, centre 428 + 22 = 450, scale 44 / 1.4.
    EXPECT_FLOAT_EQ(profile->GetCentre(), 450.0f);
    EXPECT_FLOAT_EQ(profile->GetScale(), 44.0f / 1.4f);
    // Columns 0 and 639 lie outside the sampled span of 10..630, so they check that the silhouette
    // reaches both screen edges. Rows 452 and 447 stand just off the edge at 450, leaving room for
    // rounding.
    for (int x : {0, 5, 200, 639}) {
        EXPECT_EQ(pixel(x, 452), kFill) << x;
        EXPECT_NE(pixel(x, 447), kFill) << x;
    }
    // Above the silhouette the gradient runs from the top colour to the bottom colour.
    EXPECT_TRUE(near(pixel(100, 416), 0xFF7E0300, 3));
    // Row 440 is 24 of 64 rows down. Red is then about 126 + 125 * 3 / 8 = 173 and green 3 + 163 *
    // 3 / 8 = 64; the tolerance of 3 covers sampling at the pixel's middle.
    EXPECT_TRUE(near(pixel(100, 440), 0xFFAE4100, 3)) << "three eighths of the way down";
    EXPECT_EQ(pixel(100, 415), 0xFF000000u) << "nothing above the band";
}

TEST_F(Strip, ACourseBetween20And80MetresHasARangeOf80)
{
    FakeCourse course(10000, climb);
    profile->Build(&course);
    EXPECT_EQ(profile->GetMinHeight(), 0.0f) << "0 m is always in the range";
    // The climb reaches 80 m only at distance 10000, so an exact 80 needs the last sample to be
    // taken at the very end of the course.
    EXPECT_EQ(profile->GetMaxHeight(), 80.0f);
    EXPECT_EQ(profile->GetRange(), 80.0f);
    EXPECT_FLOAT_EQ(profile->GetSamples()[0], 0.25f);  // 0.5 - 20 / 80
    EXPECT_FLOAT_EQ(profile->GetSamples()[99], -0.5f); // the highest point
    ASSERT_EQ(profile->Render(), 0);
    EXPECT_FLOAT_EQ(profile->GetScale(), 44.0f) << "a range of 50 m or more uses the whole height";
    // The silhouette rises from 450 + 11 = 461 at the start to 450 - 22 = 428 at the end.
    EXPECT_EQ(profileRow(0), 461);
    EXPECT_EQ(profileRow(99), 428);
    for (int i : {0, 30, 60, 99}) {
        // The top climbs 33 rows over 99 steps, a third of a row per sample, so one column to the
        // side it has hardly moved. Checking two rows above and below then absorbs the truncation
        // in both helpers.
        const int x = sampleColumn(i) + 1, y = profileRow(i);
        EXPECT_EQ(pixel(x, y + 2), kFill) << "sample " << i;
        EXPECT_NE(pixel(x, y - 2), kFill) << "sample " << i;
    }
}

TEST_F(Strip, TheRangeHoldsZeroAndIsAtLeastTenMetres)
{
    // The range is first stretched to include 0, so -30..-20 becomes -30..0. If it still spans
    // less than 10 m it is replaced by -5..5, as for 0..4 and -3..3. Exactly 10 m is kept, as
    // 0..10 shows.
    struct Case {
        float from, to; // heights along the course
        float min, max;
    } cases[] = {
        {0, 4, -5, 5}, {0, 9.9f, -5, 5}, {0, 10, 0, 10}, {-30, -20, -30, 0}, {20, 80, 0, 80}, {-3, 3, -5, 5}, {-6, 6, -6, 6},
    };
    for (const Case& c : cases) {
        // With a length of 990 the 99 steps are 10 m each and the last sample lands on c.to. The
        // lambda refers to c, which outlives the course within this pass of the loop.
        FakeCourse course(990, [&](float d) { return c.from + (c.to - c.from) * d / 990.0f; });
        profile->Build(&course);
        EXPECT_FLOAT_EQ(profile->GetMinHeight(), c.min) << c.from << ".." << c.to;
        EXPECT_FLOAT_EQ(profile->GetMaxHeight(), c.max) << c.from << ".." << c.to;
        EXPECT_FLOAT_EQ(profile->GetRange(), c.max - c.min) << c.from << ".." << c.to;
    }
    // Heights spanning less than 50 m are drawn smaller (band 416..480: 44 units usable).
    for (auto [span, scale] : {std::pair{49.9f, 44.0f / 1.4f}, {50.0f, 44.0f}}) {
        // The init-capture copies span because C++17 does not let a lambda capture a structured
        // binding by name. The two spans sit on either side of the 50 m limit: 49.9 is divided by
        // 1.4, 50 is not.
        FakeCourse course(990, [span = span](float d) { return span * d / 990.0f; });
        profile->Build(&course);
        ASSERT_EQ(profile->Render(), 0);
        EXPECT_FLOAT_EQ(profile->GetScale(), scale) << span;
    }
}

TEST_F(Strip, TheLengthTextNamesUnitsAndLaps)
{
    // Laps and the total appear only on a closed course with more than one lap: 2.00 KM x 3 gives
    // 6.00 KM, while a single closed lap prints like an open course. 10000 m is 6.21 miles.
    struct Case {
        float length;
        bool closed;
        int laps;
        bool metric;
        const char* text;
    } cases[] = {
        {10000, false, 1, false, "Course Length: 6.21 Miles"},
        {10000, false, 1, true, "Course Length: 10.00 KM"},
        {2000, true, 3, true, "Course Length: 2.00 KM x 3 laps = 6.00 KM"},
        {1609.3f, true, 2, false, "Course Length: 1.00 Miles x 2 laps = 2.00 Miles"},
        {2000, true, 1, true, "Course Length: 2.00 KM"},
        {2000, false, 3, true, "Course Length: 2.00 KM"},
        {0, false, 1, true, "Course Length: 0.00 KM"},
    };
    for (const Case& c : cases) {
        // Set before both Build and Render, so the text is formed in this case's units.
        g_metricUnits = c.metric;
        FakeCourse course(c.length, flat, c.closed, c.laps);
        profile->Build(&course);
        ASSERT_EQ(profile->Render(), 0);
        EXPECT_EQ(profile->GetText(), c.text);
        for (int i = 0; i < Profile::kSamples; ++i) {
            // Guards the case of length 0, where a division by the length would put NaN or
            // infinity into the samples.
            ASSERT_TRUE(std::isfinite(profile->GetSamples()[i]));
        }
    }
}

TEST_F(Strip, TheTextIsWrittenInWhiteAboveTheBandsBottom)
{
    g_metricUnits = true;
    FakeCourse course(10000, flat);
    profile->Build(&course);
    ASSERT_NE(profile->GetFont(), nullptr);
    ASSERT_TRUE(profile->GetFont()->IsCreated());
    // Starts from an empty picture, so the white counted below comes from this one Render.
    clear();
    // The text is drawn outside the strip's own scene: Render ends the open scene for it and
    // begins another, so the test must open one first and close the one it gets back.
    ASSERT_EQ(device->beginScene(), platform::gfx::kOk);
    ASSERT_EQ(profile->Render(), 0);
    EXPECT_TRUE(device->inScene()) << "the scene is begun again after the text";
    device->endScene();
    // Centred on (320, 480 - 5 - 3): white ink left and right of the centre, none far out.
    int white = 0, left = 640, right = 0, top = 480, bottom = 0;
    for (int y = 440; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The tolerance of 40 also takes in slightly blended glyph edges. The gradient cannot
            // be counted, as its blue is 0 at both ends.
            if (near(pixel(x, y), 0xFFFFFFFF, 40)) {
                ++white;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GT(white, 50);
    EXPECT_NEAR((left + right) / 2, 320, 4);
    EXPECT_NEAR((top + bottom) / 2, 472, 4);
}

TEST_F(Strip, MarkersStandWhereTheRidersAre)
{
    FakeCourse open(1000, [](float d) { return d / 10.0f; }); // 0 .. 100 m
    FakeCourse loop(1000, [](float d) { return d / 10.0f; }, true, 3);
    profile->Build(&open);
    ASSERT_EQ(profile->Render(), 0);
    // The entries s[99] and s[0] are copied as numbers when the table is filled. Both courses have
    // the same heights, so the copies still hold after the loop builds them again.
    const float* s = profile->GetSamples();
    struct Case {
        FakeCourse* course;
        float distance, height;
        float x, sample;
    } cases[] = {
        {&open, 0, 0, 10, 0.5f},                // the start, at the rider's own height
        {&open, 500, 50, 320, 0.0f},            // halfway
        {&open, -20, 3, 10, 0.5f - 3 / 100.0f}, // before the start line: own height
        {&open, 1200, 0, 630, s[99]},           // beyond the end: the last sample
        {&open, 1000, 100, 630, s[99]},         // on the finish line itself
        {&loop, 1500, 50, 320, 0.0f},           // second lap, halfway
        {&loop, 1000, 0, 10, 0.5f},             // the start of the next lap
        {&loop, -250, 75, 10, s[0]},            // behind the line: the first sample
    };
    // Fraction 0.5 gives x = 10 + 0.5 * 620 = 320. Distance 1000 wraps to 10 on the loop but stays
    // at 630 on the open course. Behind the line the open course uses the rider's own height, 0.5
    // - 3 / 100 = 0.47, whereas the loop ignores the 75 m and takes its first sample.
    for (const Case& c : cases) {
        profile->Build(c.course);
        float x = 0, sample = 0;
        // Both results come back through the last two arguments. No Render follows the Build in
        // this loop, so the placement must work from the built samples alone.
        profile->MarkerPlace(c.distance, c.height, x, sample);
        EXPECT_FLOAT_EQ(x, c.x) << c.distance;
        EXPECT_FLOAT_EQ(sample, c.sample) << c.distance;
    }
}

TEST_F(Strip, AMarkerIsTheBikePictureInTheRidersColour)
{
    // The picture: transparent on its left half, white on its right half. The fixture's strip
    // goes first, so the texture is read anew.
    profile.reset();
    dir.write("Data/smalbike.dds", scenetest::ddsFile(4, 1, {0x00000000, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF}));
    Profile strip(scene, *settings);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // Band 0..80 leaves (80 - 8) - (0 + 12) = 60 units, which puts the centre at 12 + 30 = 42.
    strip.SetPosition(0, 80);
    FakeCourse course(1000, flat);
    strip.Build(&course);
    ASSERT_EQ(strip.Render(), 0);
    // Flat: the marker's middle is on the centre line, 12 + 30 = 42; x 320 with its pivot at 0.6.
    ASSERT_FLOAT_EQ(strip.GetCentre(), 42.0f);
    // The picture is 18 wide and spans x 309.2 to 327.2, so its halves meet at 318.2: column 312
    // falls in the transparent half and 323 in the white one. Its 36 rows run from 24 to 60.
    strip.DrawMarker(500, 0, 0xFF00FF00, true);
    EXPECT_EQ(pixel(323, 42), 0xFF00FF00u) << "right half: the rider's colour";
    EXPECT_EQ(pixel(323, 26), 0xFF00FF00u) << "36 high around the line";
    EXPECT_NE(pixel(323, 22), 0xFF00FF00u) << "above the marker";
    EXPECT_NE(pixel(312, 42), 0xFF00FF00u) << "left half: transparent";
    EXPECT_NE(pixel(328, 42), 0xFF00FF00u) << "right of the marker: 320 - 10.8 + 18 = 327.2";
    // Drawn over the green marker at the same place, so black at this pixel shows that the second
    // marker was really drawn.
    strip.DrawMarker(500, 0, 0xFF00FF00, false);
    EXPECT_EQ(pixel(323, 42), 0xFF000000u) << "without its colour a marker is black";
}

TEST_F(Strip, TheStripIsFilledAgainAfterItChangesOrTheDeviceReturns)
{
    FakeCourse course(1000, flat);
    profile->Build(&course);
    // Build only marks the strip as needing a fill; the next Render does the filling. SetPosition
    // marks it the same way, because centre and scale depend on the band.
    EXPECT_FALSE(profile->IsFilled());
    ASSERT_EQ(profile->Render(), 0);
    EXPECT_TRUE(profile->IsFilled());
    profile->SetPosition(0, 64);
    EXPECT_FALSE(profile->IsFilled());
    ASSERT_EQ(profile->Render(), 0);
    EXPECT_FLOAT_EQ(profile->GetCentre(), 12.0f + 22.0f);
    D3DBase::InvalidateDeviceObjectsAll(scene);
    EXPECT_FALSE(profile->IsFilled());
    // A lost buffer is not an error: Render still answers 0 and leaves the strip unfilled until
    // the restore, which fills it without waiting for another Render.
    EXPECT_EQ(profile->Render(), 0) << "without its buffer it draws nothing";
    ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    EXPECT_TRUE(profile->IsFilled()) << "the restore fills it";
}

// Runs at 1.6 times the virtual 640 by 480 screen in both directions, so a position left unscaled
// would miss the rows checked.
class Strip1024 : public scenetest::SceneTest {
protected:
    Strip1024() : SceneTest(1024, 768) {}
    testsupport::TempDir dir;
};

TEST_F(Strip1024, TheSilhouetteIsPlacedInVirtualUnits)
{
    Ini settings("pac.ini");
    // A local strip is destroyed when the test body ends, before the fixture's TearDown runs.
    Profile strip(scene, settings);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    strip.SetPosition(416, 480);
    FakeCourse course(5000, flat);
    strip.Build(&course);
    ASSERT_EQ(strip.Render(), 0);
    // The centre line at 450 units is row 720; the band starts at row 665.6.
    EXPECT_EQ(pixel(500, 723), kFill);
    EXPECT_NE(pixel(500, 716), kFill);
    EXPECT_EQ(pixel(500, 664), 0xFF000000u);
    // Row 667 is just inside the band and already about 2% down the gradient, hence a tolerance of
    // 4 on the top colour.
    EXPECT_TRUE(near(pixel(500, 667), 0xFF7E0300, 4));
}
