// The course in 3D on a 20 km closed loop (four sides of straights with gentle S-bends and
// grades of -3 to +3 %, joined by quarter turns, closed by the editor):
//
//   BM_BuildScenery20km   the scenery build before a ride: every leg's end rows and wide bands,
//                         the terrain grid, the boundary of the road area walked through it, the
//                         ground patches tessellated, filled out and smoothed, and the signs.
//                         The progress bar's phases time where it goes (the frames themselves are
//                         not drawn): "bands_ms" legs and bands up to 0.6 of the bar, "boundary_ms"
//                         the road edges to 0.62, "walk_ms" the boundary through the grid to 0.7,
//                         "tessellate_ms" the patches to 0.85, "fill_ms" and "smooth_ms" the rest.
//   BM_RideFrame          one 640x480 ride frame as the application draws it (landscape, the course
//                         node with its legs, trees and terrain, two rider figures, the transparent
//                         queue, one pixel read back), the camera riding the loop 10 m a frame from
//                         end to end; counters: the leg meshes and terrain buffers held (mean and
//                         most) and the trees standing on the legs held.
//
// The media are the generated ones (mediagen) in a temporary start folder, the landscape the
// generated "standard".

#include "course/_course.h"
#include "course/legmesh.h"
#include "foundation/globals.h"
#include "platform/gfx/device.h"
#include "platform/sys/clock.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/landscape.h"
#include "scene/rider.h"

#include "benchscene.h"
#include "loopcourse.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace platform::gfx;

