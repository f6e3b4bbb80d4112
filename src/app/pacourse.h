#pragma once
// The ride (PACourse): the application state of one race on the course. It binds the trainers and
// the chosen opponent (a second trainer, a constant-watts or delayed pacer, or the replay of the
// performance stored with the course) to two rider slots, runs the race through its countdown,
// pause and end, keeps the race clock, moves every rider along the course with laps and the
// finish, places the figures on the road with the cameras behind them (RidePlacement) and draws
// the ride screen: the 3D view in one or two viewports, the names, clocks, lap times, the data bar
// (ridebar.h), the profile strip and the messages.
//
// The race:
//   RACE_WAITING  -start key->  RACE_COUNT_3 -> RACE_COUNT_2 -> RACE_COUNT_1 (each image flies for
//   about a second)  ->  RACE_RUNNING  <-pause key->  RACE_PAUSED;  RACE_RUNNING -every figure past
//   the finish->  RACE_OVER;  reset key: back to RACE_WAITING from running, paused or over, or back
//   to the course editor while waiting or counting down.
// While waiting or counting no rider moves (each tick puts them back at the start); while paused
// the trainers are still polled with the frozen race time and nothing moves. The logic runs on the
// application's state ticks (at most every 33 ms), the drawing on its render ticks (30 ms).
//
// The keyboard, the handlebar keypads and the race script speak one set of ride commands
// (ridecommand.h). The keypads' decoders only queue their events; the tick takes them, the
// script's event and the key after every rider's update (HandleKeys, pacourse_hooks.cpp), and
// each command ends in the operations below (StartCountdown, ToggleStartFrom, Pause, Resume,
// ResetRace, ResetOrLeave) or the saving, SavePerformance and SaveOnLeave with their questions
// (pacourse_save.cpp).
//
// Options come from "pac.ini" section "options" (and "df.ini" for the drag-factor mode); the ride
// writes its log to "pac.log". Its state is its own: the screen's neighbours and the tests read
// the race through View() (a RaceView) and a few const accessors, and change it only through the
// operations above, the keys, the keypads and the script. GUI thread only.

#include "app/appstate.h"
#include "app/racescript.h"
#include "app/ridecommand.h"
#include "app/racereport.h"
#include "app/raceslot.h"
#include "app/ridebar.h"
#include "app/rideplacement.h"
#include "foundation/filters.h"
#include "ride/riderhooks.h"
#include "scene/rider.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class Formula;
struct KeypadEvent;
class HQFont;
class Ini;
class KadDelayPacer;
class KadDemo;
class KadPacer;
class KadPerf;
class KadrixBase;
class Landscape;
class Logger;
class Profile;
class RiderData;
class Sprite;
class Tex;
class _Course;

// The options of "pac.ini" section "options".
struct RideOptions {
    bool firstPerson = false;
    int debugType = 0;
    bool trainingPeaks = false;
    float wattsFactor[2] = {1.0f, 1.0f};
    bool runScript = false;
    bool heartrateBeep = false;
    std::string scriptName = "tarvish.script";
    bool showDemoMode = true;
    bool hideTimer = false;
    float camx = 0.0f, camy = 0.0f, camz = 0.0f;
    float dz = 40.0f;
    float lookAtY = 0.0f;
    // Drafting on: the live switch (F6, shift + keypad 1) as well as the option read and written back.
    bool drafting = true;
    bool saveDialog = true;
    // The drag-factor mode ("df.ini" section "options", "drag factor"): the keypad steps the drag
    // factor while waiting and the data bar shows it.
    bool dragFactorMode = false;
    ReportOptions report; // "print report dialog", "report title", the logos, ...
};

// A watts factor outside 0.5 .. 1.2 is taken as 1.0.
float heldWattsFactor(float factor);

