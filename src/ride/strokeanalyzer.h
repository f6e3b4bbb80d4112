#pragma once
// Pedal-stroke analysis: the force signal sampled with every data packet is collected between two
// crank pulses, spread over N angular segments, rotated by a fixed offset, smoothed per segment
// over revolutions and evaluated every 20th sample into the Torqline figures (evenness of each
// leg's push in percent), the power split between the legs and each leg's average torque angle.

#include "foundation/fasttimer.h"
#include "foundation/filters.h"
#include "foundation/ini.h"

#include <memory>
#include <vector>

class StrokeAnalyzer {
public:
    static constexpr int kMaxSegments = 72;
    static constexpr int kMaxSamples = 600;
    static constexpr int kEvaluationInterval = 20;

    struct SegmentInfo {
        float value;
        float centreDegrees;
        float startRadians;
        float centreRadians;
        float startSin;
        float startCos;
    };

    // Segments must be 1..72; anything else is a fatal error.
    explicit StrokeAnalyzer(int segments);
    ~StrokeAnalyzer();
    StrokeAnalyzer(const StrokeAnalyzer&) = delete;
    StrokeAnalyzer& operator=(const StrokeAnalyzer&) = delete;

    // One force sample; the first argument is not read. Returns the force.
    double AddSample(double unused, double force, double rpm, bool newRevolution);
    void UpdateAverages();
    void Reset();
    // Appends the segment values as one line to a text file.
    void AppendSegments(const char* path) const;

    // The angular offset in segments, kept within 0..N.
    int GetShift() const { return m_Shift; }
    void SetShift(int shift);
    int GetSegmentCount() const { return m_SegmentCount; }

    double m_Scale = 10;
    float m_AvgLeft = 0, m_AvgRight = 0, m_AvgOverall = 0;
    bool m_TooFewSamples = false;
    float m_ForceMean = 0;
    bool m_Valid = false;
    float m_Force = 0;
    int m_Revolutions = 0;
    int m_SampleCount = 0;
    float m_MinLeft = 0, m_MinRight = 0;
    float m_Overall = 0, m_Left = 0, m_Right = 0;
    float m_SplitLeft = 0, m_SplitRight = 0;
    float m_AtaLeft = 90, m_AtaRight = 90;
    float m_Segments[kMaxSegments] = {};
    float m_Bins[kMaxSegments] = {};
    double m_MaxLeft = 0, m_MaxRight = 0;
    bool m_ScaleChanged = false;

    const SegmentInfo& GetSegmentInfo(int i) const { return m_SegmentInfo[i]; }

private:
    void BinRevolution(double rpm);
    void Evaluate();
    void UpdateTorqueAngleSums();

    double m_SumOverall = 0, m_SumLeft = 0, m_SumRight = 0;
    int m_AvgCount = 0;
    std::unique_ptr<LPFilter> m_WeightFilter;
    std::unique_ptr<AverageTimer> m_Timer;
    int m_OverCount = 0, m_UnderCount = 0;
    float m_Samples[kMaxSamples] = {};
    int m_RevSamples = 0; // samples of the current revolution
    int m_Binned = 0;     // revolutions binned since the last overflow or reset
    bool m_FirstRevolution = true;
    bool m_Overflow = false;
    int m_Half;
    int m_BinCounts[kMaxSegments] = {};
    std::unique_ptr<RunningMean> m_Smoother;
    std::vector<twoPoleFilter> m_SegmentFilters;
    std::unique_ptr<Ini> m_Ini;
    int m_Shift = 28;
    std::vector<SegmentInfo> m_SegmentInfo;
    float m_History[2 * kMaxSegments] = {};
    double m_SegmentWidth;
    int m_SegmentCount;
    int m_EvaluationCalls = 0; // every-20th counters of this analyser
    int m_AverageCalls = 0;
    // Torque-angle sums of the current segment values (they change only at an evaluation).
    double m_AngleSumLeft = 0, m_WeightLeft = 0, m_AngleSumRight = 0, m_WeightRight = 0;
};
