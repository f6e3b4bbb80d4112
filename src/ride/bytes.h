#pragma once
// Little-endian fields of the binary blocks the ride model stores (profile records, the brake
// controller's state, the gear block), written and read field by field.

#include <cstdint>
#include <cstring>

namespace ridebytes {

inline void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t getU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void putF32(uint8_t* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(p, v);
}
inline float getF32(const uint8_t* p)
{
    uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline void putF64(uint8_t* p, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    putU32(p, static_cast<uint32_t>(v));
    putU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline double getF64(const uint8_t* p)
{
    uint64_t v = getU32(p) | (static_cast<uint64_t>(getU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

} // namespace ridebytes
