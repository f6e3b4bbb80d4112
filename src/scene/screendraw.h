#pragma once
// The vertex layouts of the scene, the shared write-only vertex buffer of the 2D primitives and
// the conversions between the 640 x 480 virtual screen and back-buffer pixels.

#include "platform/gfx/device.h"

#include <cstdint>
#include <memory>

class Tex;

// A pre-transformed vertex: back-buffer pixels, depth, 1/w, colour and one texture coordinate
// pair (vertex format fvf::Screen, 0x144).
struct ScreenVertex {
    float x;
    float y;
    float z;   // 0.8 for the 2D primitives, 0 for lines
    float rhw; // 1.0
    uint32_t colour; // ARGB
    float u;
    float v;
};
static_assert(sizeof(ScreenVertex) == 28);

// An untransformed, unlit vertex in world units (vertex format fvf::Scene, 0x142): road and
// terrain meshes, sprites and the transparent triangle queue.
struct SceneVertex {
    float x;
    float y;
    float z;
    uint32_t colour; // ARGB
    float u;
    float v;
};
static_assert(sizeof(SceneVertex) == 24);

// The capability bits every vertex buffer of the scene and the course is created with, together
// with write-only: system memory.
inline constexpr uint32_t g_vertexBufferCaps = platform::gfx::vbcaps::SystemMemory;

// A write-only vertex buffer handed out piece by piece: each Lock reserves the next run of
// vertices, and starts the buffer afresh (discarding what earlier draws used) when asked to, or
// when the run would not fit.
class DynamicVertexBuffer {
public:
    // A buffer of `capacity` vertices of the format on the device. When `flags` is 0 the
    // system-memory capability is added (it is part of g_vertexBufferCaps in any case). A buffer
    // that cannot be created leaves GetBuffer() null.
    DynamicVertexBuffer(platform::gfx::Device& device, uint32_t fvf, uint32_t capacity, uint32_t flags);
    ~DynamicVertexBuffer();
    DynamicVertexBuffer(const DynamicVertexBuffer&) = delete;
    DynamicVertexBuffer& operator=(const DynamicVertexBuffer&) = delete;

    // Reserves count vertices and locks the buffer: the first reserved vertex, its index in
    // firstIndex; null when count exceeds the capacity, there is no buffer or the lock fails.
    ScreenVertex* Lock(uint32_t count, uint32_t& firstIndex);
    void Unlock();

    void SetDiscardNext(bool discard) { m_DiscardNext = discard; }
    void SetAlwaysDiscard(bool discard) { m_AlwaysDiscard = discard; }
    platform::gfx::VertexBuffer* GetBuffer() const { return m_Buffer.get(); }
    uint32_t GetCapacity() const { return m_Capacity; }
    bool IsLocked() const { return m_Locked; }

private:
    std::unique_ptr<platform::gfx::VertexBuffer> m_Buffer;
    uint32_t m_Capacity;
    uint32_t m_Next = 0;
    bool m_Locked = false;
    bool m_DiscardNext = true;
    bool m_AlwaysDiscard = false;
};

// The argument of the textured-quad primitives.
struct TexturedQuad {
    float x0, y0, x1, y1; // (x0, y0) is the top left
    uint32_t colour;      // ARGB of all four corners
    Tex* texture;         // the cache's empty texture stands for none; null is taken as none
    float tu0, tv0, tu1, tv1; // texture coordinates at (x0, y0) and (x1, y1)
    bool blend;           // false draws this quad without alpha blending
};

// Four colour channels 0..1 packed as ARGB: each below 0 gives 0, above 1 gives 255, otherwise
// trunc(c x 255 + 0.5).
uint32_t packColor(float r, float g, float b, float a);
