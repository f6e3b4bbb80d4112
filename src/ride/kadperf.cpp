/*
 * Plays loaded samples back through a simulated decoder. The Load methods copy the arrays,
 * SetDistance turns a distance into a time offset, and each Step adds that offset to the race
 * time, picks the samples around the result, fills the decoder's fields and then lets the decoder
 * step. SetDistance and Step share m_Cursor, so a search goes on from the last position and starts
 * over when the target lies before it. With fewer than two samples loaded, Step does nothing and
 * SetDistance does only the base's part.
 */
#include "ride/kadperf.h"

#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadpacer.h"
#include "ride/riderhooks.h"

#include <algorithm>

namespace {

constexpr float kMilesPerMetre = 0.000621371f;
constexpr float kFeetPerMetre = 3.28084f;

void setDistance(Decoder& d, float metres)
{
    d.m_Meters = metres;
    d.m_Miles = metres * kMilesPerMetre;
    d.m_Feet = metres * kFeetPerMetre;
}

// Where between two values a third lies, held to 0..1 (0 when they do not span anything).
float fractionBetween(float value, float from, float to)
{
    // Testing the span first avoids a division by zero when two samples share a time or a
    // distance.
    const float span = to - from;
    return span > 0.0f ? std::clamp((value - from) / span, 0.0f, 1.0f) : 0.0f;
}

} // namespace

KadPerf::KadPerf(const RiderCourse* course) : KadrixBase(course)
{
    m_Kind = RIDER_PERF;
    m_UserRecord = simulatedUserRecord(*this, 0.4535970244);
    m_User = std::make_unique<User>(&m_UserRecord);
    m_OwnedSource = std::make_unique<perfSource>(m_User.get());
    m_Source = m_OwnedSource.get();
    m_Source->m_Communicating = true;
    // The replay shows the calories it integrates from the recorded power; the decoder's own count
    // would only see its step time, which nothing sets for a replay.
    static_cast<SimulatedDecoder*>(m_Source->m_Decoder)->SetCalorieCounting(false);
}

// The source is destroyed after this body and before the base destructor runs, so the base's
// pointer is cleared here rather than left dangling.
KadPerf::~KadPerf() { m_Source = nullptr; }

void KadPerf::LoadPerfPoints(const PerfPoint* points, int count)
{
    // The old samples go first, so a refused load leaves m_Count at 0 and the replay idle.
    m_Points.clear();
    m_Count = m_Last = m_Cursor = 0;
    if (!points || count < 2)
        return;
    m_Points.assign(points, points + count);
    m_Count = count;
    m_Last = count - 1;
}

void KadPerf::LoadGearing(const uint32_t* entries, int count)
{
    m_GearingData.clear();
    if (entries && count > 1)
        m_GearingData.assign(entries, entries + count);
}

void KadPerf::LoadCalories(const float* values, int count)
{
    m_CalorieData.clear();
    if (values && count > 1)
        m_CalorieData.assign(values, values + count);
}

void KadPerf::Reset()
{
    m_CalorieSum = 0.0;
    m_PrevSpeedFraction = m_PrevRpm = m_CrankRate = 0.0f;
    m_Hr = m_RpmValue = m_WattsValue = 0;
    m_TimeOffset = 0;
    m_ExtraKm = 0.0f;
    m_Cursor = 0;
    m_Source->reset();
    KadrixBase::Reset();
}

void KadPerf::Finish(int lapCount, int* lapTimes)
{
    m_Cursor = m_Last;
    KadrixBase::Finish(lapCount, lapTimes);
}

void KadPerf::SetDistance(float metres)
{
    KadrixBase::SetDistance(metres);
    if (m_Count < 2)
        return;
    // The search only moves forward, so it restarts when the cursor's sample already lies beyond
    // the wanted distance.
    if (m_Cursor < 0 || m_Cursor > m_Last || m_Points[static_cast<size_t>(m_Cursor)].distance * 1000.0f > metres)
        m_Cursor = 0;
    int p = m_Cursor + 1;
    while (p < m_Last && m_Points[static_cast<size_t>(p)].distance * 1000.0f <= metres)
        ++p;
    m_Cursor = p - 1;
    const PerfPoint& from = m_Points[static_cast<size_t>(m_Cursor)];
    const PerfPoint& to = m_Points[static_cast<size_t>(p)];
    // With samples at 1.0 km and 100000 ms and at 1.5 km and 140000 ms, 1250 m gives a = 0.5 and
    // an offset of 120000 ms. A distance beyond the last sample gives that sample's time.
    const float a = fractionBetween(metres, from.distance * 1000.0f, to.distance * 1000.0f);
    Decoder& d = *GetDecoder();
    m_TimeOffset = static_cast<int>(static_cast<float>(from.time) +
                                    a * (static_cast<float>(to.time) - static_cast<float>(from.time)));
    d.m_Time = static_cast<uint32_t>(m_TimeOffset);
    setDistance(d, metres);
}

