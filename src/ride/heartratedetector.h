#pragma once
// Heart rate from the ergometer's raw heart-rate signal (one sample per data packet, 200 a
// second): the signal is smoothed, one beat is found per heartbeat as a trough of the smoothed
// signal, the beat interval becomes a rate, implausible rates are rejected and the output is the
// median of the last eleven accepted rates.

#include "foundation/filters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Logger;

class HeartRateDetector {
public:
    static constexpr int HR_WINDOW_SIZE = 11;
    static constexpr int kWarmUpSamples = 20;
    static constexpr int kTraceSize = 4096;

    HeartRateDetector();
    virtual ~HeartRateDetector();
    HeartRateDetector(const HeartRateDetector&) = delete;
    HeartRateDetector& operator=(const HeartRateDetector&) = delete;

    // One sample; the first value names a channel that is not processed.
    void AddSample(int unusedChannel, int signal);
    void Reset();
    // Writes the trace of the last samples to the log (debug only).
    void DumpTrace();

    double m_HeartRate = 0; // beats per minute; 0 until 11 beats have been accepted

    const char* GetStatus() const { return m_Status; }
    bool IsNoisy() const { return m_Noise; }
    uint32_t GetBeats() const { return m_Beats; }
    uint32_t GetAcceptedBeats() const { return m_AcceptedBeats; }
    uint32_t GetSampleCount() const { return m_SampleCount; }
    // The last eleven accepted rates (beats per second), sorted.
    const std::array<double, HR_WINDOW_SIZE>& GetWindow() const { return m_Window; }

private:
    struct Channel {
        Channel() : filter(80), mean(400, false), strength(300) {}
        int raw = 0;
        double smoothed = 0;
        double prevSmoothed = 128.0;
        double derivative = 0;
        double prevDerivative = 0;
        double meanValue = 0;
        double threshold = 0;
        double strengthValue = 0;
        LPFilter filter;
        RunningMean mean;
        signalStrengthMeter strength;
    };

    bool DetectBeat();
    void OnBeat();
    bool CheckRate();
    void UpdateWindow(double rate);
    void record(double value);

    bool m_Debug = false;
    std::array<double, HR_WINDOW_SIZE> m_Window{};
    uint32_t m_SampleCount = 0;
    uint32_t m_SinceBeat = 0;
    int m_Falling = 0;
    int m_Rising = 0;
    uint32_t m_BeatIndex = 0;
    uint32_t m_PrevBeatIndex = 0;
    double m_Interval = 0;
    double m_RawRate = 0;    // per second
    double m_RawRatePpm = 0; // per minute
    uint32_t m_Beats = 0;
    uint32_t m_AcceptedBeats = 0;
    uint32_t m_LastAcceptedMs = 0;
    uint32_t m_NoiseMs = 0;
    bool m_Noise = false;
    char m_Status[4] = "";
    bool m_DropHighestOnTie = false; // ties alternate, starting with the lowest
    Channel m_Channel;
    std::unique_ptr<Logger> m_Log;
    std::vector<int> m_Trace;
    int m_TracePos = 0;
};
