#pragma once
// The one application object. It owns the program's window and its message loop, the tick
// scheduler that paces the program (a frame tick every 10 ms for the logic, a render tick every
// 30 ms for the drawing), the routing of window messages, the input of the frame, the state
// machine of the program's screens, the trainer slots, the landscapes and display preferences,
// the scene context with its UI font, the fade layer, the cameras, the rendering context and the
// CD player (whose plays end on a worker and are acted on at the frame tick). All of it runs on
// the GUI thread.
//
// The screens see it only through its services (app/appservices.h), which it implements or owns;
// everything it owns is held by a smart pointer or by value, declared in the order of making, and
// taken down in the reverse order by one teardown (also when construction fails).

#include "app/appservices.h"
#include "app/appstate.h"
#include "app/apptrainers.h"
#include "course/coursehooks.h"
#include "platform/gfx/device.h"
#include "platform/window/message.h"
#include "platform/window/tickscheduler.h"
#include "platform/window/window.h"
#include "ride/riderhooks.h"
#include "scene/camera.h"
#include "scene/scenecontext.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDAudio;
class Ini;
class Logger;
class PAEditor;
class SolidBackdrop;
class Tex;

namespace platform::gfx {
class GlContext;
}
namespace platform::window {
class InputPlayback;
class MessageLoop;
} // namespace platform::window
namespace platform::ui {
class DialogService;
class ImGuiDialogs;
class ImGuiHost;
class ImGuiMessageBoxes;
class ImGuiQuestionBoxes;
class MessageBoxService;
class QuestionBoxScreen;
} // namespace platform::ui

// Results of the application's operations: 0 success, negative failure.
inline constexpr long kEFail = int32_t(0x80004005);
inline constexpr long kENotImpl = int32_t(0x80004001);

// Commands (the accelerator table: Esc gives CMD_EXIT, Delete CMD_UNDO_LEG).
inline constexpr int CMD_EXIT = 40006;
inline constexpr int CMD_UNDO_LEG = 1119;

