// The sky and landscape: what it records from the scenery (the sky quad, the ground fan and its
// repeat, the 32 panorama panels and their pictures), which landscape the scene knows, the device
// states it leaves as it found them, and what it looks like: drawn first around the eye, behind
// everything else, and covering the whole view whichever way the camera looks.

#include "scenetest.h"

#include "mediagen/media/landscape.h"
#include "platform/sys/files.h"
#include "scene/landscape.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>

using gfxtest::near;
using platform::gfx::RenderState;
using platform::gfx::TextureAddress;
using platform::gfx::TextureStageState;
using platform::gfx::TransformType;
using platform::gfx::Vector3;

namespace {


// The course's scenery as the landscape sees it: sky, tile size and the five textures it reads.
class Scenery : public LandscapeScenery {
public:
    void GetSkyColor(int& r, int& g, int& b) const override
    {
        r = sky[0];
        g = sky[1];
        b = sky[2];
    }
    float GetTexU() const override { return texU; }
    Tex* GetSceneTexture(int slot) const override
    {
        return slot >= kFarGround && slot <= kBack1 + 3 ? textures[slot - kFarGround] : nullptr;
    }

    int sky[3] = {94, 148, 250};
    float texU = 20.0f;
    Tex* textures[5] = {}; // far ground, back 1 .. 4
};

class Landscapes : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        look({0, 1.2f, 0}, {0, 1.2f, 1});
    }
    void TearDown() override
    {
        for (Tex*& t : scenery.textures) {
            if (t) {
                t->Release();
                t = nullptr;
            }
        }
        SceneTest::TearDown();
    }

    // The generated pictures of the landscape "standard" as the scenery's textures.
    void useStandardPictures()
    {
        ASSERT_TRUE(platform::sys::makeDirectory(dir.file("Data/standard")));
        ASSERT_TRUE(mediagen::writeLandscapeMedia(dir.file("Data/standard"), nullptr, nullptr));
        const char* names[5] = {".\\Data\\standard\\FarGround.tga", ".\\Data\\standard\\Back1.tga",
                                ".\\Data\\standard\\Back2.tga", ".\\Data\\standard\\Back3.tga",
                                ".\\Data\\standard\\Back4.tga"};
        for (int i = 0; i < 5; ++i) {
            scenery.textures[i] = scene.texManager.GetShared(names[i], 0, 0);
            ASSERT_NE(scenery.textures[i]->GetSurface(), nullptr) << names[i];
        }
    }

    void look(Vector3 eye, Vector3 at)
    {
        camera.LookAt(eye, at);
        camera.Apply(*device);
    }

    // One frame as the ride draws it: the default states, then every node in group order.
    void frame(uint32_t clearColour = 0xFFFF00FF)
    {
        clear(clearColour);
        ApplyDefaultRenderStates(*device);
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));
    }

    // Pixels of the whole frame that show the colour.
    int count(uint32_t colour)
    {
        int n = 0;
        for (uint32_t p : device->readPixels(0, 0, 640, 480)) {
            n += p == colour;
        }
        return n;
    }

    testsupport::TempDir dir;
    Scenery scenery;
    Camera camera;
};

Vector3 at(const ModelVertex& v) { return {v.x, v.y, v.z}; }

// The index of the first command of that kind from `from` on.
size_t find(const std::vector<GLCommand>& commands, int32_t kind, size_t from = 0)
{
    while (from < commands.size() && commands[from].kind != kind) {
        ++from;
    }
    return from;
}

} // namespace

TEST_F(Landscapes, RecordsTheSkyAsOneQuadInTheSkyColour)
{
    scenery.sky[0] = 10;
    scenery.sky[1] = 20;
    scenery.sky[2] = 30;
    Landscape land{scene, &scenery};
    const GLModelData& m = land.GetModel();
    const auto& c = m.Commands();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], (GLCommand{glcommand::kNoTexture, 0, 0}));
    EXPECT_EQ(c[1], (GLCommand{glcommand::kQuads, 0, 1}));
    const float s = 82.636f;
    // Recorded (s, -s), (s, s), (-s, s), (-s, -s); stored as a strip: 1, 2, 4, 3.
    const Vector3 expected[4] = {{s, 10, -s}, {s, 10, s}, {-s, 10, -s}, {-s, 10, s}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(m.Vertices()[size_t(i)]), expected[i]) << i;
        EXPECT_EQ(m.Vertices()[size_t(i)].diffuse, 0xFF0A141Eu);
    }
}

