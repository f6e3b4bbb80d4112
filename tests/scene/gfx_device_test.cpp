// The graphics device, drawn headless and read back pixel by pixel.

#include "gfxtest.h"

#include "platform/gfx/image.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace platform::gfx;
using namespace gfxtest;

namespace {

// States for flat 2D drawing: no depth test, no texture, no lighting, no culling.
void flat2D(Device& d)
{
    // Blending, alpha test and fog are not touched here, so a test that has switched one of them
    // on keeps it. With stage 0 disabled the vertex colour reaches the target unchanged, which is
    // why many checks can compare exact values.
    d.setRenderState(RenderState::ZEnable, ZBuffer::Off);
    d.setRenderState(RenderState::CullMode, Cull::None);
    d.setRenderState(RenderState::Lighting, 0);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
}

// The modulate(texture, diffuse) set-up of the textured 2D primitives, point-sampled.
void textured2D(Device& d)
{
    // flat2D() goes first because it disables both stage 0 operations, which the lines below then
    // set again. Calling it afterwards would turn texturing off.
    flat2D(d);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    d.setTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d.setTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    d.setTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    // Point sampling makes a pixel show one texel unmixed. With the mip filter at None just level
    // 0 is drawn, so tests of smaller levels have to set that filter again after this call.
    d.setTextureStageState(0, TextureStageState::MagFilter, MagFilter::Point);
    d.setTextureStageState(0, TextureStageState::MinFilter, MinFilter::Point);
    d.setTextureStageState(0, TextureStageState::MipFilter, MipFilter::None);
}

// The pixels are given row by row, w * h of them, as 0xAARRGGBB; they need not share one colour.
// The texture has a single level, and the pitch is w * 4 bytes.
std::shared_ptr<Texture> solidTexture(Device& d, int w, int h, const std::vector<uint32_t>& pixels)
{
    auto t = d.createTexture(w, h, Format::A8R8G8B8, 1);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(t->upload(pixels.data(), Format::A8R8G8B8, uint32_t(w) * 4), kOk);
    return t;
}

// A camera at the origin looking along +z with a 90-degree view: a point (x, y, z) lands at
// screen x = (1 + x / z) * width / 2, y = (1 - y / z) * height / 2.
void camera(Device& d, float zNear = 1.0f, float zFar = 10.0f)
{
    d.setTransform(TransformType::World, matrixIdentity());
    d.setTransform(TransformType::View, matrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
    // The projection takes height over width, 48 / 64 = 0.75, and not the more usual width over
    // height, so the two must not be swapped.
    float heightOverWidth = float(DeviceTest::kHeight) / float(DeviceTest::kWidth);
    d.setTransform(TransformType::Projection,
                   matrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, heightOverWidth, zNear, zFar));
}

} // namespace

TEST_F(DeviceTest, ClearFillsTheViewportWithColourAndLeavesTheRest)
{
    // The whole back buffer gets a known colour first, since the later checks need to tell
    // untouched pixels from cleared ones.
    ASSERT_EQ(device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF102030, 1.0f), kOk);
    std::vector<uint32_t> all = device->readPixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(all.size(), size_t(kWidth * kHeight));
    for (uint32_t p : all) {
        ASSERT_EQ(p, 0xFF102030u);
    }
    // A clear covers the viewport only, as the scene's split views rely on.
    ASSERT_EQ(device->setViewport({8, 4, 16, 10, 0.0f, 1.0f}), kOk);
    // The viewport at (8, 4) of size 16 x 10 covers columns 8 to 23 and rows 4 to 13. The checks
    // take its two opposite corners and then the nearest pixels to the left, to the right and
    // below.
    ASSERT_EQ(device->clear(clearflags::Target, 0x00FF0000, 1.0f), kOk);
    EXPECT_EQ(device->readPixel(8, 4), 0xFFFF0000u) << "the back buffer has no alpha: reads opaque";
    EXPECT_EQ(device->readPixel(23, 13), 0xFFFF0000u);
    EXPECT_EQ(device->readPixel(7, 4), 0xFF102030u);
    EXPECT_EQ(device->readPixel(24, 13), 0xFF102030u);
    EXPECT_EQ(device->readPixel(8, 14), 0xFF102030u);
    // A clear that names no buffer is refused rather than accepted as doing nothing.
    EXPECT_EQ(device->clear(0, 0, 1.0f), kInvalidCall);
    // Columns 60 to 67 would pass the width of 64. The answer is an empty vector, not the part
    // that fits.
    EXPECT_TRUE(device->readPixels(60, 0, 8, 1).empty()) << "rectangle leaving the back buffer";
}

TEST_F(DeviceTest, PretransformedPrimitivesCoverTheDirect3DPixels)
{
    flat2D(*device);
    struct Point {
        int x, y;
    };
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::vector<Point> inside, outside;
    } cases[] = {
        // Left and top edges belong to the shape, right and bottom ones do not.
        {"integer edges", 10, 20, 30, 30, {{10, 20}, {29, 29}}, {{9, 20}, {10, 19}, {30, 25}, {15, 30}}},
        // A pixel belongs when its centre (integer coordinates) lies inside.
        {"fractional edges", 10.3f, 20.6f, 20.4f, 25.5f, {{11, 21}, {20, 25}}, {{10, 21}, {11, 20}, {21, 22}, {15, 26}}},
    };
    // In the fractional case the left edge 10.3 makes 11 the first column and the right edge 20.4
    // makes 20 the last; 20.6 and 25.5 give rows 21 to 25 in the same way. The outside points each
    // lie one pixel beyond an edge.
    for (const Case& c : cases) {
        device->clear(clearflags::Target, 0xFF000000, 1.0f);
        drawRect(*device, c.x0, c.y0, c.x1, c.y1, 0xFFFF0000);
        for (Point p : c.inside) {
            EXPECT_EQ(device->readPixel(p.x, p.y), 0xFFFF0000u) << c.name << " " << p.x << "," << p.y;
        }
        for (Point p : c.outside) {
            EXPECT_EQ(device->readPixel(p.x, p.y), 0xFF000000u) << c.name << " " << p.x << "," << p.y;
        }
    }
    // A triangle with its right angle at the top left: row 0 of the back buffer is the top row.
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // The slanted side runs along x + y = 32, so (30, 0) and (0, 31) are inside and (30, 30) is
    // outside. A picture turned upside down would fail at (30, 0).
    ColourVertex tri[3] = {{0, 0, 0, 1, 0xFF0000FF}, {32, 0, 0, 1, 0xFF0000FF}, {0, 32, 0, 1, 0xFF0000FF}};
    ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, fvf::ScreenColour, tri, 3), kOk);
    EXPECT_EQ(device->readPixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(device->readPixel(30, 0), 0xFF0000FFu);
    EXPECT_EQ(device->readPixel(30, 30), 0xFF000000u);
    EXPECT_EQ(device->readPixel(0, 31), 0xFF0000FFu);
    // Lines light the pixels their centres pass through, without the last one.
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // The line covers columns 5 to 29; the end point at 30 stays dark, so lines joined end to end
    // do not draw the shared pixel twice. Rows 6 and 8 show that it is one pixel thick.
    ColourVertex line[2] = {{5, 7, 0, 1, 0xFFFFFFFF}, {30, 7, 0, 1, 0xFFFFFFFF}};
    ASSERT_EQ(device->drawPrimitive(PrimitiveType::LineList, fvf::ScreenColour, line, 2), kOk);
    EXPECT_EQ(device->readPixel(5, 7), 0xFFFFFFFFu);
    EXPECT_EQ(device->readPixel(29, 7), 0xFFFFFFFFu);
    EXPECT_EQ(device->readPixel(30, 7), 0xFF000000u);
    EXPECT_EQ(device->readPixel(15, 6), 0xFF000000u);
    EXPECT_EQ(device->readPixel(15, 8), 0xFF000000u);
}

