/*
 * Builds and combines the matrices and quaternions used for 3D transforms. Vectors are rows
 * multiplied from the left, so translation sits in the fourth row and a product a * b applies a
 * first, then b. View and projection matrices are left-handed, with depth running from 0 at the
 * near plane to 1 at the far plane. Rotations made from angles, axes and quaternions share one
 * direction of turn, so they can be mixed freely. Angles are in radians.
 */
#include "platform/gfx/matrix.h"

#include <cmath>

namespace platform::gfx {

// The result is built in a separate matrix, so it may be assigned back to either operand.
Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

Matrix matrixIdentity()
{
    // Only the diagonal is written, here and in the scaling and projection builders, so they
    // depend on a default-constructed Matrix being all zero.
    Matrix r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}

// For a pure rotation the transpose is also the inverse, at far less cost than matrixInverse.
Matrix matrixTranspose(const Matrix& m)
{
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = m.m[j][i];
        }
    }
    return r;
}

namespace {

// The cofactor expansion of the general 4x4 inverse, in double precision so that nearly
// singular view matrices keep their accuracy.
struct Adjugate {
    // Row by row, and not yet divided by the determinant.
    double inv[16];
    double det;
};

Adjugate adjugate(const Matrix& mat)
{
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = mat.m[i / 4][i % 4];
    }
    Adjugate r;
    double* inv = r.inv;
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row of the matrix times the first column of the adjugate gives the determinant,
    // reusing the cofactors already computed.
    r.det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    return r;
}

} // namespace

float matrixDeterminant(const Matrix& m)
{
    return float(adjugate(m).det);
}

// The determinant is reported even when there is no inverse, so a caller can tell why it failed.
std::optional<Matrix> matrixInverse(const Matrix& m, float* determinant)
{
    Adjugate adj = adjugate(m);
    if (determinant) {
        *determinant = float(adj.det);
    }
    // Only an exact zero counts as singular, so very small determinants still produce an inverse.
    // The finite test catches infinities and NaN coming from the input.
    if (adj.det == 0.0 || !std::isfinite(adj.det)) {
        return std::nullopt;
    }
    // Scaling by 2 on three axes has determinant 8 and a first adjugate entry of 4, which gives 4
    // / 8 = 0.5.
    double scale = 1.0 / adj.det;
    Matrix r;
    for (int i = 0; i < 16; ++i) {
        r.m[i / 4][i % 4] = float(adj.inv[i] * scale);
    }
    return r;
}