bool KadPerf::Step()
{
    if (m_Count < 2)
        return true;
    Decoder& d = *GetDecoder();
    const uint32_t t = static_cast<uint32_t>(m_TimeOffset) + m_RaceTime;
    const PerfPoint& last = m_Points[static_cast<size_t>(m_Last)];
    if (t < m_Points[static_cast<size_t>(m_Cursor)].time)
        m_Cursor = 0;
    int p = m_Cursor + 1;
    while (p < m_Last && t >= m_Points[static_cast<size_t>(p)].time)
        ++p;

    PerfPoint current;
    int index;
    float a = 0.0f;
    float metres;
    // The signed 64-bit comparison keeps last.time - 2 from wrapping when the last time is below
    // 2. The replay counts as ended from 2 ms before the last sample.
    if (p < m_Last || static_cast<int64_t>(t) < static_cast<int64_t>(last.time) - 2) {
        // Set on every tick within the samples, so the ride past the end starts from the last
        // recorded distance.
        m_ExtraKm = last.distance;
        m_Cursor = p - 1;
        index = m_Cursor;
        current = m_Points[static_cast<size_t>(index)];
        const PerfPoint& next = m_Points[static_cast<size_t>(p)];
        a = fractionBetween(static_cast<float>(t), static_cast<float>(current.time), static_cast<float>(next.time));
        metres = (current.distance + a * (next.distance - current.distance)) * 1000.0f;
    } else {
        // Past the end: on at the last speed (the decoder's speed of the last tick moves it).
        d.m_SpeedFraction = last.speed;
        // Metres per second times seconds, divided by 1000 for km: at 20 mph, or 8.94 m/s, a 28 ms
        // tick adds about 0.25 m.
        m_ExtraKm += GetSpeedMs() * static_cast<float>(m_TickMs) / 1000.0f / 1000.0f;
        m_Cursor = m_Last;
        index = m_Last;
        current = last;
        current.distance = m_ExtraKm;
        metres = m_ExtraKm * 1000.0f;
    }

    if (m_RiderCourse && m_RiderCourse->GetVersion() >= 6 && !m_GearingData.empty()) {
        // Samples beyond the stored gearing have none.
        const GearingEntry gear = static_cast<size_t>(index) < m_GearingData.size()
                                      ? GearingEntry::FromWord(m_GearingData[static_cast<size_t>(index)])
                                      : GearingEntry{};
        m_Gear = gear.gear;
        m_Front = gear.front;
        m_Rear = gear.rear;
    }

    m_Hr = current.heartRate;
    m_RpmValue = current.cadence;
    m_WattsValue = current.watts;
    d.m_SpeedFraction = current.speed;
    // Grades are stored in hundredths of a percent: 250 becomes 2.5.
    m_Grade = static_cast<float>(current.grade) / 100.0f;
    setDistance(d, metres);

    const float rpm = static_cast<float>(m_RpmValue);
    if (rpm == m_PrevRpm)
        m_CrankRate = (d.m_SpeedFraction - m_PrevSpeedFraction) * 20.0f + m_CrankRate;
    else
        m_CrankRate = rpm / 60.0f;
    const float ms = static_cast<float>(m_TickMs);
    // A cadence that has just changed to 90 gives a crank rate of 1.5, so a 28 ms tick steps 1.05.
    // The cap of 1.4 for that tick is reached at a rate of 2, which is 120 rpm.
    m_PedalStep = std::clamp(ms / 40.0f * m_CrankRate, 0.0f, ms / 20.0f);
    m_PrevSpeedFraction = d.m_SpeedFraction;
    m_PrevRpm = rpm;

    m_CalorieSum += ms / 1000.0 * m_WattsValue * 0.000239 * 3.846; // joules to kcal at 26 % efficiency

    d.m_Speed = d.m_SpeedFraction * 160.0f;
    d.m_Calories = static_cast<float>(m_CalorieSum);
    d.m_HeartRate = m_Hr;
    d.m_Rpm = m_RpmValue;
    d.m_Watts = m_WattsValue;
    d.m_CrankRpm = m_PedalStep;
    d.m_Grade = m_Grade;
    d.m_TorqlineLeft = current.torqlineLeft;
    d.m_TorqlineRight = current.torqlineRight;
    d.m_SplitLeft = current.splitLeft;
    d.m_SplitRight = current.splitRight;
    d.m_Time = current.time;
    d.Step();
    return true;
}
