#pragma once
// The delayed pacer: a simulated rider that shadows the rider in slot 0 (the leader). It copies
// the leader's speed while the leader starts; whenever the leader has changed pace and settled, it
// waits a set delay and then closes the gap, 2 mph faster until it has caught up when it fell
// behind, 2 mph slower until it has dropped back when it got ahead. The leader's filtered
// acceleration tells what the leader is doing. With the "clone" setting of "kdp.ini" it simply
// copies the leader.

#include "foundation/filters.h"
#include "ride/kadrixbase.h"
#include "ride/user.h"

#include <memory>

class demoSource;

enum PacerState : int {
    PRESTART = 0, // before the leader moves
    STARTING = 1, // the leader starts; the pacer copies its speed
    STEADY = 2,   // the leader holds its pace; so does the pacer
    ACCEL = 3,    // the leader speeds up; the pacer catches up at leader speed + offset
    DECEL = 4,    // the leader slows; the pacer drops back at leader speed - offset
    WTA = 5,      // waiting for the delay, then catching up
    WTD = 6,      // waiting for the delay, then dropping back
};

class KadDelayPacer : public KadrixBase {
public:
    // leader: the ride's rider-slot-0 pointer, read on every tick.
    KadDelayPacer(KadrixBase** leader, float delaySeconds);
    ~KadDelayPacer() override;

    void SetDelay(float seconds);

    void Reset() override;
    const char* GetSpriteName() override { return m_SpriteName; }
    const char* GetSubStateName() override;
    const char* GetStateName() override;
    float GetAcceleration() override { return m_LeaderAccel; }
    float GetPedalStep() override { return m_LeaderStep; }
    bool IsPacer() override { return true; }
    bool IsDelayPacer() override { return true; }
    void SyncFrom(KadrixBase*) override {}
    bool Step() override;
    virtual void ClearDistance();
    virtual const char* GetImageName() { return "<default>"; }

    bool m_Clone = false;
    UserRecord m_UserRecord{};
    std::unique_ptr<User> m_User;
    KadrixBase** m_Leader;
    float m_LeaderStep = 0.0f;
    int m_DelayMs = 0;
    float m_LeaderAccel = 0.0f; // m/s²
    float m_Offset = 0.0f;      // mph
    uint32_t m_Due = 0;
    PacerState m_LeaderState = PRESTART;
    PacerState m_Action = PRESTART;
    uint32_t m_LastCheck = 0;
    std::unique_ptr<LPFilter> m_AccelFilter;
    // The leader's speed (m/s) of the previous tick. Reset leaves it: the first tick of a ride
    // measures the leader's acceleration from the end of the ride before.
    float m_PrevLeaderSpeed = 0.0f;

private:
    // What the pacer does while the leader rides steadily.
    void FollowSteadyLeader(float& speed, float leaderSpeed, float own, float leader, uint32_t now);

    std::unique_ptr<demoSource> m_OwnedSource;
};
