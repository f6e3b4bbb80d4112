/*
 * Simulates riders that have no hardware: one holds a set power, the other a speed changed by
 * clicks. KadPacer turns watts into speed with a small force model that carries m_SpeedState from
 * tick to tick, while KadDemo adjusts its decoder's speed directly. Both then slow the speed
 * fraction near the end of an open course, add up distance from that fraction and derive a crank
 * step, so the slowing has to precede the distance. The helpers at the top set up the profile and
 * data source for these riders.
 */
#include "ride/kadpacer.h"

#include "foundation/globals.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/riderhooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kKgToPounds = 2.204586f;
constexpr float kAeroDrag = 8.0f;
constexpr float kTyreDrag = 0.006f;
constexpr float kMilesPerMetre = 0.000621371f;

// The simulated riders' crank advance for the figure: speed fraction x 20 per 40 ms of tick,
// at most one revolution per 20 ms.
float pedalStep(float speedFraction, uint32_t tickMs)
{
    const float ms = static_cast<float>(tickMs);
    // At 40 ms a fraction of 0.05 gives 1, while 0.125 would give 2.5 and is held at 2.
    return std::clamp(speedFraction * 20.0f * ms / 40.0f, 0.0f, ms / 20.0f);
}

} // namespace

std::unique_ptr<demoSource> makeSimulatedSource(User* user)
{
    auto source = std::make_unique<demoSource>(user, 0);
    source->m_Decoder->m_AeroDrag = kAeroDrag;
    source->m_Decoder->m_RollingDrag = kTyreDrag;
    return source;
}

UserRecord simulatedUserRecord(const RiderData& profile, double kgPerPound)
{
    UserRecord record;
    // Clears the fields that are not filled in below, so none is left with an indeterminate value.
    std::memset(&record, 0, sizeof record);
    record.weightLb = profile.m_Weight * kKgToPounds;
    record.weightKg = static_cast<float>(record.weightLb * kgPerPound);
    record.lowerHr = static_cast<float>(profile.m_LowerHr);
    record.upperHr = static_cast<float>(profile.m_UpperHr);
    record.aeroDrag = kAeroDrag;
    record.tireDrag = kTyreDrag;
    return record;
}

