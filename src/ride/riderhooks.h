#pragma once
// What the riders need from the layers above them. A rider asks the course how long it is and
// whether it is a loop, the demo rider reads the application's one-shot mouse clicks, and the
// race log reads one display preference. Those objects live in the course and application layers,
// which build on this one, so the riders see them through these small interfaces: the course and
// the application implement them and hand them to each rider when it is made.

#include <cstdint>

// The course being ridden.
class RiderCourse {
public:
    virtual ~RiderCourse() = default;

    // The course name; empty when it has none.
    virtual const char* CourseName() const = 0;
    // One lap in metres, and the race: laps x lap.
    virtual float GetLength() const = 0;
    virtual float GetRaceLength() const = 0;
    // The lap count of a closed loop, else 1.
    virtual int GetLaps() const = 0;
    virtual bool IsClosed() const = 0;
    // The end of the last leg, metres from the start line.
    virtual float GetEndDistance() const = 0;
    // The version of the course or performance file the course was read from (0 when none).
    virtual int GetVersion() const = 0;
};

// The application object's mouse clicks, each set for one state tick.
class RiderClicks {
public:
    virtual ~RiderClicks() = default;
    virtual bool LeftClicked() const = 0;
    virtual bool RightClicked() const = 0;
};

// The display preferences the riders read.
class RiderPrefs {
public:
    virtual ~RiderPrefs() = default;
    // Append finished rides to the race log.
    virtual bool WriteCsv() const = 0;
};
