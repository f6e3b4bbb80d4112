#include "platform/gfx/device.h"

#include "platform/gfx/devicecore.h"
#include "platform/gfx/glcontext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform::gfx {

namespace {

// Direct3D samples pixels at integer coordinates, OpenGL at half-integers. Vertices move by this
// much in both axes so that every primitive covers the pixels Direct3D would cover.
constexpr float kPixelCentreShift = 0.5f;

// Reflects z so that OpenGL's eye space is its usual right-handed one (looking down -z): fog
// distances and lighting then work as OpenGL defines them.
const Matrix kFlipZ = matrixScaling(1.0f, 1.0f, -1.0f);

uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float bitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void colourToFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

GLenum compareFunc(uint32_t v)
{
    switch (Compare(v)) {
    case Compare::Never: return GL_NEVER;
    case Compare::Less: return GL_LESS;
    case Compare::Equal: return GL_EQUAL;
    case Compare::LessEqual: return GL_LEQUAL;
    case Compare::Greater: return GL_GREATER;
    case Compare::NotEqual: return GL_NOTEQUAL;
    case Compare::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum blendFactor(uint32_t v)
{
    switch (Blend(v)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum stencilOp(uint32_t v)
{
    switch (StencilOp(v)) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum addressMode(uint32_t v)
{
    switch (TextureAddress(v)) {
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum primitiveMode(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return 0;
}

// A texture argument as a GL combiner source and operand.
void combinerArgument(uint32_t arg, bool alpha, GLenum& source, GLenum& operand)
{
    switch (TextureArg(arg & 0xF)) {
    case TextureArg::Current: source = GL_PREVIOUS; break;
    case TextureArg::Texture: source = GL_TEXTURE; break;
    case TextureArg::TFactor: source = GL_CONSTANT; break;
    default: source = GL_PRIMARY_COLOR; break; // diffuse, and specular (folded into the colour)
    }
    bool complement = arg & uint32_t(TextureArg::Complement);
    bool replicate = alpha || (arg & uint32_t(TextureArg::AlphaReplicate));
    if (replicate) {
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    } else {
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
}

// Sets the colour or alpha half of one texture unit's combiner to a stage's operation.
void setCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    auto source = [&](int i, uint32_t arg) {
        GLenum s, o;
        combinerArgument(arg, alpha, s, o);
        glTexEnvi(GL_TEXTURE_ENV, sources[i], GLint(s));
        glTexEnvi(GL_TEXTURE_ENV, operands[i], GLint(o));
    };
    auto blendBy = [&](GLenum by) {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        source(0, arg1);
        source(1, arg2);
        glTexEnvi(GL_TEXTURE_ENV, sources[2], GLint(by));
        glTexEnvi(GL_TEXTURE_ENV, operands[2], GL_SRC_ALPHA);
    };
    float factor = 1.0f;
    switch (TextureOp(op)) {
    case TextureOp::Disable: // alpha left as the previous stage made it
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, uint32_t(TextureArg::Current));
        break;
    case TextureOp::SelectArg1:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, arg1);
        break;
    case TextureOp::SelectArg2:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        source(0, arg2);
        break;
    case TextureOp::Add:
    case TextureOp::AddSmooth:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD);
        source(0, arg1);
        source(1, arg2);
        break;
    case TextureOp::AddSigned:
    case TextureOp::AddSigned2x:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
        source(0, arg1);
        source(1, arg2);
        factor = TextureOp(op) == TextureOp::AddSigned2x ? 2.0f : 1.0f;
        break;
    case TextureOp::Subtract:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_SUBTRACT);
        source(0, arg1);
        source(1, arg2);
        break;
    case TextureOp::BlendDiffuseAlpha:
        blendBy(GL_PRIMARY_COLOR);
        break;
    case TextureOp::BlendTextureAlpha:
    case TextureOp::BlendTextureAlphaPm:
        blendBy(GL_TEXTURE);
        break;
    case TextureOp::BlendFactorAlpha:
        blendBy(GL_CONSTANT);
        break;
    case TextureOp::BlendCurrentAlpha:
        blendBy(GL_PREVIOUS);
        break;
    default: // Modulate and its scaled forms; unknown operations modulate as well
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        source(0, arg1);
        source(1, arg2);
        factor = TextureOp(op) == TextureOp::Modulate2x ? 2.0f : TextureOp(op) == TextureOp::Modulate4x ? 4.0f : 1.0f;
        break;
    }
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

bool isPretransformed(uint32_t format) { return (format & 0x00E) == fvf::XYZRHW; }

// The interleaved layout vertices are converted to when they cannot be drawn as they stand.
struct GlVertex {
    float position[4];
    float normal[3];
    uint8_t colour[4]; // R, G, B, A
    float uv[2];
};

} // namespace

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

struct Device::Vertices {
    uint32_t fvf;
    const uint8_t* base;
    uint32_t stride;
    uint32_t count;
};

std::unique_ptr<Device> Device::create(GlContext& context, int width, int height, std::string* error)
{
    return create(context, width, height, Options{}, error);
}

std::unique_ptr<Device> Device::create(GlContext& context, int width, int height, const Options& options,
                                       std::string* error)
{
    std::unique_ptr<Device> device(new Device);
    if (!device->init(context, width, height, options, error)) {
        return nullptr;
    }
    return device;
}

bool Device::init(GlContext& context, int width, int height, const Options& options, std::string* error)
{
    m_context = &context;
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
    m_core->softwareDxt = options.softwareDxt || !m_core->gl.s3tc;
    GLint maxSize = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    m_core->maxTextureSize = maxSize;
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
    m_gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    m_gl->bindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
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
    glEnable(GL_SCISSOR_TEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    if (m_gl->provokingVertex) {
        m_gl->provokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void Device::resetGlState()
{
    applyGlSetup();
    m_fixedDirty = m_transformsDirty = m_lightingDirty = m_stagesDirty = m_scissorDirty = true;
    m_lastPretransformed.reset();
}

Device::~Device()
{
    if (!m_core) {
        return;
    }
    if (m_context) {
        m_context->makeCurrent();
    }
    m_recording.reset();
    m_stateBlocks.clear();
    for (auto& t : m_textures) {
        t.reset();
    }
    if (m_framebuffer) {
        GLuint fbo = m_framebuffer;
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
    m_core->alive = false;
}

bool Device::compressedTexturesInHardware() const
{
    return !m_core->softwareDxt;
}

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
        ts(TextureStageState::ColorOp, uint32_t(stage == 0 ? TextureOp::Modulate : TextureOp::Disable));
        ts(TextureStageState::ColorArg1, uint32_t(TextureArg::Texture));
        ts(TextureStageState::ColorArg2, uint32_t(TextureArg::Current));
        ts(TextureStageState::AlphaOp, uint32_t(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable));
        ts(TextureStageState::AlphaArg1, uint32_t(TextureArg::Texture));
        ts(TextureStageState::AlphaArg2, uint32_t(TextureArg::Current));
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
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clearflags::ZBuffer) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clearflags::Stencil) {
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) {
        return kInvalidCall;
    }
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    applyScissor();
    glClear(mask);
    m_fixedDirty = true; // the write masks were opened for the clear
    return kOk;
}

Result Device::present()
{
    if (!m_context || !m_context->window()) {
        return kOk;
    }
    int dw = 0, dh = 0;
    m_context->drawableSize(dw, dh);
    m_gl->bindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    m_gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The back buffer stores its top row first (at GL's bottom), so the copy turns it upright.
    m_gl->blitFramebuffer(0, 0, m_width, m_height, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          (dw == m_width && dh == m_height) ? GL_NEAREST : GL_LINEAR);
    m_context->swapBuffers();
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glEnable(GL_SCISSOR_TEST);
    m_scissorDirty = true;
    return glGetError() == GL_NO_ERROR ? kOk : kFail;
}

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
    if (m_recording) {
        m_recording->renderStates[index] = value;
        return kOk;
    }
    m_renderStates[index] = value;
    m_fixedDirty = true;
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
    m_scissorDirty = true;
    return kOk;
}

Result Device::setLight(uint32_t index, const Light& light)
{
    if (m_recording) {
        m_recording->lights[index] = light;
        return kOk;
    }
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
    if (m_lights.find(index) == m_lights.end()) {
        m_lights[index] = Light{};
    }
    m_lightEnabled[index] = enable;
    m_lightingDirty = true;
    return kOk;
}

bool Device::isLightEnabled(uint32_t index) const
{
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
    handle = m_nextHandle++;
    m_stateBlocks[handle] = std::move(m_recording);
    return kOk;
}

Result Device::applyStateBlock(StateBlockHandle handle)
{
    auto it = m_stateBlocks.find(handle);
    if (m_recording || it == m_stateBlocks.end()) {
        return kInvalidCall;
    }
    return applyBlock(*it->second);
}

Result Device::applyBlock(const StateBlock& block)
{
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
    for (const auto& [index, light] : block.lights) {
        setLight(index, light);
    }
    for (const auto& [index, enable] : block.lightEnables) {
        lightEnable(index, enable);
    }
    return kOk;
}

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
        value = m_stageStates[size_t(key.first)][key.second];
    }
    for (auto& [stage, texture] : block.textures) {
        texture = m_textures[size_t(stage)];
    }
    for (auto& [type, matrix] : block.transforms) {
        matrix = transform(TransformType(type));
    }
    if (block.viewport) {
        block.viewport = m_viewport;
    }
    if (block.material) {
        block.material = m_material;
    }
    for (auto& [index, light] : block.lights) {
        auto current = m_lights.find(index);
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
    return m_stateBlocks.erase(handle) ? kOk : kInvalidCall;
}

// ---------------------------------------------------------------------------------------------
// Bringing OpenGL in line with the shadowed state

void Device::applyFixedStates()
{
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };

    enable(GL_DEPTH_TEST, rs(RenderState::ZEnable) != uint32_t(ZBuffer::Off));
    glDepthFunc(compareFunc(rs(RenderState::ZFunc)));
    glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    enable(GL_ALPHA_TEST, rs(RenderState::AlphaTestEnable) != 0);
    glAlphaFunc(compareFunc(rs(RenderState::AlphaFunc)), float(rs(RenderState::AlphaRef) & 255) / 255.0f);

    enable(GL_BLEND, rs(RenderState::AlphaBlendEnable) != 0);
    uint32_t src = rs(RenderState::SrcBlend), dst = rs(RenderState::DestBlend);
    if (Blend(src) == Blend::BothSrcAlpha) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (Blend(src) == Blend::BothInvSrcAlpha) {
        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    } else {
        glBlendFunc(blendFactor(src), blendFactor(dst));
    }

    switch (Cull(rs(RenderState::CullMode))) {
    case Cull::CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case Cull::CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }

    switch (Fill(rs(RenderState::FillMode))) {
    case Fill::Point: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case Fill::Wireframe: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }
    glShadeModel(Shade(rs(RenderState::ShadeMode)) == Shade::Flat ? GL_FLAT : GL_SMOOTH);
    enable(GL_DITHER, rs(RenderState::DitherEnable) != 0);
    enable(GL_LINE_SMOOTH, rs(RenderState::EdgeAntialias) != 0);

    // Each step of depth bias (0..16) pulls a polygon toward the viewer by one slope unit and four
    // units of depth resolution, enough to keep decals drawn over coplanar ground in front of it.
    uint32_t bias = std::min<uint32_t>(rs(RenderState::ZBias), 16);
    bool biased = bias > 0;
    enable(GL_POLYGON_OFFSET_FILL, biased);
    enable(GL_POLYGON_OFFSET_LINE, biased);
    enable(GL_POLYGON_OFFSET_POINT, biased);
    glPolygonOffset(-float(bias), -4.0f * float(bias));

    enable(GL_STENCIL_TEST, rs(RenderState::StencilEnable) != 0);
    glStencilFunc(compareFunc(rs(RenderState::StencilFunc)), GLint(rs(RenderState::StencilRef) & 0xFF),
                  rs(RenderState::StencilMask));
    glStencilOp(stencilOp(rs(RenderState::StencilFail)), stencilOp(rs(RenderState::StencilZFail)),
                stencilOp(rs(RenderState::StencilPass)));
    glStencilMask(rs(RenderState::StencilWriteMask));

    float fogColour[4];
    colourToFloats(rs(RenderState::FogColor) | 0xFF000000u, fogColour);
    glFogfv(GL_FOG_COLOR, fogColour);
    uint32_t mode = rs(RenderState::FogTableMode);
    if (FogMode(mode) == FogMode::None) {
        mode = rs(RenderState::FogVertexMode);
    }
    glFogi(GL_FOG_MODE, FogMode(mode) == FogMode::Exp    ? GL_EXP
                        : FogMode(mode) == FogMode::Exp2 ? GL_EXP2
                                                         : GL_LINEAR);
    glFogf(GL_FOG_DENSITY, bitsFloat(rs(RenderState::FogDensity)));
    glFogf(GL_FOG_START, bitsFloat(rs(RenderState::FogStart)));
    glFogf(GL_FOG_END, bitsFloat(rs(RenderState::FogEnd)));
    m_fixedDirty = false;
}

void Device::applyScissor()
{
    glScissor(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width), GLsizei(m_viewport.height));
    m_scissorDirty = false;
}

void Device::applyTransforms(bool pretransformed)
{
    glMatrixMode(GL_PROJECTION);
    if (pretransformed) {
        // Pixels straight to the back buffer: x 0..width, y 0..height (row 0 = the top row,
        // stored first), z 0..1 as the depth itself.
        glViewport(0, 0, m_width, m_height);
        glDepthRange(0.0, 1.0);
        Matrix ortho;
        ortho(0, 0) = 2.0f / float(m_width);
        ortho(1, 1) = 2.0f / float(m_height);
        ortho(2, 2) = 2.0f;
        ortho(3, 0) = -1.0f;
        ortho(3, 1) = -1.0f;
        ortho(3, 2) = -1.0f;
        ortho(3, 3) = 1.0f;
        glLoadMatrixf(ortho.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    } else {
        glViewport(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width), GLsizei(m_viewport.height));
        glDepthRange(m_viewport.minZ, m_viewport.maxZ);
        // From the scene's clip space (y up, depth 0..w) to OpenGL's (y mirrored because the top
        // row is stored first, depth -w..w), shifted half a pixel onto OpenGL's pixel centres.
        Matrix toGl;
        toGl(0, 0) = 1.0f;
        toGl(1, 1) = -1.0f;
        toGl(2, 2) = 2.0f;
        toGl(3, 2) = -1.0f;
        toGl(3, 0) = 2.0f * kPixelCentreShift / float(m_viewport.width);
        toGl(3, 1) = 2.0f * kPixelCentreShift / float(m_viewport.height);
        toGl(3, 3) = 1.0f;
        Matrix projection = kFlipZ * m_projection * toGl;
        glLoadMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
        Matrix modelView = m_world * m_view * kFlipZ;
        glLoadMatrixf(modelView.data());
    }
    m_transformsDirty = false;
}

void Device::applyLighting(bool pretransformed, uint32_t format)
{
    bool lit = !pretransformed && m_renderStates[uint32_t(RenderState::Lighting)] != 0;
    uint32_t litKey = lit ? (format & fvf::Diffuse) | 1u : 0u;
    if (!m_lightingDirty && litKey == m_lastLitFvf) {
        return;
    }
    m_lastLitFvf = litKey;
    if (!lit) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL); // vertex colours must not overwrite the material meanwhile
        glDisable(GL_NORMALIZE);
        return;
    }
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    bool specular = rs(RenderState::SpecularEnable) != 0;

