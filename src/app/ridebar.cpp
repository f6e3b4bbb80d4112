/*
 * Works out which fields the ride bar shows, how wide and where each column stands, how high the
 * bar reaches, and the text of each value. ShownFields turns the preferences into flags,
 * LayoutFields measures those fields at falling font sizes until they fit, and BarTop and
 * LayoutView divide the screen's height from the resulting size. FieldText formats the values
 * separately, so a column's width comes from its label and sample text and does not shift as the
 * numbers change. Nothing is kept between calls; the caller passes in the previous header state.
 */
#include "app/ridebar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ridebar {

namespace {

// The table below is indexed by field number, so its rows must stay in the order of the field
// constants. A null label marks a speed field, named by unit in FieldLabel, or the unused entry.
struct FieldInfo {
    const char* label;
    const char* sample;
};

// Speed, watts, pulse and cadence share their group's label; the speed group's follows the units.
constexpr FieldInfo kInfo[kFields] = {
    {"Dist", "999.99"},  {"Lead", "999.9"},   {"CAL.", "9999.9"}, {"Grade", "-15.0%"},
    {nullptr, "99.99"},  {nullptr, "99.99"},  {nullptr, "99.99"}, {"Watts", "999"},
    {"Watts", "999"},    {"Watts", "999"},    {"Pulse", "999"},   {"Pulse", "999"},
    {"Pulse", "999"},    {"RPM", "999"},      {"RPM", "999"},     {"RPM", "999"},
    {nullptr, nullptr},  {"Wind", "-100"},    {"PP", "8888"},     {"Gear", "100"},
    {"Gearing", "888 / 888"},
};

// Also turns away the unused number, whose table row holds null pointers.
bool valid(int field)
{
    return field >= 0 && field < kFields && field != UNUSED_16;
}

std::string format(const char* fmt, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

std::string number(int value)
{
    return std::to_string(value);
}

int rounded(float value)
{
    // Rounds half up for values of zero and above: 199.5 gives 200.
    return int(value + 0.5f);
}

} // namespace

const char* FieldLabel(int field, bool metric)
{
    if (!valid(field)) {
        return "";
    }
    if (field >= SPEED && field <= SPEED_MAX) {
        return metric ? "KPH" : "MPH";
    }
    return kInfo[field].label;
}

const char* FieldWidthLabel(int field, bool metric)
{
    // The RPM columns are measured with this longer text, which gives them at least its width
    // whatever the plain label needs.
    if (field >= RPM && field <= RPM_MAX) {
        return "-RPM-";
    }
    return FieldLabel(field, metric);
}

const char* FieldSample(int field)
{
    return valid(field) ? kInfo[field].sample : "";
}

bool IsAverageField(int field)
{
    return field == SPEED_AVE || field == WATTS_AVE || field == PULSE_AVE || field == RPM_AVE;
}

bool IsPeakField(int field)
{
    return field == SPEED_MAX || field == WATTS_MAX || field == PULSE_MAX || field == RPM_MAX;
}

std::array<bool, kFields> ShownFields(const DisplayPrefs& p)
{
    std::array<bool, kFields> on{};
    on[DIST] = p.Distance;
    // The lead needs an opponent as well as its own switch.
    on[LEAD] = p.Lead && p.Opponent != DisplayPrefs::OPPONENT_NONE;
    on[CALORIES] = p.Calories;
    on[GRADE] = p.Grade;
    on[SPEED] = p.Speed;
    on[SPEED_AVE] = p.Speed_Ave;
    on[SPEED_MAX] = p.Speed_Max;
    on[WATTS] = p.Watts;
    on[WATTS_AVE] = p.Watts_Ave;
    on[WATTS_MAX] = p.Watts_Max;
    on[PULSE] = p.Pulse;
    on[PULSE_AVE] = p.Pulse_Ave;
    on[PULSE_MAX] = p.Pulse_Max;
    on[RPM] = p.Rpm;
    on[RPM_AVE] = p.Rpm_Ave;
    on[RPM_MAX] = p.Rpm_Max;
    on[WIND] = p.Wind;
    on[PP] = p.PP;
    on[GEAR] = p.Gear;
    on[GEARING] = p.Gearing;
    return on;
}

int CountFields(const DisplayPrefs& p)
{
    // Counts the switches as set, so Lead counts here even without an opponent, when ShownFields
    // leaves it out.
    const bool switches[] = {p.Distance, p.Lead,      p.Calories,  p.Grade, p.Speed,     p.Speed_Ave, p.Speed_Max,
                             p.Watts,    p.Watts_Ave, p.Watts_Max, p.Pulse, p.Pulse_Ave, p.Pulse_Max, p.Rpm,
                             p.Rpm_Ave,  p.Rpm_Max,   p.Wind,      p.PP,    p.Gear,      p.Gearing};
    return int(std::count(std::begin(switches), std::end(switches), true));
}

float MeasureFields(BarMeasure& measure, int points, const std::array<bool, kFields>& shown, bool metric,
                    std::array<float, kFields>& width)
{
    measure.SetSize(points);
    float total = 0.0f;
    for (int field = 0; field < kFields; ++field) {
        // A width of zero is how LayoutFields recognises a hidden field, so it is written before
        // any field is skipped.
        width[size_t(field)] = 0.0f;
        if (!valid(field) || !shown[size_t(field)]) {
            continue;
        }
        // The wider of label and sample decides, plus 4 for spacing.
        const float w = std::max(measure.Width(FieldWidthLabel(field, metric)), measure.Width(FieldSample(field))) + 4.0f;
        width[size_t(field)] = w;
        total += w;
    }
    return total;
}

Layout LayoutFields(BarMeasure& measure, const std::array<bool, kFields>& shown, bool metric, bool dragMode,
                    bool previousHeaderRow)
{
    Layout layout;
    int size = dragMode ? 12 : 15;
    // Tries 15 points, or 12 while dragging, down to 7 and stops at the first total narrower than
    // the screen. If none fits, size ends at 6 while points and the widths stay those of the 7
    // point try.
    for (; size > 6; --size) {
        layout.points = size;
        layout.total = MeasureFields(measure, size, shown, metric, layout.width);
        if (layout.total < kScreenWidth) {
            break;
        }
    }
    layout.loopSize = size;
    // Kept only when no size fitted; otherwise the row is decided anew below.
    layout.headerRow = previousHeaderRow;
    if (size > 6) {
        int n = 0;
        bool header = false;
        for (int field = 0; field < kFields; ++field) {
            if (layout.width[size_t(field)] > 0.0f) {
                ++n;
                header = header || IsAverageField(field) || IsPeakField(field);
            }
        }
        layout.headerRow = header;
        // Spreads the leftover width between the columns: five fields share it over four gaps. A
        // single field has no gap, which also avoids dividing by zero.
        layout.gap = n > 1 ? (kUsedWidth - layout.total) / float(n - 1) : 0.0f;
    }
    float x = kLeft;
    for (int field : kDisplayOrder) {
        const float w = layout.width[size_t(field)];
        // Hidden fields take neither width nor gap, so the shown ones close up in display order.
        if (w > 0.0f) {
            layout.centre[size_t(field)] = x + w / 2.0f;
            x += w + layout.gap;
        }
    }
    return layout;
}

int DragFontSize(int loopSize)
{
    // The added half makes the cast round to nearest: 12 gives 16 and 15 gives 20.
    return int(float(loopSize) * 1.33f + 0.5f);
}

float BarTop(bool barOn, bool headerRow, int points, bool dragMode, int dragPoints, bool trainingPeaks)
{
    if (!barOn) {
        return 480.0f;
    }
    const float row = float(points + 2);
    // At 15 points a row is 17 high, so three rows and the margin of 6 put the top at 423, or at
    // 406 with the header row.
    float top = 480.0f - float(3 + (headerRow ? 1 : 0)) * row - 6.0f;
    // Dragging takes precedence: its two larger rows replace the extra trainingPeaks row rather
    // than adding to it.
    if (dragMode) {
        top -= 2.0f * float(dragPoints + 2);
    } else if (trainingPeaks) {
        top -= row;
    }
    return top;
}

ViewArea LayoutView(int profilePlace, float barTop)
{
    ViewArea area;
    area.bottom = barTop;
    if (profilePlace == DisplayPrefs::PROFILE_TOP) {
        area.top = kProfileHeight;
        area.profileTop = 0.0f;
        area.profileBottom = kProfileHeight;
    } else if (profilePlace == DisplayPrefs::PROFILE_BOTTOM) {
        // The profile sits directly on the bar, so the view has to end where the profile begins.
        area.profileTop = barTop - kProfileHeight;
        area.profileBottom = barTop;
        area.bottom = area.profileTop;
    }
    return area;
}

// ---------------------------------------------------------------------------------------------
// Values

std::string DistanceText(float meters, float miles, bool metric)
{
    if (metric) {
        const float km = meters / 1000.0f;
        // Below 1 km whole metres are shown: 850 m gives "850" and 1500 m gives "1.50". In miles
        // the switch from feet comes at 0.2.
        return km < 1.0f ? format("%.0f", double(km * 1000.0f)) : format("%.2f", double(km));
    }
    return miles < 0.2f ? format("%.0f", double(miles * 5280.0f)) : format("%.2f", double(miles));
}

std::string LeadText(float lead, bool metric)
{
    // The lead arrives in km or miles to match metric. 0.15 km shows as "150", and a negative lead
    // also takes this branch, whatever its size.
    if (lead < 0.2f) {
        return format("%.0f", double(lead * (metric ? 1000.0f : 5280.0f)));
    }
    return format("%.2f", double(lead));
}

int ShownWatts(bool trainer, float watts, float crankRpm)
{
    // Only a trainer's watts are blanked at a cadence of 20 or less; other riders keep theirs.
    if (trainer && crankRpm <= 20.0f) {
        return 0;
    }
    return rounded(watts);
}

int ShownRpm(float rpm, float crankRpm)
{
    return crankRpm > 20.0f ? rounded(rpm) : 0;
}

int ShownWind(float kmh, bool metric)
{
    if (metric) {
        // The cast drops the fraction, so 12.9 km/h shows 12, while the mph branch rounds: 30 km/h
        // gives 19.
        return int(kmh);
    }
    return int(std::lround(double(kmh) * 0.6213712));
}

std::string FieldText(int field, const RowValues& v, bool metric)
{
    switch (field) {
    case DIST:
        return DistanceText(v.meters, v.miles, metric);
    case LEAD:
        // An empty text leaves the column in place but blank.
        return v.showLead ? LeadText(v.lead, metric) : std::string();
    case CALORIES:
        return format("%.1f", double(v.calories));
    case GRADE:
        return format("%.1f%%", double(v.grade));
    case SPEED:
        // Current speed comes in mph and is converted here: 20 mph shows as 32.2 in metric. The
        // average and peak below are printed as given, so they must already be in the shown unit.
        return format("%.1f", double(metric ? v.speedMph * 1.609344f : v.speedMph));
    case SPEED_AVE:
        return format("%.1f", double(v.averageSpeed));
    case SPEED_MAX:
        return format("%.1f", double(v.peakSpeed));
    case WATTS:
        return number(ShownWatts(v.trainer, v.watts, v.crankRpm));
    case WATTS_AVE:
        return number(v.averageWatts);
    case WATTS_MAX:
        return number(v.peakWatts);
    case PULSE:
        return number(rounded(v.heartRate));
    case PULSE_AVE:
        return number(v.averageHeartRate);
    case PULSE_MAX:
        return number(v.peakHeartRate);
    case RPM:
        return number(ShownRpm(v.rpm, v.crankRpm));
    case RPM_AVE:
        return number(v.averageRpm);
    case RPM_MAX:
        return number(v.peakRpm);
    case WIND:
        return number(ShownWind(v.windKmh, metric));
    case PP:
        return number(rounded(v.heartIndex));
    case GEAR:
        return number(v.gear);
    case GEARING: {
        char text[48];
        std::snprintf(text, sizeof text, "%d / %d", v.frontTeeth, v.rearTeeth);
        return text;
    }
    default:
        return std::string();
    }
}

namespace {

// Hundredths, and the prefix "h:" with minutes and seconds.
void clockParts(int ms, int& hundredths, std::string& hours, int& minutes, int& seconds)
{
    // Negative times count as zero. For 3723450 ms the parts are 45 hundredths, 3 seconds, 2
    // minutes and the prefix "1:".
    ms = std::max(ms, 0);
    hundredths = (ms % 1000) / 10;
    seconds = ms / 1000;
    minutes = seconds / 60;
    // Reduced only after minutes has been taken from the full count of seconds.
    seconds %= 60;
    const int h = minutes / 60;
    hours.clear();
    if (h > 0) {
        hours = std::to_string(h) + ":";
        minutes %= 60;
    }
}

} // namespace

// The hundredths are returned apart from the main text: 3723450 ms gives "1:02:03" and "45". Under
// an hour the prefix is empty.
ClockText RaceClockText(int ms)
{
    int hundredths = 0, minutes = 0, seconds = 0;
    std::string hours;
    clockParts(ms, hundredths, hours, minutes, seconds);
    char main[48], small[8];
    std::snprintf(main, sizeof main, "%s%02d:%02d", hours.c_str(), minutes, seconds);
    std::snprintf(small, sizeof small, "%02d", hundredths);
    return {main, small};
}

ClockText LapClockText(int lap, int ms)
{
    int hundredths = 0, minutes = 0, seconds = 0;
    std::string hours;
    clockParts(ms, hundredths, hours, minutes, seconds);
    char main[64], small[8];
    // Lap 2 at 65430 ms gives "Lap 2 01:05" and "43"; the last digit is cut, not rounded.
    std::snprintf(main, sizeof main, "Lap %d %s%02d:%02d", lap, hours.c_str(), minutes, seconds);
    std::snprintf(small, sizeof small, "%02d", hundredths);
    return {main, small};
}

} // namespace ridebar
