/*
 * Turns a stream of force samples into per-leg pedalling figures. AddSample collects one crank
 * revolution in m_Samples; the next pulse hands it to BinRevolution, which averages it into
 * segments, keeps the last two revolutions in m_History and copies a shifted window of them to
 * m_Bins. Independently of the pulses, every 20th sample runs Evaluate, which filters m_Bins into
 * m_Segments and derives scale, split, evenness and torque-angle sums from those. The lower half
 * of the segments counts as left, the rest as right.
 */
#include "ride/strokeanalyzer.h"

#include "foundation/logger.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

StrokeAnalyzer::StrokeAnalyzer(int segments)
{
    if (segments <= 0)
        throw fatalError("tq", 40, "segments <= 0");
    if (segments > kMaxSegments) // the segment arrays hold 72
        throw fatalError("tq", 40, "segments > 72");

    // Must be set before SetShift below, which clamps against it.
    m_SegmentCount = segments;
    m_Ini = std::make_unique<Ini>("tq.ini");
    int wfilter = m_Ini->GetInt("options", "wfilter", "0", false);
    m_Half = segments / 2;
    m_SegmentWidth = 360.0 / segments;
    SetShift(m_Ini->GetInt("options", "shift", "28", false));

    m_SegmentInfo.resize(segments);
    for (int i = 0; i < segments; ++i) {
        SegmentInfo& s = m_SegmentInfo[i];
        double start = i * m_SegmentWidth;
        // With 72 segments the width is 5 degrees, so the centres run from 2.5 to 357.5.
        double centre = start + m_SegmentWidth / 2;
        s.value = 0;
        s.centreDegrees = static_cast<float>(centre);
        s.startRadians = static_cast<float>(start * std::numbers::pi / 180.0);
        s.centreRadians = static_cast<float>(centre * std::numbers::pi / 180.0);
        s.startSin = std::sin(s.startRadians);
        s.startCos = std::cos(s.startRadians);
    }
    m_WeightFilter = std::make_unique<LPFilter>(wfilter);
    m_Timer = std::make_unique<AverageTimer>("TQ");
    m_Smoother = std::make_unique<RunningMean>(7, false);
    m_SegmentFilters.assign(segments, twoPoleFilter(100));
    // Comes last because Reset touches the segment infos, both filters and the smoother created
    // above.
    Reset();
}

StrokeAnalyzer::~StrokeAnalyzer()
{
    m_Ini->SetInt("options", "shift", m_Shift);
}

void StrokeAnalyzer::SetShift(int shift)
{
    // The rotation reads m_History[shift + i] for i < N from a history of 2N values.
    m_Shift = std::clamp(shift, 0, m_SegmentCount);
}

void StrokeAnalyzer::Reset()
{
    m_AvgLeft = m_AvgRight = m_AvgOverall = 0;
    m_SumOverall = m_SumLeft = m_SumRight = 0;
    m_AvgCount = 0;
    m_TooFewSamples = false;
    m_ForceMean = 0;
    m_Valid = false;
    m_OverCount = m_UnderCount = 0;
    m_Force = 0;
    m_RevSamples = 0;
    m_Revolutions = 0;
    m_Binned = 0;
    m_SampleCount = 0;
    m_Overflow = false;
    m_FirstRevolution = true;
    m_EvaluationCalls = m_AverageCalls = 0;
    // Opposite extremes, so the first value compared replaces them; they stay like this while
    // m_Valid is false.
    m_MinLeft = m_MinRight = FLT_MAX;
    m_MaxLeft = m_MaxRight = -FLT_MAX;
    m_Overall = m_Left = m_Right = 0;
    m_SplitLeft = m_SplitRight = 0;
    m_Scale = 10;
    m_ScaleChanged = false;
    for (int i = 0; i < m_SegmentCount; ++i) {
        m_Segments[i] = 0;
        m_Bins[i] = 0;
        m_BinCounts[i] = 0;
        m_SegmentInfo[i].value = 0;
        m_SegmentFilters[i].reset();
    }
    std::fill(std::begin(m_History), std::end(m_History), 0.0f);
    m_Smoother->Reset(0);
    m_WeightFilter->Clear();
    m_AtaLeft = m_AtaRight = 90;
    // The segments are zero by now, so both weights become zero and AddSample falls back to 90
    // degrees.
    UpdateTorqueAngleSums();
}

