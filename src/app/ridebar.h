#pragma once
// The ride screen's data bar and its texts: which fields the display preferences switch on, the
// largest font at which they fit across the screen and where each one stands, the height the bar
// takes from the 3D view, and every value as the bar and the clocks write it.
//
// Positions are 640 x 480 units. The layout measures with whatever font the caller makes for a
// point size (BarMeasure), so it is worked out once per layout and tested without a device.

#include "app/displayprefs.h"

#include <array>
#include <cstdint>
#include <string>

namespace ridebar {

inline constexpr int kFields = 21; // index 16 is not used
inline constexpr float kScreenWidth = 640.0f;
inline constexpr float kLeft = 5.0f;       // the first field starts here
inline constexpr float kUsedWidth = 630.0f; // what the fields and their gaps share
inline constexpr uint32_t kLabelColour = 0xFFCCCCCCu;

enum Field : int {
    DIST = 0, LEAD, CALORIES, GRADE,
    SPEED, SPEED_AVE, SPEED_MAX,
    WATTS, WATTS_AVE, WATTS_MAX,
    PULSE, PULSE_AVE, PULSE_MAX,
    RPM, RPM_AVE, RPM_MAX,
    UNUSED_16,
    WIND, PP, GEAR, GEARING,
};

// Left to right: speed group, distance, lead, watts group, cadence group, pulse group, calories,
// grade, wind, PP, gear, gearing.
inline constexpr std::array<int, 20> kDisplayOrder = {SPEED, SPEED_AVE, SPEED_MAX, DIST,   LEAD,  WATTS, WATTS_AVE,
                                                      WATTS_MAX, RPM, RPM_AVE, RPM_MAX, PULSE, PULSE_AVE, PULSE_MAX,
                                                      CALORIES, GRADE, WIND, PP, GEAR, GEARING};

// The field's label as drawn ("KPH"/"MPH" over the whole speed group, ...), the label its width
// is measured with ("-RPM-" for the cadence group), and the sample text of its widest value.
const char* FieldLabel(int field, bool metric);
const char* FieldWidthLabel(int field, bool metric);
const char* FieldSample(int field);
bool IsAverageField(int field);
bool IsPeakField(int field);

// The fields the preferences switch on; the lead only when there is an opponent.
std::array<bool, kFields> ShownFields(const DisplayPrefs& prefs);
// The number of the 20 field switches that are on (the lead's whatever the opponent).
int CountFields(const DisplayPrefs& prefs);

// What the layout measures with: a font of the point size made (replacing the last), then the
// width of a text in it, in 640 x 480 units.
class BarMeasure {
public:
    virtual ~BarMeasure() = default;
    virtual void SetSize(int points) = 0;
    virtual float Width(const char* text) = 0;
};

struct Layout {
    int points = 0;          // the size the bar's font was made at last
    int loopSize = 0;        // where the size loop stopped: points, or 6 when even 7 was too wide
    std::array<float, kFields> width{}; // 0: not shown
    std::array<float, kFields> centre{};
    float total = 0.0f;
    float gap = 0.0f;
    bool headerRow = false;
};

// Widths of the shown fields at a point size: max(label, sample) + 4 each. Returns the total.
float MeasureFields(BarMeasure& measure, int points, const std::array<bool, kFields>& shown, bool metric,
                    std::array<float, kFields>& width);

// The largest size from 15 down (12 in the drag-factor mode) at which the fields' total is below
// 640; the gap shares out what is left of 630 between the fields; each field's centre. When even
// size 7 is too wide the widths of size 7 stay, without gaps, and the header row stays as it was.
Layout LayoutFields(BarMeasure& measure, const std::array<bool, kFields>& shown, bool metric, bool dragMode,
                    bool previousHeaderRow);

// The drag-factor font's size for the loop's size.
int DragFontSize(int loopSize);

// The top of the data bar: 480 without the bar; else the label row, two rider rows and the
// header row when there is one, each of the font size + 2, and 6 more; the drag-factor texts or
// the training figures take more.
float BarTop(bool barOn, bool headerRow, int points, bool dragMode, int dragPoints, bool trainingPeaks);

// The 3D view between the profile strip and the data bar, and where the strip goes: at the top of
// the screen, or at the bottom directly on top of the bar (so that it hides neither the bar nor
// the clocks, which stand on the 3D view's bottom edge).
inline constexpr float kProfileHeight = 64.0f;
struct ViewArea {
    float top = 0.0f;
    float bottom = 480.0f;
    float profileTop = 0.0f; // the strip's band (both 0 when it is off)
    float profileBottom = 0.0f;
};
ViewArea LayoutView(int profilePlace, float barTop);

// ---- Values as the bar writes them --------------------------------------------------------

// One rider's values as the bar shows them.
struct RowValues {
    bool trainer = false;      // a rider on a real trainer: no power shown at a standstill
    float meters = 0.0f;       // the decoder's distance
    float miles = 0.0f;
    float lead = 0.0f;         // km or miles
    bool showLead = false;     // this row carries the lead
    float calories = 0.0f;
    float grade = 0.0f;        // percent
    float speedMph = 0.0f;
    float averageSpeed = 0.0f; // in display units
    float peakSpeed = 0.0f;
    float watts = 0.0f;
    int averageWatts = 0, peakWatts = 0;
    float heartRate = 0.0f;
    int averageHeartRate = 0, peakHeartRate = 0;
    float rpm = 0.0f;
    float crankRpm = 0.0f;
    int averageRpm = 0, peakRpm = 0;
    float windKmh = 0.0f;
    float heartIndex = 0.0f;
    int gear = 0, frontTeeth = 0, rearTeeth = 0;
};

// The text of one field in a rider's row (empty: nothing drawn).
std::string FieldText(int field, const RowValues& values, bool metric);

// Distance ridden: metres below 1 km ("%.0f"), then km ("%.2f"); imperial: feet below 0.2 mile,
// then miles.
std::string DistanceText(float meters, float miles, bool metric);
// The lead (km or miles): metres or feet below 0.2, then "%.2f".
std::string LeadText(float lead, bool metric);
// Power: 0 for a trainer whose crank turns at 20 rpm or less; else rounded.
int ShownWatts(bool trainer, float watts, float crankRpm);
// Cadence: 0 while the crank turns at 20 rpm or less.
int ShownRpm(float rpm, float crankRpm);
// Wind: km/h cut toward zero; mph rounded half away from zero.
int ShownWind(float kmh, bool metric);

// The race clock: "[h:]mm:ss" and the hundredths "nn" drawn smaller after it.
struct ClockText {
    std::string main;
    std::string hundredths;
};
ClockText RaceClockText(int ms);
// A lap time: "Lap n [h:]mm:ss" and its hundredths.
ClockText LapClockText(int lap, int ms);

} // namespace ridebar