// The race as the screen's neighbours and the tests read it: a copy of the race facts of one
// moment. The rider pointers point into the ride's two slots and stay valid while the ride lives.
struct RaceView {
    RaceState state = RACE_WAITING;
    int raceTime = 0; // RaceTime(false)
    uint32_t raceStart = 0, finishTime = 0, pausedTime = 0;
    float raceLength = 0.0f, lapLength = 0.0f;
    int laps = 1;
    const RiderSlot* slots = nullptr; // the two slots
    const RiderSlot* leader = nullptr;
    const RiderSlot* follower = nullptr;
    const RiderSlot* winner = nullptr; // the leader when the first rider finished; null before
    float lead = 0.0f, finishMargin = -1.0f;
    int activeCount = 0, realCount = 0, finishedCount = 0, figureCount = 0;
    bool startFromOn = false, racingPerformance = false;
};

class PACourse : public AppState {
public:
    // The countdown images of ".\Data\three21.tga".
    enum CountdownImage { IMAGE_3 = 0, IMAGE_2, IMAGE_1, IMAGE_GO };
    static constexpr const char* kCountdownTexture = ".\\Data\\three21.tga";
    static constexpr float kMipBias = -0.5f;
    static constexpr float kFarPlane = 300.0f;
    static constexpr uint32_t kOrange = 0xFFFF7000u;
    static constexpr uint32_t kYellow = 0xFFFFFF00u;
    // Drawing order of the profile markers swaps this often.
    static constexpr uint32_t kMarkerSwapMs = 500;

    // Setup: reads the options, makes the display objects and the opponents.
    explicit PACourse(AppServices& app);
    // Teardown: writes the options back and frees what the construction made.
    ~PACourse() override;

    // ---- The state's slots.
    // The course is a closed loop or has a finish.
    bool Init() override;
    // Binds the riders, loads and builds the scenery, lays out the screen and resets the race.
    // A course of no length, a scenery that cannot be read or a rider that reports itself invalid
    // is told in a box and the ride leaves for the course editor at once (false, the empty state,
    // only while the program has no editor).
    bool Enter() override;
    // The riders on real ergometers take their trainers in Enter.
    bool TakesTrainers() const override { return true; }
    // The fade-out when the ride is left.
    static constexpr float kLeaveSeconds = 0.5f;
    // Hides the course and lets the saving of an unfinished race ask its questions; safe twice.
    void Left() override;
    int update() override;
    int Render() override;
    long msgproc(const platform::window::Message& message) override;

    // ---- Riders.
    // Binds slot `index` (0 or 1) to the rider with the profile's look; false when the rider
    // reports itself invalid (the slot stays empty) or the index is out of range.
    bool SetupRider(int index, KadrixBase* rider, RiderData* profile);
    void ClearRiderSlot(int index);
    // Race time in ms: 0 before the start, frozen while paused, the finish time once over (any
    // state: the time since the start).
    int RaceTime(bool anyState) const;

    // ---- Race operations (the keys, the keypad and the script call them).
    // RACE_WAITING: the countdown starts.
    void StartCountdown();
    // During the countdown: the course's "Start from" distance on or off.
    void ToggleStartFrom();
    // RACE_RUNNING: the clock and the riders stop; RACE_PAUSED: they go on, the pause not counted.
    void Pause();
    void Resume();
    // Back to RACE_WAITING: the race so far is saved (unless the user cancels a question), laps
    // closed, riders at the start. Refused (and logged) during the countdown.
    void ResetRace();
    // From running, paused or over: ResetRace. Otherwise back to the course editor with the last
    // course (or the last performance) as the current file. True.
    bool ResetOrLeave();

    // ---- The ride screen (pacourse_render.cpp).
    // Picks the data bar's font and places its fields, the 3D area above it and the viewports.
    bool LayoutDataBar();
    // Draws a race time right-aligned to x (the hundredths smaller) or a lap time from x; returns
    // the main text's left edge, or the lap text's right end. Nothing while the timer is hidden.
    float DrawTimer(float x, float y, int ms, uint32_t colour, int lap, bool leftAligned);
    // One rider's row values as the bar shows them.
    ridebar::RowValues BarValues(int slot) const;

