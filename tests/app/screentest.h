#pragma once
// The intro's and the title's tests: the application's services without the application
// (support/fakeapp.h), whose state machine here also notes every switch by name and answers a
// ride as the test says, trainer 1 a bare rider whose keypad byte the test sets, and a start
// folder with its Courses and Rider Performance folders.

#include "app/appstate.h"
#include "app/pelora.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/riders.h"
#include "support/fakeapp.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace screentest {

class ScreenApp : public testsupport::FakeApp {
public:
    std::vector<std::string> journal; // "SetState <name>", "SetNextState <name>", "StartRace"
    std::function<bool()> startRace = [] { return false; };

    std::string nameOf(AppState* state) const
    {
        if (!state) {
            return "null";
        }
        return state == editor.get() ? "editor" : typeid(*state).name();
    }
    bool SetState(AppState* state) override
    {
        journal.push_back("SetState " + nameOf(state));
        return FakeApp::SetState(state);
    }
    bool SetNextState(AppState* state) override
    {
        journal.push_back("SetNextState " + nameOf(state));
        return FakeApp::SetNextState(state);
    }
    bool StartRace() override
    {
        journal.push_back("StartRace");
        return startRace();
    }
};

class ScreenTest : public ::testing::Test {
public:
    ScreenTest()
    {
        setProgramFolders();
        platform::sys::makeDirectory(dir.file("Courses"));
        platform::sys::makeDirectory(dir.file("Rider Performance"));
    }
    void SetUp() override { boxes.install(); }

    // Trainer 1's keypad byte as its decoder would read it (a trainer is made when there is none).
    void setKeys(uint8_t keys)
    {
        if (!rider) {
            rider = std::make_unique<ridertest::TestRider>(true);
            app->trainers[0] = rider.get();
        }
        rider->dec().m_Keys = keys;
    }
    // A left click at (x, y) in 640 x 480 units, for the next tick.
    void click(int x, int y)
    {
        app->input.m_LeftClick = app->input.m_LeftDown = true;
        app->input.m_LeftDownPos = {x, y};
    }
    void tick(AppState& state, uint32_t ms) { app->Tick(state, int(ms)); }
    // Starts a state the application's way: the creator's reference goes to the state machine.
    template <typename S, typename... Args>
    S* make(Args&&... args)
    {
        S* state = new S(app->services, std::forward<Args>(args)...);
        app->SetState(state);
        state->Release();
        app->journal.clear();
        return state;
    }
    // The states go (the program lets go of them).
    void endProgram() { app.reset(); }

    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    std::unique_ptr<ridertest::TestRider> rider; // outlives the application's slots
    std::unique_ptr<ScreenApp> app = std::make_unique<ScreenApp>();
};

} // namespace screentest
