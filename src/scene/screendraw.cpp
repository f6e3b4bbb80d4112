/*
 * Draws the flat 2D shapes by writing their vertices into one shared dynamic vertex buffer and
 * drawing just that run. Each primitive follows the same order: reserve a run, fill it, unlock,
 * apply a state block, draw from the run's first index. Runs are appended behind one another until
 * the buffer is full, then it is discarded and filled from the start again. Shapes are given in
 * 640 x 480 virtual units and scaled to pixels on the way in, except for the pixel variant of the
 * textured quad. When no run can be had, the shape is dropped silently.
 */
#include "scene/screendraw.h"

#include "foundation/mathutil.h"
#include "scene/d3dbase.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>

using platform::gfx::PrimitiveType;
using platform::gfx::StateBlockHandle;

// --- DynamicVertexBuffer ---------------------------------------------------------------------

DynamicVertexBuffer::DynamicVertexBuffer(platform::gfx::Device& device, uint32_t fvf, uint32_t capacity, uint32_t flags)
    : m_Capacity(capacity)
{
    // Write-only tells the driver that the vertices are never read back through a lock, so code
    // here must only store into the returned run.
    uint32_t caps = g_vertexBufferCaps | platform::gfx::vbcaps::WriteOnly;
    if (flags == 0) {
        caps |= platform::gfx::vbcaps::SystemMemory;
    }
    m_Buffer = device.createVertexBuffer(fvf, capacity, caps);
}

// Closes a run still locked at destruction, before the buffer itself is released.
DynamicVertexBuffer::~DynamicVertexBuffer() { Unlock(); }

// Hands out the next free run of count vertices; the caller draws from firstIndex. More than the
// capacity gives null, so with 4096 vertices a request for 4097 draws nothing.
ScreenVertex* DynamicVertexBuffer::Lock(uint32_t count, uint32_t& firstIndex)
{
    namespace lock = platform::gfx::lock;
    firstIndex = 0;
    if (count > m_Capacity || !m_Buffer) {
        return nullptr;
    }
    // No-overwrite promises the driver that vertices of earlier draws stay untouched, so it need
    // not wait for them to finish.
    uint32_t flags = lock::NoOverwrite | lock::WriteOnly | lock::NoSysLock;
    // A run that would reach the end (even exactly) starts the buffer afresh.
    if (m_AlwaysDiscard || m_DiscardNext || m_Next + count >= m_Capacity) {
        // A requested discard is used up here. With capacity 4096 and m_Next at 4092, a run of 4
        // also lands here and gets index 0.
        m_DiscardNext = false;
        m_Next = 0;
        flags = lock::DiscardContents | lock::WriteOnly | lock::NoSysLock;
    }
    void* data = nullptr;
    if (m_Buffer->lock(flags, &data) != platform::gfx::kOk) {
        return nullptr;
    }
    m_Locked = true;
    // The position advances only once the lock has succeeded, so a failed lock consumes no
    // vertices.
    firstIndex = m_Next;
    m_Next += count;
    // The lock covers the whole buffer, so the run's start is found by stepping firstIndex strides
    // in bytes.
    return reinterpret_cast<ScreenVertex*>(static_cast<uint8_t*>(data) + size_t(firstIndex) * m_Buffer->stride());
}

void DynamicVertexBuffer::Unlock()
{
    // The flag makes a second call harmless, which the destructor relies on after a normal draw.
    if (m_Locked && m_Buffer) {
        m_Buffer->unlock();
        m_Locked = false;
    }
}

// --- colours -----------------------------------------------------------------------

