/*
 * Collects transparent triangles while the scene is drawn, then draws them in one sorted pass.
 * AddTriangle copies each into a slot; Render measures distances from the eye, sorts pointers to
 * the slots, copies the vertices to the vertex buffer in that order and issues one draw per
 * triangle. RestoreDeviceObjects must have created the buffer before Render can draw, and a
 * completed Render empties the queue.
 */
#include "scene/sortedtri.h"

#include "scene/camera.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>

using platform::gfx::Device;
using platform::gfx::TextureAddress;
using platform::gfx::TextureArg;
using platform::gfx::TextureOp;
using platform::gfx::TextureStageState;
using RS = platform::gfx::RenderState;

namespace {

constexpr uint32_t kPassZBias = 5;

platform::gfx::Vector3 position(const SceneVertex& v) { return {v.x, v.y, v.z}; }

} // namespace

// Both arrays are allocated once at full size, so queueing allocates nothing and the slots stay
// where they are.
SortedTri::SortedTri(SceneContext& scene)
    : D3DBase(scene), m_Slots(std::make_unique<std::array<SortedTriangle, kCapacity>>()),
      m_Order(std::make_unique<std::array<SortedTriangle*, kCapacity>>())
{
    m_OwnerId = 0;
    SetRenderGroup(3);
}

SortedTri::~SortedTri() = default;

void SortedTri::AddTriangle(Tex* texture, const SceneVertex& a, const SceneVertex& b, const SceneVertex& c,
                            bool ignoreDepth, float bias)
{
    if (m_Count >= kCapacity) {
        return;
    }
    SortedTriangle& t = (*m_Slots)[size_t(m_Count)];
    const float third = 1.0f / 3.0f;
    // The average of the corners stands for the whole triangle when sorting: (0, 0, 0), (3, 0, 0)
    // and (0, 3, 0) give (1, 1, 0).
    t.centroid = (position(a) + position(b) + position(c)) * third;
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.texture = texture;
    t.ignoreDepth = ignoreDepth;
    t.bias = bias;
    // A placeholder: the key depends on the eye, which Render reads from the camera at draw time.
    t.sortKey = 0.0f;
    ++m_Count;
}

void SortedTri::DrawLine(const platform::gfx::Vector3& from, const platform::gfx::Vector3& to, uint32_t colour)
{
    if (m_Count >= kCapacity || !m_Scene.renderDevice) {
        return;
    }
    Device& d = *m_Scene.renderDevice;
    SceneVertex line[2] = {{from.x, from.y, from.z, colour, 0.0f, 0.0f}, {to.x, to.y, to.z, colour, 0.0f, 0.0f}};
    // Stage 0 is disabled below so that the line shows its plain vertex colour. Blending uses the
    // factors already set on the device.
    d.setRenderState(RS::CullMode, platform::gfx::Cull::None);
    d.setRenderState(RS::AlphaBlendEnable, 1);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    d.drawPrimitive(platform::gfx::PrimitiveType::LineList, platform::gfx::fvf::Scene, line, 2);
    d.setRenderState(RS::AlphaBlendEnable, 0);
}

D3DBase::Result SortedTri::RestoreDeviceObjects()
{
    if (!m_Scene.renderDevice) {
        return platform::gfx::kInvalidCall;
    }
    // Room for a full queue, 8192 x 3 = 24576 vertices, so Render can copy without checking the
    // size.
    m_VertexBuffer = m_Scene.renderDevice->createVertexBuffer(platform::gfx::fvf::Scene, kCapacity * 3,
                                                              g_vertexBufferCaps | platform::gfx::vbcaps::WriteOnly);
    return m_VertexBuffer ? platform::gfx::kOk : platform::gfx::kOutOfMemory;
}

D3DBase::Result SortedTri::InvalidateDeviceObjects()
{
    m_VertexBuffer.reset();
    return 0;
}

