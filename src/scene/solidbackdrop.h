#pragma once
// A screen-space rectangle whose four corner colours blend between a level-0 set and a level-1
// set by a level that moves toward a target at a set rate. The application's fader is one
// full-screen layer in render group 6 (level 0 opaque black, level 1 clear); the title screen
// uses another with four corner colours.
//
// Corners: 0 at (x0, y0), 1 at (x1, y0), 2 at (x0, y1), 3 at (x1, y1), in 640 x 480 units.

#include "scene/d3dbase.h"

#include <array>
#include <cstdint>

class SolidBackdrop : public D3DBase {
public:
    struct Colour {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 0.0f;
    };

    // Full screen; level-0 corners opaque black, level-1 corners clear; level 0, target 1, rate
    // 1 per second; render group 0; hidden.
    explicit SolidBackdrop(SceneContext& scene);
    SolidBackdrop(SceneContext& scene, float x0, float y0, float x1, float y1);

    void SetRect(float x0, float y0, float x1, float y1);
    void SetStartColor(uint32_t argb);
    void SetStartColorF(float r, float g, float b, float a);
    void SetStartCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    void SetEndColor(uint32_t argb);
    void SetEndColorF(float r, float g, float b, float a);
    void SetEndCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    // Jumps to the level (held to 0..1): level and target both.
    void SetLevel(float level);
    // Moves toward the target (held to 0..1); over `seconds` when positive, else at the rate
    // already set.
    void FadeTo(float target, float seconds);

    float GetLevel() const { return m_Level; }
    float GetTarget() const { return m_Target; }
    float GetRate() const { return m_Rate; }
    // The four corner colours packed as ARGB at the current level.
    std::array<uint32_t, 4> CornerColors() const;

    Result RestoreDeviceObjects() override;
    Result InvalidateDeviceObjects() override;
    Result FrameMove(int32_t elapsedMs) override;
    // Draws the quad, unless it is at rest and all four corners are transparent black.
    Result Render() override;

private:
    void PlaceVertices();

    ScreenVertex m_Vertices[4];
    Colour m_StartColors[4];
    Colour m_EndColors[4];
    float m_Level = 0.0f;
    float m_Target = 1.0f;
    float m_Rate = 1.0f;
    float m_Rect[4] = {0.0f, 0.0f, 640.0f, 480.0f};
};
