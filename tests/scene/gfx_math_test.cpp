// The math kit and the matrix stack against hand-computed matrices.

#include "platform/gfx/matrix.h"
#include "platform/gfx/matrixstack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace platform::gfx;

namespace {

// Holds the math kit and the matrix stack to values worked out by hand. Points are row vectors
// multiplied from the left, so in a * b the matrix a acts first and a translation sits in the
// fourth row; the expected numbers below rest on that order. The tests build matrices with rows()
// or the kit's own functions, then compare them through matrixNear and vectorNear, whose results
// name what differed. The stack test comes last and checks stack operations against plain matrix
// products.
constexpr float kPi = std::numbers::pi_v<float>;

// The outer list gives the rows and each inner list the columns. The indices just run on with the
// lists, so pass at most four rows of at most four values.
Matrix rows(std::initializer_list<std::initializer_list<float>> values)
{
    Matrix m;
    int r = 0;
    for (auto row : values) {
        int c = 0;
        for (float v : row) {
            m(r, c++) = v;
        }
        ++r;
    }
    return m;
}

::testing::AssertionResult matrixNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f)
{
    // Stops at the first element out of tolerance and names it counting from one, so a difference
    // at (3, 0) is reported as _41.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a(r, c) - b(r, c)) > tolerance) {
                return ::testing::AssertionFailure()
                       << "_" << r + 1 << c + 1 << " is " << a(r, c) << ", expected " << b(r, c);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult vectorNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    // The tolerance holds for each component by itself, not for the distance between the points.
    if (std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance) {
        return ::testing::AssertionFailure()
               << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(MathKit, ProductAppliesTheLeftMatrixFirst)
{
    Matrix a = rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    Matrix b = rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 1, 1, 1}});
    // First row by hand: 1*2 + 4*1 = 6, 2*3 + 4*1 = 10, 3*4 + 4*1 = 16, 4*1 = 4. The product b * a
    // would start with 2, 4, 6, 8 instead, so a swapped order cannot pass.
    EXPECT_TRUE(matrixNear(a * b, rows({{6, 10, 16, 4}, {18, 26, 36, 8}, {30, 42, 56, 12}, {42, 58, 76, 16}})));
    // Translate then rotate a quarter turn about z: (1, 0, 0) -> (3, 0, 0) -> (0, 3, 0).
    Matrix m = matrixTranslation(2, 0, 0) * matrixRotationZ(kPi / 2);
    // Rotating first would give (2, 1, 0).
    EXPECT_TRUE(vectorNear(transformCoord({1, 0, 0}, m), {0, 3, 0}));
    EXPECT_TRUE(matrixNear(matrixIdentity() * a, a));
}