uint32_t packColor(float r, float g, float b, float a)
{
    // Clamping keeps a channel within its eight bits, so it cannot spill into its neighbour when
    // shifted. Otherwise it rounds: 0.5 becomes 128.
    auto channel = [](float c) -> uint32_t {
        if (c < 0.0f) return 0;
        if (c > 1.0f) return 255;
        return uint32_t(c * 255.0f + 0.5f);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// --- the primitives --------------------------------------------------------------------------

namespace {

constexpr float kFlatZ = 0.8f;
constexpr float kLineZ = 0.0f;

// A run of the context's shared buffer, locked; null when there is nothing to draw with.
ScreenVertex* reserve(SceneContext& scene, uint32_t count, uint32_t& first)
{
    // The shared buffer exists only between the restore and invalidate sweeps; outside them every
    // primitive gets null here and returns.
    if (!scene.renderDevice || !scene.dynamicVB) {
        return nullptr;
    }
    return scene.dynamicVB->Lock(count, first);
}

// Unlocks the run, applies the state block and draws it.
void submit(SceneContext& scene, PrimitiveType type, uint32_t first, uint32_t count, StateBlockHandle block)
{
    // The run must be unlocked before the device may draw from it.
    scene.dynamicVB->Unlock();
    D3DBase::ApplyStateBlock(scene, block);
    scene.renderDevice->drawPrimitiveVB(type, *scene.dynamicVB->GetBuffer(), first, count);
}

ScreenVertex vertex(float px, float py, float z, uint32_t colour, float u = 0.0f, float v = 0.0f)
{
    return {px, py, z, 1.0f, colour, u, v};
}

void drawQuad(SceneContext& scene, const TexturedQuad& q, float sx, float sy)
{
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, 4, first);
    if (!v) {
        return;
    }
    // Strip order is top left, top right, bottom left, bottom right, so the two triangles share
    // the diagonal from v[1] to v[2].
    v[0] = vertex(q.x0 * sx, q.y0 * sy, kFlatZ, q.colour, q.tu0, q.tv0);
    v[1] = vertex(q.x1 * sx, q.y0 * sy, kFlatZ, q.colour, q.tu1, q.tv0);
    v[2] = vertex(q.x0 * sx, q.y1 * sy, kFlatZ, q.colour, q.tu0, q.tv1);
    v[3] = vertex(q.x1 * sx, q.y1 * sy, kFlatZ, q.colour, q.tu1, q.tv1);
    scene.dynamicVB->Unlock();
    D3DBase::ApplyStateBlock(scene, scene.stateBlockTextured2D);
    // This follows the state block so that the block cannot overwrite it. A quad without a texture
    // then binds the manager's empty one, rather than inheriting whatever the previous draw left
    // on stage 0.
    if (!q.blend) {
        scene.renderDevice->setRenderState(platform::gfx::RenderState::AlphaBlendEnable, 0);
    }
    (q.texture ? q.texture : scene.texManager.GetEmpty())->SetTexture(0);
    scene.renderDevice->drawPrimitiveVB(PrimitiveType::TriangleStrip, *scene.dynamicVB->GetBuffer(), first, 4);
}

// The rim of a disc or circle: segments + 1 points, the last one closing at angle 0.
void writeRim(const SceneContext& scene, ScreenVertex* v, float cx, float cy, float radius, int segments,
              uint32_t colour)
{
    // One scale for both axes keeps the shape round: with scales 2 and 1.5, a radius of 10 becomes
    // 15 pixels each way. The centre still follows each axis's own scale.
    const float r = radius * std::min(scene.scaleX, scene.scaleY);
    const float x = cx * scene.scaleX;
    const float y = cy * scene.scaleY;
    // Callers guarantee at least one segment, as zero would divide by zero here.
    const float step = kTwoPi / float(segments);
    float angle = 0.0f;
    for (int i = 0; i < segments; ++i) {
        v[i] = vertex(x + r * std::cos(angle), y + r * std::sin(angle), kFlatZ, colour);
        angle += step;
    }
    // The closing point is computed afresh instead of from the summed angle, whose rounding errors
    // could leave a gap.
    v[segments] = vertex(x + r, y, kFlatZ, colour);
}

} // namespace

void D3DBase::DrawGradientRect(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t top,
                               uint32_t bottom)
{
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, 4, first);
    if (!v) {
        return;
    }
    // Both ends of an edge share a colour, so the gradient runs only from top to bottom.
    v[0] = vertex(scene.toScreenX(x0), scene.toScreenY(y0), kFlatZ, top);
    v[1] = vertex(scene.toScreenX(x1), scene.toScreenY(y0), kFlatZ, top);
    v[2] = vertex(scene.toScreenX(x0), scene.toScreenY(y1), kFlatZ, bottom);
    v[3] = vertex(scene.toScreenX(x1), scene.toScreenY(y1), kFlatZ, bottom);
    submit(scene, PrimitiveType::TriangleStrip, first, 4, scene.stateBlockFlat2D);
}

