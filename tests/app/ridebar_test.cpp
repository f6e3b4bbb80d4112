// The ride screen's data bar and texts: the fields the preferences show, the font size at which
// they fit, where each field stands, the height the bar takes, and the values, clocks and lap
// times as the screen writes them. The layout is measured with a font whose characters are half
// the point size wide, so every number can be worked out by hand.

#include "app/ridebar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ridebar;

namespace {

// Every character is size / 2 wide.
struct HalfWidthFont : BarMeasure {
    int size = 0;
    std::vector<int> sizes;
    void SetSize(int points) override
    {
        size = points;
        sizes.push_back(points);
    }
    float Width(const char* text) override { return float(std::strlen(text)) * float(size) / 2.0f; }
};

// Every text is far too wide.
struct HugeFont : BarMeasure {
    std::vector<int> sizes;
    void SetSize(int points) override { sizes.push_back(points); }
    float Width(const char*) override { return 400.0f; }
};

DisplayPrefs noFields()
{
    DisplayPrefs p;
    p.Bar = true;
    p.Opponent = DisplayPrefs::OPPONENT_PACER;
    return p;
}

DisplayPrefs allFields()
{
    DisplayPrefs p = noFields();
    for (bool* s : {&p.Distance, &p.Lead, &p.Calories, &p.Grade, &p.Speed, &p.Speed_Ave, &p.Speed_Max, &p.Watts,
                    &p.Watts_Ave, &p.Watts_Max, &p.Pulse, &p.Pulse_Ave, &p.Pulse_Max, &p.Rpm, &p.Rpm_Ave,
                    &p.Rpm_Max, &p.Wind, &p.PP, &p.Gear, &p.Gearing}) {
        *s = true;
    }
    return p;
}

} // namespace

TEST(DataBar, AllTwentyFieldsShrinkTheFontUntilTheyFitAndShareTheRest)
{
    const DisplayPrefs prefs = allFields();
    EXPECT_EQ(CountFields(prefs), 20);
    HalfWidthFont font;
    const Layout layout = LayoutFields(font, ShownFields(prefs), true, false, false);
    // The widest of label and sample, in characters: 104 over the 20 fields, each + 4 units:
    // 52 s + 80 wide at size s; 15 gives 860, ... 11 gives 652, 10 gives 600.
    EXPECT_EQ(font.sizes, (std::vector<int>{15, 14, 13, 12, 11, 10}));
    EXPECT_EQ(layout.points, 10);
    EXPECT_FLOAT_EQ(layout.total, 600.0f);
    EXPECT_FLOAT_EQ(layout.gap, 30.0f / 19.0f);
    EXPECT_TRUE(layout.headerRow);
    // The speed group first (5 characters: 29 units), then its average, ...
    EXPECT_FLOAT_EQ(layout.centre[SPEED], 5.0f + 14.5f);
    EXPECT_FLOAT_EQ(layout.centre[SPEED_AVE], 5.0f + 29.0f + 30.0f / 19.0f + 14.5f);
    // ... and gearing last ("888 / 888": 49 units), ending at 635.
    EXPECT_NEAR(layout.centre[GEARING] + layout.width[GEARING] / 2.0f, 635.0f, 1e-3f);
    EXPECT_EQ(layout.width[UNUSED_16], 0.0f);
}

TEST(DataBar, OneFieldStartsAtFiveWithoutAGap)
{
    DisplayPrefs prefs = noFields();
    prefs.Distance = true;
    HalfWidthFont font;
    const Layout layout = LayoutFields(font, ShownFields(prefs), true, false, true);
    EXPECT_EQ(layout.points, 15);
    EXPECT_FLOAT_EQ(layout.gap, 0.0f);
    EXPECT_FALSE(layout.headerRow) << "no average or peak field";
    EXPECT_FLOAT_EQ(layout.width[DIST], 6 * 7.5f + 4.0f); // "999.99"
    EXPECT_FLOAT_EQ(layout.centre[DIST] - layout.width[DIST] / 2.0f, 5.0f);
}

