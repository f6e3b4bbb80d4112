#pragma once
// What the program's screens see of the application: a few small services instead of the
// application object's fields. A state, a dialog or a screen part takes the services it needs
// (usually the whole AppServices bundle, through its constructor); tests give it the same
// services over their own fakes.
//
//   FrameInput      the keys and mouse buttons the window procedure recorded
//   FrameClicks     its one-shot clicks as the riders read them
//   FrameClock      the times of the state ticks (the ride clock)
//   DisplaySwitches full screen and the render throttle, which the states set
//   TrainerSlots    the two real-ergometer riders the application keeps
//   AppPreferences  the display preferences and the landscapes
//   AppScreen       the fader, the cameras, frames drawn outside the ticks, the modal pump, the
//                   docked panel, the render throttle after a switch, the CD player
//   StateMachine    switching screens, the editor, starting a ride
//   SceneContext    the scene's device, lists, fonts and textures
//   CourseSession   the one course and the file it belongs to
//
// GUI thread only.

#include "app/displayprefs.h"
#include "platform/gfx/image.h"
#include "ride/riderhooks.h"

#include <cstdint>
#include <memory>
#include <vector>

class AppState;
class CDAudio;
class Camera;
class KadrixBase;
class SceneContext;
class SolidBackdrop;
class _Course;

struct AppPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The input of the frame. The window procedure records every key (F12 aside) and mouse button,
// positions in 640 x 480 units; the states read the key and clear it themselves; the application
// clears the one-shot clicks after each state tick.
struct FrameInput {
    bool m_KeyPressed = false; // set with every recorded key
    int32_t m_LastKey = 0;     // virtual-key code of the last key press
    bool m_LeftClick = false;  // one-shot
    bool m_LeftDown = false;   // held
    AppPoint m_LeftDownPos, m_LeftUpPos;
    bool m_RightClick = false;
    bool m_RightDown = false;
    AppPoint m_RightDownPos, m_RightUpPos;

    // The last key, cleared (0 when none).
    int32_t TakeKey()
    {
        const int32_t key = m_LastKey;
        m_LastKey = 0;
        m_KeyPressed = false;
        return key;
    }
};

// The frame's one-shot clicks as the riders read them (the demo rider is steered with them).
struct FrameClicks : RiderClicks {
    explicit FrameClicks(const FrameInput* i) : input(i) {}
    bool LeftClicked() const override { return input->m_LeftClick; }
    bool RightClicked() const override { return input->m_RightClick; }
    const FrameInput* input;
};

// The times of the state ticks.
struct FrameClock {
    uint32_t m_FrameTime = 0; // ms clock at the last state tick; the ride clock
    int32_t m_FrameMs = 0;    // ms between the last two state ticks
    float m_FrameSec = 0.0f;  // m_FrameMs / 1000
    int32_t m_Fps = 0;        // frames drawn in the last second
};

// Switches of the display that the states set and the frame tick follows.
struct DisplaySwitches {
    bool m_FullScreenAllowed = true; // the current state allows full screen (the editor does not)
    bool m_FullScreenWish = false;   // full screen wanted (F12 toggles it)
    bool m_Unthrottled = false;      // draw at every render tick, without the 30 ms gap
};

// The two real-ergometer riders the application keeps, slot 0 and 1.
class TrainerSlots {
public:
    virtual ~TrainerSlots() = default;
    // The rider of the slot; null when that trainer is not open (or the slot is out of range).
    virtual KadrixBase* Trainer(int slot) const = 0;
    // Steps every open trainer to the race time.
    virtual void UpdateTrainers(uint32_t raceTimeMs, bool paused) = 0;
    // While held, no trainer is made (the options flow changes the ports meanwhile).
    virtual void HoldTrainers(bool hold) = 0;
    virtual bool TrainersHeld() const = 0;
    // Closes both trainers; they are made again on a later tick with the ports then in force.
    virtual void DeleteTrainers() = 0;
    // The start-up search for the ergometer is still running (its results are not yet taken
    // over); the port settings must not change meanwhile.
    virtual bool Probing() const = 0;
    // The rider of the slot (0 or 1), made now on the slot's port when it is missing: a ride needs
    // its trainer at once. A trainer whose port does not open is kept all the same, inert (it
    // shows no communication), until the trainers are closed. Null only for a slot out of range.
    virtual KadrixBase* OpenTrainer(int slot) = 0;
};

// A landscape: a sub-folder of Data with its preview.
struct LandscapeEntry {
    char name[64] = {};
    std::shared_ptr<platform::gfx::Image> preview; // its Race.bmp
};

