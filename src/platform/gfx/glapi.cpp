/*
 * Fills a table of OpenGL function pointers through SDL and decides whether the context can serve
 * the device. Required functions are looked up first, then framebuffer support is confirmed from
 * the extension list, and last come the optional function and the capability flags. A failure at
 * either of the first two stages returns early and leaves the flags as they were.
 */
#include "platform/gfx/glapi.h"

#include <SDL2/SDL.h>

namespace platform::gfx::detail {

namespace {

// The core name is tried before the extension name, so either kind of driver fills the same slot.
// The slot is overwritten even when both fail, and the error names the core function.
template <typename F>
bool find(F& slot, const char* name, const char* extensionName, std::string* error)
{
    void* p = SDL_GL_GetProcAddress(name);
    if (!p && extensionName) {
        p = SDL_GL_GetProcAddress(extensionName);
    }
    slot = reinterpret_cast<F>(p);
    if (!p && error) {
        *error = std::string("OpenGL entry point missing: ") + name;
    }
    return p != nullptr;
}

} // namespace

bool GlApi::load(const std::string& extensions, std::string* error)
{
    // The blanks keep a name from matching inside a longer one, so the list itself must begin and
    // end with a space, as GlContext::extensions() supplies it.
    auto has = [&](const char* name) { return extensions.find(std::string(" ") + name + " ") != std::string::npos; };
    // The chain stops at the first missing function, leaving the later slots untouched.
    bool ok = find(activeTexture, "glActiveTexture", "glActiveTextureARB", error) &&
              find(clientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB", error) &&
              find(compressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB", error) &&
              find(compressedTexSubImage2D, "glCompressedTexSubImage2D", "glCompressedTexSubImage2DARB", error) &&
              find(genFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT", error) &&
              find(deleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT", error) &&
              find(bindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT", error) &&
              find(framebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT", error) &&
              find(checkFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT", error) &&
              find(genRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT", error) &&
              find(deleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT", error) &&
              find(bindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT", error) &&
              find(renderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT", error) &&
              find(blitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT", error) &&
              find(generateMipmap, "glGenerateMipmap", "glGenerateMipmapEXT", error);
    if (!ok) {
        return false;
    }
    // A non-null address does not prove support, because some drivers return one for functions the
    // context lacks. The older EXT route needs the blit extension too, as blitting is separate
    // there.
    if (!has("GL_ARB_framebuffer_object") && !(has("GL_EXT_framebuffer_object") && has("GL_EXT_framebuffer_blit"))) {
        if (error) {
            *error = "framebuffer objects are not offered";
        }
        return false;
    }
    // The result is ignored and no error is passed, so users of this pointer must test it for
    // null.
    find(provokingVertex, "glProvokingVertex", "glProvokingVertexEXT", nullptr);
    s3tc = has("GL_EXT_texture_compression_s3tc");
    bgraArrays = has("GL_ARB_vertex_array_bgra") || has("GL_EXT_vertex_array_bgra");
    return true;
}

} // namespace platform::gfx::detail
