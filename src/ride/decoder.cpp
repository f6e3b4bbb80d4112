/*
 * Turns a rider's live values into running averages, extremes and a ride summary. Derived decoders
 * fill the public live fields; SeedStats starts the extremes from the current values,
 * AccumulateStats folds in one sample per call, and MakeSummary copies the results into m_Summary.
 * Reset takes that summary before it clears the statistics, so the last ride's figures outlive it.
 * The Torqline averages are not computed here: they are passed on as the live fields hold them.
 */
#include "ride/decoder.h"

#include "foundation/logger.h"
#include "ride/formula.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace {
constexpr float kMphToMetresPerSecond = 0.44704f;
constexpr float kMetresPerMile = 1609.344f;
} // namespace

// The order matters: Reset uses the formula, and through MakeSummary it reads minimums and
// maximums that have no initial value until ResetRideMinMax sets them. Being called from a
// constructor, Reset runs this class's version, not an override.
Decoder::Decoder(int strokeSegments, void* course, User* user, int riderId)
    : m_RiderId(riderId), m_Course(course), m_User(user)
{
    m_Timer = std::make_unique<fastTimer>("Decoder");
    m_Stroke = std::make_unique<StrokeAnalyzer>(strokeSegments);
    // The user record carries no threshold power; this formula is never fed.
    m_Formula = std::make_unique<Formula>(0.0f);
    m_Log = std::make_unique<Logger>("decoder.log");
    ZeroLiveValues();
    ResetRideMinMax();
    Reset();
    // A drag that is zero or negative in the user record counts as not set and gets the default.
    m_AeroDrag = m_User->GetAeroDrag() > 0 ? m_User->GetAeroDrag() : 8.0;
    m_RollingDrag = m_User->GetTireDrag() > 0 ? m_User->GetTireDrag() : 0.006;
}

Decoder::~Decoder() = default;

// Leaves the drag values, the ergometer watts and the packet count alone, so these survive a
// Reset. The key masks are cleared, but keypad events already queued stay until somebody takes
// them.
void Decoder::ZeroLiveValues()
{
    m_Time = 0;
    m_Minutes = m_Speed = m_SpeedFraction = m_Watts = m_WattsPerKg = m_HeartRate = 0;
    m_HrValid = false;
    m_Rpm = m_CrankRpm = m_FlywheelRpm = 0;
    m_FlywheelPeriod = 0;
    m_Torqline = m_TorqlineLeft = m_TorqlineRight = m_SplitLeft = m_SplitRight = 0;
    m_AtaLeft = m_AtaRight = 0;
    m_AvgTorqline = m_AvgTorqlineLeft = m_AvgTorqlineRight = 0;
    m_BarScaleChanged = false;
    m_HeartIndex = 0;
    m_Miles = m_Feet = m_Meters = 0;
    m_Calories = m_Grade = m_Wind = m_WindSetting = m_Accel = m_AccelRaw = 0;
    m_HrSignal = m_BrakeCount = m_VoltsCount = 0;
    m_BrakeAmps = m_SupplyVolts = 0;
    m_WordValue = 0;
    m_DeviceFlag = m_HrSensor = m_NewRevolution = false;
    m_GearInches = m_FrontGear = m_RearGear = 0;
    m_HrLower = m_HrUpper = 0;
    m_StatusLatch = m_StatusLatchB = false;
    m_Keys = m_PrevKeys = m_KeysPressed = m_KeysReleased = 0;
}

void Decoder::QueueKeypad(const KeypadEvent& event)
{
    // Dropping from the front keeps the newest 1024: event 1025 pushes out event 1.
    if (m_KeypadEvents.size() >= kKeypadQueue) {
        m_KeypadEvents.pop_front();
    }
    m_KeypadEvents.push_back(event);
}

std::vector<KeypadEvent> Decoder::TakeKeypadEvents()
{
    std::vector<KeypadEvent> events(m_KeypadEvents.begin(), m_KeypadEvents.end());
    m_KeypadEvents.clear();
    return events;
}