    glDisable(GL_COLOR_MATERIAL);
    auto colour = [](const Color4& c) { return std::array<float, 4>{c.r, c.g, c.b, c.a}; };
    auto diffuse = colour(m_material.diffuse), ambient = colour(m_material.ambient);
    auto emissive = colour(m_material.emissive);
    auto materialSpecular = specular ? colour(m_material.specular) : std::array<float, 4>{0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_material.power, 0.0f, 128.0f));

    // Vertex colours stand in for material colours when the format has them.
    if ((format & fvf::Diffuse) && rs(RenderState::ColorVertex)) {
        bool diffuseFromVertex = MaterialSource(rs(RenderState::DiffuseMaterialSource)) == MaterialSource::Color1;
        bool ambientFromVertex = MaterialSource(rs(RenderState::AmbientMaterialSource)) == MaterialSource::Color1;
        bool emissiveFromVertex = MaterialSource(rs(RenderState::EmissiveMaterialSource)) == MaterialSource::Color1;
        GLenum mode = 0;
        if (diffuseFromVertex && ambientFromVertex) {
            mode = GL_AMBIENT_AND_DIFFUSE;
        } else if (diffuseFromVertex) {
            mode = GL_DIFFUSE;
        } else if (ambientFromVertex) {
            mode = GL_AMBIENT;
        } else if (emissiveFromVertex) {
            mode = GL_EMISSION;
        }
        if (mode) {
            glColorMaterial(GL_FRONT_AND_BACK, mode);
            glEnable(GL_COLOR_MATERIAL);
        }
    }

    float globalAmbient[4];
    colourToFloats(rs(RenderState::Ambient) | 0xFF000000u, globalAmbient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs(RenderState::LocalViewer) ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    rs(RenderState::NormalizeNormals) ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);

    // Lights are given in world space: place them with the view alone.
    glMatrixMode(GL_MODELVIEW);
    Matrix view = m_view * kFlipZ;
    glLoadMatrixf(view.data());
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    int used = 0;
    for (const auto& [index, on] : m_lightEnabled) {
        if (!on || used >= maxLights) {
            continue;
        }
        const Light& l = m_lights[index];
        GLenum id = GLenum(GL_LIGHT0 + used++);
        auto d = colour(l.diffuse), a = colour(l.ambient);
        auto s = specular ? colour(l.specular) : std::array<float, 4>{0, 0, 0, 0};
        glLightfv(id, GL_DIFFUSE, d.data());
        glLightfv(id, GL_AMBIENT, a.data());
        glLightfv(id, GL_SPECULAR, s.data());
        float constant = 1.0f, linear = 0.0f, quadratic = 0.0f;
        if (l.type == LightType::Directional) {
            Vector3 to = normalize(l.direction);
            float position[4] = {-to.x, -to.y, -to.z, 0.0f};
            glLightfv(id, GL_POSITION, position);
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        } else {
            float position[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
            glLightfv(id, GL_POSITION, position);
            if (l.attenuation0 != 0.0f || l.attenuation1 != 0.0f || l.attenuation2 != 0.0f) {
                constant = l.attenuation0;
                linear = l.attenuation1;
                quadratic = l.attenuation2;
            }
            if (l.type == LightType::Spot) {
                float direction[3] = {l.direction.x, l.direction.y, l.direction.z};
                glLightfv(id, GL_SPOT_DIRECTION, direction);
                glLightf(id, GL_SPOT_CUTOFF, std::clamp(l.phi * 0.5f * 57.29578f, 0.0f, 90.0f));
                glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
            } else {
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            }
        }
        glLightf(id, GL_CONSTANT_ATTENUATION, constant);
        glLightf(id, GL_LINEAR_ATTENUATION, linear);
        glLightf(id, GL_QUADRATIC_ATTENUATION, quadratic);
        glEnable(id);
    }
    for (int i = used; i < maxLights; ++i) {
        glDisable(GLenum(GL_LIGHT0 + i));
    }
    Matrix modelView = m_world * m_view * kFlipZ;
    glLoadMatrixf(modelView.data());
    glEnable(GL_LIGHTING);
    m_lightingDirty = false;
}