    // "Change Names": the riders' names as the user types them.
    void ChangeNames();

    // ---- Saving and the report (pacourse_save.cpp).
    // "Save Report?" on rider 1's source (with "print report dialog" on); yes writes the reports.
    void AskReport();
    // The local calendar time that names the copies and the reports comes from this clock when one
    // is set (tests fix it), else from the system's.
    void SetNameClock(std::function<std::tm()> clock) { m_LocalNow = std::move(clock); }

    // ---- What the ride's neighbours and the tests read.
    // The race of this moment.
    RaceView View() const;
    const RidePlacement& Placement() const { return m_Place; }
    const RideOptions& Options() const { return m_Options; }
    const ridebar::Layout& Bar() const { return m_Bar; }
    // The data bar's top edge (the 3D view ends there or at the profile strip) and its font.
    float BarTop() const { return m_BarTop; }
    const HQFont* BarFont() const { return m_BarFont.get(); }
    const Sprite& Countdown() const { return *m_Countdown; }
    const Profile* ProfileStrip() const { return m_Profile.get(); }
    // The fader level a resume returns to: 1, or 0.8 once the race-over display dimmed the screen.
    float DimLevel() const { return m_DimLevel; }
    // A question box or dialog of the ride is open: the ticks and renders return at once.
    bool Busy() const { return m_Busy; }
    // The saving has run for this race (at its end or at a reset); a named copy was saved at a reset.
    bool SaveDone() const { return m_SaveDone; }
    bool NamedCopyDone() const { return m_NamedCopyDone; }
    // The switches and messages of the keys.
    bool DemoActive() const { return m_DemoActive; }
    bool WindOn() const { return m_WindOn; }
    int DebugPage() const { return m_DebugPage; }
    uint32_t DraftMsgUntil() const { return m_DraftMsgUntil; }
    uint32_t WindMsgUntil() const { return m_WindMsgUntil; }
    // The keypads: key 4 held on rider id's keypad, the previous keypad call's code, and the
    // pacer power's repeat (+1 up, -1 down, 0 none) with its interval.
    bool ShiftHeld(int riderId) const { return riderId >= 0 && riderId < 2 && m_ShiftHeld[riderId]; }
    int LastKeypadCode() const { return m_LastKeypadCode; }
    int RepeatDir() const { return m_RepeatDir; }
    uint32_t RepeatInterval() const { return m_RepeatInterval; }
    // The race script's events still to play and their counts; the frame time of the last
    // scripted reset (0: none this race).
    const RaceScript& Script() const { return m_Script; }
    int SecondsLeft() const { return m_SecondsLeft; }
    int MetresLeft() const { return m_MetresLeft; }
    uint32_t ScriptResetTime() const { return m_ScriptResetTime; }
    // The opponents the ride made: the pacer and the demo rider.
    KadPacer* Pacer() const { return m_Pacer.get(); }
    KadDemo* Demo() const { return m_Demo.get(); }

private:
    // Every slot in use at the start distance (the course's "Start from" while it is switched on).
    void PlaceRidersAtStart();
    int ActiveRiderCount() const;
    // The figure sheet a rider shows: the profile's own image when it names a sheet of Data, a
    // blue jersey for simulated riders, else by gender.
    static std::string FigureSheet(KadrixBase* rider, const RiderData* profile);

    // ---- The countdown billboard.
    void SetCountdownImage(CountdownImage image);
    // Moves the billboard on by the frame's time; true once it has flown past the camera.
    bool CountdownStepDone();

