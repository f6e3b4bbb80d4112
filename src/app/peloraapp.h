#pragma once
// The one application object. It owns the program's window and its message loop, the tick
// scheduler that paces the program (a frame tick every 10 ms for the logic, a render tick every
// 30 ms for the drawing), the routing of window messages, the input fields the states poll, the
// state machine of PeloraApp::State objects, the two trainers of the real ergometers, the list
// of landscapes, the display preferences, the UI font, the fade layer, the cameras and the
// rendering context. All of it runs on the GUI thread.
//
// The states read the input members directly and clear the keys themselves: m_LastKey and
// m_KeyPressed, the one-shot clicks m_LeftClick and m_RightClick (cleared after each state
// update), the positions (640x480 units), m_FrameTime (the ride clock), m_FrameMs.

#include "app/displayprefs.h"
#include "foundation/ref.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image.h"
#include "platform/window/message.h"
#include "platform/window/tickscheduler.h"
#include "platform/window/window.h"
#include "ride/riderhooks.h"
#include "scene/camera.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HQFont;
class Ini;
class KadrixBase;
class Logger;
class SolidBackdrop;
class Tex;
class _Course;

namespace platform::gfx {
class GlContext;
}
namespace platform::window {
class MessageLoop;
}
namespace platform::ui {
class ImGuiHost;
class ImGuiMessageBoxes;
class MessageBoxService;
} // namespace platform::ui

// Results of the application's operations: 0 success, negative failure.
inline constexpr long kEFail = int32_t(0x80004005);
inline constexpr long kENotImpl = int32_t(0x80004001);

// Commands (the accelerator table: Esc gives CMD_EXIT, Delete CMD_UNDO_LEG).
inline constexpr int CMD_EXIT = 40006;
inline constexpr int CMD_UNDO_LEG = 1119;

struct LandscapeEntry {
    char name[64] = {};                                   // a sub-folder of Data
    std::shared_ptr<platform::gfx::Image> preview;        // its Race.bmp
};

struct AppPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct AppMargins {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class PeloraApp : private platform::window::MessageHandler {
public:
    class State;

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
    virtual bool SetState(State* state);
    virtual bool SetNextState(State* state);
    // Common window procedure (every message the main and draw handlers pass on).
    virtual long msgproc(const platform::window::Message& message);

    // Runs the message loop until the quit request; returns its code.
    int Run();
    // One round of Run without waiting: every waiting message, with the accelerator table.
    // True when the quit request is pending.
    bool ProcessMessages();
    // Every waiting message without the accelerator table; true (leaving it pending) at the quit
    // request, false when the queue is empty.
    bool PumpMessages();

    long OnFrameTick();
    long OnRenderTick();
    void LayoutWindows();
    void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
    const char* CourseName();
    void UpdateTrainers(uint32_t raceTimeMs, bool paused);

    LandscapeEntry* FindLandscape(const char* name);
    int LandscapeIndex(const char* name);
    LandscapeEntry* LandscapeAt(int index);
    void NextLandscape();
    void PrevLandscape();
    const std::vector<LandscapeEntry>& Landscapes() const { return m_Landscapes; }

    void LoadDisplayPrefs();
    void SaveDisplayPrefs();

    // Rendering context.
    long Initialize3DEnvironment();
    void Cleanup3DEnvironment();
    void SetDefaultRenderStates();
    bool BeginFrame();
    bool EndFrame();
    void DrawCursor();
    void BeginGdiDialog();
    void EndGdiDialog();
    long SetFullScreen(bool on);

    // The message loop and the window (tests and the program's own modal loops).
    platform::window::MessageLoop& Loop() { return *m_Loop; }
    platform::window::Window* GetWindow() { return m_Window.get(); }
    platform::window::TickScheduler& Scheduler() { return m_Scheduler; }
    platform::gfx::Device* GetDevice() { return m_Device.get(); }
    platform::ui::ImGuiHost* GetUiHost() { return m_UiHost.get(); }
    uint32_t TimerCount() const { return m_Scheduler.timerCount(); }
    // The one-shot clicks as the riders read them (the demo rider is steered with them).
    RiderClicks* Clicks() { return &m_Clicks; }

    // --- members the states and other parts read ------------------------------------------

    char m_Server[32] = {};
    int32_t m_FpsTime = 0;
    Ini* m_Ini = nullptr;
    Logger* m_Log = nullptr;
    int32_t m_Fps = 0;
    int32_t m_FrameCount = 0;
    bool m_HoldTrainers = false;
    const char* m_Title = kTitle;

    std::unique_ptr<platform::gfx::GlContext> m_GlContext;
    std::unique_ptr<platform::gfx::Device> m_Device; // the rendering context; null when none
    platform::gfx::StateBlockHandle m_StateBlock = 0;

