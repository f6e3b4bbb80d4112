#pragma once
// Recorded models. GLModelData records geometry the immediate-mode way (begin a primitive, set
// colour, normal and texture coordinate, emit vertices, end) into a vertex list and a command
// list, and plays the recording back on the device from one static vertex buffer, filled once.
// GLModel is the render node that draws one. The sky and landscape is one; the course editor
// records its preview this way.
//
// Recording rules worth knowing:
//   - TexCoord (u, v) stores (u, 1 - v).
//   - A quad recorded as corners 1, 2, 3, 4 around its edge is stored as 1, 2, 4, 3, so that it
//     draws as one 4-vertex triangle strip; vertices after the last whole quad are not drawn.
//   - States set by commands stay set on the device after Play: a recording that changes a state
//     records the change back at its end.
// The vertex buffer is made lazily (by Play or the node's restore slot) and released on
// invalidate, so a recording outlives device loss. GUI thread only.

#include "platform/gfx/device.h"
#include "scene/d3dbase.h"

#include <cstdint>
#include <memory>
#include <vector>

class SceneContext;
class Tex;

// A recorded vertex (vertex format fvf::Model: position, normal, diffuse, one texture pair).
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse; // ARGB
    float u, v;
};
static_assert(sizeof(ModelVertex) == 36);

// One recorded command: its kind and two arguments (see the kinds below).
struct GLCommand {
    int32_t kind;
    int32_t a;
    int32_t b;
    bool operator==(const GLCommand&) const = default;
};

namespace glcommand {
inline constexpr int32_t kNone = 0;          // no open primitive
inline constexpr int32_t kNoTexture = 1;     // stage 0 texture cleared
inline constexpr int32_t kTexture = 2;       // a: index in the model's texture list
inline constexpr int32_t kRenderState = 3;   // a: render state, b: value
inline constexpr int32_t kStageState = 4;    // a: texture-stage state of stage 0, b: value
inline constexpr int32_t kStrip = 5;         // a: first vertex, b: vertex count
inline constexpr int32_t kTriangles = 6;     // a: first vertex, b: vertex count
inline constexpr int32_t kQuads = 7;         // a: first vertex, b: number of quads
inline constexpr int32_t kFan = 8;           // a: first vertex, b: vertex count
inline constexpr int32_t kLines = 9;         // a: first vertex, b: vertex count
inline constexpr int32_t kSorting = 10;      // a: 1 on, 0 off (no recording turns it on)
} // namespace glcommand

// The primitive kinds Begin accepts.
enum GLPrimitive : int32_t {
    PRIM_STRIP = glcommand::kStrip,
    PRIM_TRIANGLES = glcommand::kTriangles,
    PRIM_QUADS = glcommand::kQuads,
    PRIM_FAN = glcommand::kFan,
    PRIM_LINES = glcommand::kLines,
};

class GLModelData {
public:
    using Result = platform::gfx::Result;

    // An empty recording whose textures come from the scene's cache and whose vertex buffer is
    // made on the scene's device.
    explicit GLModelData(SceneContext& scene);
    // Reset.
    ~GLModelData();
    GLModelData(const GLModelData&) = delete;
    GLModelData& operator=(const GLModelData&) = delete;

    // Releases the vertex buffer and every texture, empties the lists; colour white, normal
    // (0, 0, 1), texture coordinate (0, 0), no open primitive, mip levels 0 (all).
    void Reset();
    // Ends any open primitive, then opens one of kind PRIM_STRIP..PRIM_LINES at the current
    // vertex count (another kind is ignored).
    void Begin(int32_t kind);
    // Closes the open primitive into a command; nothing when none is open.
    void End();
    // Appends the current vertex at this position.
    void Vertex(float x, float y, float z);
    // Channels 0..1, packed to ARGB (each below 0 gives 0, above 1 gives 255).
    void Color(float r, float g, float b, float a);
    void TexCoord(float u, float v); // stored as (u, 1 - v)
    void Normal(float x, float y, float z);
    // Null records "no texture". Otherwise the model's texture of that name (ignoring case), or
    // the cache's shared texture of that name with the model's mip levels, added to its list;
    // then "texture <index>". An empty name counts as null.
    void TextureByName(const char* name);
    // TextureByName with the texture's name, or with null.
    void Texture(Tex* texture);
    void Enable(platform::gfx::RenderState state);
    void Disable(platform::gfx::RenderState state);
    void TextureStageState(platform::gfx::TextureStageState state, uint32_t value);
    // Mip levels asked for when a texture is added by name (0: all).
    void SetMipLevels(int levels) { m_MipLevels = levels; }

    // Makes and fills the vertex buffer of all recorded vertices on the scene's device; 0 at once
    // when it exists or nothing is recorded. A failed lock releases the new buffer again.
    Result CreateVertexBuffer();
    void ReleaseVertexBuffer() { m_VertexBuffer.reset(); }
    bool HasVertexBuffer() const { return m_VertexBuffer != nullptr; }
    // Makes the vertex buffer (its failure is returned, nothing drawn), then lighting off, the
    // commands in order, lighting on; 0.
    Result Play(platform::gfx::Device& device);

    const std::vector<ModelVertex>& Vertices() const { return m_Vertices; }
    const std::vector<GLCommand>& Commands() const { return m_Commands; }
    const std::vector<Tex*>& Textures() const { return m_Textures; }
    const ModelVertex& Current() const { return m_Current; }
    int GetMipLevels() const { return m_MipLevels; }

private:
    Result CreateVertexBufferOn(platform::gfx::Device& device);

    SceneContext& m_Scene;
    ModelVertex m_Current{};
    GLCommand m_Open{glcommand::kNone, 0, 0}; // kind, first vertex
    std::vector<ModelVertex> m_Vertices;
    std::vector<GLCommand> m_Commands;
    std::vector<Tex*> m_Textures; // one reference each
    int m_MipLevels = 0;
    std::unique_ptr<platform::gfx::VertexBuffer> m_VertexBuffer;
};

// The render node that draws a recording it does not own, with the current world transform.
class GLModel : public D3DBase {
public:
    // Both start hidden.
    explicit GLModel(SceneContext& scene, GLModelData* data = nullptr);
    // Releases the data's vertex buffer; the data stays with its owner.
    ~GLModel() override;

    // Attaches another recording; the one attached before loses its vertex buffer.
    void SetData(GLModelData* data);
    GLModelData* GetData() const { return m_Data; }

    Result RestoreDeviceObjects() override;   // the data's vertex buffer (0 without data)
    Result InvalidateDeviceObjects() override; // releases it
    Result Render() override;                 // plays the data (0 without data or device)

protected:
    GLModelData* m_Data = nullptr;
};
