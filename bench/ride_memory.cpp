// The memory a long ride takes: a two-rider ride of two hours of race time, run in process on the
// fake clock as the program runs it (the ride state's logic tick every 33 ms; a frame drawn every
// ten seconds, so that the legs' meshes and the terrain come and go as the riders move on), with the heap measured (mallinfo2) at the start of the race, after one hour and after
// two. Reported against the bytes the ride records (each sample of each rider: the 48-byte
// sample, its gear entry and its calorie total):
//
//   in_use_*      bytes the heap hands out (arena blocks in use and mapped blocks)
//   mapped_*      bytes the heap holds from the system (the arena and the mapped blocks)
//   recorded_*    bytes recorded by the two riders
//   mapped_growth_per_recorded   the growth of the mapped bytes over the two hours divided by the
//                 bytes recorded over them (goal: at most 1.2)
//
// The first rider is a simulated one at 12 m/s standing in for the trainer; the opponent is the
// constant-power pacer at 250 W; the course is the 20.4 km loop of ten laps, so that neither
// finishes. Runs headless (SDL's offscreen driver when no video driver is chosen).

#include "app/pacourse.h"
#include "course/_course.h"
#include "mediagen/media/media.h"
#include "platform/sys/files.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadrixbase.h"
#include "ride/perfpoint.h"
#include "ride/user.h"
#include "support/fakeapp.h"

#include "loopcourse.h"
#include "steadyrider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using benchsupport::SteadyRider;

struct Heap {
    double inUse = 0;
    double mapped = 0;
};

Heap measureHeap()
{
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd), double(m.arena + m.hblkhd)};
}

constexpr double kSampleBytes = PerfPoint::kSize + sizeof(uint32_t) + sizeof(float);
constexpr double kMB = 1024.0 * 1024.0;

void BM_TwoHourRideMemory(benchmark::State& state)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char temp[] = "/tmp/ride_memory_XXXXXX";
    if (!::mkdtemp(temp)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = temp;
    {
        platform::sys::ScopedCurrentFolder current(folder);
        if (!mediagen::writeDataFolder(folder + "/Data")) {
            state.SkipWithError("cannot write the media");
            return;
        }
        testsupport::FakeApp app;
        if (!app.AttachDevice(640, 480)) {
            state.SkipWithError("no OpenGL");
            return;
        }
        DisplayPrefs& p = app.prefs;
        std::snprintf(p.Landscape, sizeof p.Landscape, "%s", "standard");
        p.Opponent = DisplayPrefs::OPPONENT_PACER;
        p.pacer_watts = 250;
        p.Bar = p.NameOn = p.Distance = p.Lead = p.Speed = p.Watts = p.Pulse = p.Rpm = p.Calories = p.Grade = true;
        p.Profile = DisplayPrefs::PROFILE_BOTTOM;
        p.riders[0].SetName("Rider");
        SteadyRider rider(12.0f);
        app.trainers[0] = &rider;
        benchsupport::buildLoop(app.Course());
        app.Course().SetLaps(10);
        std::unique_ptr<PACourse, RefRelease> ride(new PACourse(app.services));
        if (!ride->Init() || !ride->Enter()) {
            state.SkipWithError("the ride did not start");
            return;
        }
        app.Frame(*ride);
        ride->StartCountdown();
        for (int n = 0; n < 200 && ride->View().state != RACE_RUNNING; ++n) {
            app.Tick(*ride);
            app.Frame(*ride);
        }
        if (ride->View().state != RACE_RUNNING) {
            state.SkipWithError("the race did not start");
            return;
        }
        auto samples = [&] {
            double count = 0;
            const RaceView race = ride->View();
            for (int i = 0; i < 2; ++i) {
                const RiderSlot& slot = race.slots[i];
                std::vector<PerfPoint> points;
                if (slot.m_Rider && slot.m_Rider->ExportPerfPoints(points)) {
                    count += double(points.size());
                }
            }
            return count;
        };
        const int ticksPerHour = 3600 * 1000 / 33;
        Heap start, hour, end;
        double samplesStart = 0, samplesHour = 0, samplesEnd = 0;
        for (auto _ : state) {
            malloc_trim(0);
            start = measureHeap();
            samplesStart = samples();
            for (int hourNumber = 0; hourNumber < 2; ++hourNumber) {
                for (int n = 0; n < ticksPerHour; ++n) {
                    app.Tick(*ride);
                    if (n % 300 == 0) {
                        app.Frame(*ride);
                    }
                }
                if (hourNumber == 0) {
                    hour = measureHeap();
                    samplesHour = samples();
                }
            }
            end = measureHeap();
            samplesEnd = samples();
        }
        if (ride->View().state != RACE_RUNNING) {
            state.SkipWithError("the race ended before two hours");
        }
        const double recorded = (samplesEnd - samplesStart) * kSampleBytes;
        state.counters["in_use_start_MB"] = start.inUse / kMB;
        state.counters["mapped_start_MB"] = start.mapped / kMB;
        state.counters["in_use_growth_1h_MB"] = (hour.inUse - start.inUse) / kMB;
        state.counters["mapped_growth_1h_MB"] = (hour.mapped - start.mapped) / kMB;
        state.counters["in_use_growth_2h_MB"] = (end.inUse - start.inUse) / kMB;
        state.counters["mapped_growth_2h_MB"] = (end.mapped - start.mapped) / kMB;
        state.counters["recorded_1h_MB"] = (samplesHour - samplesStart) * kSampleBytes / kMB;
        state.counters["recorded_2h_MB"] = recorded / kMB;
        state.counters["mapped_growth_per_recorded"] = recorded > 0 ? (end.mapped - start.mapped) / recorded : 0;
        state.counters["in_use_growth_per_recorded"] = recorded > 0 ? (end.inUse - start.inUse) / recorded : 0;
        state.counters["metres_ridden"] = ride->View().slots[0].m_Distance;
        ride.reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TwoHourRideMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