void Device::applyFog(bool pretransformed)
{
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    bool fog = !pretransformed && rs(RenderState::FogEnable) &&
               (FogMode(rs(RenderState::FogTableMode)) != FogMode::None ||
                FogMode(rs(RenderState::FogVertexMode)) != FogMode::None);
    fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
}

void Device::applyTextureStages()
{
    int active = 0;
    while (active < kActiveTextureStages &&
           TextureOp(m_stageStates[size_t(active)][uint32_t(TextureStageState::ColorOp)]) != TextureOp::Disable) {
        ++active;
    }
    for (int stage = 0; stage < kActiveTextureStages; ++stage) {
        m_gl->activeTexture(GLenum(GL_TEXTURE0 + stage));
        if (stage >= active) {
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        const auto& s = m_stageStates[size_t(stage)];
        const std::shared_ptr<Texture>& texture = m_textures[size_t(stage)];
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture ? texture->m_name : m_whiteTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        setCombiner(false, s[uint32_t(TextureStageState::ColorOp)], s[uint32_t(TextureStageState::ColorArg1)],
                    s[uint32_t(TextureStageState::ColorArg2)]);
        setCombiner(true, s[uint32_t(TextureStageState::AlphaOp)], s[uint32_t(TextureStageState::AlphaArg1)],
                    s[uint32_t(TextureStageState::AlphaArg2)]);
        float factor[4];
        colourToFloats(m_renderStates[uint32_t(RenderState::TextureFactor)], factor);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS,
                  bitsFloat(s[uint32_t(TextureStageState::MipMapLodBias)]));
    }
    m_stagesDirty = false;
}

