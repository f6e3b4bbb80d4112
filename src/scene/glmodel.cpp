/*
 * Turns begin, vertex and end calls into one vertex array and a list of commands, and replays the
 * commands on a device. Begin remembers where a primitive's vertices start and End writes its
 * command; texture and state calls write theirs at once. Play copies the vertices into a buffer if
 * there is none and runs the commands in order. GLModel ties this to the node life cycle, dropping
 * the buffer but not the recording.
 */
#include "scene/glmodel.h"

#include "foundation/utils.h"
#include "scene/scenecontext.h"
#include "scene/screendraw.h"
#include "scene/tex.h"

#include <algorithm>
#include <cstring>
#include <utility>

using platform::gfx::Device;
using platform::gfx::PrimitiveType;
using platform::gfx::RenderState;

GLModelData::GLModelData(SceneContext& scene) : m_Scene(scene) { Reset(); }

GLModelData::~GLModelData() { Reset(); }

void GLModelData::Reset()
{
    m_VertexBuffer.reset();
    for (Tex* texture : m_Textures) {
        texture->Release();
    }
    m_Textures.clear();
    m_Vertices.clear();
    m_Commands.clear();
    // Zeroing alone would leave a fully transparent black colour and a zero normal, hence the two
    // values set after it.
    m_Current = ModelVertex{};
    m_Current.diffuse = 0xFFFFFFFF;
    m_Current.nz = 1.0f;
    m_Open = {glcommand::kNone, 0, 0};
    m_MipLevels = 0;
}

void GLModelData::Begin(int32_t kind)
{
    // An unknown kind returns before End, so a primitive already open stays open and keeps
    // collecting vertices.
    if (kind < PRIM_STRIP || kind > PRIM_LINES) {
        return;
    }
    End();
    m_Open = {kind, int32_t(m_Vertices.size()), 0};
}

void GLModelData::End()
{
    if (m_Open.kind == glcommand::kNone) {
        return;
    }
    const int32_t first = m_Open.a;
    int32_t count = int32_t(m_Vertices.size()) - first;
    if (m_Open.kind == PRIM_QUADS) {
        // Corners 1, 2, 3, 4 around the edge become 1, 2, 4, 3: one triangle strip per quad.
        count /= 4;
        // With first 10 and nine vertices, count is 2: vertex 12 swaps with 13 and 16 with 17,
        // while vertex 18 falls outside the command's range.
        for (int32_t q = 0; q < count; ++q) {
            const size_t third = size_t(first) + size_t(q) * 4 + 2;
            std::swap(m_Vertices[third], m_Vertices[third + 1]);
        }
    }
    m_Commands.push_back({m_Open.kind, first, count});
    m_Open = {glcommand::kNone, 0, 0};
}

// Colour, normal and texture coordinate carry over from vertex to vertex and across primitives
// until set again. A vertex emitted while no primitive is open is stored, but no command refers to
// it.
void GLModelData::Vertex(float x, float y, float z)
{
    m_Current.x = x;
    m_Current.y = y;
    m_Current.z = z;
    m_Vertices.push_back(m_Current);
}

void GLModelData::Color(float r, float g, float b, float a) { m_Current.diffuse = packColor(r, g, b, a); }

void GLModelData::TexCoord(float u, float v)
{
    m_Current.u = u;
    m_Current.v = 1.0f - v;
}

void GLModelData::Normal(float x, float y, float z)
{
    m_Current.nx = x;
    m_Current.ny = y;
    m_Current.nz = z;
}

// This command is written at once, but that of an open primitive only at End, so a texture or
// state set between Begin and End applies to the whole primitive. The index stays valid because
// the list only grows until Reset. A name already listed keeps the mip levels it was first
// requested with.
void GLModelData::TextureByName(const char* name)
{
    if (!name || !*name) {
        m_Commands.push_back({glcommand::kNoTexture, 0, 0});
        return;
    }
    auto known = std::find_if(m_Textures.begin(), m_Textures.end(),
                              [name](const Tex* t) { return compareNoCase(t->GetName(), name) == 0; });
    if (known == m_Textures.end()) {
        m_Textures.push_back(m_Scene.texManager.GetShared(name, m_MipLevels, 0));
        known = m_Textures.end() - 1;
    }
    m_Commands.push_back({glcommand::kTexture, int32_t(known - m_Textures.begin()), 0});
}

void GLModelData::Texture(Tex* texture) { TextureByName(texture ? texture->GetName() : nullptr); }

void GLModelData::Enable(RenderState state) { m_Commands.push_back({glcommand::kRenderState, int32_t(state), 1}); }

void GLModelData::Disable(RenderState state) { m_Commands.push_back({glcommand::kRenderState, int32_t(state), 0}); }

void GLModelData::TextureStageState(platform::gfx::TextureStageState state, uint32_t value)
{
    m_Commands.push_back({glcommand::kStageState, int32_t(state), int32_t(value)});
}

