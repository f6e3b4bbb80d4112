/*
 * Draws a rectangle whose corner colours are a blend of a start and an end set, mixed by one
 * level. FrameMove moves the level toward its target, and Render packs the mixed colours into
 * pre-transformed vertices and blends them over the back buffer. Vertex positions are kept in
 * pixels and worked out when the rectangle is set or the device objects are restored; colours are
 * worked out at each draw.
 */
#include "scene/solidbackdrop.h"

#include "scene/scenecontext.h"

#include <algorithm>

using platform::gfx::TextureOp;
using platform::gfx::TextureStageState;
using RS = platform::gfx::RenderState;

namespace {

// Splits ARGB into channels of 0..1. packColor gives the same bytes back: 128 becomes 128 / 255,
// which packs as trunc(128.5) = 128.
SolidBackdrop::Colour unpack(uint32_t argb)
{
    auto channel = [argb](int shift) { return float((argb >> shift) & 255) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void setCorners(SolidBackdrop::Colour (&corners)[4], const std::array<uint32_t, 4>& argb)
{
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = unpack(argb[i]);
    }
}

} // namespace

SolidBackdrop::SolidBackdrop(SceneContext& scene) : SolidBackdrop(scene, 0.0f, 0.0f, 640.0f, 480.0f) {}

SolidBackdrop::SolidBackdrop(SceneContext& scene, float x0, float y0, float x1, float y1) : D3DBase(scene)
{
    for (ScreenVertex& v : m_Vertices) {
        v = {0.0f, 0.0f, 0.8f, 1.0f, 0, 0.0f, 0.0f};
    }
    SetStartColorF(0.0f, 0.0f, 0.0f, 1.0f);
    // Alpha is zero in all four, but the RGB shows during a fade: at level 0.5 corners 0 and 1
    // pack as 0x80404040, corners 2 and 3 as 0x80800000.
    m_EndColors[0] = m_EndColors[1] = {0.5f, 0.5f, 0.5f, 0.0f};
    m_EndColors[2] = m_EndColors[3] = {1.0f, 0.0f, 0.0f, 0.0f};
    SetRect(x0, y0, x1, y1);
    SetRenderGroup(0);
    Hide();
}

void SolidBackdrop::SetRect(float x0, float y0, float x1, float y1)
{
    m_Rect[0] = x0;
    m_Rect[1] = y0;
    m_Rect[2] = x1;
    m_Rect[3] = y1;
    PlaceVertices();
}

void SolidBackdrop::PlaceVertices()
{
    const float x0 = m_Scene.toScreenX(m_Rect[0]), y0 = m_Scene.toScreenY(m_Rect[1]);
    const float x1 = m_Scene.toScreenX(m_Rect[2]), y1 = m_Scene.toScreenY(m_Rect[3]);
    // Strip order: the draw makes triangles from corners 0, 1, 2 and 1, 2, 3, so swapping the last
    // two rows would fold the rectangle.
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i].x = xy[i][0];
        m_Vertices[i].y = xy[i][1];
    }
}

void SolidBackdrop::SetStartColor(uint32_t argb) { SetStartCorners(argb, argb, argb, argb); }

void SolidBackdrop::SetStartColorF(float r, float g, float b, float a) { std::fill_n(m_StartColors, 4, Colour{r, g, b, a}); }

void SolidBackdrop::SetStartCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    setCorners(m_StartColors, {c0, c1, c2, c3});
}

void SolidBackdrop::SetEndColor(uint32_t argb) { SetEndCorners(argb, argb, argb, argb); }

void SolidBackdrop::SetEndColorF(float r, float g, float b, float a) { std::fill_n(m_EndColors, 4, Colour{r, g, b, a}); }

void SolidBackdrop::SetEndCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    setCorners(m_EndColors, {c0, c1, c2, c3});
}

void SolidBackdrop::SetLevel(float level)
{
    m_Level = clamp01(level);
    m_Target = m_Level;
}

void SolidBackdrop::FadeTo(float target, float seconds)
{
    m_Target = clamp01(target);
    if (seconds > 0.0f) {
        // The rate covers the full 0..1 range, not the distance left: 2 seconds gives 0.5 per
        // second, so going from 0.5 to 1 takes 1 second.
        m_Rate = 1.0f / seconds;
    }
}

std::array<uint32_t, 4> SolidBackdrop::CornerColors() const
{
    std::array<uint32_t, 4> packed{};
    for (int i = 0; i < 4; ++i) {
        const Colour& a = m_StartColors[i];
        const Colour& b = m_EndColors[i];
        Colour c;
        // Both ends copy their set directly, so a finished fade has the exact end colours, free of
        // rounding from the mix.
        if (m_Level <= 0.0f) {
            c = a;
        } else if (m_Level >= 1.0f) {
            c = b;
        } else {
            auto mix = [this](float from, float to) { return from + (to - from) * m_Level; };
            c = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
        }
        packed[size_t(i)] = packColor(c.r, c.g, c.b, c.a);
    }
    return packed;
}

D3DBase::Result SolidBackdrop::RestoreDeviceObjects()
{
    PlaceVertices(); // the back-buffer size may have changed
    return 0;
}

D3DBase::Result SolidBackdrop::InvalidateDeviceObjects() { return 0; }

D3DBase::Result SolidBackdrop::FrameMove(int32_t elapsedMs)
{
    // Milliseconds become a step of the level: 50 ms at 0.5 per second is 0.025.
    m_Level = stepToward(m_Level, m_Target, float(elapsedMs) / 1000.0f * m_Rate);
    return 0;
}

D3DBase::Result SolidBackdrop::Render()
{
    const std::array<uint32_t, 4> colours = CornerColors();
    // Tests the whole packed value, not just alpha: a resting corner of 0x00808080 still counts as
    // something to draw. While the level is moving, the quad is drawn whatever its colours.
    if (m_Level == m_Target && std::all_of(colours.begin(), colours.end(), [](uint32_t c) { return c == 0; })) {
        return 0;
    }
    if (!m_Scene.renderDevice) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i].colour = colours[size_t(i)];
    }
    platform::gfx::Device& d = *m_Scene.renderDevice;
    // These states are not put back after the draw, so whatever draws next must set the ones it
    // needs.
    d.setRenderState(RS::AlphaBlendEnable, 1);
    d.setRenderState(RS::SrcBlend, platform::gfx::Blend::SrcAlpha);
    d.setRenderState(RS::DestBlend, platform::gfx::Blend::InvSrcAlpha);
    d.setRenderState(RS::AlphaTestEnable, 0);
    d.setRenderState(RS::ZEnable, platform::gfx::ZBuffer::Off);
    d.setRenderState(RS::FillMode, platform::gfx::Fill::Solid);
    d.setRenderState(RS::CullMode, platform::gfx::Cull::None);
    d.setRenderState(RS::StencilEnable, 0);
    d.setRenderState(RS::Clipping, 1);
    d.setRenderState(RS::EdgeAntialias, 0);
    d.setRenderState(RS::ClipPlaneEnable, 0);
    d.setRenderState(RS::FogEnable, 0);
    // With stage 0 disabled the vertex colour reaches the blend unchanged, and a texture still
    // bound has no effect.
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    d.drawPrimitive(platform::gfx::PrimitiveType::TriangleStrip, platform::gfx::fvf::Screen, m_Vertices, 4);
    return 0;
}
