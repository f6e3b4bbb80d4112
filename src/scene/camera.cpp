/*
 * Turns an eye, a target, a lens and a viewport in 640 x 480 units into the matrices and pixel
 * viewport that Apply puts on the device. Setters mark the projection dirty, and it is rebuilt
 * with the half-angle tangents and corner rays when next needed. GetPixelViewport also sets the
 * aspect, height over width, so Apply calls it before using the projection. The sphere tests work
 * in view space with the same tangents.
 */
#include "scene/camera.h"

#include "foundation/mathutil.h"
#include "scene/d3dbase.h"

#include <cmath>

using platform::gfx::Matrix;
using platform::gfx::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

Camera::Camera() { LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}); }

void Camera::SetFov(float degrees)
{
    m_Fov = degrees * kDegreesToRadians;
    m_ProjectionDirty = true;
}

void Camera::SetNear(float distance)
{
    m_Near = distance;
    m_ProjectionDirty = true;
}

void Camera::SetFar(float distance)
{
    m_Far = distance;
    m_ProjectionDirty = true;
}

void Camera::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float minZ, float maxZ)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width ? width : 1;
    m_Viewport[3] = height ? height : 1;
    m_PixelViewport.minZ = minZ;
    m_PixelViewport.maxZ = maxZ;
    // A cached size of 0 x 0 matches no real back buffer, so the next GetPixelViewport works the
    // pixels out again.
    m_PixelViewportFor[0] = m_PixelViewportFor[1] = 0;
    m_ProjectionDirty = true;
}

float headingOf(const Vector3& d) { return std::atan2(d.x, d.z); }

// Looking up gives a negative pitch: a direction of (0, 1, 1) gives -pi/4. atan2 also copes with a
// vertical direction, where the horizontal length is 0.
float pitchOf(const Vector3& d) { return -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)); }

const Matrix& Camera::LookAt(const Vector3& eye, const Vector3& at, const Vector3* up)
{
    const Vector3 upVector = up ? *up : Vector3{0.0f, 1.0f, 0.0f};
    m_View = platform::gfx::matrixLookAtLH(eye, at, upVector);
    m_LookAt = at;
    m_Eye = eye;
    const Vector3 d = at - eye;
    m_Heading = headingOf(d);
    m_Pitch = pitchOf(d);
    m_Forward = platform::gfx::normalize(d);
    m_Up = upVector;
    // With the default up and a view along +z the side is +x, which shows on the left of the
    // screen. m_Up stays as given and is not made square to the view.
    m_Side = platform::gfx::normalize(platform::gfx::cross(upVector, m_Forward));
    m_InverseDirty = true;
    return m_View;
}

const Matrix& Camera::GetProjection()
{
    if (m_ProjectionDirty) {
        BuildProjection();
    }
    return m_Projection;
}

const Matrix& Camera::GetInverseView()
{
    if (m_InverseDirty) {
        // A view matrix without an inverse gives the identity.
        m_InverseView = platform::gfx::matrixInverse(m_View).value_or(platform::gfx::matrixIdentity());
        m_InverseDirty = false;
    }
    return m_InverseView;
}

void Camera::BuildProjection()
{
    m_Projection = platform::gfx::matrixPerspectiveFovLH(m_Fov, m_Aspect, m_Near, m_Far);
    m_Projection(0, 0) = -m_Projection(0, 0); // world x grows to the left on the screen
    m_ProjectionDirty = false;
    m_TanHalfFovV = std::tan(m_Fov * 0.5f);
    m_TanHalfFovH = m_TanHalfFovV / m_Aspect;
    const float t = m_TanHalfFovV;
    const float r = float(m_Viewport[2]) / float(m_Viewport[3]);
    // View-space rays through the four corners. They differ just in signs, so their z values are
    // equal, and GetFrustumBounds can scale them all by the first one's.
    m_Corners[0] = platform::gfx::normalize({r * t, t, 1.0f});
    m_Corners[1] = platform::gfx::normalize({-r * t, t, 1.0f});
    m_Corners[2] = platform::gfx::normalize({r * t, -t, 1.0f});
    m_Corners[3] = platform::gfx::normalize({-r * t, -t, 1.0f});
}

