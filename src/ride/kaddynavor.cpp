/*
 * Connects the ride to the ergometer link and survives without one. The constructor builds
 * gearing, profile and link in that order, and m_Source stays null if any of them throws, which
 * makes Step return at once. Step first drains the packets, then coasts the decoder if nothing
 * came, passes on grade and wind, lets the link send its load and finally derives the crank step
 * from speed and cadence. The values kept from the previous tick (miles, speed fraction, cadence)
 * are compared before they are replaced. FillPedalBars separately turns the analyser's segments
 * into bytes.
 */
#include "ride/kaddynavor.h"

#include "foundation/logger.h"
#include "ride/bike.h"
#include "ride/decoder.h"
#include "ride/dynavorrtd.h"
#include "ride/strokeanalyzer.h"
#include "ride/user.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

constexpr int kPedalBars = 24;
constexpr int kSegmentsPerBar = 3;
constexpr float kFullBar = 20.0f; // a segment value that fills a bar

} // namespace

KadDynavor::KadDynavor(int trainer, int comPort, bool openInBackground, const RiderCourse* course,
                       const RiderPrefs* prefs)
    : KadrixBase(course, prefs), m_Index(trainer), m_ComPort(comPort)
{
    m_Kind = RIDER_TRAINER;
    std::snprintf(m_TextBuffer, sizeof m_TextBuffer, "kd%d.log", trainer);
    m_Log = std::make_unique<Logger>(m_TextBuffer);
    m_LogErrors = true;
    m_WeightLb = 190;
    KadrixBase::Reset();
    m_Log->write("\nopening kaddynavor %d on COM%d\n", trainer, comPort);
    std::snprintf(m_PortName, sizeof m_PortName, "COM%d", comPort);
    // Rounds to whole pounds: a weight of 82 gives 180.78, stored as 181. The profile below
    // receives this rounded figure.
    m_WeightLb = static_cast<int>(static_cast<float>(m_Weight * 2.204586f) + 0.5f);

    // The rider and its application must survive a trainer that cannot be reached: whatever goes
    // wrong while the gearing and the link are built leaves a rider without a link.
    try {
        // The link is handed raw pointers to the gearing and the profile, so both must exist
        // before it is built.
        m_Bike = std::make_unique<Bike>(trainer);
        m_User = std::make_unique<User>();
        m_User->SetWeightLb(static_cast<float>(m_WeightLb));
        m_Link = std::make_unique<dynavorRTD>(7, m_Bike.get(), m_PortName, "38400", nullptr, false, m_User.get(), 0.0f,
                                              nullptr, "ds.log", 0, nullptr, openInBackground);
    } catch (const fatalError& e) {
        // Already reported by the error itself.
        m_Log->write("link not built: %s\n", e.GetText());
    } catch (const std::exception& e) {
        m_Log->write("link not built: %s\n", e.what());
    } catch (...) {
        m_Log->write("link not built\n");
    }
    // Null when the build failed. The gearing may still exist then, so the gear getters test
    // m_Bike and not the link.
    m_Source = m_Link.get();
    // A port still opening in the background gives null here, and the key edges are then left as
    // they are.
    if (GetSerial()) {
        if (Decoder* d = GetDecoder()) {
            // No keypad edge from before the rider existed is dispatched.
            d->m_KeysPressed = 0;
            d->m_KeysReleased = 0;
        }
    }
}

KadDynavor::~KadDynavor()
{
    // The link goes first: it points at the gearing and the profile.
    m_Source = nullptr;
    m_Link.reset();
    m_Bike.reset();
    m_User.reset();
    m_Log.reset();
}

Serial* KadDynavor::GetSerial() const { return m_Link ? m_Link->serial() : nullptr; }

Serial* KadDynavor::GetLinkSerial() const { return GetSerial(); }

bool KadDynavor::PortOpening() const
{
    return m_Link && m_Link->portState() == dynavorRTD::PortState::Opening;
}

void KadDynavor::PollPort()
{
    if (m_Link) m_Link->pollPort();
}

void KadDynavor::Reset()
{
    m_Holding = false;
    m_HoldUntil = 0;
    KadrixBase::Reset();
}

// Rounds to the nearest gear, 3.6 to 4, and gives 0 when there is no gearing.
int KadDynavor::GetGear() { return m_Bike ? static_cast<int>(m_Bike->GetGear() + 0.5) : 0; }

int KadDynavor::GetFrontTeeth() { return m_Bike ? m_Bike->GetCurFront() : 0; }

