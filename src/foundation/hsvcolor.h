#pragma once
// A colour as hue, saturation and value, so that a rider's colour can be turned around the colour
// circle and colours compared by hue. Hue runs 0..6, one unit per sixth of the circle (0 and 6 red,
// 2 green, 4 blue), -1 for a grey; saturation, value and alpha 0..1. Packed colours are ARGB words
// (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7).

#include <cstdint>

class HsvColor {
public:
    HsvColor() = default;
    explicit HsvColor(uint32_t argb) { SetArgb(argb); }

    void SetArgb(uint32_t argb);
    void SetArgbOpaque(uint32_t argb); // ignores the packed alpha: alpha 1
    void SetRgb(float r, float g, float b, float alpha);
    void ToRgb(float& r, float& g, float& b) const;
    uint32_t ToArgb() const;

    bool HasHue() const { return m_hue >= 0.0f && m_hue <= 6.0f; }
    float HueDistance(const HsvColor& other) const; // 0..3 around the circle; 3 with a grey
    float RotateHue(float delta);                   // the new hue, in [0, 6)
    float SetHue(float h);                          // h modulo 6, in [0, 6)

    float Hue() const { return m_hue; }
    float Saturation() const { return m_saturation; }
    float Value() const { return m_value; }
    float Alpha() const { return m_alpha; }
    void SetValue(float value) { m_value = value; }

private:
    float m_hue = -1.0f;
    float m_saturation = 0.0f;
    float m_value = 0.0f;
    float m_alpha = 0.0f;
};