struct AppMargins {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class PeloraApp : public AppPreferences,
                  public AppScreen,
                  public StateMachine,
                  private platform::window::MessageHandler {
public:
    using State = AppState;

    static constexpr const char* kTitle = "Dynavor 3D Version 1";

    // The words of the command line, ending with a null entry ("window": an 800x600 window
    // instead of a maximised one). Throws a long on failure: 1 after its own box (no landscape),
    // kEFail when Data cannot be listed, or the failure code of the scene or the rendering context.
    explicit PeloraApp(char** args);
    ~PeloraApp() override;
    PeloraApp(const PeloraApp&) = delete;
    PeloraApp& operator=(const PeloraApp&) = delete;

    virtual long OneTimeSceneInit();
    virtual long InitDeviceObjects();
    virtual long RestoreDeviceObjects();
    virtual long FrameMove();
    virtual long Render();
    virtual long InvalidateDeviceObjects();
    virtual long DeleteDeviceObjects();
    virtual long FinalCleanup();
    bool SetState(State* state) override;
    bool SetNextState(State* state) override;
    // The course editor, which lives as long as the application.
    State* Editor() override;
    void PresetSaveName(const char* name) override;
    // A new ride (PACourse) on the course; queued when its Init holds (the course is a closed loop
    // or has a finish), or switched to at once from the empty state. The creator's reference is
    // released either way.
    bool StartRace() override;
    // Rides a course file: it becomes the current file, is read into the course (which gets a
    // finish when it has none) and a ride is started on it. False when the file cannot be read or
    // the ride cannot run. (What the title screen's "ride" does with the most recent file; the
    // end-to-end tests start their rides with it.)
    bool RaceCourseFile(const char* path);
    // Common window procedure (every message the main and draw handlers pass on).
    virtual long msgproc(const platform::window::Message& message);

    // What the screens are given.
    AppServices& Services() { return m_Services; }

    // Runs the message loop until the quit request; returns its code.
    int Run();
    // Test input: plays the script of timed keys, clicks and frame captures (platform/window/
    // playback.h) from the start of the message loop. False, with *error set, when the script
    // cannot be read.
    bool StartPlayback(const std::string& scriptPath, std::string* error);
    // One round of Run without waiting: every waiting message, with the accelerator table.
    // True when the quit request is pending.
    bool ProcessMessages();
    // Every waiting message without the accelerator table; true (leaving it pending) at the quit
    // request, false when the queue is empty.
    bool PumpMessages() override;

    long OnFrameTick();
    // dueCount: the timer count the render tick fell due on (0: not known, the present count).
    long OnRenderTick(uint32_t dueCount = 0);
    // The draw area is the client area less the margins: the docked panel's at the right edge.
    void LayoutWindows() override;
    void DockPanel(DockedPanel* panel) override;
    void OpenMusic(bool open) override;
    void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
    const AppMargins& Margins() const { return m_Margins; }
    // The course's name; null when it has none.
    const char* CourseName();

    // --- AppPreferences ---------------------------------------------------------------------------
    DisplayPrefs& Prefs() override { return m_Prefs; }
    void LoadDisplayPrefs() override;
    void SaveDisplayPrefs() override;
    const std::vector<LandscapeEntry>& Landscapes() const override { return m_Landscapes; }
    LandscapeEntry* FindLandscape(const char* name) override;
    int LandscapeIndex(const char* name) override;
    LandscapeEntry* LandscapeAt(int index) override;
    void NextLandscape() override;
    void PrevLandscape() override;

    // --- AppScreen and the rendering context ------------------------------------------------------
    SolidBackdrop& Fader() override { return *m_Fader; }
    Camera& DefaultCamera() override { return m_Camera; }
    Camera& SceneCamera() override { return m_SceneCamera; }
    void SetDefaultRenderStates() override;
    bool BeginFrame() override;
    bool EndFrame() override;
    void DrawCursor() override;
    uint32_t TimerCount() const override { return m_Scheduler.timerCount(); }
    bool IsFullScreen() const override { return m_FullScreen; }
    void SkipRendersAtLeast(int count) override { m_SkipRenders = std::max(m_SkipRenders, int32_t(count)); }
    long Initialize3DEnvironment();
    void Cleanup3DEnvironment();
    void BeginGdiDialog();
    void EndGdiDialog();
    long SetFullScreen(bool on);

    // --- the parts, for the program's own modal loops and for tests -------------------------------
    platform::window::MessageLoop& Loop() { return *m_Loop; }
    platform::window::Window* GetWindow() { return m_Window.get(); }
    platform::window::TickScheduler& Scheduler() { return m_Scheduler; }
    platform::gfx::Device* GetDevice() { return m_Device.get(); }
    platform::ui::ImGuiHost* GetUiHost() { return m_UiHost.get(); }
    Logger& Log() { return *m_Log; }
    // The one-shot clicks as the riders read them (the demo rider is steered with them).
    RiderClicks* Clicks() { return &m_Clicks; }
    AppTrainers& Trainers() { return *m_Trainers; }
    // The CD player (background music); null before the construction has made it.
    CDAudio* CdAudio() override { return m_CdAudio.get(); }

    State* CurrentState() const { return m_State.get(); }
    State* QueuedState() const { return m_NextState.get(); }
    State* EmptyState() const { return m_EmptyState.get(); }
    PAEditor* GetEditor() const { return m_Editor.get(); }
    // State ticks since the last switch (0: the next tick enters the state).
    int32_t StateTicks() const { return m_StateTicks; }
    int32_t SkipRenders() const { return m_SkipRenders; }
    bool Quitting() const { return m_Quitting; }
    bool Active() const { return m_Active; }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    const char* Server() const { return m_Server; }

private:
    void handleMessage(const platform::window::Message& message) override;
    // Takes down whatever exists, in order; the destructor's work and a failed construction's.
    void teardown();
    long mainmsgproc(const platform::window::Message& message);
    long drawmsgproc(const platform::window::Message& message);
    // The accelerator table: Esc -> CMD_EXIT, Delete -> CMD_UNDO_LEG.
    bool translateAccelerator(platform::window::Message& message);
    // What the main loop does before dispatching: modeless windows and accelerators; true when
    // the message was taken.
    bool filterMessage(platform::window::Message& message);
    void closeMainWindow();
    // Lists the landscapes (folders of Data with a readable Race.bmp); gives a line
    // "\n<path>: <why>" for each preview that is there but cannot be read.
    std::string loadLandscapes();
    long present();
    // The current state takes the trainers at its Enter and the start-up port search is not over.
    bool awaitingPortSearch() const;
    // Where the device shows its frames: the draw area, with the docked panel drawn beside it.
    void applyPresentTarget();
    // Writes the frame just drawn to the capture file the playback asked for, if any (while a
    // panel is docked the present's overlay writes the whole window instead).
    void writePendingCapture();
    void writeCapture(const std::vector<uint32_t>& pixels, int width, int height);

    // --- owned, in the order of making (torn down in the reverse order) --------------------------
    std::unique_ptr<Logger> m_Log; // "pa.log"
    std::unique_ptr<Ini> m_Ini;    // "dynavor.ini"
    platform::window::TickScheduler m_Scheduler;
    FrameInput m_Input;
    FrameClock m_Clock;
    DisplaySwitches m_Switches;
    DisplayPrefs m_Prefs;
    std::vector<LandscapeEntry> m_Landscapes;
    SceneContext m_Scene;
    Camera m_Camera;
    Camera m_SceneCamera;
    std::unique_ptr<State, RefRelease> m_EmptyState;
    std::unique_ptr<platform::window::InputPlayback> m_Playback;
    std::unique_ptr<platform::window::Window> m_Window;
    std::unique_ptr<platform::window::MessageLoop> m_Loop;
    std::unique_ptr<platform::gfx::GlContext> m_GlContext;
    std::unique_ptr<platform::gfx::Device> m_Device; // the rendering context; null when none
    std::unique_ptr<platform::ui::ImGuiHost> m_UiHost;
    std::unique_ptr<platform::ui::ImGuiMessageBoxes> m_Boxes;
    std::unique_ptr<platform::ui::ImGuiDialogs> m_Dialogs;
    std::unique_ptr<platform::ui::ImGuiQuestionBoxes> m_QuestionBoxes;
    std::unique_ptr<SolidBackdrop> m_Fader;
    std::unique_ptr<Tex, RefRelease> m_CursorTex;
    CourseSession m_Course;
    std::unique_ptr<PAEditor, RefRelease> m_Editor;
    std::unique_ptr<State, RefRelease> m_State;
    std::unique_ptr<State, RefRelease> m_NextState;
    std::unique_ptr<AppTrainers> m_Trainers;
    bool m_AwaitNoted = false; // "waiting for the port search" was logged
    std::unique_ptr<CDAudio> m_CdAudio; // made last; goes with the ini file
    AppServices m_Services;

    // --- the rest of the application's state -----------------------------------------------------
    platform::ui::MessageBoxService* m_PreviousBoxes = nullptr;
    platform::ui::DialogService* m_PreviousDialogs = nullptr;
    platform::ui::QuestionBoxScreen* m_PreviousQuestionBoxes = nullptr;
    platform::gfx::StateBlockHandle m_StateBlock = 0;
    char m_Server[32] = {};
    const char* m_Title = kTitle;
    char m_CourseName[256] = {};
    std::string m_PendingCapture;
    int32_t m_FpsTime = 0;
    int32_t m_FrameCount = 0;
    int32_t m_LastRenderCount = 0;
    uint32_t m_LastUpdate = 0;
    int32_t m_StateTicks = 0;
    int32_t m_SkipRenders = 0;
    int32_t m_Width = 640;
    int32_t m_Height = 480;
    platform::window::Area m_WindowRect;
    platform::window::Area m_ClientRect;
    AppMargins m_Margins;
    AppMargins m_SetMargins; // what SetMargins asked for; the layout keeps at least these
    DockedPanel* m_Dock = nullptr;
    bool m_Recreate = false;
    bool m_Relayout = false;
    bool m_Active = false;
    bool m_Ready = false;
    bool m_FullScreen = false;
    bool m_GdiClipperSet = false;
    bool m_Quitting = false;
    bool m_TearingDown = false;
    bool m_FirstPictureNoted = false; // the first screen's first picture was presented
    bool m_WindowedStart = false;
    bool m_InFrameTick = false; // a frame tick is being handled

    // What the riders read of the application: its clicks.
    FrameClicks m_Clicks{&m_Input};
    // What the course reads of the application: the signs preference and frames outside the ticks.
    struct CourseHostView : CourseHost {
        PeloraApp* app;
        explicit CourseHostView(PeloraApp* a) : app(a) {}
        bool DisplaySigns() const override { return app->m_Prefs.Display_Signs; }
        bool BeginFrame() override { return app->BeginFrame(); }
        bool EndFrame() override { return app->EndFrame(); }
    } m_CourseHost{this};
};
