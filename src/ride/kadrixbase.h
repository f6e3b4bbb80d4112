#pragma once
// The base of every rider taking part in a ride: the rider on a real ergometer, the pacers, the
// demo rider and the replay of a stored performance. A rider is a rider profile (RiderData) with a
// data source whose Decoder holds its live values. On top of that it keeps the per-tick clock,
// start and finish, the grade and wind handed to the trainer, averages and peaks in display units,
// the sprite of its figure, and the recording of the ride: one 48-byte sample per tick, kept in
// chunks, with one gear entry and one calorie total per sample. The recording is exported when a
// performance is saved and replayed by KadPerf.
//
// GUI thread only.

#include "foundation/tlist.h"
#include "ride/perfpoint.h"
#include "ride/racelog.h"
#include "ride/riderdata.h"

#include <cstdint>
#include <memory>
#include <vector>

class AverageTimer;
class Decoder;
class RiderCourse;
class RiderPrefs;
class dataSource;

// The rider's kind, as the ride reads it.
enum RiderKind : int {
    RIDER_NONE = -1, // a bare base before the kind's constructor sets its own
    RIDER_TRAINER = 0,
    RIDER_PACER = 1,
    RIDER_DELAY_PACER = 2,
    RIDER_DEMO = 3,
    RIDER_PERF = 4,
};

class KadrixBase : public RiderData {
public:
    // After the start a sample is due at 500 ms, then at least this far apart.
    static constexpr uint32_t kSampleInterval = 28;
    static constexpr uint32_t kFirstSampleTime = 500;
    // m_NextSampleTime once the rider has finished.
    static constexpr uint32_t kFinished = 0xFFFFFFFFu;
    // A tick interval above this counts as no time (a stall, or the first tick after a pause).
    static constexpr uint32_t kLongestTick = 500;

    // course: the course the rider rides; prefs: the display preferences. Both outlive the rider;
    // either may be null (see m_RiderCourse and m_RiderPrefs).
    explicit KadrixBase(const RiderCourse* course = nullptr, const RiderPrefs* prefs = nullptr);
    ~KadrixBase() override;
    KadrixBase(const KadrixBase&) = delete;
    KadrixBase& operator=(const KadrixBase&) = delete;

    // ---- Virtual operations, in the order of the rider table.
    virtual bool IsSimulated() { return true; }
    virtual bool IsValid() { return true; }
    virtual void Spare3() {}
    virtual void Spare4() {}
    // Prepares a new ride: grade and pedal step 0, the recording dropped, the source reset.
    virtual void Reset();
    virtual const char* GetSpriteName();
    // Percent, held to -25..25, and passed on to the decoder.
    virtual void SetGrade(float percent);
    virtual const char* GetSubStateName() { return "NONE"; }
    virtual const char* GetStateName() { return "NONE"; }
    virtual float GetAcceleration() { return 0.0f; }
    virtual float GetGrade() { return m_Grade; }
    virtual float GetSpeedMs();
    virtual float GetPedalStep() { return m_PedalStep; }
    virtual void SetDistance(float metres);
    virtual bool IsPerformance() { return false; }
    virtual bool IsRealTrainer() { return false; }
    virtual bool IsPacer() { return false; }
    virtual bool IsDelayPacer() { return false; }
    virtual void ResetDistance();
    virtual void FinishIfRunning(int lapCount, int* lapTimes);
    virtual void Start();
    virtual void Finish(int lapCount, int* lapTimes);
    virtual bool IsFinished() { return m_NextSampleTime == kFinished; }
    virtual void ClearSamples();
    // The first sample at or after t, searching on from the previous call; an empty sample when none.
    virtual const PerfPoint* GetPerfPointAt(uint32_t ms);
    virtual int GetChunkCount();
    virtual int GetCaloriesCount() { return static_cast<int>(m_CalorieTotals.size()); }
    virtual void SetRecording(bool on) { m_Recording = on; }
    // Replaces the recording by a copy of another rider's.
    virtual void CopyFrom(KadrixBase* other);
    // The recording in one array each; false (and nothing) when it is empty.
    virtual bool ExportPerfPoints(std::vector<PerfPoint>& out);
    virtual bool ExportGearing(std::vector<uint32_t>& out);
    virtual bool ExportCalories(std::vector<float>& out);
    // Takes a new sample, or rewrites the newest one when the race time has not moved.
    virtual void RecordSample();
    virtual float GetAverageSpeed(); // km/h, or mph in English units
    virtual float GetPeakSpeed();
    virtual int GetAverageWatts();
    virtual int GetAverageHeartRate();
    virtual int GetAverageRpm();
    virtual int GetPeakWatts();
    virtual int GetPeakHeartRate();
    virtual int GetPeakRpm();
    virtual int GetMinRpm();
    virtual float GetMinWatts();
    virtual float GetMinHeartRate();
    virtual float GetMinSpeed(); // mph
    virtual float GetAverageSpeedMph();
    virtual float GetMinTorqline();
    virtual float GetAverageTorqline();
    virtual float GetMaxTorqline();
    virtual float GetMinLeftTorqline();
    virtual float GetMaxLeftTorqline();
    virtual float GetAverageLeftTorqline();
    virtual float GetMinRightTorqline();
    virtual float GetMaxRightTorqline();
    virtual float GetAverageRightTorqline();
    virtual float GetMinLeftSplit();
    virtual float GetMaxLeftSplit();
    virtual float GetAverageLeftSplit();
    virtual float GetMinRightSplit();
    virtual float GetMaxRightSplit();
    virtual float GetAverageRightSplit();
    virtual float GetMinLeftAta();
    virtual float GetMaxLeftAta();
    virtual float GetAverageLeftAta();
    virtual float GetMinRightAta();
    virtual float GetMaxRightAta();
    virtual float GetAverageRightAta();
    virtual const SystemTime* GetStartTime() { return &m_StartTime; }
    // km/h; the decoder keeps it in mph.
    virtual void SetWind(float kmh);
    // 0 or 1 (values above 1 become 1); returns the slot kept.
    virtual int SetRiderIndex(int index);
    virtual void Adjust(bool /*up*/) {}
    virtual uint32_t GetColor() const { return m_Color; }
    // Takes over another rider's speed.
    virtual void SyncFrom(KadrixBase* other);
    // One row of the race log, for a rider on a real ergometer while the preference is on.
    virtual bool WriteRaceLog(int lapCount, int* lapTimes);
    virtual int GetGear() { return 0; }
    virtual int GetFrontTeeth() { return 0; }
    virtual int GetRearTeeth() { return 0; }
    virtual int GetShownFrontTeeth() { return 0; }
    virtual int GetShownRearTeeth() { return 0; }
    virtual void Spare80() {}
    virtual void Spare81() {}
    virtual void SetHold(uint32_t /*ms*/) {}
    virtual bool IsHolding() { return false; }
    virtual void FillPedalBars() {}
    // The kind's own work of one tick.
    virtual bool Step() { return true; }