void Decoder::ResetRideMinMax()
{
    // Minimums start at the largest value so that the first sample replaces them: min(FLT_MAX, 85)
    // is 85. A summary made before any sample carries these starting values.
    m_MinRpm = m_MinSpeed = m_MinWatts = FLT_MAX;
    m_MinTorqline = m_MinTorqlineLeft = m_MinTorqlineRight = FLT_MAX;
    m_MinSplitLeft = m_MinSplitRight = FLT_MAX;
    m_MinAtaLeft = m_MinAtaRight = INT_MAX;
    // These start at 0 rather than at the most negative value.
    m_MaxTorqline = m_MaxTorqlineLeft = m_MaxTorqlineRight = 0;
    m_MaxSplitLeft = m_MaxSplitRight = 0;
    m_MaxAtaLeft = m_MaxAtaRight = 0;
    // A new ride starts its heart-rate, HeartIndex and watts-per-kg extremes afresh, so one
    // ride's figures never show in the next ride's summary.
    m_MinHeartRate = INT_MAX;
    m_MinHeartIndex = FLT_MAX;
    m_MaxHeartIndex = -FLT_MAX;
    m_MinWattsPerKg = FLT_MAX;
    m_MaxWattsPerKg = -FLT_MAX;
}

// MakeSummary has to come before the clearing steps, since it reads the distance, calories and
// time that ZeroLiveValues wipes as well as the statistics.
void Decoder::Reset()
{
    m_StartMiles = 0;
    m_StrokeStats = false;
    m_Formula->Reset();
    MakeSummary(); // the summary then describes the statistics being discarded

    ResetRideMinMax();
    m_AvgSplitLeft = m_AvgSplitRight = m_AvgAtaLeft = m_AvgAtaRight = 0;
    m_Dt = 0;
    m_Running = m_Finished = m_EndReached = m_Paused = false;

    m_SumSpeed = m_SumWatts = m_SumRpm = m_SumHeartRate = 0;
    m_SumHeartIndex = m_SumSplitLeft = m_SumSplitRight = m_SumAtaLeft = m_SumAtaRight = m_SumWattsPerKg = 0;
    m_Samples = m_HrSamples = m_HrInZone = 0;
    m_AvgSpeed = m_AvgWatts = m_AvgRpm = m_AvgHeartRate = m_AvgHeartIndex = m_AvgWattsPerKg = 0;
    m_HrZonePercent = 0;
    m_PeakSpeed = m_PeakWatts = m_PeakHeartRate = m_PeakRpm = m_PeakHeartIndex = 0;

    ZeroLiveValues();
    // Loaded after ZeroLiveValues, which sets both limits to 0. These are copies for readers;
    // AccumulateStats asks the user record itself.
    m_HrLower = static_cast<short>(m_User->GetLowerHr());
    m_HrUpper = static_cast<short>(m_User->GetUpperHr());
}

// Makes the current sample both minimum and maximum, forgetting earlier extremes, while sums and
// sample counts carry on. Call it once the live values are real: a 0 held at this moment remains
// the minimum, because no positive sample can replace it.
void Decoder::SeedStats()
{
    m_MinHeartRate = static_cast<int>(m_HeartRate + 0.5f);
    m_PeakHeartRate = m_HeartRate;
    m_MinRpm = m_PeakRpm = m_Rpm;
    m_MinSpeed = m_PeakSpeed = m_Speed;
    m_MinWatts = m_PeakWatts = m_Watts;
    m_MinWattsPerKg = m_MaxWattsPerKg = m_WattsPerKg;
    m_MinTorqline = m_MaxTorqline = m_Torqline;
    m_MinTorqlineLeft = m_MaxTorqlineLeft = m_TorqlineLeft;
    m_MinTorqlineRight = m_MaxTorqlineRight = m_TorqlineRight;
    m_MinSplitLeft = m_MaxSplitLeft = m_SplitLeft;
    m_MinSplitRight = m_MaxSplitRight = m_SplitRight;
    m_MinAtaLeft = m_MaxAtaLeft = m_AtaLeft;
    m_MinAtaRight = m_MaxAtaRight = m_AtaRight;
    m_MinHeartIndex = m_MaxHeartIndex = m_PeakHeartIndex = m_HeartIndex;
}

