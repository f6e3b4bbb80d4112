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
// The media are the generated ones (mediagen) in a temporary start folder; a landscape "bench"
// with plain pictures and plenty of trees (10 to 15 per 100 m) stands in when the generated "standard" has no scene
// description. Runs headless (SDL's offscreen driver when no video driver is chosen).

#include "course/_course.h"
#include "course/legmesh.h"
#include "foundation/globals.h"
#include "mediagen/media/media.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/landscape.h"
#include "scene/rider.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform::gfx;

namespace {

std::string plainDds(uint32_t colour, bool cone = false)
{
    const uint32_t size = 32;
    std::vector<uint32_t> header(32, 0);
    std::memcpy(header.data(), "DDS ", 4);
    header[1] = 124;
    header[2] = 0x1007;
    header[3] = size;
    header[4] = size;
    header[7] = 1;
    header[19] = 32;
    header[20] = 0x41;
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000;
    std::vector<uint32_t> pixels(size * size, colour);
    if (cone) {
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                if (std::abs(int(x) - 16) * 32 > int(y) * 14) {
                    pixels[y * size + x] = 0;
                }
            }
        }
    }
    std::string file(reinterpret_cast<const char*>(header.data()), 128);
    file.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    return file;
}

void write(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The stand-in landscape: every slot a plain picture, two tree kinds, 10 to 15 trees per 100 m.
void writeBenchLandscape(const std::string& data)
{
    const std::string folder = data + "/bench/";
    const struct {
        const char* name;
        uint32_t colour;
        bool cone;
    } pictures[] = {{"road.dds", 0xFF808080, false},  {"edge.dds", 0xFFE0E040, false},
                    {"grass.dds", 0xFF30A030, false}, {"block.dds", 0xFFFFFFFF, false},
                    {"tree.dds", 0xFF104010, true},   {"shadow.dds", 0x80000000, false},
                    {"ground.dds", 0xFFA06020, false}, {"back.dds", 0xFF6070A0, false}};
    for (const auto& p : pictures) {
        write(folder + p.name, plainDds(p.colour, p.cone));
    }
    write(folder + "scene.txt",
          "TEX_ROAD road.dds\nTEX_EDGE_1_L edge.dds\nTEX_EDGE_1_R edge.dds\nTEX_EDGE_2_L grass.dds\n"
          "TEX_EDGE_2_R grass.dds\nTEX_EDGE_3_L grass.dds\nTEX_EDGE_3_R grass.dds\nTEX_EDGE_4_L grass.dds\n"
          "TEX_EDGE_4_R grass.dds\nTEX_START block.dds\nTEX_FINISH block.dds\nTEX_OVERRUN road.dds\n"
          "TEX_TREE1 tree.dds\nTEX_TREE1_SHADOW shadow.dds\nTEX_TREE2 tree.dds\nTEX_TREE2_SHADOW shadow.dds\n"
          "TEX_FAR_GROUND ground.dds\nTEX_BACK_1 back.dds\nTEX_BACK_2 back.dds\nTEX_BACK_3 back.dds\n"
          "TEX_BACK_4 back.dds\nVAL_TREES_PER_100_MIN 10\nVAL_TREES_PER_100_MAX 15\n"
          "max_trees_per_section: 100\n"
          "4.0, 8.0, 0.0, 2.0, 0.0, 3.0, 0.2, 0.5, 0, 1, 0.3, 0.6\n"
          "3.0, 5.0, 0.0, 1.0, 0.0, 2.0, 0.2, 0.3, 0, 2, 0.2, 0.5\n"
          "0, 1\n");
}

// Four sides of six 800 m legs with grades and S-bends (the very first 700 m, so the road ends
// south of the start line), a level quarter turn after each, closed by the editor.
void buildLoop(_Course& course)
{
    g_metricUnits = true;
    course.Tidy();
    const float grades[] = {0.03f, -0.02f, 0.01f, -0.03f, 0.0f, 0.01f};
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < 6; ++i) {
            course.AddLeg(0);
            course.SetLastLegLength(side == 0 && i == 0 ? 700.0f : 800.0f);
            course.SetLastLegBend(i % 2 ? -10.0f : 10.0f);
            course.SetLastLegGrade(grades[i]);
        }
        course.AddLeg(0);
        course.SetLastLegLength(300.0f);
        course.SetLastLegBend(90.0f);
        course.SetLastLegGrade(0.0f);
    }
    course.CloseLoop(true, false);
}

struct Profile : RiderFigureSource {
    float GetHeight() const override { return 1.75f; }
    float GetWeight() const override { return 70.0f; }
    uint32_t GetColor() const override { return 0xFFE02020; }
    bool IsPacer() const override { return false; }
};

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

struct Ride {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Device> device;
    std::string folder;
    SceneContext scene;
    Clock clock;
    std::unique_ptr<_Course> course;
    std::unique_ptr<Landscape> landscape;
    Profile profile;
    std::unique_ptr<Rider> riders[2];
    Camera camera;
    std::string error;

    Ride()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = GlContext::create({});
        device = context ? Device::create(*context, 640, 480) : nullptr;
        char temp[] = "/tmp/course_scenery_XXXXXX";
        if (!device || !::mkdtemp(temp)) {
            error = "no OpenGL context or no temporary folder";
            return;
        }
        folder = temp;
        platform::sys::setCurrentFolder(folder);
        if (!mediagen::writeDataFolder(folder + "/Data", nullptr, &error)) {
            return;
        }
        const bool standard = platform::sys::fileExists(folder + "/Data/standard/scene.txt");
        if (!standard) {
            writeBenchLandscape(folder + "/Data");
        }
        D3DBase::InitDeviceObjectsAll(scene, device.get());
        D3DBase::RestoreDeviceObjectsAll(scene);
        scene.sortedTri = std::make_unique<SortedTri>(scene);
        course = std::make_unique<_Course>();
        clock.course = course.get();
        course->AttachScene(scene, &clock);
        if (!course->LoadScene(standard ? "standard" : "bench")) {
            error = "the landscape did not load";
            return;
        }
        landscape = std::make_unique<Landscape>(scene, course.get());
        buildLoop(*course);
        RiderFigureLook look;
        look.skinColors = {0x00BED9F5, 0x00A5BCF4, 0x007F9CC8, 0x00517299, 0x00384064, 0x007FC4E6};
        riders[0] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallgrn.sac", look);
        riders[1] = std::make_unique<Rider>(scene, &profile, ".\\Data\\Tallfem.sac", look);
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
        scene.sortedTri.reset();
        D3DBase::DeleteDeviceObjectsAll(scene);
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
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