Matrix matrixTranslation(float x, float y, float z)
{
    Matrix r = matrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix matrixScaling(float x, float y, float z)
{
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

// A positive quarter turn takes +Y to +Z.
Matrix matrixRotationX(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

// A positive quarter turn takes +Z to +X, which is why the signs of the sines are placed opposite
// to those in the X and Z rotations.
Matrix matrixRotationY(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

// A positive quarter turn takes +X to +Y.
Matrix matrixRotationZ(float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix matrixRotationAxis(const Vector3& axis, float angle)
{
    // The formula below holds for a unit axis; any other length would add scaling. With the Z axis
    // it reduces to matrixRotationZ.
    Vector3 v = normalize(axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix r = matrixIdentity();
    r.m[0][0] = t * v.x * v.x + c;
    r.m[0][1] = t * v.x * v.y + s * v.z;
    r.m[0][2] = t * v.x * v.z - s * v.y;
    r.m[1][0] = t * v.x * v.y - s * v.z;
    r.m[1][1] = t * v.y * v.y + c;
    r.m[1][2] = t * v.y * v.z + s * v.x;
    r.m[2][0] = t * v.x * v.z + s * v.y;
    r.m[2][1] = t * v.y * v.z - s * v.x;
    r.m[2][2] = t * v.z * v.z + c;
    return r;
}

Matrix matrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Roll is applied first, then pitch, then yaw, because the leftmost factor acts first on a row
    // vector.
    return matrixRotationZ(roll) * matrixRotationX(pitch) * matrixRotationY(yaw);
}

// Maps eye to the origin and at onto the positive Z axis. The up vector must not be parallel to
// the line of sight, since their cross product would then be zero and give no X axis.
Matrix matrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    Vector3 zaxis = normalize(at - eye);
    Vector3 xaxis = normalize(cross(up, zaxis));
    // No normalising is needed, as the two factors are perpendicular unit vectors.
    Vector3 yaxis = cross(zaxis, xaxis);
    Matrix r = matrixIdentity();
    // The camera axes go into columns, so multiplying a row vector takes its dot product with each
    // axis. This is the inverse of the camera's own rotation.
    r.m[0][0] = xaxis.x;
    r.m[1][0] = xaxis.y;
    r.m[2][0] = xaxis.z;
    r.m[0][1] = yaxis.x;
    r.m[1][1] = yaxis.y;
    r.m[2][1] = yaxis.z;
    r.m[0][2] = zaxis.x;
    r.m[1][2] = zaxis.y;
    r.m[2][2] = zaxis.z;
    // The offset is measured along the camera axes, because translation takes effect after the
    // rotation part.
    r.m[3][0] = -dot(xaxis, eye);
    r.m[3][1] = -dot(yaxis, eye);
    r.m[3][2] = -dot(zaxis, eye);
    return r;
}

// The second argument is height over width, the reverse of the usual aspect ratio: 0.75 for 640 x
// 480. The near and far distances must differ, and the field of view must not be zero.
Matrix matrixPerspectiveFovLH(float fovY, float heightOverWidth, float zNear, float zFar)
{
    float c = 1.0f / std::tan(fovY * 0.5f);
    Matrix r;
    r.m[0][0] = c * heightOverWidth;
    r.m[1][1] = c;
    r.m[2][2] = zFar / (zFar - zNear);
    // Copies view depth into w, so the later division by w makes distant things smaller.
    r.m[2][3] = 1.0f;
    // With near 1 and far 101 the depth terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives
    // 101, which divided by w = 101 is 1.
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

// Keeps w at 1, so size does not change with depth. At a width of 640, x = 320 lands on the right
// edge at 1.
Matrix matrixOrthoLH(float width, float height, float zNear, float zFar)
{
    Matrix r;
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zFar - zNear);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

Matrix matrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix r;
    r.m[0][0] = 2.0f / (right - left);
    r.m[1][1] = 2.0f / (top - bottom);
    r.m[2][2] = 1.0f / (zFar - zNear);
    // These offsets move the centre of the box to the origin. With left 0, right 640, top 0 and
    // bottom 480, the point (0, 0) maps to (-1, 1) and (640, 480) to (1, -1), which suits pixel
    // coordinates counted from the top left.
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (top + bottom) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    r.m[3][3] = 1.0f;
    return r;
}

Vector4 transform(const Vector4& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

Vector4 transform(const Vector3& v, const Matrix& m)
{
    // A w of 1 makes the translation row take effect.
    return transform(Vector4(v.x, v.y, v.z, 1.0f), m);
}

Vector3 transformCoord(const Vector3& v, const Matrix& m)
{
    Vector4 r = transform(v, m);
    // A point with w = 0 has no finite position; it comes out as the zero vector instead of
    // infinities.
    float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * inv, r.y * inv, r.z * inv};
}

// Leaves out the fourth row, so directions are rotated and scaled but not moved. The result is not
// normalised, and under uneven scaling a surface normal needs the inverse transpose as m to stay
// perpendicular.
Vector3 transformNormal(const Vector3& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Quaternion quaternionIdentity()
{
    return {};
}

Quaternion quaternionRotationAxis(const Vector3& axis, float angle)
{
    Vector3 v = normalize(axis);
    // Quaternions hold half the angle, because a rotation applies them twice, once on each side of
    // the vector.
    float s = std::sin(angle * 0.5f);
    return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}

Quaternion quaternionNormalize(const Quaternion& q)
{
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero quaternion has no direction and is returned unchanged, which avoids dividing by zero.
    if (len == 0.0f) {
        return q;
    }
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// The argument order matches the matrix product: for unit quaternions, the matrix of the result
// equals the matrix of a times the matrix of b.
Quaternion quaternionMultiply(const Quaternion& a, const Quaternion& b)
{
    // The Hamilton product b * a: a's rotation first, then b's.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
            b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
            b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

// Expects unit quaternions, since the dot product is taken directly as the cosine of the angle
// between them.
Quaternion quaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    float cosTheta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    // q and -q describe the same rotation, so a negative cosine means the long way round. Flipping
    // the sign of b takes the shorter arc, and at t = 1 the result may therefore be -b.
    if (cosTheta < 0.0f) {
        cosTheta = -cosTheta;
        sign = -1.0f;
    }
    float wa, wb;
    // Also keeps cosines that rounding has pushed slightly above 1 away from acos, which would
    // return NaN.
    if (cosTheta > 0.9999f) {
        // Nearly the same rotation: linear interpolation is exact enough and avoids 0 / 0.
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(cosTheta);
        float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    wb *= sign;
    // Linear weights cut across the arc and give a slightly short quaternion, so the length is
    // restored here.
    return quaternionNormalize(
        {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

void quaternionToAxisAngle(const Quaternion& q, Vector3& axis, float& angle)
{
    Quaternion n = quaternionNormalize(q);
    // Rounding in the normalisation can leave w just outside -1 to 1, where acos yields NaN. The
    // resulting angle lies between 0 and a full turn.
    float w = n.w > 1.0f ? 1.0f : (n.w < -1.0f ? -1.0f : n.w);
    angle = 2.0f * std::acos(w);
    axis = normalize(Vector3(n.x, n.y, n.z));
}

// Does not normalise, so q must have unit length or the matrix will also distort. A turn about Z
// has x = y = 0, and the entry 2 * w * z is then the sine of the full angle, as in
// matrixRotationZ.
Matrix matrixRotationQuaternion(const Quaternion& q)
{
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix r = matrixIdentity();
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy + wz);
    r.m[0][2] = 2.0f * (xz - wy);
    r.m[1][0] = 2.0f * (xy - wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz + wx);
    r.m[2][0] = 2.0f * (xz + wy);
    r.m[2][1] = 2.0f * (yz - wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

} // namespace platform::gfx
