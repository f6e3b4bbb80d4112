/*
 * Keeps a Direct3D-style table of drawing state over an OpenGL context, and owns the off-screen
 * framebuffer that is cleared, read back and copied to the window. Setters store a value and raise
 * the dirty flag of the group it belongs to, instead of calling GL at once. While a state block is
 * being recorded the same setters write into the block and leave the live state alone; applying
 * the block replays it through them. Code that changes GL directly, such as clear and present, has
 * to raise the flags or restore what it touched.
 */
#include "platform/gfx/device.h"

#include "platform/gfx/devicecore.h"
#include "platform/gfx/glcontext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform::gfx {

using detail::bitsFloat;
using detail::colourToFloats;
using detail::floatBits;

// The keys and filled optionals present are the states the block covers, fixed when it was
// recorded; capturing later changes values but adds no keys. The texture pointers share ownership,
// so a block keeps its textures alive.
struct Device::StateBlock {
    std::map<uint32_t, uint32_t> renderStates;
    std::map<std::pair<int, uint32_t>, uint32_t> stageStates;
    std::map<int, std::shared_ptr<Texture>> textures;
    std::map<uint32_t, Matrix> transforms;
    std::optional<Viewport> viewport;
    std::optional<Material> material;
    std::map<uint32_t, Light> lights;
    std::map<uint32_t, bool> lightEnables;
};

std::unique_ptr<Device> Device::create(GlContext& context, int width, int height, std::string* error)
{
    return create(context, width, height, Options{}, error);
}

std::unique_ptr<Device> Device::create(GlContext& context, int width, int height, const Options& options,
                                       std::string* error)
{
    std::unique_ptr<Device> device(new Device);
    // A device that failed part way is destroyed here; the destructor tests the GL names it
    // deletes, so it copes with those not made yet.
    if (!device->init(context, width, height, options, error)) {
        return nullptr;
    }
    return device;
}

// Makes the context current, loads the GL functions, checks the size, then builds the framebuffer
// and the white texture. The order matters: the loading and each GL call need a current context.
bool Device::init(GlContext& context, int width, int height, const Options& options, std::string* error)
{
    // Kept as a bare pointer and used again by the destructor, so the context must outlive the
    // device.
    m_context = &context;
    // Shared, so the core can outlast the device for whoever else holds it, with its alive flag
    // telling that the device is gone.
    m_core = std::make_shared<detail::DeviceCore>();
    m_gl = &m_core->gl;
    if (!context.makeCurrent()) {
        if (error) {
            *error = "the OpenGL context cannot be made current";
        }
        return false;
    }
    if (!m_core->gl.load(context.extensions(), error)) {
        return false;
    }
    // Without the driver's S3TC support the software path is used whatever the options say.
    m_core->softwareDxt = options.softwareDxt || !m_core->gl.s3tc;
    GLint maxSize = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    m_core->maxTextureSize = maxSize;
    // Checked before storage is asked for, so a bad size gives this message rather than a GL
    // error.
    if (width <= 0 || height <= 0 || width > maxRenderbuffer || height > maxRenderbuffer) {
        if (error) {
            *error = "back-buffer size out of range";
        }
        return false;
    }
    m_width = width;
    m_height = height;

    GLuint names[2] = {0, 0};
    m_gl->genRenderbuffers(2, names);
    m_colourBuffer = names[0];
    m_depthBuffer = names[1];
    m_gl->bindRenderbuffer(GL_RENDERBUFFER, m_colourBuffer);
    // The colour storage has no alpha channel, so reading it back gives full alpha.
    m_gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    m_gl->bindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    // Depth and stencil share one buffer, which is therefore attached twice below.
    m_gl->renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    GLuint fbo = 0;
    m_gl->genFramebuffers(1, &fbo);
    m_framebuffer = fbo;
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourBuffer);
    m_gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    m_gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    if (m_gl->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        if (error) {
            *error = "the back buffer cannot be made";
        }
        return false;
    }

    // A stage without a texture samples this opaque white texel.
    GLuint white = 0;
    glGenTextures(1, &white);
    m_whiteTexture = white;
    const uint32_t texel = 0xFFFFFFFFu;
    m_gl->activeTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Limits the texture to its one level, so it counts as complete under any filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    applyGlSetup();
    setDefaults();
    return true;
}