TEST_F(Landscapes, TheGroundRepeatsThirtyLessTheTileSizeTimes)
{
    struct Case {
        float texU;
        float repeats;
    } cases[] = {{20.0f, 10.0f}, {10.0f, 20.0f}, {30.0f, 0.0f}};
    for (const Case& c : cases) {
        scenery.texU = c.texU;
        Landscape land{scene, &scenery};
        const GLModelData& m = land.GetModel();
        const size_t fan = find(m.Commands(), glcommand::kFan);
        ASSERT_LT(fan, m.Commands().size());
        EXPECT_EQ(m.Commands()[fan], (GLCommand{glcommand::kFan, 4, 6})) << "the centre and five corners";
        EXPECT_EQ(m.Commands()[fan - 1], (GLCommand{glcommand::kNoTexture, 0, 0})) << "an empty slot: no texture";
        const ModelVertex* v = &m.Vertices()[4];
        EXPECT_EQ(at(v[0]), (Vector3{0, -1.5f, 0}));
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[0].v, 1.0f);
        const float b = c.repeats;
        const struct {
            Vector3 p;
            float u, v;
        } corners[5] = {{{-10, 0, -10}, -b, 1 + b}, {{-10, 0, 10}, -b, 1 - b}, {{10, 0, 10}, b, 1 - b},
                        {{10, 0, -10}, b, 1 + b},   {{-10, 0, -10}, -b, 1 + b}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(at(v[i + 1]), corners[i].p) << "tile " << c.texU << " corner " << i;
            EXPECT_FLOAT_EQ(v[i + 1].u, corners[i].u) << "tile " << c.texU << " corner " << i;
            EXPECT_FLOAT_EQ(v[i + 1].v, corners[i].v) << "tile " << c.texU << " corner " << i;
            EXPECT_EQ(v[i + 1].diffuse, 0xFFFFFFFFu);
        }
    }
}

TEST_F(Landscapes, ThirtyTwoPanelsCarryTheFourPicturesInTurn)
{
    useStandardPictures();
    Landscape land{scene, &scenery};
    const GLModelData& m = land.GetModel();
    const auto& c = m.Commands();

    // Mirrored addressing (v, then u) around the panels, wrap (u, then v) after them.
    const size_t mirror = find(c, glcommand::kStageState);
    ASSERT_LE(mirror + 1, c.size());
    EXPECT_EQ(c[mirror], (GLCommand{glcommand::kStageState, 14, int32_t(TextureAddress::Mirror)}));
    EXPECT_EQ(c[mirror + 1], (GLCommand{glcommand::kStageState, 13, int32_t(TextureAddress::Mirror)}));
    ASSERT_EQ(c.size(), mirror + 2 + 8 + 2);
    EXPECT_EQ(c[c.size() - 2], (GLCommand{glcommand::kStageState, 13, int32_t(TextureAddress::Wrap)}));
    EXPECT_EQ(c.back(), (GLCommand{glcommand::kStageState, 14, int32_t(TextureAddress::Wrap)}));

    // Per picture: its texture, then eight quads, one per octant. Within each octant the panels
    // carry, by increasing angle, pictures 3, 4, 1, 2.
    const int placeOf[4] = {2, 3, 0, 1};
    const float step = 2 * kPi / 32;
    for (int k = 0; k < 4; ++k) {
        const GLCommand& texture = c[mirror + 2 + size_t(2 * k)];
        const GLCommand& quads = c[mirror + 3 + size_t(2 * k)];
        ASSERT_EQ(texture.kind, glcommand::kTexture);
        EXPECT_EQ(m.Textures()[size_t(texture.a)], scenery.textures[k + 1]) << "picture " << k + 1;
        ASSERT_EQ(quads.kind, glcommand::kQuads);
        ASSERT_EQ(quads.b, 8);
        for (int octant = 0; octant < 8; ++octant) {
            const ModelVertex* v = &m.Vertices()[size_t(quads.a + 4 * octant)];
            const float low = float(octant * 4 + placeOf[k]) * step, high = low + step;
            // Recorded top-low, bottom-low, bottom-high, top-high; stored as a strip.
            const struct {
                float angle, y, u, v;
            } corners[4] = {{low, 10, 1 / 128.f, 0}, {low, -0.2f, 1 / 128.f, 1}, {high, 10, 127 / 128.f, 0},
                            {high, -0.2f, 127 / 128.f, 1}};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(testing::Message() << "picture " << k + 1 << " octant " << octant << " corner " << i);
                EXPECT_NEAR(v[i].x, 80 * std::cos(corners[i].angle), 1e-3f);
                EXPECT_NEAR(v[i].z, 80 * std::sin(corners[i].angle), 1e-3f);
                EXPECT_FLOAT_EQ(v[i].y, corners[i].y);
                EXPECT_FLOAT_EQ(v[i].u, corners[i].u);
                EXPECT_FLOAT_EQ(v[i].v, corners[i].v);
            }
        }
    }

    // The ring's first quadrant, every 11.25 degrees.
    const float ring[9][2] = {{80, 0},      {78.5f, 15.6f}, {73.9f, 30.6f}, {66.5f, 44.4f}, {56.6f, 56.6f},
                              {44.4f, 66.5f}, {30.6f, 73.9f}, {15.6f, 78.5f}, {0, 80}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(80 * std::cos(float(i) * step), ring[i][0], 0.05f) << i;
        EXPECT_NEAR(80 * std::sin(float(i) * step), ring[i][1], 0.05f) << i;
    }
    // The ground takes its texture before the panorama switches to one mip level.
    EXPECT_EQ(c[find(c, glcommand::kFan) - 1].kind, glcommand::kTexture);
}

