/*
 * Runs the pacer from two state variables: m_LeaderState classifies the leader by filtered
 * acceleration, and m_Action holds the pacer's answer to it. Each tick, Step measures the leader,
 * advances the pacer by the speed chosen on the tick before, then writes the next speed straight
 * into the pacer's decoder. FollowSteadyLeader works only while the leader is steady: it waits for
 * m_Due, applies an offset and drops it once the distances meet. In clone mode the leader's values
 * overwrite that result at the end.
 */
#include "ride/kaddelaypacer.h"

#include "foundation/ini.h"
#include "platform/sys/clock.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadpacer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kStateNames[] = {"PRESTART", "STARTING", "STEADY", "ACCEL", "DECEL", "WTA", "WTD"};
constexpr float kCatchUpMph = 2.0f;
constexpr float kMilesPerMetre = 0.000621371f;

const char* stateName(PacerState state)
{
    return state >= PRESTART && state <= WTD ? kStateNames[state] : "?";
}

} // namespace

KadDelayPacer::KadDelayPacer(KadrixBase** leader, float delaySeconds) : m_Leader(leader)
{
    m_DelayMs = static_cast<int>(delaySeconds * 1000.0f);
    m_Clone = Ini("kdp.ini").GetBool("options", "clone", "false", false);
    m_AccelFilter = std::make_unique<LPFilter>(10);
    m_Kind = RIDER_DELAY_PACER;
    std::strcpy(m_SpriteName, "Tallblu.sac");
    m_UserRecord = simulatedUserRecord(*this, 0.45359704);
    m_User = std::make_unique<User>(&m_UserRecord);
    m_OwnedSource = makeSimulatedSource(m_User.get());
    m_Source = m_OwnedSource.get();
}

// m_Source only borrows what m_OwnedSource owns. The members are destroyed before the base
// destructor runs, so the base would otherwise be left with a dangling pointer.
KadDelayPacer::~KadDelayPacer() { m_Source = nullptr; }

void KadDelayPacer::SetDelay(float seconds) { m_DelayMs = static_cast<int>(seconds * 1000.0f); }

void KadDelayPacer::Reset()
{
    m_Source->reset();
    m_LeaderState = m_Action = PRESTART;
    KadrixBase::Reset();
}

const char* KadDelayPacer::GetSubStateName() { return stateName(m_Action); }

const char* KadDelayPacer::GetStateName() { return stateName(m_LeaderState); }

void KadDelayPacer::ClearDistance()
{
    m_LeaderStep = 0.0f;
    GetDecoder()->m_Meters = 0.0f;
}