// Each call counts as one sample of equal weight, whatever time has passed, so the averages are
// per sample and not per second. The live values, HeartIndex included, must be up to date before
// the call.
void Decoder::AccumulateStats()
{
    m_SumSpeed += m_Speed;
    m_SumWatts += m_Watts;
    m_SumRpm += m_Rpm;
    m_SumHeartIndex += m_HeartIndex;
    m_SumSplitLeft += m_SplitLeft;
    m_SumSplitRight += m_SplitRight;
    m_SumAtaLeft += static_cast<float>(m_AtaLeft);
    m_SumAtaRight += static_cast<float>(m_AtaRight);
    m_SumWattsPerKg += m_WattsPerKg;
    ++m_Samples;

    // Heart rate has its own divisor so that dropouts do not pull the average down: 140, an
    // invalid reading and 150 give 290 / 2 = 145, not 290 / 3. The zone includes both limits, and
    // its percentage is likewise of valid readings only: 3 of 4 give 75.
    if (m_HrValid && m_HeartRate > 0) {
        ++m_HrSamples;
        m_SumHeartRate += m_HeartRate;
        m_AvgHeartRate = static_cast<float>(m_SumHeartRate / m_HrSamples);
        if (m_HeartRate >= m_User->GetLowerHr() && m_HeartRate <= m_User->GetUpperHr())
            ++m_HrInZone;
        m_HrZonePercent = static_cast<float>(m_HrInZone) / static_cast<float>(m_HrSamples) * 100.0f;
    }

    // m_Samples was raised above, so the divisions below have at least 1 to divide by.
    const float n = static_cast<float>(m_Samples);
    m_AvgSpeed = static_cast<float>(m_SumSpeed / m_Samples);
    m_AvgWatts = static_cast<float>(m_SumWatts / m_Samples);
    m_AvgRpm = static_cast<float>(m_SumRpm / m_Samples);
    m_AvgHeartIndex = m_SumHeartIndex / n;
    m_AvgSplitLeft = m_SumSplitLeft / n;
    m_AvgSplitRight = m_SumSplitRight / n;
    m_AvgAtaLeft = m_SumAtaLeft / n;
    m_AvgAtaRight = m_SumAtaRight / n;
    m_AvgWattsPerKg = m_SumWattsPerKg / n;

    m_PeakSpeed = std::max(m_PeakSpeed, m_Speed);
    m_PeakWatts = std::max(m_PeakWatts, m_Watts);
    m_PeakHeartRate = std::max(m_PeakHeartRate, m_HeartRate);
    m_PeakRpm = std::max(m_PeakRpm, m_Rpm);
    m_MaxWattsPerKg = std::max(m_MaxWattsPerKg, m_WattsPerKg);

    m_MinHeartRate = std::min(m_MinHeartRate, static_cast<int>(m_HeartRate + 0.5f));
    m_MinRpm = std::min(m_MinRpm, m_Rpm);
    m_MinSpeed = std::min(m_MinSpeed, m_Speed);
    m_MinWatts = std::min(m_MinWatts, m_Watts);
    // A sample without positive watts per kg sets the minimum to 0, and later samples compare
    // against that 0, so it holds until the extremes are seeded or reset.
    m_MinWattsPerKg = m_WattsPerKg > 0 ? std::min(m_MinWattsPerKg, m_WattsPerKg) : 0.0f;

    // The stroke's extremes follow every sample that has stroke values, as its averages do. A
    // perfectly even stroke reads Torqline 100 on every sample: those are real values too, so
    // they switch the statistics on like any other (were they kept off, the report would show
    // extremes that were never set beside averages of 100).
    if (!m_StrokeStats && m_TorqlineLeft > 0 && m_TorqlineRight > 0 && m_Torqline > 0 && m_SplitLeft > 0 &&
        m_SplitRight > 0) {
        m_StrokeStats = true; // from this sample on
    }
    // Once switched on, this stays on until Reset, even for samples whose stroke values are 0. The
    // HeartIndex extremes wait for the same switch, although their average does not.
    if (m_StrokeStats) {
        m_MinTorqline = std::min(m_MinTorqline, m_Torqline);
        m_MaxTorqline = std::max(m_MaxTorqline, m_Torqline);
        m_MinTorqlineLeft = std::min(m_MinTorqlineLeft, m_TorqlineLeft);
        m_MaxTorqlineLeft = std::max(m_MaxTorqlineLeft, m_TorqlineLeft);
        m_MinTorqlineRight = std::min(m_MinTorqlineRight, m_TorqlineRight);
        m_MaxTorqlineRight = std::max(m_MaxTorqlineRight, m_TorqlineRight);
        m_MinSplitLeft = std::min(m_MinSplitLeft, m_SplitLeft);
        m_MaxSplitLeft = std::max(m_MaxSplitLeft, m_SplitLeft);
        m_MinSplitRight = std::min(m_MinSplitRight, m_SplitRight);
        m_MaxSplitRight = std::max(m_MaxSplitRight, m_SplitRight);
        m_MinAtaLeft = std::min(m_MinAtaLeft, m_AtaLeft);
        m_MaxAtaLeft = std::max(m_MaxAtaLeft, m_AtaLeft);
        m_MinAtaRight = std::min(m_MinAtaRight, m_AtaRight);
        m_MaxAtaRight = std::max(m_MaxAtaRight, m_AtaRight);
        m_MinHeartIndex = std::min(m_MinHeartIndex, m_HeartIndex);
        m_MaxHeartIndex = std::max(m_MaxHeartIndex, m_HeartIndex);
        m_MinWattsPerKg = std::min(m_MinWattsPerKg, m_WattsPerKg);
    }
}

