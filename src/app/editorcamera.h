#pragma once
// The course editor's camera: it orbits a look-at point that follows the end of the course (or,
// in the overview, the centre of the whole course) and is steered with the on-screen camera knob,
// a square in the picture's bottom right corner cut into nine regions. Held, a region turns,
// tilts or zooms the view, zooming faster the longer it is held; the three corner regions act
// once per press (information panel, overview, profile strip). Moves of the look-at point and
// into and out of the overview are eased.
//
// Pure logic over the frame times it is given: no device, no clock of its own. GUI thread only.

#include "platform/gfx/vector.h"
#include "scene/camera.h"

#include <cstdint>

class EditorCamera {
public:
    using Vector3 = platform::gfx::Vector3;

    enum Region {
        REGION_YAW_LEFT = 0,
        REGION_PITCH_UP = 1,
        REGION_YAW_RIGHT = 2,
        REGION_PITCH_DOWN = 3,
        REGION_ZOOM_IN = 4,
        REGION_ZOOM_OUT = 5,
        REGION_INFO = 6,
        REGION_OVERVIEW = 7,
        REGION_PROFILE = 8,
        REGION_COUNT = 9,
        REGION_NONE = -1,
    };
    // A region as fractions of the knob's square: left, top, right, bottom (right and bottom
    // exclusive).
    struct Fractions {
        float x0, y0, x1, y1;
    };
    static constexpr Fractions kRegions[REGION_COUNT] = {
        {0.0f, 0.25f, 0.25f, 0.75f},  {0.25f, 0.0f, 0.75f, 0.25f}, {0.75f, 0.25f, 1.0f, 0.75f},
        {0.25f, 0.75f, 0.75f, 1.0f},  {0.25f, 0.25f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, 0.75f},
        {0.0f, 0.0f, 0.25f, 0.25f},   {0.75f, 0.0f, 1.0f, 0.25f},  {0.75f, 0.75f, 1.0f, 1.0f},
    };

    static constexpr float kYawRate = 1.5707964f;    // radians per second
    static constexpr float kPitchRate = 0.7853982f;  // radians per second
    static constexpr float kMinPitch = 0.08727f;     // 5 degrees
    static constexpr float kMaxPitch = 1.55334f;     // 89 degrees
    static constexpr float kZoomRate = 200.0f;       // units per second at speed 1
    static constexpr float kMinDistance = 30.0f;
    static constexpr float kMaxDistance = 10000.0f;
    static constexpr float kMaxKnobSpeed = 20.0f;
    static constexpr float kOverviewSeconds = 1.5f;  // into and out of the overview
    static constexpr float kStartYaw = 0.5235988f;   // pi / 6
    static constexpr float kStartPitch = 0.7853982f; // pi / 4
    static constexpr float kStartDistance = 300.0f;

    // What one tick of the knob did.
    struct KnobTick {
        int region = REGION_NONE;  // the region held this tick
        int toggled = REGION_NONE; // REGION_INFO, REGION_OVERVIEW or REGION_PROFILE on the first tick of its press
        bool outside = false;      // the button is held, but not over a region
    };

    // Yaw pi/6, pitch pi/4, distance 300; the camera's lens: near 0.1, far 400000, the whole
    // 640 x 480 screen.
    EditorCamera();

    // Where the knob's square lies, in 640 x 480 units.
    void SetKnobRect(float x0, float y0, float x1, float y1);
    float KnobX0() const { return m_KnobX0; }
    float KnobY0() const { return m_KnobY0; }
    float KnobX1() const { return m_KnobX1; }
    float KnobY1() const { return m_KnobY1; }
    // The first region holding the point (640 x 480 units); in the overview only the three corner
    // regions count. REGION_NONE when none does.
    int RegionAt(float x, float y) const;

    // One tick of the knob with the left button held at (x, y), or not held. A region held on
    // the tick before speeds zooming up by the tick's seconds (to at most 20); another region
    // starts again at speed 1. Turning and tilting run while a region is held, the corner regions
    // act on the first tick of a press (the overview is switched here; the caller acts on the
    // other two).
    KnobTick Knob(bool held, float x, float y, uint32_t frameTime, float frameSec);

    // Starts a new visit: the look-at point at `from`, moving to `target` over a second.
    void Restart(const Vector3& from, const Vector3& target);
    // One tick of the view: the look-at point follows the centre of the course's box (overview)
    // or the end of the last leg, eased over a second from where it was when the target changed;
    // the overview blend moves by the tick's share of 1.5 s; the eye orbits the look-at point
    // at the blended yaw, pitch and distance (the overview looks straight down from a distance
    // that frames the box).
    void Move(const Vector3& courseMin, const Vector3& courseMax, const Vector3& lastLegEnd, float frameSec);

    void SetOverview(bool on) { m_Overview = on; }
    bool Overview() const { return m_Overview; }
    float OverviewBlend() const { return m_OverviewBlend; }
    float Yaw() const { return m_Yaw; }
    float Pitch() const { return m_Pitch; }
    float Distance() const { return m_Distance; }
    float KnobSpeed() const { return m_KnobSpeed; }
    int HeldRegion() const { return m_KnobAction; }
    uint32_t KnobPressTime() const { return m_KnobPressTime; }
    const Vector3& LookAtPoint() const { return m_LookAt; }
    const Vector3& Target() const { return m_Target; }
    // The distance from which the whole box is seen (the larger of its half width and half depth).
    float OverviewDistance(const Vector3& courseMin, const Vector3& courseMax) const;
    Camera& GetCamera() { return m_Camera; }

private:
    Camera m_Camera;
    float m_KnobX0 = 0.0f, m_KnobY0 = 0.0f, m_KnobX1 = 640.0f, m_KnobY1 = 430.0f;
    int m_KnobAction = REGION_NONE;
    uint32_t m_KnobPressTime = 0;
    float m_KnobSpeed = 1.0f;
    bool m_Overview = false;
    float m_OverviewBlend = 0.0f;
    Vector3 m_LookAt{};
    float m_Yaw = kStartYaw;
    float m_Pitch = kStartPitch;
    float m_Distance = kStartDistance;
    Vector3 m_From{};
    Vector3 m_Target{};
    float m_Blend = 0.0f;
    float m_BlendRate = 1.0f;
};