TEST_F(Landscapes, TheFirstOneIsTheScenesLandscape)
{
    EXPECT_EQ(getLandscape(scene), nullptr);
    auto first = std::make_unique<Landscape>(scene);
    EXPECT_EQ(getLandscape(scene), first.get());
    EXPECT_EQ(first->GetRenderGroup(), 0);
    EXPECT_TRUE(first->IsVisible());
    {
        Landscape second{scene};
        EXPECT_EQ(getLandscape(scene), first.get()) << "a second one does not replace it";
    }
    EXPECT_EQ(getLandscape(scene), first.get()) << "nor does its end clear it";
    first.reset();
    EXPECT_EQ(getLandscape(scene), nullptr);
    Landscape third{scene};
    EXPECT_EQ(getLandscape(scene), &third);
}

TEST_F(Landscapes, LeavesFogDepthCullingAndTheWorldAsItFoundThem)
{
    Landscape land{scene};
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    scene.renderCamera = &camera;
    struct Case {
        uint32_t fog, depth, culling;
    } cases[] = {{0, 1, 3}, {1, 0, 1}, {1, 1, 2}};
    for (const Case& c : cases) {
        device->setRenderState(RenderState::FogEnable, c.fog);
        device->setRenderState(RenderState::ZEnable, c.depth);
        device->setRenderState(RenderState::CullMode, c.culling);
        device->setTransform(TransformType::World, platform::gfx::matrixTranslation(1, 2, 3));
        ASSERT_EQ(land.Render(), 0);
        EXPECT_EQ(device->renderState(RenderState::FogEnable), c.fog);
        EXPECT_EQ(device->renderState(RenderState::ZEnable), c.depth);
        EXPECT_EQ(device->renderState(RenderState::CullMode), c.culling);
        EXPECT_EQ(device->transform(TransformType::World), scene.matrixStack->top()) << "the stack's top again";
        EXPECT_EQ(scene.matrixStack->depth(), 1u);
    }
    scene.renderCamera = nullptr;
}

TEST_F(Landscapes, ShowsSkyHillsAndGroundWithoutFogOrDepth)
{
    useStandardPictures();
    Landscape land{scene, &scenery};
    clear();
    ApplyDefaultRenderStates(*device);
    // Thick red fog and a depth buffer that no depth test would pass: neither touches it.
    device->setRenderState(RenderState::FogEnable, 1u);
    device->setRenderState(RenderState::FogColor, 0xFFFF0000u);
    device->setRenderState(RenderState::FogTableMode, platform::gfx::FogMode::Exp);
    device->setRenderStateFloat(RenderState::FogDensity, 0.5f);
    device->clear(platform::gfx::clearflags::ZBuffer, 0, 0.0f);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));

    EXPECT_EQ(pixel(320, 60), 0xFF5E94FAu) << "the sky ceiling in the sky colour";
    EXPECT_EQ(pixel(20, 120), 0xFF5E94FAu);
    const uint32_t hills = pixel(320, 232), ground = pixel(320, 420);
    EXPECT_LT(hills & 0xFF, 200u) << "the panorama's hills just above the horizon";
    EXPECT_GT((hills >> 8) & 0xFF, (hills >> 16) & 0xFF);
    EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << "green ground";
    EXPECT_GT((ground >> 8) & 0xFF, ground & 0xFF);
    EXPECT_EQ(device->renderState(RenderState::FogEnable), 1u) << "fog comes back on";
}