// Only copies and converts, so it can be called at any time without disturbing the statistics.
// Speeds go from mph to m/s (20 mph becomes 8.94), and the distance is taken from m_Miles, not
// m_Meters: 10 miles become 16093.44 m.
void Decoder::MakeSummary()
{
    RideSummary& s = m_Summary;
    s.minHeartRate = static_cast<float>(m_MinHeartRate);
    s.peakHeartRate = m_PeakHeartRate;
    s.avgHeartRate = m_AvgHeartRate;
    s.minCadence = m_MinRpm;
    s.peakCadence = m_PeakRpm;
    s.avgCadence = m_AvgRpm;
    s.minSpeed = m_MinSpeed * kMphToMetresPerSecond;
    s.peakSpeed = m_PeakSpeed * kMphToMetresPerSecond;
    s.avgSpeed = m_AvgSpeed * kMphToMetresPerSecond;
    s.minHeartIndex = m_MinHeartIndex;
    s.maxHeartIndex = m_MaxHeartIndex;
    s.avgHeartIndex = m_AvgHeartIndex;
    s.minWattsPerKg = m_MinWattsPerKg;
    s.maxWattsPerKg = m_MaxWattsPerKg;
    s.avgWattsPerKg = m_AvgWattsPerKg;
    s.minPower = m_MinWatts;
    s.peakPower = m_PeakWatts;
    s.avgPower = m_AvgWatts;
    s.minSplitLeft = m_MinSplitLeft;
    s.maxSplitLeft = m_MaxSplitLeft;
    s.avgSplitLeft = m_AvgSplitLeft;
    s.minSplitRight = m_MinSplitRight;
    s.maxSplitRight = m_MaxSplitRight;
    s.avgSplitRight = m_AvgSplitRight;
    s.minTorqline = m_MinTorqline;
    s.maxTorqline = m_MaxTorqline;
    s.avgTorqline = m_AvgTorqline;
    s.minTorqlineLeft = m_MinTorqlineLeft;
    s.maxTorqlineLeft = m_MaxTorqlineLeft;
    s.avgTorqlineLeft = m_AvgTorqlineLeft;
    s.minTorqlineRight = m_MinTorqlineRight;
    s.maxTorqlineRight = m_MaxTorqlineRight;
    s.avgTorqlineRight = m_AvgTorqlineRight;
    s.minAtaLeft = static_cast<float>(m_MinAtaLeft);
    s.maxAtaLeft = static_cast<float>(m_MaxAtaLeft);
    s.avgAtaLeft = m_AvgAtaLeft;
    s.minAtaRight = static_cast<float>(m_MinAtaRight);
    s.maxAtaRight = static_cast<float>(m_MaxAtaRight);
    s.avgAtaRight = m_AvgAtaRight;
    s.calories = m_Calories;
    s.meters = m_Miles * kMetresPerMile;
    s.timeMs = m_Time;
}

void Decoder::UpdateHeartIndex()
{
    // With 200 W, a heart rate of 150 and 160 lb this gives 200 * 734 * 60 / 24000 = 367. A
    // missing heart rate or weight makes the denominator 0 and the index 0 instead of a division
    // by zero.
    float denominator = m_HeartRate * m_User->GetWeightLb();
    m_HeartIndex = denominator > 0 ? m_Watts * 734.0f * 60.0f / denominator : 0.0f;
}

// The base version only notes that a packet has come; the mark is not taken back by Reset.
void Decoder::Decode(const DynavorPacket&, int)
{
    m_PacketSeen = true;
}

void Decoder::SetDistance(float meters)
{
    m_Meters = meters;
    m_Feet = meters * 3.28084f;
    m_Miles = meters * 0.0006213712f;
}

// The factor is kept in the user record as well, so the two copies stay equal only if changes go
// through here.
void Decoder::SetDragFactor(float factor)
{
    m_DragFactor = factor;
    m_User->SetDragFactor(factor);
}

void Decoder::LogValues()
{
    // The casts to long match the %ld format, whose argument size differs between platforms.
    m_Log->write("%4ld %6.2f %6.2f %8.2f\n", static_cast<long>(m_Time), m_Rpm, m_Speed, m_Watts);
}