void Device::applySampling(Texture& texture, int stage)
{
    const auto& s = m_stageStates[size_t(stage)];
    Texture::Sampling want{s[uint32_t(TextureStageState::AddressU)],  s[uint32_t(TextureStageState::AddressV)],
                           s[uint32_t(TextureStageState::BorderColor)], s[uint32_t(TextureStageState::MagFilter)],
                           s[uint32_t(TextureStageState::MinFilter)], s[uint32_t(TextureStageState::MipFilter)],
                           s[uint32_t(TextureStageState::MaxMipLevel)]};
    if (texture.m_sampling && *texture.m_sampling == want) {
        return;
    }
    m_gl->activeTexture(GLenum(GL_TEXTURE0 + stage));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(addressMode(want.addressU)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(addressMode(want.addressV)));
    float border[4];
    colourToFloats(want.border, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter(want.mag) == MagFilter::Point ? GL_NEAREST : GL_LINEAR);
    bool linear = MinFilter(want.min) != MinFilter::Point;
    GLint min;
    switch (MipFilter(want.mip)) {
    case MipFilter::Point: min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case MipFilter::Linear: min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: min = linear ? GL_LINEAR : GL_NEAREST; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(std::min<uint32_t>(want.maxMipLevel, uint32_t(texture.m_levels - 1))));
    texture.m_sampling = want;
}

