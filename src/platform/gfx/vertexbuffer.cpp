/*
 * Works out vertex strides from format flags and keeps vertex data in ordinary memory, handed out
 * through a lock and unlock pair that admits one holder at a time.
 */
#include "platform/gfx/device.h"

namespace platform::gfx {

uint32_t vertexSize(uint32_t format)
{
    constexpr uint32_t known = fvf::XYZ | fvf::XYZRHW | fvf::Normal | fvf::Diffuse | fvf::Tex1;
    if (format & ~known) {
        return 0;
    }
    // Isolates the position bits; XYZ and XYZRHW together equal neither and give 0, the answer for
    // any refused format.
    uint32_t position = format & 0x00E;
    if (position != fvf::XYZ && position != fvf::XYZRHW) {
        return 0;
    }
    if (position == fvf::XYZRHW && (format & fvf::Normal)) {
        return 0;
    }
    // XYZ with Normal and Tex1 comes to 12 + 12 + 8 = 32 bytes.
    uint32_t size = position == fvf::XYZ ? 12 : 16;
    if (format & fvf::Normal) {
        size += 12;
    }
    if (format & fvf::Diffuse) {
        size += 4;
    }
    if (format & fvf::Tex1) {
        size += 8;
    }
    return size;
}

// The size of m_data reads m_stride, so m_stride must be declared before it. A refused format
// leaves the buffer empty.
VertexBuffer::VertexBuffer(uint32_t format, uint32_t count, uint32_t caps)
    : m_fvf(format), m_count(count), m_stride(vertexSize(format)), m_caps(caps), m_data(size_t(count) * m_stride)
{
}

// A refused lock leaves *data null, and the pointer given covers the whole buffer.
Result VertexBuffer::lock(uint32_t flags, void** data, uint32_t* sizeInBytes)
{
    if (!data) {
        return kInvalidCall;
    }
    *data = nullptr;
    if (m_locked) {
        return kBufferLocked;
    }
    if ((flags & lock::DiscardContents) && (flags & lock::NoOverwrite)) {
        return kInvalidCall;
    }
    if (flags & lock::DiscardContents) {
        // Every draw has already read what it needs (drawing is synchronous), so giving up the
        // contents costs nothing; the count lets callers see that the discard happened.
        ++m_discards;
    }
    m_locked = true;
    *data = m_data.data();
    if (sizeInBytes) {
        *sizeInBytes = uint32_t(m_data.size());
    }
    return kOk;
}

Result VertexBuffer::unlock()
{
    if (!m_locked) {
        return kInvalidCall;
    }
    m_locked = false;
    return kOk;
}

} // namespace platform::gfx