int KadDynavor::GetRearTeeth() { return m_Bike ? m_Bike->GetCurRear() : 0; }

int KadDynavor::GetShownFrontTeeth()
{
    if (!m_Bike)
        return 0;
    return m_Bike->UsesDefaultGears() ? m_Bike->GetShownFront() : m_Bike->GetCurFront();
}

int KadDynavor::GetShownRearTeeth()
{
    if (!m_Bike)
        return 0;
    return m_Bike->UsesDefaultGears() ? m_Bike->GetShownRear() : m_Bike->GetCurRear();
}

void KadDynavor::SetHold(uint32_t ms)
{
    m_Holding = true;
    // Counted from m_LastTick, the same clock IsHolding compares with: 5000 ms set at tick 12000
    // gives 17000.
    m_HoldUntil = m_LastTick + ms;
}

bool KadDynavor::IsHolding() { return m_Holding || m_HoldUntil >= m_LastTick; }

bool KadDynavor::Step()
{
    if (!m_Source)
        return true;
    Decoder* decoder = GetDecoder();

    // Every packet that has arrived; a source that reports anything but a packet ends the drain.
    int packets = 0;
    while (m_Source->update(-1) == 0)
        ++packets;
    if (!decoder)
        return true;
    Decoder& d = *decoder;

    // Coasts only when no packet came and the distance has not moved since the last tick. The
    // tests against zero keep a rider who has not yet covered any distance out of this.
    if (packets == 0 && d.m_Speed > 0.0f && d.m_Time > 0 && d.m_Miles == m_LastMiles && d.m_Miles != 0.0f &&
        m_LastMiles != 0.0f)
        d.Coast();
    m_LastMiles = d.m_Miles;
    m_LastTime = d.m_Time;
    // Set ahead of sendLoad, so the link has this tick's grade and wind before it sends.
    d.m_Grade = m_Grade;
    d.m_Wind = d.m_WindSetting;

    // Steps of 1/8000 of 160 mph, at most 99 mph.
    const float fraction = static_cast<float>(std::min(static_cast<int>(d.m_Speed * 50.0f + 0.5f), 4950)) * 0.000125f;
    m_Source->sendLoad(false);

    if (d.m_CrankRpm <= 20.0f) {
        m_PedalStep = 0.0f;
    } else if (d.m_Rpm == 0.0f) {
        // The cranks turn but no cadence is reported, so the step is estimated from speed: 20 mph
        // gives 0.5.
        m_PedalStep = d.m_Speed >= 0.1f ? 0.025f * d.m_Speed : 0.0f;
    } else {
        // A new cadence sets the rate directly, 90 rpm being 1.5 turns a second. While the reading
        // stays the same, the rate follows the change in speed instead: a fraction that rises by
        // 0.01 adds 0.2.
        if (d.m_Rpm != m_PrevRpm)
            m_CrankRate = d.m_Rpm / 60.0f;
        else
            m_CrankRate = (fraction - m_PrevSpeedFraction) * 20.0f + m_CrankRate;
        const float ms = static_cast<float>(m_TickMs);
        // At 40 ms a rate of 1.5 gives a step of 1.5, with 2 as the ceiling. The lower bound
        // matters because falling speed can push the rate below zero.
        m_PedalStep = std::clamp(ms / 40.0f * m_CrankRate, 0.0f, ms / 20.0f);
        m_PrevSpeedFraction = fraction;
        m_PrevRpm = d.m_Rpm;
    }
    return true;
}

void KadDynavor::FillPedalBars()
{
    if (!m_Link || !m_CurrentPoint)
        return;
    const Decoder* d = GetDecoder();
    if (!d) {
        if (m_LogErrors)
            m_Log->log(10, 0, true, "error: no decoder\n");
        return;
    }
    const StrokeAnalyzer* stroke = d->GetStroke();
    if (!stroke) {
        if (m_LogErrors)
            m_Log->log(10, 0, true, "error: no tq\n");
        return;
    }
    for (int bar = 0; bar < kPedalBars; ++bar) {
        // Three neighbouring segments make one bar, so 24 bars read the first 72 segments.
        const float* segment = stroke->m_Segments + bar * kSegmentsPerBar;
        const float mean = (segment[0] + segment[1] + segment[2]) / 3.0f;
        // A mean of 10 is half a bar and gives 128. The clamp must come before the narrowing to a
        // byte, where 300 would wrap round to 44.
        const long value = std::lround(mean / kFullBar * 255.0f);
        m_CurrentPoint->bars[bar] = static_cast<uint8_t>(std::clamp(value, 0L, 255L));
    }
}
