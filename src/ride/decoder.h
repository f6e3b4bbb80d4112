#pragma once
// One rider's live ride values and their statistics. Every data source owns one Decoder; the rest
// of the program reads the value block directly. The decoder kinds (the ergometer's, the
// simulated and the replayed rider's) fill it; the statistics accumulate while the ride runs.
// Units are imperial where the ergometer computes them (mph, miles, feet, lb), with metric copies.

#include "foundation/fasttimer.h"
#include "ride/dynavorpacket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class Formula;
class Logger;
class StrokeAnalyzer;
class User;

// The figures of one ride that the report prints: 41 floats and the ride time in ms.
struct RideSummary {
    float minHeartRate, peakHeartRate, avgHeartRate;
    float minCadence, peakCadence, avgCadence;
    float minSpeed, peakSpeed, avgSpeed; // m/s
    float minHeartIndex, maxHeartIndex, avgHeartIndex;
    float minWattsPerKg, maxWattsPerKg, avgWattsPerKg;
    float minPower, peakPower, avgPower;
    float minSplitLeft, maxSplitLeft, avgSplitLeft;
    float minSplitRight, maxSplitRight, avgSplitRight;
    float minTorqline, maxTorqline, avgTorqline;
    float minTorqlineLeft, maxTorqlineLeft, avgTorqlineLeft;
    float minTorqlineRight, maxTorqlineRight, avgTorqlineRight;
    float minAtaLeft, maxAtaLeft, avgAtaLeft;
    float minAtaRight, maxAtaRight, avgAtaRight;
    float calories;
    float meters;
    uint32_t timeMs;
};
static_assert(sizeof(RideSummary) == 168);

// One handlebar keypad event of a decoded packet. Down: 1..6 for one newly pressed key, the raw key
// mask for several pressed at once, 0 for a packet without a new key. Up: 0..6, the key let go (0:
// none); keys let go together give no up event. `keys` is the packet's key byte (key n in bit n),
// so a reader sees what was held, key 4 (the keypad's shift) included, when the event came.
struct KeypadEvent {
    int riderId = 0;
    bool down = false;
    int code = 0;
    uint8_t keys = 0;

    bool operator==(const KeypadEvent&) const = default;
};

class Decoder {
public:
    // segments: the stroke analyser's segment count; the User is required and not owned.
    Decoder(int strokeSegments, void* course, User* user, int riderId);

    virtual void SeedStats();
    virtual void AccumulateStats();
    virtual ~Decoder();
    virtual double GetBrakeWatts() { return 0.0; }
    virtual void SetRiderWeight(double) {}
    virtual bool IsPaused() { return false; }
    virtual void SetPaused(bool) {}
    virtual void Decode(const DynavorPacket& packet, int);
    virtual void SetGrade(float) {}
    virtual void StepWatts(float) {}
    virtual void Step() {}
    virtual void Coast() {}
    virtual void Reset();
    virtual void SetDistance(float meters);
    virtual void SetDragFactor(float factor);

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void MakeSummary();
    void UpdateHeartIndex();
    // One line of time, cadence, speed and power to the decoder log.
    void LogValues();

    StrokeAnalyzer* GetStroke() const { return m_Stroke.get(); }
    Formula* GetFormula() const { return m_Formula.get(); }
    User* GetUser() const { return m_User; }
    bool PacketSeen() const { return m_PacketSeen; }

