// Sprites: the quad each one queues, its fade between the shared distances, its texture
// reference, camera-relative positions, and what it looks like on the screen.

#include "scenetest.h"

#include "scene/camera.h"
#include "scene/sortedtri.h"
#include "scene/sprite.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using platform::gfx::Vector3;

namespace {

class Sprites : public scenetest::QueueSceneTest {
protected:
    void SetUp() override
    {
        QueueSceneTest::SetUp();
        Sprite::SetFadeDistances(scene, 250.0f, 300.0f);
    }
    void TearDown() override
    {
        Sprite::SetFadeDistances(scene, 10000.0f, 10000.0f);
        QueueSceneTest::TearDown();
    }

    // The alpha byte the sprite draws with at that view depth, or -1 when it queues nothing.
    int alphaAt(Sprite& sprite, float depth)
    {
        sprite.SetPositionXYZ(0, 0, depth);
        queue->Clear();
        sprite.Render();
        if (queue->GetCount() == 0) {
            return -1;
        }
        EXPECT_EQ(queue->GetCount(), 2);
        return int(sprite.GetCorners()[0].colour >> 24);
    }
};

Vector3 at(const SceneVertex& v) { return {v.x, v.y, v.z}; }

void expectNear(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

} // namespace

TEST_F(Sprites, FadeBetweenTheSharedDistances)
{
    Sprite sprite{scene};
    struct Case {
        float alpha;
        float depth;
        int expected;
    } cases[] = {
        {1.0f, 100.0f, 255},
        {1.0f, 250.0f, 255},
        {1.0f, 275.0f, 128}, // 255 - trunc(0.5 x 255)
        {1.0f, 300.0f, 0},   // drawn, fully faded
        {1.0f, 300.5f, -1},  // beyond the far distance: not drawn
        {1.0f, -1.0f, -1},   // behind the camera
        // The sprite's own alpha scales only the part that fades away.
        {0.7f, 250.0f, 178},
        {0.7f, 250.01f, 255},
        {0.7f, 300.0f, 77},
        // An alpha beyond 0..1 stays within the alpha byte.
        {1.5f, 100.0f, 255},
        {-0.5f, 100.0f, 0},
    };
    for (const Case& c : cases) {
        sprite.SetColor(1, 1, 1, c.alpha);
        EXPECT_EQ(alphaAt(sprite, c.depth), c.expected) << "alpha " << c.alpha << " at " << c.depth;
    }
}

TEST_F(Sprites, ThePivotPlacesTheQuadOnItsPosition)
{
    Sprite sprite{scene};
    sprite.Setup(nullptr, 1, 2, 10, 4, 3, false, true);
    ASSERT_EQ(sprite.Render(), 0);
    const SceneVertex* c = sprite.GetCorners();
    // Pivot (0.5, 1): the bottom edge passes through the position, centred on it; corner 0 on
    // the camera's +x side.
    expectNear(at(c[0]), {3, 2, 10}, "corner 0");
    expectNear(at(c[1]), {-1, 2, 10}, "corner 1");
    expectNear(at(c[2]), {3, 5, 10}, "corner 2");
    expectNear(at(c[3]), {-1, 5, 10}, "corner 3");
    EXPECT_FLOAT_EQ(c[0].u, 0.0f);
    EXPECT_FLOAT_EQ(c[0].v, 1.0f);
    EXPECT_FLOAT_EQ(c[3].u, 1.0f);
    EXPECT_FLOAT_EQ(c[3].v, 0.0f);

    sprite.SetPivot(0.0f, 0.5f);
    queue->Clear();
    sprite.Render();
    expectNear(at(c[0]), {1, 0.5f, 10}, "corner 0, pivot (0, 0.5)");
    expectNear(at(c[3]), {-3, 3.5f, 10}, "corner 3, pivot (0, 0.5)");

    // A quarter turn about the view axis lays the width along y.
    sprite.SetPivot(0.5f, 1.0f);
    sprite.SetRotation(std::acos(0.0f));
    EXPECT_FLOAT_EQ(sprite.GetRotation(), std::acos(0.0f));
    queue->Clear();
    sprite.Render();
    EXPECT_NEAR(std::fabs(c[0].y - c[1].y), 4.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(c[0].x - c[1].x), 0.0f, 1e-4f);

    sprite.SetTexCoords(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f);
    EXPECT_FLOAT_EQ(c[2].u, 0.1f);
    EXPECT_FLOAT_EQ(c[3].v, 0.4f);
    EXPECT_FLOAT_EQ(c[1].u, 0.5f);
    EXPECT_FLOAT_EQ(c[0].v, 0.8f);
    sprite.Setup(nullptr, 0, 0, 5, 1, 1, false, false);
    EXPECT_FLOAT_EQ(c[2].u, 0.0f) << "Setup starts from the template again";
    EXPECT_EQ(c[0].colour, 0xFFFFFFFFu);
}

TEST_F(Sprites, HoldOneReferenceOnTheirTexture)
{
    Tex* a = scene.texManager.GetShared(".\\Data\\a.tga", 1, 0);
    Tex* b = scene.texManager.GetShared(".\\Data\\b.tga", 1, 0);
    {
        Sprite sprite{scene};
        sprite.SetTexture(a);
        EXPECT_EQ(a->RefCount(), 2);
        sprite.SetTexture(a);
        EXPECT_EQ(a->RefCount(), 2) << "the same texture again changes nothing";
        sprite.Setup(b, 0, 0, 1, 1, 1, false, true);
        EXPECT_EQ(a->RefCount(), 1);
        EXPECT_EQ(b->RefCount(), 2);
        EXPECT_EQ(sprite.GetTexture(), b);
    }
    EXPECT_EQ(b->RefCount(), 1) << "released with the sprite";
    a->Release();
    b->Release();
}

TEST_F(Sprites, CameraRelativePositionsFollowTheCamera)
{
    camera.LookAt({10, 2, -5}, {11, 2, -4});
    Sprite sprite{scene};
    sprite.SetPositionXYZ(3, 1, 7);
    sprite.SetCameraRelative(true);
    EXPECT_TRUE(sprite.IsCameraRelative());
    sprite.SetCameraRelative(false);
    expectNear(*sprite.GetPosition(), {3, 1, 7}, "back in the world where it was");

    // A camera-space position stays in front of the eye wherever the camera looks.
    sprite.SetCameraRelative(true);
    sprite.SetPositionXYZ(0, 0, 20);
    sprite.SetPivot(0.5f, 0.5f); // centred on its position
    sprite.Render();
    const SceneVertex* c = sprite.GetCorners();
    const Vector3 centre = (at(c[0]) + at(c[3])) * 0.5f;
    expectNear(centre, camera.GetEye() + camera.GetForward() * 20.0f, "centre");

    // Without a render camera only the flag changes.
    scene.renderCamera = nullptr;
    sprite.SetCameraRelative(false);
    expectNear(*sprite.GetPosition(), {0, 0, 20}, "unchanged");
    EXPECT_EQ(sprite.Render(), 0);
}

TEST_F(Sprites, AreDrawnUprightAndNotMirroredThroughTheQueue)
{
    // Left half red, right half green, top row blue.
    testsupport::TempDir dir;
    std::vector<uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels[size_t(y * 16 + x)] = y < 2 ? 0xFF0000FF : x < 8 ? 0xFFFF0000 : 0xFF00FF00;
        }
    }
    dir.write("Data/card.dds", scenetest::ddsFile(16, 16, pixels));
    Tex* card = scene.texManager.GetShared(".\\Data\\card.tga", 1, 0);
    ASSERT_NE(card->GetSurface(), nullptr);
    device->setTextureStageState(0, platform::gfx::TextureStageState::MagFilter, platform::gfx::MagFilter::Point);
    device->setTextureStageState(0, platform::gfx::TextureStageState::MinFilter, platform::gfx::MinFilter::Point);

    Sprite sprite{scene};
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    sprite.Setup(card, 0, -2, 10, 4, 4, false, true);
    card->Release(); // the sprite holds it
    ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));
    // The quad spans x -2..2, y -2..2 at depth 10, about 232 x 232 pixels around the centre.
    EXPECT_EQ(pixel(260, 260), 0xFFFF0000u) << "the image's left on the screen's left";
    EXPECT_EQ(pixel(380, 260), 0xFF00FF00u);
    EXPECT_EQ(pixel(320, 130), 0xFF0000FFu) << "the image's top at the top";
    EXPECT_EQ(queue->GetCount(), 0) << "the queue drew and emptied itself";
}