double StrokeAnalyzer::AddSample(double, double force, double rpm, bool newRevolution)
{
    ++m_SampleCount;
    m_Force = static_cast<float>(force);

    if (newRevolution) {
        // What came before the first pulse is only part of a revolution, and an overflowed one is
        // cut short; neither is binned.
        if (m_FirstRevolution || m_Overflow) {
            m_FirstRevolution = false;
            m_Overflow = false;
        } else {
            BinRevolution(rpm);
        }
        // The sample that carries the pulse opens the new revolution. This must follow
        // BinRevolution, which still reads the old samples and their count.
        m_Samples[0] = m_Force;
        m_RevSamples = 1;
    } else if (!m_Overflow) {
        m_Samples[m_RevSamples++] = m_Force;
        // The array is full at 600 samples, so storing stops until the next pulse. m_Binned
        // restarts at 0, so two further revolutions must be binned before the figures are valid
        // again.
        if (m_RevSamples == kMaxSamples) {
            m_Overflow = true;
            m_Valid = false;
            m_Revolutions = 0;
            m_Binned = 0;
            std::fill(m_Bins, m_Bins + kMaxSegments, 0.0f);
        }
    }

    if (rpm <= 30) {
        m_AtaLeft = m_AtaRight = 90;
    } else {
        m_AtaLeft = m_WeightLeft != 0 ? static_cast<float>(m_AngleSumLeft / m_WeightLeft) : 90.0f;
        // Right-hand centres lie in the upper half of the circle; subtracting 180 puts both legs
        // on the same range. A mean of 272.5 gives 92.5.
        m_AtaRight = m_WeightRight != 0 ? static_cast<float>(m_AngleSumRight / m_WeightRight - 180.0) : 90.0f;
    }

    if (++m_EvaluationCalls >= kEvaluationInterval) {
        m_EvaluationCalls = 0;
        Evaluate();
    }
    return force;
}

void StrokeAnalyzer::BinRevolution(double rpm)
{
    const int n = m_RevSamples;
    const int segments = m_SegmentCount;
    ++m_Revolutions;
    std::fill(m_Bins, m_Bins + kMaxSegments, 0.0f);
    std::fill(m_BinCounts, m_BinCounts + kMaxSegments, 0);
    // With fewer samples than segments some segments would stay empty. The bins stay zero, while
    // the history and m_Binned are left as they were.
    if (n < segments) {
        m_TooFewSamples = true;
        return;
    }
    m_TooFewSamples = false;

    float sums[kMaxSegments] = {};
    for (int k = 0; k < n; ++k) {
        // Spreads the samples evenly by index: with n = 100 and 72 segments, sample 2 goes to
        // segment 1 and sample 99 to segment 71. As n >= segments, no segment is skipped.
        int s = k * segments / n;
        sums[s] += m_Samples[k];
        ++m_BinCounts[s];
    }
    // The current revolution becomes the previous one.
    std::copy(m_History + segments, m_History + 2 * segments, m_History);
    for (int s = 0; s < segments; ++s)
        m_History[segments + s] = m_BinCounts[s] ? sums[s] / static_cast<float>(m_BinCounts[s]) : 0.0f;

    // With shift 28 and 72 segments, bins 0..43 take segments 28..71 of the previous revolution
    // and bins 44..71 take segments 0..27 of the current one.
    for (int i = 0; i < segments; ++i)
        m_Bins[i] = m_History[m_Shift + i];
    // The window can span two revolutions, so both halves of the history must have been filled.
    if (++m_Binned >= 2)
        m_Valid = true;
    // A slow revolution shows as zero but has already entered the history and the count.
    if (rpm < 30)
        std::fill(m_Bins, m_Bins + kMaxSegments, 0.0f);
}