TEST(DataBar, TheLeadNeedsAnOpponentAndTheCadenceIsMeasuredWithItsDashes)
{
    DisplayPrefs prefs = noFields();
    prefs.Lead = prefs.Rpm = true;
    prefs.Opponent = DisplayPrefs::OPPONENT_NONE;
    EXPECT_FALSE(ShownFields(prefs)[LEAD]);
    EXPECT_EQ(CountFields(prefs), 2) << "the lead's switch counts whatever the opponent";
    HalfWidthFont font;
    const Layout layout = LayoutFields(font, ShownFields(prefs), true, false, false);
    EXPECT_FLOAT_EQ(layout.width[RPM], 5 * 7.5f + 4.0f); // "-RPM-", drawn as "RPM"
    EXPECT_STREQ(FieldLabel(RPM, true), "RPM");
    EXPECT_STREQ(FieldLabel(SPEED_MAX, true), "KPH");
    EXPECT_STREQ(FieldLabel(SPEED, false), "MPH");
}

TEST(DataBar, WhenEvenSizeSevenIsTooWideItsWidthsStayWithoutGaps)
{
    DisplayPrefs prefs = noFields();
    prefs.Distance = prefs.Speed = true;
    HugeFont font;
    const Layout fit = LayoutFields(font, ShownFields(prefs), true, false, true);
    EXPECT_EQ(font.sizes.front(), 15);
    EXPECT_EQ(font.sizes.back(), 7);
    EXPECT_EQ(fit.points, 7);
    EXPECT_EQ(fit.loopSize, 6);
    EXPECT_FLOAT_EQ(fit.gap, 0.0f);
    EXPECT_TRUE(fit.headerRow) << "the header row stays as it was";
    EXPECT_FLOAT_EQ(fit.centre[SPEED], 5.0f + 202.0f);
    EXPECT_FLOAT_EQ(fit.centre[DIST], 5.0f + 404.0f + 202.0f);
    // The drag-factor mode starts at 12.
    HugeFont drag;
    LayoutFields(drag, ShownFields(prefs), true, true, false);
    EXPECT_EQ(drag.sizes.front(), 12);
    EXPECT_EQ(DragFontSize(12), 16);
    EXPECT_EQ(DragFontSize(6), 8);
}

