#pragma once
// The rider the ride benchmarks ride with: a simulated one at a steady speed once the race has
// started, standing in for the trainer.

#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadrixbase.h"
#include "ride/user.h"

#include <memory>

namespace benchsupport {

struct SteadyRider : KadrixBase {
    explicit SteadyRider(float metresPerSecond) : speed(metresPerSecond)
    {
        m_Source = own.get();
        GetDecoder()->m_Speed = speed / 0.44704f;
    }
    ~SteadyRider() override { m_Source = nullptr; }
    void Start() override
    {
        KadrixBase::Start();
        riding = true;
    }
    bool Step() override
    {
        Decoder& d = *GetDecoder();
        if (riding) {
            d.SetDistance(d.m_Meters + speed * float(m_TickMs) / 1000.0f);
        }
        d.m_Speed = speed / 0.44704f;
        d.m_SpeedFraction = d.m_Speed / 160.0f;
        return true;
    }
    float speed;
    bool riding = false;
    std::unique_ptr<User> user = std::make_unique<User>();
    std::unique_ptr<demoSource> own = std::make_unique<demoSource>(user.get(), 0);
};

} // namespace benchsupport
