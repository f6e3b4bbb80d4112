#pragma once
// The program's screens without the program: every service a state sees, over fakes a test steers
// and reads. The clock is fake, the scene has no device (the screens' logic runs, nothing is
// drawn), trainer 1 is a bare rider whose keypad byte the test sets, and the state machine notes
// every switch and holds every state it was given until the test ends, as the program holds a
// state until its tick is over.

#include "app/appservices.h"
#include "app/appstate.h"
#include "app/pelora.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "ride/riders.h"
#include "scene/camera.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace screentest {

struct FakeTrainers : TrainerSlots {
    std::unique_ptr<ridertest::TestRider> rider; // trainer 1, when there is one
    int updates = 0;

    KadrixBase* Trainer(int slot) const override { return slot == 0 ? rider.get() : nullptr; }
    void UpdateTrainers(uint32_t, bool) override { ++updates; }
    void HoldTrainers(bool) override {}
    bool TrainersHeld() const override { return false; }
    void DeleteTrainers() override { rider.reset(); }
    bool Probing() const override { return false; }

    // Trainer 1's keypad byte as its decoder would read it (a trainer is made when there is none).
    void setKeys(uint8_t keys)
    {
        if (!rider) {
            rider = std::make_unique<ridertest::TestRider>(true);
        }
        rider->dec().m_Keys = keys;
    }
};

struct FakePreferences : AppPreferences {
    DisplayPrefs prefs;
    std::vector<LandscapeEntry> landscapes;

    DisplayPrefs& Prefs() override { return prefs; }
    void LoadDisplayPrefs() override {}
    void SaveDisplayPrefs() override {}
    const std::vector<LandscapeEntry>& Landscapes() const override { return landscapes; }
    LandscapeEntry* FindLandscape(const char*) override { return nullptr; }
    int LandscapeIndex(const char*) override { return 0; }
    LandscapeEntry* LandscapeAt(int) override { return nullptr; }
    void NextLandscape() override {}
    void PrevLandscape() override {}
};

// The fader as the application keeps it: outside the node lists, level 0 opaque black.
struct FakeScreen : AppScreen {
    explicit FakeScreen(SceneContext& scene) : fader(scene, 0.0f, 0.0f, 640.0f, 480.0f)
    {
        fader.SetRenderGroup(6);
        fader.SetStartColor(0xFF000000u);
        fader.SetEndColor(0x00000000u);
        fader.SetLevel(0.0f);
        fader.FadeTo(1.0f, 0.0f);
        fader.Hide();
    }
    SolidBackdrop fader;
    Camera camera, sceneCamera;

    SolidBackdrop& Fader() override { return fader; }
    Camera& DefaultCamera() override { return camera; }
    Camera& SceneCamera() override { return sceneCamera; }
    void SetDefaultRenderStates() override {}
    bool BeginFrame() override { return false; }
    bool EndFrame() override { return false; }
    void DrawCursor() override {}
    bool PumpMessages() override { return false; }
    uint32_t TimerCount() const override { return 0; }
    bool IsFullScreen() const override { return false; }
    void OpenMusic(bool) override {}
    void DockPanel(DockedPanel*) override {}
    void LayoutWindows() override {}
};

// A state that only stands for itself (the editor, a ride).
struct NamedState : AppState {
    NamedState(AppServices& app, std::string n) : AppState(app), name(std::move(n)) {}
    std::string name;
};

struct FakeStates : StateMachine {
    std::vector<std::string> journal; // "SetState <name>", "SetNextState <name>", "StartRace"
    std::vector<std::unique_ptr<AppState, RefRelease>> held;
    AppState* current = nullptr;
    AppState* queued = nullptr;
    NamedState* editor = nullptr; // the program's editor, when it has one
    std::function<bool()> startRace = [] { return false; };

    static std::string nameOf(AppState* state)
    {
        if (auto* named = dynamic_cast<NamedState*>(state)) {
            return named->name;
        }
        return state ? typeid(*state).name() : "null";
    }
    AppState* hold(AppState* state)
    {
        if (state) {
            state->AddRef();
            held.emplace_back(state);
        }
        return state;
    }
    bool SetState(AppState* state) override
    {
        journal.push_back("SetState " + nameOf(state));
        current = hold(state);
        queued = nullptr;
        return state != nullptr;
    }
    bool SetNextState(AppState* state) override
    {
        journal.push_back("SetNextState " + nameOf(state));
        queued = hold(state);
        return true;
    }
    AppState* Editor() override { return editor; }
    bool StartRace() override
    {
        journal.push_back("StartRace");
        return startRace();
    }
};

// A start folder with its Courses and Rider Performance folders, the fake clock, silent boxes and
// every service of the screens.
class ScreenTest : public ::testing::Test {
public:
    ScreenTest()
    {
        setProgramFolders();
        course.course = std::make_unique<_Course>(false);
    }
    void SetUp() override { boxes.install(); }
    ~ScreenTest() override
    {
        // The states go before the services they hold on to.
        states.held.clear();
        editorRef.reset();
    }

    // The program's editor is a plain state here.
    void haveEditor()
    {
        editorRef.reset(new NamedState(services, "editor"));
        states.editor = static_cast<NamedState*>(editorRef.get());
    }
    // A left click at (x, y) in 640 x 480 units, for the next tick.
    void click(int x, int y)
    {
        input.m_LeftClick = input.m_LeftDown = true;
        input.m_LeftDownPos = {x, y};
    }
    // One state tick after `ms` of the clock, as the application runs it: the fader moves, the
    // state updates, the clicks are cleared.
    void tick(AppState& state, uint32_t ms)
    {
        clock.advance(ms);
        frameClock.m_FrameMs = int32_t(ms);
        frameClock.m_FrameSec = float(ms) / 1000.0f;
        frameClock.m_FrameTime = clock.nowMs();
        screen.fader.FrameMove(int32_t(ms));
        state.update();
        input.m_LeftClick = input.m_RightClick = false;
    }
    // Starts a state the application's way: the creator's reference goes to the state machine.
    template <typename S, typename... Args>
    S* make(Args&&... args)
    {
        S* state = new S(services, std::forward<Args>(args)...);
        states.SetState(state);
        state->Release();
        states.journal.clear();
        return state;
    }

    testsupport::TempDir dir;
    platform::sys::FakeClock clock{100000};
    platform::sys::ScopedClock scopedClock{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    SceneContext scene;
    FrameInput input;
    FrameClock frameClock;
    DisplaySwitches switches;
    FakeTrainers trainers;
    FakePreferences prefs;
    FakeScreen screen{scene};
    FakeStates states;
    CourseSession course;
    AppServices services{input, frameClock, switches, trainers, prefs, screen, states, scene, course};
    std::unique_ptr<AppState, RefRelease> editorRef;
};

} // namespace screentest