TEST(MathKit, RotationsTurnByTheLeftHandedRule)
{
    // A quarter turn takes y to z about x, z to x about y, and x to y about z. The axis (0, 2, 0)
    // is not of unit length and must still give a pure rotation. A third of a turn about (1, 1, 1)
    // cycles the axes, x to y to z.
    struct Case {
        Matrix m;
        Vector3 in, out;
    } cases[] = {
        {matrixRotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {matrixRotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {matrixRotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {matrixRotationAxis({0, 2, 0}, kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {matrixRotationAxis({1, 1, 1}, 2 * kPi / 3), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(vectorNear(transformNormal(c.in, c.m), c.out));
    }
    EXPECT_TRUE(matrixNear(matrixRotationAxis({1, 0, 0}, 0.7f), matrixRotationX(0.7f)));
    // Reversing the axis is the same as negating the angle.
    EXPECT_TRUE(matrixNear(matrixRotationAxis({0, 0, -1}, 0.7f), matrixRotationZ(-0.7f)));
}

TEST(MathKit, YawPitchRollRollsThenPitchesThenYaws)
{
    // Three different angles, one of them negative, so that a swapped argument or a changed order
    // of the factors shows.
    float yaw = 0.4f, pitch = -0.3f, roll = 1.1f;
    EXPECT_TRUE(matrixNear(matrixRotationYawPitchRoll(yaw, pitch, roll),
                           matrixRotationZ(roll) * matrixRotationX(pitch) * matrixRotationY(yaw)));
    // (0, 0, L) turned by pitch and yaw: (L sin yaw cos pitch, -L sin pitch, L cos yaw cos pitch).
    Vector3 d = transformNormal({0, 0, 2}, matrixRotationYawPitchRoll(yaw, pitch, 0));
    EXPECT_TRUE(vectorNear(d, {2 * std::sin(yaw) * std::cos(pitch), -2 * std::sin(pitch), 2 * std::cos(yaw) * std::cos(pitch)}));
    // The title model's turn: yaw -90, roll 270 degrees.
    Matrix title = matrixRotationYawPitchRoll(-kPi / 2, 0, 3 * kPi / 2);
    // The roll takes x to -y, which the yaw about y then leaves alone. For the next line the roll
    // takes y to x and the yaw of -90 takes x to z. The roll does not move z, and the yaw takes it
    // to -x.
    EXPECT_TRUE(vectorNear(transformNormal({1, 0, 0}, title), {0, -1, 0}));
    EXPECT_TRUE(vectorNear(transformNormal({0, 1, 0}, title), {0, 0, 1}));
    EXPECT_TRUE(vectorNear(transformNormal({0, 0, 1}, title), {-1, 0, 0}));
}

TEST(MathKit, LookAtAndPerspectiveMatchTheCameraFormulas)
{
    // Looking along +z from (1, 2, 3): axes unchanged, translation -(axis . eye).
    EXPECT_TRUE(matrixNear(matrixLookAtLH({1, 2, 3}, {1, 2, 4}, {0, 1, 0}),
                           rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}})));
    // Looking along +x: view x = world -z, view z = world x.
    Matrix v = matrixLookAtLH({0, 0, 0}, {5, 0, 0}, {0, 1, 0});
    // The view axes stand in the columns: the first column (0, 0, -1) is view x in world terms,
    // the third (1, 0, 0) is view z.
    EXPECT_TRUE(matrixNear(v, rows({{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}})));
    EXPECT_TRUE(vectorNear(transformCoord({5, 0, 0}, v), {0, 0, 5}));

    // The default camera on 640 x 480: fov pi/4, aspect 0.75 (height / width), near 0.1, far 1000.
    Matrix p = matrixPerspectiveFovLH(kPi / 4, 0.75f, 0.1f, 1000.0f);
    // The cotangent of half the field of view, about 2.4142, scales y. As the aspect is height
    // over width, x is scaled by the product, 2.4142 * 0.75 = 1.8107.
    float c = 1.0f / std::tan(kPi / 8);
    EXPECT_NEAR(p(0, 0), c * 0.75f, 1e-5f);
    EXPECT_NEAR(p(0, 0), 1.8107f, 1e-4f);
    EXPECT_NEAR(p(1, 1), 2.4142f, 1e-4f);
    EXPECT_NEAR(p(2, 2), 1000.0f / 999.9f, 1e-6f);
    // This element copies view z into w, so the later divide by w shrinks things with distance.
    EXPECT_EQ(p(2, 3), 1.0f);
    EXPECT_NEAR(p(3, 2), -0.1f * 1000.0f / 999.9f, 1e-6f);
    EXPECT_EQ(p(3, 3), 0.0f);
    // Depth 0 at the near plane, 1 at the far plane.
    EXPECT_NEAR(transformCoord({0, 0, 0.1f}, p).z, 0.0f, 1e-6f);
    // By hand: (1000 * 1000 - 0.1 * 1000) / 999.9 = 1000, and divided by w = 1000 that is 1.
    EXPECT_NEAR(transformCoord({0, 0, 1000.0f}, p).z, 1.0f, 1e-6f);
}

TEST(MathKit, OrthographicProjectionsMapTheBoxToClipSpace)
{
    // The box is centred on the view axis, so x runs over -320..320 and y over -240..240, while z
    // from 1 to 11 becomes 0 to 1.
    Matrix o = matrixOrthoLH(640, 480, 1, 11);
    EXPECT_TRUE(vectorNear(transformCoord({320, 240, 1}, o), {1, 1, 0}));
    EXPECT_TRUE(vectorNear(transformCoord({-320, -240, 11}, o), {-1, -1, 1}));
    // Bottom is 480 and top is 0, which makes y run downwards as in pixels: (0, 0) lands in the
    // upper left corner of clip space.
    Matrix off = matrixOrthoOffCenterLH(0, 640, 480, 0, 0, 1);
    EXPECT_TRUE(vectorNear(transformCoord({0, 0, 0}, off), {-1, 1, 0}));
    EXPECT_TRUE(vectorNear(transformCoord({640, 480, 1}, off), {1, -1, 1}));
}

TEST(MathKit, InverseTransposeAndDeterminant)
{
    Matrix m = matrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) * matrixScaling(2, 3, 4) * matrixTranslation(5, -6, 7);
    float det = 0;
    std::optional<Matrix> inv = matrixInverse(m, &det);
    ASSERT_TRUE(inv.has_value());
    // Only the scaling changes volume: 2 * 3 * 4 = 24, while the rotation and the translation each
    // contribute a factor of 1.
    EXPECT_NEAR(det, 24.0f, 1e-3f);
    EXPECT_TRUE(matrixNear(m * *inv, matrixIdentity(), 1e-5f));
    EXPECT_TRUE(matrixNear(*inv * m, matrixIdentity(), 1e-5f));
    EXPECT_TRUE(matrixNear(*matrixInverse(matrixTranslation(1, 2, 3)), matrixTranslation(-1, -2, -3)));
    // A zero scale flattens one axis, so the determinant is 0 and the result is an empty optional,
    // which must be checked before it is dereferenced.
    EXPECT_FALSE(matrixInverse(matrixScaling(1, 0, 1)).has_value());
    EXPECT_EQ(matrixDeterminant(matrixScaling(1, 0, 1)), 0.0f);
    Matrix t = matrixTranspose(rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}));
    // Element (0, 1) of the transpose is (1, 0) of the source, the 5.
    EXPECT_EQ(t(0, 1), 5.0f);
    EXPECT_EQ(t(3, 0), 4.0f);
    EXPECT_EQ(t(2, 2), 11.0f);
}

