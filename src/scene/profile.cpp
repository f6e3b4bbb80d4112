/*
 * Turns a course's heights into normalised samples, then into a screen-space triangle strip, and
 * draws that over a gradient with a length text and rider markers. Build and SetPosition only
 * store numbers and clear m_Filled; the next Render calls Fill, which rewrites the vertices, the
 * text, m_Centre and m_Scale. Markers are placed with the same m_Centre and m_Scale, so they line
 * up with the silhouette only once Fill has run for the current course and band. Losing the device
 * drops the vertex buffer but not the samples, so a new buffer can be filled without another
 * Build.
 */
#include "scene/profile.h"

#include "foundation/globals.h"
#include "foundation/ini.h"
#include "scene/hqfont.h"
#include "scene/scenecontext.h"
#include "scene/tex.h"

#include <cmath>
#include <cstdio>

using namespace platform::gfx;

namespace {

// The strip's pre-transformed vertex (fvf::ScreenColour).
struct StripVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
static_assert(sizeof(StripVertex) == 20);

constexpr int kBufferVertices = 2 * Profile::kSamples + 8;
// One pair per sample plus a pair at each screen edge: 2 * 100 + 4 = 204 vertices drawn.
constexpr int kStripVertices = 2 * Profile::kSamples + 4;
// The samples lie from x 10 to 630 of the 640 units.
constexpr float kLeft = 10.0f;
constexpr float kSpan = 620.0f;

uint32_t opaque(int r, int g, int b)
{
    // Keeps the low byte only, so a setting outside 0..255 cannot spill into the neighbouring
    // channels: 256 becomes 0 and -1 becomes 255.
    auto channel = [](int v) { return uint32_t(v) & 0xFFu; };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

} // namespace

Profile::Profile(SceneContext& scene, Ini& settings) : D3DBase(scene)
{
    const int topRed = settings.GetInt("options", "top_red", 126, true);
    const int topGreen = settings.GetInt("options", "top_green", 3, true);
    const int topBlue = settings.GetInt("options", "top_blue", 0, true);
    const int bottomRed = settings.GetInt("options", "bottom_red", 251, true);
    const int bottomGreen = settings.GetInt("options", "bottom_green", 166, true);
    const int bottomBlue = settings.GetInt("options", "bottom_blue", 0, true);
    m_TopColor = opaque(topRed, topGreen, topBlue);
    m_BottomColor = opaque(bottomRed, bottomGreen, bottomBlue);
    SetRenderGroup(4);
    Hide();
    m_Marker = loadSharedTexture(scene, ".\\Data\\smalbike.tga", 0, 0);
    m_Font = std::make_unique<HQFont>(scene, "Arial", kFontPoints, HQFont::kBold | HQFont::kItalic);
}

Profile::~Profile()
{
    m_Font.reset();
    if (m_Marker) {
        m_Marker->Release();
    }
}

bool Profile::Build(ProfileCourse* course)
{
    m_Course = course;
    // Starting both at 0 keeps low <= 0 <= high throughout, so a height can move only one of them
    // and the else-if misses nothing.
    float low = 0.0f, high = 0.0f;
    const float length = course ? course->GetLength() : 0.0f;
    // 100 samples have 99 gaps between them, so the last one falls on the course length: 1980 m
    // gives steps of 20 m. Without a course the step and every height are 0.
    const float step = length / float(kSamples - 1);
    for (int i = 0; i < kSamples; ++i) {
        const float h = course ? course->ProfileHeightAt(float(i) * step) : 0.0f;
        m_Samples[i] = h;
        if (h < low) {
            low = h;
        } else if (h > high) {
            high = h;
        }
    }
    m_RawRange = high - low;
    // Also keeps m_Range from being zero in the division below. m_RawRange keeps the true span,
    // which Fill uses to choose the scale.
    if (m_RawRange < 10.0f) {
        high = 5.0f;
        low = -5.0f;
    }
    m_MinHeight = low;
    m_MaxHeight = high;
    m_Range = high - low;
    for (float& s : m_Samples) {
        // Screen y grows downwards, so the highest point becomes -0.5 and the lowest 0.5. With low
        // 0 and high 100, a height of 25 gives 0.25; a flat course at 0 m gives 0, the centre
        // line.
        s = 0.5f - (s - low) / m_Range;
    }
    m_CourseLength = length;
    m_Filled = false;
    return true;
}

void Profile::SetPosition(float top, float bottom)
{
    m_Top = top;
    m_Bottom = bottom;
    m_Filled = false;
}

bool Profile::Fill()
{
    if (m_Filled) {
        return true;
    }
    void* data = nullptr;
    // A failed lock leaves m_Filled clear, so the next Render tries again.
    if (!m_VertexBuffer || m_VertexBuffer->lock(lock::WriteOnly | lock::DiscardContents, &data) != kOk) {
        return false;
    }
    // Leaves 12 units free at the top and 8 at the bottom. The default band 0..80 gives 60 usable
    // units around a centre of 42, so samples of -0.5 and 0.5 land at 12 and 72 at full scale.
    const float usable = (m_Bottom - 8.0f) - (m_Top + 12.0f);
    m_Centre = m_Top + 12.0f + usable / 2.0f;
    m_Scale = m_RawRange < 50.0f ? usable / 1.4f : usable;

    // Pairs of an upper vertex on the profile and a lower one on the band's bottom edge.
    auto* v = static_cast<StripVertex*>(data);
    auto pair = [&](int index, float x, float sample) {
        const float px = m_Scene.toScreenX(x);
        v[2 * index] = {px, m_Scene.toScreenY(m_Centre + sample * m_Scale), 0.8f, 1.0f, kFillColor};
        v[2 * index + 1] = {px, m_Scene.toScreenY(m_Bottom), 0.8f, 1.0f, kFillColor};
    };
    // The samples cover x 10 to 630 only; this pair and the one after the loop carry the end
    // heights out to the screen edges.
    pair(0, 0.0f, m_Samples[0]);
    for (int i = 0; i < kSamples; ++i) {
        pair(i + 1, kLeft + float(i) * kSpan / float(kSamples - 1), m_Samples[i]);
    }
    pair(kSamples + 1, 640.0f, m_Samples[kSamples - 1]);

    const float length = m_CourseLength;
    const bool metric = g_metricUnits;
    // Metres to kilometres, or through feet to miles: 10000 m shows as 10.00 KM or 6.21 Miles. The
    // unit is fixed at fill time, so a change of g_metricUnits shows after the next refill.
    const float shown = metric ? length / 1000.0f : length * 3.281f / 5280.0f;
    const char* unit = metric ? "KM" : "Miles";
    char text[128];
    const int laps = m_Course ? m_Course->GetLaps() : 1;
    if (m_Course && m_Course->IsClosed() && laps > 1) {
        std::snprintf(text, sizeof text, "Course Length: %.2f %s x %d laps = %.2f %s", double(shown), unit, laps,
                      double(shown * float(laps)), unit);
    } else {
        std::snprintf(text, sizeof text, "Course Length: %.2f %s", double(shown), unit);
    }
    m_Text = text;
    m_VertexBuffer->unlock();
    m_Filled = true;
    return true;
}

D3DBase::Result Profile::InitDeviceObjects() { return 0; }

D3DBase::Result Profile::RestoreDeviceObjects()
{
    m_VertexBuffer.reset();
    // A new buffer holds no vertices yet, so the flag must be cleared or Fill would return early.
    m_Filled = false;
    if (!m_Scene.renderDevice) {
        return kFail;
    }
    m_VertexBuffer = m_Scene.renderDevice->createVertexBuffer(fvf::ScreenColour, kBufferVertices,
                                                              g_vertexBufferCaps | vbcaps::WriteOnly);
    if (!m_VertexBuffer) {
        return kOutOfMemory;
    }
    Fill();
    return 0;
}

D3DBase::Result Profile::InvalidateDeviceObjects()
{
    m_VertexBuffer.reset();
    m_Filled = false;
    return 0;
}

D3DBase::Result Profile::DeleteDeviceObjects() { return InvalidateDeviceObjects(); }

D3DBase::Result Profile::Render()
{
    // A true result from Fill also means that m_VertexBuffer exists, because the flag is cleared
    // wherever the buffer is reset.
    if (!Fill() || !m_Scene.renderDevice) {
        return 0;
    }
    Device& d = *m_Scene.renderDevice;
    d.setRenderState(RenderState::Lighting, 0u);
    d.setRenderState(RenderState::CullMode, Cull::None);
    // With the depth test off, drawing order alone decides what shows: gradient, silhouette, then
    // text.
    d.setRenderState(RenderState::ZEnable, ZBuffer::Off);
    DrawGradientRect(m_Scene, 0.0f, m_Top, 640.0f, m_Bottom, m_TopColor, m_BottomColor);
    d.setTextureStageState(0, TextureStageState::ColorOp, TextureOp::Disable);
    d.setTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
    d.setRenderState(RenderState::AlphaBlendEnable, 0u);
    d.drawPrimitiveVB(PrimitiveType::TriangleStrip, *m_VertexBuffer, 0, kStripVertices);
    d.setRenderState(RenderState::CullMode, Cull::CCW);
    d.setRenderState(RenderState::Lighting, 1u);
    // Text goes between scenes.
    const bool inScene = d.inScene();
    // The scene is reopened only if it was open on entry, so the caller's own begin and end still
    // pair up.
    if (inScene) {
        d.endScene();
    }
    m_Font->DrawCentered(320.0f, m_Bottom - float(kFontPoints / 2) - 3.0f, kTextColor, m_Text.c_str());
    if (inScene) {
        d.beginScene();
    }
    return 0;
}

void Profile::MarkerPlace(float distance, float height, float& x, float& s) const
{
    // The same formula as in Build, so a rider at road height sits on the silhouette. It is not
    // clamped: a height outside the range gives a value beyond 0.5 either way.
    const float own = 0.5f - (height - m_MinHeight) / m_Range;
    const float length = m_CourseLength;
    const bool closed = m_Course && m_Course->IsClosed();
    if (!closed && distance >= length) {
        // At or past the end of an open course (the finish line itself included: the lap
        // fraction would put it back at the start).
        x = kLeft + kSpan;
        s = m_Samples[kSamples - 1];
        return;
    }
    if (!closed && distance < 0.0f) {
        x = kLeft;
        s = own;
        return;
    }
    // Written so that a length that is not a number is caught too, before the lap fraction is
    // worked out from it.
    if (!m_Course || !(length > 0.0f)) {
        x = kLeft;
        s = own;
        return;
    }
    // Later laps wrap round: 2250 m on a closed course of 1000 m gives 0.25, so x is 10 + 620 *
    // 0.25 = 165. A negative distance is held at the start instead of wrapping back from the end.
    const float f = m_Course->GetLapFraction(distance);
    if (f < 0.0f) {
        x = kLeft;
        s = m_Samples[0];
    } else if (f >= 1.0f) {
        x = kLeft + kSpan;
        s = m_Samples[kSamples - 1];
    } else {
        x = kLeft + kSpan * f;
        s = own;
    }
}

void Profile::DrawMarker(float distance, float height, uint32_t colour, bool useColour)
{
    float x = 0.0f, s = 0.0f;
    MarkerPlace(distance, height, x, s);
    const float y = m_Centre + s * m_Scale - kMarkerHeight / 2.0f;
    // The pivot puts the marker's left edge 18 * 0.6 = 10.8 units before its place on the course.
    const float left = x - kMarkerWidth * kMarkerPivot;
    DrawTexturedQuad(m_Scene, {left, y, left + kMarkerWidth, y + kMarkerHeight, useColour ? colour : kMarkerColor,
                               m_Marker, 0.0f, 0.0f, 1.0f, 1.0f, true});
}
