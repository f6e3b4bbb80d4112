// The course drawn on a headless device: a ridden course from a camera on the road (road, verge,
// terrain and sky where they belong, trees and the start banner), the meshes of legs that leave
// the view released and rebuilt identically, the editor's plan view, and a "Building Track"
// frame read back.
#include "course/_course.h"
#include "course/legmesh.h"
#include "foundation/globals.h"
#include "mediagen/media/media.h"
#include "mediagen/media/models.h"
#include "platform/gfx/png.h"
#include "scene/hqfont.h"
#include "scene/landscape.h"
#include "scene/model.h"
#include "scene/scenetest.h"
#include "scenerystate.h"
#include "support/media.h"
#include "support/steppingclock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using gfxtest::blue;
using gfxtest::green;
using gfxtest::red;
using platform::gfx::Vector3;

constexpr uint32_t kRoad = 0xFF808080u;
constexpr uint32_t kEdge = 0xFFE0E040u;
constexpr uint32_t kGrass = 0xFF30A030u;
constexpr uint32_t kGround = 0xFFA06020u;
constexpr uint32_t kBack = 0xFF6070A0u;

std::string plain(uint32_t colour, int size = 8)
{
    return scenetest::ddsFile(uint32_t(size), uint32_t(size), std::vector<uint32_t>(size_t(size * size), colour));
}

// A tree: a dark green cone on a transparent ground.
std::string treePicture()
{
    std::vector<uint32_t> pixels(32 * 32, 0x00000000u);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (std::abs(x - 16) * 32 <= y * 14) {
                pixels[size_t(y * 32 + x)] = 0xFF104010u;
            }
        }
    }
    return scenetest::ddsFile(32, 32, pixels);
}

class Host : public CourseHost {
public:
    bool DisplaySigns() const override { return true; }
    bool BeginFrame() override
    {
        if (!scene || !D3DBase::RestorePending(*scene)) {
            return false;
        }
        D3DBase::BeginFrame(*scene);
        fractions.push_back(course ? course->ProgressFraction() : 0.0);
        return true;
    }
    bool EndFrame() override
    {
        if (device && frames.size() < 3) {
            frames.push_back(device->readPixels(0, 0, 640, 480));
        }
        ++ended;
        return false;
    }

    SceneContext* scene = nullptr;
    platform::gfx::Device* device = nullptr;
    const _Course* course = nullptr;
    std::vector<double> fractions;
    std::vector<std::vector<uint32_t>> frames;
    int ended = 0;
};

class CourseRender : public scenetest::QueueSceneTest {
protected:
    void SetUp() override
    {
        QueueSceneTest::SetUp();
        g_metricUnits = true;
        ASSERT_TRUE(mediagen::writeModels(dir.file("Data"), nullptr, nullptr));
        dir.write("Data/test/road.dds", plain(kRoad));
        dir.write("Data/test/edge.dds", plain(kEdge));
        dir.write("Data/test/grass.dds", plain(kGrass));
        dir.write("Data/test/start.dds", plain(0xFFFFFFFFu));
        dir.write("Data/test/finish.dds", plain(0xFFFFFFFFu));
        dir.write("Data/test/tree.dds", treePicture());
        dir.write("Data/test/shadow.dds", plain(0x80000000u));
        dir.write("Data/test/ground.dds", plain(kGround));
        dir.write("Data/test/back.dds", plain(kBack));
        dir.write("Data/test/scene.txt", coursetest::sceneText() + "sky_color: 100, 150, 250\n");
        host.scene = &scene;
        host.device = device.get();
        scene.uiFont = std::make_unique<HQFont>(scene, "Arial", 15, HQFont::kBold);
        course = std::make_unique<_Course>();
        host.course = course.get();
        course->AttachScene(scene, &host);
        ASSERT_TRUE(course->LoadScene("test"));
        landscape = std::make_unique<Landscape>(scene, course.get());
        camera.SetFar(1000.0f);
    }

    void TearDown() override
    {
        landscape.reset();
        course.reset();
        QueueSceneTest::TearDown();
    }