D3DBase::Result SortedTri::Render()
{
    if (m_Count == 0 || !m_VertexBuffer || !m_Scene.renderDevice) {
        return 0;
    }
    Device& d = *m_Scene.renderDevice;
    const Camera* camera = m_Scene.renderCamera;
    const platform::gfx::Vector3 eye = camera ? camera->GetEye() : platform::gfx::Vector3{};
    auto& order = *m_Order;
    for (int i = 0; i < m_Count; ++i) {
        SortedTriangle& t = (*m_Slots)[size_t(i)];
        // The bias is in distance units: a centroid 10 away with bias 5 gets 15 and is drawn
        // before one 12 away with none.
        t.sortKey = platform::gfx::length(t.centroid - eye) + t.bias;
        order[size_t(i)] = &t;
    }
    // Moves pointers rather than whole triangles. The comparison must stay strict for std::sort,
    // and equal keys come out in no fixed order.
    std::sort(order.begin(), order.begin() + m_Count,
              [](const SortedTriangle* a, const SortedTriangle* b) { return a->sortKey > b->sortKey; });

    void* data = nullptr;
    const platform::gfx::Result locked =
        m_VertexBuffer->lock(platform::gfx::lock::DiscardContents | platform::gfx::lock::WriteOnly, &data);
    if (locked != platform::gfx::kOk) {
        return locked;
    }
    auto* out = static_cast<SceneVertex*>(data);
    for (int i = 0; i < m_Count; ++i) {
        // Triangle i of the draw order takes vertices 3i to 3i + 2, the same run its draw call
        // starts from.
        std::copy_n(order[size_t(i)]->vertices, 3, out + 3 * i);
    }
    m_VertexBuffer->unlock();

    d.setRenderState(RS::Lighting, 0);
    d.setRenderState(RS::CullMode, platform::gfx::Cull::None);
    d.setRenderState(RS::AlphaBlendEnable, 1);
    d.setRenderState(RS::ZBias, kPassZBias);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
    d.setTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    d.setTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
    d.setTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
    d.setTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
    // The depth test stays on so that nearer scenery hides these triangles, but they write no
    // depth, so one blended triangle can't reject another drawn after it.
    d.setRenderState(RS::ZWriteEnable, 0);
    d.setRenderState(RS::ZEnable, platform::gfx::ZBuffer::On);

    // Mirrors the ZEnable state set just above. The two must start out in agreement, or the first
    // triangles could be drawn with the wrong depth test.
    bool depthOff = false;
    const platform::gfx::Texture* bound = nullptr;
    for (int i = 0; i < m_Count; ++i) {
        const SortedTriangle& t = *order[size_t(i)];
        // Binding the texture already bound changes nothing; skipping it spares the driver.
        const platform::gfx::Texture* surface = t.texture ? t.texture->GetSurface() : nullptr;
        // The i == 0 case matters when the first triangle has no texture: bound is null already,
        // and a texture left by an earlier draw would stay in use.
        if (i == 0 || surface != bound) {
            if (t.texture) {
                t.texture->SetTexture(0);
            } else {
                d.setTexture(0, nullptr);
            }
            bound = surface;
        }
        if (t.ignoreDepth != depthOff) {
            depthOff = t.ignoreDepth;
            d.setRenderState(RS::ZEnable, depthOff ? platform::gfx::ZBuffer::Off : platform::gfx::ZBuffer::On);
        }
        d.drawPrimitiveVB(platform::gfx::PrimitiveType::TriangleList, *m_VertexBuffer, uint32_t(3 * i), 3);
    }

    // Puts depth, addressing, blending and lighting back for what is drawn after this pass.
    d.setRenderState(RS::ZEnable, platform::gfx::ZBuffer::On);
    d.setRenderState(RS::ZWriteEnable, 1);
    d.setRenderState(RS::ZBias, 0);
    d.setTextureStageState(0, TextureStageState::AddressU, TextureAddress::Wrap);
    d.setTextureStageState(0, TextureStageState::AddressV, TextureAddress::Wrap);
    d.setRenderState(RS::AlphaBlendEnable, 0);
    d.setRenderState(RS::Lighting, 1);
    m_Count = 0;
    return 0;
}

void SortedTri::Clear() { m_Count = 0; }
