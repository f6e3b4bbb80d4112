#pragma once
// What a device shares with the textures it made (internal to platform/gfx): the GL entry
// points, whether the device (and its context) still lives, and how textures are stored.

#include "platform/gfx/format.h"
#include "platform/gfx/glapi.h"

#include <cstdint>
#include <cstring>

namespace platform::gfx::detail {

struct DeviceCore {
    GlApi gl;
    bool alive = true;
    bool softwareDxt = false; // DXT textures are decoded to A8R8G8B8 before they reach GL
    int maxTextureSize = 0;
    // Set when a texture upload rebinds a texture unit behind the device's back.
    bool bindingsDisturbed = false;
};

// How a texture format is stored in OpenGL: internal format, and the layout of pixels handed to
// glTexImage2D / glTexSubImage2D. Compressed formats name their S3TC internal format.
struct GlFormat {
    GLint internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
};

// Float states travel as their bit patterns.
inline uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float bitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void colourToFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// The storage of a texture format, or nothing (internalFormat 0) when it cannot be a texture.
GlFormat glFormatOf(Format format, bool softwareDxt);

} // namespace platform::gfx::detail
