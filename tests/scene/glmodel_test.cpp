// Recorded models: what the recorder stores (quads reordered into strips, v flipped, textures
// named once), what playing a recording draws and leaves on the device, and the node that draws
// one through the device's life cycle.

#include "scenetest.h"

#include "scene/glmodel.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using gfxtest::near;
using platform::gfx::Cull;
using platform::gfx::RenderState;
using platform::gfx::TextureAddress;
using platform::gfx::TextureStageState;
using platform::gfx::TransformType;

namespace {

// Exercises recorded models from storage to screen. Calls on GLModelData append to a vertex list
// and a command list, each vertex taking the current colour, normal and texture coordinates, and
// Play carries the commands out on a device. The earlier tests compare the stored lists; the later
// ones play recordings, read pixels back through the fixture's camera and look at the state left
// on the device. The last test hands a recording to a GLModel node, which makes and releases the
// vertex buffer as the device is restored and invalidated, while the recording itself stays with
// the test.
class Recording : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        // Must come first, as the device used below is there only after the base fixture has set
        // up.
        SceneTest::SetUp();
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        camera.Apply(*device);
        // With culling off a missing triangle cannot be blamed on its winding, so the pixel checks
        // test coverage alone.
        device->setRenderState(RenderState::CullMode, Cull::None);
    }

    // A square of side 2 around the view axis at depth 5, corners in order around its edge.
    static void square(GLModelData& m, float r, float g, float b)
    {
        // The colour has to be set before the vertices, since each one copies the current colour
        // when it is recorded.
        m.Color(r, g, b, 1);
        m.Begin(PRIM_QUADS);
        m.Vertex(-1, -1, 5);
        m.Vertex(-1, 1, 5);
        m.Vertex(1, 1, 5);
        m.Vertex(1, -1, 5);
        m.End();
    }

    // Pixels near the corners and the middle of each edge of that square on the screen (it spans
    // 204..436 x 124..356 on 640 x 480): a strip of the corners in their recorded order would
    // leave a triangle of it empty.
    bool squareFilled(uint32_t colour)
    {
        // The outer points lie 6 pixels inside the edges, so small differences in edge
        // rasterisation do not matter.
        for (auto [x, y] : {std::pair{210, 130}, {430, 130}, {210, 350}, {430, 350}, {320, 130}, {320, 350},
                            {210, 240}, {430, 240}, {320, 240}}) {
            if (!near(pixel(x, y), colour, 2)) {
                return false;
            }
        }
        return true;
    }

    Camera camera;
};

} // namespace