void slowNearCourseEnd(const RiderCourse* course, float& speedFraction, float metres, uint32_t tickMs)
{
    // A closed course has no end to stop at.
    if (!course || course->IsClosed())
        return;
    const float end = course->GetEndDistance();
    if (end - 40.0f < metres) {
        // Each second takes off a third of the fraction plus 0.01. At 0.125 a 50 ms tick removes
        // about 0.0026. The fixed part matters at low speed, where a third of the fraction is
        // almost nothing.
        speedFraction -= static_cast<float>(tickMs) / 1000.0f * (speedFraction / 3.0f + 0.01f);
        speedFraction = std::max(speedFraction, 0.0f);
    }
    // Within the last 10 m the fraction is zero, so distance stops growing just short of the end.
    if (end - 10.0f < metres)
        speedFraction = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The constant-power pacer

KadPacer::KadPacer(const RiderCourse* course, RiderClicks* /*app*/) : KadrixBase(course)
{
    m_Kind = RIDER_PACER;
    m_SpeedState = 0.0f;
    KadrixBase::Reset();
    m_RunOut = false;
    SetColor(0xFF0000FFu);
    std::strcpy(m_SpriteName, "Tallblu.sac");
    m_UserRecord = simulatedUserRecord(*this, 0.4535970244);
    m_User = std::make_unique<User>(&m_UserRecord);
    m_OwnedSource = makeSimulatedSource(m_User.get());
    m_Source = m_OwnedSource.get();
    m_AdjustGate = std::make_unique<RepeatGate>(1000);
}

// The base must not be left pointing at a source that this class's members have already destroyed.
KadPacer::~KadPacer() { m_Source = nullptr; }

void KadPacer::Reset()
{
    m_Source->reset();
    KadrixBase::Reset();
}

// Step stores the crank advance per tick in m_CrankRpm, so despite the field's name this is a step
// and not a cadence.
float KadPacer::GetPedalStep() { return GetDecoder()->m_CrankRpm; }

void KadPacer::SetTargetWatts(float watts)
{
    m_TargetWatts = watts;
    GetDecoder()->m_Watts = watts;
}

void KadPacer::Adjust(bool up)
{
    // Limits how often a repeated call takes effect; calls the gate turns down change nothing.
    if (!m_AdjustGate->Ready())
        return;
    // Moves by 1 watt and stays between 1 and kMaxWatts.
    m_TargetWatts = up ? std::min(m_TargetWatts + 1.0f, static_cast<float>(kMaxWatts))
                       : std::max(m_TargetWatts - 1.0f, 1.0f);
    GetDecoder()->m_Watts = m_TargetWatts;
}

void KadPacer::SyncFrom(KadrixBase* other)
{
    const Decoder* theirs = other ? other->GetDecoder() : nullptr;
    if (!theirs)
        return;
    GetDecoder()->m_SpeedFraction = theirs->m_SpeedFraction;
    // Undoes the rounding in SpeedModel so that the model carries on from the copied speed: 0.125
    // is 1000 steps, which gives 19.99 mph, and that rounds back to 1000 steps.
    m_SpeedState = (theirs->m_SpeedFraction / 0.000125f - 0.5f) / 50.0f;
}

void KadPacer::FinishIfRunning(int lapCount, int* lapTimes)
{
    // The values are captured on the first call only, so a repeated finish does not restart the
    // run-out.
    if (!m_RunOut) {
        m_RunOutWatts = GetDecoder()->m_Watts;
        m_RunOutFraction = GetDecoder()->m_SpeedFraction;
        m_RunOut = true;
    }
    KadrixBase::FinishIfRunning(lapCount, lapTimes);
}

void KadPacer::Clear()
{
    Decoder& d = *GetDecoder();
    d.m_SpeedFraction = d.m_CrankRpm = d.m_Meters = 0.0f;
    m_RunOut = false;
    // The model starts from this speed, so without clearing it the pacer would set off at its old
    // pace.
    m_SpeedState = 0.0f;
}

float KadPacer::SpeedModel(float watts)
{
    const Decoder& d = *GetDecoder();
    // 200 W gives 100.5, which at 20 mph is a push of about 5 pounds.
    const float force = watts * 375.0f / 746.0f; // horsepower x 375: force times speed
    const float pounds = m_Weight * kKgToPounds;
    // The speed change per pound of net force: a 50 ms tick gives 1.1, and a 180 pound rider then
    // gains about 0.006 mph for each pound. Weights of 1 or less are not divided by, which avoids
    // a huge or infinite factor.
    float k = static_cast<float>(m_TickMs) * 22.0f / 1000.0f; // gravity: 22 mph per second
    if (pounds > 1.0f)
        k /= pounds;
    const float rolling = static_cast<float>(d.m_RollingDrag);
    const float aero = static_cast<float>(d.m_AeroDrag) / 900.0f;
    const float wind = d.m_WindSetting;
    // The part of the resistance that does not depend on speed: 180 pounds on a 2 percent grade
    // with 0.006 rolling drag gives 4.68 pounds.
    const float r0 = pounds * (m_Grade / 100.0f + rolling);

    // Each pass starts from the speed of the last tick, so the model settles this tick's change.
    const float start = m_SpeedState;
    // The speed divides the force below, so it may not start at 0.
    float v = std::max(start, 1.0f);
    for (int pass = 0; pass < 4; ++pass) {
        const float air = v + wind;
        // Air speed times its absolute value keeps the sign, so a tailwind faster than the rider
        // pushes. The floor of 2 pounds keeps the total from turning into a pull, even downhill.
        const float resistance = std::max(r0 + aero * air * std::fabs(air), 2.0f);
        const float change = std::clamp(k * (force / v - resistance), -1.0f, 1.0f);
        // Earlier passes stay at 1 or more because the next one divides by v. The last pass has no
        // successor and may come to rest at 0.
        v = std::max(start + change, pass < 3 ? 1.0f : 0.0f);
    }
    m_SpeedState = v;
    // Rounds to steps of 1/50 mph: 12.345 mph becomes 617 steps, a fraction of 0.077125, or 12.34
    // mph.
    const auto steps = static_cast<uint16_t>(static_cast<int>(v * 50.0f + 0.5f));
    const float fraction = static_cast<float>(steps) * 0.000125f;
    // The state has already been updated, so the model goes on settling while a stopped rider
    // reports 0.
    return d.m_Running ? fraction : 0.0f;
}

bool KadPacer::Step()
{
    // Gives a rider without a weight default measurements. The global units flag is off only for
    // the two setters and is then put back, since other code shares it.
    if (m_Weight <= 0.0f) {
        const bool metric = g_metricUnits;
        g_metricUnits = false;
        SetWeight(201.0f);
        SetHeight(73.0f);
        g_metricUnits = metric;
    }
    Decoder& d = *GetDecoder();
    const float fraction = SpeedModel(m_TargetWatts);
    d.m_SpeedFraction = std::max(fraction, 0.0f);
    d.m_Speed = d.m_SpeedFraction * 160.0f;

    if (m_RunOut) {
        // The run-out loses 100 W a second, so 250 W reaches 0 after 2.5 seconds.
        const float seconds = static_cast<float>(m_TickMs) / 1000.0f;
        m_RunOutWatts = std::max(m_RunOutWatts - 100.0f * seconds, 0.0f);
        // 257.49 km/h is 160 mph, the speed at which the fraction is 1. A 50 ms tick takes off
        // about 0.0019.
        const float step = 2.77778f * 3600.0f / 1000.0f / 257.49f * seconds; // 10 km/h per second
        m_RunOutFraction = std::max(m_RunOutFraction - step, 0.0f);
    }

    slowNearCourseEnd(m_RiderCourse, d.m_SpeedFraction, d.m_Meters, m_TickMs);
    // A fraction of 0.125 over 50 ms adds 0.45 m.
    d.m_Meters += d.m_SpeedFraction * static_cast<float>(m_TickMs) * 0.072f;
    d.m_Miles = d.m_Meters * kMilesPerMetre;
    d.m_CrankRpm = pedalStep(d.m_SpeedFraction, m_TickMs);
    d.StepWatts(m_TargetWatts);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The demo rider

KadDemo::KadDemo(const RiderCourse* course, RiderClicks* app) : KadrixBase(course), m_App(app)
{
    m_Kind = RIDER_DEMO;
    m_UserRecord = simulatedUserRecord(*this, 0.4535970244);
    m_User = std::make_unique<User>(&m_UserRecord);
    m_OwnedSource = makeSimulatedSource(m_User.get());
    m_Source = m_OwnedSource.get();
    m_RpmFilter = std::make_unique<LPFilter>(100);
}

KadDemo::~KadDemo() { m_Source = nullptr; }

void KadDemo::Start()
{
    KadrixBase::Start();
    m_Source->start();
}

void KadDemo::ClearDistance()
{
    Decoder& d = *GetDecoder();
    // Only distances are cleared; the speed stays, so the rider keeps moving from zero.
    d.m_Meters = d.m_Miles = d.m_Feet = 0.0f;
}

bool KadDemo::Step()
{
    Decoder& d = *GetDecoder();
    // Clicks change the speed by 1 mph, bounded by 0 and kMaxSpeed. A rider made without an app
    // keeps its speed.
    if (m_App && m_App->RightClicked())
        d.m_Speed = std::min(d.m_Speed + 1.0f, kMaxSpeed);
    if (m_App && m_App->LeftClicked())
        d.m_Speed = std::max(d.m_Speed - 1.0f, 0.0f);
    d.m_SpeedFraction = d.m_Speed / 160.0f;
    slowNearCourseEnd(m_RiderCourse, d.m_SpeedFraction, d.m_Meters, m_TickMs);
    // A fraction of 1 is 160 mph, which is 71.5264 m/s or 0.0715264 m per millisecond.
    d.m_Meters += d.m_SpeedFraction * 0.0715264f * static_cast<float>(m_TickMs);
    d.m_Miles = d.m_Meters * kMilesPerMetre;
    m_PedalStep = pedalStep(d.m_SpeedFraction, m_TickMs);
    d.m_CrankRpm = m_PedalStep;
    // The smoothed step is treated as turns per second: 1.5 gives 90 rpm.
    d.m_Rpm = static_cast<float>(m_RpmFilter->Filter(d.m_CrankRpm) * 60.0);
    d.Step();
    return true;
}
