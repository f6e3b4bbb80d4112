#pragma once
// What a device shares with the textures it made (internal to platform/gfx): the GL entry
// points, whether the device (and its context) still lives, and how textures are stored.

#include "platform/gfx/format.h"
#include "platform/gfx/glapi.h"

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

// The storage of a texture format, or nothing (internalFormat 0) when it cannot be a texture.
GlFormat glFormatOf(Format format, bool softwareDxt);

} // namespace platform::gfx::detail
