#pragma once
// Two simulated riders that need no ergometer. KadPacer rides at a constant power the user sets
// (the "Pacer" opponent): a small road-load model turns the power, the rider's weight, the grade
// and the wind into a speed. KadDemo rides at a speed the user raises and lowers with the mouse;
// the ride swaps it into rider slot 0 to show the program without a trainer. Both slow down over
// the last 40 m of a course that is not a loop and stop 10 m before its end.

#include "foundation/filters.h"
#include "ride/kadrixbase.h"
#include "ride/user.h"

#include <memory>

class RiderClicks;
class RiderCourse;
class demoSource;

// The physical record a simulated rider hands its source, made from its profile: weight in pounds
// and in kilograms (pounds x kgPerPound), the heart-rate limits, aerodynamic drag 8 and tyre drag
// 0.006.
UserRecord simulatedUserRecord(const RiderData& profile, double kgPerPound);

// The source of a simulated rider on its User, with the drag of the road model (8 and 0.006).
std::unique_ptr<demoSource> makeSimulatedSource(User* user);

// The speed reduction of the simulated riders near the end of a course that is not a loop: over
// the last 40 m the speed fraction falls, and from 10 m before the end it is 0. No course: no
// change.
void slowNearCourseEnd(const RiderCourse* course, float& speedFraction, float metres, uint32_t tickMs);

class KadPacer : public KadrixBase {
public:
    static constexpr int kMaxWatts = 3000;

    // course: the course ridden (null: none). The application object is not used.
    explicit KadPacer(const RiderCourse* course = nullptr, RiderClicks* app = nullptr);
    ~KadPacer() override;

    void Reset() override;
    const char* GetSpriteName() override { return m_SpriteName; }
    float GetPedalStep() override;
    bool IsPacer() override { return true; }
    void FinishIfRunning(int lapCount, int* lapTimes) override;
    void Adjust(bool up) override;
    void SyncFrom(KadrixBase* other) override;
    bool Step() override;
    virtual void Clear();
    virtual void SetTargetWatts(float watts);
    virtual const char* GetImageName() { return "<default>"; }

    // The speed fraction the model gives for the power this tick; 0 until the decoder runs.
    float SpeedModel(float watts);

    float m_SpeedState = 0.0f; // mph
    float m_TargetWatts = 0.0f;
    // After the finish: the power latched there, falling by 100 W a second, and a speed fraction
    // falling by 10 km/h a second. Neither moves the pacer, which rides on at its target power.
    float m_RunOutWatts = 0.0f;
    float m_RunOutFraction = 0.0f;
    bool m_RunOut = false;
    UserRecord m_UserRecord{};
    std::unique_ptr<User> m_User;
    std::unique_ptr<RepeatGate> m_AdjustGate;

private:
    std::unique_ptr<demoSource> m_OwnedSource;
};

class KadDemo : public KadrixBase {
public:
    static constexpr float kMaxSpeed = 40.0f; // mph

    // course: the course ridden (null: none); app: the clicks that set the speed.
    KadDemo(const RiderCourse* course, RiderClicks* app);
    ~KadDemo() override;

    void Start() override;
    bool Step() override;
    virtual int GetFullScale() { return 100; }
    virtual void ClearDistance();

    RiderClicks* m_App;
    std::unique_ptr<LPFilter> m_RpmFilter;
    UserRecord m_UserRecord{};
    std::unique_ptr<User> m_User;

private:
    std::unique_ptr<demoSource> m_OwnedSource;
};
