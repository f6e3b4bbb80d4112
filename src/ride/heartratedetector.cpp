/*
 * Turns pulse-signal samples, taken as 200 a second, into a heart rate per minute. AddSample()
 * smooths each one and has DetectBeat() look for the upturn after a dip. OnBeat() converts the
 * samples between two beats into a rate, CheckRate() judges it, and UpdateWindow() sorts accepted
 * rates into a window whose middle entry becomes the heart rate. Beat spacing is counted in
 * samples, whereas the noise timeouts use the system clock. Long silence or lasting noise starts
 * everything over through Reset().
 */
#include "ride/heartratedetector.h"

#include "foundation/ini.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSecondsPerSample = 0.005;
constexpr double kSamplesPerSecond = 200.0;
constexpr uint32_t kNoiseMs = 8000;
constexpr uint32_t kSilentSamples = 1600; // 8 s without any beat
} // namespace

HeartRateDetector::HeartRateDetector()
{
    Ini ini("hr.ini");
    m_Debug = ini.GetBool("options", "debug", "false", false);
    m_Window.fill(0);
    if (m_Debug) {
        // The trace and the log are set up only in debug mode; the other methods test for them
        // before use.
        m_Trace.assign(kTraceSize, 128);
        m_Log = std::make_unique<Logger>("hr.log");
        m_Log->write("%10ld: started\n", static_cast<long>(platform::sys::nowMs()));
    }
    Reset();
}

HeartRateDetector::~HeartRateDetector()
{
    if (m_Log)
        m_Log->write("avgfsig %d = %.2lf\n", 1, m_Channel.meanValue);
}

void HeartRateDetector::Reset()
{
    // Every counter restarts, the sample count too, so the warm-up runs again and the first
    // beat interval is measured from the end of the warm-up rather than from a stale index.
    m_SampleCount = 0;
    m_SinceBeat = 0;
    m_Falling = 0;
    m_Rising = 0;
    m_BeatIndex = 0;
    m_PrevBeatIndex = 0;
    m_Beats = 0;
    m_AcceptedBeats = 0;
    m_Noise = false;
    m_Status[0] = '\0';
    m_Interval = 0;
    m_RawRate = 0;
    m_RawRatePpm = 0;
    m_HeartRate = 0;
    // The noise timeout in OnBeat() runs from here until a first beat is accepted.
    m_LastAcceptedMs = platform::sys::nowMs();
    m_Window.fill(0);
}

void HeartRateDetector::record(double value)
{
    if (m_Trace.empty())
        return;
    m_Trace[m_TracePos] = static_cast<int>(value);
    // Once the ring is full, the next position to write also holds the oldest entry, which is
    // where DumpTrace() begins.
    m_TracePos = (m_TracePos + 1) % kTraceSize;
}

void HeartRateDetector::AddSample(int, int signal)
{
    Channel& c = m_Channel;
    ++m_SampleCount;
    ++m_SinceBeat;
    c.raw = signal;
    c.smoothed = c.filter.Filter(signal);
    if (m_SampleCount <= kWarmUpSamples) {
        record(c.smoothed);
        m_PrevBeatIndex = m_SampleCount;
        return;
    }
    c.meanValue = c.mean.Add(static_cast<float>(c.smoothed));
    c.strengthValue = c.strength.update(c.smoothed);
    record(c.smoothed);

    // Testing for equality is enough: m_SinceBeat grows by one per sample and goes back to 0 on a
    // beat or a reset.
    if (DetectBeat())
        OnBeat();
    else if (m_SinceBeat == kSilentSamples)
        Reset();
    // Stored only after detection, which needs the preceding sample's value to form the slope.
    c.prevSmoothed = c.smoothed;
}

bool HeartRateDetector::DetectBeat()
{
    Channel& c = m_Channel;
    c.derivative = c.smoothed - c.prevSmoothed;
    c.threshold = c.meanValue - 1.0;
    bool beat = false;
    if (c.derivative > 0) {
        ++m_Rising;
        // A beat is the first rise after at least 21 samples (about 0.1 s) without one, while the
        // signal is still more than 1 below its mean. With a mean of 100, the turn must lie below
        // 99.
        if (c.prevDerivative <= 0 && c.smoothed < c.threshold && m_Falling > 20) {
            m_BeatIndex = m_SampleCount;
            beat = true;
        }
        // Cleared after the test above, which needs the length of the fall.
        m_Falling = 0;
    } else {
        ++m_Falling;
        m_Rising = 0;
    }
    c.prevDerivative = c.derivative;
    return beat;
}

