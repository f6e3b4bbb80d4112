/*
 * Simulates the load a rider would feel on the road and turns it into a brake command, one step
 * per 5 ms packet. Update reads m_RawRpm, m_CrankRpm and m_MeasuredCount, which must hold the
 * packet's values before the call. It advances the race clock and runs the current mode:
 * UpdateMotion derives speeds and accelerations, the mode works out a power or current, and the
 * result ends up in m_Command. Road and formula modes share FromRoadPower, which looks up the
 * current and closes the loop through Control. The packet length is built into the distance,
 * acceleration and energy sums, so a different call rate would falsify all three.
 */
#include "ride/physics.h"

#include "foundation/crf.h"
#include "foundation/fileops.h"
#include "foundation/ini.h"
#include "foundation/logger.h"
#include "foundation/text.h"
#include "platform/sys/clock.h"
#include "platform/sys/endian.h"
#include "ride/bike.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace le = platform::sys::le;

namespace {

constexpr double kWattsPerFootPound = 1.3563636363636364; // 746 / 550
constexpr double kMphPerFps = 0.6818181818181818;
// 0.005 s / 3600, so a speed in mph times this is the miles covered in one packet.
constexpr double kHoursPerPacket = 1.388888888888889e-6;
constexpr double kFlywheelMass = 22.9;   // lb
constexpr double kReferenceGear = 93.0;  // gear inches
constexpr double kSecondsPerPacket = 0.005;
// 3 A times 341 is 1023, the full command.
constexpr double kCountsPerAmp = 341.0;
constexpr double kCountOffset = 0.0;
// Pounds of weight to slugs, 1 / 32.17, so that mass times ft/s² gives a force in pounds.
constexpr double kSlugsPerPound = 0.03108;
constexpr double kJoulesPerKcal = 4186.0;
constexpr double kEfficiency = 0.26;
// The 2.5 A entry of row 250. Above it LookupAmps answers with full current without searching the
// table.
constexpr double kMaxTableWatts = 2017.5;

constexpr int kRows = 26;
constexpr int kColumns = 17;
// The steps are uneven, 0.05 A up to 0.25 A and 0.25 A or more beyond, so a column has to be
// searched for and cannot be computed from the current.
constexpr double kCurrents[kColumns] = {0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.5, 0.75, 1.0,
                                        1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};

// Power (W) the brake absorbs at table speeds 0, 10, ..., 250 (rows) and the currents above.
// The calibration of the rows 40, 100 and 250, row 0, the start of row 10 (0.05, 0.05) and the
// saturation of the 2.75 A and 3.0 A columns from 180 on (2075.58, 2182.765) are the brake's
// measured values. The other entries are ours, derived from them: rows 10..30 scale row 40 with
// the square of the speed, rows between 40, 100 and 250 interpolate linearly in speed, and the
// 2.75 A and 3.0 A columns rise linearly from row 100 to their saturation at 180. Every row and
// every column is non-decreasing.
constexpr double kMainTable[kRows][kColumns] = {
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, // 0
    {0.05, 0.05, 0.136, 0.175, 0.269, 0.333, 1.133, 2.383, 4.102, 6.094, 7.852, 10.547, 12.422, 14.141, 15.898, 17.109, 17.93}, // 10
    {0.235, 0.25, 0.545, 0.7, 1.075, 1.33, 4.531, 9.531, 16.409, 24.375, 31.409, 42.188, 49.688, 56.562, 63.594, 68.438, 71.72}, // 20
    {0.529, 0.562, 1.226, 1.575, 2.419, 2.993, 10.195, 21.445, 36.92, 54.844, 70.67, 94.922, 111.797, 127.266, 143.086, 153.984, 161.37}, // 30
    {0.94, 1.0, 2.18, 2.8, 4.3, 5.32, 18.125, 38.125, 65.635, 97.5, 125.635, 168.75, 198.75, 226.25, 254.375, 273.75, 286.88}, // 40
    {1.775, 2.0, 3.508, 4.417, 6.583, 8.425, 27.083, 56.25, 95.581, 141.931, 187.769, 248.698, 296.354, 341.667, 384.115, 415.104, 433.342}, // 50
    {2.61, 3.0, 4.837, 6.033, 8.867, 11.53, 36.042, 74.375, 125.528, 186.363, 249.903, 328.646, 393.958, 457.083, 513.854, 556.458, 579.803}, // 60
    {3.445, 4.0, 6.165, 7.65, 11.15, 14.635, 45.0, 92.5, 155.474, 230.794, 312.036, 408.594, 491.562, 572.5, 643.594, 697.812, 726.265}, // 70
    {4.28, 5.0, 7.493, 9.267, 13.433, 17.74, 53.958, 110.625, 185.42, 275.225, 374.17, 488.542, 589.167, 687.917, 773.334, 839.167, 872.727}, // 80
    {5.115, 6.0, 8.822, 10.883, 15.717, 20.845, 62.917, 128.75, 215.367, 319.657, 436.304, 568.49, 686.771, 803.333, 903.073, 980.521, 1019.188}, // 90
    {5.95, 7.0, 10.15, 12.5, 18.0, 23.95, 71.875, 146.875, 245.313, 364.088, 498.438, 648.438, 784.375, 918.75, 1032.813, 1121.875, 1165.65}, // 100
    {8.72, 9.867, 13.14, 15.583, 21.4, 27.937, 77.75, 156.615, 260.73, 386.69, 530.825, 692.909, 844.158, 988.313, 1098.459, 1241.088, 1292.789}, // 110
    {11.49, 12.733, 16.13, 18.667, 24.8, 31.923, 83.625, 166.354, 276.146, 409.293, 563.213, 737.38, 903.942, 1057.875, 1164.105, 1360.301, 1419.929}, // 120
    {14.26, 15.6, 19.12, 21.75, 28.2, 35.91, 89.5, 176.094, 291.563, 431.895, 595.6, 781.85, 963.725, 1127.438, 1229.75, 1479.514, 1547.068}, // 130
    {17.03, 18.467, 22.11, 24.833, 31.6, 39.897, 95.375, 185.833, 306.98, 454.498, 627.988, 826.321, 1023.508, 1197.0, 1295.396, 1598.727, 1674.207}, // 140
    {19.8, 21.333, 25.1, 27.917, 35.0, 43.883, 101.25, 195.573, 322.396, 477.1, 660.375, 870.792, 1083.292, 1266.563, 1361.042, 1717.941, 1801.347}, // 150
    {22.57, 24.2, 28.09, 31.0, 38.4, 47.87, 107.125, 205.313, 337.813, 499.703, 692.763, 915.263, 1143.075, 1336.125, 1426.688, 1837.154, 1928.486}, // 160
    {25.34, 27.067, 31.08, 34.083, 41.8, 51.857, 113.0, 215.052, 353.23, 522.305, 725.15, 959.734, 1202.858, 1405.688, 1492.334, 1956.367, 2055.626}, // 170
    {28.11, 29.933, 34.07, 37.167, 45.2, 55.843, 118.875, 224.792, 368.646, 544.908, 757.538, 1004.204, 1262.642, 1475.25, 1557.979, 2075.58, 2182.765}, // 180
    {30.88, 32.8, 37.06, 40.25, 48.6, 59.83, 124.75, 234.531, 384.063, 567.51, 789.925, 1048.675, 1322.425, 1544.813, 1623.625, 2075.58, 2182.765}, // 190
    {33.65, 35.667, 40.05, 43.333, 52.0, 63.817, 130.625, 244.271, 399.48, 590.113, 822.313, 1093.146, 1382.208, 1614.375, 1689.271, 2075.58, 2182.765}, // 200
    {36.42, 38.533, 43.04, 46.417, 55.4, 67.803, 136.5, 254.011, 414.896, 612.715, 854.7, 1137.617, 1441.992, 1683.938, 1754.917, 2075.58, 2182.765}, // 210
    {39.19, 41.4, 46.03, 49.5, 58.8, 71.79, 142.375, 263.75, 430.313, 635.318, 887.088, 1182.088, 1501.775, 1753.5, 1820.563, 2075.58, 2182.765}, // 220
    {41.96, 44.267, 49.02, 52.583, 62.2, 75.777, 148.25, 273.49, 445.73, 657.92, 919.475, 1226.558, 1561.558, 1823.063, 1886.208, 2075.58, 2182.765}, // 230
    {44.73, 47.133, 52.01, 55.667, 65.6, 79.763, 154.125, 283.229, 461.146, 680.523, 951.863, 1271.029, 1621.342, 1892.625, 1951.854, 2075.58, 2182.765}, // 240
    {47.5, 50.0, 55.0, 58.75, 69.0, 83.75, 160.0, 292.969, 476.563, 703.125, 984.25, 1315.5, 1681.125, 1962.188, 2017.5, 2075.58, 2182.765}, // 250
};

constexpr int kLowSpeeds = 7;
constexpr int kLowPowers = 33;
// The last speed, 40, is where the main table takes over. Its row serves as the upper end when
// interpolating from 30.
constexpr double kLowSpeed[kLowSpeeds] = {0, 10, 15, 20, 25, 30, 40};
constexpr double kLowPower[kLowPowers] = {1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14,  15,  17.5, 20,
                                          30, 40, 50, 60, 70, 80, 90, 100, 120, 140, 160, 180, 200, 220, 240, 260};

// Current (A) that absorbs a power (columns, W) at low table speeds (rows). Row 0 and the given
// points of rows 10 (1..5 W, 17.5 W, 3 A from 20 W) and 40 (1, 2, 3, 100, 240, 260 W) are the
// brake's calibration. The other entries are ours: between given points a row follows a power law
// (linear in log-log), and rows 15..30 interpolate linearly in speed between rows 10 and 40. The
// current never falls with power and never rises with speed.
constexpr double kLowTable[kLowSpeeds][kLowPowers] = {
    {1.356, 1.893, 2.34, 2.775, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0}, // 0
    {0.452, 0.631, 0.78, 0.925, 1.037, 1.169, 1.293, 1.412, 1.526, 1.635, 1.74, 1.843, 1.942, 2.039, 2.134, 2.361, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0}, // 10
    {0.39, 0.549, 0.683, 0.809, 0.907, 1.022, 1.129, 1.232, 1.33, 1.425, 1.515, 1.604, 1.69, 1.773, 1.855, 2.051, 2.59, 2.611, 2.629, 2.645, 2.66, 2.673, 2.686, 2.698, 2.71, 2.739, 2.766, 2.792, 2.818, 2.843, 2.867, 2.89, 2.928}, // 15
    {0.328, 0.467, 0.586, 0.693, 0.777, 0.874, 0.965, 1.052, 1.135, 1.214, 1.29, 1.365, 1.437, 1.508, 1.576, 1.741, 2.179, 2.222, 2.258, 2.29, 2.32, 2.347, 2.372, 2.396, 2.419, 2.477, 2.532, 2.585, 2.636, 2.685, 2.733, 2.78, 2.857}, // 20
    {0.266, 0.385, 0.489, 0.577, 0.647, 0.727, 0.8, 0.871, 0.939, 1.004, 1.066, 1.127, 1.185, 1.242, 1.297, 1.431, 1.768, 1.833, 1.887, 1.935, 1.98, 2.021, 2.058, 2.095, 2.128, 2.216, 2.298, 2.377, 2.454, 2.528, 2.6, 2.67, 2.785}, // 25
    {0.204, 0.303, 0.391, 0.461, 0.518, 0.579, 0.636, 0.691, 0.743, 0.793, 0.841, 0.888, 0.933, 0.976, 1.019, 1.12, 1.358, 1.443, 1.516, 1.581, 1.64, 1.694, 1.745, 1.793, 1.838, 1.954, 2.064, 2.17, 2.272, 2.371, 2.467, 2.56, 2.713}, // 30
    {0.08, 0.139, 0.197, 0.229, 0.258, 0.284, 0.308, 0.331, 0.352, 0.372, 0.391, 0.41, 0.428, 0.445, 0.461, 0.5, 0.537, 0.665, 0.774, 0.871, 0.96, 1.041, 1.117, 1.189, 1.257, 1.431, 1.596, 1.755, 1.908, 2.056, 2.2, 2.34, 2.57}, // 40
};

// Straight line through two points. It does not limit x to x0..x1, so callers choose the bracket
// or clamp the result.
double interpolate(double x, double x0, double y0, double x1, double y1)
{
    // Two equal x values would divide by zero.
    if (x1 == x0)
        return y0;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// The current for a power along one row; first/last bounds give 0 A and 3 A.
double rowAmps(const double* row, double watts)
{
    // At or below the power absorbed without current, no current is needed: in row 100 that is
    // 5.95 W.
    if (watts <= row[0])
        return 0.0;
    if (watts >= row[kColumns - 1])
        return Physics::kMaxAmps;
    // The half-open test skips neighbours of equal power, such as 0.05, 0.05 in row 10, so the
    // bracket has a width. In row 100, 100 W lies between 71.875 W (0.5 A) and 146.875 W (0.75 A)
    // and gives 0.594 A.
    for (int r = 1; r < kColumns; ++r)
        if (row[r - 1] <= watts && watts < row[r])
            return interpolate(watts, row[r - 1], kCurrents[r - 1], row[r], kCurrents[r]);
    // In a sorted row this is reached only when watts is not a number.
    return Physics::kMaxAmps;
}

int iniInt(Ini& ini, const char* section, const char* key, const char* def)
{
    return ini.GetInt(section, key, def, false);
}

} // namespace

Physics::Physics(const Bike* bike, double riderWeightLb, double dragFactor) : m_Bike(bike)
{
    // Checked before anything else is set up, so a bike without teeth on either side gives no
    // object at all.
    if (bike->GetFrontTeeth() == 0 || bike->GetRearTeeth() == 0)
        throw std::runtime_error("zzz");
    SetDragFactor(dragFactor);
    m_TotalMassLb = bike->GetBikeWeight() + riderWeightLb;
    m_Slugs = m_TotalMassLb * kSlugsPerPound;
    m_FrontTeeth = bike->GetFrontTeeth();

    m_Log = std::make_unique<Logger>("physics.log");
    Ini ini("physics.ini");
    m_Gain = ini.GetFloat("options", "gain", ".65", false);
    m_AccelFiltering = iniInt(ini, "options", "acceleration filtering", "70");
    m_Logging = ini.GetBool("options", "logging", "false", false);
    // Logging lasts for one construction: the option is set back to false once read. Without it, a
    // log left by an earlier run is removed.
    if (m_Logging)
        ini.SetBool("options", "logging", false);
    else
        deleteIfExists("physics.log");
    int rpmFiltering = iniInt(ini, "options", "rpm filtering", "200");
    int mphFiltering = iniInt(ini, "options", "mph filtering", "200");
    int wattsFiltering = iniInt(ini, "options", "watts filtering", "10");
    m_Degauss = ini.GetBool("options", "degauss", "true", false);
    int amplitudeMa = iniInt(ini, "options", "wind degauss full swing amplitude (milliamps)", "100");
    int halfPeriodMs = iniInt(ini, "options", "wind degauss half period (milliseconds)", "179");
    m_PGain = ini.GetFloat("physics", "pgain", ".5", false);
    m_IGain = ini.GetFloat("physics", "igain", ".03", false);
    m_Formula = iniInt(ini, "options", "formula", "1");
    m_CcDegauss = ini.GetBool("options", "cc degauss", "true", false);
    int ergoAmplitudeMa = iniInt(ini, "options", "ergo degauss full swing amplitude (milliamps)", "300");
    int ergoHalfPeriodMs = iniInt(ini, "options", "ergo degauss half period (milliseconds)", "233");
    m_WingateFiltering = iniInt(ini, "options", "wingate acceleration filtering", "35");

    // The option gives the full swing in mA, while the dither needs the half swing in command
    // counts: 100 mA is 0.05 A, 17.05 counts, rounded to 17. The ergo default of 300 mA gives 51.
    m_DitherAmplitude = static_cast<int>(amplitudeMa / 1000.0 * 0.5 * kCountsPerAmp + 0.5);
    // Milliseconds to whole packets of 5 ms: 179 ms is 35.8, rounded to 36 packets or 180 ms.
    m_DitherHalfPeriod = static_cast<int>(halfPeriodMs / 5.0 + 0.5);
    m_ErgoDitherAmplitude = static_cast<int>(ergoAmplitudeMa / 1000.0 * 0.5 * kCountsPerAmp + 0.5);
    m_ErgoDitherHalfPeriod = static_cast<int>(ergoHalfPeriodMs / 5.0 + 0.5);

    m_RpmFilter.SetK(rpmFiltering);
    m_MphFilter.SetK(mphFiltering);
    m_AccelFilter.SetK(m_AccelFiltering);
    m_WattsFilter.SetK(wattsFiltering);
    m_Mode = PHYSICS_ROAD;
    // Has to come after the half periods are computed, because Reset primes the dither counters
    // from them.
    Reset();
}

Physics::~Physics() = default;

// Clears the ride, the control loop and the computed motion and forces. Mode, grade, wind, drag
// factor and the filters' contents stay as they are.
void Physics::Reset()
{
    ResetRide();
    m_Error = m_Integral = m_Output = 0;
    m_RawRpm = m_Rpm = m_CrankRpm = 0;
    m_RawMph = m_Fps = m_Mph = m_FlywheelFps = m_TableSpeed = 0;
    m_PrevFps = m_PrevFlywheelFps = m_Dv = 0;
    m_AccelRaw = m_Accel = m_FlywheelAccel = 0;
    m_GradeForce = m_AeroForce = m_InertiaForce = m_TotalForce = m_FlywheelForce = m_BrakeForce = 0;
    // The one force that does not start at 0: a constant pound of rolling resistance, which
    // UpdateRoad and formula 1 add at any speed.
    m_RollingForce = 1.0;
    m_RoadWatts = m_FilteredRoadWatts = m_FlywheelWatts = m_BrakeWatts = m_Watts = 0;
    m_Dt = kSecondsPerPacket;
    // Primed so that the first packet toggles the phase.
    m_RoadDither = Dither{m_DitherHalfPeriod - 1, false, 0};
    m_ErgoDither = Dither{m_ErgoDitherHalfPeriod - 1, false, 0};
    m_Command = 0;
    m_BrakeStop = 0;
}

// Restarts clock, distance, averages, peaks and energy, and drops the command to 0. The control
// integral, the speeds and the paused state are left alone, so a paused ride remains paused.
void Physics::ResetRide()
{
    m_Miles = m_Feet = m_Km = 0;
    m_Time = 0;
    m_StartTime = platform::sys::nowMs();
    m_PausedTotal = 0;
    m_CadenceSpeedSum = m_PowerSum = m_FlywheelRpmSum = 0;
    m_CadenceSpeedCount = m_PowerCount = m_FlywheelRpmCount = 0;
    m_CadenceSpeedAvg = m_PowerAvg = m_FlywheelRpmAvg = 0;
    m_PeakSpeed = m_PeakRpm = m_PeakPower = 0;
    m_Energy = m_Kcal = 0;
    m_Command = 0;
    m_TargetAmps = 0;
}

// Update leaves m_Time unchanged while paused. The pause is measured from the latest call, so call
// this once per pause.
void Physics::Pause()
{
    m_PauseStart = platform::sys::nowMs();
    m_Paused = true;
}

void Physics::Resume()
{
    // Without the test, a Resume with no pause before it would add the time since some earlier
    // pause. A pause from 10000 to 13000 ms adds 3000, and the clock goes on from where it stood.
    if (m_Paused)
        m_PausedTotal += platform::sys::nowMs() - m_PauseStart;
    m_Paused = false;
}

void Physics::SetDragFactor(double factor)
{
    m_DragFactor = std::clamp(factor, 0.0, 2.0);
    m_K1 = m_DragFactor * 0.0000237;
    // 1980000 foot-pounds per hour is one horsepower and 5280 feet is a mile, so the factor is 375
    // and turns horsepower per mph³ into pounds per mph². A drag factor of 1 gives 0.00889, or
    // about 3.6 lb at 20 mph.
    m_K = m_K1 * 1980000.0 / 5280.0;
}

// The new weight reaches the grade force at the next road step.
void Physics::SetRiderWeight(double lb)
{
    // The slug mass of the inertia force stays as constructed.
    m_TotalMassLb = m_Bike->GetBikeWeight() + lb;
}

// All three units are set together. m_Miles matters most, since UpdateMotion adds to it and
// derives the other two from it: 1000 m becomes 0.6214 miles and 3280.8 feet.
void Physics::SetDistance(double meters)
{
    m_Km = meters / 1000.0;
    m_Miles = meters * 0.0006213711922373339;
    m_Feet = m_Miles * 5280.0;
}

void Physics::SetDistanceMiles(double miles)
{
    m_Miles = miles;
    m_Feet = miles * 5280.0;
    m_Km = miles * 1.609344;
}

double Physics::CurrentGear()
{
    // A gear of 0 or less (or not a number) would divide by zero; the last usable one stays.
    double gear = m_Bike->GetGear();
    if (gear > 0 && std::isfinite(gear))
        m_GearInches = gear;
    return m_GearInches;
}

// Runs once per packet: clock, measured current and brake stop first, because the mode step relies
// on them.
void Physics::Update()
{
    if (!m_Paused) {
        uint32_t now = platform::sys::nowMs();
        // kClockStartMark in m_Time asks for the clock to start at the next packet that is not
        // paused. That packet has time 0 and therefore adds no distance.
        if (m_Time == kClockStartMark) {
            m_StartTime = now;
            m_PausedTotal = 0;
            m_Time = 0;
        } else {
            // Started at 1000 with 3000 ms paused, a packet at 9000 has race time 5000.
            m_Time = now - (m_StartTime + m_PausedTotal);
        }
    }
    if (m_MeasuredCount > kMaxCommand)
        m_MeasuredCount = kMaxCommand;
    // Counts back to amps on the command's scale: 512 becomes about 1.5 A. Control compares this
    // with its target.
    m_MeasuredAmps = m_MeasuredCount / 1023.0 * 3.0;
    // m_Rpm still holds the previous packet's filtered value here, so the stop is released one
    // packet after the flywheel falls below 1 rpm.
    if (m_BrakeStop && m_Rpm < 1.0)
        m_BrakeStop = 0;

    switch (m_Mode) {
    case PHYSICS_ROAD:
        UpdateRoad();
        break;
    case PHYSICS_FORMULA:
        UpdateFormula();
        break;
    case PHYSICS_ERGO:
        UpdateErgo();
        break;
    case PHYSICS_CONSTANT:
        UpdateConstant();
        break;
    default:
        throw fatalError("physics", __LINE__, "Bad Physics Mode");
    }
}

// Derives speeds, distance and accelerations from the packet's rpm. It returns false on the first
// packet, and the mode must then stop, leaving the command as it was.
bool Physics::UpdateMotion()
{
    const double gear = CurrentGear();
    m_Rpm = m_RpmFilter.Filter(m_RawRpm);

    m_CadenceSpeed = m_CrankRpm * std::numbers::pi * gear / 720.0 * kMphPerFps;
    if (!m_Paused) {
        // Packets with the cranks at rest are left out, so coasting does not pull the average down
        // and the count is above 0 when it divides.
        if (m_CrankRpm > 0) {
            m_CadenceSpeedSum += m_CadenceSpeed;
            ++m_CadenceSpeedCount;
            m_CadenceSpeedAvg = m_CadenceSpeedSum / m_CadenceSpeedCount;
        }
        m_PeakRpm = std::max(m_PeakRpm, m_RawRpm);
    }

    // Gear inches times pi is the travel per crank turn in inches, and 720 turns inches per minute
    // into ft/s. 90 rpm in a 93 inch gear is 36.5 ft/s, or 24.9 mph.
    m_Fps = std::numbers::pi * gear * m_RawRpm / 720.0;
    // Dividing by the gear ratio cancels the gear, so the flywheel speed follows the rpm alone and
    // a shift does not make it jump.
    m_FlywheelFps = m_Fps / (gear / kReferenceGear);
    m_RawMph = m_Fps * kMphPerFps;
    // The brake tables are indexed by this speed, not by mph. 80 rpm with 53 front teeth gives
    // 68.4, whatever the rear cog.
    m_TableSpeed = m_RawRpm * m_FrontTeeth / 62.0;
    m_Mph = m_MphFilter.Filter(m_RawMph);
    if (!m_Paused)
        m_PeakSpeed = std::max(m_PeakSpeed, m_Mph);

    // With no previous speed to subtract, starting at 36.5 ft/s would look like 7300 ft/s² of
    // acceleration. The speeds are stored so that the next packet has a real difference.
    if (m_FirstPacket) {
        m_FirstPacket = false;
        m_PrevFps = m_Fps;
        m_PrevFlywheelFps = m_FlywheelFps;
        m_AccelRaw = m_Accel = m_FlywheelAccel = 0;
        m_Dv = 0;
        return false;
    }

    // Distance adds up the unfiltered speed, which keeps the filter's lag out of it. 20 mph adds
    // 0.0000278 miles per packet.
    if (!m_Paused && m_Time != 0)
        m_Miles += m_RawMph * kHoursPerPacket;
    m_Feet = m_Miles * 5280.0;
    m_Km = m_Miles * 1.609344;

    // The plain change per packet is kept as well, since FromRoadPower uses it for the flywheel's
    // power.
    m_Dv = m_Fps - m_PrevFps;
    m_AccelRaw = m_Dv / kSecondsPerPacket;
    // The gain from the ini file scales the road acceleration alone. The flywheel has its own
    // filter and no gain.
    m_Accel = m_AccelFilter.Filter(m_AccelRaw) * m_Gain;
    m_FlywheelAccel = m_FlywheelAccelFilter.Filter((m_FlywheelFps - m_PrevFlywheelFps) / kSecondsPerPacket);
    m_PrevFps = m_Fps;
    m_PrevFlywheelFps = m_FlywheelFps;
    return true;
}

void Physics::UpdateRoad()
{
    if (!UpdateMotion())
        return;

    // Every 66 packets (330 ms) a raised inertia factor is divided by 1.2 until it is back at 1,
    // which lets the inertia force grow in gradually. From 2 it goes to 1.67, 1.39, 1.16 and then
    // 1.
    if (++m_InertiaCount >= 66) {
        m_InertiaCount = 0;
        if (m_InertiaFactor > 1)
            m_InertiaFactor = std::max(1.0, m_InertiaFactor / 1.2);
    }
    m_InertiaForce = m_Slugs / m_InertiaFactor * m_Accel;
    // The grade is in percent: 200 lb on 5 % gives 10 lb.
    m_GradeForce = m_TotalMassLb * m_Grade / 100.0;
    double c = m_RawMph + m_Wind;
    // c times its absolute value keeps the sign that a square would lose. At 10 mph with a wind of
    // -15, c is -5 and the air pushes the rider.
    m_AeroForce = m_K * c * std::fabs(c);
    double total = m_RollingForce + m_AeroForce + m_InertiaForce + m_GradeForce;
    // The brake can absorb power but not drive the rider, so a net push downhill counts as 0.
    // std::max(0.0, NaN) would return 0 and hide a bad grade or wind, so a value that is not
    // finite is passed on for FromRoadPower to reject.
    m_TotalForce = std::isfinite(total) ? std::max(0.0, total) : total;
    FromRoadPower(m_Fps * m_TotalForce * kWattsPerFootPound);
}

// Common second half of the road and formula steps. UpdateMotion must have run for this packet, as
// the speeds, m_Dv and the gear come from it.
void Physics::FromRoadPower(double roadWatts)
{
    if (!std::isfinite(roadWatts))
        return; // a grade or wind that is not a number: the previous command and filters stand
    // The gear UpdateMotion settled on, not read from the bike again, so one packet is computed
    // with one gear.
    const double gear = m_GearInches;
    m_FlywheelForce = kFlywheelMass * kSlugsPerPound * m_FlywheelAccel;
    m_RoadWatts = roadWatts;
    m_FilteredRoadWatts = m_WattsFilter.Filter(m_RoadWatts);
    // Squared, this converts both the road speed and its change to the flywheel's: a 46.5 inch
    // gear has ratio 2 and counts four times.
    double ratio = kReferenceGear / gear;
    m_FlywheelWatts = m_FlywheelFilter2.Filter(
        m_FlywheelFilter1.Filter(m_Fps * m_Dv * kFlywheelMass * ratio * ratio * kWattsPerFootPound));
    // While the rider speeds up, the flywheel already takes part of the load and the brake
    // supplies the rest. While slowing, the flywheel term is negative and the brake has to absorb
    // more.
    m_BrakeWatts = m_FilteredRoadWatts - m_FlywheelWatts;
    // The flywheel speed is 0 when m_Fps is 0, so the test prevents a division by zero.
    m_BrakeForce = m_Fps > 0 ? m_BrakeWatts * 550.0 / 746.0 / m_FlywheelFps + m_FlywheelForce : 0.0;
    // The rider's power is the road load, smoothed a second time, without the flywheel's share
    // taken off.
    m_Watts = m_DisplayFilter.Filter(m_FilteredRoadWatts);
    Accumulate();

    double target = m_BrakeStop ? kMaxAmps : LookupAmps(m_TableSpeed, m_BrakeWatts);
    // Control writes the command that the dither then shifts, so the order matters. When Control
    // keeps the old command the dither is skipped, since that command already contains an offset.
    if (Control(target) && m_Degauss)
        ApplyDither(m_RoadDither, m_DitherAmplitude, m_DitherHalfPeriod);

    if (m_Logging && !m_Paused)
        m_Log->write("%10ld  %.2lf  %.2lf  %.2lf  %.2lf\n", static_cast<long>(m_Time), m_Rpm, m_Mph,
                     m_FilteredRoadWatts, m_Watts);
}

// Adds the packet's power to the totals, so m_Watts must be set before the call.
void Physics::Accumulate()
{
    if (m_Paused)
        return;
    m_PeakPower = std::max(m_PeakPower, m_Watts);
    // Averages cover packets with the cranks turning, while the peak above counts coasting too.
    if (m_CrankRpm > 0) {
        m_PowerSum += m_Watts;
        ++m_PowerCount;
        m_PowerAvg = m_PowerSum / m_PowerCount;
    }
    if (m_CrankRpm != 0) {
        // Watts times 0.005 s is joules: 200 W adds 1 J per packet.
        m_Energy += m_Watts * kSecondsPerPacket;
        // Work at the pedals converted to energy burned at 26 % efficiency: 100000 J is 23.9 kcal
        // of work and 91.9 kcal burned.
        m_Kcal = m_Energy / kJoulesPerKcal / kEfficiency;
    }
    if (m_CrankRpm > 0) {
        m_FlywheelRpmSum += m_RawRpm;
        ++m_FlywheelRpmCount;
        m_FlywheelRpmAvg = m_FlywheelRpmSum / m_FlywheelRpmCount;
    }
}

// Proportional-integral loop on the brake current. It returns false when the target is not finite
// and no new command was made.
bool Physics::Control(double targetAmps)
{
    if (!std::isfinite(targetAmps))
        return false; // the previous command stands
    m_TargetAmps = targetAmps;
    m_Error = targetAmps - m_MeasuredAmps;
    m_Integral += m_Error;
    // At zero error the integral alone holds the current: with the default gain of .03, 1.5 A
    // needs an integral of 50. With target 1.5 A, 1.0 A measured and an updated integral of 40.5,
    // the output is 0.25 + 1.215 = 1.465 A.
    double output = m_PGain * m_Error + m_IGain * m_Integral;
    // A brake stop bypasses the loop and asks for the full 3 A.
    m_Output = m_BrakeStop ? kMaxAmps : std::clamp(output, 0.0, kMaxAmps);
    // Rounds to whole counts: 1.465 A is 499.6 and becomes 500.
    int raw = static_cast<int>(kCountsPerAmp * m_Output + kCountOffset + 0.5);
    m_Command = static_cast<uint16_t>(m_CommandFilter.Filter(raw));
    return true;
}

// Lays a square wave over the command, which alternates between command + offset and command -
// offset every halfPeriod packets.
void Physics::ApplyDither(Dither& d, int amplitude, int halfPeriod)
{
    if (++d.counter >= halfPeriod) {
        d.counter = 0;
        d.phase = !d.phase;
    }
    int command = std::min<int>(m_Command, kMaxCommand);
    // The offset may not exceed the distance to the nearer end of the range, so neither swing
    // leaves it. With amplitude 17, command 500 swings between 483 and 517, command 10 between 0
    // and 20, and command 0 stays 0.
    d.offset = command < 512 ? std::min(command, amplitude) : std::min(kMaxCommand - command, amplitude);
    command += d.phase ? d.offset : -d.offset;
    m_Command = static_cast<uint16_t>(command);
}

// The current that makes the brake absorb w watts at table speed s, limited to 0..3 A.
double Physics::LookupAmps(double s, double w)
{
    if (s < 40)
        return LookupLowSpeed(s, w);
    // Beyond the last row the answer is full current, whatever the power.
    if (s > 250)
        return kMaxAmps;
    if (w <= 0)
        return 0.0;
    if (w > kMaxTableWatts)
        return kMaxAmps;

    int u = static_cast<int>(s * 10 + 0.5);
    // u is the speed in tenths, so a speed within about 0.05 of a row uses that row directly:
    // 99.96 becomes 1000 and selects row 100. This also catches 250, for which the interpolation
    // below would need a row past the end of the table.
    if (u % 100 == 0) {
        const double* row = kMainTable[u / 100];
        if (w <= row[0])
            return 0.0;
        for (int r = 1; r < kColumns; ++r)
            if (row[r - 1] <= w && w < row[r])
                return interpolate(w, row[r - 1], kCurrents[r - 1], row[r], kCurrents[r]);
        return kMaxAmps;
    }
    int lower = static_cast<int>(s / 10);
    int upper = lower + 1;
    double m = lower * 10.0;
    // At speed 105 and 100 W, row 100 gives 0.594 A and row 110 gives 0.571 A, so the result
    // halfway between is 0.582 A.
    double a = interpolate(s, m, rowAmps(kMainTable[lower], w), m + 10, rowAmps(kMainTable[upper], w));
    return std::clamp(a, 0.0, kMaxAmps);
}

// Interpolates in both power and speed within the low-speed table. LookupAmps uses it below 40.
double Physics::LookupLowSpeed(double s, double w)
{
    // A brake that is practically standing still absorbs nothing, and the table starts at 1 W.
    if (s < 0.1 || w < 1)
        return 0.0;
    int i = -1;
    for (int k = 0; k + 1 < kLowPowers; ++k)
        if (kLowPower[k] <= w && w < kLowPower[k + 1]) {
            i = k;
            break;
        }
    // No bracket was found: 260 W or more asks for full current.
    if (i < 0)
        return kMaxAmps;
    int j = -1;
    for (int k = 0; k + 1 < kLowSpeeds; ++k)
        if (kLowSpeed[k] <= s && s < kLowSpeed[k + 1]) {
            j = k;
            break;
        }
    // Speeds of 40 and above end here, which LookupAmps does not send.
    if (j < 0)
        return kMaxAmps;
    double fw = (w - kLowPower[i]) / (kLowPower[i + 1] - kLowPower[i]);
    double fs = (s - kLowSpeed[j]) / (kLowSpeed[j + 1] - kLowSpeed[j]);
    // At speed 35 and 25 W both fractions are 0.5: row 30 gives 1.4005 A, row 40 gives 0.601 A,
    // and the result is about 1.0 A.
    double lowRow = kLowTable[j][i] + fw * (kLowTable[j][i + 1] - kLowTable[j][i]);
    double highRow = kLowTable[j + 1][i] + fw * (kLowTable[j + 1][i + 1] - kLowTable[j + 1][i]);
    return std::clamp(lowRow + fs * (highRow - lowRow), 0.0, kMaxAmps);
}

// The reverse lookup, power from speed and current. It uses the main table at all speeds,
// including those below 40.
double Physics::LookupWatts(double s, double amps)
{
    s = std::clamp(s, 0.0, 250.0);
    amps = std::clamp(amps, 0.0, kMaxAmps);
    int c = 0;
    // Finds the last column at or below the current but stops one short of the end, so c + 1
    // exists even at 3 A. 0.6 A selects the pair 0.5 and 0.75.
    while (c + 2 < kColumns && kCurrents[c + 1] <= amps)
        ++c;
    // Held at row 240 for a speed of 250, so that the row above it exists. At speed 105 and 0.6 A
    // the rows give 101.9 W and 109.3 W, hence 105.6 W.
    int lower = std::min(static_cast<int>(s / 10), kRows - 2);
    auto rowWatts = [&](int row) {
        return interpolate(amps, kCurrents[c], kMainTable[row][c], kCurrents[c + 1], kMainTable[row][c + 1]);
    };
    return interpolate(s, lower * 10.0, rowWatts(lower), lower * 10.0 + 10, rowWatts(lower + 1));
}

// Direct conversion without the control loop, rounded to the nearest count: 1 A is 341.
uint16_t Physics::CommandFromAmps(double amps)
{
    amps = std::clamp(amps, 0.0, kMaxAmps);
    return static_cast<uint16_t>(kCountsPerAmp * amps + kCountOffset + 0.5);
}

// Returns the command with 9 extra counts in the new direction when the movement turns round, and
// leaves m_Command alone. After a rise to 400, a request for 390 gives 381.
uint16_t Physics::StepOnReversal(uint16_t command)
{
    int direction = command > m_Command ? 1 : command < m_Command ? -1 : 0;
    int result = command;
    if (direction != 0 && m_LastDirection != 0 && direction != m_LastDirection)
        result += 9 * direction;
    // An unchanged command is no movement, so the last direction is remembered across it.
    if (direction != 0)
        m_LastDirection = direction;
    return static_cast<uint16_t>(std::clamp(result, 0, kMaxCommand));
}

// Steps the grade by 0.1 % and stops at 25 %.
void Physics::GradeUp()
{
    m_Grade = std::min(25.0, m_Grade + 0.1);
}

void Physics::GradeDown()
{
    m_Grade = std::max(-10.0, m_Grade - 0.1);
}

// ---- modes that no path of the ride selects ----

void Physics::SetErgo(double watts)
{
    m_Mode = PHYSICS_ERGO;
    m_ErgoWatts = watts;
    // UpdateErgo does not run these two filters. Setting them to the target makes a later road or
    // formula step continue from the ergo power.
    m_WattsFilter.Set(watts);
    m_DisplayFilter.Set(watts);
}

void Physics::SetConstant(double amps)
{
    m_Mode = PHYSICS_CONSTANT;
    // Limited on entry, so UpdateConstant looks up and commands the same current.
    m_ConstantAmps = std::clamp(amps, 0.0, kMaxAmps);
}

void Physics::SetupWingate()
{
    m_AccelFilter.SetK(m_WingateFiltering);
    // Clears the history gathered under the old constant. The new constant stays in force until
    // SetK is called again.
    m_AccelFilter.Clear();
}

// Holds a set power whatever the speed: as the table speed rises the lookup gives less current.
// Road load and flywheel power play no part in the target.
void Physics::UpdateErgo()
{
    if (!UpdateMotion())
        return;
    m_Watts = m_ErgoWatts;
    m_BrakeWatts = m_ErgoWatts;
    m_FlywheelForce = kFlywheelMass * kSlugsPerPound * m_FlywheelAccel;
    m_BrakeForce = m_Fps > 0 ? m_ErgoWatts * 550.0 / 746.0 / m_FlywheelFps + m_FlywheelForce : 0.0;
    Accumulate();
    double target = m_BrakeStop ? kMaxAmps : LookupAmps(m_TableSpeed, m_ErgoWatts);
    if (Control(target))
        ApplyDither(m_ErgoDither, m_ErgoDitherAmplitude, m_ErgoDitherHalfPeriod);
    // Estimates the power really absorbed by scaling the set power with the current reached: 200 W
    // with 1.14 A measured of 1.2 A wanted gives 190 W. A target of 0 would divide by zero.
    m_ErgoEstimate = m_TargetAmps > 0 ? m_ErgoWatts * m_MeasuredAmps / m_TargetAmps : 0.0;
}

// Sends a fixed current without the control loop, so the measured current has no influence. The
// displayed power is what the table says the brake absorbs at that current.
void Physics::UpdateConstant()
{
    if (!UpdateMotion())
        return;
    m_TargetAmps = m_ConstantAmps;
    m_BrakeWatts = LookupWatts(m_TableSpeed, m_ConstantAmps);
    m_Watts = m_DisplayFilter.Filter(m_BrakeWatts);
    Accumulate();
    // The command is computed afresh each packet, so the dither offset does not build up.
    m_Command = CommandFromAmps(m_BrakeStop ? kMaxAmps : m_ConstantAmps);
    if (m_CcDegauss)
        ApplyDither(m_RoadDither, m_DitherAmplitude, m_DitherHalfPeriod);
}

void Physics::UpdateFormula()
{
    if (!UpdateMotion())
        return;
    // Four power curves over road speed (mph), ours: 1 the flat road without inertia,
    // 2 a fluid trainer (cubic), 3 a magnetic trainer (quadratic), 4 a linear curve.
    const double mph = m_RawMph;
    double watts;
    // At 20 mph curves 2, 3 and 4 give 160, 180 and 160 W.
    switch (m_Formula) {
    case 1: {
        double c = mph + m_Wind;
        watts = m_Fps * (m_RollingForce + m_K * c * std::fabs(c)) * kWattsPerFootPound;
        break;
    }
    case 2:
        watts = 0.02 * mph * mph * mph;
        break;
    case 3:
        watts = 0.45 * mph * mph;
        break;
    case 4:
        watts = 8.0 * mph;
        break;
    default:
        // A formula number outside 1..4 in the ini file is accepted at construction and fails
        // here, once this mode computes a power.
        throw fatalError("physics", __LINE__, "Bad Formula");
    }
    FromRoadPower(watts);
}

// ---- the saved state (no path of the ride uses it) ----

bool Physics::SaveState(std::FILE* file) const
{
    // The order is the stored format, and RestoreState reads by position, so both functions must
    // change together. The 14 doubles take 112 bytes.
    const double fields[] = {m_Miles,
                             m_Energy,
                             m_Kcal,
                             m_Integral,
                             m_Grade,
                             m_Wind,
                             m_DragFactor,
                             m_RpmFilter.State(),
                             m_MphFilter.State(),
                             m_AccelFilter.State(),
                             m_WattsFilter.State(),
                             m_DisplayFilter.State(),
                             m_CommandFilter.State(),
                             static_cast<double>(m_Command)};
    static_assert(sizeof fields <= kStateSize);
    // Zeroed so that the space after the last field has a defined content.
    uint8_t block[kStateSize] = {};
    for (size_t i = 0; i < std::size(fields); ++i)
        le::write<double>(block + 8 * i, fields[i]);
    // The whole block is enciphered, padding included. RestoreState sets up the cipher the same
    // way and must keep doing so to recover the values.
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(block, kStateSize);
    return std::fwrite(block, 1, kStateSize, file) == static_cast<size_t>(kStateSize);
}

void Physics::RestoreState(std::FILE* file)
{
    uint8_t block[kStateSize];
    // A short read throws before any member has changed.
    if (std::fread(block, 1, kStateSize, file) != static_cast<size_t>(kStateSize))
        throw fatalError("physics", __LINE__, "Error Reading PS");
    CRF cipher(false);
    cipher.SetDefaultKey();
    cipher.Crypt(block, kStateSize);
    auto field = [&](int i) { return le::read<double>(block + 8 * i); };
    // Set through the function so that feet and kilometres follow the miles. The drag factor
    // likewise goes through its setter, which also derives m_K.
    SetDistanceMiles(field(0));
    m_Energy = field(1);
    m_Kcal = field(2);
    m_Integral = field(3);
    m_Grade = field(4);
    m_Wind = field(5);
    SetDragFactor(field(6));
    m_RpmFilter.Set(field(7));
    m_MphFilter.Set(field(8));
    m_AccelFilter.Set(field(9));
    m_WattsFilter.Set(field(10));
    m_DisplayFilter.Set(field(11));
    m_CommandFilter.Set(field(12));
    // Clamped before the cast, because converting a double outside the range of uint16_t is
    // undefined.
    m_Command = static_cast<uint16_t>(std::clamp(field(13), 0.0, static_cast<double>(kMaxCommand)));
}
