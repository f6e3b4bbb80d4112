/*
 * Stands in for an ergometer: a speed set from outside, or a recorded rider's values, become the
 * power, cadence, averages, peaks and calories a Decoder offers. Each source owns its decoder and
 * lends the base class a plain pointer to it, which has to be set before reset or start runs. In
 * the demo source, update measures the clock, hands the interval over as m_Dt and calls Step,
 * which does nothing until start has set m_Running. Both decoders add to the shared sums first and
 * count calories last.
 */
#include "ride/demosource.h"

#include "platform/sys/clock.h"
#include "platform/window/keys.h"

#include <algorithm>

namespace {

namespace vk = platform::window::vk;

constexpr int kStrokeSegments = 48;

} // namespace

// ---------------------------------------------------------------------------------------------
// Decoders

SimulatedDecoder::SimulatedDecoder(User* user) : Decoder(kStrokeSegments, nullptr, user, 0)
{
    m_CountCalories = true;
    m_CalorieJoules = 0.0;
}

void SimulatedDecoder::Reset()
{
    Decoder::Reset();
    m_SpeedSum = m_WattsSum = m_RpmSum = m_CrankRpmSum = m_HeartRateSum = m_HeartIndexSum = 0;
    m_TorqlineSum = m_TorqlineLeftSum = m_TorqlineRightSum = 0;
    m_SplitLeftSum = m_SplitRightSum = m_AtaLeftSum = m_AtaRightSum = 0;
    m_SampleCount = 0;
}

void SimulatedDecoder::AddSample()
{
    m_SpeedSum += m_Speed;
    m_WattsSum += m_Watts;
    m_RpmSum += m_Rpm;
    m_HeartRateSum += m_HeartRate;
    m_HeartIndexSum += m_HeartIndex;
    // Counted before the division, so the first sample divides by 1 and n is never 0.
    const double n = ++m_SampleCount;
    m_AvgSpeed = static_cast<float>(m_SpeedSum / n);
    m_AvgWatts = static_cast<float>(m_WattsSum / n);
    m_AvgRpm = static_cast<float>(m_RpmSum / n);
    m_AvgHeartRate = static_cast<float>(m_HeartRateSum / n);
    m_AvgHeartIndex = static_cast<float>(m_HeartIndexSum / n);
    m_PeakSpeed = std::max(m_PeakSpeed, m_Speed);
    m_PeakWatts = std::max(m_PeakWatts, m_Watts);
    m_PeakHeartRate = std::max(m_PeakHeartRate, m_HeartRate);
    m_PeakRpm = std::max(m_PeakRpm, m_Rpm);
}

void SimulatedDecoder::CountCalories()
{
    if (!m_CountCalories || m_Rpm == 0.0f || m_Paused)
        return;
    m_CalorieJoules += m_Watts * m_Dt;
    // Work at the pedals becomes energy burned: 4186 J to the kilocalorie, times 4 because only a
    // quarter reaches the pedals. 200 W for an hour is 720000 J, about 172 kcal of work and 688
    // burned.
    m_Calories = static_cast<float>(m_CalorieJoules / 4186.0 * 4.0);
}

void demoDecoder::Step() { Simulate(std::nullopt); }

void demoDecoder::StepWatts(float watts) { Simulate(watts); }

void demoDecoder::Simulate(std::optional<float> watts)
{
    if (m_Paused || !m_Running || m_Finished)
        return;
    const float v = m_Speed;
    // Tests whether a power was given, not its value, so a given 0 W stays 0. Without one, 20 mph
    // makes 100 W.
    m_Watts = watts ? *watts : 5.0f * v;
    m_HeartRate = 4.33f * v;
    m_Rpm = 3.73f * v;
    m_Miles += static_cast<float>(v * m_Dt / 3600.0);

    AddSample();
    CountCalories();
}

