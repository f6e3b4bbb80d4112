#pragma once
// The ride's input as one set of commands. The keyboard, the handlebar keypads and the race script
// each say what they ask of the ride in these terms; the ride takes them once a tick, after every
// rider's update, and applies them in the order they came (PACourse::HandleKeys). Nothing here
// acts: these functions only translate, so every key's meaning is in one table.

#include <cstdint>

struct KeypadEvent;

struct RideCommand {
    enum Kind : uint8_t {
        None,
        // The ride's switches (the keyboard; a few also from the keypad or the script).
        FirstPerson,      // the first-person camera on or off
        StrokeSegments,   // slot 0's stroke segments appended to "tq.txt"
        CameraLog,        // the camera log off, or on from its first line
        Unthrottled,      // the application's frame throttle off or on again
        Demo,             // the demo rider into slot 0, or the trainer back
        SplitView,        // the split views on (two figures) or off
        StartOrStartFrom, // waiting: the countdown (with "Start from" in a performance race); counting: "Start from"
        HideTimer,        // the race clock hidden or shown
        DebugPage,        // the next debug page, after the last none
        DemoModeText,     // "show demo mode" on or off
        Names,            // the names dialog
        PauseOrResume,    // running: pause; paused: resume
        ResetOrLeave,     // the race back to its start, or the ride back to the editor
        CycleView,        // slot 0's views in turn
        Wind,             // the course's wind on or off, with its message
        Overlay,          // the ride screen's debug overlay on or off
        Drafting,         // drafting on or off, with its message
        OpponentPower,    // the pacer's power one step `up` or down (a pacer opponent only)
        StrokeShift,      // slot 0's stroke analyser shift one step `up` or down
        // One rider's handlebar keypad (`rider` 0 or 1).
        KeypadStart,      // key 1: waiting: the countdown; counting: "Start from"; running: pause; paused: resume
        ViewUp,           // key 2: this rider's views up
        ViewDown,         // key 5: this rider's views down
        Gear,             // key 3 or 6: a gear `up` or down, while waiting or running
        ShiftedGear,      // shift with 3 or 6: the drag factor while waiting in drag-factor mode, else the
                          // pacer's power with the key repeat, while waiting or running
        GearReleased,     // 3 or 6 let go: the repeat ends, a held gear key of the bike is let go
        Shift,            // key 4 held (`up`) or let go
        Brake,            // shift with 5: full braking (`up`) until 5 is let go
        Packet,           // a packet without a new key: the bike's hold shift and the power repeat
        // The race script.
        Report,           // "Save Report?"
        ScriptReset,      // running or later: the race reset; before: back to the editor
    };
    Kind kind = None;
    int rider = 0;   // the keypad's rider id
    bool up = false; // the direction of a step, or on / off

    bool operator==(const RideCommand&) const = default;
};

// What a keyboard key (a virtual-key code) asks; None for a key the ride does not take.
RideCommand commandOfKey(int virtualKey);
// What a keypad event asks, given whether that rider's shift (key 4) is held and the code of the
// previous keypad down event (any rider's).
RideCommand commandOfKeypad(const KeypadEvent& event, bool shiftHeld, int lastKeypadCode);
// What a race script key asks (RaceScript::kKeyReport, kKeyReset, kKeyView); None for 0.
RideCommand commandOfScriptKey(int code);