    // A straight course north: legs of these lengths after the lead-in, then the finish.
    void buildStraight(std::initializer_list<float> lengths = {1000.0f})
    {
        course->Tidy();
        for (float length : lengths) {
            ASSERT_TRUE(course->AddLeg(0));
            course->SetLastLegLength(length);
        }
        ASSERT_TRUE(course->AddFinish());
    }

    void look(const Vector3& eye, const Vector3& at)
    {
        camera.LookAt(eye, at);
    }

    // One ride frame through the render lists, as the ride draws it.
    void drawFrame()
    {
        D3DBase::FrameMoveAll(scene, 33, 0);
        D3DBase::BeginFrame(scene);
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        scene.sortedTri->Clear();
        clear(0xFF000000u);
        ASSERT_EQ(device->beginScene(), platform::gfx::kOk);
        ApplyDefaultRenderStates(*device);
        camera.Apply(*device);
        D3DBase::RenderAll(scene, &camera, 0);
        device->endScene();
    }

    void savePng(const char* name)
    {
        if (const char* folder = std::getenv("DYNAVOR_TEST_PNG")) {
            const std::vector<uint32_t> pixels = device->readPixels(0, 0, 640, 480);
            platform::gfx::writePng(std::string(folder) + "/" + name, 640, 480, pixels.data());
        }
    }

    testsupport::TempDir dir;
    coursetest::SceneryState state;
    Host host;
    std::unique_ptr<_Course> course;
    std::unique_ptr<Landscape> landscape;
};

} // namespace

TEST_F(CourseRender, ARiddenCourseShowsRoadVergeTerrainTreesAndSky)
{
    // The start banner stands on the first 100 m and a billboard at a third of the course on the
    // next 300 m (a leg with a sign carries no trees); the trees stand along the 600 m after them.
    buildStraight({100.0f, 300.0f, 600.0f});
    dir.write("Data/Start.bmp", plain(0xFFFF00FFu));
    dir.write("Data/Finish.bmp", plain(0xFFFF00FFu));
    dir.write("Data/signs/sign.bmp", plain(0xFF0000FFu, 16));
    course->BuildScenery();
    course->Node()->Show();
    look({0.0f, 4.0f, 100.0f}, {0.0f, 2.0f, 200.0f});
    drawFrame();
    savePng("course_ride.png");

    // The road under the camera, grey in its vertices' light.
    const uint32_t road = pixel(320, 470);
    EXPECT_TRUE(gfxtest::near(road, 0xFF6C6C6Cu, 24)) << std::hex << road;
    // Its edge strips, then the grass verges on both sides.
    for (int x : {175, 465}) {
        const uint32_t edge = pixel(x, 470);
        EXPECT_GT(red(edge), 120) << x << " " << std::hex << edge;
        EXPECT_GT(green(edge), 120) << x;
        EXPECT_LT(blue(edge), 60) << x;
    }
    for (int x : {40, 600}) {
        const uint32_t verge = pixel(x, 470);
        EXPECT_GT(green(verge), red(verge) + 40) << x << " " << std::hex << verge;
        EXPECT_GT(green(verge), blue(verge) + 40) << x;
    }
    // The terrain beyond the road's bands: the far ground's brown, left and right just below the
    // horizon; above the horizon the panorama and the sky.
    for (int x0 : {0, 540}) {
        int brown = 0;
        for (int y = 232; y < 246; ++y) {
            for (int x = x0; x < x0 + 100; ++x) {
                const uint32_t c = pixel(x, y);
                brown += red(c) > blue(c) + 30 && red(c) > green(c);
            }
        }
        EXPECT_GT(brown, 500) << x0;
    }
    EXPECT_TRUE(gfxtest::near(pixel(320, 20), 0xFF6496FAu, 3)) << std::hex << pixel(320, 20);
    // Trees: their dark green somewhere beside the road ahead.
    int trees = 0;
    for (int y = 150; y < 300; ++y) {
        for (int x = 0; x < 640; ++x) {
            trees += gfxtest::near(pixel(x, y), 0xFF104010u, 30);
        }
    }
    EXPECT_GT(trees, 20);
    // The billboard 240 m ahead, right or left of the road, in its blue picture.
    int billboard = 0;
    for (int y = 150; y < 260; ++y) {
        for (int x = 0; x < 640; ++x) {
            billboard += gfxtest::near(pixel(x, y), 0xFF0000FFu, 40);
        }
    }
    EXPECT_GT(billboard, 10);

    // From the lead-in the start banner spans the road ahead, in its picture's magenta.
    CoursePosition leadIn, ahead;
    course->PositionAt(-9.0f, 20, leadIn);
    course->PositionAt(20.0f, 20, ahead);
    look(leadIn.point + Vector3{0.0f, 2.0f, 0.0f}, ahead.point + Vector3{0.0f, 2.5f, 0.0f});
    drawFrame();
    savePng("course_start.png");
    int banner = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 200; x < 440; ++x) {
            banner += gfxtest::near(pixel(x, y), 0xFFFF00FFu, 40);
        }
    }
    EXPECT_GT(banner, 500);
}