TEST_F(Recording, StartsWhiteFacingZWithNothingOpen)
{
    GLModelData m{scene};
    EXPECT_EQ(m.Current().diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(m.Current().nz, 1.0f);
    m.End();
    EXPECT_TRUE(m.Commands().empty()) << "End without an open primitive records nothing";

    // Packed as alpha, red, green, blue: 0.2 * 255 = 51 is 33 in hex, 0.5 * 255 = 127.5 rounds up
    // to 80, -0.5 is held to 00 and 1.5 to FF.
    m.Color(0.5f, -0.5f, 1.5f, 0.2f);
    EXPECT_EQ(m.Current().diffuse, 0x338000FFu) << "channels held to 0..1, rounded";
    m.Normal(1, 2, 3);
    m.TexCoord(0.25f, 0.25f);
    // A vertex is stored even with no primitive open.
    m.Vertex(4, 5, 6);
    const ModelVertex& v = m.Vertices().back();
    EXPECT_EQ(v.nx, 1.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 0.75f) << "v is stored as 1 - v";
    EXPECT_EQ(v.z, 6.0f);

    m.Reset();
    EXPECT_TRUE(m.Vertices().empty());
    EXPECT_EQ(m.Current().diffuse, 0xFFFFFFFFu);
    // This is the stored v, and it starts at 0 itself, not at the flipped 1 - 0.
    EXPECT_EQ(m.Current().v, 0.0f);
}

TEST_F(Recording, QuadsAreStoredAsStrips)
{
    GLModelData m{scene};
    // Shifts the quads to start at index 1, so a reordering that counted from the start of the
    // list would show.
    m.Vertex(9, 9, 9); // before the primitive
    m.Begin(PRIM_QUADS);
    // Ten vertices make two whole quads and leave two over. The x values serve as labels for
    // following the order.
    for (int i = 1; i <= 10; ++i) {
        m.Vertex(float(i), 0, 0);
    }
    m.End();
    ASSERT_EQ(m.Commands().size(), 1u);
    // For quads the last number counts quads; for the other kinds it counts vertices.
    EXPECT_EQ(m.Commands()[0], (GLCommand{glcommand::kQuads, 1, 2})) << "first vertex 1, two whole quads";
    std::vector<float> order;
    for (const ModelVertex& v : m.Vertices()) {
        order.push_back(v.x);
    }
    // Swapping the third and fourth corners turns a walk round the edge into a strip: 1, 2, 4 and
    // 2, 4, 3 together cover the quad.
    EXPECT_EQ(order, (std::vector<float>{9, 1, 2, 4, 3, 5, 6, 8, 7, 9, 10})) << "1, 2, 4, 3; the rest untouched";
}

TEST_F(Recording, BeginEndsTheOpenPrimitive)
{
    GLModelData m{scene};
    m.Begin(PRIM_STRIP);
    m.Vertex(0, 0, 0);
    m.Vertex(1, 0, 0);
    m.Vertex(2, 0, 0);
    m.Begin(4); // not a primitive kind: ignored, the strip stays open
    m.Vertex(3, 0, 0);
    // Closes the strip as End would, with vertices 0 to 3 in it, the one after the ignored Begin
    // included.
    m.Begin(PRIM_FAN);
    m.Vertex(4, 0, 0);
    m.End();
    m.Begin(PRIM_LINES);
    m.End();
    // A primitive closed without vertices is still recorded, with a count of 0 and the index where
    // its first vertex would have been.
    EXPECT_EQ(m.Commands(), (std::vector<GLCommand>{{glcommand::kStrip, 0, 4},
                                                     {glcommand::kFan, 4, 1},
                                                     {glcommand::kLines, 5, 0}}));
}

TEST_F(Recording, TexturesAreNamedOnce)
{
    testsupport::TempDir dir;
    dir.write("Data/Sky.dds", scenetest::ddsFile(1, 1, {0xFF00FF00}));
    GLModelData m{scene};
    // Set before the textures are named, as it governs those requested afterwards; the first
    // texture is checked for it below.
    m.SetMipLevels(1);
    // This and the next spelling differ only in case and must share entry 0 of the texture list,
    // though each call records its own command.
    m.TextureByName(".\\Data\\Sky.tga");
    m.TextureByName(".\\data\\SKY.TGA");
    // A null name, a null texture and an empty name are all recorded as the command for no
    // texture, and add nothing to the list.
    m.TextureByName(nullptr);
    m.Texture(nullptr);
    m.TextureByName("");
    // The test owns this reference, so the count is 2 while the model holds the texture, 1 after
    // Reset, and the test must release it itself.
    Tex* other = scene.texManager.GetShared(".\\Data\\other.tga", 0, 0);
    m.Texture(other);
    ASSERT_EQ(m.Textures().size(), 2u);
    EXPECT_EQ(m.Textures()[0]->GetMipLevels(), 1);
    EXPECT_EQ(other->RefCount(), 2) << "the model holds its own reference";
    EXPECT_EQ(m.Commands(), (std::vector<GLCommand>{{glcommand::kTexture, 0, 0},
                                                     {glcommand::kTexture, 0, 0},
                                                     {glcommand::kNoTexture, 0, 0},
                                                     {glcommand::kNoTexture, 0, 0},
                                                     {glcommand::kNoTexture, 0, 0},
                                                     {glcommand::kTexture, 1, 0}}));
    m.Reset();
    EXPECT_EQ(other->RefCount(), 1) << "Reset releases the model's references";
    other->Release();

    m.Enable(RenderState::FogEnable);
    m.Disable(RenderState::ZEnable);
    m.TextureStageState(TextureStageState::AddressU, uint32_t(TextureAddress::Mirror));
    // The commands hold the state's number and its value, 1 for Enable and 0 for Disable. The list
    // starts afresh because Reset emptied it.
    EXPECT_EQ(m.Commands(), (std::vector<GLCommand>{{glcommand::kRenderState, 28, 1},
                                                     {glcommand::kRenderState, 7, 0},
                                                     {glcommand::kStageState, 13, 2}}));
}

TEST_F(Recording, PlayingAnEmptyRecordingSwitchesLightingOffAndOn)
{
    GLModelData m{scene};
    // Set to 0 beforehand so that the 1 found afterwards must come from Play, which leaves
    // lighting on and does not put the earlier value back.
    device->setRenderState(RenderState::Lighting, 0u);
    EXPECT_EQ(m.Play(*device), 0);
    EXPECT_EQ(device->renderState(RenderState::Lighting), 1u);
    EXPECT_FALSE(m.HasVertexBuffer()) << "nothing to put in one";
    EXPECT_EQ(pixel(320, 240), 0xFF000000u);

    // Primitives without vertices draw nothing either.
    m.Begin(PRIM_TRIANGLES);
    m.End();
    m.Begin(PRIM_QUADS);
    m.End();
    EXPECT_EQ(m.Play(*device), 0);
    EXPECT_EQ(pixel(320, 240), 0xFF000000u);
}

TEST_F(Recording, PlayDrawsEachQuadWhole)
{
    GLModelData m{scene};
    square(m, 1, 0, 0);
    m.TextureStageState(TextureStageState::AddressU, uint32_t(TextureAddress::Mirror));
    device->setRenderState(RenderState::Lighting, 1u); // unlit vertices keep their colour: Play turns it off
    ASSERT_EQ(m.Play(*device), 0);
    EXPECT_TRUE(squareFilled(0xFFFF0000)) << "both triangles of the strip";
    EXPECT_EQ(pixel(150, 240), 0xFF000000u) << "nothing beside it";
    EXPECT_EQ(device->textureStageState(0, TextureStageState::AddressU), uint32_t(TextureAddress::Mirror))
        << "a state set by the recording stays set";
    // CreateVertexBuffer was not called here: Play makes the buffer when it is missing.
    EXPECT_TRUE(m.HasVertexBuffer());
}

TEST_F(Recording, PlayBindsTheRecordedTextures)
{
    testsupport::TempDir dir;
    dir.write("Data/Blue.dds", scenetest::ddsFile(1, 1, {0xFF0000FF}));
    GLModelData m{scene};
    m.TextureByName(".\\Data\\Blue.tga");
    // White vertices leave the texture's colour unchanged, and with a single texel the texture
    // coordinates make no difference.
    square(m, 1, 1, 1);
    m.TextureByName(nullptr);
    ASSERT_EQ(m.Play(*device), 0);
    EXPECT_TRUE(squareFilled(0xFF0000FF));
    EXPECT_EQ(device->texture(0), nullptr) << "the recording ended with no texture";
}

TEST_F(Recording, TheVertexBufferNeedsTheScenesDevice)
{
    SceneContext other; // no device
    GLModelData m{other};
    // The recording needs a vertex, since an empty one gets no buffer either and would not show
    // that the device is what is lacking.
    m.Begin(PRIM_TRIANGLES);
    m.Vertex(0, 0, 0);
    m.End();
    EXPECT_NE(m.CreateVertexBuffer(), 0);
    EXPECT_FALSE(m.HasVertexBuffer());
}

TEST_F(Recording, TheNodeFollowsTheDevicesLifeCycle)
{
    GLModelData data{scene};
    // The data is declared outside the node's block, so it outlives the node and can be inspected
    // after the node is gone.
    square(data, 0, 1, 0);
    {
        GLModel node{scene, &data};
        EXPECT_FALSE(node.IsVisible()) << "a model starts hidden";
        node.Show();
        ASSERT_TRUE(D3DBase::RestorePending(scene));
        EXPECT_TRUE(data.HasVertexBuffer()) << "made by the restore slot";

        D3DBase::InvalidateDeviceObjectsAll(scene);
        EXPECT_FALSE(data.HasVertexBuffer());
        ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
        EXPECT_TRUE(data.HasVertexBuffer());

        // Drawn with the world transform in force.
        device->setRenderState(RenderState::CullMode, Cull::None);
        // At depth 5 one unit is about 116 pixels, so the square now covers y from 0.5 to 2.5,
        // from about row 182 up past the top of the screen. Row 240 is left empty and row 120 is
        // covered.
        device->setTransform(TransformType::World, platform::gfx::matrixTranslation(0, 1.5f, 0));
        ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));
        EXPECT_EQ(pixel(320, 240), 0xFF000000u) << "moved up out of the middle";
        EXPECT_TRUE(near(pixel(320, 120), 0xFF00FF00, 2)) << "1.5 up at depth 5";

        GLModelData other{scene};
        node.SetData(&data);
        EXPECT_TRUE(data.HasVertexBuffer()) << "the same data again keeps its buffer";
        node.SetData(&other);
        EXPECT_FALSE(data.HasVertexBuffer()) << "the data let go loses its buffer";
        // Setting the data back is followed by a render, and it is the playing that makes the
        // buffer again.
        node.SetData(&data);
        ASSERT_TRUE(D3DBase::RenderAll(scene, &camera, 0));
        EXPECT_TRUE(data.HasVertexBuffer()) << "made again when played";
    }
    EXPECT_FALSE(data.HasVertexBuffer()) << "the node releases the buffer, the data stays";
    EXPECT_EQ(data.Vertices().size(), 4u);
}
