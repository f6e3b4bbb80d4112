#pragma once
// A stack of world matrices in the manner of the scene's math kit: the top is the current
// transform; Push duplicates it, Pop returns to the one below. The plain operations apply their
// transform after the top (top = top * M: in the parent's frame); the ...Local ones before it
// (top = M * top: in the top's own frame).

#include "platform/gfx/matrix.h"

#include <vector>

namespace platform::gfx {

class MatrixStack {
public:
    MatrixStack(); // one entry, the identity

    const Matrix& top() const { return m_stack.back(); }
    size_t depth() const { return m_stack.size(); }

    void push();
    // False (and nothing changes) when only one entry is left.
    bool pop();

    void loadIdentity();
    void loadMatrix(const Matrix& m);
    void multMatrix(const Matrix& m);
    void multMatrixLocal(const Matrix& m);
    void rotateAxis(const Vector3& axis, float angle);
    void rotateAxisLocal(const Vector3& axis, float angle);
    void rotateYawPitchRoll(float yaw, float pitch, float roll);
    void rotateYawPitchRollLocal(float yaw, float pitch, float roll);
    void scale(float x, float y, float z);
    void scaleLocal(float x, float y, float z);
    void translate(float x, float y, float z);
    void translateLocal(float x, float y, float z);

private:
    std::vector<Matrix> m_stack;
};

} // namespace platform::gfx