TEST_F(CourseRender, TheGeneratedStandardLandscapeLooksLikeACountryRoad)
{
    ASSERT_TRUE(testsupport::writeMediaTo(dir.file("Data")));
    ASSERT_TRUE(course->LoadScene("standard"));
    // Signs stand at 1/4 and 2/4 of the course, on the first two long legs; the last two carry
    // trees (a leg with a sign carries none).
    buildStraight({100.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f});
    course->BuildScenery();
    course->Node()->Show();
    look({0.0f, 3.0f, 2300.0f}, {0.0f, 2.0f, 2400.0f});
    drawFrame();
    savePng("course_standard.png");

    // Asphalt under the camera: dark and grey (the centre line may pass, so a few columns).
    int asphalt = 0;
    for (int x = 280; x <= 360; x += 8) {
        const uint32_t c = pixel(x, 470);
        asphalt += red(c) < 140 && std::abs(red(c) - blue(c)) < 40 && std::abs(red(c) - green(c)) < 40;
    }
    EXPECT_GE(asphalt, 5);
    // Grass at the sides of the picture's lower half, sky at its top.
    for (int x : {10, 630}) {
        const uint32_t c = pixel(x, 420);
        EXPECT_GT(green(c), red(c)) << x << " " << std::hex << c;
        EXPECT_GT(green(c), blue(c)) << x << " " << std::hex << c;
    }
    const uint32_t sky = pixel(320, 5);
    EXPECT_GT(blue(sky), red(sky) + 40) << std::hex << sky;
}

TEST_F(CourseRender, ALegThatLeavesTheViewLosesItsMeshAndComesBackIdentical)
{
    buildStraight();
    course->BuildScenery();
    course->Node()->Show();
    CourseLeg* leg = nullptr;
    for (CourseLeg* l = course->FirstLeg(); l; l = course->NextLeg(l)) {
        if (l->m_Length == 1000.0f) {
            leg = l;
        }
    }
    ASSERT_NE(leg, nullptr);
    // (The first leg starts at the origin, 10 m before the start line.)
    auto contents = [&]() {
        const LegMesh* mesh = legMeshOf(*leg);
        std::vector<uint8_t> bytes;
        void* data = nullptr;
        if (!mesh || !mesh->road || mesh->road->lock(platform::gfx::lock::ReadOnly, &data) != platform::gfx::kOk) {
            return bytes;
        }
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.assign(p, p + mesh->road->vertexCount() * mesh->road->stride());
        mesh->road->unlock();
        return bytes;
    };

    look({0.0f, 4.0f, 100.0f}, {0.0f, 2.0f, 200.0f});
    drawFrame();
    ASSERT_TRUE(leg->HasRoadMesh());
    const std::vector<uint8_t> before = contents();
    ASSERT_FALSE(before.empty());
    const LegMesh* first = legMeshOf(*leg);
    const size_t trees = first->trees.size();

    // Looking away from the whole course: the leg is not drawn, and keeps its mesh only until the
    // next frame move.
    look({0.0f, 4.0f, -3000.0f}, {0.0f, 4.0f, -3100.0f});
    drawFrame();
    EXPECT_TRUE(leg->HasRoadMesh()) << "drawn in the frame before this one's move";
    drawFrame();
    EXPECT_FALSE(leg->HasRoadMesh());
    EXPECT_EQ(legMeshOf(*leg), nullptr) << "its trees went with it";

    look({0.0f, 4.0f, 100.0f}, {0.0f, 2.0f, 200.0f});
    drawFrame();
    ASSERT_TRUE(leg->HasRoadMesh());
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(legMeshOf(*leg)->trees.size(), trees);
}