void perfDecoder::Step()
{
    if (!m_Running || m_Finished || m_Paused)
        return;
    AddSample();
    m_CrankRpmSum += m_CrankRpm;
    m_TorqlineSum += m_Torqline;
    m_TorqlineLeftSum += m_TorqlineLeft;
    m_TorqlineRightSum += m_TorqlineRight;
    m_SplitLeftSum += m_SplitLeft;
    m_SplitRightSum += m_SplitRight;
    m_AtaLeftSum += m_AtaLeft;
    m_AtaRightSum += m_AtaRight;
    // AddSample has already counted this sample, so the divisor is at least 1 and matches the sums
    // above.
    const double n = m_SampleCount;
    m_AvgTorqlineLeft = static_cast<float>(m_TorqlineLeftSum / n);
    m_AvgTorqlineRight = static_cast<float>(m_TorqlineRightSum / n);
    m_AvgTorqline = static_cast<float>(m_TorqlineSum / n);
    m_PeakHeartIndex = std::max(m_PeakHeartIndex, m_HeartIndex);
    CountCalories();
}

// ---------------------------------------------------------------------------------------------
// The demo source

demoSource::demoSource(User* user, int /*extra*/)
    : dataSource(kKind, nullptr), m_User(user), m_Owned(std::make_unique<demoDecoder>(user))
{
    m_Decoder = m_Owned.get();
    demoSource::reset();
    m_Communicating = true;
    // Equal marks keep the first update from taking the clock's whole reading as its step.
    m_Now = m_LastUpdate = platform::sys::nowMs();
}

// The base destructor runs after m_Owned has freed the decoder, so the base's pointer is cleared
// first.
demoSource::~demoSource() { m_Decoder = nullptr; }

void demoSource::start()
{
    m_Decoder->m_Running = true;
    m_RideStartTime = platform::sys::nowMs();
}

void demoSource::reset()
{
    m_Decoder->m_Running = false;
    m_Decoder->m_Finished = false;
}

int demoSource::update(int /*arg*/)
{
    Decoder& d = *m_Decoder;
    m_Now = platform::sys::nowMs();
    if (d.m_Running && !d.m_Paused && !d.m_Finished)
        d.m_Time = m_Now - m_RideStartTime;
    // A course of its own would end the ride at its length; no demo source is given one.
    if (m_Now == m_LastUpdate)
        return 1;
    m_Elapsed = m_Now - m_LastUpdate;
    // Moves on during a pause too, so the first step after it covers one interval and not the
    // whole break.
    m_LastUpdate = m_Now;
    d.m_Dt = m_Elapsed / 1000.0;
    if (!d.m_Paused)
        d.Step();
    return 0;
}

void demoSource::pause()
{
    m_Paused = true;
    m_SavedSpeed = m_Decoder->m_Speed;
    m_Decoder->m_Speed = 0.0f;
    m_Decoder->m_Paused = true;
}

void demoSource::resume()
{
    m_Decoder->m_Speed = m_SavedSpeed;
    m_Decoder->m_Paused = false;
}

void demoSource::onKey(int virtualKey)
{
    Decoder& d = *m_Decoder;
    float& speed = d.m_Speed;
    switch (virtualKey) {
    case vk::PageUp:
    case vk::Up:
        if (!d.m_Running)
            start();
        // Below 1 mph Up adds 0.1, from there on 1. Down mirrors this with 0.1 at 1 mph or less,
        // so 1.0 goes to 0.9 and not straight to 0.
        speed += virtualKey == vk::PageUp ? 5.0f : (speed < 1.0f ? 0.1f : 1.0f);
        break;
    case vk::PageDown:
    case vk::Down:
        speed -= virtualKey == vk::PageDown ? 5.0f : (speed <= 1.0f ? 0.1f : 1.0f);
        speed = std::max(speed, 0.0f);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The replay source

perfSource::perfSource(User* user)
    : dataSource(0, kKind, "ds.log", nullptr), m_User(user), m_Owned(std::make_unique<perfDecoder>(user))
{
    m_Decoder = m_Owned.get();
    perfSource::reset();
}

perfSource::~perfSource() { m_Decoder = nullptr; }

void perfSource::start() { m_Decoder->m_Running = true; }

void perfSource::reset()
{
    // Runs the override that clears the base and the running sums together; with old sums a second
    // replay would be averaged with the first.
    m_Decoder->Reset();
    m_Decoder->m_StatusLatch = true;
    m_Decoder->m_Time = 0;
}
