/*
 * Turns streams of samples into smoothed values and paces key repeats, one call at a time. The
 * running mean swaps one ring slot per sample instead of summing again, the amplitude meter
 * collects extremes over a window and smooths their difference, and the gate compares clock
 * readings with a shrinking wait. Each object carries its state between calls, so a result depends
 * on the calls before it.
 */
#include "foundation/filters.h"

#include "platform/sys/clock.h"

#include <algorithm>
#include <cmath>

double twoPoleFilter::filter(double x)
{
    if (m_setting <= 0.0) return x;
    // This stage uses the output of the previous call, and the next line uses the stage just
    // updated, so the order matters. From rest, x = 16 gives stage 1 = (16 + 16 * 0.27) / 16 =
    // 1.27 and an output of about 0.08.
    m_stage1 += (x - m_stage1 + (x - m_stage2) * kCross) / kDivisor;
    m_stage2 += (m_stage1 - m_stage2) / kDivisor;
    return m_stage2;
}

RunningMean::RunningMean(int count, bool keepDeviation)
    : m_keepDeviation(keepDeviation), m_count(std::max(count, 0))
{
    if (m_count == 0) return;
    m_samples.resize(m_count);
    m_means.resize(m_count);
    if (m_keepDeviation) m_squaredDeviations.resize(m_count);
    Reset(0.0f);
}

float RunningMean::Add(float x)
{
    if (m_count == 0) return m_lastMean;
    const int i = m_index;
    // The old sample must leave the sum before its slot is overwritten.
    m_sum -= m_samples[i];
    m_samples[i] = x;
    m_sum += x;

    const float mean = m_sum / static_cast<float>(m_count);
    m_means[i] = mean;
    m_lastMean = mean;

    if (m_keepDeviation) {
        m_squaredSum -= m_squaredDeviations[i];
        // The deviation is taken from the mean as it stands now; it is not revised when later
        // samples move the mean.
        const double d = static_cast<double>(mean - x) * static_cast<double>(mean - x);
        m_squaredDeviations[i] = d;
        m_squaredSum += d;
        m_deviation = std::sqrt(m_squaredSum / m_count);
    }
    m_index = (i + 1) % m_count;
    return m_means[i];
}

void RunningMean::Reset(float value)
{
    if (m_count == 0) return;
    std::fill(m_samples.begin(), m_samples.end(), value);
    std::fill(m_means.begin(), m_means.end(), 0.0f);
    std::fill(m_squaredDeviations.begin(), m_squaredDeviations.end(), 0.0);
    m_squaredSum = 0.0;
    // Keeps the sum equal to the ring's total: 4 slots of 2.5 give 10.
    m_sum = static_cast<float>(m_count) * value;
    m_index = 0;
}

float RunningMean::Oldest() const
{
    return m_count == 0 ? 0.0f : m_samples[m_index];
}

float RunningMean::Newest() const
{
    if (m_count == 0) return 0.0f;
    // m_index is the next slot to write, so the newest sample lies one before it, wrapping from 0
    // to the end.
    return m_samples[m_index == 0 ? m_count - 1 : m_index - 1];
}

void RunningMean::SetTap(int tap)
{
    m_tap = m_count == 0 ? 0 : std::clamp(tap, 0, m_count - 1);
}

signalStrengthMeter::signalStrengthMeter(int n) : m_window(n), m_countdown(n) {}

double signalStrengthMeter::update(double x)
{
    // The window closes before x is counted: with n = 4 the first window holds 3 samples and later
    // ones hold 4.
    if (--m_countdown == 0) {
        if (m_firstWindow) {
            m_firstWindow = false;
            m_filter.Set(0.0);
            m_value = 0.0;
        } else {
            m_value = m_filter.Filter(m_max - m_min);
        }
        m_countdown = m_window;
        // The extremes restart crossed over, so the next sample replaces both.
        m_max = kStartMax;
        m_min = kStartMin;
    }
    if (x > m_max) m_max = x;
    if (x < m_min) m_min = x;
    return m_value;
}

RepeatGate::RepeatGate(uint32_t intervalMs)
    : m_now(platform::sys::nowMs()), m_last(m_now), m_initial(intervalMs), m_current(intervalMs)
{
}

bool RepeatGate::Ready()
{
    m_now = platform::sys::nowMs();
    // Unsigned subtraction stays right when the 32-bit clock value wraps between the two readings.
    const uint32_t elapsed = m_now - m_last;
    if (elapsed > kNewPressMs) {
        m_current = m_initial;
    } else if (elapsed < m_current) {
        return false;
    }
    // A refused call leaves m_last alone, so asking often does not lengthen the wait.
    m_last = m_now;
    // current x 0.6, rounded to the nearest with halves up.
    m_current = static_cast<uint32_t>((static_cast<uint64_t>(m_current) * 6 + 5) / 10);
    // From 400 the waits run 240, 144, 86, 52, 31, then stay at 30.
    if (m_current < kShortestMs) m_current = kShortestMs;
    return true;
}
