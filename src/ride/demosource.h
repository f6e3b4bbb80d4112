#pragma once
// The simulated data sources of the riders without an ergometer. The ride, the data bar and the
// race logic read every rider's values from its Decoder, so these riders have one too:
//   - demoSource with demoDecoder serves the demo rider and both pacers: the rider sets the speed
//     (and for the pacer the power) and the distance; the decoder derives power, heart rate and
//     cadence from the speed and keeps averages, peaks and calories;
//   - perfSource with perfDecoder serves the replay of a stored performance: the rider copies the
//     recorded values in; the decoder keeps their averages, peaks and calories.
// The riders step the decoders themselves once per tick (Step, StepWatts). The source's own
// update is used only by the ride message box, which polls rider slot 0 while it waits.

#include "ride/datasource.h"
#include "ride/decoder.h"

#include <cstdint>
#include <memory>
#include <optional>

class User;

// The statistics both simulated decoders keep, and their calorie count.
class SimulatedDecoder : public Decoder {
public:
    explicit SimulatedDecoder(User* user);
    void Reset() override;
    // Calorie counting is on from construction.
    void SetCalorieCounting(bool on) { m_CountCalories = on; }

protected:
    // The running sums, averages and peaks of speed, power, cadence, heart rate and HeartIndex.
    void AddSample();
    // Calories at 25 % efficiency from the power over the step time, while pedalling.
    void CountCalories();

    double m_CalorieJoules = 0.0;
    bool m_CountCalories = true;
    // Running sums and their count (the base decoder keeps its own for the ergometer's packets).
    double m_SpeedSum = 0, m_WattsSum = 0, m_RpmSum = 0, m_CrankRpmSum = 0, m_HeartRateSum = 0, m_HeartIndexSum = 0;
    double m_TorqlineSum = 0, m_TorqlineLeftSum = 0, m_TorqlineRightSum = 0;
    double m_SplitLeftSum = 0, m_SplitRightSum = 0, m_AtaLeftSum = 0, m_AtaRightSum = 0;
    uint32_t m_SampleCount = 0;
};

class demoDecoder : public SimulatedDecoder {
public:
    explicit demoDecoder(User* user) : SimulatedDecoder(user) {}
    // One simulated sample at the decoder's speed (mph): power 5 x v, heart rate 4.33 x v,
    // cadence 3.73 x v; nothing while not running, paused or finished.
    void Step() override;
    // The same at the given power.
    void StepWatts(float watts) override;

private:
    void Simulate(std::optional<float> watts);
};

class perfDecoder : public SimulatedDecoder {
public:
    explicit perfDecoder(User* user) : SimulatedDecoder(user) {}
    // The statistics of the values the replay rider put in.
    void Step() override;
};

class demoSource : public dataSource {
public:
    static constexpr int kKind = 12;

    // The User is the rider's and stays theirs. The extra value is kept 0 by every caller.
    demoSource(User* user, int extra);
    ~demoSource() override;

    void start() override;
    void reset() override;
    // Advances the decoder by the time since the last advancing update: 0 when it did, 1 when no
    // time passed or the course was completed.
    int update(int arg) override;
    void pause() override;
    void resume() override;
    // Page Up and Up speed up, Page Down and Down slow down (no caller).
    void onKey(int virtualKey) override;

    uint32_t GetStartTime() const { return m_RideStartTime; }

    User* m_User;
    uint32_t m_Now;
    uint32_t m_LastUpdate;
    uint32_t m_Elapsed = 0;
    uint32_t m_RideStartTime = 0; // multimedia time of start; 0 before
    float m_SavedSpeed = 0.0f;
    bool m_Paused = false;

private:
    std::unique_ptr<demoDecoder> m_Owned;
};

class perfSource : public dataSource {
public:
    static constexpr int kKind = 7;

    explicit perfSource(User* user);
    ~perfSource() override;

    void start() override;
    void reset() override;

    User* m_User;

private:
    std::unique_ptr<perfDecoder> m_Owned;
};
