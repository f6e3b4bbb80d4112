// The device's OpenGL side: bringing GL in line with the shadowed state and drawing.

#include "platform/gfx/device.h"

#include "platform/gfx/devicecore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform::gfx {

using detail::bitsFloat;
using detail::colourToFloats;

namespace {

// Direct3D samples pixels at integer coordinates, OpenGL at half-integers. Vertices move by this
// much in both axes so that every primitive covers the pixels Direct3D would cover.
constexpr float kPixelCentreShift = 0.5f;

// Reflects z so that OpenGL's eye space is its usual right-handed one (looking down -z): fog
// distances and lighting then work as OpenGL defines them.
const Matrix kFlipZ = matrixScaling(1.0f, 1.0f, -1.0f);

// Takes the raw state word. Any value without a case of its own, Compare's always-pass setting
// included, ends as GL_ALWAYS, so an unknown comparison lets pixels through instead of hiding
// them.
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

// Handles one factor at a time. BothSrcAlpha and BothInvSrcAlpha have no case here because as a
// source they set both factors at once; applyFixedStates deals with them before calling this.
// Unknown values become GL_ONE.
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

// The saturating and wrapping forms must not be swapped: on an 8-bit stencil, IncrSat (GL_INCR)
// keeps 255 at 255, while Incr (GL_INCR_WRAP) takes it to 0. Unknown values leave the stencil as
// it was.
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

// Any value other than the three named ones repeats the texture.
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
    // The low four bits choose the source; the complement and replicate flags are tested on the
    // whole word further down, so the mask keeps them from upsetting the choice.
    switch (TextureArg(arg & 0xF)) {
    case TextureArg::Current: source = GL_PREVIOUS; break;
    case TextureArg::Texture: source = GL_TEXTURE; break;
    case TextureArg::TFactor: source = GL_CONSTANT; break;
    default: source = GL_PRIMARY_COLOR; break; // diffuse, and specular (folded into the colour)
    }
    bool complement = arg & uint32_t(TextureArg::Complement);
    bool replicate = alpha || (arg & uint32_t(TextureArg::AlphaReplicate));
    // OpenGL's alpha combiner accepts alpha operands and no colour ones, so the alpha half takes
    // this branch whether or not the replicate flag is set.
    if (replicate) {
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    } else {
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
}

// Sets the colour or alpha half of one texture unit's combiner to a stage's operation.
void setCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    // The colour and alpha halves have parallel sets of names in OpenGL. Choosing the set once
    // here lets the switch below serve both halves.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    // Routes one stage argument to combiner input i. It writes to whichever texture unit is
    // active, so the caller must have selected the unit and set its mode to GL_COMBINE.
    auto source = [&](int i, uint32_t arg) {
        GLenum s, o;
        combinerArgument(arg, alpha, s, o);
        glTexEnvi(GL_TEXTURE_ENV, sources[i], GLint(s));
        glTexEnvi(GL_TEXTURE_ENV, operands[i], GLint(o));
    };
    // GL_INTERPOLATE computes input0 * input2 + input1 * (1 - input2). With an alpha of 0.25 from
    // the chosen source, the result is a quarter of arg1 and three quarters of arg2, so the order
    // of the two arguments matters.
    auto blendBy = [&](GLenum by) {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        source(0, arg1);
        source(1, arg2);
        glTexEnvi(GL_TEXTURE_ENV, sources[2], GLint(by));
        glTexEnvi(GL_TEXTURE_ENV, operands[2], GL_SRC_ALPHA);
    };
    float factor = 1.0f;
    switch (TextureOp(op)) {
    // The colour half does not get here from applyTextureStages, which stops at the first stage
    // whose colour operation is Disable. A stage may still disable its alpha alone.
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
    // GL_ADD_SIGNED gives arg1 + arg2 - 0.5. Inputs of 0.5 and 0.75 make 0.75; the 2x form doubles
    // that to 1.5, which OpenGL then clamps to 1.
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
    // Written for every operation, even when the factor is 1, because the scale belongs to the
    // texture unit and a 2x or 4x from an earlier setup would otherwise stay in force.
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

// The position type is a small field within the format word, not a single flag, so the whole field
// is compared; testing one bit could accept another position type.
bool isPretransformed(uint32_t format) { return (format & 0x00E) == fvf::XYZRHW; }

// The interleaved layout vertices are converted to when they cannot be drawn as they stand.
struct GlVertex {
    // Four components, so that pre-transformed vertices can carry their own w through OpenGL's
    // divide; other vertices get w = 1.
    float position[4];
    // Left unwritten when the source format has no normal, as are colour and uv when it lacks
    // them. That is harmless only because draw enables an array just for the parts the format
    // contains.
    float normal[3];
    uint8_t colour[4]; // R, G, B, A
    float uv[2];
};

} // namespace

// A borrowed view of consecutive vertices, built by the public draw calls and used within draw.
// base points at the first vertex of the range, so indices count from there; stride is in bytes.
// Nothing is copied or owned, so the memory must outlive the call.
struct Device::Vertices {
    uint32_t fvf;
    const uint8_t* base;
    uint32_t stride;
    uint32_t count;
};

// ---------------------------------------------------------------------------------------------
// Bringing OpenGL in line with the shadowed state

void Device::applyFixedStates()
{
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };

    enable(GL_DEPTH_TEST, rs(RenderState::ZEnable) != uint32_t(ZBuffer::Off));
    glDepthFunc(compareFunc(rs(RenderState::ZFunc)));
    glDepthMask(rs(RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Colour writes are on for all channels whatever the render states say. In OpenGL these write
    // masks, like the depth and stencil ones, limit glClear as well as drawing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    enable(GL_ALPHA_TEST, rs(RenderState::AlphaTestEnable) != 0);
    // The reference is an 8-bit level, while OpenGL compares alpha in 0..1: a reference of 128
    // becomes 128 / 255, about 0.502. Higher bits of the state are dropped.
    glAlphaFunc(compareFunc(rs(RenderState::AlphaFunc)), float(rs(RenderState::AlphaRef) & 255) / 255.0f);

    enable(GL_BLEND, rs(RenderState::AlphaBlendEnable) != 0);
    uint32_t src = rs(RenderState::SrcBlend), dst = rs(RenderState::DestBlend);
    // These two source values define the whole blend by themselves, so DestBlend is ignored for
    // them.
    if (Blend(src) == Blend::BothSrcAlpha) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (Blend(src) == Blend::BothInvSrcAlpha) {
        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    } else {
        glBlendFunc(blendFactor(src), blendFactor(dst));
    }

    // Rows are stored top first, so a triangle that looks clockwise in the picture runs
    // counter-clockwise in OpenGL's y-up window space. That is OpenGL's default front face, hence
    // culling clockwise triangles means culling GL_FRONT. Changing the y mirroring in
    // applyTransforms would mean swapping these.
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
    // OpenGL has a separate switch for each polygon mode, and FillMode may choose any of the
    // three. Setting them together keeps the bias working in wireframe and point fill.
    enable(GL_POLYGON_OFFSET_FILL, biased);
    enable(GL_POLYGON_OFFSET_LINE, biased);
    enable(GL_POLYGON_OFFSET_POINT, biased);
    // Negative values lower the depth, which brings the polygon nearer. A bias of 2 gives
    // glPolygonOffset(-2, -8); anything above 16 counts as 16, giving (-16, -64).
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
    // The table mode wins, and the vertex mode is used only when the table mode is None. If both
    // are None, GL_LINEAR is set here without effect, since applyFog then keeps fog off.
    if (FogMode(mode) == FogMode::None) {
        mode = rs(RenderState::FogVertexMode);
    }
    glFogi(GL_FOG_MODE, FogMode(mode) == FogMode::Exp    ? GL_EXP
                        : FogMode(mode) == FogMode::Exp2 ? GL_EXP2
                                                         : GL_LINEAR);
    // These states hold float bits, so a plain numeric cast would be badly off: a stored 1.0 would
    // read as 1065353216.
    glFogf(GL_FOG_DENSITY, bitsFloat(rs(RenderState::FogDensity)));
    glFogf(GL_FOG_START, bitsFloat(rs(RenderState::FogStart)));
    glFogf(GL_FOG_END, bitsFloat(rs(RenderState::FogEnd)));
    m_fixedDirty = false;
}

void Device::applyScissor()
{
    // No y flip is needed, because row 0 is the top row in storage as well. Pre-transformed
    // drawing opens glViewport to the whole back buffer, so with the scissor test on, this
    // rectangle is what still confines it to the viewport. Only the rectangle is set here, not the
    // test itself.
    glScissor(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width), GLsizei(m_viewport.height));
    m_scissorDirty = false;
}

void Device::applyTransforms(bool pretransformed)
{
    // Matrices here act on row vectors: products read left to right in the order applied, and
    // translation sits in row 3, which is where glLoadMatrixf expects it in memory.
    glMatrixMode(GL_PROJECTION);
    if (pretransformed) {
        // Pixels straight to the back buffer: x 0..width, y 0..height (row 0 = the top row,
        // stored first), z 0..1 as the depth itself.
        glViewport(0, 0, m_width, m_height);
        glDepthRange(0.0, 1.0);
        // Vertices arrive as (x w, y w, z w, w), so the -1 terms in row 3 are multiplied by w and
        // still come out as -1 after the divide. With a width of 640, x = 320 maps to 0, the
        // centre; z = 0.5 maps to 0, which the depth range turns back into 0.5.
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
        // OpenGL's x range of 2 covers the full width, so one pixel is 2 / width and half a pixel
        // is 1 / width: 0.0015625 for a width of 640. Row 3 is scaled by w, so the shift stays
        // half a pixel at any distance. The y shift is added after the mirroring and so moves
        // toward higher rows.
        toGl(3, 0) = 2.0f * kPixelCentreShift / float(m_viewport.width);
        toGl(3, 1) = 2.0f * kPixelCentreShift / float(m_viewport.height);
        toGl(3, 3) = 1.0f;
        // This leading flip undoes the one ending the model-view matrix below. The final position
        // is therefore unchanged, and only the eye space between the two matrices is reflected.
        // Remove one flip and the other must go too.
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
    // The key is 0 for unlit drawing and nonzero for lit, with the diffuse bit added because
    // vertex colours change the colour-material setup. Lighting is sent again when this key
    // differs from the last draw's or when m_lightingDirty is set.
    uint32_t litKey = lit ? (format & fvf::Diffuse) | 1u : 0u;
    if (!m_lightingDirty && litKey == m_lastLitFvf) {
        return;
    }
    m_lastLitFvf = litKey;
    // Returns without clearing m_lightingDirty, since no material or light has been sent. A later
    // lit draw also has a different key, so it does the full setup either way.
    if (!lit) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL); // vertex colours must not overwrite the material meanwhile
        glDisable(GL_NORMALIZE);
        return;
    }
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    bool specular = rs(RenderState::SpecularEnable) != 0;