// The display preferences and the landscapes found at start-up.
class AppPreferences {
public:
    virtual ~AppPreferences() = default;
    virtual DisplayPrefs& Prefs() = 0;
    virtual void LoadDisplayPrefs() = 0;
    virtual void SaveDisplayPrefs() = 0;

    virtual const std::vector<LandscapeEntry>& Landscapes() const = 0;
    // The entry of that name (ignoring case); the first entry when none has it; null when there
    // are no landscapes.
    virtual LandscapeEntry* FindLandscape(const char* name) = 0;
    // The index of that entry; 0 when none has the name.
    virtual int LandscapeIndex(const char* name) = 0;
    // Entry i, with i held to the list.
    virtual LandscapeEntry* LandscapeAt(int index) = 0;
    // The preference Landscape becomes the next (after the last: the first) or the previous
    // (before the first: the last) entry.
    virtual void NextLandscape() = 0;
    virtual void PrevLandscape() = 0;
};

// A panel docked at the right edge of the main window (the editor's toolbar). At every layout the
// application asks it how wide it is for the window's client area; that much of the right edge is
// kept free of the picture.
class DockedPanel {
public:
    virtual ~DockedPanel() = default;
    virtual int DockWidth(int clientWidth, int clientHeight) = 0;
};

// The screen as the states use it.
class AppScreen {
public:
    virtual ~AppScreen() = default;
    // The full-screen fade layer: the application advances it, every state draws it last.
    virtual SolidBackdrop& Fader() = 0;
    // The default camera (viewport 0, 0, 640, 480, near 0.1, far 1000) and the ride's scene camera.
    virtual Camera& DefaultCamera() = 0;
    virtual Camera& SceneCamera() = 0;
    virtual void SetDefaultRenderStates() = 0;
    // A frame drawn outside the ticks (progress while a course is built): BeginFrame is false
    // without a context; EndFrame presents it and says whether a message waits.
    virtual bool BeginFrame() = 0;
    virtual bool EndFrame() = 0;
    // The mouse cursor, drawn by the program in full screen.
    virtual void DrawCursor() = 0;
    // Dispatches every waiting message (no accelerators); true, leaving it queued, at the quit
    // request.
    virtual bool PumpMessages() = 0;
    // Milliseconds counted by the program's timer.
    virtual uint32_t TimerCount() const = 0;
    virtual bool IsFullScreen() const = 0;
    // The CD player: opened on the first drive whose disc has tracks, or closed.
    virtual void OpenMusic(bool open) = 0;
    // Docks the panel (null: none) and lays the windows out again.
    virtual void DockPanel(DockedPanel* panel) = 0;
    // Fits the picture into the client area less the docked panel (the picture's size follows at
    // the next frame tick).
    virtual void LayoutWindows() = 0;
    // The next `count` render ticks draw nothing (a count already larger stays).
    virtual void SkipRendersAtLeast(int count) = 0;
    // The CD player of the background music; null when there is none.
    virtual CDAudio* CdAudio() = 0;
};

// Switching between the program's screens.
class StateMachine {
public:
    virtual ~StateMachine() = default;
    // Switches at once: the current state is left and released, a queued state dropped.
    virtual bool SetState(AppState* state) = 0;
    // Queues the state; the switch follows once the current state has faded out.
    virtual bool SetNextState(AppState* state) = 0;
    // The course editor, which lives as long as the application.
    virtual AppState* Editor() = 0;
    // The file name the editor's Save list offers next (its folder is dropped).
    virtual void PresetSaveName(const char* name) = 0;
    // Makes a ride on the current course and queues it when it can run; false when no ride could
    // be made (nothing is queued then).
    virtual bool StartRace() = 0;
};

// The one course of the program and the course or performance file it belongs to.
struct CourseSession {
    static constexpr size_t kFileSize = 260;
    std::unique_ptr<_Course> course;
    char m_CourseFile[kFileSize] = ".\\Courses\\Lastcrs.3dc";

    CourseSession();
    ~CourseSession();
    CourseSession(const CourseSession&) = delete;
    CourseSession& operator=(const CourseSession&) = delete;
};

struct AppServices {
    FrameInput& input;
    FrameClock& clock;
    DisplaySwitches& switches;
    TrainerSlots& trainers;
    AppPreferences& prefs;
    AppScreen& screen;
    StateMachine& states;
    SceneContext& scene;
    CourseSession& course;
};