void HeartRateDetector::OnBeat()
{
    ++m_Beats;
    m_SinceBeat = 0;
    const uint32_t samples = m_BeatIndex - m_PrevBeatIndex;
    m_Interval = static_cast<double>(samples) * kSecondsPerSample;
    if (m_Interval > 0) {
        // From the sample count, so that whole rates such as 250 per minute come out exact.
        m_RawRate = kSamplesPerSecond / samples;
        // m_RawRate is per second, this one per minute: 160 samples between beats give 1.25 and
        // 75.
        m_RawRatePpm = kSamplesPerSecond * 60.0 / samples;
    } else {
        m_RawRate = m_RawRatePpm = 0;
    }
    // Moves on even if the beat is rejected below, so the next interval does not span two beats.
    m_PrevBeatIndex = m_BeatIndex;

    uint32_t now = platform::sys::nowMs();
    if (CheckRate()) {
        ++m_AcceptedBeats;
        m_Status[0] = '\0';
        m_Noise = false;
        m_LastAcceptedMs = now;
        UpdateWindow(m_RawRate);
        // The heart rate stays 0 until this many beats have been accepted. The window holds rates
        // per second, hence the factor of 60.
        if (m_AcceptedBeats >= HR_WINDOW_SIZE)
            m_HeartRate = m_Window[HR_WINDOW_SIZE / 2] * 60.0;
    } else if (m_Noise) {
        // Noise is flagged more than 8 s after the last accepted beat, and another 8 s without one
        // restarts the detector. A single accepted beat clears the flag.
        if (now - m_NoiseMs >= kNoiseMs)
            Reset();
    } else if (m_Beats >= HR_WINDOW_SIZE && now - m_LastAcceptedMs > kNoiseMs) {
        m_Noise = true;
        m_NoiseMs = now;
        if (m_Log)
            m_Log->write("\n%10ld: NOISEFLAG after 8 seconds of no valid pulse\n", static_cast<long>(now));
    }
}

bool HeartRateDetector::CheckRate()
{
    long now = static_cast<long>(platform::sys::nowMs());
    // The limits themselves pass: 48 samples give 250 and 300 samples give 40, while 47 or 301 are
    // rejected.
    if (m_RawRatePpm > 250) {
        std::snprintf(m_Status, sizeof m_Status, "E");
        if (m_Log)
            m_Log->write("%10ld: noise: rawppm > 250 ... %.02lf\n", now, m_RawRatePpm);
        return false;
    }
    if (m_RawRatePpm < 40) {
        if (m_Beats > HR_WINDOW_SIZE)
            std::snprintf(m_Status, sizeof m_Status, "E");
        if (m_Log)
            m_Log->write("%10ld: noise: rawppm < 40 ... %.02lf\n", now, m_RawRatePpm);
        return false;
    }
    // Once a heart rate is out, a beat may differ from it by at most 15: at 120, rates from 105 to
    // 135 pass.
    if (m_Beats > HR_WINDOW_SIZE && m_HeartRate != 0 && std::abs(m_RawRatePpm - m_HeartRate) > 15) {
        std::snprintf(m_Status, sizeof m_Status, "E");
        if (m_Log)
            m_Log->write("%10ld  noise (diff): rawppm = %.02lf, filteredppm = %.02lf\n", now, m_RawRatePpm,
                         m_HeartRate);
        return false;
    }
    return true;
}

// Shifts the median towards the new rate by replacing the entry at the opposite end, not the
// oldest one. In a window of three holding 1.0, 1.1 and 1.2, a rate of 1.3 replaces 1.0 and the
// middle becomes 1.2.
void HeartRateDetector::UpdateWindow(double rate)
{
    const int mid = HR_WINDOW_SIZE / 2;
    bool dropLowest;
    if (m_Window[mid] < rate) {
        dropLowest = true;
    } else if (m_Window[mid] > rate) {
        dropLowest = false;
    } else {
        // Rates equal to the median displace the lowest and the highest entry in turn, so repeated
        // ties do not wear down one side only.
        dropLowest = !m_DropHighestOnTie;
        m_DropHighestOnTie = !m_DropHighestOnTie;
    }
    // The window is sorted: the lowest entry is first, the highest last.
    if (dropLowest)
        m_Window[0] = rate;
    else
        m_Window[HR_WINDOW_SIZE - 1] = rate;
    // Both the median read in OnBeat() and the next replacement rely on this order.
    std::sort(m_Window.begin(), m_Window.end());

    if (m_Log) {
        m_Log->write("%10ld  %6.2lf (%.2lf) -> ", static_cast<long>(platform::sys::nowMs()), rate * 60.0,
                     m_Channel.strengthValue);
        for (int i = 0; i < HR_WINDOW_SIZE; ++i) {
            if (i == mid)
                m_Log->write("(%6.2lf) ", m_Window[i] * 60.0);
            else
                m_Log->write("%6.2lf ", m_Window[i] * 60.0);
        }
        m_Log->write("\n");
    }
}

void HeartRateDetector::DumpTrace()
{
    if (!m_Log || m_Trace.empty())
        return;
    m_Log->write("--------------------\n");
    // Prints oldest first; places not yet written still show the initial 128.
    for (int i = 0; i < kTraceSize; ++i)
        m_Log->write("%d\n", m_Trace[(m_TracePos + i) % kTraceSize]);
    m_Log->write("--------------------\n");
}
