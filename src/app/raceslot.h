#pragma once
// One rider of a ride: the rider object whose values are shown and recorded, its animated figure
// on the road, where it is (distances, lane, heading), its laps and its finish. The ride keeps two
// (slot 0: the first trainer or the demo rider; slot 1: the opponent). The race states of a ride
// live here too, since the slots' placement and the ride screen read them.
//
// Distances are metres along the course, lanes metres sideways from the road's middle (positive
// to the road's side vector), times milliseconds of race time. GUI thread only.

#include "platform/gfx/vector.h"
#include "scene/rider.h"

#include <cstdint>
#include <memory>
#include <vector>

class KadrixBase;

// The states of a race, in the order a race goes through them.
enum RaceState : int {
    RACE_WAITING = 0, // the riders stand at the start, waiting for the start key
    RACE_COUNT_3 = 1, // countdown image "3" flying
    RACE_COUNT_2 = 2, // "2"
    RACE_COUNT_1 = 3, // "1"; its end starts the race
    RACE_RUNNING = 4,
    RACE_PAUSED = 5,
    RACE_OVER = 6, // every rider with a figure has passed the finish
};

// A rectangle of the 640 x 480 screen.
struct ScreenRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// What a figure reads of its rider object (height, weight, colour, pacer).
class RiderFigureAdapter : public RiderFigureSource {
public:
    KadrixBase* rider = nullptr;
    float GetHeight() const override;
    float GetWeight() const override;
    uint32_t GetColor() const override;
    bool IsPacer() const override;
};

struct RiderSlot {
    using Vector3 = platform::gfx::Vector3;

    // Lanes: the two lanes of the road, the default lane of slot 0 and of slot 1.
    static constexpr float kLaneOffset = 0.78f;
    static constexpr float kDefaultLane0 = -0.78f;
    static constexpr float kDefaultLane1 = 0.7f;
    // Lap times are kept for this many laps beyond the capacity.
    static constexpr int kLapSpare = 4;

    RiderSlot() = default;
    RiderSlot(const RiderSlot&) = delete;
    RiderSlot& operator=(const RiderSlot&) = delete;

    // Slot index 0 or 1: the rider number, side sign and default lane of that slot.
    void Init(int index);
    // The lane a slot starts a race in.
    float DefaultLane() const { return m_Number == 1 ? kDefaultLane0 : kDefaultLane1; }
    float DefaultSideSign() const { return m_Number == 1 ? -1.0f : 1.0f; }

    // Lap times for a race of `laps` laps (1 for an open course): all zero, room for laps + 4.
    void InitLaps(int laps);
    // The time of lap `index` (from 1). An index at or past the capacity first grows the array so
    // that the index lies well inside it (capacity index + 8), keeping the times stored so far; a
    // negative index is refused (false).
    bool SetLapTime(int index, int ms);
    int LapTime(int index) const;
    int LapCapacity() const { return m_LapCapacity; }
    // The array the race log reads (entries 1 .. lap count).
    int* LapTimes() { return m_LapTimes.data(); }
    size_t LapTimesSize() const { return m_LapTimes.size(); }

    bool m_NamedCopySaved = false;
    int m_Number = 1;
    bool m_InUse = false;
    std::unique_ptr<Rider> m_Figure;
    RiderFigureAdapter m_FigureSource;
    KadrixBase* m_Rider = nullptr; // not owned
    float m_PrevDistance = 0.0f;
    float m_Distance = 0.0f;

    // Placement on the road (RidePlacement).
    Vector3 m_Position;                  // road point 1.8 m behind the rider's distance
    Vector3 m_SideVector{1.0f, 0.0f, 0.0f};
    float m_Heading = 0.0f;
    float m_Bend = 0.0f;
    float m_Wind = 0.0f;                 // km/h, 0 while the wind is off
    float m_Grade = 0.0f;                // percent, handed to the rider
    Vector3 m_Facing{0.0f, 0.0f, 1.0f};  // unit vector from the figure point to the rider's point
    float m_HeadingChange = 0.0f;
    float m_EyeHeight = 0.0f;
    float m_Lane = kDefaultLane0;
    float m_TargetLane = kDefaultLane0;
    float m_LaneError = 0.0f;
    float m_LateralSpeed = 0.0f;
    float m_SideSign = -1.0f;
    float m_Draft = 0.0f;                // 1 inside the drafting zone, then the draft wind (km/h)
    float m_Movement = 0.0f;
    float m_Lean = 0.0f;                 // the figure's rotation, radians
    float m_CameraFrom = 0.0f;
    float m_CameraTo = 0.0f;
    int m_View = 0;                      // 0 the 3D view, 1 Torqline bars, 2 Torqline polar
    ScreenRect m_PanelRect;
    bool m_Show3D = true;
    float m_PanelAlpha = 1.0f;

    // Times.
    int m_FinishTime = 0;
    int m_LastLapTime = 0;
    int m_LapStart = 0;
    int m_Lap = 0;

private:
    std::vector<int> m_LapTimes = std::vector<int>(kLapSpare + 1, 0);
    int m_LapCapacity = 1;
};
