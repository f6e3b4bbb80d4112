/*
 * Keeps a stack of transforms in a vector whose last entry is the current one. The named
 * operations build a matrix with the math kit and hand it to multMatrix or multMatrixLocal, which
 * differ only in the side they multiply on. The constructor and pop keep at least one entry, so
 * the last one can be used without a check.
 */
#include "platform/gfx/matrixstack.h"

namespace platform::gfx {

MatrixStack::MatrixStack() : m_stack{matrixIdentity()} {}

// The saved entry stays below; later changes touch only the new top until pop.
void MatrixStack::push()
{
    Matrix copy = m_stack.back();
    m_stack.push_back(copy);
}

bool MatrixStack::pop()
{
    if (m_stack.size() <= 1) {
        return false;
    }
    m_stack.pop_back();
    return true;
}

void MatrixStack::loadIdentity() { m_stack.back() = matrixIdentity(); }
void MatrixStack::loadMatrix(const Matrix& m) { m_stack.back() = m; }
void MatrixStack::multMatrix(const Matrix& m) { m_stack.back() = m_stack.back() * m; }
// With a top that scales by 2, translateLocal(1, 0, 0) moves the origin to x = 2, while
// translate(1, 0, 0) moves it to x = 1.
void MatrixStack::multMatrixLocal(const Matrix& m) { m_stack.back() = m * m_stack.back(); }

void MatrixStack::rotateAxis(const Vector3& axis, float angle) { multMatrix(matrixRotationAxis(axis, angle)); }
void MatrixStack::rotateAxisLocal(const Vector3& axis, float angle)
{
    multMatrixLocal(matrixRotationAxis(axis, angle));
}
void MatrixStack::rotateYawPitchRoll(float yaw, float pitch, float roll)
{
    multMatrix(matrixRotationYawPitchRoll(yaw, pitch, roll));
}
void MatrixStack::rotateYawPitchRollLocal(float yaw, float pitch, float roll)
{
    multMatrixLocal(matrixRotationYawPitchRoll(yaw, pitch, roll));
}
void MatrixStack::scale(float x, float y, float z) { multMatrix(matrixScaling(x, y, z)); }
void MatrixStack::scaleLocal(float x, float y, float z) { multMatrixLocal(matrixScaling(x, y, z)); }
void MatrixStack::translate(float x, float y, float z) { multMatrix(matrixTranslation(x, y, z)); }
void MatrixStack::translateLocal(float x, float y, float z) { multMatrixLocal(matrixTranslation(x, y, z)); }

} // namespace platform::gfx