TEST_F(DeviceTest, PretransformedPrimitivesAreClippedToTheViewportButNotMovedByIt)
{
    flat2D(*device);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // The viewport is set after the clear. A clear is limited to the viewport, so in the other
    // order the pixels outside it would not be known to be black.
    ASSERT_EQ(device->setViewport({16, 0, 16, 48, 0.0f, 1.0f}), kOk);
    // The rectangle spans the full width, but just columns 16 to 31 of it appear. Row 10 is dark
    // for another reason: it is the bottom edge, which does not belong to the shape.
    drawRect(*device, 0, 0, 64, 10, 0xFFFFFFFF);
    EXPECT_EQ(device->readPixel(15, 5), 0xFF000000u);
    EXPECT_EQ(device->readPixel(16, 5), 0xFFFFFFFFu);
    EXPECT_EQ(device->readPixel(31, 5), 0xFFFFFFFFu);
    EXPECT_EQ(device->readPixel(32, 5), 0xFF000000u);
    EXPECT_EQ(device->readPixel(20, 10), 0xFF000000u);
}

TEST_F(DeviceTest, TexturedQuadBlendsByTextureAlphaTimesDiffuse)
{
    textured2D(*device);
    // 2 x 2 texels: opaque green, half-transparent white, transparent blue, opaque white.
    auto tex = solidTexture(*device, 2, 2, {0xFF00FF00, 0x80FFFFFF, 0x000000FF, 0xFFFFFFFF});
    // At 32 x 32 pixels each texel becomes a 16 x 16 block, so the four read positions fall well
    // inside one texel each.
    ASSERT_EQ(device->setTexture(0, tex), kOk);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    device->clear(clearflags::Target, 0xFFFF0000, 1.0f);
    drawTexturedRect(*device, 0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_TRUE(near(device->readPixel(5, 5), 0xFF00FF00, 1));
    // Alpha 0x80 is about half: green and blue become 255 * 0.5 = 128 from the white texel and
    // nothing from the red background, while red stays at 255. The tolerance absorbs the rounding
    // of the driver.
    EXPECT_TRUE(near(device->readPixel(20, 5), 0xFFFF8080, 2)) << "half white over red";
    EXPECT_TRUE(near(device->readPixel(5, 20), 0xFFFF0000, 1)) << "transparent: background stays";
    EXPECT_TRUE(near(device->readPixel(20, 20), 0xFFFFFFFF, 1));
    // The diffuse colour modulates colour and alpha: half-transparent black over the red.
    device->clear(clearflags::Target, 0xFFFF0000, 1.0f);
    drawTexturedRect(*device, 0, 0, 32, 32, 0x80000000);
    // The texel is opaque, so the half alpha comes from the diffuse colour alone. Black adds
    // nothing and about half of the red remains, 127 or 0x7F.
    EXPECT_TRUE(near(device->readPixel(20, 20), 0xFF7F0000, 2));
    // Without blending the texel colour replaces the target whatever its alpha.
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    drawTexturedRect(*device, 0, 0, 32, 32, 0xFFFFFFFF);
    // This texel has alpha 0 and was invisible with blending on; now its blue is written in full.
    EXPECT_TRUE(near(device->readPixel(5, 20), 0xFF0000FF, 1));
}

TEST_F(DeviceTest, StageWithoutTextureSamplesOpaqueWhite)
{
    textured2D(*device);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // A null texture is a valid setting that empties the stage; the stage's Modulate operation
    // stays in force, so an untextured draw needs no other set-up.
    ASSERT_EQ(device->setTexture(0, nullptr), kOk);
    drawTexturedRect(*device, 0, 0, 16, 16, 0xFF336699);
    EXPECT_EQ(device->readPixel(8, 8), 0xFF336699u) << "texture x diffuse with no texture is the diffuse colour";
}

TEST_F(DeviceTest, AlphaTestDropsFragmentsAtOrBelowTheReference)
{
    textured2D(*device);
    // The alphas 1, 2, 3 and 255 lie around the reference of 2. Stretched over 40 pixels each
    // texel is 10 wide, and columns 5, 15, 25 and 35 hit their middles.
    auto tex = solidTexture(*device, 4, 1, {0x01FFFFFF, 0x02FFFFFF, 0x03FFFFFF, 0xFFFFFFFF});
    device->setTexture(0, tex);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaRef, 2);
    device->setRenderState(RenderState::AlphaFunc, Compare::Greater);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(*device, 0, 0, 40, 8);
    EXPECT_EQ(device->readPixel(5, 4), 0xFF000000u);
    EXPECT_EQ(device->readPixel(15, 4), 0xFF000000u) << "alpha 2 is not greater than 2";
    EXPECT_EQ(device->readPixel(25, 4), 0xFFFFFFFFu);
    EXPECT_EQ(device->readPixel(35, 4), 0xFFFFFFFFu);
    device->setRenderState(RenderState::AlphaTestEnable, 0);
    drawTexturedRect(*device, 0, 0, 40, 8);
    // With the test off the texel of alpha 1 appears as full white, because blending is off too
    // and alpha no longer has any effect.
    EXPECT_EQ(device->readPixel(5, 4), 0xFFFFFFFFu);
}

TEST_F(DeviceTest, TrianglesAreCulledByDirect3DWindingRule)
{
    flat2D(*device);
    camera(*device);
    // On the screen: bottom left, top, bottom right = clockwise, a front face.
    SceneVertex clockwise[3] = {{-1, -1, 5, 0xFFFF0000, 0, 0}, {0, 1, 5, 0xFFFF0000, 0, 0}, {1, -1, 5, 0xFFFF0000, 0, 0}};
    // Swapping two corners reverses the winding and keeps the shape, so a difference in the
    // picture can come from culling alone.
    SceneVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        Cull cull;
        bool clockwiseDrawn;
        bool counterDrawn;
    } cases[] = {{Cull::CCW, true, false}, {Cull::CW, false, true}, {Cull::None, true, true}};
    // Cull names the winding that is thrown away, not the one that is kept: CCW leaves the
    // clockwise triangle visible. Both triangles cover the centre pixel (32, 24), and the target
    // is cleared before each so an earlier one cannot be mistaken for it.
    for (const Case& c : cases) {
        device->setRenderState(RenderState::CullMode, c.cull);
        device->clear(clearflags::Target, 0xFF000000, 1.0f);
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, fvf::Scene, clockwise, 3), kOk);
        EXPECT_EQ(device->readPixel(32, 24) == 0xFFFF0000u, c.clockwiseDrawn) << "cull " << int(c.cull);
        device->clear(clearflags::Target, 0xFF000000, 1.0f);
        ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, fvf::Scene, counter, 3), kOk);
        EXPECT_EQ(device->readPixel(32, 24) == 0xFFFF0000u, c.counterDrawn) << "cull " << int(c.cull);
    }
    // Pre-transformed triangles are culled by the same rule.
    Device& d = *device;
    d.setRenderState(RenderState::CullMode, Cull::CCW);
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    // Top left, bottom left, top right runs counter-clockwise on a screen whose y grows downwards,
    // so CCW removes it and (4, 4) stays black.
    ColourVertex screenCounter[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {0, 32, 0, 1, 0xFFFFFFFF}, {32, 0, 0, 1, 0xFFFFFFFF}};
    d.drawPrimitive(PrimitiveType::TriangleList, fvf::ScreenColour, screenCounter, 3);
    EXPECT_EQ(d.readPixel(4, 4), 0xFF000000u);
}