    // The Torqline panels of a slot in a rectangle: the title and the figures below the plot
    // (returns the panel font's size, with the plot's top and bottom), the bars of the 72
    // segments, or the polar plot of the pedal stroke.
    float DrawTorqlineText(int slot, float& top, float& bottom, float x0, float y0, float x1, float y1, float alpha,
                           bool withTitle);
    void DrawTorqlineBars(int slot, float x0, float y0, float x1, float y1, float alpha);
    void DrawTorqlinePolar(int slot, float x0, float y0, float x1, float y1, float alpha, uint32_t curveColour);

    // ---- The commands of a tick (pacourse_hooks.cpp).
    // The keypads' events, the script's event and the keyboard's key of this tick, in that order,
    // each applied as it is taken; false after a reset or a leave request (the tick stops there,
    // and what came after it is not applied).
    bool HandleKeys();
    // One keypad event of rider id 0 or 1 (nothing when its slot holds no rider).
    bool ApplyKeypad(const KeypadEvent& event);
    bool Apply(const RideCommand& command);
    // The trainer's keypad is read by this ride as rider id's; taken away again (rider id -1).
    void BindKeypad(int id, KadrixBase* trainer);
    void ReleaseKeypads();
    // A packet without a new key: the bike's hold shift (not while shift is held) and the pacer
    // power's repeat.
    void KeypadPacket(int riderId);
    // Key 3 (up) or 6 let go: the repeat ends and a gear key the bike holds is let go.
    void ReleaseGear(int riderId, bool up);
    // The pacer power's key repeat: true once the interval since the last step has passed; the
    // next interval is 0.6 of it (rounded half up), at least 30 ms.
    bool KeyRepeatReady();
    // The script's key of this tick (0 for none).
    int RunScript();
    // The views of slot 0 in turn (S, F2, F4 and the script's "f2"); the views of one rider's
    // keypad, up (key 2) and down (key 5).
    void CycleView();
    void ViewUp(int riderId);
    void ViewDown(int riderId);
    // The demo rider into slot 0 in place of the trainer, or the trainer back.
    void ToggleDemo();

    // The race-end and reset saving; true when the user cancelled (the reset does not happen).
    bool SavePerformance();
    // The saving of an unfinished race when the state is replaced.
    void SaveOnLeave();
    // One HTML report per real-trainer rider (with "print report dialog" on).
    void PrintReport();
    // The local calendar time that names the copies and the reports.
    std::tm NameTime() const;

    // Rider id's drag factor one hundredth up or down (0.43 .. 1.20), or its gear.
    void StepDragFactor(int riderId, bool up);
    void StepGear(int riderId, bool up);
    // The pacer's power of slot 1 one step up or down; nothing when slot 1 holds no rider.
    void AdjustOpponent(bool up);
    // The opponent is a second trainer.
    bool TwoTrainers();
    void SetViewports();

    // Enter's failure: the box (unless one has told already), then away to the editor (or the
    // empty state while the program has none).
    bool FailEnter(const char* text, bool showBox = true);
    void ReadOptions();
    void WriteOptions();
    // The opponent of the preferences into slot 1.
    bool SetupOpponent();
    void EnterRunning();
    void UpdatePaused();
    // Leader and follower: with two riders the one further along leads; level riders and a lone
    // rider give slot 0 for both.
    void ChooseLeader();
    // Step 5 of the tick for one slot.
    void UpdateSlot(int index, uint32_t raceTime);
    void PauseSources(bool pause);
    // The music of the ride (the CD): opened, playing all tracks looped, paused at once.
    void PrepareMusic();
    // Render's parts.
    void RenderScene(Camera& camera, int slotIndex);
    void DrawTimers(bool& allFinished);
    void DrawNames();
    void DrawDataBar();
    void DrawMarkers();
    void DrawDebug();

    // ---- State.
    std::function<std::tm()> m_LocalNow; // the names' clock; empty: the system's
    _Course& m_Course;
    std::unique_ptr<Logger> m_Log;
    std::unique_ptr<Ini> m_Ini; // "pac.ini"
    RideOptions m_Options;

