#pragma once
// Small numeric building blocks of the ride model: the filters that smooth what the ergometer link
// and the decoders compute, and the accelerating auto-repeat gate of a held key. Each runs in the
// caller's thread, allocates nothing per sample and keeps no history beyond its own fields.

#include <cstdint>
#include <vector>

// First-order low-pass: state += (x - state) / k. k = 1 follows the input; a larger k smooths more
// (a time constant of about k samples); k of 0 or less passes the input through.
class LPFilter {
public:
    LPFilter() = default; // state 0 and k 0 (pass-through) until the owner sets them
    explicit LPFilter(int k) : m_k(k) {}
    virtual ~LPFilter() = default;

    double Filter(double x)
    {
        if (m_k <= 0.0) return x;
        m_state += (x - m_state) / m_k;
        return m_state;
    }
    void Set(double x) { m_state = x; }
    void Clear() { m_state = 0.0; }

    void SetK(double k) { m_k = k; }
    double GetK() const { return m_k; }
    double State() const { return m_state; }

private:
    double m_state = 0.0;
    double m_k = 0.0;
};

// Two coupled low-pass stages with the fixed divisor 16 and a cross term from the output; the
// setting only switches the filter on (positive) or makes it pass the input through.
class twoPoleFilter {
public:
    explicit twoPoleFilter(int setting) : m_setting(setting) {}
    virtual ~twoPoleFilter() = default;

    double filter(double x);
    void reset() { m_stage2 = m_stage1 = 0.0; }

    void setState(double stage2, double stage1)
    {
        m_stage2 = stage2;
        m_stage1 = stage1;
    }
    void getState(double& stage2, double& stage1) const
    {
        stage2 = m_stage2;
        stage1 = m_stage1;
    }

private:
    static constexpr double kCross = 0.27;
    static constexpr double kDivisor = 16.0;

    double m_setting;
    double m_stage2 = 0.0;
    double m_stage1 = 0.0;
};

// Mean (and optionally the standard deviation) of the last `count` inputs, kept as a running sum
// in single precision so that an update costs a few operations whatever the length. Until count
// inputs have been added the mean includes the values Reset put into the ring. A mean of length 0
// holds nothing and ignores what it is fed.
class RunningMean {
public:
    RunningMean(int count, bool keepDeviation);

    float Add(float x);
    void Reset(float value);

    float Oldest() const;  // the sample that the next Add replaces
    float Newest() const;  // the sample the last Add wrote
    void SetTap(int tap);  // kept for callers that mark a position; nothing reads it

    int Count() const { return m_count; }
    float LastMean() const { return m_lastMean; }
    double Deviation() const { return m_deviation; }
    int Tap() const { return m_tap; }

private:
    std::vector<float> m_samples;
    std::vector<float> m_means;
    std::vector<double> m_squaredDeviations; // only with keepDeviation
    bool m_keepDeviation;
    double m_deviation = 0.0;
    double m_squaredSum = 0.0;
    int m_count;
    float m_sum = 0.0f;
    int m_index = 0;
    int m_tap = 0;
    float m_lastMean = 0.0f;
};

// Smoothed peak-to-peak amplitude over windows of n samples: changes once per window. The first
// window's amplitude is thrown away; the sample that ends a window opens the next one.
class signalStrengthMeter {
public:
    explicit signalStrengthMeter(int n);
    virtual ~signalStrengthMeter() = default;

    double update(double x);
    double value() const { return m_value; }

private:
    static constexpr double kStartMin = 3.4028234663852886e38;  // the largest float
    static constexpr double kStartMax = -3.4028234663852886e38;

    double m_value = 0.0;
    double m_min = kStartMin;
    double m_max = kStartMax;
    int m_window;
    int m_countdown;
    LPFilter m_filter{3};
    bool m_firstWindow = true;
};

// Accelerating auto-repeat for a held key: the first press fires at once, then the wait between
// repeats shrinks to 0.6 of itself each time down to 30 ms. A pause of more than 800 ms counts as
// a new press. Construction counts as an acceptance. Times come from the program's ms clock.
class RepeatGate {
public:
    explicit RepeatGate(uint32_t intervalMs);

    bool Ready();

private:
    static constexpr uint32_t kNewPressMs = 800;
    static constexpr uint32_t kShortestMs = 30;

    uint32_t m_now;
    uint32_t m_last;
    uint32_t m_initial;
    uint32_t m_current;
};
