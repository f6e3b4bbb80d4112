#pragma once
// A textured rectangle that always faces the camera (a billboard): roadside trees, the ride's
// countdown image and, through the rider figures, riders and their shadows. Each frame it works
// out its four corners and queues two triangles into its scene's transparent queue; it fades out
// with the view depth between two distances shared by all sprites of the scene.
//
// Corners: 0 bottom on the camera's +x side, 1 bottom on the -x side, 2 top on the +x side, 3 top
// on the -x side. The camera mirrors x, so the +x side is at the left of the screen; the default
// texture coordinates show the image upright and not mirrored.

#include "platform/gfx/matrix.h"
#include "scene/d3dbase.h"

class Tex;

class Sprite : public D3DBase {
public:
    using Vector3 = platform::gfx::Vector3;

    // No texture, at the origin, 1 x 1, pivot (0.5, 1), white, opaque, world position.
    explicit Sprite(SceneContext& scene);
    // Releases the texture.
    ~Sprite() override;

    // Queues the two triangles (nothing when the view depth is negative or beyond the far fade
    // distance, or without a render camera or queue). Always 0.
    Result Render() override;

    virtual void SetPosition(const Vector3& position);
    virtual void SetPositionXYZ(float x, float y, float z);
    // Corners back to the default template (white, default texture coordinates), then texture,
    // position, size and the two flags. The position is camera-space while camera-relative.
    virtual void Setup(Tex* texture, float x, float y, float z, float width, float height, bool ignoreDepth,
                       bool keepFlag);
    // Takes a reference on the new texture and releases the old one; nothing when it is the same.
    virtual void SetTexture(Tex* texture);
    virtual void SetSize(float width, float height);
    virtual void SetDistanceBias(float bias);
    // The part of the width on the camera's +x side and the part of the height above the position.
    virtual void SetPivot(float x, float y);
    virtual void SetRotation(float radians);
    virtual float GetRotation() const;
    // The sprite's colour (channels 0..1); a is also the sprite's own opacity.
    virtual void SetColor(float r, float g, float b, float a);
    // Texture coordinates of corner 2, 3, 1 and 0, in that order (clockwise from the top left as
    // seen on the screen).
    virtual void SetTexCoords(float u2, float v2, float u3, float v3, float u1, float v1, float u0, float v0);
    virtual float GetHeight() const;
    virtual float GetWidth() const;
    virtual const Vector3* GetPosition() const;
    // Switching converts the stored position with the current render camera (when there is one),
    // so the sprite stays where it is.
    virtual void SetCameraRelative(bool relative);

    // The scene's view depths between which sprites fade out (both 10000 until set).
    static void SetFadeDistances(SceneContext& scene, float nearDistance, float farDistance);

    Tex* GetTexture() const { return m_Texture; }
    bool IsCameraRelative() const { return m_CameraRelative; }
    float GetAlpha() const { return m_Alpha; }
    const SceneVertex* GetCorners() const { return m_Corners; }

protected:
    Tex* m_Texture = nullptr;
    Vector3 m_Position;
    float m_Width = 1.0f;
    float m_Height = 1.0f;
    float m_PivotX = 0.5f;
    float m_PivotY = 1.0f;
    float m_DistanceBias = 0.0f;
    bool m_KeepFlag = true;
    float m_Rotation = 0.0f;
    bool m_IgnoreDepth = false;
    float m_Alpha = 1.0f;
    bool m_CameraRelative = false;
    SceneVertex m_Corners[4];
};