void Device::applyGlSetup()
{
    // Fixed parts of the mapping: front faces are clockwise on the screen, which is
    // counter-clockwise in the back buffer's storage (row 0 at the bottom of GL's window space).
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFrontFace(GL_CCW);
    // Scissoring stays on for good; code that needs the full window, such as present, turns it off
    // and on again.
    glEnable(GL_SCISSOR_TEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // The function pointer is null when the driver lacks it, and GL's own convention then stays in
    // force.
    if (m_gl->provokingVertex) {
        m_gl->provokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// For use after foreign code has called GL: the fixed setup is made again at once, and the flags
// make the groups that depend on stored state be sent anew, since what GL now holds is unknown.
void Device::resetGlState()
{
    applyGlSetup();
    m_fixedDirty = m_transformsDirty = m_lightingDirty = m_stagesDirty = m_scissorDirty = true;
    m_lastPretransformed.reset();
}

Device::~Device()
{
    // Without a core init never ran, and there is nothing to release.
    if (!m_core) {
        return;
    }
    if (m_context) {
        // GL deletes names from the current context, and another one may have been made current
        // since.
        m_context->makeCurrent();
    }
    // The device's own texture references go first, while the core still counts as alive and the
    // context is current.
    m_recording.reset();
    m_stateBlocks.clear();
    for (auto& t : m_textures) {
        t.reset();
    }
    if (m_framebuffer) {
        GLuint fbo = m_framebuffer;
        // Unbound before it is deleted, so the context is left on the window's framebuffer.
        m_gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
        m_gl->deleteFramebuffers(1, &fbo);
    }
    GLuint buffers[2] = {m_colourBuffer, m_depthBuffer};
    if (m_colourBuffer || m_depthBuffer) {
        m_gl->deleteRenderbuffers(2, buffers);
    }
    if (m_whiteTexture) {
        GLuint white = m_whiteTexture;
        glDeleteTextures(1, &white);
    }
    // Comes last: textures still held elsewhere share this core and can see from the flag that the
    // device has ended.
    m_core->alive = false;
}

bool Device::compressedTexturesInHardware() const
{
    return !m_core->softwareDxt;
}

// Fills the tables directly rather than through the setters, so no recording is involved. States
// not named here are 0.
void Device::setDefaults()
{
    auto rs = [&](RenderState s, uint32_t v) { m_renderStates[uint32_t(s)] = v; };
    m_renderStates.fill(0);
    rs(RenderState::TexturePerspective, 1);
    rs(RenderState::ZEnable, uint32_t(ZBuffer::On));
    rs(RenderState::FillMode, uint32_t(Fill::Solid));
    rs(RenderState::ShadeMode, uint32_t(Shade::Gouraud));
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::LastPixel, 1);
    rs(RenderState::SrcBlend, uint32_t(Blend::One));
    rs(RenderState::DestBlend, uint32_t(Blend::Zero));
    rs(RenderState::CullMode, uint32_t(Cull::CCW));
    rs(RenderState::ZFunc, uint32_t(Compare::LessEqual));
    rs(RenderState::AlphaFunc, uint32_t(Compare::Always));
    // Float states share the 32-bit table as raw bits: 1.0f is kept as 0x3F800000, not as 1.
    rs(RenderState::FogStart, floatBits(0.0f));
    rs(RenderState::FogEnd, floatBits(1.0f));
    rs(RenderState::FogDensity, floatBits(1.0f));
    rs(RenderState::StencilFail, uint32_t(StencilOp::Keep));
    rs(RenderState::StencilZFail, uint32_t(StencilOp::Keep));
    rs(RenderState::StencilPass, uint32_t(StencilOp::Keep));
    rs(RenderState::StencilFunc, uint32_t(Compare::Always));
    rs(RenderState::StencilMask, 0xFFFFFFFFu);
    rs(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    rs(RenderState::TextureFactor, 0xFFFFFFFFu);
    rs(RenderState::Clipping, 1);
    rs(RenderState::Lighting, 1);
    rs(RenderState::ColorVertex, 1);
    rs(RenderState::LocalViewer, 1);
    rs(RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Color1));
    rs(RenderState::SpecularMaterialSource, uint32_t(MaterialSource::Color2));
    rs(RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Material));
    rs(RenderState::EmissiveMaterialSource, uint32_t(MaterialSource::Material));

    for (int stage = 0; stage < kTextureStageCount; ++stage) {
        auto& s = m_stageStates[size_t(stage)];
        s.fill(0);
        auto ts = [&](TextureStageState state, uint32_t v) { s[uint32_t(state)] = v; };
        // Only the first stage is active at the start, multiplying its texture with the current
        // colour; the others are disabled.
        ts(TextureStageState::ColorOp, uint32_t(stage == 0 ? TextureOp::Modulate : TextureOp::Disable));
        ts(TextureStageState::ColorArg1, uint32_t(TextureArg::Texture));
        ts(TextureStageState::ColorArg2, uint32_t(TextureArg::Current));
        ts(TextureStageState::AlphaOp, uint32_t(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable));
        ts(TextureStageState::AlphaArg1, uint32_t(TextureArg::Texture));
        ts(TextureStageState::AlphaArg2, uint32_t(TextureArg::Current));
        // Each stage starts with the texture coordinate set of its own number.
        ts(TextureStageState::TexCoordIndex, uint32_t(stage));
        ts(TextureStageState::Address, uint32_t(TextureAddress::Wrap));
        ts(TextureStageState::AddressU, uint32_t(TextureAddress::Wrap));
        ts(TextureStageState::AddressV, uint32_t(TextureAddress::Wrap));
        ts(TextureStageState::MagFilter, uint32_t(MagFilter::Point));
        ts(TextureStageState::MinFilter, uint32_t(MinFilter::Point));
        ts(TextureStageState::MipFilter, uint32_t(MipFilter::None));
        ts(TextureStageState::MaxAnisotropy, 1);
    }
    m_world = m_view = m_projection = matrixIdentity();
    m_viewport = Viewport{0, 0, uint32_t(m_width), uint32_t(m_height), 0.0f, 1.0f};
    m_material = Material{};
}

// ---------------------------------------------------------------------------------------------
// Frames

Result Device::beginScene()
{
    // Scenes do not nest: a second begin, or an end without a begin, is refused and changes
    // nothing.
    if (m_inScene) {
        return kInvalidCall;
    }
    m_inScene = true;
    return kOk;
}

Result Device::endScene()
{
    if (!m_inScene) {
        return kInvalidCall;
    }
    m_inScene = false;
    return kOk;
}

Result Device::clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil)
{
    GLbitfield mask = 0;
    if (flags & clearflags::Target) {
        float c[4];
        colourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the write masks, so a mask closed by an earlier render state would leave
        // the old contents in place.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clearflags::ZBuffer) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clearflags::Stencil) {
        // The stencil part of the buffer has 8 bits, so higher bits of the value are dropped.
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // No known flag was given; nothing is cleared and the GL state is untouched.
    if (!mask) {
        return kInvalidCall;
    }
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // glClear also obeys the scissor rectangle, so it is brought up to date first.
    applyScissor();
    glClear(mask);
    m_fixedDirty = true; // the write masks were opened for the clear
    return kOk;
}

// Copies the back buffer to the window, scaled if need be, with a border and overlay when the
// target area is not the whole window. Without a window there is nothing to show, and the call
// succeeds.
Result Device::present()
{
    if (!m_context || !m_context->window()) {
        return kOk;
    }
    int dw = 0, dh = 0;
    m_context->drawableSize(dw, dh);
    const Rect& wanted = m_presentTarget.area;
    // An empty or reversed area stands for the whole window, so a default rectangle needs no
    // special flag.
    const bool whole = wanted.right <= wanted.left || wanted.bottom <= wanted.top;
    Rect area{0, 0, dw, dh};
    if (!whole) {
        // Held inside the drawable; an area wholly outside shrinks to nothing and the copy is
        // skipped.
        area = {std::clamp(wanted.left, 0, dw), std::clamp(wanted.top, 0, dh), std::clamp(wanted.right, 0, dw),
                std::clamp(wanted.bottom, 0, dh)};
    }
    m_gl->bindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    m_gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both the clear and the copy are cut by the scissor, which is set for the back buffer and not
    // for the window.
    glDisable(GL_SCISSOR_TEST);
    if (!whole) {
        const uint32_t c = m_presentTarget.border;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                     1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The colour mask was opened behind the stored render state, which has to be sent again.
        m_fixedDirty = true;
    }
    // The back buffer stores its top row first (at GL's bottom), so the copy turns it upright.
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width > 0 && height > 0) {
        // Giving the higher y first flips the image. In a window 600 high with an area from 50 to
        // 550, storage row 0 lands at y = 550 and the last row at 50, which is upright in GL's
        // upward-counting space. Equal sizes copy texel for texel; others are smoothed.
        m_gl->blitFramebuffer(0, 0, m_width, m_height, area.left, dh - area.top, area.right, dh - area.bottom,
                              GL_COLOR_BUFFER_BIT,
                              (width == m_width && height == m_height) ? GL_NEAREST : GL_LINEAR);
    }
    // Drawn on the window after the picture and before the swap. The callback may leave GL in any
    // state, hence the full reset after it.
    if (m_presentTarget.overlay && !whole) {
        m_gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        m_presentTarget.overlay(dw, dh);
        resetGlState();
    }
    // GL holds an error until it is asked for, so a failure of an earlier call can also show up
    // here. The swap goes ahead regardless.
    const bool drawn = glGetError() == GL_NO_ERROR;
    m_context->swapBuffers();
    // Puts back what drawing expects: the off-screen framebuffer bound and the scissor test on.
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glEnable(GL_SCISSOR_TEST);
    m_scissorDirty = true;
    return drawn ? kOk : kFail;
}

