#pragma once
// OpenGL entry points beyond OpenGL 1.1 that the device uses, looked up at run time from the
// current context (internal to platform/gfx).

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace platform::gfx::detail {

struct GlApi {
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;
    PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC compressedTexSubImage2D = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
    PFNGLGENERATEMIPMAPPROC generateMipmap = nullptr;
    PFNGLPROVOKINGVERTEXPROC provokingVertex = nullptr; // optional

    bool s3tc = false;       // GL_EXT_texture_compression_s3tc
    bool bgraArrays = false; // colour arrays in BGRA byte order (GL_ARB_vertex_array_bgra)

    // Looks the entry points up; false with *error naming the first one missing.
    bool load(const std::string& extensions, std::string* error);
};

} // namespace platform::gfx::detail