TEST_F(DeviceTest, DepthUsesTheZeroToOneRangeAndTheViewportsDepthRange)
{
    flat2D(*device);
    // This has to follow flat2D(), which switches the depth test off.
    device->setRenderState(RenderState::ZEnable, ZBuffer::On);
    device->setRenderState(RenderState::ZFunc, Compare::LessEqual);
    // Pre-transformed depth is the depth itself.
    device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 0.5f);
    // Against a buffer cleared to 0.5 with LessEqual, depth 0.4 passes and 0.6 fails.
    drawRect(*device, 0, 0, 10, 10, 0xFFFF0000, 0.4f);
    drawRect(*device, 10, 0, 20, 10, 0xFFFF0000, 0.6f);
    EXPECT_EQ(device->readPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(device->readPixel(15, 5), 0xFF000000u);

    // Transformed: near 1 and far 3 give depth 1.5 - 1.5 / z, so z = 1.25 is at 0.3 and
    // z = 2 at 0.75.
    camera(*device, 1.0f, 3.0f);
    // The corners grow with z, so the quad looks equally large at any depth and always covers the
    // centre. The depth test is then the one thing that decides what the centre pixel shows.
    auto quad = [&](float z, uint32_t colour) {
        SceneVertex v[4] = {{-z, z, z, colour, 0, 0}, {z, z, z, colour, 0, 0}, {-z, -z, z, colour, 0, 0}, {z, -z, z, colour, 0, 0}};
        EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleStrip, fvf::Scene, v, 4), kOk);
    };
    device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 0.5f);
    quad(2.0f, 0xFF00FF00);
    EXPECT_EQ(device->readPixel(32, 24), 0xFF000000u) << "depth 0.75 behind 0.5";
    quad(1.25f, 0xFF0000FF);
    EXPECT_EQ(device->readPixel(32, 24), 0xFF0000FFu) << "depth 0.3 in front of 0.5";
    // The viewport maps 0..1 onto minZ..maxZ: 0.3 becomes 0.65, behind the cleared 0.5.
    ASSERT_EQ(device->setViewport({0, 0, kWidth, kHeight, 0.5f, 1.0f}), kOk);
    // The clear depth is taken as it stands and is not mapped by the viewport: 0.5 would otherwise
    // become 0.75 and the quad at 0.5 + 0.3 * 0.5 = 0.65 would be visible.
    device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 0.5f);
    quad(1.25f, 0xFF0000FF);
    EXPECT_EQ(device->readPixel(32, 24), 0xFF000000u);
    // Depth test off: drawn whatever the depth, and nothing written.
    device->setRenderState(RenderState::ZEnable, ZBuffer::Off);
    // At z = 2 the quad is farther away than the one just hidden, so it can appear here only
    // because the test is off.
    quad(2.0f, 0xFF00FF00);
    EXPECT_EQ(device->readPixel(32, 24), 0xFF00FF00u);
}

TEST_F(DeviceTest, DepthBiasPullsCoplanarPolygonsForward)
{
    flat2D(*device);
    device->setRenderState(RenderState::ZEnable, ZBuffer::On);
    // Less instead of LessEqual is essential: a fragment at equal depth fails, so the decal stays
    // hidden until the bias moves it. LessEqual would show it even with bias 0.
    device->setRenderState(RenderState::ZFunc, Compare::Less);
    camera(*device);
    SceneVertex ground[4] = {{-4, -1, 2, 0xFFFF0000, 0, 0}, {4, -1, 2, 0xFFFF0000, 0, 0},
                             {-4, -1, 9, 0xFFFF0000, 0, 0}, {4, -1, 9, 0xFFFF0000, 0, 0}};
    SceneVertex decal[4];
    // Copying the bytes gives both quads identical positions, and with them identical depths at
    // each pixel.
    std::memcpy(decal, ground, sizeof ground);
    for (SceneVertex& v : decal) {
        v.colour = 0xFF00FF00;
    }
    for (uint32_t bias : {0u, 3u}) {
        device->clear(clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f);
        // The ground is drawn with bias 0 in both rounds; otherwise the second round would start
        // from the bias left by the first, and both quads would move together.
        device->setRenderState(RenderState::ZBias, 0);
        device->drawPrimitive(PrimitiveType::TriangleStrip, fvf::Scene, ground, 4);
        device->setRenderState(RenderState::ZBias, bias);
        device->drawPrimitive(PrimitiveType::TriangleStrip, fvf::Scene, decal, 4);
        // Pixel row 32 looks at the ground where z is 3: (1 + 1 / 3) * 24 = 32. That lies between
        // the quad's ends at 2 and 9.
        EXPECT_EQ(device->readPixel(32, 32), bias ? 0xFF00FF00u : 0xFFFF0000u) << "bias " << bias;
    }
}

TEST_F(DeviceTest, FogColoursTransformedVerticesButNotPretransformedOnes)
{
    Device& d = *device;
    d.setRenderState(RenderState::ZEnable, ZBuffer::Off);
    d.setRenderState(RenderState::CullMode, Cull::None);
    // flat2D() is not used because lighting has to act here. SelectArg1 with Diffuse passes the
    // lit colour on without any texture.
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    camera(d);
    // A white lit quad 4 units ahead, facing the light and the viewer.
    d.setRenderState(RenderState::Lighting, 1);
    Light sun;
    sun.type = LightType::Directional;
    sun.diffuse = {1, 1, 1, 1};
    // The light shines along +z and the quad's normals point along -z, so they meet head on and
    // the full diffuse colour results.
    sun.direction = {0, 0, 1};
    d.setLight(0, sun);
    d.lightEnable(0, true);
    Material white;
    white.diffuse = {1, 1, 1, 1};
    d.setMaterial(white);
    ModelVertex quad[4] = {{-4, 4, 4, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {4, 4, 4, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                           {-4, -4, 4, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {4, -4, 4, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    d.drawPrimitive(PrimitiveType::TriangleStrip, fvf::Model, quad, 4);
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFFFFFFFF, 2)) << "lit, no fog yet";

    // Exponential fog of density 0.5 at depth 4 keeps exp(-2) = 13.5 % of the colour.
    d.setRenderState(RenderState::FogEnable, 1);
    d.setRenderState(RenderState::FogColor, 0x0000FF00);
    d.setRenderState(RenderState::FogTableMode, FogMode::Exp);
    d.setRenderStateFloat(RenderState::FogDensity, 0.5f);
    d.drawPrimitive(PrimitiveType::TriangleStrip, fvf::Model, quad, 4);
    // 255 * 0.1353 is 34.5, rounded to 35. Red and blue keep that much of the white; green gets
    // its missing part back from the fog colour and stays at 255, so the expected pixel is about
    // 0xFF23FF23.
    int keep = int(std::lround(255 * std::exp(-2.0)));
    uint32_t fogged = 0xFF000000u | uint32_t(keep) << 16 | uint32_t(255) << 8 | uint32_t(keep);
    EXPECT_TRUE(near(d.readPixel(32, 24), fogged, 4));

    // The same states leave pre-transformed vertices alone.
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    // Fog and lighting are both still on. The exact white shows that neither touches vertices
    // given in screen coordinates.
    drawRect(d, 0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(d.readPixel(8, 8), 0xFFFFFFFFu);
    // Enabled fog without a fog mode does nothing.
    d.setRenderState(RenderState::FogTableMode, FogMode::None);
    d.drawPrimitive(PrimitiveType::TriangleStrip, fvf::Model, quad, 4);
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFFFFFFFF, 2));
}

TEST_F(DeviceTest, LightingFollowsLightMaterialAndAmbient)
{
    Device& d = *device;
    d.setRenderState(RenderState::ZEnable, ZBuffer::Off);
    d.setRenderState(RenderState::CullMode, Cull::None);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d.setTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    camera(d);
    Light sun;
    sun.diffuse = {1, 1, 1, 1};
    sun.direction = {0, 0, 1}; // shining away from the viewer, onto faces that look at it
    d.setLight(0, sun);
    d.lightEnable(0, true);
    Material m;
    // Three different channels make the source of a colour visible: full red, half green and no
    // blue can come only from this material, since the vertices are blue.
    m.diffuse = {1, 0.5f, 0, 1};
    m.ambient = {1, 1, 1, 1};
    d.setMaterial(m);
    // nz turns the face: -1 looks at the viewer and into the light, 1 looks away from both.
    // Culling is off, so the face turned away is still drawn.
    auto quad = [&](float nz) {
        ModelVertex v[4] = {{-4, 4, 4, 0, 0, nz, 0xFF0000FF, 0, 0}, {4, 4, 4, 0, 0, nz, 0xFF0000FF, 0, 0},
                            {-4, -4, 4, 0, 0, nz, 0xFF0000FF, 0, 0}, {4, -4, 4, 0, 0, nz, 0xFF0000FF, 0, 0}};
        d.drawPrimitive(PrimitiveType::TriangleStrip, fvf::Model, v, 4);
    };
    // Vertex colours stand in for the diffuse material by default.
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    quad(-1);
    // The ambient render state has not been set yet, so the material's white ambient adds nothing
    // and the blue stays pure.
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFF0000FF, 2));
    // Without vertex colours the material decides; a face turned away gets only the ambient.
    d.setRenderState(RenderState::ColorVertex, 0);
    quad(-1);
    // Half green is 0.5 * 255 = 127.5, read as 0x80.
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFFFF8000, 2));
    d.setRenderState(RenderState::Ambient, 0x00404040);
    quad(1);
    // For a normal pointing along the light the diffuse part is cut off at 0. What remains is the
    // ambient light 0x40 times the material's ambient of 1.
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFF404040, 2));
    // Lighting off: the vertex colour as it stands.
    d.setRenderState(RenderState::Lighting, 0);
    quad(1);
    // The vertex colour is back although ColorVertex is still 0: that state chooses a source for
    // lighting and has no say once lighting is off.
    EXPECT_TRUE(near(d.readPixel(32, 24), 0xFF0000FF, 1));
}