void StrokeAnalyzer::Evaluate()
{
    const int segments = m_SegmentCount;
    m_MinLeft = m_MinRight = FLT_MAX;
    m_MaxLeft = m_MaxRight = -FLT_MAX;
    m_ScaleChanged = false;

    double sum = 0;
    float largest = -FLT_MAX;
    for (int i = 0; i < segments; ++i) {
        // The filters advance once per evaluation, not per revolution, so the same bins may be fed
        // in several times.
        float v = static_cast<float>(m_SegmentFilters[i].filter(m_Bins[i]));
        m_Segments[i] = v;
        m_SegmentInfo[i].value = v;
        sum += v;
        if (m_Valid) {
            if (i < m_Half) {
                m_MinLeft = std::min(m_MinLeft, v);
                m_MaxLeft = std::max(m_MaxLeft, static_cast<double>(v));
            } else {
                m_MinRight = std::min(m_MinRight, v);
                m_MaxRight = std::max(m_MaxRight, static_cast<double>(v));
            }
            largest = std::max(largest, v);
        }
    }
    m_ForceMean = static_cast<float>(sum / segments);

    // The scale moves in steps of 10 and only after a run of evaluations: 20 above it to rise, 21
    // more than 10 below it to fall, never under 10. A peak of 31 lifts 30 to 40 and then holds
    // there, since 31 is not below 30.
    if (m_Valid) {
        if (largest > m_Scale) {
            m_UnderCount = 0;
            if (++m_OverCount >= 20) {
                m_OverCount = 0;
                m_Scale += 10;
                m_ScaleChanged = true;
            }
        } else if (largest < m_Scale - 10 && m_Scale > 10) {
            m_OverCount = 0;
            if (++m_UnderCount >= 21) {
                m_UnderCount = 0;
                m_Scale -= 10;
                m_ScaleChanged = true;
            }
        } else {
            m_OverCount = m_UnderCount = 0;
        }
    }

    // Separate maxima, because m_MaxLeft and m_MaxRight are filled only while m_Valid is set.
    double leftSum = 0, rightSum = 0, leftMax = -FLT_MAX, rightMax = -FLT_MAX;
    for (int i = 0; i < m_Half; ++i) {
        leftSum += m_Segments[i];
        leftMax = std::max(leftMax, static_cast<double>(m_Segments[i]));
    }
    for (int i = m_Half; i < segments; ++i) {
        rightSum += m_Segments[i];
        rightMax = std::max(rightMax, static_cast<double>(m_Segments[i]));
    }
    // With almost no force the last split is kept, which also avoids dividing by zero. Sums of 220
    // and 180 give 55 and 45.
    if (leftSum + rightSum > 0.1) {
        m_SplitLeft = static_cast<float>(leftSum * 100.0 / (leftSum + rightSum));
        m_SplitRight = 100.0f - m_SplitLeft;
    }
    // Evenness is a leg's mean as a percentage of its peak, at least 50. With 36 segments per leg,
    // a sum of 720 and a peak of 25 give a mean of 20 and so 80 percent. A peak of 0.1 or less
    // keeps the previous figure.
    const double perSegment = 100.0 / (segments / 2);
    if (leftMax > 0.1)
        m_Left = static_cast<float>(std::max(50.0, leftSum * perSegment / leftMax));
    if (rightMax > 0.1)
        m_Right = static_cast<float>(std::max(50.0, rightSum * perSegment / rightMax));
    m_Overall = (m_Left + m_Right) / 2;

    UpdateTorqueAngleSums();
}

// Sums each leg's segment centres weighted by force; AddSample divides them into the mean angle.
// Must run again whenever m_Segments changes.
void StrokeAnalyzer::UpdateTorqueAngleSums()
{
    m_AngleSumLeft = m_WeightLeft = m_AngleSumRight = m_WeightRight = 0;
    for (int i = 0; i < m_Half; ++i) {
        m_AngleSumLeft += m_Segments[i] * m_SegmentInfo[i].centreDegrees;
        m_WeightLeft += m_Segments[i];
    }
    for (int i = m_Half; i < m_SegmentCount; ++i) {
        m_AngleSumRight += m_Segments[i] * m_SegmentInfo[i].centreDegrees;
        m_WeightRight += m_Segments[i];
    }
}

// Counts its own calls, apart from AddSample's counter: each 20th call adds the current figures to
// a mean that runs until Reset. Before the first 20th call the averages stay 0.
void StrokeAnalyzer::UpdateAverages()
{
    if (++m_AverageCalls < kEvaluationInterval)
        return;
    m_AverageCalls = 0;
    m_SumLeft += m_Left;
    m_SumRight += m_Right;
    m_SumOverall += m_Overall;
    ++m_AvgCount;
    m_AvgLeft = static_cast<float>(m_SumLeft / m_AvgCount);
    m_AvgRight = static_cast<float>(m_SumRight / m_AvgCount);
    m_AvgOverall = static_cast<float>(m_SumOverall / m_AvgCount);
}

// A file that cannot be opened is skipped silently.
void StrokeAnalyzer::AppendSegments(const char* path) const
{
    std::string full = platform::sys::resolvePath(path);
    std::FILE* f = std::fopen(full.c_str(), "a");
    if (!f)
        return;
    for (int i = 0; i < m_SegmentCount; ++i)
        std::fprintf(f, i + 1 < m_SegmentCount ? "%8.4f " : "%8.4f\n", m_Segments[i]);
    std::fclose(f);
}