TEST(DataBar, TheBarTakesItsRowsFromTheBottom)
{
    const struct {
        bool bar, header;
        int points;
        bool drag;
        int dragPoints;
        bool peaks;
        float top;
    } cases[] = {
        {false, true, 15, false, 0, true, 480.0f},
        {true, false, 15, false, 0, false, 480.0f - 3 * 17.0f - 6.0f},
        {true, true, 12, false, 0, false, 480.0f - 4 * 14.0f - 6.0f}, // two riders with averages
        {true, false, 12, false, 0, true, 480.0f - 4 * 14.0f - 6.0f},  // the training figures
        {true, false, 12, true, 16, true, 480.0f - 3 * 14.0f - 6.0f - 2 * 18.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(BarTop(c.bar, c.header, c.points, c.drag, c.dragPoints, c.peaks), c.top);
    }
    // The 3D view: under a profile strip at the top, or above one sitting on the bar.
    const ViewArea top = LayoutView(DisplayPrefs::PROFILE_TOP, 418.0f);
    EXPECT_FLOAT_EQ(top.top, 64.0f);
    EXPECT_FLOAT_EQ(top.bottom, 418.0f);
    EXPECT_FLOAT_EQ(top.profileBottom, 64.0f);
    const ViewArea bottom = LayoutView(DisplayPrefs::PROFILE_BOTTOM, 418.0f);
    EXPECT_FLOAT_EQ(bottom.top, 0.0f);
    EXPECT_FLOAT_EQ(bottom.profileTop, 354.0f);
    EXPECT_FLOAT_EQ(bottom.profileBottom, 418.0f);
    EXPECT_FLOAT_EQ(bottom.bottom, 354.0f);
    const ViewArea none = LayoutView(DisplayPrefs::PROFILE_OFF, 480.0f);
    EXPECT_FLOAT_EQ(none.top, 0.0f);
    EXPECT_FLOAT_EQ(none.bottom, 480.0f);
}

TEST(DataBar, DistancesAndLeadsInTheirUnits)
{
    const struct {
        float meters, miles;
        bool metric;
        const char* text;
    } distances[] = {
        {950.0f, 0.59f, true, "950"},     {999.4f, 0.62f, true, "999"},   {1000.0f, 0.62f, true, "1.00"},
        {1200.0f, 0.75f, true, "1.20"},   {160.9f, 0.1f, false, "528"},   {0.0f, 0.0f, true, "0"},
        {321.9f, 0.2f, false, "0.20"},    {12345.0f, 7.67f, false, "7.67"},
    };
    for (const auto& d : distances) {
        EXPECT_EQ(DistanceText(d.meters, d.miles, d.metric), d.text) << d.meters;
    }
    EXPECT_EQ(LeadText(0.15f, true), "150");
    EXPECT_EQ(LeadText(0.1f, false), "528");
    EXPECT_EQ(LeadText(0.0f, true), "0");
    EXPECT_EQ(LeadText(0.2f, true), "0.20");
    EXPECT_EQ(LeadText(1.234f, false), "1.23");
}

TEST(DataBar, RiderRowValues)
{
    RowValues v;
    v.trainer = true;
    v.watts = 180.4f;
    v.rpm = 15.0f;
    v.crankRpm = 15.0f;
    // A trainer's crank at 15 rpm: no power and no cadence shown.
    EXPECT_EQ(FieldText(WATTS, v, true), "0");
    EXPECT_EQ(FieldText(RPM, v, true), "0");
    v.crankRpm = v.rpm = 20.0f;
    EXPECT_EQ(FieldText(WATTS, v, true), "0") << "20 rpm is still too slow";
    EXPECT_EQ(FieldText(RPM, v, true), "0");
    v.crankRpm = v.rpm = 20.5f;
    EXPECT_EQ(FieldText(WATTS, v, true), "180");
    EXPECT_EQ(FieldText(RPM, v, true), "21");
    v.trainer = false;
    v.crankRpm = 0.0f;
    EXPECT_EQ(FieldText(WATTS, v, true), "180") << "a pacer's power always shows";
    EXPECT_EQ(FieldText(RPM, v, true), "0");

    v.speedMph = 20.0f;
    EXPECT_EQ(FieldText(SPEED, v, true), "32.2");
    EXPECT_EQ(FieldText(SPEED, v, false), "20.0");
    v.grade = -3.25f;
    EXPECT_EQ(FieldText(GRADE, v, true), "-3.2%");
    v.heartRate = 141.5f;
    EXPECT_EQ(FieldText(PULSE, v, true), "142");
    v.frontTeeth = 53;
    v.rearTeeth = 11;
    EXPECT_EQ(FieldText(GEARING, v, true), "53 / 11");
    v.lead = 0.15f;
    EXPECT_EQ(FieldText(LEAD, v, true), "") << "the lead in one row only";
    v.showLead = true;
    EXPECT_EQ(FieldText(LEAD, v, true), "150");

    // The wind: km/h cut toward zero, mph rounded half away from zero.
    const struct {
        float kmh;
        bool metric;
        int shown;
    } winds[] = {{-9.656f, true, -9}, {9.9f, true, 9}, {-9.656f, false, -6}, {4.03f, false, 3},
                 {4.0f, false, 2}, {-4.03f, false, -3}, {-4.0f, false, -2}};
    for (const auto& w : winds) {
        EXPECT_EQ(ShownWind(w.kmh, w.metric), w.shown) << w.kmh << (w.metric ? " km/h" : " to mph");
    }
}

TEST(DataBar, ClocksAndLapTimes)
{
    const struct {
        int ms;
        const char* main;
        const char* hundredths;
    } clocks[] = {
        {3723456, "1:02:03", "45"}, {65432, "01:05", "43"}, {0, "00:00", "00"},
        {3599999, "59:59", "99"},   {3600000, "1:00:00", "00"}, {-5, "00:00", "00"},
    };
    for (const auto& c : clocks) {
        const ClockText text = RaceClockText(c.ms);
        EXPECT_EQ(text.main, c.main) << c.ms;
        EXPECT_EQ(text.hundredths, c.hundredths) << c.ms;
    }
    const ClockText lap = LapClockText(1, 130000);
    EXPECT_EQ(lap.main, "Lap 1 02:10");
    EXPECT_EQ(lap.hundredths, "00");
    EXPECT_EQ(LapClockText(12, 3723456).main, "Lap 12 1:02:03");
}