TEST_F(DeviceTest, StatesAreShadowedExactlyFromTheDirect3DDefaults)
{
    Device& d = *device;
    // The checks on defaults must come before the first set call, as they describe a device on
    // which nothing has been changed.
    EXPECT_EQ(d.renderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(d.renderState(RenderState::Lighting), 1u);
    EXPECT_EQ(d.renderState(RenderState::CullMode), uint32_t(Cull::CCW));
    EXPECT_EQ(d.renderState(RenderState::SrcBlend), uint32_t(Blend::One));
    EXPECT_EQ(d.renderState(RenderState::DestBlend), uint32_t(Blend::Zero));
    EXPECT_EQ(d.renderState(RenderState::ZFunc), uint32_t(Compare::LessEqual));
    EXPECT_EQ(d.renderStateFloat(RenderState::FogDensity), 1.0f);
    EXPECT_EQ(d.textureStageState(0, TextureStageState::ColorOp), uint32_t(TextureOp::Modulate));
    EXPECT_EQ(d.textureStageState(0, TextureStageState::AlphaOp), uint32_t(TextureOp::SelectArg1));
    EXPECT_EQ(d.textureStageState(1, TextureStageState::ColorOp), uint32_t(TextureOp::Disable));
    // Stage 1 reads the second set of texture coordinates by default. A vertex format with one set
    // needs this changed, or textures that look the same everywhere.
    EXPECT_EQ(d.textureStageState(1, TextureStageState::TexCoordIndex), 1u);
    EXPECT_EQ(d.viewport(), (Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}));

    // Whatever is set is read back, across draws, clears and presents, including numbers that
    // mean nothing to the device (the program records and replays raw state numbers).
    d.setRenderState(RenderState::AlphaRef, 2);
    d.setRenderState(RenderState(200), 0xDEADBEEF);
    d.setRenderStateFloat(RenderState::FogDensity, 0.01f);
    // Address is a shorthand that writes AddressU and AddressV together; both are read back below.
    d.setTextureStageState(0, TextureStageState::Address, TextureAddress::Mirror);
    d.setTextureStageStateFloat(0, TextureStageState::MipMapLodBias, -0.6f);
    d.clear(clearflags::Target, 0, 1.0f);
    drawRect(d, 0, 0, 4, 4, 0xFFFFFFFF);
    d.present();
    EXPECT_EQ(d.renderState(RenderState::AlphaRef), 2u);
    EXPECT_EQ(d.renderState(RenderState(200)), 0xDEADBEEFu);
    EXPECT_EQ(d.renderStateFloat(RenderState::FogDensity), 0.01f);
    EXPECT_EQ(d.textureStageState(0, TextureStageState::AddressU), uint32_t(TextureAddress::Mirror));
    EXPECT_EQ(d.textureStageState(0, TextureStageState::AddressV), uint32_t(TextureAddress::Mirror));
    float bias;
    uint32_t bits = d.textureStageState(0, TextureStageState::MipMapLodBias);
    // Float states are stored as their bit pattern in a uint32_t. Copying the bytes recovers the
    // number, whereas a numeric cast would turn the pattern into a huge value.
    std::memcpy(&bias, &bits, 4);
    EXPECT_EQ(bias, -0.6f);

    // Numbers up to 255 are stored even if they have no meaning, as 200 was above; 256 is the
    // first that is refused. Texture stages are refused from 8 on.
    EXPECT_EQ(d.setRenderState(RenderState(256), 1), kInvalidCall);
    EXPECT_EQ(d.setTextureStageState(8, TextureStageState::ColorOp, 1), kInvalidCall);
    // 60 + 8 passes the width of 64, and the next one has no width. Neither is cut down to fit:
    // the old viewport stays as it was.
    EXPECT_EQ(d.setViewport({60, 0, 8, 8, 0, 1}), kInvalidCall);
    EXPECT_EQ(d.setViewport({0, 0, 0, 8, 0, 1}), kInvalidCall);
    EXPECT_EQ(d.viewport(), (Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f})) << "a refused viewport changes nothing";

    Matrix world = matrixTranslation(1, 2, 3);
    d.setTransform(TransformType::World, world);
    EXPECT_EQ(d.transform(TransformType::World), world);
    Light l;
    // A light that was never set cannot be read. lightEnable() brings it into being with default
    // values, after which the same call succeeds.
    EXPECT_EQ(d.light(5, l), kInvalidCall);
    d.lightEnable(5, true);
    ASSERT_EQ(d.light(5, l), kOk);
    EXPECT_EQ(l, Light{}) << "enabling an unset light gives the default light";
    EXPECT_TRUE(d.isLightEnabled(5));

    // Begin and end must alternate: a second begin and a second end are both refused, and the
    // refused begin does not disturb the open scene.
    EXPECT_EQ(d.beginScene(), kOk);
    EXPECT_EQ(d.beginScene(), kInvalidCall);
    EXPECT_EQ(d.endScene(), kOk);
    EXPECT_EQ(d.endScene(), kInvalidCall);
}

TEST_F(DeviceTest, StateBlocksRecordApplyAndCapture)
{
    Device& d = *device;
    auto texture = d.createTexture(4, 4, Format::A8R8G8B8, 1);
    Material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {0.4f, 0.4f, 0.4f, 1};
    ASSERT_EQ(d.beginStateBlock(), kOk);
    // The refused second begin leaves the first recording running, and the states below still go
    // into it.
    EXPECT_EQ(d.beginStateBlock(), kInvalidCall) << "no nested recording";
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::CullMode, Cull::None);
    d.setRenderState(RenderState::CullMode, Cull::CW); // the last value recorded wins
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTexture(0, texture);
    d.setMaterial(m);
    d.lightEnable(0, true);
    // Recording does not change the device.
    EXPECT_EQ(d.renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(d.renderState(RenderState::CullMode), uint32_t(Cull::CCW));
    EXPECT_EQ(d.texture(0), nullptr);
    EXPECT_FALSE(d.isLightEnabled(0));
    StateBlockHandle block = 0;
    ASSERT_EQ(d.endStateBlock(block), kOk);
    EXPECT_NE(block, 0u);
    StateBlockHandle none;
    // Ending without a begin is refused.
    EXPECT_EQ(d.endStateBlock(none), kInvalidCall);

    ASSERT_EQ(d.applyStateBlock(block), kOk);
    EXPECT_EQ(d.renderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(d.renderState(RenderState::CullMode), uint32_t(Cull::CW));
    EXPECT_EQ(d.textureStageState(0, TextureStageState::ColorOp), uint32_t(TextureOp::Disable));
    EXPECT_EQ(d.texture(0), texture);
    EXPECT_EQ(d.material(), m);
    EXPECT_TRUE(d.isLightEnabled(0));

    // Capture takes the current values of the block's states only.
    d.setRenderState(RenderState::AlphaBlendEnable, 0);
    d.setRenderState(RenderState::ZBias, 7);
    d.setTexture(0, nullptr);
    ASSERT_EQ(d.captureStateBlock(block), kOk);
    // Blending is switched back on after the capture, so that its value of 0 after the apply can
    // come only from the block.
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::ZBias, 3);
    ASSERT_EQ(d.applyStateBlock(block), kOk);
    EXPECT_EQ(d.renderState(RenderState::AlphaBlendEnable), 0u);
    // ZBias was 7 at the capture and is 3 now. A block that stored more than its recorded states
    // would have brought back the 7.
    EXPECT_EQ(d.renderState(RenderState::ZBias), 3u) << "not in the block";
    EXPECT_EQ(d.texture(0), nullptr);

    ASSERT_EQ(d.beginStateBlock(), kOk);
    EXPECT_EQ(d.applyStateBlock(block), kInvalidCall) << "no apply while recording";
    StateBlockHandle second;
    // A recording without any states is valid and gets a handle of its own.
    ASSERT_EQ(d.endStateBlock(second), kOk);
    EXPECT_NE(second, block);
    EXPECT_EQ(d.deleteStateBlock(block), kOk);
    // A deleted handle is refused from then on, both for deleting again and for applying; a number
    // that was never handed out is refused in the same way.
    EXPECT_EQ(d.deleteStateBlock(block), kInvalidCall);
    EXPECT_EQ(d.applyStateBlock(block), kInvalidCall);
    EXPECT_EQ(d.captureStateBlock(0xFFFFFFFF), kInvalidCall);
}