TEST(MathKit, TransformsOfPointsAndDirections)
{
    Matrix m = matrixScaling(2, 2, 2) * matrixTranslation(1, 0, 0);
    // Scaled to (2, 2, 2) first and then moved; the other order would give (4, 2, 2).
    EXPECT_TRUE(vectorNear(transformCoord({1, 1, 1}, m), {3, 2, 2}));
    EXPECT_TRUE(vectorNear(transformNormal({1, 1, 1}, m), {2, 2, 2})) << "directions ignore translation";
    Vector4 h = transform(Vector3{1, 2, 3}, m);
    // A Vector3 goes in with w = 1, so the translation counts: 1*2 + 1 = 3.
    EXPECT_EQ(h, (Vector4{3, 4, 6, 1}));
    // The divide by w of a projective transform.
    Matrix p = matrixIdentity();
    p(3, 3) = 0;
    p(2, 3) = 1; // w = z
    // Here w becomes 2, the point's z, and each component is halved.
    EXPECT_TRUE(vectorNear(transformCoord({2, 4, 2}, p), {1, 2, 1}));
    EXPECT_TRUE(vectorNear(lerp({0, 0, 0}, {2, 4, 6}, 0.5f), {1, 2, 3}));
    EXPECT_FLOAT_EQ(distance({1, 1, 1}, {4, 5, 1}), 5.0f);
}