void D3DBase::DrawRect(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t colour)
{
    DrawGradientRect(scene, x0, y0, x1, y1, colour, colour);
}

void D3DBase::DrawTexturedQuad(SceneContext& scene, TexturedQuad quad) { drawQuad(scene, quad, scene.scaleX, scene.scaleY); }

// Scale 1 leaves the corners as back-buffer pixels, whatever the resolution.
void D3DBase::DrawTexturedQuadPixels(SceneContext& scene, TexturedQuad quad) { drawQuad(scene, quad, 1.0f, 1.0f); }

void D3DBase::DrawLine(SceneContext& scene, float x0, float y0, float x1, float y1, uint32_t colour)
{
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, 2, first);
    if (!v) {
        return;
    }
    v[0] = vertex(scene.toScreenX(x0), scene.toScreenY(y0), kLineZ, colour);
    v[1] = vertex(scene.toScreenX(x1), scene.toScreenY(y1), kLineZ, colour);
    submit(scene, PrimitiveType::LineList, first, 2, scene.stateBlockFlat2D);
}

void D3DBase::DrawPolyline(SceneContext& scene, int count, const float* points, uint32_t colour)
{
    if (count < 2 || !points) {
        return; // a strip needs two points
    }
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, uint32_t(count), first);
    if (!v) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The points are x, y pairs, so the array must hold 2 x count floats. The strip stays open
        // unless the caller repeats the first point.
        v[i] = vertex(scene.toScreenX(points[2 * i]), scene.toScreenY(points[2 * i + 1]), kLineZ, colour);
    }
    submit(scene, PrimitiveType::LineStrip, first, uint32_t(count), scene.stateBlockFlat2D);
}

void D3DBase::DrawDisc(SceneContext& scene, float cx, float cy, float radius, int segments, uint32_t rim,
                       uint32_t centre)
{
    if (segments < 1) {
        return;
    }
    // One centre plus segments + 1 rim points: 8 segments take 10 vertices and give 8 triangles.
    const uint32_t count = uint32_t(segments) + 2;
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, count, first);
    if (!v) {
        return;
    }
    // A fan joins every triangle to its first vertex, so the centre must come first; the colour
    // then blends outwards to the rim.
    v[0] = vertex(scene.toScreenX(cx), scene.toScreenY(cy), kFlatZ, centre);
    writeRim(scene, v + 1, cx, cy, radius, segments, rim);
    submit(scene, PrimitiveType::TriangleFan, first, count, scene.stateBlockFlat2D);
}

void D3DBase::DrawCircle(SceneContext& scene, float cx, float cy, float radius, int segments, uint32_t colour)
{
    if (segments < 1) {
        return;
    }
    // There is no centre vertex: 8 segments take 9 points, joined by 8 lines.
    const uint32_t count = uint32_t(segments) + 1;
    uint32_t first = 0;
    ScreenVertex* v = reserve(scene, count, first);
    if (!v) {
        return;
    }
    writeRim(scene, v, cx, cy, radius, segments, colour);
    submit(scene, PrimitiveType::LineStrip, first, count, scene.stateBlockFlat2D);
}