void Device::applyState(bool pretransformed, uint32_t format)
{
    if (m_core->bindingsDisturbed) {
        m_core->bindingsDisturbed = false;
        m_stagesDirty = true;
    }
    if (m_fixedDirty) {
        applyFixedStates();
    }
    if (m_transformsDirty || m_lastPretransformed != pretransformed) {
        applyTransforms(pretransformed);
    }
    applyLighting(pretransformed, format);
    applyFog(pretransformed);
    if (m_stagesDirty) {
        applyTextureStages();
    }
    for (int stage = 0; stage < kActiveTextureStages; ++stage) {
        if (TextureOp(m_stageStates[size_t(stage)][uint32_t(TextureStageState::ColorOp)]) == TextureOp::Disable) {
            break;
        }
        if (m_textures[size_t(stage)]) {
            applySampling(*m_textures[size_t(stage)], stage);
        }
    }
    if (m_scissorDirty) {
        applyScissor();
    }
    m_lastPretransformed = pretransformed;
}

// ---------------------------------------------------------------------------------------------
// Drawing

std::unique_ptr<VertexBuffer> Device::createVertexBuffer(uint32_t format, uint32_t vertexCount, uint32_t caps)
{
    constexpr uint32_t kMaxVertices = 1u << 22;
    if (vertexSize(format) == 0 || vertexCount == 0 || vertexCount > kMaxVertices) {
        return nullptr;
    }
    return std::unique_ptr<VertexBuffer>(new VertexBuffer(format, vertexCount, caps));
}

