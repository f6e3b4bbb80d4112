// The ride as the program runs it, one frame at a time: the state's logic tick (riders stepped,
// placed on the road with lanes and drafting, cameras moved) and its drawing (the 3D view with
// the landscape, the course's legs, trees and terrain, two rider figures and the transparent
// queue; the clock, names and data bar; the profile strip with its markers; the fader), on a
// 20.4 km closed loop at 640x480 on llvmpipe, one pixel read back at the end of each frame:
//
//   BM_RideStateFrame/0   one view (the chase camera behind the rider behind)
//   BM_RideStateFrame/1   split view, one 3D view per rider side by side
//
// The first rider is a simulated one at 12 m/s standing in for the trainer; the opponent is the
// constant-power pacer at 250 W. The media are the generated ones (mediagen) in a temporary start
// folder. Runs headless (SDL's offscreen driver when no video driver is chosen).

#include "app/pacourse.h"
#include "course/_course.h"
#include "mediagen/media/media.h"
#include "platform/sys/files.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadrixbase.h"
#include "ride/user.h"
#include "support/fakeapp.h"

#include "loopcourse.h"
#include "steadyrider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using benchsupport::SteadyRider;


struct RideBench {
    std::string folder;
    std::unique_ptr<platform::sys::ScopedCurrentFolder> current;
    std::unique_ptr<testsupport::FakeApp> app;
    std::unique_ptr<SteadyRider> rider;
    std::unique_ptr<PACourse, RefRelease> ride;
    std::string error;

    explicit RideBench(bool split)
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        char temp[] = "/tmp/ride_state_frame_XXXXXX";
        if (!::mkdtemp(temp)) {
            error = "no temporary folder";
            return;
        }
        folder = temp;
        current = std::make_unique<platform::sys::ScopedCurrentFolder>(folder);
        if (!mediagen::writeDataFolder(folder + "/Data")) {
            error = "cannot write the media";
            return;
        }
        app = std::make_unique<testsupport::FakeApp>();
        if (!app->AttachDevice(640, 480)) {
            error = "no OpenGL";
            return;
        }
        DisplayPrefs& p = app->prefs;
        std::snprintf(p.Landscape, sizeof p.Landscape, "%s", "standard");
        p.Opponent = DisplayPrefs::OPPONENT_PACER;
        p.pacer_watts = 250;
        p.Bar = p.NameOn = p.Distance = p.Lead = p.Speed = p.Watts = p.Pulse = p.Rpm = p.Calories = p.Grade = true;
        p.Wind = true;
        p.Profile = DisplayPrefs::PROFILE_BOTTOM;
        p.Display_Signs = true;
        p.riders[0].SetName("Rider");
        rider = std::make_unique<SteadyRider>(12.0f);
        app->trainers[0] = rider.get();
        benchsupport::buildLoop(app->Course());
        ride.reset(new PACourse(app->services));
        if (!ride->Init() || !ride->Enter()) {
            error = "the ride did not start";
            return;
        }
        if (split) {
            // F splits the screen between the rider and the pacer.
            app->PressKey('F');
            app->Tick(*ride);
        }
        app->Frame(*ride);
        ride->StartCountdown();
        for (int n = 0; n < 200 && ride->View().state != RACE_RUNNING; ++n) {
            app->Tick(*ride);
            app->Frame(*ride);
        }
    }
    ~RideBench()
    {
        ride.reset();
        app.reset();
        current.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_RideStateFrame(benchmark::State& state)
{
    RideBench bench(state.range(0) != 0);
    if (!bench.error.empty()) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    testsupport::FakeApp& app = *bench.app;
    PACourse& ride = *bench.ride;
    for (auto _ : state) {
        app.Tick(ride);
        app.Frame(ride);
        benchmark::DoNotOptimize(app.device->readPixel(320, 240));
    }
    state.counters["metres_ridden"] = ride.View().slots[0].m_Distance;
    state.counters["views"] = double(int(ride.View().slots[0].m_Show3D) + int(ride.View().slots[1].m_Show3D));
    state.counters["bar_points"] = double(ride.Bar().points);
}
BENCHMARK(BM_RideStateFrame)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMillisecond);

} // namespace
