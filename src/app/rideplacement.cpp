/*
 * Works out where both riders and the ride cameras stand in a tick. PlaceRider goes first for each
 * slot and stores its road point, side vector, heading change and wind; UpdateLanesAndDraft turns
 * these into lanes, lean, wind and the figure's place, and UpdateCameras aims the views from the
 * same slots. SetViewports sets which slots show 3D, which the split views read. The camera
 * filters carry over between ticks, and the single view shares those of index 0 with the first
 * split view.
 */
#include "app/rideplacement.h"

#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/mathutil.h"
#include "ride/kadrixbase.h"

#include <algorithm>
#include <cmath>

namespace gfx = platform::gfx;
using Vector3 = gfx::Vector3;

RidePlacement::RidePlacement(_Course& course) : m_Course(course)
{
    for (Camera& camera : m_Camera) {
        camera.SetFov(kRideFov);
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
    }
}

void RidePlacement::SetFilterConstants(float camx, float camy, float camz, float lookAtY, float lead)
{
    for (int i = 0; i < 2; ++i) {
        m_EyeX[i].SetK(camx);
        m_EyeY[i].SetK(camy);
        m_EyeZ[i].SetK(camz);
        m_LookAtY[i].SetK(lookAtY);
    }
    m_LeadFilter.SetK(lead);
}

// ---------------------------------------------------------------------------------------------
// The riders on the road

void RidePlacement::PlaceRider(RiderSlot& slot, int index, const Tick& tick)
{
    // Two points are taken: own at the rider's distance and figure 1.8 m behind it. The line
    // between them gives the facing, and the difference of their headings tells how sharply the
    // road bends here.
    CoursePosition own;
    m_Course.PositionAt(slot.m_Distance, index, own);
    CoursePosition figure;
    figure.bend = slot.m_Bend;
    m_Course.PositionAt(slot.m_Distance - kFigureBack, index, figure);
    slot.m_Position = figure.point;
    slot.m_SideVector = figure.side;
    slot.m_Heading = figure.heading;
    slot.m_Bend = figure.bend;
    slot.m_Wind = tick.windOn ? figure.prevWind : 0.0f;

    if (tick.crsGradeMode) {
        // The grade table holds percent already; the replay in slot 1 keeps its recorded grade.
        slot.m_Grade = index == 0 ? m_Course.CrsGradeAt(slot.m_Distance) : (slot.m_Rider ? slot.m_Rider->GetGrade() : 0.0f);
    } else {
        slot.m_Grade = own.grade * 100.0f;
    }

    slot.m_Facing = gfx::normalize(own.point - slot.m_Position);
    slot.m_HeadingChange = angleDiff(own.heading, slot.m_Heading);

    // Before the start the target lane stays as it was. A heading change within 0.01 rad over 1.8
    // m, a curve of about 180 m radius or wider, counts as straight.
    if (tick.state >= RACE_RUNNING) {
        // On a straight each rider keeps its own side; in a bend both aim at the bend's lane.
        if (slot.m_HeadingChange < -0.01f) {
            slot.m_TargetLane = -kLaneOffset;
        } else if (slot.m_HeadingChange > 0.01f) {
            slot.m_TargetLane = kLaneOffset;
        } else {
            slot.m_TargetLane = kLaneOffset * slot.m_SideSign;
        }
    }
}

RidePlacement::Gap RidePlacement::RoadGap(RiderSlot& leader, RiderSlot& follower) const
{
    const float lap = m_Course.GetLength();
    const float difference = leader.m_Distance - follower.m_Distance;
    if (!m_Course.IsClosed() || !(lap > 0.0f)) {
        return {&leader, &follower, difference};
    }
    // The double fmod brings a negative difference into the range 0 to lap as well. With a lap of
    // 1000 m, a leader at 1900 and a follower at 1000 give 900, more than half a lap, so the
    // follower is returned as the one ahead, by 100 m.
    const float around = std::fmod(std::fmod(difference, lap) + lap, lap);
    if (around <= lap / 2.0f) {
        return {&leader, &follower, around};
    }
    return {&follower, &leader, lap - around};
}

