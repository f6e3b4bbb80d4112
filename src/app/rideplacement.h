#pragma once
// The geometric half of the ride's tick: each rider's figure put on the road at its distance, the
// two riders moved between two lanes so that they share the road, the rider behind drafting in
// the leader's lane (it then feels a tailwind), the figures leaning in bends, and the ride cameras
// (one chase or first-person view, or one view per rider side by side).
//
// Lengths are metres in the course's space, angles radians, times milliseconds. The course is
// asked for the road by distance with a cursor per caller (rider slots 0 and 1, the cameras 2),
// so each query walks on from the leg of the last one. No device is needed: the cameras are
// worked out here and put on the device by whoever draws. GUI thread only.

#include "app/raceslot.h"
#include "foundation/filters.h"
#include "scene/camera.h"

#include <cstdint>

class _Course;

class RidePlacement {
public:
    using Vector3 = platform::gfx::Vector3;

    static constexpr float kLaneOffset = RiderSlot::kLaneOffset; // lanes at -0.78 and +0.78
    static constexpr float kFigureBack = 1.8f;                   // the figure stands this far behind
    static constexpr float kMaxLean = 0.43633232f;               // 25 degrees
    static constexpr float kRideFov = 15.0f;                     // degrees
    // Drafting: the rider behind drafts between 6 and 32 ft behind; without drafting the riders
    // split within 16 ft or when the rider behind would catch up within 10 s.
    static constexpr float kDraftNear = 1.8288f;
    static constexpr float kDraftFar = 9.7536f;
    static constexpr float kSplitGap = 4.8768f;
    static constexpr float kCatchUpSeconds = 10.0f;
    // A drafting rider's tailwind: 30 mph in km/h over the gap, the gap taken as 3 m at least.
    static constexpr float kDraftWind = 48.2803f;
    static constexpr int kCameraCursor = 2;
    static constexpr float kChaseHeight = 0.75f;
    static constexpr float kMaxCameraHeight = 2.5f;
    static constexpr float kSplitBack = 6.5f;
    static constexpr int kCameraLogLines = 500;

    // What a tick tells the placement.
    struct Tick {
        RaceState state = RACE_WAITING;
        int32_t frameMs = 0;
        bool windOn = true;       // the course wind is applied
        bool crsGradeMode = false; // slot 0 rides the grade table of the course file
        bool drafting = true;
    };

    explicit RidePlacement(_Course& course);

    // Filter constants: the eye's x, y, z and the look-at's y of every view, and the lead filter of
    // the chase camera's rise. 0 or less: not smoothed.
    void SetFilterConstants(float camx, float camy, float camz, float lookAtY, float lead);

    // The slot's road point, side vector, heading, bend, wind and grade at its distance, its
    // facing and heading change, and from the start of the race its target lane by the bend.
    void PlaceRider(RiderSlot& slot, int index, const Tick& tick);
    // Lanes, drafting and the wind given to each rider, then every slot in use: lane held to the
    // road, movement, lean, and the figure placed, turned, pedalling. leader and follower are the
    // race's (the same slot with one rider or two level riders).
    void UpdateLanesAndDraft(RiderSlot (&slots)[2], RiderSlot& leader, RiderSlot& follower, const Tick& tick);
    // The cameras of the views shown: one chase or first-person view framing the rider behind, or
    // one view per rider. Not called while paused.
    void UpdateCameras(RiderSlot (&slots)[2], RiderSlot& leader, RiderSlot& follower, int activeCount);
    // One split view's camera for slot `index`.
    void UpdateCamera(Camera& camera, RiderSlot& slot, int index);
    // Viewports of both cameras, the Torqline panels and which slots show a 3D view, from the view
    // mode, the slots' views and the area above the data bar. twoTrainers: the opponent is a
    // second trainer.
    void SetViewports(RiderSlot (&slots)[2], bool twoTrainers);
    // The cameras' filters at their resting values (eye 8, 0.75, -20; look-at 0.75) and the
    // figures upright; the next camera update snaps to its values.
    void PrimeFilters();
    // The next camera update sets the filters to its values instead of smoothing toward them.
    void Reprime() { m_FiltersPrimed[0] = m_FiltersPrimed[1] = false; }
    // A pause keeps the camera filters' states and the resume restores them, so nothing drifts.
    void KeepFilters();
    void RestoreFilters();

    // The road gap between the two riders and which of them is directly in front on the road.
    // Open course: leader ahead, gap = the difference of distances. Closed loop: the shorter way
    // round the lap decides, so a rider about to be lapped is the one in front.
    struct Gap {
        RiderSlot* ahead;
        RiderSlot* behind;
        float metres;
    };
    Gap RoadGap(RiderSlot& leader, RiderSlot& follower) const;

    // The single view's camera state.
    Vector3 m_Eye;
    Vector3 m_LookAt;
    Vector3 m_BehindPoint;
    float m_BackDistance = 0.0f;
    float m_CameraHeight = kChaseHeight;
    float m_LeadOffset = 0.0f;
    int m_ViewMode = 0; // 0 one view, 1 one view per rider
    bool m_FirstPerson = false;
    // The 3D area in 640 x 480 units (the data bar's layout sets top and bottom).
    float m_ViewTop = 0.0f;
    float m_ViewBottom = 480.0f;
    float m_ViewWidth = 640.0f;
    Camera m_Camera[2];
    // The camera log: eye y and look-at y of each tick into the application log, 500 lines.
    bool m_CameraLogOn = false;
    int m_CameraLogLines = 0;

    LPFilter m_LeadFilter;
    LPFilter m_EyeX[2], m_EyeY[2], m_EyeZ[2], m_LookAtY[2];
    LPFilter m_LeanFilter[2]{LPFilter(20), LPFilter(20)};

private:
    // One rider's sideways step toward its target lane over the time base.
    static void MoveLane(RiderSlot& slot, float timeBase);
    // The filters of view `index` applied to the eye and the look-at (set to them when not primed).
    void Smooth(int index, Vector3& eye, Vector3& lookAt);
    // The first-person eye and look-at of a slot.
    void FirstPerson(const RiderSlot& slot, int index, Vector3& eye, Vector3& lookAt);

    _Course& m_Course;
    bool m_FiltersPrimed[2] = {false, false};
    double m_Kept[2][4] = {};
};