namespace {

// The progress frames, not drawn: when each whole percent of the bar was reached.
struct Clock : CourseHost {
    const _Course* course = nullptr;
    std::vector<std::pair<double, double>> marks; // fraction, seconds
    std::chrono::steady_clock::time_point start;
    bool DisplaySigns() const override { return true; }
    bool BeginFrame() override
    {
        marks.push_back({course->ProgressFraction(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
        return false;
    }
    bool EndFrame() override { return false; }
    // Seconds from the start to the first mark at or past the fraction (the last mark's time when
    // the bar never got there).
    double reached(double fraction) const
    {
        for (const auto& [f, t] : marks) {
            if (f >= fraction - 1e-6) {
                return t;
            }
        }
        return marks.empty() ? 0.0 : marks.back().second;
    }
};

struct Ride : benchsupport::BenchScene {
    Clock clock;
    std::unique_ptr<_Course> course;
    std::unique_ptr<Landscape> landscape;
    benchsupport::BenchProfile profile;
    std::unique_ptr<Rider> riders[2];
    Camera camera;

    Ride() : BenchScene("course_scenery")
    {
        if (!error.empty()) {
            return;
        }
        course = std::make_unique<_Course>();
        clock.course = course.get();
        course->AttachScene(scene, &clock);
        if (!course->LoadScene("standard")) {
            error = "the landscape did not load";
            return;
        }
        landscape = std::make_unique<Landscape>(scene, course.get());
        benchsupport::buildLoop(*course);
        benchsupport::makeRiders(scene, profile, riders);
        Sprite::SetFadeDistances(scene, 250, 300);
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        D3DBase::RestorePending(scene);
    }

    ~Ride()
    {
        for (auto& r : riders) {
            r.reset();
        }
        landscape.reset();
        course.reset();
    }
};

Ride& ride()
{
    static Ride r; // lives to the end of the process, like the GL context it draws with
    return r;
}

void BM_BuildScenery20km(benchmark::State& state)
{
    Ride& r = ride();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    if (r.course->GetLength() < 19000.0f || !r.course->IsClosed()) {
        state.SkipWithError("the loop is not a closed 20 km course");
        return;
    }
    for (auto _ : state) {
        r.clock.marks.clear();
        r.clock.start = std::chrono::steady_clock::now();
        r.course->BuildScenery();
    }
    const Clock& c = r.clock;
    state.counters["legs"] = double(r.course->LegCount());
    state.counters["length_m"] = double(r.course->GetLength());
    state.counters["cell_m"] = double(r.course->PatchSize());
    state.counters["cells"] = double(r.course->GridColumns() * r.course->GridRows());
    int patches = 0;
    for (int row = 0; row < r.course->GridRows(); ++row) {
        for (int column = 0; column < r.course->GridColumns(); ++column) {
            patches += r.course->PatchAt(column, row) != nullptr;
        }
    }
    state.counters["patches"] = double(patches);
    state.counters["bands_ms"] = 1000.0 * c.reached(0.6);
    state.counters["boundary_ms"] = 1000.0 * (c.reached(0.62) - c.reached(0.6));
    state.counters["walk_ms"] = 1000.0 * (c.reached(0.7) - c.reached(0.62));
    state.counters["tessellate_ms"] = 1000.0 * (c.reached(0.85) - c.reached(0.7));
    state.counters["fill_ms"] = 1000.0 * (c.reached(0.98) - c.reached(0.85));
    state.counters["smooth_ms"] = 1000.0 * (c.marks.empty() ? 0.0 : c.marks.back().second - c.reached(0.98));
}
BENCHMARK(BM_BuildScenery20km)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RideFrame(benchmark::State& state)
{
    Ride& r = ride();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    r.course->BuildScenery();
    r.course->Node()->Show();
    Device& d = *r.device;
    const float length = r.course->GetLength();
    const int frames = int(length / 10.0f);
    double meshes = 0, buffers = 0, trees = 0;
    int mostMeshes = 0, mostBuffers = 0, n = 0;
    for (auto _ : state) {
        const float distance = float(n % frames) * 10.0f;
        CoursePosition eye, at, a, b;
        r.course->PositionAt(distance, 2, eye);
        r.course->PositionAt(distance + 10.0f, 3, at);
        r.course->PositionAt(distance + 4.0f, 0, a);
        r.course->PositionAt(distance + 7.0f, 1, b);
        r.camera.LookAt(eye.point + Vector3{0.0f, 1.3f, 0.0f}, at.point + Vector3{0.0f, 1.0f, 0.0f});
        r.riders[0]->SetPosition(a.point - a.side * 0.5f);
        r.riders[1]->SetPosition(b.point + b.side * 0.6f);
        for (auto& rider : r.riders) {
            rider->AdvancePedalPhase(0.9f);
        }
        D3DBase::FrameMoveAll(r.scene, 33, 0);
        D3DBase::BeginFrame(r.scene);
        D3DBase::RestorePending(r.scene);
        r.scene.sortedTri->Clear();
        d.clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f);
        d.beginScene();
        ApplyDefaultRenderStates(d);
        r.camera.Apply(d);
        D3DBase::RenderAll(r.scene, &r.camera, 0);
        d.endScene();
        benchmark::DoNotOptimize(d.readPixel(320, 240));

        state.PauseTiming();
        int held = 0, standing = 0;
        for (CourseLeg* leg = r.course->FirstLeg(); leg; leg = r.course->NextLeg(leg)) {
            if (leg->HasRoadMesh()) {
                ++held;
                for (const auto& tree : legMeshOf(*leg)->trees) {
                    standing += tree != nullptr;
                }
            }
        }
        int resident = 0;
        for (auto* node = r.scene.residentPatches.firstNode(); node; node = node->nextNode()) {
            ++resident;
        }
        meshes += held;
        buffers += resident;
        trees += standing;
        mostMeshes = std::max(mostMeshes, held);
        mostBuffers = std::max(mostBuffers, resident);
        ++n;
        state.ResumeTiming();
    }
    state.counters["frames"] = double(n);
    state.counters["leg_meshes_mean"] = meshes / double(n);
    state.counters["leg_meshes_most"] = double(mostMeshes);
    state.counters["terrain_buffers_mean"] = buffers / double(n);
    state.counters["terrain_buffers_most"] = double(mostBuffers);
    state.counters["trees_held_mean"] = trees / double(n);
    state.counters["legs"] = double(r.course->LegCount());
}
BENCHMARK(BM_RideFrame)->Iterations(2000)->Unit(benchmark::kMillisecond);

} // namespace