Result Device::drawPrimitive(PrimitiveType type, uint32_t format, const void* vertices, uint32_t vertexCount)
{
    uint32_t stride = vertexSize(format);
    if (stride == 0 || (!vertices && vertexCount)) {
        return kInvalidCall;
    }
    return draw(type, {format, static_cast<const uint8_t*>(vertices), stride, vertexCount}, nullptr, 0);
}

Result Device::drawIndexedPrimitive(PrimitiveType type, uint32_t format, const void* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount)
{
    uint32_t stride = vertexSize(format);
    if (stride == 0 || (!vertices && vertexCount) || (!indices && indexCount)) {
        return kInvalidCall;
    }
    return draw(type, {format, static_cast<const uint8_t*>(vertices), stride, vertexCount}, indices, indexCount);
}

Result Device::drawPrimitiveVB(PrimitiveType type, VertexBuffer& buffer, uint32_t startVertex, uint32_t vertexCount)
{
    if (buffer.isLocked()) {
        return kBufferLocked;
    }
    if (uint64_t(startVertex) + vertexCount > buffer.vertexCount()) {
        return kInvalidCall;
    }
    return draw(type, {buffer.fvf(), buffer.m_data.data() + size_t(startVertex) * buffer.stride(), buffer.stride(), vertexCount},
                nullptr, 0);
}

Result Device::drawIndexedPrimitiveVB(PrimitiveType type, VertexBuffer& buffer, uint32_t startVertex,
                                      uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (buffer.isLocked()) {
        return kBufferLocked;
    }
    if (uint64_t(startVertex) + vertexCount > buffer.vertexCount() || (!indices && indexCount)) {
        return kInvalidCall;
    }
    return draw(type, {buffer.fvf(), buffer.m_data.data() + size_t(startVertex) * buffer.stride(), buffer.stride(), vertexCount},
                indices, indexCount);
}