TEST_F(DeviceTest, StateBlockAppliedBeforeEachDrawSetsTheDrawing)
{
    // The 2D primitives' pattern: one block for flat drawing, applied before each primitive.
    Device& d = *device;
    d.beginStateBlock();
    d.setRenderState(RenderState::AlphaBlendEnable, 1);
    d.setRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d.setRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    d.setRenderState(RenderState::CullMode, Cull::None);
    d.setRenderState(RenderState::ZEnable, ZBuffer::Off);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    StateBlockHandle flat;
    ASSERT_EQ(d.endStateBlock(flat), kOk);
    // Lighting is not part of the block, so it is set directly, and after the recording has ended:
    // earlier it would have been stored in the block instead of reaching the device.
    d.setRenderState(RenderState::Lighting, 0);
    // With depth 0 in the whole buffer nothing can lie in front, so the draw depends on the block
    // switching the depth test off.
    d.clear(clearflags::Target | clearflags::ZBuffer, 0xFF0000FF, 0.0f);
    d.applyStateBlock(flat);
    drawRect(d, 0, 0, 16, 16, 0x80FF0000);
    // Red is 255 * 128 / 255 = 128 and blue keeps the other 127, which gives 0xFF80007F. That
    // takes the block's blending as well as its disabled stage.
    EXPECT_TRUE(near(d.readPixel(8, 8), 0xFF80007F, 2)) << "blended, drawn despite the depth cleared to 0";
}

TEST_F(DeviceTest, VertexBuffersLockOnceAndDiscardOrAppend)
{
    Device& d = *device;
    flat2D(d);
    EXPECT_EQ(d.createVertexBuffer(0x8000, 4), nullptr) << "unknown format";
    EXPECT_EQ(d.createVertexBuffer(fvf::XYZRHW | fvf::Normal, 4), nullptr) << "normals need XYZ";
    EXPECT_EQ(d.createVertexBuffer(fvf::Screen, 0), nullptr);
    // A vertex is four floats and a colour, 4 * 4 + 4 = 20 bytes, and eight of them make the 160
    // bytes that lock() reports below.
    auto vb = d.createVertexBuffer(fvf::ScreenColour, 8, vbcaps::WriteOnly | vbcaps::SystemMemory);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->stride(), 20u);

    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(vb->lock(lock::DiscardContents | lock::WriteOnly, &data, &size), kOk);
    EXPECT_EQ(size, 160u);
    EXPECT_EQ(vb->discardCount(), 1u);
    void* again = nullptr;
    // A locked buffer can neither be locked again nor drawn from, so each fill must be closed with
    // unlock() before its draw.
    EXPECT_EQ(vb->lock(lock::WriteOnly, &again), kBufferLocked);
    EXPECT_EQ(d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 0, 4), kBufferLocked);
    auto* v = static_cast<ColourVertex*>(data);
    v[0] = {0, 0, 0, 1, 0xFFFF0000};
    v[1] = {8, 0, 0, 1, 0xFFFF0000};
    v[2] = {0, 8, 0, 1, 0xFFFF0000};
    v[3] = {8, 8, 0, 1, 0xFFFF0000};
    ASSERT_EQ(vb->unlock(), kOk);
    EXPECT_EQ(vb->unlock(), kInvalidCall);
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    ASSERT_EQ(d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 0, 4), kOk);

    // Appending without overwriting keeps the first vertices for the next draws.
    ASSERT_EQ(vb->lock(lock::NoOverwrite | lock::WriteOnly, &data), kOk);
    EXPECT_EQ(vb->discardCount(), 1u);
    v = static_cast<ColourVertex*>(data);
    v[4] = {16, 0, 0, 1, 0xFF00FF00};
    v[5] = {24, 0, 0, 1, 0xFF00FF00};
    v[6] = {16, 8, 0, 1, 0xFF00FF00};
    v[7] = {24, 8, 0, 1, 0xFF00FF00};
    vb->unlock();
    // The arguments are the first vertex and the number of vertices, so this draws vertices 4 to
    // 7. The pixel at (4, 4) still comes from the draw before the append.
    ASSERT_EQ(d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 4, 4), kOk);
    EXPECT_EQ(d.readPixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(d.readPixel(20, 4), 0xFF00FF00u);
    // A discarding lock gives up the contents; what was drawn before stays drawn.
    ASSERT_EQ(vb->lock(lock::DiscardContents, &data), kOk);
    // discardCount() rises with discarding locks alone; the appending lock left it at 1.
    EXPECT_EQ(vb->discardCount(), 2u);
    static_cast<ColourVertex*>(data)[0].colour = 0xFF0000FF;
    vb->unlock();
    EXPECT_EQ(d.readPixel(4, 4), 0xFFFF0000u);
    // One flag gives the contents up and the other promises to keep them, so the two are refused
    // together. The refused call leaves the buffer unlocked, as the indexed draw further down
    // succeeds.
    EXPECT_EQ(vb->lock(lock::DiscardContents | lock::NoOverwrite, &data), kInvalidCall);

    // Vertices 6 to 9 are asked for and the buffer ends at 7.
    EXPECT_EQ(d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 6, 4), kInvalidCall) << "past the end";
    // Indices are relative to the given range. With 4 vertices from vertex 4 on, 0 to 3 are valid
    // and 4 is refused, although the array has no other fault.
    uint16_t outside[3] = {0, 1, 4};
    EXPECT_EQ(d.drawIndexedPrimitiveVB(PrimitiveType::TriangleList, *vb, 4, 4, outside, 3), kInvalidCall);
    // The two triangles use vertices 4 to 7 as 0 to 3. The red quad's place stays black, which
    // shows that the offset was applied.
    uint16_t inside[6] = {0, 1, 2, 1, 3, 2};
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    EXPECT_EQ(d.drawIndexedPrimitiveVB(PrimitiveType::TriangleList, *vb, 4, 4, inside, 6), kOk);
    EXPECT_EQ(d.readPixel(20, 4), 0xFF00FF00u) << "indices count from the first vertex given";
    EXPECT_EQ(d.readPixel(4, 4), 0xFF000000u);
}

TEST_F(DeviceTest, TransformedVertexBufferDrawsThroughTheTransforms)
{
    Device& d = *device;
    flat2D(d);
    camera(d);
    auto vb = d.createVertexBuffer(fvf::Scene, 4);
    void* data;
    ASSERT_EQ(vb->lock(lock::WriteOnly, &data), kOk);
    auto* v = static_cast<SceneVertex*>(data);
    v[0] = {-1, 1, 4, 0xFFFFFF00, 0, 0};
    v[1] = {1, 1, 4, 0xFFFFFF00, 0, 0};
    v[2] = {-1, -1, 4, 0xFFFFFF00, 0, 0};
    v[3] = {1, -1, 4, 0xFFFFFF00, 0, 0};
    vb->unlock();
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    // Moved right by 2 at depth 4: half the distance to the edge of the 90-degree view.
    d.setTransform(TransformType::World, matrixTranslation(2, 0, 0));
    ASSERT_EQ(d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 0, 4), kOk);
    EXPECT_EQ(d.readPixel(48, 24), 0xFFFFFF00u);
    EXPECT_EQ(d.readPixel(32, 24), 0xFF000000u);
    // The viewport places the view: the left half of the back buffer.
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    d.setViewport({0, 0, 32, 48, 0, 1});
    d.setTransform(TransformType::World, matrixIdentity());
    d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *vb, 0, 4);
    // The centre of the view has moved to the middle of the 32-pixel viewport, column 16. This is
    // unlike vertices in screen coordinates, which a viewport clips but does not place.
    EXPECT_EQ(d.readPixel(16, 24), 0xFFFFFF00u);
    EXPECT_EQ(d.readPixel(40, 24), 0xFF000000u);
}

