// The generated models and their pictures: they load, carry the texture names the course and
// the title replace or read, and look the right way round on the screen: sign pictures face the
// oncoming rider and read from left to right, the title reads "DYNAVOR" below the buttons.

#include "scenetest.h"

#include "foundation/utils.h"
#include "mediagen/media/media.h"
#include "mediagen/media/models.h"
#include "platform/gfx/image.h"
#include "scene/model.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace platform::gfx;
using gfxtest::near;

namespace {

class MediaModels : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        std::string error;
        ASSERT_TRUE(mediagen::writeModels(dir.file("Data"), &written, &error)) << error;
        // A test picture: red on its left half, blue on its right half.
        std::vector<uint32_t> halves(16 * 4);
        for (size_t i = 0; i < halves.size(); ++i) {
            halves[i] = i % 16 < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        }
        ASSERT_TRUE(writeBmp(dir.file("Data/halves.bmp"), 16, 4, halves.data()));
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
    }

    uint32_t at(const Vector3& world)
    {
        auto [x, y] = scenetest::screenPoint(camera, world);
        return pixel(x, y);
    }

    // Draws the model at the origin as the course does (lighting off), seen from `eye`.
    void drawSign(Model& model, const Vector3& eye, const Vector3& lookAt)
    {
        camera.LookAt(eye, lookAt);
        camera.Apply(*device);
        ApplyDefaultRenderStates(*device);
        clear(0xFF00FF00);
        device->setRenderState(RenderState::Lighting, 0u);
        ASSERT_EQ(model.RenderWithMatrix(matrixIdentity()), 0);
    }

    testsupport::TempDir dir;
    std::vector<std::string> written;
    Camera camera;
};

// Every material that draws something has its own texture, so no other picture shows through.
void expectTextured(XFrame* frame, const char* model)
{
    for (; frame; frame = frame->m_Next.get()) {
        for (int k = 0; k < frame->m_SubsetCount; ++k) {
            if (frame->m_Materials[k].indexCount > 0) {
                EXPECT_NE(frame->m_Materials[k].texture, nullptr) << model << " material " << k;
            }
        }
        expectTextured(frame->m_Child.get(), model);
    }
}

} // namespace

TEST_F(MediaModels, TheModelsLoadAndCarryTheTextureNamesTheCourseReplaces)
{
    for (const char* name : {"BilBoard.x", "Banner.x", "dnvtitle.x", "sign.bmp", "Banner.bmp", "signpost.bmp",
                             "dnvtitle.bmp", "smalbike.dds"}) {
        EXPECT_NE(std::find(written.begin(), written.end(), dir.file(std::string("Data/") + name)), written.end())
            << name;
    }
    Tex* picture = scene.texManager.GetShared(".\\Data\\halves.bmp", 0, 0);
    struct Case {
        const char* file;
        const char* replaced; // the texture name the course replaces, or none
    } cases[] = {{"BilBoard.x", "sign.bmp"}, {"Banner.x", "Banner.bmp"}, {"dnvtitle.x", nullptr}};
    for (const Case& c : cases) {
        Model model(scene, c.file, 0);
        ASSERT_TRUE(D3DBase::RestorePending(scene)) << c.file;
        ASSERT_NE(model.GetFile(), nullptr) << c.file;
        expectTextured(model.GetFile()->Root(), c.file);
        if (c.replaced) {
            EXPECT_EQ(model.ReplaceTexture(c.replaced, picture), 1) << c.file;
        }
    }
    picture->Release();
    // The whole default Data folder holds them too.
    std::vector<std::string> all;
    ASSERT_TRUE(mediagen::writeDataFolder(dir.file("Data2"), &all));
    EXPECT_NE(std::find(all.begin(), all.end(), dir.file("Data2/dnvtitle.x")), all.end());
}

TEST_F(MediaModels, ThePicturesHaveTheirSizes)
{
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"sign.bmp", 256, 128}, {"Banner.bmp", 512, 64}, {"signpost.bmp", 16, 16}, {"dnvtitle.bmp", 64, 64}};
    for (const Case& c : cases) {
        std::string bytes;
        ASSERT_TRUE(platform::sys::readFile(dir.file(std::string("Data/") + c.file), bytes));
        auto image = decodeBmp({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->width(), c.width) << c.file;
        EXPECT_EQ(image->height(), c.height) << c.file;
    }
    // The marker: a white figure on the upper half, nothing on the lower half, where the strip's
    // line runs through the picture's middle.
    mediagen::Picture marker = mediagen::bikeMarker();
    ASSERT_EQ(marker.width, 32);
    ASSERT_EQ(marker.height, 64);
    int upper = 0, lower = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (marker.at(x, y) == 0xFFFFFFFFu) {
                (y < 32 ? upper : lower) += 1;
            }
        }
    }
    EXPECT_GT(upper, 100);
    EXPECT_EQ(lower, 0);
}