std::vector<uint32_t> Device::readWindowPixels(int& width, int& height)
{
    width = height = 0;
    if (!m_context || !m_context->window()) {
        return {};
    }
    m_context->drawableSize(width, height);
    if (width <= 0 || height <= 0) {
        return {};
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    GLint previous = 0;
    // The read binding is put back afterwards, so the call can come between other drawing.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    m_gl->bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Pixels are four bytes wide, so rows carry no padding and fill the vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    m_gl->bindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // The window keeps its bottom row first.
    for (int y = 0; y < height / 2; ++y) {
        std::swap_ranges(pixels.begin() + ptrdiff_t(y) * width, pixels.begin() + ptrdiff_t(y + 1) * width,
                         pixels.begin() + ptrdiff_t(height - 1 - y) * width);
    }
    // A window need not have an alpha channel, so alpha is set to opaque for a steady result.
    for (uint32_t& p : pixels) {
        p |= 0xFF000000u;
    }
    return pixels;
}

// No rows are swapped here: the back buffer keeps its top row first, so y counts downwards as the
// caller expects. A rectangle that is empty or reaches outside gives an empty vector.
std::vector<uint32_t> Device::readPixels(int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height) {
        return {};
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return pixels;
}

uint32_t Device::readPixel(int x, int y)
{
    std::vector<uint32_t> p = readPixels(x, y, 1, 1);
    // A pixel inside reads with alpha 255, so 0 can be told apart as outside.
    return p.empty() ? 0 : p[0];
}

// ---------------------------------------------------------------------------------------------
// State

Result Device::setRenderState(RenderState state, uint32_t value)
{
    uint32_t index = uint32_t(state);
    if (index >= kRenderStateCount) {
        return kInvalidCall;
    }
    // The index has been checked by now, so a block holds no state that applying it would refuse.
    if (m_recording) {
        m_recording->renderStates[index] = value;
        return kOk;
    }
    m_renderStates[index] = value;
    m_fixedDirty = true;
    // Each render state marks the fixed group; those listed also feed the lighting or the texture
    // stages, which have flags of their own. A new state that affects either group must be added
    // here, or its change would not mark that group.
    switch (state) {
    case RenderState::Lighting:
    case RenderState::Ambient:
    case RenderState::SpecularEnable:
    case RenderState::ColorVertex:
    case RenderState::LocalViewer:
    case RenderState::NormalizeNormals:
    case RenderState::DiffuseMaterialSource:
    case RenderState::SpecularMaterialSource:
    case RenderState::AmbientMaterialSource:
    case RenderState::EmissiveMaterialSource:
        m_lightingDirty = true;
        break;
    case RenderState::TextureFactor:
        m_stagesDirty = true;
        break;
    default:
        break;
    }
    return kOk;
}

Result Device::setRenderStateFloat(RenderState state, float value)
{
    return setRenderState(state, floatBits(value));
}

uint32_t Device::renderState(RenderState state) const
{
    // Reads the live table even during a recording, so a value just recorded is not seen here. An
    // unknown state gives 0.
    uint32_t index = uint32_t(state);
    return index < kRenderStateCount ? m_renderStates[index] : 0;
}

float Device::renderStateFloat(RenderState state) const
{
    return bitsFloat(renderState(state));
}

Result Device::setTextureStageState(int stage, TextureStageState state, uint32_t value)
{
    uint32_t index = uint32_t(state);
    if (stage < 0 || stage >= kTextureStageCount || index >= kTextureStageStateCount) {
        return kInvalidCall;
    }
    if (m_recording) {
        m_recording->stageStates[{stage, index}] = value;
        // The derived entries are recorded as well, so a later capture of the block covers both
        // directions.
        if (state == TextureStageState::Address) {
            m_recording->stageStates[{stage, uint32_t(TextureStageState::AddressU)}] = value;
            m_recording->stageStates[{stage, uint32_t(TextureStageState::AddressV)}] = value;
        }
        return kOk;
    }
    auto& s = m_stageStates[size_t(stage)];
    s[index] = value;
    if (state == TextureStageState::Address) { // sets both directions at once
        s[uint32_t(TextureStageState::AddressU)] = value;
        s[uint32_t(TextureStageState::AddressV)] = value;
    }
    m_stagesDirty = true;
    return kOk;
}

Result Device::setTextureStageStateFloat(int stage, TextureStageState state, float value)
{
    return setTextureStageState(stage, state, floatBits(value));
}

uint32_t Device::textureStageState(int stage, TextureStageState state) const
{
    uint32_t index = uint32_t(state);
    if (stage < 0 || stage >= kTextureStageCount || index >= kTextureStageStateCount) {
        return 0;
    }
    return m_stageStates[size_t(stage)][index];
}

Result Device::setTexture(int stage, std::shared_ptr<Texture> texture)
{
    if (stage < 0 || stage >= kTextureStageCount) {
        return kInvalidCall;
    }
    // A texture belongs to the device whose core it shares. Null passes the test and empties the
    // stage.
    if (texture && texture->m_core != m_core) {
        return kInvalidCall;
    }
    if (m_recording) {
        m_recording->textures[stage] = std::move(texture);
        return kOk;
    }
    m_textures[size_t(stage)] = std::move(texture);
    m_stagesDirty = true;
    return kOk;
}

std::shared_ptr<Texture> Device::texture(int stage) const
{
    if (stage < 0 || stage >= kTextureStageCount) {
        return nullptr;
    }
    return m_textures[size_t(stage)];
}

Result Device::setTransform(TransformType type, const Matrix& matrix)
{
    // The three types accepted here are the ones the conditional assignment below can tell apart.
    if (type != TransformType::World && type != TransformType::View && type != TransformType::Projection) {
        return kInvalidCall;
    }
    if (m_recording) {
        m_recording->transforms[uint32_t(type)] = matrix;
        return kOk;
    }
    (type == TransformType::World ? m_world : type == TransformType::View ? m_view : m_projection) = matrix;
    m_transformsDirty = true;
    if (type == TransformType::View) {
        m_lightingDirty = true; // lights are placed in view space
    }
    return kOk;
}

Matrix Device::transform(TransformType type) const
{
    switch (type) {
    case TransformType::World: return m_world;
    case TransformType::View: return m_view;
    case TransformType::Projection: return m_projection;
    }
    return matrixIdentity();
}

Result Device::setViewport(const Viewport& viewport)
{
    // The sums are made in 64 bits, so a huge x cannot wrap round and seem to fit. Writing the
    // depth tests as !(minZ >= 0) also refuses NaN, for which every comparison is false. Equal
    // minZ and maxZ are allowed.
    if (viewport.width == 0 || viewport.height == 0 || uint64_t(viewport.x) + viewport.width > uint64_t(m_width) ||
        uint64_t(viewport.y) + viewport.height > uint64_t(m_height) || !(viewport.minZ >= 0.0f) ||
        !(viewport.maxZ <= 1.0f) || viewport.minZ > viewport.maxZ) {
        return kInvalidCall;
    }
    if (m_recording) {
        m_recording->viewport = viewport;
        return kOk;
    }
    m_viewport = viewport;
    m_transformsDirty = true;
    // The scissor follows the viewport, so both groups go stale together.
    m_scissorDirty = true;
    return kOk;
}

Result Device::setLight(uint32_t index, const Light& light)
{
    if (m_recording) {
        m_recording->lights[index] = light;
        return kOk;
    }
    // Storing a light does not switch it on; lightEnable keeps that separately.
    m_lights[index] = light;
    m_lightingDirty = true;
    return kOk;
}

Result Device::light(uint32_t index, Light& out) const
{
    auto it = m_lights.find(index);
    if (it == m_lights.end()) {
        return kInvalidCall;
    }
    out = it->second;
    return kOk;
}

Result Device::lightEnable(uint32_t index, bool enable)
{
    if (m_recording) {
        m_recording->lightEnables[index] = enable;
        return kOk;
    }
    // Enabling or disabling an index that was never set gives it a default light, so each index in
    // m_lightEnabled has an entry in m_lights.
    if (m_lights.find(index) == m_lights.end()) {
        m_lights[index] = Light{};
    }
    m_lightEnabled[index] = enable;
    m_lightingDirty = true;
    return kOk;
}

bool Device::isLightEnabled(uint32_t index) const
{
    // An index never mentioned counts as off.
    auto it = m_lightEnabled.find(index);
    return it != m_lightEnabled.end() && it->second;
}

Result Device::setMaterial(const Material& material)
{
    if (m_recording) {
        m_recording->material = material;
        return kOk;
    }
    m_material = material;
    m_lightingDirty = true;
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// State blocks

Result Device::beginStateBlock()
{
    // Recordings do not nest; a second begin is refused and the first goes on.
    if (m_recording) {
        return kInvalidCall;
    }
    m_recording = std::make_unique<StateBlock>();
    return kOk;
}

Result Device::endStateBlock(StateBlockHandle& handle)
{
    handle = 0;
    if (!m_recording) {
        return kInvalidCall;
    }
    // Handles count up and are not given out again after a delete, so an old one does not reach a
    // newer block.
    handle = m_nextHandle++;
    // The move leaves m_recording null, which is what ends the recording and returns the setters
    // to the live state.
    m_stateBlocks[handle] = std::move(m_recording);
    return kOk;
}

Result Device::applyStateBlock(StateBlockHandle handle)
{
    auto it = m_stateBlocks.find(handle);
    // Refused during a recording because the setters used by applyBlock would write into the open
    // block instead of the live state.
    if (m_recording || it == m_stateBlocks.end()) {
        return kInvalidCall;
    }
    return applyBlock(*it->second);
}

Result Device::applyBlock(const StateBlock& block)
{
    // Going through the setters raises the right dirty flags for each value. Their results are not
    // looked at, since the same checks were passed when the block was recorded.
    for (const auto& [state, value] : block.renderStates) {
        setRenderState(RenderState(state), value);
    }
    for (const auto& [key, value] : block.stageStates) {
        setTextureStageState(key.first, TextureStageState(key.second), value);
    }
    for (const auto& [stage, texture] : block.textures) {
        setTexture(stage, texture);
    }
    for (const auto& [type, matrix] : block.transforms) {
        setTransform(TransformType(type), matrix);
    }
    if (block.viewport) {
        setViewport(*block.viewport);
    }
    if (block.material) {
        setMaterial(*block.material);
    }
    // Lights come before their switches, so lightEnable finds them and need not put in default
    // ones.
    for (const auto& [index, light] : block.lights) {
        setLight(index, light);
    }
    for (const auto& [index, enable] : block.lightEnables) {
        lightEnable(index, enable);
    }
    return kOk;
}

// Refreshes the block from the live state, for the entries it already has. Its set of states does
// not grow, so a block recorded with one texture stage still covers just that stage.
Result Device::captureStateBlock(StateBlockHandle handle)
{
    auto it = m_stateBlocks.find(handle);
    if (m_recording || it == m_stateBlocks.end()) {
        return kInvalidCall;
    }
    StateBlock& block = *it->second;
    for (auto& [state, value] : block.renderStates) {
        value = m_renderStates[state];
    }
    for (auto& [key, value] : block.stageStates) {
        // The keys were range-checked when recorded, so they index the tables directly.
        value = m_stageStates[size_t(key.first)][key.second];
    }
    for (auto& [stage, texture] : block.textures) {
        texture = m_textures[size_t(stage)];
    }
    for (auto& [type, matrix] : block.transforms) {
        matrix = transform(TransformType(type));
    }
    // An empty optional means the viewport is not part of the block and stays that way.
    if (block.viewport) {
        block.viewport = m_viewport;
    }
    if (block.material) {
        block.material = m_material;
    }
    for (auto& [index, light] : block.lights) {
        auto current = m_lights.find(index);
        // A light that was recorded but never set on the device keeps the values it was recorded
        // with.
        if (current != m_lights.end()) {
            light = current->second;
        }
    }
    for (auto& [index, enable] : block.lightEnables) {
        enable = isLightEnabled(index);
    }
    return kOk;
}

Result Device::deleteStateBlock(StateBlockHandle handle)
{
    if (m_recording) {
        return kInvalidCall;
    }
    // erase returns how many entries went, so an unknown or already deleted handle is reported as
    // an invalid call.
    return m_stateBlocks.erase(handle) ? kOk : kInvalidCall;
}

} // namespace platform::gfx
