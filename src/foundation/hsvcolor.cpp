/*
 * Converts colours between packed ARGB, separate channels and hue, saturation and value. Both
 * packed setters go through SetRgb, and ToArgb goes through ToRgb, so the hue formulas stand in
 * one place each and must remain inverses of each other. A hue outside 0..6 marks a grey, which
 * the conversions and the distance handle apart.
 */
#include "foundation/hsvcolor.h"

#include <algorithm>
#include <cmath>

namespace {

float channel(uint32_t argb, int shift)
{
    return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f;
}

uint32_t toByte(float v)
{
    // The fraction is cut off, not rounded: 0.5 gives 127. The mask keeps the result within its
    // own eight bits.
    return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFFu;
}

} // namespace

void HsvColor::SetArgb(uint32_t argb)
{
    SetRgb(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

void HsvColor::SetArgbOpaque(uint32_t argb)
{
    SetRgb(channel(argb, 16), channel(argb, 8), channel(argb, 0), 1.0f);
}

void HsvColor::SetRgb(float r, float g, float b, float alpha)
{
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    m_value = max;
    m_alpha = alpha;
    // Leaving here for equal channels avoids dividing by a zero range, and by a zero max for
    // black.
    if (max == min) {
        m_hue = -1.0f;
        m_saturation = 0.0f;
        return;
    }
    const float range = max - min;
    m_saturation = range / max;
    // The smallest channel names the third of the circle opposite it: without red the hue lies in
    // 2..4, without green in 4..6, without blue in 0..2. Pure red has g as its minimum and gives 5
    // + 1 = 6, not 0.
    if (r == min)
        m_hue = 3.0f - (g - b) / range;
    else if (g == min)
        m_hue = 5.0f - (b - r) / range;
    else
        m_hue = 1.0f - (r - g) / range;
}

void HsvColor::ToRgb(float& r, float& g, float& b) const
{
    if (!HasHue()) {
        r = g = b = m_value;
        return;
    }
    const int sector = static_cast<int>(std::floor(m_hue));
    float f = m_hue - static_cast<float>(sector);
    // In even sectors the middle channel rises with the hue, in odd ones it falls; the flip lets
    // one formula for q serve both. Hue 1.25 at full saturation and value gives f = 0.25, q = 0.75
    // and the colour (0.75, 1, 0).
    if (sector % 2 == 0) f = 1.0f - f;
    const float v = m_value;
    const float p = v * (1.0f - m_saturation);
    const float q = v * (1.0f - m_saturation * f);
    switch (sector) {
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = q; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = q; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: r = v; g = q; b = p; break; // 0 and 6
    }
}

uint32_t HsvColor::ToArgb() const
{
    float r, g, b;
    ToRgb(r, g, b);
    return toByte(m_alpha) << 24 | toByte(r) << 16 | toByte(g) << 8 | toByte(b);
}

float HsvColor::HueDistance(const HsvColor& other) const
{
    if (!HasHue() || !other.HasHue()) return 3.0f;
    float d = std::fabs(m_hue - other.m_hue);
    // Takes the shorter way round: hues 0.5 and 5.5 differ by 5, so their distance is 1.
    if (d > 3.0f) d = 6.0f - d;
    return d;
}

// A grey turned this way gets a hue from -1 + delta, but its saturation of 0 keeps the channels
// equal.
float HsvColor::RotateHue(float delta)
{
    // The same as adding or taking 6 until the hue lies in [0, 6), without looping on huge deltas.
    return SetHue(m_hue + delta);
}

float HsvColor::SetHue(float h)
{
    m_hue = std::fmod(h, 6.0f);
    // fmod keeps the sign of h, so -1 stays -1 and becomes 5 here.
    if (m_hue < 0.0f) m_hue += 6.0f;
    if (m_hue >= 6.0f) m_hue = 0.0f; // a tiny negative remainder rounds up to 6
    return m_hue;
}