TEST_F(MediaModels, ASignsPictureFacesTheRiderAndReadsFromLeftToRight)
{
    struct Case {
        const char* file;
        const char* texture;
        float width, bottom, top; // the picture's place on the model
    } cases[] = {{"BilBoard.x", "sign.bmp", 4.0f, 2.0f, 4.0f}, {"Banner.x", "Banner.bmp", 8.8f, 4.0f, 5.1f}};
    for (const Case& c : cases) {
        Model model(scene, c.file, 0);
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        Tex* picture = scene.texManager.GetShared(".\\Data\\halves.bmp", 0, 0);
        model.ReplaceTexture(c.texture, picture);
        picture->Release();
        const float y = (c.bottom + c.top) / 2, quarter = c.width / 4;
        // The rider comes along +z. The camera mirrors x: the picture's left half is at +x.
        drawSign(model, {0, y, -12}, {0, y, 0});
        auto [lx, ly] = scenetest::screenPoint(camera, {quarter, y, 0});
        auto [rx, ry] = scenetest::screenPoint(camera, {-quarter, y, 0});
        EXPECT_LT(lx, rx) << c.file << ": +x is on the screen's left";
        EXPECT_TRUE(near(pixel(lx, ly), 0xFFFF0000, 8)) << c.file << ": the left half on the left";
        EXPECT_TRUE(near(pixel(rx, ry), 0xFF0000FF, 8)) << c.file << ": the right half on the right";
        EXPECT_EQ(at({0, c.top + 0.5f, 0}), 0xFF00FF00u) << c.file << ": nothing above the picture";
        // From behind, the back of the panel shows, not the picture.
        drawSign(model, {0, y, 12}, {0, y, 0});
        const uint32_t back = at({quarter, y, 0.1f});
        EXPECT_NE(back, 0xFF00FF00u) << c.file;
        EXPECT_FALSE(near(back, 0xFFFF0000, 40) || near(back, 0xFF0000FF, 40)) << c.file;
    }
}

TEST_F(MediaModels, TheTitleReadsDynavorBelowTheButtons)
{
    Model title(scene, "dnvtitle.x", 0);
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    // As the title screen draws it.
    camera.LookAt({-3, -2.8f, -8}, {-3, -2.8f, 0});
    camera.Apply(*device);
    ApplyDefaultRenderStates(*device);
    clear(0xFF000000);
    Light light;
    light.type = LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.range = 1000;
    light.direction = normalize(Vector3{-1, -1, 1});
    device->setLight(0, light);
    device->lightEnable(0, true);
    device->setRenderState(RenderState::Lighting, 1u);
    device->setRenderState(RenderState::SpecularEnable, 1u);
    device->setRenderState(RenderState::Ambient, 0x00664D26u);
    const float degree = 3.14159265f / 180.0f;
    ASSERT_EQ(title.RenderWithMatrix(matrixRotationYawPitchRoll(-90 * degree, 0, 270 * degree)), 0);

    int left = 640, right = -1, top = 480, bottom = -1;
    const std::vector<uint32_t> all = device->readPixels(0, 0, 640, 480);
    auto ink = [&](int x, int y) { return all[size_t(y * 640 + x)] != 0xFF000000u; };
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (ink(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "the title is drawn";
    EXPECT_GT(top, 260) << "below the buttons";
    EXPECT_LT(bottom, 420);
    EXPECT_GT(left, 20);
    EXPECT_LT(right, 620);
    EXPECT_NEAR((left + right) / 2, 320, 12) << "centred";
    // The "D" comes first: its stem makes the leftmost letter's first columns ink from top to
    // bottom (a mirrored title would begin with the open side of an "R").
    int stem = 0;
    for (int y = top; y <= bottom; ++y) {
        stem += ink(left + 3, y);
    }
    EXPECT_GT(stem, (bottom - top) * 9 / 10);
    // The fronts are lit gold: red above green above blue.
    const uint32_t front = all[size_t(((top + bottom) / 2) * 640 + left + 3)];
    EXPECT_GT(gfxtest::red(front), gfxtest::green(front));
    EXPECT_GT(gfxtest::green(front), gfxtest::blue(front));
}
