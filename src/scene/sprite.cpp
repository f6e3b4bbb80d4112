/*
 * Turns a position, size, pivot and rotation into a camera-facing rectangle in world space each
 * time Render runs, and hands it to the scene's transparent queue as two triangles. Setters leave
 * the corner positions alone, so a change shows at the next Render. The corners double as storage:
 * texture coordinates and base colour stay in them between frames, while positions and alpha are
 * rewritten.
 */
#include "scene/sprite.h"

#include "scene/camera.h"
#include "scene/scenecontext.h"
#include "scene/sortedtri.h"
#include "scene/tex.h"

#include <algorithm>

using platform::gfx::Matrix;
using platform::gfx::Vector3;

namespace {

// The corners every sprite starts from: white, opaque, the image upright.
constexpr SceneVertex kCornerTemplate[4] = {
    {0.0f, 0.0f, 0.0f, 0xFFFFFFFF, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0xFFFFFFFF, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0xFFFFFFFF, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0xFFFFFFFF, 1.0f, 0.0f},
};

// Leaves u and v alone, so coordinates from SetTexCoords outlast the frame.
void place(SceneVertex& corner, const Vector3& p, uint32_t colour)
{
    corner.x = p.x;
    corner.y = p.y;
    corner.z = p.z;
    corner.colour = colour;
}

} // namespace

Sprite::Sprite(SceneContext& scene) : D3DBase(scene) { Setup(nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, true); }

Sprite::~Sprite()
{
    if (m_Texture) {
        m_Texture->Release();
    }
}

D3DBase::Result Sprite::Render()
{
    Camera* camera = m_Scene.renderCamera;
    SortedTri* queue = m_Scene.sortedTri.get();
    if (!camera || !queue) {
        return 0;
    }
    const Matrix& view = camera->GetView();
    const Matrix& inverseView = camera->GetInverseView();
    // From here on the position is in world space in both modes, which the depth and the corners
    // rely on.
    const Vector3 p = m_CameraRelative ? platform::gfx::transformCoord(m_Position, inverseView) : m_Position;

    const float depth = p.x * view(0, 2) + p.y * view(1, 2) + p.z * view(2, 2) + view(3, 2);
    if (depth < 0.0f || depth > m_Scene.spriteFadeFar) {
        return 0;
    }

    Matrix orientation = inverseView;
    if (m_Rotation != 0.0f) {
        // The roll is applied first, about the view axis, and the camera's orientation then
        // carries it into world space; the other order could tilt the sprite away from the camera.
        orientation = platform::gfx::matrixRotationZ(-m_Rotation) * inverseView;
    }
    const Vector3 right = platform::gfx::transformNormal({-1.0f, 0.0f, 0.0f}, orientation) * m_Width;
    const Vector3 up = platform::gfx::transformNormal({0.0f, 1.0f, 0.0f}, orientation) * m_Height;

    // The sprite's own alpha scales only the part that fades away beyond the near distance.
    auto byte = [](float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f)); }; // truncated
    uint32_t alpha;
    const float fadeNear = m_Scene.spriteFadeNear;
    const float fadeFar = m_Scene.spriteFadeFar;
    if (depth <= fadeNear) {
        alpha = byte(m_Alpha * 255.0f);
    } else {
        // For an opaque sprite with distances 100 and 200 at depth 150, 0.5 x 255 is cut to 127,
        // leaving alpha 128. The divisor can't be zero: depth is past fadeNear and not beyond
        // fadeFar.
        alpha = 255 - byte((depth - fadeNear) / (fadeFar - fadeNear) * m_Alpha * 255.0f);
    }
    const uint32_t colour = (m_Corners[0].colour & 0x00FFFFFF) | alpha << 24;

    // Corner 3 is placed from the pivot and the others follow from it. With the default pivot
    // (0.5, 1), a 2 x 3 sprite has it 1 to the right and 3 up, so the position is the middle of
    // the bottom edge.
    const Vector3 c3 = p + right * (1.0f - m_PivotX) + up * m_PivotY;
    const Vector3 c1 = c3 - up;
    const Vector3 c2 = c3 - right;
    const Vector3 c0 = c1 - right;
    place(m_Corners[0], c0, colour);
    place(m_Corners[1], c1, colour);
    place(m_Corners[2], c2, colour);
    place(m_Corners[3], c3, colour);

    // The halves share the edge between corners 1 and 2 and are sorted separately. The queue takes
    // no reference, so the texture must outlive the queue's draw.
    queue->AddTriangle(m_Texture, m_Corners[0], m_Corners[1], m_Corners[2], m_IgnoreDepth, m_DistanceBias);
    queue->AddTriangle(m_Texture, m_Corners[1], m_Corners[2], m_Corners[3], m_IgnoreDepth, m_DistanceBias);
    return 0;
}