bool KadDelayPacer::Step()
{
    // The tick length divides the speed change below, so a tick of zero length has to leave here.
    if (m_TickMs == 0)
        return true;
    KadrixBase* leader = m_Leader ? *m_Leader : nullptr;
    const Decoder* lead = leader ? leader->GetDecoder() : nullptr;
    if (!lead)
        return true; // no leader to follow this tick

    const float leaderSpeed = lead->m_Speed;
    // From mph to m/s by way of km/h: 20 mph is 32.19 km/h, or 8.94 m/s.
    float speedMs = leaderSpeed * 1.609344f;
    speedMs *= 0.2777778f;
    m_LeaderStep = leader->GetPedalStep();
    m_LeaderAccel = static_cast<float>(
        m_AccelFilter->Filter((speedMs - m_PrevLeaderSpeed) / (static_cast<float>(m_TickMs) / 1000.0f)));
    m_PrevLeaderSpeed = speedMs;

    Decoder& own = *GetDecoder();
    // The distance stands still until the race clock runs. The step uses the speed from the
    // previous tick: 20 mph over 50 ms adds 0.447 m.
    if (m_RaceTime > 0) {
        own.m_Meters += own.m_Speed / 3600000.0f * static_cast<float>(m_TickMs) * 1609.344f;
        own.m_Miles = own.m_Meters * kMilesPerMetre;
    }
    // The cadence is shown in whole numbers, 84.6 as 85, and drops to 0 when the leader's cranks
    // turn at 20 or less.
    own.m_Rpm = lead->m_CrankRpm > 20.0f ? static_cast<float>(static_cast<int>(lead->m_Rpm + 0.5f)) : 0.0f;

    const uint32_t now = platform::sys::nowMs();
    const float ownDistance = own.m_Meters, leaderDistance = lead->m_Meters;
    float& speed = own.m_Speed;
    // Starts the delay afresh each time the leader settles, replacing an earlier wait or catch-up
    // that had not finished.
    auto waitThenAct = [&](PacerState action) {
        m_Action = action;
        m_Due = now + static_cast<uint32_t>(m_DelayMs);
    };
    switch (m_LeaderState) {
    case PRESTART:
        if (!own.m_Running)
            break;
        // Distance counts as well as acceleration, so a leader who pulls away too gently for the
        // threshold is still noticed.
        if (m_LeaderAccel > 0.16f || leaderDistance > 0.0f)
            m_LeaderState = m_Action = STARTING;
        speed = leaderSpeed;
        break;
    case STARTING:
        // A start or a burst begins above 0.16 but ends below 0.1. The gap between the two limits
        // keeps small ripples in the filtered value from flipping the state.
        if (m_LeaderAccel < 0.1f) {
            m_LeaderState = STEADY;
            if (ownDistance < leaderDistance)
                waitThenAct(WTA);
        } else {
            speed = leaderSpeed;
        }
        break;
    case STEADY:
        if (m_LeaderAccel > 0.16f)
            m_LeaderState = ACCEL;
        else if (m_LeaderAccel < -0.08f)
            m_LeaderState = DECEL;
        else
            FollowSteadyLeader(speed, leaderSpeed, ownDistance, leaderDistance, now);
        break;
    // The pacer's speed is left as it was while the leader is changing pace. The distances are
    // compared only when the change is over, which decides whether there is a gap to close.
    case ACCEL:
        if (m_LeaderAccel < 0.1f) {
            m_LeaderState = STEADY;
            if (ownDistance < leaderDistance)
                waitThenAct(WTA);
        }
        break;
    case DECEL:
        if (m_LeaderAccel > -0.01f) {
            m_LeaderState = STEADY;
            if (ownDistance > leaderDistance)
                waitThenAct(WTD);
        }
        break;
    default:
        break;
    }

    // Comes after the state machine so that the copied values win over the speed it chose.
    if (m_Clone) {
        own.m_Meters = lead->m_Meters;
        own.m_Speed = lead->m_Speed;
        own.m_Miles = lead->m_Miles;
        own.m_SpeedFraction = lead->m_SpeedFraction;
    } else {
        own.m_SpeedFraction = own.m_Speed / 160.0f;
    }
    own.Step();
    return true;
}

void KadDelayPacer::FollowSteadyLeader(float& speed, float leaderSpeed, float own, float leader, uint32_t now)
{
    switch (m_Action) {
    case ACCEL:
        if (own < leader) {
            // With the leader at 18 mph the pacer rides at 20. The leader's current speed is read
            // on each tick, so the difference stays at 2 mph.
            speed = leaderSpeed + m_Offset;
        } else {
            speed = leaderSpeed;
            m_Action = STEADY;
        }
        break;
    case DECEL:
        if (own > leader) {
            // Held at 0 for a slow leader: 1.5 mph less the offset would be negative and move the
            // pacer backwards.
            speed = std::max(leaderSpeed - m_Offset, 0.0f);
        } else {
            speed = leaderSpeed;
            m_Action = STEADY;
        }
        break;
    case WTA:
    case WTD:
        m_LastCheck = now;
        // Until the delay has passed the pacer keeps its old speed, so the gap may go on growing.
        if (now >= m_Due) {
            m_Offset = kCatchUpMph;
            speed = m_Action == WTA ? leaderSpeed + kCatchUpMph : std::max(leaderSpeed - kCatchUpMph, 0.0f);
            m_Action = m_Action == WTA ? ACCEL : DECEL;
        }
        break;
    default: // STEADY keeps its speed; PRESTART and STARTING wait
        break;
    }
}
