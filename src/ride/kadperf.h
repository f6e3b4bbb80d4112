#pragma once
// The replay of a stored performance, the opponent "Performance": the samples of a performance
// file are played back against the race clock, so the user races an earlier ride. On each tick
// the rider finds the two samples around the replay time, interpolates the distance between them
// and puts the sample's heart rate, cadence, power, speed, grade, pedal-stroke figures and gearing
// into its decoder, which treats them like live values. After the last sample it rides on at the
// last sample's speed, so it always reaches the end of the race.

#include "ride/kadrixbase.h"
#include "ride/user.h"

#include <memory>
#include <vector>

class RiderCourse;
class perfSource;

class KadPerf : public KadrixBase {
public:
    // course: the course the performance is replayed on; its file's version tells whether the
    // samples carry gearing (null: no gearing is replayed).
    explicit KadPerf(const RiderCourse* course = nullptr);
    ~KadPerf() override;

    // Copies of the performance's samples, gearing and calories; fewer than 2 entries load nothing.
    void LoadPerfPoints(const PerfPoint* points, int count);
    void LoadGearing(const uint32_t* entries, int count);
    void LoadCalories(const float* values, int count);

    bool IsSimulated() override { return false; }
    void Reset() override;
    // Places the replay at distance d: the replay starts at the sample time of that distance.
    void SetDistance(float metres) override;
    bool IsPerformance() override { return true; }
    void Finish(int lapCount, int* lapTimes) override;
    int GetGear() override { return m_Gear; }
    int GetFrontTeeth() override { return m_Front; }
    int GetRearTeeth() override { return m_Rear; }
    int GetShownFrontTeeth() override { return m_Front; }
    int GetShownRearTeeth() override { return m_Rear; }
    bool Step() override;
    virtual const char* GetImageName() { return "<default>"; }

    std::vector<PerfPoint> m_Points;
    std::vector<uint32_t> m_GearingData; // GearingEntry words
    int m_Gear = 0, m_Front = 0, m_Rear = 0;
    std::vector<float> m_CalorieData;    // kept; the replay integrates its own calories
    int m_Count = 0;
    int m_Last = 0;    // index of the last sample
    int m_Cursor = 0;  // index of the sample at or before the replay time
    float m_ExtraKm = 0.0f;
    uint16_t m_Hr = 0, m_RpmValue = 0, m_WattsValue = 0;
    double m_CalorieSum = 0.0;
    int m_TimeOffset = 0; // ms added to the race time
    UserRecord m_UserRecord{};
    std::unique_ptr<User> m_User;

private:
    std::unique_ptr<perfSource> m_OwnedSource;
};