void Sprite::SetPosition(const Vector3& position) { m_Position = position; }

void Sprite::SetPositionXYZ(float x, float y, float z) { m_Position = {x, y, z}; }

// Pivot, rotation, bias, opacity and the camera-relative state are not reset, so a reused sprite
// keeps them.
void Sprite::Setup(Tex* texture, float x, float y, float z, float width, float height, bool ignoreDepth, bool keepFlag)
{
    std::copy_n(kCornerTemplate, 4, m_Corners);
    SetTexture(texture);
    m_Position = {x, y, z};
    m_Width = width;
    m_Height = height;
    m_IgnoreDepth = ignoreDepth;
    m_KeepFlag = keepFlag;
}

void Sprite::SetTexture(Tex* texture)
{
    if (texture == m_Texture) {
        return;
    }
    // The sprite owns one reference to a non-null m_Texture, given back here on a change or in the
    // destructor.
    if (texture) {
        texture->AddRef();
    }
    if (m_Texture) {
        m_Texture->Release();
    }
    m_Texture = texture;
}

void Sprite::SetSize(float width, float height)
{
    m_Width = width;
    m_Height = height;
}

void Sprite::SetDistanceBias(float bias) { m_DistanceBias = bias; }

void Sprite::SetPivot(float x, float y)
{
    m_PivotX = x;
    m_PivotY = y;
}

void Sprite::SetRotation(float radians) { m_Rotation = radians; }

float Sprite::GetRotation() const { return m_Rotation; }

void Sprite::SetColor(float r, float g, float b, float a)
{
    // Corner 0 alone is written: Render takes its RGB for all four corners and works out the alpha
    // byte from m_Alpha and the depth.
    m_Corners[0].colour = packColor(r, g, b, a);
    m_Alpha = a;
}

void Sprite::SetTexCoords(float u2, float v2, float u3, float v3, float u1, float v1, float u0, float v0)
{
    m_Corners[2].u = u2;
    m_Corners[2].v = v2;
    m_Corners[3].u = u3;
    m_Corners[3].v = v3;
    m_Corners[1].u = u1;
    m_Corners[1].v = v1;
    m_Corners[0].u = u0;
    m_Corners[0].v = v0;
}

float Sprite::GetHeight() const { return m_Height; }

float Sprite::GetWidth() const { return m_Width; }

const Vector3* Sprite::GetPosition() const { return &m_Position; }

void Sprite::SetCameraRelative(bool relative)
{
    if (relative == m_CameraRelative) {
        return;
    }
    // Without a render camera the flag still changes but the numbers don't, so they are then read
    // in the other space.
    if (Camera* camera = m_Scene.renderCamera) {
        m_Position = platform::gfx::transformCoord(m_Position, relative ? camera->GetView() : camera->GetInverseView());
    }
    m_CameraRelative = relative;
}

// Equal distances give a hard cut-off with no fade.
void Sprite::SetFadeDistances(SceneContext& scene, float nearDistance, float farDistance)
{
    scene.spriteFadeNear = nearDistance;
    scene.spriteFadeFar = farDistance;
}