TEST_F(DeviceTest, TextureUploadsFillARectangleInAnyFormat)
{
    textured2D(*device);
    auto tex = device->createTexture(8, 8, Format::A8R8G8B8, 1);
    ASSERT_NE(tex, nullptr);
    std::vector<uint32_t> blue(64, 0xFF0000FF);
    ASSERT_EQ(tex->upload(blue.data(), Format::A8R8G8B8, 32), kOk);
    // 3 x 2 red pixels from a source 4 pixels wide, at (2, 3).
    std::vector<uint32_t> red(8, 0xFFFF0000);
    // Right and bottom are exclusive: columns 2 to 4 and rows 3 to 4.
    Rect rect{2, 3, 5, 5};
    ASSERT_EQ(tex->upload(red.data(), Format::A8R8G8B8, 16, &rect, 0), kOk);
    // 1 x 1 A1R5G5B5 green converted at (7, 7); A8L8 grey with alpha at (0, 0).
    uint16_t green = 0x8000 | (31 << 5);
    Rect corner{7, 7, 8, 8};
    ASSERT_EQ(tex->upload(&green, Format::A1R5G5B5, 2, &corner, 0), kOk);
    // The grey value comes first in memory and the alpha second. The grey is spread to red, green
    // and blue, hence 0xFF404040 below.
    uint8_t greyAlpha[2] = {0x40, 0xFF};
    Rect origin{0, 0, 1, 1};
    ASSERT_EQ(tex->upload(greyAlpha, Format::A8L8, 2, &origin, 0), kOk);

    device->setTexture(0, tex);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // Drawn at its own size the texture puts one texel on one pixel, so the pixels read back can
    // be compared with the texels directly.
    drawTexturedRect(*device, 0, 0, 8, 8);
    std::vector<uint32_t> p = device->readPixels(0, 0, 8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint32_t want = 0xFF0000FF;
            if (x >= 2 && x < 5 && y >= 3 && y < 5) {
                want = 0xFFFF0000;
            } else if (x == 7 && y == 7) {
                want = 0xFF00FF00;
            } else if (x == 0 && y == 0) {
                want = 0xFF404040;
            }
            EXPECT_EQ(p[size_t(y * 8 + x)], want) << x << "," << y;
        }
    }
    // The right edge 9 passes the width of 8. The other refusals reuse valid parts and break one
    // rule each: a row of 3 pixels needs 12 bytes and not 4, a block format needs edges on
    // multiples of 4, and this texture has level 0 alone.
    Rect outside{6, 6, 9, 8};
    EXPECT_EQ(tex->upload(red.data(), Format::A8R8G8B8, 16, &outside, 0), kInvalidCall)
        << "rectangle outside the texture";
    EXPECT_EQ(tex->upload(red.data(), Format::A8R8G8B8, 4, &rect, 0), kInvalidCall) << "pitch shorter than a row";
    EXPECT_EQ(tex->upload(red.data(), Format::DXT1, 8, &rect, 0), kInvalidCall) << "not block aligned";
    EXPECT_EQ(tex->upload(red.data(), Format::A8R8G8B8, 32, nullptr, 1), kInvalidCall) << "no such level";
}

TEST_F(DeviceTest, UploadToAllLevelsRebuildsTheMipChain)
{
    textured2D(*device);
    // A level count of 0 asks for the full chain, here 4 x 4, 2 x 2 and 1 x 1.
    auto tex = device->createTexture(4, 4, Format::A8R8G8B8, 0);
    ASSERT_EQ(tex->levelCount(), 3);
    std::vector<uint32_t> yellow(16, 0xFFFFFF00);
    // Without a level argument the data goes into level 0 and the smaller levels are made from it.
    // The draw below shows the smallest, which got no data of its own.
    ASSERT_EQ(tex->upload(yellow.data(), Format::A8R8G8B8, 16), kOk);
    device->setTexture(0, tex);
    // textured2D() set the mip filter to None; without this line level 0 would be drawn and the
    // chain would not be tested.
    device->setTextureStageState(0, TextureStageState::MipFilter, MipFilter::Point);
    device->setTextureStageState(0, TextureStageState::MaxMipLevel, 2); // only the 1 x 1 level
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(*device, 0, 0, 4, 4);
    EXPECT_EQ(device->readPixel(1, 1), 0xFFFFFF00u);
}

TEST_F(DeviceTest, MipLodBiasPicksSmallerLevels)
{
    textured2D(*device);
    auto tex = device->createTexture(8, 8, Format::A8R8G8B8, 2);
    std::vector<uint32_t> red(64, 0xFFFF0000), green(16, 0xFF00FF00);
    // A level number limits the upload to that level. The two get different colours, so the pixel
    // tells which one was sampled; the pitch falls to 16 bytes for the 4-pixel rows of level 1.
    ASSERT_EQ(tex->upload(red.data(), Format::A8R8G8B8, 32, nullptr, 0), kOk);
    ASSERT_EQ(tex->upload(green.data(), Format::A8R8G8B8, 16, nullptr, 1), kOk);
    device->setTexture(0, tex);
    device->setTextureStageState(0, TextureStageState::MipFilter, MipFilter::Point);
    // At 8 x 8 pixels one texel meets one pixel, which selects level 0. A bias of 1 moves the
    // choice one level down the chain.
    for (auto [bias, want] : {std::pair{0.0f, 0xFFFF0000u}, std::pair{1.0f, 0xFF00FF00u}}) {
        device->setTextureStageStateFloat(0, TextureStageState::MipMapLodBias, bias);
        device->clear(clearflags::Target, 0xFF000000, 1.0f);
        drawTexturedRect(*device, 0, 0, 8, 8);
        EXPECT_EQ(device->readPixel(3, 3), want) << "bias " << bias;
    }
}