TEST_F(Landscapes, EmptySlotsAreDrawnWhite)
{
    Landscape land{scene}; // no scenery: default sky, no pictures
    frame();
    EXPECT_EQ(pixel(320, 60), 0xFF5E94FAu);
    EXPECT_EQ(pixel(320, 220), 0xFFFFFFFFu) << "an untextured panel";
    EXPECT_EQ(pixel(320, 420), 0xFFFFFFFFu) << "untextured ground";
}

TEST_F(Landscapes, CoversTheWholeViewWhereverTheCameraLooks)
{
    useStandardPictures();
    Landscape land{scene, &scenery};
    const Vector3 eye{3, 1.2f, -7};
    for (int heading = 0; heading < 360; heading += 15) {
        for (float pitch : {-1.4f, -0.6f, -0.05f, 0.0f, 0.08f, 0.4f, 1.0f, 1.5f}) {
            const float h = float(heading) * kPi / 180;
            look(eye, eye + Vector3{std::sin(h) * std::cos(pitch), std::sin(pitch), std::cos(h) * std::cos(pitch)});
            frame();
            ASSERT_EQ(count(0xFFFF00FF), 0) << "heading " << heading << " pitch " << pitch;
        }
    }
    // Straight up: the sky alone.
    look(eye, eye + Vector3{0.01f, 1, 0});
    frame();
    EXPECT_EQ(count(0xFF5E94FA), 640 * 480);
}

TEST_F(Landscapes, StaysAroundTheEyeWhenTheCameraMoves)
{
    useStandardPictures();
    Landscape land{scene, &scenery};
    // Looking a little down: sky over the top of the view, the ground's pictures below the
    // horizon, and none of the clear colour anywhere.
    const auto drawn = [&](const std::vector<uint32_t>& pixels) {
        int sky = 0, clear = 0;
        for (uint32_t p : pixels) {
            sky += p == 0xFF5E94FAu;
            clear += p == 0xFFFF00FFu;
        }
        EXPECT_EQ(clear, 0) << "the landscape covers the view";
        EXPECT_GT(sky, 640 * 480 / 10) << "the sky";
        EXPECT_GT(640 * 480 - sky, 640 * 480 / 10) << "the ground";
        EXPECT_EQ(pixels[5 * 640 + 320], 0xFF5E94FAu) << "sky at the top";
    };
    look({0, 1.2f, 0}, {0.3f, 1.1f, 1});
    frame();
    const std::vector<uint32_t> here = device->readPixels(0, 0, 640, 480);
    drawn(here);
    look({500, 40, -2000}, Vector3{500, 40, -2000} + Vector3{0.3f, -0.1f, 1});
    frame();
    // The same picture, but for rounding at the edges of the pixels: nothing moved.
    const std::vector<uint32_t> there = device->readPixels(0, 0, 640, 480);
    drawn(there);
    int moved = 0;
    for (size_t i = 0; i < here.size(); ++i) {
        moved += !near(here[i], there[i], 12);
    }
    EXPECT_LT(moved, 640 * 480 / 200) << "the horizon does not come nearer";
}

TEST_F(Landscapes, IsDrawnFirstAndCoveredByEverythingElse)
{
    useStandardPictures();
    // A red square in group 1, made before the landscape, far beyond the sky's distance.
    GLModelData square{scene};
    square.TextureByName(nullptr); // every node sets the states it draws with
    square.Color(1, 0, 0, 1);
    square.Begin(PRIM_QUADS);
    square.Vertex(100, 1.2f - 100, 900); // facing the eye through the camera's mirrored x
    square.Vertex(100, 1.2f + 100, 900);
    square.Vertex(-100, 1.2f + 100, 900);
    square.Vertex(-100, 1.2f - 100, 900);
    square.End();
    GLModel node{scene, &square};
    node.Show();
    Landscape land{scene, &scenery};
    frame();
    EXPECT_EQ(pixel(320, 240), 0xFFFF0000u) << "the nearer landscape wrote no depth and was drawn before";
    EXPECT_EQ(pixel(320, 20), 0xFF5E94FAu);
    EXPECT_EQ(count(0xFFFF00FF), 0);
}
