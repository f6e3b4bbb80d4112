#pragma once
// The math kit of the scene: 4x4 matrices, 4-D vectors and rotation quaternions with the
// conventions of the Direct3D utility library the scene was designed against:
//   - row vectors: a point p is transformed as p * M, so M = A * B applies A first, then B;
//   - matrices are row-major, element _rc at row r, column c (1-based names, 0-based storage);
//   - translations live in the fourth row (_41, _42, _43);
//   - left-handed axes (x right, y up, z forward), angles in radians, positive angles turn
//     clockwise when looking along the axis toward the origin (the left-handed rule);
//   - projections map the visible depth range to 0..1.
// The memory layout of Matrix is exactly what the device and OpenGL take (16 floats).

#include "platform/gfx/vector.h"

#include <optional>

namespace platform::gfx {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4& o) const = default;
};

struct Matrix {
    float m[4][4] = {};

    // Element at 0-based row r and column c: m(0, 0) is _11, m(3, 2) is _43.
    constexpr float& operator()(int r, int c) { return m[r][c]; }
    constexpr float operator()(int r, int c) const { return m[r][c]; }
    const float* data() const { return &m[0][0]; }
    constexpr bool operator==(const Matrix& o) const = default;
};

// The product a * b: a's transform first, then b's.
Matrix operator*(const Matrix& a, const Matrix& b);

Matrix matrixIdentity();
Matrix matrixTranspose(const Matrix& m);
// The inverse, or nothing when m is singular; the determinant goes to *determinant when given.
std::optional<Matrix> matrixInverse(const Matrix& m, float* determinant = nullptr);
float matrixDeterminant(const Matrix& m);

Matrix matrixTranslation(float x, float y, float z);
Matrix matrixScaling(float x, float y, float z);
Matrix matrixRotationX(float angle);
Matrix matrixRotationY(float angle);
Matrix matrixRotationZ(float angle);
// Rotation about an arbitrary axis through the origin (normalised here).
Matrix matrixRotationAxis(const Vector3& axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Matrix matrixRotationYawPitchRoll(float yaw, float pitch, float roll);

// The left-handed look-at view matrix: z axis = normalise(at - eye), x axis = normalise(up x z),
// y axis = z x x, translation -(axis . eye) per axis.
Matrix matrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// The left-handed perspective projection of the scene's kit, whose aspect is HEIGHT / WIDTH:
// with c = cot(fovY / 2): _11 = c * heightOverWidth, _22 = c, _33 = far / (far - near),
// _34 = 1, _43 = -near * far / (far - near), all others 0.
Matrix matrixPerspectiveFovLH(float fovY, float heightOverWidth, float zNear, float zFar);
// Left-handed orthographic projections (depth near..far to 0..1).
Matrix matrixOrthoLH(float width, float height, float zNear, float zFar);
Matrix matrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

// (v, 1) * m, divided by the resulting w (a point through a projection too).
Vector3 transformCoord(const Vector3& v, const Matrix& m);
// v * the upper 3x3 of m (a direction: no translation).
Vector3 transformNormal(const Vector3& v, const Matrix& m);
// (v, 1) * m without the divide.
Vector4 transform(const Vector3& v, const Matrix& m);
Vector4 transform(const Vector4& v, const Matrix& m);

// Linear interpolation a + (b - a) * t.
constexpr Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
inline float distance(const Vector3& a, const Vector3& b) { return length(b - a); }

// A rotation as a unit quaternion (x, y, z) = axis * sin(angle / 2), w = cos(angle / 2).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr bool operator==(const Quaternion& o) const = default;
};

Quaternion quaternionIdentity();
Quaternion quaternionRotationAxis(const Vector3& axis, float angle);
Quaternion quaternionNormalize(const Quaternion& q);
// The rotation of a followed by the rotation of b (the kit's order, like matrices).
Quaternion quaternionMultiply(const Quaternion& a, const Quaternion& b);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
Quaternion quaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
// The rotation's unit axis and angle in 0..2 pi; the identity gives axis (0, 0, 0) and angle 0.
void quaternionToAxisAngle(const Quaternion& q, Vector3& axis, float& angle);
Matrix matrixRotationQuaternion(const Quaternion& q);

} // namespace platform::gfx