TEST_F(CourseRender, TheEditorsPlanViewShowsTheRoadAndTheLegOutlines)
{
    buildStraight();
    CourseLeg* marked = nullptr;
    for (CourseLeg* leg = course->FirstLeg(); leg; leg = course->NextLeg(leg)) {
        if (leg->m_Length == 1000.0f) {
            marked = leg;
        }
    }
    ASSERT_NE(marked, nullptr);
    marked->SetMark(MARK_ERROR);
    course->BuildTerrainGrid(50.0f);
    look({0.0f, 1500.0f, 600.0f}, {0.0f, 0.0f, 601.0f});
    clear(0xFF000000u);
    ASSERT_EQ(device->beginScene(), platform::gfx::kOk);
    ApplyDefaultRenderStates(*device);
    camera.SetFar(3000.0f);
    camera.Apply(*device);
    scene.renderCamera = &camera;
    course->RenderEditor();
    device->endScene();
    savePng("course_editor.png");

    // The road strip of a leg marked as an error, 4 m either side of its centre line: the road
    // picture in the leg's red line colour with its half-transparent red outline over it.
    const auto [cx, cy] = scenetest::screenPoint(camera, {0.0f, 0.0f, 500.0f});
    EXPECT_TRUE(gfxtest::near(pixel(cx, cy), 0xFF8C0000u, 3)) << std::hex << pixel(cx, cy);
    // The finish block is 15 m either side in its own (white) picture, its outline 4 m: white
    // 10 m off the centre line, nothing 20 m off.
    const float finish = course->FinishLeg()->m_StartPoint.z + 2.0f;
    const auto [fx, fy] = scenetest::screenPoint(camera, {10.0f, 0.0f, finish});
    EXPECT_EQ(pixel(fx, fy), 0xFFFFFFFFu);
    const auto [ox, oy] = scenetest::screenPoint(camera, {20.0f, 0.0f, finish});
    EXPECT_EQ(pixel(ox, oy), 0xFF000000u);
}

TEST_F(CourseRender, TheBuildingTrackBarShowsOnTheFrames)
{
    // A slow build: every reading of the clock is a render period later, so every percent shows.
    testsupport::SteppingClock clock(30);
    platform::sys::ScopedClock installed(clock);
    buildStraight();
    course->BuildScenery();
    ASSERT_GE(host.frames.size(), 3u);
    EXPECT_GT(host.ended, 30);
    // The third frame drawn, with its bar 428 x its fraction long.
    const std::vector<uint32_t>& frame = host.frames[2];
    const int end = 106 + int(428.0 * host.fractions[2]);
    ASSERT_GT(end, 110);
    ASSERT_LT(end, 530);
    auto at = [&](int x, int y) { return frame[size_t(y * 640 + x)]; };
    if (const char* folder = std::getenv("DYNAVOR_TEST_PNG")) {
        platform::gfx::writePng(std::string(folder) + "/course_progress.png", 640, 480, frame.data());
    }
    EXPECT_EQ(at(102, 240), 0xFFFF0000u) << "the red frame";
    EXPECT_EQ(at(538, 222), 0xFFFF0000u);
    EXPECT_EQ(at(105, 240), 0xFF000000u) << "inside it black";
    EXPECT_EQ(at(107, 240), 0xFFC8C800u) << "the bar from x 106";
    EXPECT_EQ(at(end - 2, 250), 0xFFC8C800u);
    EXPECT_EQ(at(end + 2, 250), 0xFF000000u) << "and no longer";
    EXPECT_EQ(at(107, 255), 0xFF000000u) << "from y 226 to 254";
    EXPECT_EQ(at(300, 100), 0xFF000000u) << "a cleared screen";
    int white = 0;
    for (int y = 200; y < 216; ++y) {
        for (int x = 320; x < 420; ++x) {
            white += at(x, y) == 0xFFFFFFFFu;
        }
    }
    EXPECT_GT(white, 40) << "\"Building Track\" from (320, 200)";
}
