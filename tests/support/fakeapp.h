#pragma once
// The application's services without the application: what a screen of the program (an
// AppState) sees, over plain fields a test sets and reads. No window; the ms clock is a fake one
// that Tick advances. Trainer slots hold whatever riders the test gives them (any rider kind).
// With AttachDevice the scene gets an offscreen OpenGL device of its own (headless: Mesa) and
// Frame draws the state as the application's render tick does.
// Header only: the support library does not link the program's layers.

#include "app/appservices.h"
#include "app/appstate.h"
#include "course/_course.h"
#include "course/coursehooks.h"
#include "foundation/globals.h"
#include "platform/gfx/device.h"
#include "platform/gfx/glcontext.h"
#include "platform/sys/clock.h"
#include "ride/kadrixbase.h"
#include "scene/camera.h"
#include "scene/d3dbase.h"
#include "scene/defaultstates.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "scene/sortedtri.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeApp : public TrainerSlots,
                public AppPreferences,
                public AppScreen,
                public StateMachine,
                public CourseHost {
public:
    FakeApp() : fader(std::make_unique<SolidBackdrop>(scene, 0.0f, 0.0f, 640.0f, 480.0f))
    {
        scene.currentOwnerId = 0;
        fader->SetRenderGroup(6);
        fader->SetStartColor(0xFF000000u);
        fader->SetEndColor(0x00000000u);
        fader->SetLevel(0.0f);
        fader->Hide();
        course.course = std::make_unique<_Course>(false);
        clock.m_FrameTime = platform::sys::nowMs();
    }
    ~FakeApp() override
    {
        states.clear();
        course.course.reset();
        scene.sortedTri.reset();
        fader.reset();
        if (device) {
            D3DBase::InvalidateDeviceObjectsAll(scene);
            D3DBase::DeleteDeviceObjectsAll(scene);
        }
        device.reset();
    }
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    _Course& Course() { return *course.course; }

    // One hidden OpenGL context for the whole program, made on first use (SDL's offscreen driver
    // when none was chosen). It lives until the process ends: closing it would unload the GL
    // driver, whose own allocations would then look leaked.
    static platform::gfx::GlContext* SharedContext()
    {
        static platform::gfx::GlContext* shared = [] {
            ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return platform::gfx::GlContext::create({}).release();
        }();
        return shared;
    }

    // An offscreen device of that size for the scene, the course a node of it; false without
    // OpenGL.
    bool AttachDevice(int width = 640, int height = 480)
    {
        platform::gfx::GlContext* context = SharedContext();
        device = context ? platform::gfx::Device::create(*context, width, height) : nullptr;
        if (!device) {
            return false;
        }
        D3DBase::InitDeviceObjectsAll(scene, device.get());
        scene.sortedTri = std::make_unique<SortedTri>(scene);
        D3DBase::RestoreDeviceObjectsAll(scene);
        scene.uiFont = std::make_unique<HQFont>(scene, "Arial", 15, HQFont::kBold);
        D3DBase::RestorePending(scene);
        const int32_t owner = scene.currentOwnerId;
        scene.currentOwnerId = 0;
        Course().AttachScene(scene, this);
        scene.currentOwnerId = owner;
        return true;
    }

    // One state tick of `ms` milliseconds on the fake clock, as the application's frame tick
    // runs it (the fader moves, the state updates, the one-shot clicks are cleared).
    void Tick(AppState& state, int ms = 33)
    {
        fakeClock.advance(uint32_t(ms));
        clock.m_FrameTime = platform::sys::nowMs();
        clock.m_FrameMs = ms;
        clock.m_FrameSec = float(ms) / 1000.0f;
        fader->FrameMove(ms);
        state.update();
        input.m_LeftClick = input.m_RightClick = false;
    }
    // Ticks for that long.
    void Run(AppState& state, int totalMs, int ms = 33)
    {
        for (int t = 0; t < totalMs; t += ms) {
            Tick(state, ms);
        }
    }
    // One frame drawn as the application's render tick draws it.
    void Frame(AppState& state)
    {
        if (!device) {
            return;
        }
        D3DBase::RestorePending(scene);
        D3DBase::BeginFrame(scene);
        if (scene.sortedTri) {
            scene.sortedTri->Clear();
        }
        state.Render();
    }
    void PressKey(int key)
    {
        input.m_KeyPressed = true;
        input.m_LastKey = key;
    }

    // ---- TrainerSlots
    KadrixBase* Trainer(int slot) const override { return slot == 0 || slot == 1 ? trainers[slot] : nullptr; }
    void UpdateTrainers(uint32_t raceTimeMs, bool paused) override
    {
        ++trainerUpdates;
        lastTrainerTime = raceTimeMs;
        for (KadrixBase* t : trainers) {
            if (t) {
                t->Update(raceTimeMs, paused);
            }
        }
    }
    void HoldTrainers(bool hold) override { held = hold; }
    bool TrainersHeld() const override { return held; }
    void DeleteTrainers() override { trainers[0] = trainers[1] = nullptr; }
    bool Probing() const override { return false; }
    KadrixBase* OpenTrainer(int slot) override { return Trainer(slot); }

    // ---- AppPreferences
    DisplayPrefs& Prefs() override { return prefs; }
    void LoadDisplayPrefs() override {}
    void SaveDisplayPrefs() override {}
    const std::vector<LandscapeEntry>& Landscapes() const override { return landscapes; }
    LandscapeEntry* FindLandscape(const char*) override { return landscapes.empty() ? nullptr : &landscapes[0]; }
    int LandscapeIndex(const char*) override { return 0; }
    LandscapeEntry* LandscapeAt(int) override { return landscapes.empty() ? nullptr : &landscapes[0]; }
    void NextLandscape() override {}
    void PrevLandscape() override {}

    // ---- AppScreen
    SolidBackdrop& Fader() override { return *fader; }
    Camera& DefaultCamera() override { return defaultCamera; }
    Camera& SceneCamera() override { return sceneCamera; }
    void SetDefaultRenderStates() override
    {
        if (device) {
            ApplyDefaultRenderStates(*device);
        }
    }
    bool BeginFrame() override { return false; }
    bool EndFrame() override { return false; }
    void DrawCursor() override {}
    bool PumpMessages() override { return false; }
    uint32_t TimerCount() const override { return platform::sys::nowMs(); }
    bool IsFullScreen() const override { return false; }
    void OpenMusic(bool) override {}
    void DockPanel(DockedPanel* panel) override { docked = panel; }
    void LayoutWindows() override {}
    void SkipRendersAtLeast(int count) override { skipRenders = std::max(skipRenders, count); }
    CDAudio* CdAudio() override { return nullptr; }

    // ---- StateMachine: switches are noted; the queued state is held until the test drops it.
    bool SetState(AppState* state) override
    {
        hold(state);
        current = state;
        return state != nullptr;
    }
    bool SetNextState(AppState* state) override
    {
        hold(state);
        next = state;
        ++nextStateCalls;
        return true;
    }
    AppState* Editor() override { return editor.get(); }
    void PresetSaveName(const char* name) override { presetSaveName = name; }
    bool StartRace() override { return false; }
    // The program gets a course editor (a plain state).
    void MakeEditor() { editor.reset(new AppState(services)); }

    // ---- CourseHost
    bool DisplaySigns() const override { return prefs.Display_Signs; }

    // Made first: everything after reads the fake clock.
    platform::sys::FakeClock fakeClock{100000};
    platform::sys::ScopedClock installedClock{fakeClock};

    FrameInput input;
    FrameClock clock;
    DisplaySwitches switches;
    DisplayPrefs prefs;
    std::vector<LandscapeEntry> landscapes;
    SceneContext scene;
    Camera defaultCamera;
    Camera sceneCamera;
    std::unique_ptr<SolidBackdrop> fader;
    CourseSession course;
    std::unique_ptr<platform::gfx::Device> device;
    std::unique_ptr<AppState, RefRelease> editor;
    KadrixBase* trainers[2] = {nullptr, nullptr};
    bool held = false;
    int trainerUpdates = 0;
    uint32_t lastTrainerTime = 0;
    int skipRenders = 0;
    DockedPanel* docked = nullptr;
    int nextStateCalls = 0;
    std::string presetSaveName; // the last name given to the editor's Save list
    AppState* current = nullptr;
    AppState* next = nullptr;
    AppServices services{input, clock, switches, *this, *this, *this, *this, scene, course};

private:
    void hold(AppState* state)
    {
        if (state) {
            state->AddRef();
            states.emplace_back(state);
        }
    }
    std::vector<std::unique_ptr<AppState, RefRelease>> states;
};

} // namespace testsupport