const platform::gfx::Viewport& Camera::GetPixelViewport(int32_t backBufferWidth, int32_t backBufferHeight)
{
    const uint32_t width = uint32_t(backBufferWidth);
    const uint32_t height = uint32_t(backBufferHeight);
    if (m_PixelViewportFor[0] == width && m_PixelViewportFor[1] == height) {
        return m_PixelViewport;
    }
    m_PixelViewportFor[0] = width;
    m_PixelViewportFor[1] = height;
    // The scale of the 640 x 480 units as the scene works it out; each product in single
    // precision, truncated toward zero.
    const float scaleX = float(backBufferWidth / 640.0);
    const float scaleY = float(backBufferHeight / 480.0);
    m_PixelViewport.x = uint32_t(float(m_Viewport[0]) * scaleX);
    m_PixelViewport.y = uint32_t(float(m_Viewport[1]) * scaleY);
    m_PixelViewport.width = uint32_t(float(m_Viewport[2]) * scaleX);
    m_PixelViewport.height = uint32_t(float(m_Viewport[3]) * scaleY);
    // A narrow viewport can truncate to 0, as 1 unit does on a 320-pixel back buffer (0.5). The
    // aspect divides by the width, and BuildProjection divides by the aspect, so both sizes stay
    // at least 1.
    if (m_PixelViewport.width == 0) {
        m_PixelViewport.width = 1;
    }
    if (m_PixelViewport.height == 0) {
        m_PixelViewport.height = 1;
    }
    m_Aspect = float(m_PixelViewport.height) / float(m_PixelViewport.width);
    m_ProjectionDirty = true;
    return m_PixelViewport;
}

void Camera::Apply(platform::gfx::Device& device)
{
    // This comes first because a new back buffer size changes the aspect and marks the projection
    // dirty.
    device.setViewport(GetPixelViewport(device.width(), device.height()));
    device.setTransform(platform::gfx::TransformType::World, g_identity);
    if (m_ProjectionDirty) {
        BuildProjection();
    }
    device.setTransform(platform::gfx::TransformType::Projection, m_Projection);
    device.setTransform(platform::gfx::TransformType::View, m_View);
}

bool Camera::SphereInFrustumSides(const Vector3& centre, float radius)
{
    if (m_ProjectionDirty) {
        BuildProjection();
    }
    const Vector3 v = platform::gfx::transformCoord(centre, m_View);
    if (v.z - radius > m_Far || v.z + radius < m_Near) {
        return false;
    }
    // With z = 100, a horizontal tangent of 0.5523, radius 3 and aspect 0.75, the side limit is
    // 55.23 + 4 = 59.23.
    const float side = radius / m_Aspect;
    return !(v.x > v.z * m_TanHalfFovH + side || v.x < -v.z * m_TanHalfFovH - side);
}

bool Camera::SphereInFrustum(const Vector3& centre, float radius)
{
    if (!SphereInFrustumSides(centre, radius)) {
        return false;
    }
    const Vector3 v = platform::gfx::transformCoord(centre, m_View);
    return !(v.y > v.z * m_TanHalfFovV + radius || v.y < -v.z * m_TanHalfFovV - radius);
}

// Uses the tangent of the last BuildProjection. A half-width of 3 at a tangent of 0.5523 needs a
// distance of about 5.43.
float Camera::DistanceForHalfWidth(float x) const { return std::fabs(x) / m_TanHalfFovH; }

float Camera::DistanceForHalfHeight(float y) const { return std::fabs(y) / m_TanHalfFovV; }

void Camera::GetFrustumBounds(Vector3& min, Vector3& max)
{
    // The corner rays come with the projection.
    if (m_ProjectionDirty) {
        BuildProjection();
    }
    const Matrix& inverse = GetInverseView();
    min = max = m_Eye;
    // Stretches the unit rays until their view-space z is 1.5 x far, 1500 for a far of 1000.
    // transformNormal turns them without the translation, so the eye is added afterwards.
    const float scale = 1.5f * m_Far / m_Corners[0].z;
    for (const Vector3& corner : m_Corners) {
        widenBox(platform::gfx::transformNormal(corner, inverse) * scale + m_Eye, min, max);
    }
}

int Camera::SideOf(const Vector3& point) const
{
    const Vector3 v = platform::gfx::transformCoord(point, m_View);
    // The absolute z keeps the edge from going negative for a point behind the eye.
    const float edge = m_TanHalfFovH * std::fabs(v.z);
    if (v.x < -edge) {
        return -1;
    }
    return v.x > edge ? 1 : 0;
}

void widenBox(const Vector3& point, Vector3& min, Vector3& max) { growBounds(min, max, point); }
