#pragma once
// The transparent triangle queue: the blended triangles of one frame (sprites, rider figures and
// their shadows) collected while the scene is drawn, then drawn in one pass from the farthest to
// the nearest so that alpha blending composes without depth writes. A render node of group 3 with
// owner id 0: drawn in every state, after the landscape and the ordinary nodes that fill it.

#include "platform/gfx/matrix.h"
#include "scene/d3dbase.h"

#include <array>
#include <cstdint>
#include <memory>

class Tex;

struct SortedTriangle {
    Tex* texture;      // not counted: the caller keeps it alive until the frame is drawn; null: none
    float sortKey;     // distance from the eye to the centroid plus the bias, worked out when drawn
    platform::gfx::Vector3 centroid;
    bool ignoreDepth;  // drawn with the depth test off
    float bias;        // a larger bias draws the triangle earlier, as if farther away
    SceneVertex vertices[3];
};

class SortedTri : public D3DBase {
public:
    static constexpr int kCapacity = 8192;

    explicit SortedTri(SceneContext& scene);
    ~SortedTri() override;

    // Queues a copy of the triangle; ignored once kCapacity are queued in this frame.
    void AddTriangle(Tex* texture, const SceneVertex& a, const SceneVertex& b, const SceneVertex& c, bool ignoreDepth,
                     float bias);
    // Draws one line at once (not queued; nothing while the queue is full).
    void DrawLine(const platform::gfx::Vector3& from, const platform::gfx::Vector3& to, uint32_t colour);

    Result RestoreDeviceObjects() override;
    Result InvalidateDeviceObjects() override;
    // Draws the queue far to near and empties it. With no vertex buffer nothing is drawn and the
    // queue is kept; a failed lock returns its error and keeps the queue.
    Result Render() override;
    // Empties the queue without drawing.
    virtual void Clear();

    int GetCount() const { return m_Count; }

private:
    std::unique_ptr<std::array<SortedTriangle, kCapacity>> m_Slots;
    std::unique_ptr<std::array<SortedTriangle*, kCapacity>> m_Order;
    int m_Count = 0;
    std::unique_ptr<platform::gfx::VertexBuffer> m_VertexBuffer;
};
