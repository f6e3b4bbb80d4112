#pragma once
// Bounds-checked little-endian reads for the image decoders (internal to platform/gfx).

#include "platform/sys/endian.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::gfx::detail {

// Sets *error (when given) and returns nullopt, for `return fail(error, "...")`.
std::nullopt_t fail(std::string* error, const char* text);

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t size() const { return m_bytes.size(); }
    // True when `count` bytes starting at `offset` lie inside the file (no overflow).
    bool has(uint64_t offset, uint64_t count) const
    {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    // Callers check has() first; these read inside the file only.
    uint16_t u16(size_t offset) const { return sys::le::read<uint16_t>(at(offset)); }
    uint32_t u32(size_t offset) const { return sys::le::read<uint32_t>(at(offset)); }
    int32_t i32(size_t offset) const { return sys::le::read<int32_t>(at(offset)); }
    const uint8_t* at(size_t offset) const { return m_bytes.data() + offset; }

private:
    std::span<const uint8_t> m_bytes;
};

} // namespace platform::gfx::detail