TEST(MathKit, QuaternionsRotateInterpolateAndGiveTheirAxis)
{
    Quaternion q = quaternionRotationAxis({0, 1, 0}, kPi / 2);
    EXPECT_TRUE(matrixNear(matrixRotationQuaternion(q), matrixRotationY(kPi / 2)));
    Quaternion r = quaternionRotationAxis({1, 0, 0}, 0.5f);
    // Multiplication keeps the matrices' order: q's rotation first, then r's.
    EXPECT_TRUE(matrixNear(matrixRotationQuaternion(quaternionMultiply(q, r)),
                           matrixRotationY(kPi / 2) * matrixRotationX(0.5f)));
    // Half way from a turn about the vertical axis to no turn is half the turn.
    Quaternion half = quaternionSlerp(quaternionRotationAxis({0, 1, 0}, 1.2f), quaternionIdentity(), 0.5f);
    Vector3 axis;
    float angle;
    quaternionToAxisAngle(half, axis, angle);
    EXPECT_NEAR(angle, 0.6f, 1e-5f);
    EXPECT_TRUE(vectorNear(axis, {0, 1, 0}));
    // A negative turn comes out as a positive angle about the downward axis.
    quaternionToAxisAngle(quaternionSlerp(quaternionRotationAxis({0, 1, 0}, -1.2f), quaternionIdentity(), 0.25f), axis, angle);
    EXPECT_NEAR(angle, 0.9f, 1e-5f);
    EXPECT_TRUE(vectorNear(axis, {0, -1, 0}));
    // Slerp takes the shorter arc even when the quaternions have opposite signs.
    Quaternion a = quaternionRotationAxis({0, 0, 1}, 0.2f);
    Quaternion b = quaternionRotationAxis({0, 0, 1}, 0.6f);
    // Negating all four components gives the same rotation, but puts the quaternion on the far
    // side of the sphere.
    Quaternion bNegated{-b.x, -b.y, -b.z, -b.w};
    quaternionToAxisAngle(quaternionSlerp(a, bNegated, 0.5f), axis, angle);
    // The middle of 0.2 and 0.6 is 0.4. The result may carry either sign, and the opposite sign
    // reads as 2 pi - 0.4 about the reversed axis, so both are accepted. The longer arc would be
    // off by half a turn.
    EXPECT_TRUE(std::fabs(angle - 0.4f) < 1e-4f || std::fabs(angle - (2 * kPi - 0.4f)) < 1e-4f);
    // No turn has no particular axis, so only the angle is checked.
    quaternionToAxisAngle(quaternionIdentity(), axis, angle);
    EXPECT_EQ(angle, 0.0f);
}

TEST(MatrixStack, PushPopAndTheOrderOfItsOperations)
{
    MatrixStack stack;
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.top(), matrixIdentity());
    EXPECT_FALSE(stack.pop()) << "the last entry stays";
    stack.push();
    // The plain operations multiply the top on the right and act after what is there; the Local
    // ones multiply on the left and act before it.
    stack.translate(1, 0, 0);
    stack.rotateAxis({0, 0, 1}, kPi / 2); // after the translation: (0,0,0) -> (1,0,0) -> (0,1,0)
    EXPECT_TRUE(vectorNear(transformCoord({0, 0, 0}, stack.top()), {0, 1, 0}));
    stack.push();
    stack.translateLocal(0, 0, 5); // before everything on the top
    EXPECT_TRUE(matrixNear(stack.top(), matrixTranslation(0, 0, 5) * matrixTranslation(1, 0, 0) * matrixRotationZ(kPi / 2)));
    EXPECT_EQ(stack.depth(), 3u);
    // Popping drops the local translation with its entry. The entry below is unchanged, which
    // shows that push made a copy.
    EXPECT_TRUE(stack.pop());
    EXPECT_TRUE(matrixNear(stack.top(), matrixTranslation(1, 0, 0) * matrixRotationZ(kPi / 2)));
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.top(), matrixIdentity());
    stack.scale(2, 2, 2);
    stack.scaleLocal(1, 3, 1);
    stack.multMatrix(matrixTranslation(0, 1, 0));
    stack.multMatrixLocal(matrixRotationY(0.2f));
    stack.rotateYawPitchRoll(0.1f, 0.2f, 0.3f);
    stack.rotateYawPitchRollLocal(0.3f, 0.2f, 0.1f);
    stack.rotateAxisLocal({1, 0, 0}, 0.5f);
    // Read from the middle outwards: the first scale is the core, the Local calls pile up on its
    // left with the latest outermost, and the plain calls follow on its right in calling order.
    Matrix expected = matrixRotationX(0.5f) * matrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) * matrixRotationY(0.2f) *
                      matrixScaling(1, 3, 1) * matrixScaling(2, 2, 2) * matrixTranslation(0, 1, 0) *
                      matrixRotationYawPitchRoll(0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(matrixNear(stack.top(), expected));
    stack.loadMatrix(matrixTranslation(4, 4, 4));
    EXPECT_EQ(stack.top(), matrixTranslation(4, 4, 4));
    stack.loadIdentity();
    EXPECT_EQ(stack.top(), matrixIdentity());
}