// Speeds up toward the target lane, then eases into it. The sideways speed grows by 1/256 of the
// cap m per call until it reaches m; from then on the step is m itself and shrinks with the error.
// At an error of 1.56 m and 16 ms the cap is 0.052 m and the first step from rest about 0.0002 m.
void RidePlacement::MoveLane(RiderSlot& slot, float timeBase)
{
    const float e = slot.m_TargetLane - slot.m_Lane;
    slot.m_LaneError = e;
    slot.m_LateralSpeed += e * timeBase / 122880.0f;
    const float m = e * timeBase / 480.0f;
    float step;
    if (std::fabs(m) <= std::fabs(slot.m_LateralSpeed)) {
        slot.m_LateralSpeed = m;
        step = m;
    } else {
        step = slot.m_LateralSpeed;
    }
    // A rider moves sideways no faster than it rides: a standing rider keeps its lane.
    const float speed = slot.m_Rider ? std::fabs(slot.m_Rider->GetSpeedMs()) : 0.0f;
    step = std::clamp(step, -speed, speed);
    slot.m_Lane += step;
}

void RidePlacement::UpdateLanesAndDraft(RiderSlot (&slots)[2], RiderSlot& leader, RiderSlot& follower,
                                        const Tick& tick)
{
    // Cleared first because a draft of 1 serves below as a mark, replaced by the real wind once
    // the lanes have moved.
    for (RiderSlot& slot : slots) {
        slot.m_Draft = 0.0f;
    }
    const float t = float(tick.frameMs);
    const bool racing = tick.state >= RACE_RUNNING;
    const bool two = &leader != &follower;

    Gap gap{&leader, &follower, 0.0f};
    if (!two) {
        if (racing) {
            MoveLane(leader, t);
        }
    } else {
        gap = RoadGap(leader, follower);
        RiderSlot& ahead = *gap.ahead;
        RiderSlot& behind = *gap.behind;
        const float vA = ahead.m_Rider ? ahead.m_Rider->GetSpeedMs() : 0.0f;
        const float vB = behind.m_Rider ? behind.m_Rider->GetSpeedMs() : 0.0f;
        // Only a faster rider behind can catch up; 10000 stands for never and avoids dividing by
        // zero. A gap of 20 m at 11 against 8 m/s gives 6.7 s, under the 10 s limit.
        const float catchUp = vB > vA ? gap.metres / (vB - vA) : 10000.0f;

        bool split = false;
        if (tick.drafting) {
            if (gap.metres >= kDraftNear && gap.metres <= kDraftFar) {
                // From half as fast again the rider behind passes instead of drafting: behind an 8
                // m/s rider that is 12 m/s. Two standing riders also split, since 0 is not below
                // 0. Beyond kDraftFar the target lanes stay as they were.
                if (vB < 1.5f * vA) {
                    behind.m_TargetLane = ahead.m_TargetLane;
                    behind.m_Draft = 1.0f;
                } else {
                    split = true;
                }
            } else if (gap.metres < kDraftNear) {
                split = true;
            }
        } else {
            split = gap.metres <= kSplitGap || catchUp < kCatchUpSeconds;
        }

        float behindBase = t;
        if (split) {
            // The rider in front keeps its side when more than 0.39 m off the middle; otherwise it
            // goes away from the rider behind. At equal lanes it takes +0.78 and the rider behind
            // -0.78.
            const float half = kLaneOffset / 2.0f;
            bool aheadLeft;
            if (ahead.m_Lane < -half) {
                aheadLeft = true;
            } else if (ahead.m_Lane > half) {
                aheadLeft = false;
            } else {
                aheadLeft = behind.m_Lane > ahead.m_Lane;
            }
            ahead.m_TargetLane = aheadLeft ? -kLaneOffset : kLaneOffset;
            behind.m_TargetLane = -ahead.m_TargetLane;
            for (RiderSlot* s : {&ahead, &behind}) {
                // A rider drifting away from its new lane stops drifting sooner.
                if (s->m_LateralSpeed * (s->m_TargetLane - s->m_Lane) < 0.0f) {
                    s->m_LateralSpeed *= 0.5f;
                }
            }
            if (std::fabs(ahead.m_Lane - behind.m_Lane) < 0.2f) {
                behindBase = 11.03f * t;
            }
        }
        // Measured before either rider moves. It slows the rider behind as the lanes part: at 1.56
        // m apart its time base is divided by 2.56.
        const float apart = std::fabs(ahead.m_Lane - behind.m_Lane);
        if (racing) {
            MoveLane(ahead, t);
        }
        MoveLane(behind, behindBase / (apart + 1.0f));
    }

    const float seconds = t / 1000.0f;
    for (int i = 0; i < 2; ++i) {
        RiderSlot& slot = slots[i];
        if (!slot.m_InUse) {
            continue;
        }
        slot.m_Lane = std::clamp(slot.m_Lane, -kLaneOffset, kLaneOffset);
        // A tick of 0 ms keeps the last movement instead of dividing by zero. From 1 m/s up the
        // value is 1, and riding backwards gives 0.
        if (seconds > 0.0f) {
            slot.m_Movement = std::clamp((slot.m_Distance - slot.m_PrevDistance) / seconds, 0.0f, 1.0f);
        }
        float lean = 0.0f;
        if (racing && slot.m_Rider) {
            // The lean is opposite in sign to the heading change and grows with speed: 0.02 rad at
            // a speed fraction of 0.5 feeds -0.4 rad to the filter, just inside the 25 degree
            // limit.
            lean = float(m_LeanFilter[i].Filter(-slot.m_HeadingChange * 40.0f * slot.m_Rider->GetSpeedFraction()));
        }
        lean = std::clamp(lean, -kMaxLean, kMaxLean);
        slot.m_Lean = approachValue(slot.m_Lean, lean, 0.02f);
        if (slot.m_Rider && !slot.m_Rider->IsPerformance()) {
            slot.m_Rider->SetGrade(slot.m_Grade);
        }
        if (Rider* figure = slot.m_Figure.get()) {
            // Only the figure is shifted by the lane; m_Position stays on the road point, so the
            // split cameras add the lane themselves.
            figure->SetPosition(slot.m_Position + slot.m_SideVector * slot.m_Lane);
            figure->SetRotation(slot.m_Lean);
            slot.m_EyeHeight = figure->GetHeight() * 0.9f;
            figure->SetHeading(slot.m_Heading);
            if (slot.m_Rider) {
                figure->AdvancePedalPhase(slot.m_Rider->GetPedalStep());
            }
        }
    }

    if (two) {
        RiderSlot& behind = *gap.behind;
        // Uses the lanes after the move, so the tailwind comes only within 0.4 m of the other
        // rider's lane. A 6 m gap gives about -8.0 km/h; gaps under 3 m count as 3 m and give
        // -16.1.
        if (tick.drafting && behind.m_Draft != 0.0f && std::fabs(gap.ahead->m_Lane - behind.m_Lane) < 0.4f) {
            behind.m_Draft = -kDraftWind / std::max(gap.metres, 3.0f);
        } else {
            behind.m_Draft = 0.0f;
        }
        for (RiderSlot* s : {gap.behind, gap.ahead}) {
            if (s->m_Rider) {
                s->m_Rider->SetWind(s->m_Wind + s->m_Draft);
            }
        }
    } else {
        // Nobody drafts: every rider feels the course wind alone.
        for (RiderSlot& slot : slots) {
            if (slot.m_InUse && slot.m_Rider) {
                slot.m_Rider->SetWind(slot.m_Wind);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Cameras

void RidePlacement::Smooth(int index, Vector3& eye, Vector3& lookAt)
{
    // An unprimed view only loads its filters and leaves eye and look-at as they are, so it starts
    // in place instead of gliding in. Of the look-at only the height is smoothed.
    if (!m_FiltersPrimed[index]) {
        m_EyeX[index].Set(eye.x);
        m_EyeY[index].Set(eye.y);
        m_EyeZ[index].Set(eye.z);
        m_LookAtY[index].Set(lookAt.y);
        m_FiltersPrimed[index] = true;
        return;
    }
    eye.x = float(m_EyeX[index].Filter(eye.x));
    eye.y = float(m_EyeY[index].Filter(eye.y));
    eye.z = float(m_EyeZ[index].Filter(eye.z));
    lookAt.y = float(m_LookAtY[index].Filter(lookAt.y));
}

void RidePlacement::FirstPerson(const RiderSlot& slot, int /*index*/, Vector3& eye, Vector3& lookAt)
{
    CoursePosition road, ahead;
    m_Course.PositionAt(slot.m_Distance, kCameraCursor, road);
    m_Course.PositionAt(slot.m_Distance + 5.0f, kCameraCursor, ahead);
    eye = slot.m_Position;
    eye.y = road.point.y + kChaseHeight;
    eye.x = road.point.x + slot.m_Lane;
    lookAt = ahead.point + Vector3{0.0f, kChaseHeight, 0.0f};
}

void RidePlacement::UpdateCameras(RiderSlot (&slots)[2], RiderSlot& leader, RiderSlot& follower, int activeCount)
{
    if (m_ViewMode != 0) {
        UpdateCamera(m_Camera[0], slots[0], 0);
        if (slots[1].m_Show3D) {
            UpdateCamera(m_Camera[1], slots[1], 1);
        }
        return;
    }

    Vector3 eye, lookAt;
    if (!m_FirstPerson) {
        // The chase camera frames the rider behind and rises as the lead grows.
        m_CameraHeight = kChaseHeight;
        if (activeCount == 2 && leader.m_Rider && follower.m_Rider) {
            // Once the filter has settled, a lead of 5 m adds 1 m: height 1.75 m and, times 8.6,
            // 15.05 m back. From a lead of 8.75 m on, height and distance stay at 2.5 m and 21.5
            // m.
            m_LeadOffset = float(m_LeadFilter.Filter(
                0.2f * (leader.m_Rider->GetDistanceMetres() - follower.m_Rider->GetDistanceMetres())));
            m_CameraHeight = std::min(kChaseHeight + m_LeadOffset, kMaxCameraHeight);
        }
        m_BackDistance = m_CameraHeight * 8.6f;
        RiderSlot& behind = follower;
        eye = behind.m_Position - behind.m_Facing * m_BackDistance;
        lookAt = behind.m_Position;
        CoursePosition point;
        m_Course.PositionAt(behind.m_Distance - m_BackDistance, kCameraCursor, point);
        m_BehindPoint = point.point;
        behind.m_CameraFrom = behind.m_Distance - m_BackDistance;
        behind.m_CameraTo = behind.m_Distance;
        eye.y = (m_BehindPoint.y + behind.m_Position.y) / 2.0f + m_CameraHeight;
        lookAt.y = behind.m_Position.y + m_CameraHeight;
    } else {
        FirstPerson(slots[0], 0, eye, lookAt);
    }
    Smooth(0, eye, lookAt);
    if (m_CameraLogOn) {
        if (g_appLog) {
            g_appLog->write("%.2f\t%.2f\n", double(eye.y), double(lookAt.y));
        }
        // Counted even when there is no application log, so logging ends after 500 updates either
        // way.
        if (++m_CameraLogLines >= kCameraLogLines) {
            m_CameraLogOn = false;
        }
    }
    m_Eye = eye;
    m_LookAt = lookAt;
    m_Camera[0].LookAt(eye, lookAt);
}

void RidePlacement::UpdateCamera(Camera& camera, RiderSlot& slot, int index)
{
    Vector3 eye, lookAt;
    if (!m_FirstPerson) {
        CoursePosition road;
        m_Course.PositionAt(slot.m_Distance - kSplitBack, kCameraCursor, road);
        slot.m_CameraFrom = slot.m_Distance - kSplitBack;
        slot.m_CameraTo = slot.m_Distance;
        eye = slot.m_Position - slot.m_Facing * kSplitBack;
        eye.y = (road.point.y + slot.m_Position.y) / 2.0f + kChaseHeight;
        lookAt = slot.m_Position + Vector3{0.0f, kChaseHeight, 0.0f};
        // Eye and look-at each move along the side vector of their own road point, so in a bend
        // the camera keeps to the rider's lane.
        eye += road.side * slot.m_Lane;
        lookAt += slot.m_SideVector * slot.m_Lane;
    } else {
        FirstPerson(slot, index, eye, lookAt);
    }
    Smooth(index, eye, lookAt);
    camera.SetFov(kRideFov);
    camera.LookAt(eye, lookAt);
}

void RidePlacement::SetViewports(RiderSlot (&slots)[2], bool twoTrainers)
{
    m_ViewWidth = m_ViewMode == 0 ? 640.0f : 318.0f;
    // Clamped before the cast, because turning a negative float into an unsigned integer is
    // undefined; the height is at least 1 even when bottom is not below top.
    const uint32_t top = uint32_t(std::max(m_ViewTop, 0.0f));
    const uint32_t height = uint32_t(std::max(m_ViewBottom - m_ViewTop, 1.0f));
    m_Camera[0].SetViewport(0, top, uint32_t(m_ViewWidth), height, 0.0f, 1.0f);
    m_Camera[1].SetViewport(322, top, 317, height, 0.0f, 1.0f);
    for (Camera& camera : m_Camera) {
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        camera.SetFov(kRideFov);
    }
    // Both slots are reset to 3D first, so the branches below only have to switch a view off.
    for (RiderSlot& slot : slots) {
        slot.m_PanelAlpha = 1.0f;
        slot.m_Show3D = true;
    }
    if (m_ViewMode == 0) {
        slots[1].m_Show3D = false;
        return;
    }
    if (twoTrainers) {
        for (int i = 0; i < 2; ++i) {
            RiderSlot& slot = slots[i];
            slot.m_PanelRect = {i == 0 ? 8.0f : 328.0f, m_ViewTop + 32.0f, i == 0 ? 312.0f : 632.0f, m_ViewBottom - 40.0f};
            if (slot.m_View != 0) {
                slot.m_Show3D = false;
            }
        }
        return;
    }
    for (RiderSlot& slot : slots) {
        slot.m_PanelRect = {328.0f, m_ViewTop + 8.0f, 632.0f, m_ViewBottom - 8.0f};
    }
    if (slots[0].m_View != 0) {
        // Slot 0's panel takes the right half.
        slots[1].m_Show3D = false;
    }
}

void RidePlacement::PrimeFilters()
{
    for (int i = 0; i < 2; ++i) {
        m_EyeX[i].Set(8.0);
        m_EyeY[i].Set(0.75);
        m_EyeZ[i].Set(-20.0);
        m_LookAtY[i].Set(0.75);
        m_LeanFilter[i].Set(0.0);
    }
}

// There is one kept set, so a second call before RestoreFilters replaces the first. The lead and
// lean filters are not part of it.
void RidePlacement::KeepFilters()
{
    for (int i = 0; i < 2; ++i) {
        m_Kept[i][0] = m_EyeX[i].State();
        m_Kept[i][1] = m_EyeY[i].State();
        m_Kept[i][2] = m_EyeZ[i].State();
        m_Kept[i][3] = m_LookAtY[i].State();
    }
}

// Needs an earlier KeepFilters: m_Kept starts as zeros, which would otherwise become the filter
// states.
void RidePlacement::RestoreFilters()
{
    for (int i = 0; i < 2; ++i) {
        m_EyeX[i].Set(m_Kept[i][0]);
        m_EyeY[i].Set(m_Kept[i][1]);
        m_EyeZ[i].Set(m_Kept[i][2]);
        m_LookAtY[i].Set(m_Kept[i][3]);
    }
}