    // While colour material is on, the tracked material values follow the current colour and
    // glMaterialfv cannot set them. It has to be off before the values below are sent.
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
        // OpenGL tracks a single choice of material parameters, so the tests run in order of
        // priority: diffuse and ambient together, then either alone, then emissive. If diffuse
        // comes from the vertices, for instance, emissive keeps the material's own value.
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
            // The mode is set before enabling, because enabling copies the current colour at once
            // into whichever parameter is tracked at that moment.
            glColorMaterial(GL_FRONT_AND_BACK, mode);
            glEnable(GL_COLOR_MATERIAL);
        }
    }

    float globalAmbient[4];
    colourToFloats(rs(RenderState::Ambient) | 0xFF000000u, globalAmbient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs(RenderState::LocalViewer) ? GL_TRUE : GL_FALSE);
    // With separate specular, highlights are added after texturing, so a dark texture does not dim
    // them.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    rs(RenderState::NormalizeNormals) ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);

    // Lights are given in world space: place them with the view alone.
    glMatrixMode(GL_MODELVIEW);
    // OpenGL transforms a light's position and direction by the model-view matrix current when
    // they are set and keeps the result in eye space. A new view therefore requires the lights to
    // be sent again, while a new world matrix does not.
    Matrix view = m_view * kFlipZ;
    glLoadMatrixf(view.data());
    // OpenGL guarantees at least eight lights; the query may raise the limit.
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    int used = 0;
    for (const auto& [index, on] : m_lightEnabled) {
        // Enabled lights are packed into consecutive OpenGL slots whatever their own index: if 2
        // and 7 are on, they become GL_LIGHT0 and GL_LIGHT1. Once the slots run out, the remaining
        // lights are skipped in the container's order.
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
            // A position with w = 0 means a direction in OpenGL, and it points toward the light,
            // whereas l.direction is the way the light travels; hence the negation.
            float position[4] = {-to.x, -to.y, -to.z, 0.0f};
            glLightfv(id, GL_POSITION, position);
            // A cutoff of 180 means no cone. It must be set explicitly because this slot may have
            // held a spotlight before.
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        } else {
            float position[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
            glLightfv(id, GL_POSITION, position);
            // With all three factors at zero OpenGL would divide by zero, so such a light keeps
            // the defaults 1, 0, 0 and does not fade with distance.
            if (l.attenuation0 != 0.0f || l.attenuation1 != 0.0f || l.attenuation2 != 0.0f) {
                constant = l.attenuation0;
                linear = l.attenuation1;
                quadratic = l.attenuation2;
            }
            if (l.type == LightType::Spot) {
                float direction[3] = {l.direction.x, l.direction.y, l.direction.z};
                glLightfv(id, GL_SPOT_DIRECTION, direction);
                // phi is the full cone angle in radians, while OpenGL wants half of it in degrees:
                // 1.0472 becomes about 30. Apart from the special value 180, OpenGL accepts only 0
                // to 90, hence the clamp.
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
    // Slots used by an earlier, larger set of lights would otherwise keep shining.
    for (int i = used; i < maxLights; ++i) {
        glDisable(GLenum(GL_LIGHT0 + i));
    }
    // Puts back the full model-view matrix. Lights were placed with the view alone, and without
    // this the geometry would be drawn as if its world matrix were the identity.
    Matrix modelView = m_world * m_view * kFlipZ;
    glLoadMatrixf(modelView.data());
    glEnable(GL_LIGHTING);
    m_lightingDirty = false;
}

void Device::applyFog(bool pretransformed)
{
    auto rs = [&](RenderState s) { return m_renderStates[uint32_t(s)]; };
    // Decided on each draw, with no dirty flag, because it depends on the kind of vertices as well
    // as on the states. Pre-transformed vertices are never fogged here, having no eye-space
    // distance to fog by.
    bool fog = !pretransformed && rs(RenderState::FogEnable) &&
               (FogMode(rs(RenderState::FogTableMode)) != FogMode::None ||
                FogMode(rs(RenderState::FogVertexMode)) != FogMode::None);
    fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
}

void Device::applyTextureStages()
{
    // Stages form a chain that ends at the first Disable. With Modulate, Disable, Add, only stage
    // 0 is active, even though stage 2 has an operation.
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
        // A stage without a texture still binds m_whiteTexture and keeps texturing enabled,
        // because OpenGL skips a unit's combiner altogether when no texture target is enabled on
        // it.
        glBindTexture(GL_TEXTURE_2D, texture ? texture->m_name : m_whiteTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        setCombiner(false, s[uint32_t(TextureStageState::ColorOp)], s[uint32_t(TextureStageState::ColorArg1)],
                    s[uint32_t(TextureStageState::ColorArg2)]);
        setCombiner(true, s[uint32_t(TextureStageState::AlphaOp)], s[uint32_t(TextureStageState::AlphaArg1)],
                    s[uint32_t(TextureStageState::AlphaArg2)]);
        float factor[4];
        // There is one texture factor for the whole device but one constant colour per unit in
        // OpenGL, so it is repeated for each active stage. A change of the factor thus needs
        // m_stagesDirty set.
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
    // Wrap modes and filters belong to the OpenGL texture object, not to the unit. The last values
    // sent are therefore remembered with the texture, and rebinding it with the same settings
    // costs no calls.
    if (texture.m_sampling && *texture.m_sampling == want) {
        return;
    }
    // glTexParameter acts on the texture bound to the active unit, so this relies on
    // applyTextureStages having bound this same texture to this stage.
    m_gl->activeTexture(GLenum(GL_TEXTURE0 + stage));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(addressMode(want.addressU)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(addressMode(want.addressV)));
    float border[4];
    colourToFloats(want.border, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter(want.mag) == MagFilter::Point ? GL_NEAREST : GL_LINEAR);
    bool linear = MinFilter(want.min) != MinFilter::Point;
    GLint min;
    // OpenGL packs minification and mip selection into one value. Without a mip filter the plain
    // forms are used, and levels other than the base one are not sampled.
    switch (MipFilter(want.mip)) {
    case MipFilter::Point: min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case MipFilter::Linear: min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: min = linear ? GL_LINEAR : GL_NEAREST; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    // MaxMipLevel names the most detailed level allowed, which is OpenGL's base level. It is
    // capped at the last existing level: with 3 levels, a setting of 5 becomes 2. The texture must
    // have at least one level, or the subtraction would wrap round.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(std::min<uint32_t>(want.maxMipLevel, uint32_t(texture.m_levels - 1))));
    texture.m_sampling = want;
}

// Runs before each draw that has something to draw, and its order matters: transforms come before
// lighting, which reloads the model-view matrix, and stages come before sampling, which needs the
// textures bound. Apart from fog and sampling, groups are sent only when marked dirty or when the
// kind of vertices changes.
void Device::applyState(bool pretransformed, uint32_t format)
{
    // An upload may have left another texture bound to a unit. Turning the flag into m_stagesDirty
    // first makes the bindings get redone below, before sampling parameters are written.
    if (m_core->bindingsDisturbed) {
        m_core->bindingsDisturbed = false;
        m_stagesDirty = true;
    }
    if (m_fixedDirty) {
        applyFixedStates();
    }
    // The two kinds of vertices use entirely different matrices and viewports, so switching
    // between them reloads everything even if no transform changed.
    if (m_transformsDirty || m_lastPretransformed != pretransformed) {
        applyTransforms(pretransformed);
    }
    applyLighting(pretransformed, format);
    applyFog(pretransformed);
    if (m_stagesDirty) {
        applyTextureStages();
    }
    // Checked on each draw because the record compared against lives in the texture. The loop ends
    // at the first Disable, matching the stages that applyTextureStages set up.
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
    // Returns null for a format with no known size, for an empty buffer and for more than 4194304
    // vertices, so callers must test the result.
    if (vertexSize(format) == 0 || vertexCount == 0 || vertexCount > kMaxVertices) {
        return nullptr;
    }
    return std::unique_ptr<VertexBuffer>(new VertexBuffer(format, vertexCount, caps));
}

Result Device::drawPrimitive(PrimitiveType type, uint32_t format, const void* vertices, uint32_t vertexCount)
{
    uint32_t stride = vertexSize(format);
    // A null pointer is accepted when the count is zero; draw then returns kOk without touching
    // OpenGL.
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
    // The sum is taken in 64 bits because it could wrap in 32: a start of 4294967295 plus 2
    // vertices would become 1 and pass the check.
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
    // Indices count from startVertex, not from the start of the buffer: with a start of 100, index
    // 5 means vertex 105. draw checks them against vertexCount, so they cannot reach past the
    // range verified here.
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
    // An empty draw succeeds. Leaving here also ensures v.count is at least 1 when the last index,
    // v.count - 1, is computed below.
    if (used == 0 || v.count == 0) {
        return kOk;
    }
    bool pretransformed = isPretransformed(v.fvf);
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    applyState(pretransformed, v.fvf);

    bool hasNormal = v.fvf & fvf::Normal, hasDiffuse = v.fvf & fvf::Diffuse, hasTex = v.fvf & fvf::Tex1;
    // Parts follow one another without gaps, so each offset depends on which earlier parts exist.
    // An untransformed vertex with normal and diffuse has its normal at byte 12, its colour at 24
    // and its texture coordinates at 28.
    size_t normalOffset = pretransformed ? 16 : 12;
    size_t diffuseOffset = normalOffset + (hasNormal ? 12 : 0);
    size_t texOffset = diffuseOffset + (hasDiffuse ? 4 : 0);

    const uint8_t* base;
    GLsizei stride;
    const void *position, *normal, *colour, *uv;
    GLint positionSize;
    GLint colourFormat;
    // Colours are packed as A8R8G8B8, which lies in memory as B, G, R, A on a little-endian
    // machine; reading that directly needs BGRA array support. Pre-transformed vertices are
    // converted in any case, because their w must be computed.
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
            // The starting w of 1 survives for untransformed vertices, whose copy fills only the
            // first three floats. memcpy is used because the caller's bytes need not be aligned
            // for floats.
            float p[4] = {0, 0, 0, 1};
            std::memcpy(p, in, pretransformed ? 16 : 12);
            if (pretransformed) {
                // A zero, negative or non-finite rhw falls back to w = 1, which keeps the vertex
                // at its pixel position. Normally, x = 100 with rhw 0.5 gives w = 2 and a stored x
                // of 201, which OpenGL divides back to 100.5.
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
                // Shifts make this independent of byte order: 0x80FF4020 is stored as red 255,
                // green 64, blue 32, alpha 128.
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
        // The current normal persists between draws, so it is reset. A zero normal receives no
        // diffuse light, which leaves such vertices with ambient and emissive light when lit.
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (hasDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(colourFormat, GL_UNSIGNED_BYTE, stride, colour);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // Set each time, because the current colour is undefined after a draw that used a colour
        // array.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f); // no diffuse colour: white
    }
    for (int unit = 0; unit < kActiveTextureStages; ++unit) {
        // Coordinate arrays are chosen through the client-side active unit, which is separate from
        // the one activeTexture sets, so each unit needs its own selection here.
        m_gl->clientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (hasTex) { // the one coordinate set feeds every stage
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, uv);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }

    if (indices) {
        // The range is inclusive and is a promise to OpenGL that no index falls outside it; the
        // index check at the top of draw is what makes it true.
        glDrawRangeElements(mode, 0, v.count - 1, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    } else {
        glDrawArrays(mode, 0, GLsizei(v.count));
    }
    return kOk;
}

} // namespace platform::gfx