GLModelData::Result GLModelData::CreateVertexBuffer()
{
    // Tested before the device, so an empty or already buffered recording succeeds without one.
    if (m_VertexBuffer || m_Vertices.empty()) {
        return platform::gfx::kOk;
    }
    if (!m_Scene.renderDevice) {
        return platform::gfx::kInvalidCall;
    }
    return CreateVertexBufferOn(*m_Scene.renderDevice);
}

GLModelData::Result GLModelData::CreateVertexBufferOn(Device& device)
{
    // The buffer is filled once; vertices recorded after that reach the device only when
    // ReleaseVertexBuffer has dropped it and it is made anew.
    if (m_VertexBuffer || m_Vertices.empty()) {
        return platform::gfx::kOk;
    }
    auto buffer = device.createVertexBuffer(platform::gfx::fvf::Model, uint32_t(m_Vertices.size()),
                                            g_vertexBufferCaps | platform::gfx::vbcaps::WriteOnly);
    if (!buffer) {
        return platform::gfx::kOutOfMemory;
    }
    void* data = nullptr;
    const Result locked = buffer->lock(platform::gfx::lock::WriteOnly, &data);
    if (locked != platform::gfx::kOk) {
        return locked;
    }
    std::memcpy(data, m_Vertices.data(), m_Vertices.size() * sizeof(ModelVertex));
    buffer->unlock();
    m_VertexBuffer = std::move(buffer);
    return platform::gfx::kOk;
}

GLModelData::Result GLModelData::Play(Device& device)
{
    // Comes before the first state change, so a failure leaves the device states as they were.
    const Result made = CreateVertexBufferOn(device);
    if (made != platform::gfx::kOk) {
        return made;
    }
    device.setRenderState(RenderState::Lighting, 0u);
    // Every draw reads the buffer of all recorded vertices, so a primitive's range lies inside it.
    auto draw = [&](PrimitiveType type, int32_t first, int32_t count) {
        if (m_VertexBuffer && count > 0) {
            device.drawPrimitiveVB(type, *m_VertexBuffer, uint32_t(first), uint32_t(count));
        }
    };
    for (const GLCommand& c : m_Commands) {
        switch (c.kind) {
        case glcommand::kNoTexture:
            device.setTexture(0, nullptr);
            break;
        case glcommand::kTexture:
            if (c.a >= 0 && size_t(c.a) < m_Textures.size()) {
                device.setTexture(0, m_Textures[size_t(c.a)]->GetSurfaceAddRef());
            }
            break;
        case glcommand::kRenderState:
            device.setRenderState(RenderState(c.a), uint32_t(c.b));
            break;
        case glcommand::kStageState:
            device.setTextureStageState(0, platform::gfx::TextureStageState(c.a), uint32_t(c.b));
            break;
        case glcommand::kStrip:
            draw(PrimitiveType::TriangleStrip, c.a, c.b);
            break;
        case glcommand::kTriangles:
            draw(PrimitiveType::TriangleList, c.a, c.b);
            break;
        case glcommand::kQuads:
            // Two quads from first vertex 10 draw strips at 10 and 14.
            for (int32_t q = 0; q < c.b; ++q) {
                draw(PrimitiveType::TriangleStrip, c.a + 4 * q, 4);
            }
            break;
        case glcommand::kFan:
            draw(PrimitiveType::TriangleFan, c.a, c.b);
            break;
        case glcommand::kLines:
            draw(PrimitiveType::LineList, c.a, c.b);
            break;
        default: // the sorting switch: nothing records it on, and off draws as above
            break;
        }
    }
    // Lighting ends up on whatever it was before, so unlit drawing that follows has to turn it off
    // itself.
    device.setRenderState(RenderState::Lighting, 1u);
    return platform::gfx::kOk;
}

// --- the node ----------------------------------------------------------------------------------

GLModel::GLModel(SceneContext& scene, GLModelData* data) : D3DBase(scene), m_Data(data) { Hide(); }

// Dereferences the data, so the recording must outlive the node or be detached with
// SetData(nullptr) first.
GLModel::~GLModel()
{
    if (m_Data) {
        m_Data->ReleaseVertexBuffer();
    }
}

void GLModel::SetData(GLModelData* data)
{
    if (data != m_Data && m_Data) {
        m_Data->ReleaseVertexBuffer();
    }
    // The new recording gets its buffer from the next Play at the latest, so a restored node need
    // not go through the restore sweep again.
    m_Data = data;
}

// An empty recording answers 0 and lets the node become restored; a failure keeps it in the ready
// list for another try.
D3DBase::Result GLModel::RestoreDeviceObjects() { return m_Data ? m_Data->CreateVertexBuffer() : 0; }

D3DBase::Result GLModel::InvalidateDeviceObjects()
{
    if (m_Data) {
        m_Data->ReleaseVertexBuffer();
    }
    return 0;
}

D3DBase::Result GLModel::Render()
{
    if (!m_Data || !m_Scene.renderDevice) {
        return 0;
    }
    return m_Data->Play(*m_Scene.renderDevice);
}