    bool m_Recreate = false;
    bool m_Relayout = false;
    bool m_Active = false;
    bool m_Ready = false;
    platform::window::Area m_WindowRect;
    platform::window::Area m_ClientRect;
    int32_t m_SkipRenders = 0;
    int32_t m_Width = 640;
    int32_t m_Height = 480;

    State* m_State = nullptr;
    State* m_NextState = nullptr;
    State* m_EmptyState = nullptr;
    int32_t m_StateTicks = 0;

    uint32_t m_LastUpdate = 0;
    uint32_t m_FrameTime = 0;
    int32_t m_FrameMs = 0;
    float m_FrameSec = 0.0f;
    KadrixBase* m_kt[2] = {nullptr, nullptr};
    Camera m_Camera;

    bool m_LeftClick = false;
    bool m_LeftDown = false;
    AppPoint m_LeftDownPos, m_LeftUpPos;
    bool m_RightClick = false;
    bool m_RightDown = false;
    AppPoint m_RightDownPos, m_RightUpPos;

    bool m_FullScreen = false;
    bool m_FullScreenAllowed = true;
    bool m_FullScreenWish = false;
    Tex* m_CursorTex = nullptr;
    SolidBackdrop* m_Fader = nullptr;
    char m_CourseFile[260] = {};
    Camera m_SceneCamera;
    DisplayPrefs m_Prefs;
    AppMargins m_Margins;
    std::vector<LandscapeEntry> m_Landscapes;
    bool m_GdiClipperSet = false;
    bool m_KeyPressed = false;
    int32_t m_LastKey = 0;
    HQFont* m_Font = nullptr;
    bool m_Quitting = false;
    int32_t m_LastRenderCount = 0;
    bool m_Unthrottled = false;
    char m_CourseName[256] = {};

private:
    void handleMessage(const platform::window::Message& message) override;
    // Takes down whatever exists, in order; the destructor's work and a failed construction's.
    void teardown();
    long mainmsgproc(const platform::window::Message& message);
    long drawmsgproc(const platform::window::Message& message);
    // The accelerator table: Esc -> CMD_EXIT, Delete -> CMD_UNDO_LEG.
    bool translateAccelerator(platform::window::Message& message);
    void closeMainWindow();
    void takeOverProbeResults();
    void keepTrainers();
    void deleteTrainers();
    void loadLandscapes();
    long present();

    platform::window::TickScheduler m_Scheduler;
    std::unique_ptr<platform::window::Window> m_Window;
    std::unique_ptr<platform::window::MessageLoop> m_Loop;
    std::unique_ptr<platform::ui::ImGuiHost> m_UiHost;
    std::unique_ptr<platform::ui::ImGuiMessageBoxes> m_Boxes;
    platform::ui::MessageBoxService* m_PreviousBoxes = nullptr;
    bool m_TearingDown = false;
    bool m_WindowedStart = false;
    int32_t m_FailedPorts[2] = {0, 0}; // ports whose trainer did not open; tried again once changed

    // What the riders read of the application: its clicks and the race-log preference.
    struct ClicksView : RiderClicks {
        const PeloraApp* app;
        explicit ClicksView(const PeloraApp* a) : app(a) {}
        bool LeftClicked() const override { return app->m_LeftClick; }
        bool RightClicked() const override { return app->m_RightClick; }
    } m_Clicks{this};
    struct PrefsView : RiderPrefs {
        const PeloraApp* app;
        explicit PrefsView(const PeloraApp* a) : app(a) {}
        bool WriteCsv() const override { return app->m_Prefs.Write_CSV; }
    } m_RiderPrefs{this};
};

// A screen of the program: intro, title, editor, ride, or the empty fallback that shows
// "NO STATE!". Reference counted: the application holds one reference for the current state,
// one for the queued state and a permanent one for the empty state.
class PeloraApp::State : public Ref {
public:
    // Takes a new owner id (which becomes current, so the render nodes the derived constructor
    // makes carry it).
    explicit State(PeloraApp* app);
    ~State() override;

    // Whether the state can run; false means it is not switched to.
    virtual bool Init();
    // Starts the fade-in; the base returns false.
    virtual bool Enter();
    // Starts the fade-out; true.
    virtual bool BeginLeave();
    // The fade-out has finished (the fader is at level 0 or below).
    virtual bool IsLeft();
    // The last chance to tidy up; called twice on a switch after a fade, so safe to repeat.
    virtual void Left();
    virtual int update();
    // The "NO STATE!" screen.
    virtual int Render();
    // Offered every window message; non-zero when handled.
    virtual long msgproc(const platform::window::Message& message);
    virtual int AfterEnter();

    // The leave sequence of the frame tick in one step: BeginLeave once, then Left and true once
    // IsLeft holds.
    bool StepLeave();

    PeloraApp* m_App;
    bool m_Leaving = false;
    bool m_RideToggle = false;
    int32_t m_RideValue = -1;
    int32_t m_Id;
};

// The application; set at the start of its constructor.
extern PeloraApp* g_app;
// The one course, made by the application.
extern _Course* g_course;
