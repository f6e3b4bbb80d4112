/*
 * Turns knob presses into yaw, pitch, distance and the overview switch, and from these places the
 * eye. Knob changes the values at once; Move reads them and eases the look-at point and the
 * overview blend, so calling Knob before Move shows a press in the same tick. The user's own yaw,
 * pitch and distance are not altered by the overview, which is why leaving it returns to the
 * earlier view.
 */
#include "app/editorcamera.h"

#include "foundation/mathutil.h"

#include <algorithm>

using platform::gfx::Vector3;

EditorCamera::EditorCamera()
{
    m_Camera.SetViewport(0, 0, 640, 480, 0.0f, 1.0f);
    m_Camera.SetNear(0.1f);
    m_Camera.SetFar(400000.0f);
    m_Camera.BuildProjection();
}

void EditorCamera::SetKnobRect(float x0, float y0, float x1, float y1)
{
    m_KnobX0 = x0;
    m_KnobY0 = y0;
    m_KnobX1 = x1;
    m_KnobY1 = y1;
}

int EditorCamera::RegionAt(float x, float y) const
{
    const float width = m_KnobX1 - m_KnobX0, height = m_KnobY1 - m_KnobY0;
    if (width <= 0.0f || height <= 0.0f) {
        return REGION_NONE;
    }
    const float fx = (x - m_KnobX0) / width, fy = (y - m_KnobY0) / height;
    // Starting at REGION_INFO (6) leaves regions 6 to 8 in the overview, so the corner regions
    // must stay last in the enum. With the default square of 640 x 430, the point (80, 215) gives
    // fx 0.125 and fy 0.5: REGION_YAW_LEFT.
    for (int i = m_Overview ? REGION_INFO : 0; i < REGION_COUNT; ++i) {
        const Fractions& r = kRegions[i];
        if (r.x0 <= fx && fx < r.x1 && r.y0 <= fy && fy < r.y1) {
            return i;
        }
    }
    return REGION_NONE;
}

EditorCamera::KnobTick EditorCamera::Knob(bool held, float x, float y, uint32_t frameTime, float frameSec)
{
    KnobTick tick;
    // Kept before the action is cleared. The early returns leave it cleared, so releasing the
    // button or sliding off the knob ends the press, and coming back counts as a new one.
    const int previous = m_KnobAction;
    m_KnobAction = REGION_NONE;
    if (!held) {
        return tick;
    }
    const int region = RegionAt(x, y);
    if (region == REGION_NONE) {
        tick.outside = true;
        return tick;
    }
    if (region == previous) {
        // Grows by 1 per second: after 3 s the speed is 4 and zooming runs at 800 units per
        // second. The cap of 20 is reached after 19 s.
        m_KnobSpeed = std::min(m_KnobSpeed + frameSec, kMaxKnobSpeed);
    } else {
        m_KnobSpeed = 1.0f;
        m_KnobPressTime = frameTime;
    }
    m_KnobAction = region;
    tick.region = region;
    switch (region) {
    case REGION_YAW_LEFT: m_Yaw = wrapAngle(m_Yaw - kYawRate * frameSec); break;
    case REGION_YAW_RIGHT: m_Yaw = wrapAngle(m_Yaw + kYawRate * frameSec); break;
    case REGION_PITCH_UP: m_Pitch = std::max(m_Pitch - kPitchRate * frameSec, kMinPitch); break;
    case REGION_PITCH_DOWN: m_Pitch = std::min(m_Pitch + kPitchRate * frameSec, kMaxPitch); break;
    case REGION_ZOOM_IN: m_Distance = std::max(m_Distance - kZoomRate * m_KnobSpeed * frameSec, kMinDistance); break;
    case REGION_ZOOM_OUT: m_Distance = std::min(m_Distance + kZoomRate * m_KnobSpeed * frameSec, kMaxDistance); break;
    default:
        if (region != previous) {
            tick.toggled = region;
            if (region == REGION_OVERVIEW) {
                m_Overview = !m_Overview;
            }
        }
        break;
    }
    return tick;
}

void EditorCamera::Restart(const Vector3& from, const Vector3& target)
{
    // Setting the target here as well lets a Move with the same target continue this blend and not
    // start another.
    m_LookAt = m_From = from;
    m_Target = target;
    m_Blend = 0.0f;
    m_BlendRate = 1.0f;
}

float EditorCamera::OverviewDistance(const Vector3& courseMin, const Vector3& courseMax) const
{
    // Seen from above, the course's x extent fills the picture's width and its z extent the
    // height; the larger distance fits both.
    return std::max(m_Camera.DistanceForHalfWidth((courseMax.x - courseMin.x) * 0.5f),
                    m_Camera.DistanceForHalfHeight((courseMax.z - courseMin.z) * 0.5f));
}

void EditorCamera::Move(const Vector3& courseMin, const Vector3& courseMax, const Vector3& lastLegEnd, float frameSec)
{
    const Vector3 target = m_Overview ? (courseMin + courseMax) * 0.5f : lastLegEnd;
    // A new target starts from the point reached so far, so a change in mid-move causes no jump.
    if (!(target == m_Target)) {
        m_From = m_LookAt;
        m_Target = target;
        m_Blend = 0.0f;
        m_BlendRate = 1.0f;
    }
    if (m_Blend < 1.0f) {
        m_Blend += m_BlendRate * frameSec;
    }
    m_LookAt = m_From + (m_Target - m_From) * easeInOut(m_Blend);

    m_OverviewBlend = approachValue(m_OverviewBlend, m_Overview ? 1.0f : 0.0f, frameSec / kOverviewSeconds);
    const float e = easeInOut(m_OverviewBlend);
    m_Camera.GetProjection(); // the lens's spread as the last draw left it
    // Turning from the yaw to no turn about the one vertical axis is the yaw scaled down.
    const float yaw = m_Yaw * (1.0f - e);
    // Halfway, at e = 0.5, a pitch of 45 degrees becomes 67, midway to 89. Stopping short of 90
    // keeps the view direction from becoming vertical.
    const float pitch = m_Pitch + (kMaxPitch - m_Pitch) * e;
    const float distance = m_Distance + (OverviewDistance(courseMin, courseMax) - m_Distance) * e;
    const Vector3 eye = m_LookAt - directionFromYawPitch(yaw, pitch, distance);
    m_Camera.LookAt(eye, m_LookAt);
}
