// Drawing the course profile strip of a ride for 1000 frames at 640x480: the gradient band, the
// silhouette of a 20 km course built with the editor's operations, the length text and two rider
// markers moving along it, each frame inside its own scene, as the ride screen draws it. Ends with
// a read-back of one pixel, so the time covers the rendering itself. Runs headless (SDL's
// offscreen driver when no video driver is chosen).

#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/ini.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/files.h"
#include "scene/d3dbase.h"
#include "scene/profile.h"
#include "scene/scenecontext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

using namespace platform::gfx;

namespace {

// The course as the strip asks for it.
class StripCourse : public ProfileCourse {
public:
    explicit StripCourse(_Course& course) : m_course(course) {}
    float GetLength() const override { return m_course.GetLength(); }
    int GetLaps() const override { return m_course.GetLaps(); }
    bool IsClosed() const override { return m_course.IsClosed(); }
    float GetLapFraction(float distance) const override { return m_course.GetLapFraction(distance); }
    float ProfileHeightAt(float distance) override
    {
        CoursePosition at;
        m_course.PositionAt(distance, 0, at);
        return at.point.y;
    }

private:
    _Course& m_course;
};

// Forty 500 m straights climbing and falling by turns, with a bend after every fourth.
void buildRollingCourse(_Course& course)
{
    g_metricUnits = true;
    course.Tidy();
    for (int i = 0; i < 40; ++i) {
        course.AddLeg(0);
        course.SetLastLegLength(500.0f);
        course.SetLastLegGrade(0.06f * std::sin(float(i) * 0.7f));
        if (i % 4 == 3) {
            course.AddLeg(1);
        }
    }
    course.AddFinish();
}

struct Screen {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<Device> device;
    SceneContext scene;
    std::string folder;
    std::unique_ptr<Ini> settings;
    std::unique_ptr<Profile> profile;
    _Course course;
    std::unique_ptr<StripCourse> strip;

    Screen()
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        context = GlContext::create({});
        if (!context) {
            return;
        }
        device = Device::create(*context, 640, 480);
        if (!device) {
            return;
        }
        char name[] = "/tmp/profile_strip_XXXXXX";
        if (::mkdtemp(name)) {
            folder = name;
        }
        settings = std::make_unique<Ini>((folder + "/pac.ini").c_str());
        D3DBase::InitDeviceObjectsAll(scene, device.get());
        profile = std::make_unique<Profile>(scene, *settings);
        D3DBase::RestoreDeviceObjectsAll(scene);
        buildRollingCourse(course);
        strip = std::make_unique<StripCourse>(course);
        profile->SetPosition(416, 480);
        profile->Build(strip.get());
    }

    ~Screen()
    {
        profile.reset();
        D3DBase::DeleteDeviceObjectsAll(scene);
        settings.reset();
        if (!folder.empty()) {
            platform::sys::removeFile(folder + "/pac.ini");
            ::rmdir(folder.c_str());
        }
    }
};

void BM_ProfileStrip1000Frames(benchmark::State& state)
{
    Screen screen;
    if (!screen.device || !screen.profile) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const float length = screen.course.GetLength();
    if (length < 20000.0f) {
        state.SkipWithError("the course is shorter than 20 km");
        return;
    }
    Device& device = *screen.device;
    float d = 0.0f;
    for (auto _ : state) {
        for (int frame = 0; frame < 1000; ++frame) {
            device.beginScene();
            screen.profile->Render();
            screen.profile->DrawMarker(d, screen.strip->ProfileHeightAt(d), 0xFFFF2020, true);
            screen.profile->DrawMarker(d * 0.9f, screen.strip->ProfileHeightAt(d * 0.9f), 0xFF2040FF, true);
            device.endScene();
            d = d + 20.0f > length ? 0.0f : d + 20.0f;
        }
        benchmark::DoNotOptimize(device.readPixel(320, 470));
    }
    state.counters["frames"] = benchmark::Counter(1000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProfileStrip1000Frames)->Unit(benchmark::kMillisecond);

} // namespace