    // ---- Once per tick: the tick clock, the kind's step, and a sample when one is due. The
    // race time is 0 before the start and the finish time once the race is over.
    bool Update(uint32_t raceTime, bool over);
    // The next free sample of the open chunk (a new chunk when none is open) becomes the newest.
    void NextPerfPoint();

    // The decoder of the rider's source; null without one.
    Decoder* GetDecoder() const;

    // ---- Values of the decoder with no caller in the program.
    float GetAverageSpeedKmh() const;
    float GetPeakSpeedKmh() const;
    float GetPeakSpeedMph() const;
    float GetSpeedMph() const;
    float GetSpeedKmh() const;
    float GetSpeedFraction() const;
    int GetWatts() const;
    int GetHeartRate() const;
    float GetCalories() const;
    float GetHeartIndex() const;
    float GetDistanceKm() const;
    float GetDistanceMiles() const;
    float GetDistanceMetres() const;
    int GetRpm() const; // 0 unless the crank-pulse cadence is above 20
    float GetLeftTorqline() const;
    float GetRightTorqline() const;
    float GetLeftSplit() const;
    float GetRightSplit() const;
    int GetLeftAta() const;
    int GetRightAta() const;
    bool IsCommunicating() const;
    void ZeroDistance();
    static float SpeedFractionToMs(float fraction) { return fraction * 257.49f * 1000.0f / 3600.0f; }
    static float MetresToKm(float metres) { return metres / 1000.0f; }
    static float MetresToMiles(float metres) { return metres * 3.281f / 5280.0f; }

    // ---- State the ride and the kinds read and write directly.
    // The course ridden: its name and lengths go into the race log, and the simulated riders
    // stop before the end of a course that is not a loop. Null: no course (the log names none,
    // the riders ride on).
    const RiderCourse* m_RiderCourse = nullptr;
    // The race-log switch; null: the log is written.
    const RiderPrefs* m_RiderPrefs = nullptr;
    GearingEntry m_GearingEntry{};
    SampleColumn<uint32_t> m_Gearing;     // one GearingEntry word per sample
    SampleColumn<float> m_CalorieTotals;  // the decoder's calories at each sample
    int m_Kind = RIDER_NONE;
    int m_WeightLb = 0;
    char m_TextBuffer[256] = {};          // scratch text (the real rider's log name)
    bool m_LogErrors = false;
    dataSource* m_Source = nullptr;       // owned by the kind that makes it
    float m_LastMiles = 0.0f;
    uint32_t m_LastTime = 0;
    float m_PrevSpeedFraction = 0.0f;
    float m_PrevRpm = 0.0f;
    float m_CrankRate = 0.0f;
    float m_PedalStep = 0.0f;
    std::unique_ptr<AverageTimer> m_Timer;
    int m_RiderIndex = 0;
    uint32_t m_LastTick = 0;
    uint32_t m_PrevTick = 0;
    uint32_t m_TickMs = 0;
    uint32_t m_RaceTime = 0;
    SystemTime m_StartTime{};
    float m_Grade = 0.0f;                 // percent
    char m_SpriteName[32] = {};
    PerfPoint m_EmptyPoint{};
    TList<PerfPointChunk> m_Chunks;
    PerfPointChunk* m_OpenChunk = nullptr;
    PerfPoint* m_CurrentPoint = nullptr;
    bool m_Recording = true;
    uint32_t m_NextSampleTime = 1;
    PerfPointChunk* m_LookupChunk = nullptr;
    int m_LookupIndex = 0;
    uint32_t m_LookupTime = kFinished;

private:
    void DeleteChunks();
    // The decoder's values into the newest sample.
    void FillSample(PerfPoint& p);
};
