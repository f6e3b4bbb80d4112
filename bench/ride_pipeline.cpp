// Data packets decoded per second on one core: the ergometer decoder with its brake controller,
// pedal-stroke analysis and heart-rate detection, on a steady ride of 100 rpm with a 120 per
// minute heart-rate waveform and crank pulses. The ergometer sends 200 packets a second, so
// 1,000,000 a second is 5000 times real time.

#include "platform/sys/files.h"
#include "ride/bike.h"
#include "ride/dynavordecoder.h"
#include "ride/dynavorpacket.h"
#include "ride/physics.h"
#include "ride/user.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Builds a minute of packets (12000) of the steady ride.
std::vector<DynavorPacket> steadyRide(double gearCadenceFactor)
{
    std::vector<DynavorPacket> packets;
    const double rpm = 100;
    const uint32_t period = static_cast<uint32_t>(std::lround(gearCadenceFactor / rpm));
    const double ticksPerPacket = 0.005 / 2.17008002e-6;
    double flywheel = 0, crank = 0;
    for (int i = 0; i < 200 * 60; ++i) {
        DynavorDataFields f;
        flywheel += ticksPerPacket;
        if (flywheel >= period) {
            flywheel -= period;
            f.flywheelPeriod = period;
        }
        crank += rpm / 60.0 * 0.005;
        if (crank >= 1) {
            crank -= 1;
            f.crankPulse = true;
        }
        f.hrSignal = (i % 100) < 25 ? 400 : 600; // a dip every 0.5 s
        f.brakeCount = 468;
        f.voltsCount = 700;
        packets.push_back(makeDataPacket(f));
    }
    return packets;
}

void BM_DecodeDataPackets(benchmark::State& state)
{
    // The decoder, the controller and the gearing keep their settings and logs in the current
    // folder: a scratch one.
    char pattern[] = "/tmp/ride_pipeline.XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) {
        state.SkipWithError("no scratch folder");
        return;
    }
    {
        platform::sys::ScopedCurrentFolder current(folder);
        Bike bike(0);
        User user;
        Physics physics(&bike, user.GetWeightLb(), user.GetDragFactor());
        dynavorDecoder decoder(&bike, &physics, nullptr, &user, 0);
        decoder.m_Running = true;
        physics.StartClock();
        physics.m_Paused = false;
        std::vector<DynavorPacket> packets = steadyRide(bike.GetGearCadenceFactor());

        size_t next = 0;
        for (auto _ : state) {
            decoder.Decode(packets[next], 0);
            if (++next == packets.size())
                next = 0;
        }
        benchmark::DoNotOptimize(decoder.m_Watts);
        state.SetItemsProcessed(state.iterations());
        state.counters["times_real_time"] =
            benchmark::Counter(static_cast<double>(state.iterations()) / 200.0, benchmark::Counter::kIsRate);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DecodeDataPackets);

} // namespace