    RaceState m_RaceState = RACE_WAITING;
    uint32_t m_RaceStart = 0;
    uint32_t m_FinishTime = 0;
    uint32_t m_PausedTime = 0;
    float m_RaceLength = 0.0f;
    float m_LapLength = 0.0f;
    int m_Laps = 1;

    RiderSlot m_Slots[2];
    RiderSlot* m_Leader = &m_Slots[0];
    RiderSlot* m_Follower = &m_Slots[0];
    RiderSlot* m_Winner = nullptr;
    float m_Lead = 0.0f;
    float m_FinishMargin = -1.0f;
    int m_ActiveCount = 0;
    int m_RealCount = 0;
    int m_FinishedCount = 0;
    int m_FigureCount = 0;

    bool m_StartFromOn = false;
    bool m_RacingPerformance = false;
    bool m_CrsGradeMode = false;
    bool m_FadeInPending = false;
    bool m_Busy = false;
    bool m_NamedCopyDone = false;
    bool m_SaveDone = false;
    bool m_DemoActive = false;
    bool m_WindOn = true;
    bool m_OpponentMachine = false; // a pacer drives slot 1
    bool m_EnterFailed = false;     // Enter could not set the ride up; it is leaving
    uint32_t m_DraftMsgUntil = 0;
    uint32_t m_WindMsgUntil = 0;
    uint32_t m_ScriptResetTime = 0; // frame time of the last scripted reset; 0: none this race

    // ---- keys, keypad and script
    bool m_KeypadBound[2] = {false, false}; // the ride reads that trainer's keypad
    bool m_ShiftHeld[2] = {false, false};   // keypad key 4 held on that rider's keypad
    int m_LastKeypadCode = 0;             // the previous keypad call's code (either rider)
    int m_RepeatDir = 0;                  // the pacer power repeat: +1 up, -1 down, 0 none
    uint32_t m_RepeatLast = 0;            // ms clock of the last step
    uint32_t m_RepeatInterval = 1000;     // ms until the next step
    // The script's events still to play (the metres events are kept, never played), with their
    // counts. The camera log's switch and line count are the placement's (m_Place).
    RaceScript m_Script;
    int m_SecondsLeft = 0;
    int m_MetresLeft = 0;

    std::unique_ptr<Formula> m_Formula[2];
    std::unique_ptr<KadDemo> m_Demo;
    std::unique_ptr<KadPacer> m_Pacer;
    std::unique_ptr<KadDelayPacer> m_DelayPacer;
    std::unique_ptr<KadPerf> m_PerfRider;

    RidePlacement m_Place;

    // Display objects.
    std::unique_ptr<Landscape> m_Landscape;
    std::unique_ptr<Sprite> m_Countdown;
    Tex* m_CountdownTex = nullptr;
    float m_CountdownColour[2] = {1.0f, 0.0f}; // red and green of the image flying
    std::unique_ptr<Profile> m_Profile;
    std::unique_ptr<HQFont> m_BigFont;   // 25, names, clocks, "Race Over", "PAUSED"
    std::unique_ptr<HQFont> m_LapFont;   // 16, lap times
    std::unique_ptr<HQFont> m_PanelFont; // 18, Torqline panels
    std::unique_ptr<HQFont> m_BarFont;   // the data bar's, made by the layout
    std::unique_ptr<HQFont> m_DragFont;  // the drag-factor texts' (drag-factor mode only)
    RiderFigureLook m_Look;
    ridebar::Layout m_Bar;
    float m_BarTop = 480.0f; // the data bar's top edge (the 3D view ends there or at the profile strip)
    float m_DimLevel = 1.0f;
    int m_DebugPage = 0;
    // The display scale of the Torqline panels: 1 / slot 0's stroke analyser's bar scale.
    float m_TorqlineScale = 0.1f;

    // The demo rider reads the application's clicks through this.
    FrameClicks m_Clicks;
    bool m_AllFinished = false;
};
