#pragma once
// Where the viewer stands and looks, the lens and the part of the screen drawn into. The view,
// inverse view and projection matrices are built lazily and put on the device by Apply.
//
// Left-handed world, y up; the camera looks along its forward vector. The projection's x scale is
// negated, so world x grows to the LEFT on the screen. Angles are radians; the field of view is
// set in degrees. The viewport is given in 640 x 480 virtual units and scaled to the back buffer
// (width / 640, height / 480) when it is worked out in pixels.

#include "platform/gfx/device.h"
#include "platform/gfx/matrix.h"

#include <cstdint>

class Camera {
public:
    using Vector3 = platform::gfx::Vector3;
    using Matrix = platform::gfx::Matrix;

    // Field of view 45 degrees, near 1, far 1000, viewport 0, 0, 640, 480 with depth 0..1, looking
    // from the origin along +z. The owner sets near and far.
    Camera();
    virtual ~Camera() = default;

    void SetFov(float degrees);
    void SetNear(float distance);
    void SetFar(float distance);
    // Virtual units; a width or height of 0 becomes 1. The pixel viewport and the aspect are
    // worked out anew at the next GetPixelViewport.
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ, float maxZ);

    // The left-handed look-at view (up null: (0, 1, 0)); sets heading, pitch and the unit
    // vectors. Returns the view matrix.
    const Matrix& LookAt(const Vector3& eye, const Vector3& at, const Vector3* up = nullptr);

    const Matrix& GetView() const { return m_View; }
    const Matrix& GetProjection();
    const Matrix& GetInverseView();
    void BuildProjection();
    // The viewport in back-buffer pixels for a back buffer of that size.
    const platform::gfx::Viewport& GetPixelViewport(int32_t backBufferWidth, int32_t backBufferHeight);
    // Viewport, world (the identity), projection and view on the device.
    void Apply(platform::gfx::Device& device);

    // Whether a sphere may be seen: tested against the near and far planes, the sides, and (not
    // the Sides variant) the top and bottom. The side tests widen the view by radius / aspect.
    bool SphereInFrustum(const Vector3& centre, float radius);
    bool SphereInFrustumSides(const Vector3& centre, float radius);
    // How far away a half-width / half-height must be to fill the view.
    float DistanceForHalfWidth(float x) const;
    float DistanceForHalfHeight(float y) const;
    // The axis-aligned box around the eye and the corners of a plane at 1.5 times the far
    // distance.
    void GetFrustumBounds(Vector3& min, Vector3& max);
    // -1 when the point's view-space x lies below -tan(half horizontal fov) x |z|, 1 when above
    // +tan(...) x |z|, 0 within (the projection mirrors x: -1 is the screen's right).
    int SideOf(const Vector3& point) const;

    float GetHeading() const { return m_Heading; }
    float GetPitch() const { return m_Pitch; }
    float GetNear() const { return m_Near; }
    float GetFar() const { return m_Far; }
    float GetFov() const { return m_Fov; }
    float GetAspect() const { return m_Aspect; }
    float GetTanHalfFovV() const { return m_TanHalfFovV; }
    float GetTanHalfFovH() const { return m_TanHalfFovH; }
    const Vector3& GetEye() const { return m_Eye; }
    const Vector3& GetLookAtPoint() const { return m_LookAt; }
    const Vector3& GetForward() const { return m_Forward; }
    const Vector3& GetSide() const { return m_Side; }
    const Vector3& GetUp() const { return m_Up; }
    const uint32_t* GetViewport() const { return m_Viewport; }
    const Vector3* GetCorners() const { return m_Corners; }

private:
    Matrix m_View;
    Matrix m_InverseView;
    Matrix m_Projection;
    float m_Aspect = 4.0f / 3.0f;
    bool m_ProjectionDirty = true;
    bool m_InverseDirty = true;
    float m_Near = 1.0f;
    float m_Far = 1000.0f;
    float m_Fov = 0.7853982f;
    float m_TanHalfFovV = 1.0f;
    float m_TanHalfFovH = 1.0f;
    float m_Heading = 0.0f;
    float m_Pitch = 0.0f;
    Vector3 m_LookAt;
    Vector3 m_Eye;
    Vector3 m_Side;
    Vector3 m_Up;
    Vector3 m_Forward;
    uint32_t m_Viewport[4] = {0, 0, 640, 480};
    uint32_t m_PixelViewportFor[2] = {0, 0};
    platform::gfx::Viewport m_PixelViewport;
    Vector3 m_Corners[4];
};

// Widens a min/max box by one point, per axis (an (x, z) box grows with growBoundsXZ of
// foundation/mathutil.h).
void widenBox(const platform::gfx::Vector3& point, platform::gfx::Vector3& min, platform::gfx::Vector3& max);
// The heading and pitch of a direction, as LookAt works them out.
float headingOf(const platform::gfx::Vector3& direction);
float pitchOf(const platform::gfx::Vector3& direction);