TEST_F(DeviceTest, BorderAddressingShowsTheBorderColourOutsideTheTexture)
{
    textured2D(*device);
    auto tex = solidTexture(*device, 2, 2, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
    device->setTexture(0, tex);
    device->setTextureStageState(0, TextureStageState::AddressU, TextureAddress::Border);
    device->setTextureStageState(0, TextureStageState::AddressV, TextureAddress::Border);
    device->setTextureStageState(0, TextureStageState::BorderColor, 0xFF0000FFu);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    // Coordinates from -1 to 2 over 30 pixels give the texture itself columns and rows 10 to 19.
    // (2, 2) lies outside in both directions and (27, 15) in the horizontal one alone.
    drawTexturedRect(*device, 0, 0, 30, 30, 0xFFFFFFFF, -1, -1, 2, 2);
    EXPECT_EQ(device->readPixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(device->readPixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(device->readPixel(27, 15), 0xFF0000FFu);
    // Wrap repeats the picture instead.
    device->setTextureStageState(0, TextureStageState::Address, TextureAddress::Wrap);
    drawTexturedRect(*device, 0, 0, 30, 30, 0xFFFFFFFF, -1, -1, 2, 2);
    EXPECT_EQ(device->readPixel(2, 2), 0xFFFF0000u);
}

namespace {

// One DXT1 block of two colours: red in the left half, blue in the right half; DXT5 adds an
// alpha ramp in its first rows.
std::vector<uint8_t> dxt1Block()
{
    // Red is the larger number and stands first, which selects the DXT1 mode with four opaque
    // colours. The colours are stored low byte first.
    uint16_t red = 0xF800, blue = 0x001F;
    std::vector<uint8_t> b = {uint8_t(red), uint8_t(red >> 8), uint8_t(blue), uint8_t(blue >> 8)};
    // Index 0 (first colour) for columns 0 and 1, index 1 for columns 2 and 3, in every row.
    for (int row = 0; row < 4; ++row) {
        // The lowest bit pair belongs to the leftmost column: 0x50 is 01 01 00 00 in binary, read
        // from the right as 0, 0, 1, 1.
        b.push_back(0x50);
    }
    return b;
}

} // namespace

namespace {

// A DXT1 texture drawn, replaced as a whole block and drawn again by a device.
void checkDxt(Device& d)
{
    // Both decoding paths go through these same checks, so the picture and the refusals must not
    // depend on where the blocks are decoded.
    textured2D(d);
    Image image;
    image.format = Format::DXT1;
    image.levels.push_back({4, 4, dxt1Block()});
    auto tex = d.createTextureFromImage(image, 1);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->format(), Format::DXT1);
    d.setTexture(0, tex);
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(d, 0, 0, 4, 4);
    EXPECT_EQ(d.readPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(d.readPixel(1, 3), 0xFFFF0000u);
    EXPECT_EQ(d.readPixel(2, 0), 0xFF0000FFu);
    EXPECT_EQ(d.readPixel(3, 3), 0xFF0000FFu);
    // Whole blocks can be replaced; partial ones and other formats cannot.
    std::vector<uint8_t> swapped = dxt1Block();
    // Exchanging the two stored colours and leaving the indices alone swaps the halves. The
    // smaller colour now stands first, which selects the mode with a transparent fourth entry; the
    // block uses entries 0 and 1, so that has no effect.
    std::swap(swapped[0], swapped[2]);
    std::swap(swapped[1], swapped[3]);
    EXPECT_EQ(tex->upload(swapped.data(), Format::DXT1, 8, nullptr, 0), kOk);
    Rect part{0, 0, 2, 2};
    EXPECT_EQ(tex->upload(swapped.data(), Format::DXT1, 8, &part, 0), kInvalidCall);
    uint32_t argb = 0xFFFFFFFF;
    EXPECT_EQ(tex->upload(&argb, Format::A8R8G8B8, 4, &part, 0), kInvalidCall);
    drawTexturedRect(d, 0, 0, 4, 4);
    // The halves have changed places and neither refused upload left a trace.
    EXPECT_EQ(d.readPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(d.readPixel(3, 3), 0xFFFF0000u);
}

} // namespace

TEST_F(DeviceTest, DxtTexturesDecodeInSoftware)
{
    Device::Options options;
    // The option forces the software path even where the driver could take the blocks itself, so
    // this test gives the same coverage on any machine.
    options.softwareDxt = true;
    auto d = Device::create(*context(), kWidth, kHeight, options);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->compressedTexturesInHardware());
    checkDxt(*d);
}

TEST_F(DeviceTest, DxtTexturesDecodeOnTheGpu)
{
    auto d = Device::create(*context(), kWidth, kHeight, Device::Options{});
    ASSERT_NE(d, nullptr);
    // Hardware decoding depends on the driver. Without it this device would fall back on the path
    // the previous test already covers, so the test is skipped.
    if (!d->compressedTexturesInHardware()) GTEST_SKIP() << "the OpenGL driver offers no S3TC";
    checkDxt(*d);
}

TEST_F(DeviceTest, TexturesFromImagesTakeTheirLevelsOrMakeThem)
{
    textured2D(*device);
    Image image;
    image.format = Format::A8R8G8B8;
    // Four bytes per pixel in the order blue, green, red, alpha; the loop sets the first and the
    // last of each and leaves the others at 0.
    std::vector<uint8_t> level0(8 * 8 * 4);
    for (size_t i = 0; i < level0.size(); i += 4) {
        level0[i] = 0xFF; // blue
        level0[i + 3] = 0xFF;
    }
    image.levels.push_back({8, 8, level0});
    // 0 asks for all levels, 8, 4, 2 and 1 pixels wide, though the image brings just the first.
    // The number 2 further down stops the chain after two.
    auto full = device->createTextureFromImage(image, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->levelCount(), 4);
    device->setTexture(0, full);
    device->setTextureStageState(0, TextureStageState::MipFilter, MipFilter::Point);
    device->setTextureStageState(0, TextureStageState::MaxMipLevel, 3);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(*device, 0, 0, 8, 8);
    EXPECT_EQ(device->readPixel(4, 4), 0xFF0000FFu) << "the 1 x 1 level was made from level 0";
    EXPECT_EQ(device->createTextureFromImage(image, 2)->levelCount(), 2);
    // Creation reports failure through a null pointer, for a format that textures cannot have as
    // well as for a width of 0.
    EXPECT_EQ(device->createTexture(8, 8, Format::R8G8B8, 1), nullptr) << "not a texture format";
    EXPECT_EQ(device->createTexture(0, 8, Format::A8R8G8B8, 1), nullptr);
}

namespace {

// The levels a device made for a texture given only its full size, each drawn on its own at the
// texture's size with point sampling (level n shows each of its texels as a 2^n block).
std::vector<uint32_t> drawLevel(Device& d, const std::shared_ptr<Texture>& tex, int level)
{
    // This resets the mip filter, so it must come before the lines that choose the level.
    // MaxMipLevel is set on each call and a limit from an earlier call does not carry over.
    textured2D(d);
    d.setTexture(0, tex);
    d.setTextureStageState(0, TextureStageState::MipFilter, MipFilter::Point);
    // The value names the largest level that may be used. Drawn at its own size the texture would
    // select level 0, so the limit moves the choice to exactly this level. The texture must fit
    // into the back buffer, or the read returns nothing.
    d.setTextureStageState(0, TextureStageState::MaxMipLevel, uint32_t(level));
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(d, 0, 0, float(tex->width()), float(tex->height()));
    return d.readPixels(0, 0, tex->width(), tex->height());
}

} // namespace

TEST_F(DeviceTest, MadeLevelsAreTheMeansOfTheLevelAbove)
{
    // Two quarters have a single colour and must come through unchanged; the other two have one
    // black texel each, which makes the rounding visible.
    constexpr uint32_t K = 0xFF000000, W = 0xFFFFFFFF, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
    // 4 x 4: each 2 x 2 quarter gives one texel of level 1, and those four give level 2.
    const std::vector<uint32_t> quarters = {K, W, R, R, //
                                            W, W, R, R, //
                                            B, B, G, G, //
                                            B, B, G, K};
    Image image;
    image.format = Format::A8R8G8B8;
    std::vector<uint8_t> bytes(quarters.size() * 4);
    std::memcpy(bytes.data(), quarters.data(), bytes.size());
    image.levels.push_back({4, 4, bytes});
    auto tex = device->createTextureFromImage(image, 0);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(tex->levelCount(), 3);
    EXPECT_EQ(drawLevel(*device, tex, 0), quarters);
    // Level 1: (0 + 3 x 255 + 2) / 4 = 191 for the grey quarter, the green one likewise; the
    // red and blue quarters stay as they are.
    std::vector<uint32_t> level1 = drawLevel(*device, tex, 1);
    // 191 is 0xBF. Indices 0, 3, 12 and 15 are the corners of the 4 x 4 picture, and each falls
    // into a different texel of level 1.
    EXPECT_EQ(level1[0], 0xFFBFBFBFu);
    EXPECT_EQ(level1[3], 0xFFFF0000u);
    EXPECT_EQ(level1[12], 0xFF0000FFu);
    EXPECT_EQ(level1[15], 0xFF00BF00u);
    // Level 2 from level 1: red (191 + 255 + 2) / 4 = 112, green (191 + 191 + 2) / 4 = 96,
    // blue (191 + 255 + 2) / 4 = 112.
    EXPECT_EQ(drawLevel(*device, tex, 2), std::vector<uint32_t>(16, 0xFF706070u));

    // A 16-bit texture keeps the mean as its format allows: red, green, blue and white give grey
    // (128 is 16 of 31 or 32 of 63, read back as 0x84 or 0x82, or 0x80 where it is held in 8 bits).
    Image rgb565;
    rgb565.format = Format::R5G6B5;
    // Four 16-bit texels, low byte first: red 0xF800, green 0x07E0, blue 0x001F and white 0xFFFF.
    // Each channel is full in two of them, so its mean is (255 + 255 + 2) / 4 = 128.
    rgb565.levels.push_back({2, 2, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}});
    auto small = device->createTextureFromImage(rgb565, 0);
    ASSERT_NE(small, nullptr);
    const std::vector<uint32_t> grey = drawLevel(*device, small, 1);
    // The tolerance of 4 is just enough for the widest of these readings, 0x84 against 0x80.
    EXPECT_TRUE(near(grey[0], 0xFF808080u, 4)) << std::hex << grey[0];
}

TEST_F(DeviceTest, MadeLevelsOfDxtDecodedInSoftware)
{
    Device::Options options;
    options.softwareDxt = true;
    auto d = Device::create(*context(), kWidth, kHeight, options);
    ASSERT_NE(d, nullptr);
    Image image;
    image.format = Format::DXT1;
    image.levels.push_back({4, 4, dxt1Block()}); // red left half, blue right half
    // The smaller levels are made from decoded colours, since 2 x 2 and 1 x 1 pixels are less than
    // one block. Each quarter of the picture has one colour, so level 1 repeats red and blue
    // without mixing.
    auto tex = d->createTextureFromImage(image, 0);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(tex->levelCount(), 3);
    std::vector<uint32_t> level1 = drawLevel(*d, tex, 1);
    EXPECT_EQ(level1[0], 0xFFFF0000u);
    EXPECT_EQ(level1[3], 0xFF0000FFu);
    EXPECT_EQ(drawLevel(*d, tex, 2), std::vector<uint32_t>(16, 0xFF800080u)) << "(255 + 255 + 2) / 4 = 128";
}

TEST_F(DeviceTest, SecondStageCombinesWithTheFirst)
{
    Device& d = *device;
    textured2D(d);
    // With textures of one texel it does not matter which coordinates a stage samples with, so the
    // result depends on the combining alone.
    auto white = solidTexture(d, 1, 1, {0xFFFFFFFF});
    auto half = solidTexture(d, 1, 1, {0xFF808080});
    d.setTexture(0, white);
    d.setTexture(1, half);
    // Stage 1 is disabled by default, so binding a texture is not enough. Current stands for the
    // result of stage 0.
    d.setTextureStageState(1, TextureStageState::ColorOp, TextureOp::Modulate);
    d.setTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    d.setTextureStageState(1, TextureStageState::ColorArg2, TextureArg::Current);
    d.clear(clearflags::Target, 0xFF000000, 1.0f);
    drawTexturedRect(d, 0, 0, 8, 8, 0xFF00FFFF);
    // Stage 0 gives white times cyan, which is cyan; stage 1 multiplies by 0x80, about a half, and
    // leaves 0x008080.
    EXPECT_TRUE(near(d.readPixel(4, 4), 0xFF008080, 1));
    // Disabling stage 0 turns every later stage off: the vertex colour alone.
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    drawTexturedRect(d, 0, 0, 8, 8, 0xFF00FFFF);
    // Stage 1 still has its texture and its operation here. The undimmed cyan shows that neither
    // is used.
    EXPECT_EQ(d.readPixel(4, 4), 0xFF00FFFFu);
}

TEST_F(DeviceTest, TexturesOutliveTheirDevice)
{
    auto d = Device::create(*context(), 16, 16);
    auto tex = d->createTexture(4, 4, Format::A8R8G8B8, 1);
    // While bound, the texture is known to the device as well as to the caller, so destroying the
    // device also has to undo that tie.
    d->setTexture(0, tex);
    d.reset();
    uint32_t pixel = 0;
    // An upload needs the device, so after its end the call is refused with an error code and the
    // texture object itself stays valid to use.
    EXPECT_EQ(tex->upload(&pixel, Format::A8R8G8B8, 4, nullptr, 0), kInvalidCall);
    tex.reset(); // must not touch the device that is gone
}

TEST_F(DeviceTest, PresentCopiesTheBackBufferAndKeepsIt)
{
    device->clear(clearflags::Target, 0xFF00FF00, 1.0f);
    EXPECT_EQ(device->present(), kOk);
    EXPECT_EQ(device->readPixel(3, 3), 0xFF00FF00u);
    flat2D(*device);
    drawRect(*device, 0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(device->readPixel(3, 3), 0xFFFF0000u) << "drawing goes on into the back buffer";
}

TEST_F(DeviceTest, ResetGlStateRecoversFromForeignDrawing)
{
    flat2D(*device);
    device->clear(clearflags::Target, 0xFF000000, 1.0f);
    drawRect(*device, 0, 0, 8, 8, 0xFFFF0000);
    // Another user of the context (a UI layer) leaves its own state behind.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // This has to stand between the foreign calls and the next draw. It restores state and not
    // contents: the red rectangle from before is still there at the end.
    device->resetGlState();
    drawRect(*device, 16, 16, 24, 24, 0xFF00FF00);
    EXPECT_EQ(device->readPixel(20, 20), 0xFF00FF00u);
    EXPECT_EQ(device->readPixel(4, 4), 0xFFFF0000u);
}

TEST_F(DeviceTest, APresentTargetPlacesTheFrameInTheWindowWithABorderAndAnOverlay)
{
    int windowWidth = 0, windowHeight = 0;
    context()->drawableSize(windowWidth, windowHeight);
    // The size of the window comes from the context. The area below reaches to (228, 146), and the
    // border and overlay positions need room around it.
    ASSERT_GE(windowWidth, 400);
    ASSERT_GE(windowHeight, 300);
    flat2D(*device);
    device->clear(clearflags::Target, 0xFF0000FF, 1.0f);
    drawRect(*device, 0, 0, 8, 6, 0xFFFFFF00); // the top left corner marked yellow

    std::vector<uint32_t> window;
    int width = 0, height = 0;
    Device::PresentTarget target;
    target.area = {100, 50, 228, 146}; // the 64 x 48 frame at twice its size
    target.border = 0xFF00FF00;
    // present() calls the overlay after the border and the frame are in the window, so the pixels
    // read inside it show all three. The lambda holds references to locals of this test.
    target.overlay = [&](int w, int h) {
        EXPECT_EQ(w, windowWidth);
        EXPECT_EQ(h, windowHeight);
        // Something of the overlay's own at the window's top right (GL counts from the bottom).
        glEnable(GL_SCISSOR_TEST);
        // Columns w - 20 to w - 11 are filled and, counted from the top, rows 10 to 19. The check
        // at (width - 15, 15) falls in the middle.
        glScissor(w - 20, h - 20, 10, 10);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The window is read here, before present() finishes, because its contents are no longer
        // certain once the buffers have been swapped.
        window = device->readWindowPixels(width, height);
    };
    device->setPresentTarget(target);
    EXPECT_EQ(device->present(), kOk);
    ASSERT_EQ(width, windowWidth);
    ASSERT_EQ(window.size(), size_t(width) * size_t(height));
    auto at = [&](int x, int y) { return window[size_t(y) * size_t(width) + size_t(x)]; };
    EXPECT_EQ(at(5, 5), 0xFF00FF00u) << "the border";
    // A window pixel maps back by removing the offset and halving: (164 - 100) / 2 = 32 and (100 -
    // 50) / 2 = 25, near the middle of the frame. (102, 52) gives (1, 1), inside the yellow
    // corner.
    EXPECT_EQ(at(164, 100), 0xFF0000FFu) << "the frame";
    EXPECT_EQ(at(102, 52), 0xFFFFFF00u) << "its top left corner at the area's";
    // The area's right and bottom edges are exclusive, so (227, 145) is its last pixel and column
    // 229 already shows the border.
    EXPECT_EQ(at(227, 145), 0xFF0000FFu);
    EXPECT_EQ(at(229, 100), 0xFF00FF00u);
    EXPECT_EQ(at(width - 15, 15), 0xFFFF0000u) << "the overlay, the right way up";

    // The device draws on afterwards as if nothing had happened.
    flat2D(*device);
    // The overlay left the scissor test on with its own small rectangle. The draw still arrives
    // without a call to resetGlState(), so present() itself has to put the state right after an
    // overlay.
    drawRect(*device, 16, 16, 24, 24, 0xFF00FFFF);
    EXPECT_EQ(device->readPixel(20, 20), 0xFF00FFFFu);
    EXPECT_EQ(device->readPixel(30, 30), 0xFF0000FFu);
    // An empty target removes the overlay while the locals it refers to still exist, and the
    // present after it shows that a target is optional.
    device->setPresentTarget({});
    EXPECT_EQ(device->present(), kOk);
}
