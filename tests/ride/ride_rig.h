#pragma once
// One ergometer's ride model as the link builds it (gearing, brake controller, decoder), fed
// with data packets directly, faster than real time: the clock advances 5 ms per packet.

#include "heart_signal.h"
#include "platform/sys/clock.h"
#include "ride/bike.h"
#include "ride/dynavordecoder.h"
#include "ride/dynavorpacket.h"
#include "ride/physics.h"
#include "ride/user.h"
#include "support/tempdir.h"

#include <cmath>
#include <memory>
#include <vector>

struct RideRig {
    testsupport::TempDir dir;
    platform::sys::FakeClock clock{100000};
    platform::sys::ScopedClock scoped{clock};
    std::unique_ptr<Bike> bike;
    User user;
    std::unique_ptr<Physics> physics;
    std::unique_ptr<dynavorDecoder> decoder;

    // The brake's current follows the command, in the controller's scale.
    uint16_t brakeCount = 0;
    // Flywheel pulses and crank pulses of the cadence being ridden.
    double rpm = 0;
    double flywheelPhase = 0;
    double crankPhase = 0;
    std::vector<int> heart; // heart-rate signal, repeated
    size_t heartPos = 0;
    uint8_t keys = 0;

    RideRig()
    {
        dir.write("bike.ini", "[options]\nuse default gears=true\n"); // 93 gear inches
        bike = std::make_unique<Bike>(0);
        physics = std::make_unique<Physics>(bike.get(), user.GetWeightLb(), user.GetDragFactor());
        physics->Pause();
        decoder = std::make_unique<dynavorDecoder>(bike.get(), physics.get(), nullptr, &user, 0);
    }

    // What the link's start does.
    void start()
    {
        decoder->m_Running = true;
        decoder->m_Paused = false;
        physics->StartClock();
        decoder->StartPacketCount();
        physics->m_Paused = false;
    }

    // The flywheel period in the ergometer's ticks for the cadence, as the trainer measures it.
    uint32_t periodFor(double cadence) const
    {
        return static_cast<uint32_t>(std::lround(bike->GetGearCadenceFactor() / cadence));
    }

    // One data packet of the steady ride, with the brake current following the last command.
    DynavorPacket nextPacket()
    {
        DynavorDataFields f;
        if (rpm > 0) {
            uint32_t period = periodFor(rpm);
            double ticksPerPacket = 0.005 / 2.17008002e-6;
            flywheelPhase += ticksPerPacket;
            if (flywheelPhase >= period) {
                flywheelPhase -= period;
                f.flywheelPeriod = period;
            }
            crankPhase += rpm / 60.0 * 0.005;
            if (crankPhase >= 1.0) {
                crankPhase -= 1.0;
                f.crankPulse = true;
            }
        }
        f.brakeCount = brakeCount;
        f.voltsCount = 700;
        if (!heart.empty()) {
            f.hrSignal = static_cast<uint16_t>(heart[heartPos]);
            heartPos = (heartPos + 1) % heart.size();
        }
        f.keys = keys;
        return makeDataPacket(f);
    }

    void feed(const DynavorPacket& p)
    {
        decoder->Decode(p, 0);
        clock.advance(5);
    }

    void ride(int packets)
    {
        for (int i = 0; i < packets; ++i) {
            feed(nextPacket());
            brakeCount = physics->m_Command;
        }
    }
};