Result Device::draw(PrimitiveType type, const Vertices& v, const uint16_t* indices, uint32_t indexCount)
{
    GLenum mode = primitiveMode(type);
    if (!mode) {
        return kInvalidCall;
    }
    if (indices) {
        // Every index must name a vertex of the range given: no read outside the caller's data.
        for (uint32_t i = 0; i < indexCount; ++i) {
            if (indices[i] >= v.count) {
                return kInvalidCall;
            }
        }
    }
    uint32_t used = indices ? indexCount : v.count;
    if (used == 0 || v.count == 0) {
        return kOk;
    }
    bool pretransformed = isPretransformed(v.fvf);
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    applyState(pretransformed, v.fvf);

    bool hasNormal = v.fvf & fvf::Normal, hasDiffuse = v.fvf & fvf::Diffuse, hasTex = v.fvf & fvf::Tex1;
    size_t normalOffset = pretransformed ? 16 : 12;
    size_t diffuseOffset = normalOffset + (hasNormal ? 12 : 0);
    size_t texOffset = diffuseOffset + (hasDiffuse ? 4 : 0);

    const uint8_t* base;
    GLsizei stride;
    const void *position, *normal, *colour, *uv;
    GLint positionSize;
    GLint colourFormat;
    if (!pretransformed && m_gl->bgraArrays) {
        // Drawn as they stand: OpenGL reads the caller's vertices directly.
        base = v.base;
        stride = GLsizei(v.stride);
        position = base;
        positionSize = 3;
        normal = base + normalOffset;
        colour = base + diffuseOffset;
        colourFormat = GL_BGRA;
        uv = base + texOffset;
    } else {
        // Pre-transformed vertices become (x w, y w, z w, w) with w = 1 / rhw, so that OpenGL's
        // divide gives back the pixel position and interpolation stays perspective-correct.
        m_scratch.resize(size_t(v.count) * sizeof(GlVertex));
        auto* out = reinterpret_cast<GlVertex*>(m_scratch.data());
        for (uint32_t i = 0; i < v.count; ++i) {
            const uint8_t* in = v.base + size_t(i) * v.stride;
            GlVertex& o = out[i];
            float p[4] = {0, 0, 0, 1};
            std::memcpy(p, in, pretransformed ? 16 : 12);
            if (pretransformed) {
                float w = (p[3] > 0.0f && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
                o.position[0] = (p[0] + kPixelCentreShift) * w;
                o.position[1] = (p[1] + kPixelCentreShift) * w;
                o.position[2] = p[2] * w;
                o.position[3] = w;
            } else {
                std::memcpy(o.position, p, 16);
            }
            if (hasNormal) {
                std::memcpy(o.normal, in + normalOffset, 12);
            }
            if (hasDiffuse) {
                uint32_t c;
                std::memcpy(&c, in + diffuseOffset, 4);
                o.colour[0] = uint8_t(c >> 16);
                o.colour[1] = uint8_t(c >> 8);
                o.colour[2] = uint8_t(c);
                o.colour[3] = uint8_t(c >> 24);
            }
            if (hasTex) {
                std::memcpy(o.uv, in + texOffset, 8);
            }
        }
        base = m_scratch.data();
        stride = sizeof(GlVertex);
        position = base + offsetof(GlVertex, position);
        positionSize = 4;
        normal = base + offsetof(GlVertex, normal);
        colour = base + offsetof(GlVertex, colour);
        colourFormat = 4;
        uv = base + offsetof(GlVertex, uv);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(positionSize, GL_FLOAT, stride, position);
    if (hasNormal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, normal);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (hasDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(colourFormat, GL_UNSIGNED_BYTE, stride, colour);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f); // no diffuse colour: white
    }
    for (int unit = 0; unit < kActiveTextureStages; ++unit) {
        m_gl->clientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (hasTex) { // the one coordinate set feeds every stage
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, uv);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }

    if (indices) {
        glDrawRangeElements(mode, 0, v.count - 1, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    } else {
        glDrawArrays(mode, 0, GLsizei(v.count));
    }
    return kOk;
}

} // namespace platform::gfx