    // ---- live values ----
    uint32_t m_Time = 0; // ms
    float m_Minutes = 0;
    float m_Speed = 0; // mph
    float m_SpeedFraction = 0;
    float m_Watts = 0;
    float m_WattsPerKg = 0;
    float m_HeartRate = 0;
    bool m_HrValid = false;
    float m_Rpm = 0;
    float m_CrankRpm = 0;
    float m_FlywheelRpm = 0;
    uint32_t m_FlywheelPeriod = 0;
    float m_Torqline = 0, m_TorqlineLeft = 0, m_TorqlineRight = 0;
    float m_SplitLeft = 0, m_SplitRight = 0;
    int m_AtaLeft = 0, m_AtaRight = 0;
    float m_AvgTorqline = 0, m_AvgTorqlineLeft = 0, m_AvgTorqlineRight = 0;
    bool m_BarScaleChanged = false;
    float m_HeartIndex = 0;
    float m_Miles = 0, m_Feet = 0, m_Meters = 0;
    float m_Calories = 0;
    float m_Grade = 0;
    float m_Wind = 0, m_WindSetting = 0;
    float m_Accel = 0, m_AccelRaw = 0;
    int m_HrSignal = 0;
    int m_BrakeCount = 0;
    float m_BrakeAmps = 0;
    int m_VoltsCount = 0;
    float m_SupplyVolts = 0;
    uint32_t m_WordValue = 0;
    bool m_DeviceFlag = false;
    bool m_HrSensor = false;
    bool m_NewRevolution = false;
    uint8_t m_GearInches = 0, m_FrontGear = 0, m_RearGear = 0;
    short m_HrLower = 0, m_HrUpper = 0;
    float m_DragFactor = 1.0f;
    double m_AeroDrag = 8, m_RollingDrag = 0.006;
    float m_StartMiles = 0;
    float m_ErgoWatts = 0;
    double m_Dt = 0;
    uint32_t m_PacketCount = 0;

    // ---- flags and keys ----
    bool m_Running = false, m_Finished = false, m_Paused = false, m_EndReached = false;
    bool m_StatusLatch = false, m_StatusLatchB = false;
    uint8_t m_Keys = 0, m_PrevKeys = 0, m_KeysPressed = 0, m_KeysReleased = 0;
    int m_RiderId = 0;

    // ---- the keypad's events ----
    // The decoder only queues what the keypad did; whoever reads the keypad (the ride after its
    // riders' update, the ride's question box) takes the events and acts on them, so nothing
    // acts on a key while the link that brought it is still decoding. The oldest go when
    // nobody takes them (a screen that reads no keypad events).
    static constexpr size_t kKeypadQueue = 1024;
    void QueueKeypad(const KeypadEvent& event);
    // Every event queued since the last take, oldest first.
    std::vector<KeypadEvent> TakeKeypadEvents();
    void ClearKeypadEvents() { m_KeypadEvents.clear(); }

    // ---- statistics ----
    float m_AvgSpeed = 0, m_AvgWatts = 0, m_AvgRpm = 0, m_AvgHeartRate = 0, m_AvgHeartIndex = 0;
    float m_HrZonePercent = 0;
    float m_PeakSpeed = 0, m_PeakWatts = 0, m_PeakHeartRate = 0, m_PeakRpm = 0, m_PeakHeartIndex = 0;

    RideSummary m_Summary{};

protected:
    void ZeroLiveValues();

    std::unique_ptr<StrokeAnalyzer> m_Stroke;
    std::unique_ptr<Formula> m_Formula;
    std::unique_ptr<fastTimer> m_Timer;
    std::unique_ptr<Logger> m_Log;
    void* m_Course = nullptr;
    User* m_User = nullptr;
    bool m_PacketSeen = false;

private:
    std::deque<KeypadEvent> m_KeypadEvents;
    // Kept privately, read through the summary.
    int m_MinHeartRate;
    float m_MinRpm, m_MinSpeed, m_MinWatts;
    float m_MinWattsPerKg, m_MaxWattsPerKg, m_AvgWattsPerKg = 0;
    float m_MinTorqline, m_MaxTorqline, m_MinTorqlineLeft, m_MaxTorqlineLeft, m_MinTorqlineRight,
        m_MaxTorqlineRight;
    float m_MinSplitLeft, m_MaxSplitLeft, m_MinSplitRight, m_MaxSplitRight;
    int m_MinAtaLeft, m_MaxAtaLeft, m_MinAtaRight, m_MaxAtaRight;
    float m_AvgAtaLeft = 0, m_AvgAtaRight = 0, m_AvgSplitLeft = 0, m_AvgSplitRight = 0;
    float m_MinHeartIndex, m_MaxHeartIndex;
    double m_SumSpeed = 0, m_SumWatts = 0, m_SumRpm = 0, m_SumHeartRate = 0;
    float m_SumHeartIndex = 0, m_SumSplitLeft = 0, m_SumSplitRight = 0, m_SumAtaLeft = 0, m_SumAtaRight = 0,
          m_SumWattsPerKg = 0;
    uint32_t m_Samples = 0, m_HrSamples = 0, m_HrInZone = 0;
    bool m_StrokeStats = false;

    void ResetRideMinMax();
};
