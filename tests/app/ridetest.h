#pragma once
// What the ride's tests share: a rider that rides at a set speed once started, and courses built
// the way the editor builds them.

#include "course/_course.h"
#include "foundation/globals.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadrixbase.h"
#include "ride/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ridetest {

// A rider on a simulated source. Once started it rides at `speed` m/s (not while its source is
// paused); the test may also put values into its decoder directly.
struct SteadyRider : KadrixBase {
    explicit SteadyRider(float metresPerSecond = 0.0f, bool real = false) : real(real)
    {
        user = std::make_unique<User>();
        own = std::make_unique<demoSource>(user.get(), 0);
        m_Source = own.get();
        SetSpeed(metresPerSecond);
    }
    ~SteadyRider() override { m_Source = nullptr; }

    bool IsSimulated() override { return !real; }
    bool IsRealTrainer() override { return real; }
    bool IsValid() override { return valid; }
    void Start() override
    {
        KadrixBase::Start();
        riding = true;
    }
    void Reset() override
    {
        riding = false;
        KadrixBase::Reset();
        SetSpeed(speed);
    }
    bool Step() override
    {
        Decoder& d = *GetDecoder();
        if (riding && !d.m_Paused) {
            d.SetDistance(d.m_Meters + speed * float(m_TickMs) / 1000.0f);
        }
        return true;
    }
    void SetSpeed(float metresPerSecond)
    {
        speed = metresPerSecond;
        Decoder& d = *GetDecoder();
        d.m_Speed = metresPerSecond / 0.44704f;
        d.m_SpeedFraction = d.m_Speed / 160.0f;
    }
    Decoder& dec() { return *GetDecoder(); }
    // The lap times the ride hands over when the rider finishes (laps 1 .. lapCount).
    void Finish(int lapCount, int* lapTimes) override
    {
        finishedLaps.clear();
        if (lapTimes) {
            finishedLaps.assign(lapTimes + 1, lapTimes + 1 + std::max(lapCount, 0));
        }
        KadrixBase::Finish(lapCount, lapTimes);
    }

    float speed = 0.0f;
    bool real = false;
    bool valid = true;
    bool riding = false;
    std::vector<int> finishedLaps;
    std::unique_ptr<User> user;
    std::unique_ptr<demoSource> own;
};

// Straight legs of these lengths after the lead-in, and a finish.
inline void buildStraight(_Course& course, std::initializer_list<float> lengths, bool finish = true)
{
    g_metricUnits = true;
    course.Clear();
    course.Tidy();
    for (float length : lengths) {
        ASSERT_TRUE(course.AddLeg(0));
        course.SetLastLegLength(length);
    }
    if (finish) {
        ASSERT_TRUE(course.AddFinish());
    }
}

// A loop: four sides of `side` metres joined by quarter turns (the first side shorter, so the
// road ends short of the start line), closed as the editor closes it.
inline void buildLoop(_Course& course, float side, int laps)
{
    g_metricUnits = true;
    course.Clear();
    course.Tidy();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(course.AddLeg(0));
        course.SetLastLegLength(i == 0 ? side - 80.0f : side);
        ASSERT_TRUE(course.AddLeg(1));
        course.SetLastLegLength(60.0f);
        course.SetLastLegBend(90.0f);
    }
    ASSERT_TRUE(course.CloseLoop(true, false));
    ASSERT_TRUE(course.IsClosed());
    course.SetLaps(laps);
}

} // namespace ridetest
