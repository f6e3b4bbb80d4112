// The application object, its frame loop, states and rendering context, driven headless (SDL's
// offscreen driver, Mesa) on a fake clock, in a start folder with the generated media.

#include "app/appfolder.h"
#include "app/autodetect.h"
#include "app/pamovie.h"
#include "app/pelora.h"
#include "app/peloraapp.h"
#include "app/startsound.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/mathutil.h"
#include "mediagen/media/media.h"
#include "platform/audio/cdrom.h"
#include "platform/audio/sound.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/dialog.h"
#include "platform/ui/imgui/dialogview.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/window.h"
#include "ride/decoder.h"
#include "ride/kaddynavor.h"
#include "ride/user.h"
#include "scene/cdaudio.h"
#include "scene/d3dbase.h"
#include "scene/solidbackdrop.h"
#include "support/casename.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::window::Message;
using platform::window::MessageType;
namespace vk = platform::window::vk;
namespace ui = platform::ui;

namespace {

using Journal = std::vector<std::string>;

// A state that notes what is done to it.
struct TestState : PeloraApp::State {
    // The journal is held by reference and written to even from the destructor, so it has to
    // outlive the state. Several states share one journal, which is why each entry carries the
    // state's name, as in "A:Enter".
    TestState(AppServices& app, std::string name, Journal& journal)
        : AppState(app), name(std::move(name)), journal(journal)
    {
    }
    // Runs when the last reference is released, so "deleted" in the journal marks the exact moment
    // the application let go. The note comes before onDestroy, so whatever the callback adds
    // stands after it.
    ~TestState() override
    {
        note("deleted");
        if (onDestroy) {
            onDestroy();
        }
    }
    void note(const std::string& what) { journal.push_back(name + ":" + what); }
    // The base class's result is ignored: the return value comes from the enters flag alone, so a
    // test can make entering fail after the normal work has been done. onEnter runs before the
    // return, while the application is still inside the entering tick.
    bool Enter() override
    {
        note("Enter");
        AppState::Enter();
        if (onEnter) {
            onEnter();
        }
        return enters;
    }
    int AfterEnter() override
    {
        note("AfterEnter");
        return 0;
    }
    bool BeginLeave() override
    {
        note("BeginLeave");
        return AppState::BeginLeave();
    }
    // With neverLeaves set, the state goes on reporting that it has not finished leaving, however
    // far the fade has come.
    bool IsLeft() override { return neverLeaves ? false : AppState::IsLeft(); }
    void Left() override { note("Left"); }
    int update() override
    {
        // The time is taken from the program's clock, which is the fake one here, so the
        // differences between entries are exact tick distances.
        updates.push_back(platform::sys::nowMs());
        if (onUpdate) {
            // The callback comes before the "update" note. A callback that switches states
            // therefore leaves its "Left" entry ahead of "update", and the note after it shows
            // that the object is still alive.
            onUpdate();
        }
        // Off by default, because the tests that compare the whole journal would otherwise depend
        // on how many logic ticks fit into the run.
        if (journalUpdates) {
            note("update");
        }
        return 0;
    }
    int Render() override
    {
        ++renders;
        return AppState::Render();
    }

    std::string name;
    Journal& journal;
    bool enters = true;
    bool neverLeaves = false;
    bool journalUpdates = false;
    std::vector<uint32_t> updates;
    int renders = 0;
    std::function<void()> onDestroy;
    std::function<void()> onUpdate;
    std::function<void()> onEnter;
};

// A render node that counts the sweeps it goes through.
struct CountingNode : D3DBase {
    // The base class gets the scene, and through it the node takes part in the device sweeps. The
    // counters start at 0, so a test can tell a sweep that was skipped from one that ran twice.
    explicit CountingNode(SceneContext& scene) : D3DBase(scene) {}
    int inits = 0, restores = 0, invalidates = 0;
    Result InitDeviceObjects() override
    {
        ++inits;
        return 0;
    }
    Result RestoreDeviceObjects() override
    {
        ++restores;
        return 0;
    }
    Result InvalidateDeviceObjects() override
    {
        ++invalidates;
        return 0;
    }
};

// The members are built in order: the clock first, then the ScopedClock that installs it. The
// application is made later, in start(), so it sees fake time from its first look at the clock.
// Time stands still unless a test advances it.
struct AppTest : apptest::AppInFolder {
    platform::sys::FakeClock clock{10000};
    platform::sys::ScopedClock installed{clock};
    Journal journal;

    // The application made and its ticks running.
    void start(std::vector<std::string> words = {"window"})
    {
        // The scheduler is started here, after the construction, so a test's counts begin at 0
        // when start() returns. The first frame tick falls due on count 10 and the first render
        // tick on count 30.
        AppInFolder::start(std::move(words));
        app->Scheduler().start();
    }

    // The program runs for that many milliseconds of the clock.
    void run(uint32_t ms)
    {
        // The clock moves one millisecond at a time with the messages handled after each step, so
        // every tick is handled on the count it falls due. One big step would pile the ticks up,
        // which some tests do on purpose with clock.advance(). The loop ends early once a quit is
        // requested.
        for (uint32_t i = 0; i < ms && !app->Loop().quitRequested(); ++i) {
            clock.advance(1);
            app->ProcessMessages();
        }
    }

    // A new state made current at once; the creator's reference is given up.
    TestState* switchTo(const std::string& name)
    {
        // The new state starts with the creator's reference, and SetState adds the application's.
        // After Release the application's is the only one left, so the returned pointer is
        // borrowed: it dangles as soon as the application drops the state. Enter has not run yet
        // when this returns; it comes with a later tick, so callers can still set flags and
        // callbacks.
        auto* state = new TestState(app->Services(), name, journal);
        app->SetState(state);
        state->Release();
        return state;
    }
    TestState* queue(const std::string& name)
    {
        // The same hand-over of references as in switchTo, but the queue holds the state until the
        // current one has faded out and left. Queuing another state in the meantime deletes this
        // one.
        auto* state = new TestState(app->Services(), name, journal);
        app->SetNextState(state);
        state->Release();
        return state;
    }

    void key(int code)
    {
        // The clock does not move here, so no new tick falls due: what changes after the call
        // comes from the key and from messages that were already waiting.
        app->Loop().post(Message::keyDown(code));
        app->ProcessMessages();
    }
    std::string paLog() const
    {
        // The log is flushed first so that the file holds everything written so far. There is no
        // application when its constructor threw or after a reset, and then the file is read as it
        // stands.
        if (app) {
            app->Log().flush();
        }
        return dir.read("pa.log");
    }
    FrameInput& input() { return app->Services().input; }
    FrameClock& frameClock() { return app->Services().clock; }
    DisplaySwitches& switches() { return app->Services().switches; }
    float scaleX() { return app->Services().scene.scaleX; }

    bool contains(const Journal& j, const std::string& what) const
    {
        return std::find(j.begin(), j.end(), what) != j.end();
    }
};

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F(AppTest, OpensTheWindowBlackAndReady)
{
    // The window opens at 800 by 600 while the program lays itself out in units of 640 by 480, so
    // the scale is 800 / 640 = 1.25. The reference counts of 1 show that nobody but the
    // application holds the current state and the empty state.
    start();
    auto* window = app->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "Dynavor 3D Version 1");
    int w = 0, h = 0;
    window->clientSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ASSERT_NE(app->GetDevice(), nullptr);
    EXPECT_EQ(app->GetDevice()->width(), 800);
    EXPECT_EQ(app->GetDevice()->height(), 600);
    EXPECT_EQ(app->GetDevice()->readPixel(400, 300), 0xFF000000u);
    EXPECT_FLOAT_EQ(scaleX(), 1.25f);
    EXPECT_NE(dynamic_cast<PAMovie*>(app->CurrentState()), nullptr) << "the program starts in the intro";
    EXPECT_EQ(app->CurrentState()->RefCount(), 1);
    EXPECT_EQ(app->EmptyState()->RefCount(), 1);
    EXPECT_STREQ(app->Server(), "localhost:4747");
    EXPECT_NE(dir.read("dynavor.ini").find("server=localhost:4747"), std::string::npos);
    std::string log = paLog();
    for (const char* line : {"ldp\n", "title = Dynavor 3D Version 1\n", "ok1\n", "ok2\n", "otsi_8 (ok)\n",
                             "iev windowed\n", "create 4, hr = 0\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// The only preview is removed and a second folder has a file but no preview, so no landscape is
// left. The constructor reports this by throwing a long, here 1, after it has shown a box. The
// catch has to name exactly that type, because a thrown long is not converted to int.
TEST_F(AppTest, ALandscapeFolderWithoutItsPreviewDoesNotCount)
{
    platform::sys::removeFile(dir.file("Data/standard/Race.bmp"));
    dir.write("Data/empty/scene.txt", "");
    try {
        start();
        FAIL() << "constructed without a landscape";
    } catch (long code) {
        EXPECT_EQ(code, 1);
    }
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Couldn't load landscape");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(boxes.shown()[0].icon, ui::Icon::Warning);
    EXPECT_NE(paLog().find("couldn't load landscape\n"), std::string::npos);
}

// A preview that is there but cannot be read: the box and the log name the file and why, so the
// rider knows what to mend.
TEST_F(AppTest, ADamagedLandscapePreviewIsNamedWithItsReason)
{
    dir.write("Data/standard/Race.bmp", "BM this is no bitmap");
    try {
        start();
        FAIL() << "constructed without a landscape";
    } catch (long code) {
        EXPECT_EQ(code, 1);
    }
    ASSERT_EQ(boxes.count(), 1u);
    const std::string text = boxes.shown()[0].text;
    EXPECT_EQ(text.rfind("Couldn't load landscape", 0), 0u) << text;
    const std::string path = dir.file("Data/standard/Race.bmp");
    EXPECT_NE(text.find(path + ": "), std::string::npos) << text;
    // The searched text is the path plus two characters for the colon and the space. Comparing
    // with path size + 3 therefore demands at least two more characters after them, whatever the
    // wording of the reason.
    EXPECT_GT(text.size(), text.find(path + ": ") + path.size() + 3) << "with its reason: " << text;
    EXPECT_NE(paLog().find(path), std::string::npos) << paLog();
}

// One readable landscape is enough to start. The damaged one is left out of the list and mentioned
// only in the log, with no box to hold up the start.
TEST_F(AppTest, ADamagedLandscapeBesideAGoodOneIsLoggedAndSkipped)
{
    dir.write("Data/broken/Race.bmp", std::string(10, '\0'));
    start();
    ASSERT_EQ(app->Landscapes().size(), 1u);
    EXPECT_STREQ(app->Landscapes()[0].name, "standard");
    EXPECT_EQ(boxes.count(), 0u);
    const std::string log = paLog();
    const std::string path = dir.file("Data/broken/Race.bmp");
    EXPECT_NE(log.find("landscape preview " + path + ": "), std::string::npos) << log;
}

// A damaged preferences file reads as defaults; the start-up says so once in pa.log, naming the
// file and its first line it cannot use. A sound file or none says nothing.
TEST_F(AppTest, ADamagedPreferencesFileIsSaidOnce)
{
    struct Case {
        const char* name;
        std::string text; // empty: no file
        const char* says; // empty: nothing
    };
    const Case cases[] = {
        {"not text", "[Display]\nfullscreen=OFF\n" + std::string("\x01\x7f\0garbage\n", 11), "line 3 is not text"},
        {"no key lines", "PK zipped\nmore of it\n", "line 1 is neither a [section] nor a key=value line (2 lines in all)"},
        {"a key outside any section", "fullscreen=OFF\n[Display]\n", "line 1 holds a key outside any section"},
        {"sound", "; mine\n[Display]\nfullscreen=OFF\n\n# a comment\n[R:Anna]\nweight = 61\n", ""},
        {"none", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go before each case. The application writes its preferences, so a file left
        // by the previous case would spoil the one that wants none, and an old log would make the
        // "said once" search find two lines.
        platform::sys::removeFile(dir.file("Data/Prefs.ini"));
        platform::sys::removeFile(dir.file("pa.log"));
        if (!c.text.empty()) {
            dir.write("Data/Prefs.ini", c.text);
        }
        start();
        // The application is closed before the log is read, so the check for a single report
        // covers the shutdown as well as the start.
        app.reset();
        const std::string log = paLog();
        const std::string line = "preferences " + dir.file("Data/Prefs.ini") + ": ";
        if (*c.says == '\0') {
            EXPECT_EQ(log.find("preferences "), std::string::npos) << log;
            continue;
        }
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at + line.size(), std::string(c.says).size()), c.says) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once: " << log;
    }
}

// A missing Data folder ends the construction with kEFail instead of the 1 thrown for missing
// landscapes, and the log names the directory that was searched. A caller can tell the two
// failures apart by the code.
TEST_F(AppTest, WithoutADataFolderTheApplicationFails)
{
    std::filesystem::remove_all(dir.file("Data"));
    try {
        start();
        FAIL() << "constructed without Data";
    } catch (long code) {
        EXPECT_EQ(code, kEFail);
    }
    std::string log = paLog();
    EXPECT_NE(log.find("invalid handle\n"), std::string::npos);
    EXPECT_NE(log.find("directory = " + dir.path() + "\n"), std::string::npos);
}

// The preview is found whatever the case of its file name, the list is sorted by name, and "zz"
// drops out because its preview is no bitmap. An unknown name gives the first landscape, and an
// index out of range is brought to the nearest end: -4 gives entry 0, and 9 gives entry 1 of two.
// Next and Prev wrap round instead.
TEST_F(AppTest, LandscapesByNameAndInTurn)
{
    platform::sys::makeDirectory(dir.file("Data/alpine"));
    std::string preview = dir.read("Data/standard/Race.bmp");
    dir.write("Data/alpine/race.BMP", preview);
    dir.write("Data/zz/Race.bmp", "not a bitmap");
    start();
    ASSERT_EQ(app->Landscapes().size(), 2u);
    EXPECT_STREQ(app->Landscapes()[0].name, "alpine");
    EXPECT_STREQ(app->Landscapes()[1].name, "standard");
    EXPECT_EQ(app->Landscapes()[1].preview->width(), mediagen::kPreviewWidth);
    EXPECT_STREQ(app->FindLandscape("STANDARD")->name, "standard");
    EXPECT_STREQ(app->FindLandscape("moon")->name, "alpine");
    EXPECT_EQ(app->LandscapeIndex("moon"), 0);
    EXPECT_STREQ(app->LandscapeAt(-4)->name, "alpine");
    EXPECT_STREQ(app->LandscapeAt(9)->name, "standard");
    EXPECT_STREQ(app->Prefs().Landscape, "standard");
    app->NextLandscape();
    EXPECT_STREQ(app->Prefs().Landscape, "alpine"); // after the last: the first
    app->PrevLandscape();
    EXPECT_STREQ(app->Prefs().Landscape, "standard"); // before the first: the last
}

// ---------------------------------------------------------------------------------------------
// Pacing

TEST_F(AppTest, FrameTicksEvery10msRendersEvery30msStateLogicEvery40ms)
{
    start();
    TestState* a = switchTo("A");
    // 400 counts hold 400 / 10 = 40 frame ticks and 400 / 30 = 13 whole render ticks, the last on
    // count 390. One render is lost to the switch, which leaves the 12 expected below.
    run(400);
    EXPECT_EQ(app->Scheduler().frameTicksPosted(), 40);
    EXPECT_EQ(app->Scheduler().renderTicksPosted(), 13);
    ASSERT_GE(a->updates.size(), 9u);
    // Frame ticks every 10 ms and logic at least 33 ms apart: every fourth tick, 40 ms apart.
    for (size_t i = 1; i < a->updates.size(); ++i) {
        EXPECT_EQ(a->updates[i] - a->updates[i - 1], 40u);
    }
    EXPECT_EQ(frameClock().m_FrameMs, 40);
    EXPECT_FLOAT_EQ(frameClock().m_FrameSec, 0.04f);
    EXPECT_EQ(frameClock().m_FrameTime, a->updates.back());
    // Every render tick draws but the one after the switch.
    EXPECT_EQ(a->renders, 12);
}

TEST_F(AppTest, TheRenderGateKeepsDrawing30CountsApartUnlessUnthrottled)
{
    start();
    TestState* a = switchTo("A");
    run(100);
    int before = a->renders;
    // The last frame was drawn on count 90 and it is now 100, so all three posted ticks fall
    // inside the 30-count gate. They are used up without drawing, and the regular tick of 120 is
    // the next one through.
    for (int i = 0; i < 3; ++i) {
        app->Loop().post(Message::of(MessageType::RenderTick)); // three ticks at once
    }
    app->ProcessMessages();
    EXPECT_EQ(a->renders, before);  // the last frame is less than 30 counts old
    run(20);                        // a regular tick on count 120
    EXPECT_EQ(a->renders, before + 1);
    // The clock still stands at 120, the count of the last frame, so the gate would hold all three
    // ticks back. Unthrottled, each of them draws, which takes the count from before + 1 to before
    // + 4.
    switches().m_Unthrottled = true;
    for (int i = 0; i < 3; ++i) {
        app->Loop().post(Message::of(MessageType::RenderTick));
    }
    app->ProcessMessages();
    EXPECT_EQ(a->renders, before + 4);
}

// The loop often looks at the clock a little after a render tick fell due (a frame tick on the
// same count handled first, a wait that wakes late). Such a tick still draws the frame of its
// own count, and the next one, handled on time 30 counts later, draws too. Ticks that waited so
// long that a later one is already queued give way to it: frames are not drawn in a burst.
TEST_F(AppTest, ARenderTickHandledLateDoesNotCostTheNextFrame)
{
    start();
    TestState* a = switchTo("A");
    run(119);
    int before = a->renders;
    clock.advance(2); // the ticks of count 120 are handled on count 121
    app->ProcessMessages();
    EXPECT_EQ(a->renders, before + 1);
    // The tick of 120 was handled on 121. Measured from there, count 150 would be only 29 counts
    // later and the frame would be lost; measured from the count the tick belonged to, it is the
    // full 30.
    run(29); // count 150, handled on time
    EXPECT_EQ(a->renders, before + 2) << "the frame after the late one is drawn";
    run(30);
    EXPECT_EQ(a->renders, before + 3);
    // A tick handled 29 counts late still draws, and so does the next one.
    clock.advance(59);
    app->ProcessMessages(); // count 239: the tick of 210
    EXPECT_EQ(a->renders, before + 4);
    run(1); // count 240
    EXPECT_EQ(a->renders, before + 5);

    // Stalled for 95 counts: the ticks of 270, 300 and 330 wait together; one frame is drawn.
    clock.advance(95);
    // The stall ends on count 335. Drawing once for the three waiting ticks must not upset the
    // rhythm either: the next tick, of 360, comes 30 counts after the tick of 330 and draws as
    // usual.
    app->ProcessMessages();
    EXPECT_EQ(a->renders, before + 6);
    run(30); // count 365: the tick of 360, on time
    EXPECT_EQ(a->renders, before + 7);
}

TEST_F(AppTest, TheFirstRenderTickAfterEverySwitchDrawsNothing)
{
    start();
    // The gate is switched off so that only the skip after a switch can hold a frame back. The
    // clock does not move in this test, and with the gate on the later renders would be refused
    // for that reason alone.
    switches().m_Unthrottled = true;
    TestState* a = switchTo("A");
    auto render = [&] {
        app->Loop().post(Message::of(MessageType::RenderTick));
        app->ProcessMessages();
    };
    render();
    EXPECT_EQ(a->renders, 0);
    render();
    EXPECT_EQ(a->renders, 1);
    TestState* b = switchTo("B");
    render();
    EXPECT_EQ(b->renders, 0);
    render();
    EXPECT_EQ(b->renders, 1);
}

// The minimised message is posted rather than taken from a real window, and it is handled at the
// start of the run. 300 counts hold about seven logic ticks of 40, so more than five further
// updates shows the logic keeping its pace while the number of renders stands still.
TEST_F(AppTest, AMinimisedWindowRunsTheLogicButDrawsNothing)
{
    start();
    TestState* a = switchTo("A");
    run(100);
    Message minimised = Message::of(MessageType::Size);
    minimised.sizeKind = platform::window::SizeKind::Minimized;
    app->Loop().post(minimised);
    size_t updates = a->updates.size();
    int renders = a->renders;
    run(300);
    EXPECT_FALSE(app->Active());
    EXPECT_GT(a->updates.size(), updates + 5);
    EXPECT_EQ(a->renders, renders);
}

// ---------------------------------------------------------------------------------------------
// States

TEST_F(AppTest, ASwitchAfterTheFadeLeavesTheOldStateTwiceAndEntersTheNew)
{
    start();
    TestState* a = switchTo("A");
    run(1200); // entered and faded in
    EXPECT_FLOAT_EQ(app->Fader().GetLevel(), 1.0f);
    EXPECT_EQ(a->RefCount(), 1);
    TestState* b = queue("B");
    EXPECT_EQ(b->RefCount(), 1); // the queue's
    uint32_t queued = platform::sys::nowMs();
    // Set before the run so that B's first update shows in the journal. The run of 1100 ends
    // before B's second logic tick; a longer one would add further "B:update" entries and break
    // the exact comparison.
    b->journalUpdates = true;
    run(1100);
    EXPECT_EQ(app->CurrentState(), b);
    EXPECT_EQ(app->QueuedState(), nullptr);
    EXPECT_EQ(b->RefCount(), 1);
    // Left is called twice on the outgoing state, so an implementation of Left has to bear being
    // repeated. The old state is deleted before the new one enters, which means the two are not
    // active side by side.
    EXPECT_EQ(journal, (Journal{"A:Enter", "A:AfterEnter", "A:BeginLeave", "A:Left", "A:Left", "A:deleted",
                                "B:Enter", "B:AfterEnter", "B:update"}));
    // The fade-out took its second; the new state enters on the next tick.
    EXPECT_GE(b->updates.front() - queued, 1000u);
    EXPECT_LE(b->updates.front() - queued, 1100u);
}

TEST_F(AppTest, QueuingAgainReplacesTheQueuedState)
{
    start();
    TestState* a = switchTo("A");
    (void)a;
    run(1200);
    queue("B");
    run(200); // the fade-out has begun
    // B is deleted at once, since the queue held its only reference. C takes over the fade-out
    // that B began: it is current 1000 ms later, 1200 ms after the first queuing, without waiting
    // for a whole new fade.
    TestState* c = queue("C");
    EXPECT_TRUE(contains(journal, "B:deleted"));
    run(1000);
    EXPECT_EQ(app->CurrentState(), c);
    EXPECT_FALSE(contains(journal, "B:Enter"));
}

TEST_F(AppTest, SetStateSwitchesAtOnceAndDropsTheQueuedState)
{
    start();
    switchTo("A");
    run(100);
    queue("B");
    journal.clear();
    // The direct switch skips the fade and BeginLeave: A gets a single Left and is deleted, and
    // then the queued B goes without ever being entered. C's own Enter is missing from the journal
    // at this point, because it waits for a tick.
    TestState* c = switchTo("C");
    EXPECT_EQ(journal, (Journal{"A:Left", "A:deleted", "B:deleted"}));
    EXPECT_EQ(app->CurrentState(), c);
    EXPECT_EQ(app->QueuedState(), nullptr);
    EXPECT_EQ(app->StateTicks(), 0);
    run(40);
    EXPECT_EQ(journal.back(), "C:AfterEnter");
}

TEST_F(AppTest, AStateThatSwitchesAwayInItsUpdateLivesUntilTheUpdateEnds)
{
    start();
    TestState* a = switchTo("A");
    run(100);
    a->journalUpdates = true;
    a->onUpdate = [this, a] {
        a->onUpdate = nullptr;
        switchTo("B");
    };
    journal.clear();
    run(40);
    ASSERT_GE(journal.size(), 3u);
    // The "update" note is written after the callback has already replaced A, and it uses A's
    // members. It can only stand between "Left" and "deleted" if the application keeps a reference
    // of its own for the length of the update.
    EXPECT_EQ((Journal{journal[0], journal[1], journal[2]}), (Journal{"A:Left", "A:update", "A:deleted"}));
}

TEST_F(AppTest, AStateThatNeverLeavesIsNeverReplaced)
{
    start();
    TestState* a = switchTo("A");
    a->neverLeaves = true;
    TestState* b = queue("B");
    // Three seconds is well past the one-second fade, so only the state's refusal can still hold
    // the switch back. B stays in the queue, and BeginLeave is called once, not on every tick of
    // the wait.
    run(3000);
    EXPECT_EQ(app->CurrentState(), a);
    EXPECT_EQ(app->QueuedState(), b);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "A:BeginLeave"), 1);
}

TEST_F(AppTest, AStateWhoseEnterFailsGivesWayToTheEmptyState)
{
    start();
    TestState* a = switchTo("A");
    // The flag can be set after the switch because Enter is not called until a tick. When it
    // fails, the state is released and the empty state takes its place, so there is still a
    // current state. The switch asks for one render to be skipped, and that skip is still pending
    // when the run ends.
    a->enters = false;
    run(40);
    EXPECT_EQ(app->CurrentState(), app->EmptyState());
    EXPECT_TRUE(contains(journal, "A:deleted"));
    EXPECT_EQ(app->SkipRenders(), 1);
}

// A box shown from a state's Enter runs its own message loop; the frame ticks already queued then
// do not run the frame (and Enter) again inside the one in progress.
TEST_F(AppTest, AFrameTickDoesNotRunInsideTheFrameTickInProgress)
{
    start();
    TestState* a = switchTo("a");
    int depth = 0, deepest = 0;
    a->onEnter = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        // What a modal box does while the user reads it: time passes, the waiting messages are
        // dispatched.
        clock.advance(50);
        // The 50 counts bring five more frame ticks due, and this inner pump dispatches them while
        // the outer tick is still in Enter. Without a guard the state, not yet marked as entered,
        // would be entered again and the depth would reach 2.
        app->PumpMessages();
        --depth;
    };
    clock.advance(35); // three frame ticks fall due together
    app->ProcessMessages();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:Enter"), 1);
    EXPECT_EQ(deepest, 1);
    run(100);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:Enter"), 1);
    EXPECT_FALSE(a->updates.empty()) << "the ticks after it run the state";
}

TEST_F(AppTest, TheEmptyStateShowsNoState)
{
    start();
    app->SetState(app->EmptyState());
    run(1500); // the fader has cleared
    platform::gfx::Device* device = app->GetDevice();
    // The rectangle of 300 by 100 is centred on the 800 by 600 window. The white pixels are
    // counted against a low bound instead of an exact picture, so the test does not hang on the
    // shapes of the letters, while the corner shows that the background is black.
    std::vector<uint32_t> pixels = device->readPixels(250, 250, 300, 100);
    int white = int(std::count(pixels.begin(), pixels.end(), 0xFFFFFFFFu));
    EXPECT_GT(white, 50) << "no text in the middle";
    EXPECT_EQ(device->readPixel(5, 5), 0xFF000000u);
}

// ---------------------------------------------------------------------------------------------
// Input

TEST_F(AppTest, EscThroughTheAcceleratorTableQuits)
{
    start();
    switchTo("A");
    run(50);
    // ProcessMessages looks at the accelerator table before it dispatches, so Esc becomes a
    // command and does not reach the key state. The second pass handles whatever the first one
    // left or posted. Closing leaves the empty state current and the device gone, although the
    // application object still exists.
    key(vk::Escape);
    app->ProcessMessages();
    EXPECT_TRUE(app->Quitting());
    EXPECT_FALSE(app->Scheduler().running());
    EXPECT_TRUE(app->Loop().quitRequested());
    EXPECT_EQ(app->Loop().quitCode(), 0);
    EXPECT_EQ(input().m_LastKey, 0); // the accelerator took the key
    EXPECT_EQ(app->CurrentState(), app->EmptyState());
    EXPECT_EQ(app->GetDevice(), nullptr);
    EXPECT_NE(paLog().find("mainmsgproc close\n"), std::string::npos);
}

TEST_F(AppTest, EscPumpedWithoutAcceleratorsQuitsAtTheNextFrameTick)
{
    start();
    app->Loop().post(Message::keyDown(vk::Escape));
    // PumpMessages does not go through the accelerator table, so Esc arrives as an ordinary key
    // and is remembered. One frame tick, on count 10, then finds it and quits. This is how Esc
    // still works when it is pressed during an inner message loop.
    app->PumpMessages();
    EXPECT_EQ(input().m_LastKey, vk::Escape);
    EXPECT_TRUE(input().m_KeyPressed);
    run(10);
    EXPECT_TRUE(app->Loop().quitRequested());
    EXPECT_NE(paLog().find("escape\n"), std::string::npos);
}

TEST_F(AppTest, MouseButtonsIn640x480UnitsAndOneShotClicks)
{
    start();
    switchTo("A");
    Message down = Message::of(MessageType::LeftDown);
    down.x = 320;
    down.y = 240;
    app->Loop().post(down);
    Message right = Message::of(MessageType::RightDown);
    right.x = 10;
    right.y = 470;
    app->Loop().post(right);
    app->ProcessMessages();
    EXPECT_TRUE(input().m_LeftClick && input().m_LeftDown && input().m_RightClick && input().m_RightDown);
    EXPECT_EQ(input().m_LeftDownPos.x, 320);
    EXPECT_EQ(input().m_RightDownPos.y, 470);
    // The click flags last until a state tick has had its chance to see them, so a click is acted
    // on once. The down flag describes the button itself and stays until the release arrives.
    run(40); // one state tick
    EXPECT_FALSE(input().m_LeftClick || input().m_RightClick);
    EXPECT_TRUE(input().m_LeftDown);
    Message up = Message::of(MessageType::LeftUp);
    up.x = 321;
    app->Loop().post(up);
    app->ProcessMessages();
    EXPECT_FALSE(input().m_LeftDown);
    EXPECT_EQ(input().m_LeftUpPos.x, 321);
}

// Commands the window does not know must be swallowed without side effects. In particular they
// must not pass for a key press or a click, which a state would act on at its next tick.
TEST_F(AppTest, OtherCommandsChangeNothing)
{
    start();
    app->Loop().post(Message::ofCommand(1234));
    app->Loop().post(Message::ofCommand(CMD_UNDO_LEG));
    app->ProcessMessages();
    EXPECT_FALSE(app->Quitting() || input().m_KeyPressed || input().m_LeftClick || input().m_RightClick);
    EXPECT_EQ(input().m_LastKey, 0);
    EXPECT_FALSE(app->Loop().quitRequested());
}

TEST_F(AppTest, F12SwitchesToFullScreenAt640x480AndBack)
{
    start();
    // The accelerator only records the wish, and the context is rebuilt on a later tick, hence the
    // run before the sizes are checked. Full screen is 640 by 480, the layout's own size, so the
    // scale becomes 640 / 640 = 1.
    key(vk::F12);
    EXPECT_TRUE(switches().m_FullScreenWish);
    EXPECT_EQ(input().m_LastKey, 0);
    run(40);
    EXPECT_TRUE(app->IsFullScreen());
    EXPECT_TRUE(app->GetWindow()->isFullScreen());
    EXPECT_EQ(app->GetDevice()->width(), 640);
    EXPECT_EQ(app->GetDevice()->height(), 480);
    EXPECT_FLOAT_EQ(scaleX(), 1.0f);
    run(100); // the window's new size does not re-create the full-screen context
    key(vk::F12);
    run(80);
    EXPECT_FALSE(app->IsFullScreen());
    EXPECT_FALSE(app->GetWindow()->isFullScreen());
    // Back at the window's size (which window systems restore; the offscreen one keeps the
    // screen's).
    int w = 0, h = 0;
    app->GetWindow()->clientSize(w, h);
    EXPECT_EQ(app->GetDevice()->width(), w);
    EXPECT_EQ(app->GetDevice()->height(), h);
    EXPECT_FLOAT_EQ(scaleX(), float(w) / 640.0f);
    std::string log = paLog();
    EXPECT_NE(log.find("iev full screen\n"), std::string::npos);
}

// The table takes F12 only while full screen is allowed. Otherwise the key goes on to the current
// state like any other, and no wish is recorded.
TEST_F(AppTest, F12WhereFullScreenIsNotAllowedIsAnOrdinaryKey)
{
    start();
    switches().m_FullScreenAllowed = false;
    key(vk::F12);
    EXPECT_FALSE(switches().m_FullScreenWish);
    EXPECT_EQ(input().m_LastKey, vk::F12);
    EXPECT_TRUE(input().m_KeyPressed);
}

TEST_F(AppTest, AFailedSwitchToFullScreenFallsBackToTheWindow)
{
    start();
    app->GetWindow()->refuseFullScreen(true);
    key(vk::F12);
    run(40);
    EXPECT_FALSE(app->IsFullScreen());
    // The wish is withdrawn together with the failed attempt. If it stayed set, the following
    // ticks would go on trying the same switch; the further 200 counts show that the program
    // settles in its window.
    EXPECT_FALSE(switches().m_FullScreenWish);
    ASSERT_NE(app->GetDevice(), nullptr);
    EXPECT_EQ(app->GetDevice()->width(), 800);
    EXPECT_NE(paLog().find("iev full screen refused"), std::string::npos);
    run(200);
    EXPECT_FALSE(app->Loop().quitRequested());
}

// ---------------------------------------------------------------------------------------------
// Rendering context

TEST_F(AppTest, AResizeReRunsTheSweepsAndUpdatesTheScale)
{
    start();
    switchTo("A");
    run(40); // the render after the switch is skipped
    // The node is made once the skipped render is over, so the next frame drawn brings it up. As a
    // local variable it is destroyed at the end of the test body, before the fixture and its scene
    // are torn down.
    CountingNode node{app->Services().scene};
    run(40); // the node comes up with the frame
    EXPECT_EQ(node.restores, 1);
    // A relayout that finds the same size changes nothing.
    app->Loop().post(Message::of(MessageType::Size));
    run(40);
    EXPECT_EQ(node.restores, 1);

    app->GetWindow()->resize(1024, 768);
    run(40);
    EXPECT_EQ(app->Width(), 1024);
    EXPECT_EQ(app->GetDevice()->width(), 1024);
    EXPECT_EQ(app->GetDevice()->height(), 768);
    EXPECT_FLOAT_EQ(scaleX(), 1.6f);
    // The new size needs a new device, so the node goes through the whole cycle: down with the old
    // device and up again with the new one. That gives a second init and a second restore, and the
    // scale becomes 1024 / 640 = 1.6.
    EXPECT_EQ(node.invalidates, 2); // invalidated and deleted with the old device
    EXPECT_EQ(node.inits, 2);
    EXPECT_EQ(node.restores, 2);
    // This point lies outside the former 800 by 600 area, so it can only be read if the back
    // buffer has really grown.
    EXPECT_EQ(app->GetDevice()->readPixel(1000, 700), 0xFF000000u);
}

TEST_F(AppTest, NothingIsDrawnOrPresentedWithoutAContext)
{
    start();
    TestState* a = switchTo("A");
    run(100);
    // Without a context the tick leaves out the state's logic as well as the drawing, unlike in a
    // minimised window, where the logic goes on. It is not taken as a reason to quit.
    app->Cleanup3DEnvironment();
    int renders = a->renders;
    size_t updates = a->updates.size();
    run(200);
    EXPECT_EQ(a->renders, renders);
    EXPECT_EQ(a->updates.size(), updates);
    EXPECT_FALSE(app->Loop().quitRequested());
}

TEST_F(AppTest, FramesOutsideTheTicks)
{
    start();
    ASSERT_TRUE(app->BeginFrame());
    app->GetDevice()->clear(platform::gfx::clearflags::Target, 0xFF00FF00u, 1.0f);
    EXPECT_FALSE(app->EndFrame()); // nothing waits
    app->Loop().postQuit(0);
    app->Loop().post(Message::ofCommand(7));
    // EndFrame returns true when a message is waiting, so that a loop drawing frames of its own
    // knows it should stop and see to the queue. It only looks: the command is still there for
    // next(), which hands it out although the quit was posted first.
    EXPECT_TRUE(app->EndFrame());
    Message waiting;
    EXPECT_TRUE(app->Loop().next(waiting)); // left in the queue
    EXPECT_EQ(waiting.command, 7);
    app->Cleanup3DEnvironment();
    EXPECT_FALSE(app->BeginFrame());
}

// ---------------------------------------------------------------------------------------------
// The probe hand-over

struct HandOverCase {
    const char* what;
    std::vector<std::pair<int, int32_t>> statuses; // port, status
    // The port slot 1 has before the findings arrive. When only one ergometer is found this port
    // stays, which is what can make the two slots equal.
    int storedPort1;
    int expected0, expected1;
    std::vector<std::string> written; // the ports written to the preferences, "port_0=3"
    bool duplicateBox;
};

// Found by GoogleTest through argument-dependent lookup; a failing case is then reported by its
// description instead of by its raw bytes.
void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.what;
}

// Each case in an application and a start folder of its own.
struct HandOverTest : AppTest, ::testing::WithParamInterface<HandOverCase> {
    void TearDown() override
    {
        AppTest::TearDown();
        // If the test stopped before the application took the event, it is still here and would be
        // taken by the next case. When it has been taken the pointer is null, and deleting null
        // does nothing.
        delete g_autodetectEvent;
        g_autodetectEvent = nullptr;
    }
};

TEST_P(HandOverTest, TheProbesFindingsGoToTheRiderSlots)
{
    const HandOverCase& c = GetParam();
    // The status table is global and keeps the previous case's values, so every entry is reset
    // first. Ports count from 1 and the table from 0, so port 3 is entry 2.
    for (int32_t& s : g_autodetectStatus) {
        s = PORT_OPEN_FAILED;
    }
    for (auto [port, status] : c.statuses) {
        g_autodetectStatus[port - 1] = status;
    }
    start();
    app->Prefs().ports[0] = 1;
    app->Prefs().ports[1] = c.storedPort1;
    // Made after start(), so that this event is the one the ticks look at. The first run of 10
    // counts gives one tick with the event unsignalled, and the findings must be left alone; the
    // second tick, after the signal, takes them over and clears the pointer.
    g_autodetectEvent = new AutodetectEvent;
    run(10);
    EXPECT_NE(g_autodetectEvent, nullptr) << "taken before the probe finished";
    g_autodetectEvent->signal();
    run(10);
    EXPECT_EQ(g_autodetectEvent, nullptr);
    EXPECT_EQ(app->Prefs().ports[0], c.expected0);
    EXPECT_EQ(app->Prefs().ports[1], c.expected1);

    std::string prefs = dir.read("Data/Prefs.ini");
    std::string log = paLog();
    EXPECT_NE(log.find("wfso0 - 1, total time = "), std::string::npos);
    EXPECT_NE(log.find("wo0 - 4\n"), std::string::npos);
    for (const std::string& entry : c.written) {
        EXPECT_NE(prefs.find(entry + "\n"), std::string::npos) << entry << " in\n" << prefs;
        EXPECT_NE(log.find("   setting prefs.ini: " + entry + "\n"), std::string::npos) << entry;
    }
    // The loop above finds the expected entries; this one counts all of them, so a port written
    // without need is caught too. With one ergometer found, for example, only port_0 may be
    // written.
    size_t settings = 0;
    for (size_t at = log.find("setting prefs.ini: "); at != std::string::npos; at = log.find("setting prefs.ini: ", at + 1)) {
        ++settings;
    }
    EXPECT_EQ(settings, c.written.size()) << log;
    EXPECT_NE(log.find("i = 0 --- "), std::string::npos) << "the ports are listed while ergometers are looked for";

    ASSERT_EQ(boxes.count(), c.duplicateBox ? 1u : 0u);
    if (c.duplicateBox) {
        EXPECT_EQ(boxes.shown().back().text, "ERROR - DUPLICATE COM PORTS\nYou have two com ports set to the "
                                             "same value, please go to Options and correct this.");
    }
}

// Ports with a device come first, in port order: with 1 silent and 3 and 7 answering, the slots
// get 3 and 7. Without any device the first two ports that opened are used, so 4, 9 and 12 give 4
// and 9. A single device goes to slot 0, and if slot 1 already has that port, as with 2 and 2, the
// duplicate box appears. If nothing opened, both slots keep what they had.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTest,
    ::testing::Values(
        HandOverCase{"two ergometers", {{1, PORT_SILENT}, {3, PORT_DEVICE}, {7, PORT_DEVICE}}, 2, 3, 7,
                     {"port_0=3", "port_1=7"}, false},
        HandOverCase{"three ergometers: the first two", {{1, PORT_DEVICE}, {2, PORT_DEVICE}, {3, PORT_DEVICE}}, 2, 1, 2,
                     {"port_0=1", "port_1=2"}, false},
        HandOverCase{"one ergometer: slot 1 keeps its port", {{5, PORT_DEVICE}, {6, PORT_SILENT}}, 2, 5, 2,
                     {"port_0=5"}, false},
        HandOverCase{"one ergometer on slot 1's port", {{2, PORT_DEVICE}}, 2, 2, 2, {"port_0=2"}, true},
        HandOverCase{"no answer: ports that opened", {{4, PORT_SILENT}, {9, PORT_SILENT}, {12, PORT_SILENT}}, 2, 4, 9,
                     {"port_0=4", "port_1=9"}, false},
        HandOverCase{"nothing at all", {{1, PORT_OPEN_FAILED}}, 5, 1, 5, {}, false}),
    testsupport::CaseName());

// ---------------------------------------------------------------------------------------------
// The trainers

struct TrainerTest : AppTest {
    platform::serial::PseudoTerminal line;
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(line.open());
    }
    // COM1 is the ergometer's line; the other ports lead nowhere.
    void mapPorts()
    {
        // Has to be called before start(), so that the application finds the mapping when it opens
        // its ports. The ports without a trainer point to a path inside the test's own folder, so
        // that no real serial line of the machine is touched.
        std::string ini = "[ports]\nCOM1=" + line.slavePath() + "\n";
        for (int n = 2; n <= 20; ++n) {
            ini += "COM" + std::to_string(n) + "=" + dir.file("none") + "\n";
        }
        dir.write("dynavor.ini", ini);
    }
    // Runs ticks until the condition holds: the ports open on a worker, in real time.
    template <class Condition>
    bool runUntil(Condition condition)
    {
        // Each try moves the fake clock by one frame tick, while waitUntil lets real time pass for
        // the worker. Both are needed: the worker opens the port, but the application notices the
        // result only on a tick.
        return testsupport::waitUntil([&] {
            run(10);
            return condition();
        });
    }
};

TEST_F(TrainerTest, TheFirstSlotGetsItsTrainerWithTheRidersHeartRateLimits)
{
    mapPorts();
    dir.write("Data/Prefs.ini", "[Display]\nrider_0=Anna\nport_0=1\nport_1=2\nOpponent=pacer\n"
                                "[R:Anna]\nweight=60.0\nlower_hr=100\nupper_hr=170\n");
    start();
    ASSERT_TRUE(runUntil([&] { return app->Trainers().Trainer(0) != nullptr; }));
    EXPECT_EQ(app->Trainers().Trainer(1), nullptr); // the opponent is a pacer, not a second ergometer
    auto* trainer = static_cast<KadDynavor*>(app->Trainers().Trainer(0));
    EXPECT_EQ(trainer->m_ComPort, 1);
    EXPECT_EQ(trainer->m_Index, 1);
    Decoder* decoder = trainer->GetDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_FLOAT_EQ(decoder->GetUser()->GetLowerHr(), 100.0f);
    EXPECT_FLOAT_EQ(decoder->GetUser()->GetUpperHr(), 170.0f);
    EXPECT_EQ(boxes.count(), 0u);
    // The reset has to come before the log is read, because the trainer is deleted during the
    // teardown and the two lines are written around that.
    app.reset();
    EXPECT_NE(dir.read("pa.log").find("deleting m_kt 0\ndeleted m_kt 0\n"), std::string::npos);
}

TEST_F(TrainerTest, ATrainerThatCannotBeReachedLeavesItsSlotEmptyUntilThePortChanges)
{
    mapPorts();
    dir.write("Data/Prefs.ini", "[Display]\nport_0=3\nport_1=2\nOpponent=another\n");
    start();
    ASSERT_TRUE(runUntil([&] { return boxes.count() >= 2; }));
    // These extra ticks would bring more boxes if a failed port were tried again on every tick.
    // The slot remembers the failure until its port number changes.
    run(200);
    EXPECT_FALSE(app->Loop().quitRequested());
    EXPECT_EQ(app->Trainers().Trainer(0), nullptr);
    EXPECT_EQ(app->Trainers().Trainer(1), nullptr);
    // The link's box, once for each port; the failure is logged.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Can't open COM3");
    EXPECT_EQ(boxes.shown()[1].text, "Can't open COM2");
    EXPECT_NE(paLog().find("trainer 1: COM3 did not open\n"), std::string::npos);

    app->Prefs().ports[0] = 1; // the user corrects the port
    ASSERT_TRUE(runUntil([&] { return app->Trainers().Trainer(0) != nullptr; }));
    EXPECT_EQ(static_cast<KadDynavor*>(app->Trainers().Trainer(0))->m_ComPort, 1);
    // Correcting slot 0 gives that slot a new try and no other: slot 1 still has COM2, which
    // failed before, and trying it again would have shown a third box.
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(TrainerTest, NoTrainersWhileHeldOrWithEqualPorts)
{
    mapPorts();
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\n");
    start();
    run(100);
    EXPECT_EQ(app->Trainers().Trainer(0), nullptr);
    // The ports are made different and the hold is set without the clock moving in between, so no
    // tick can make a trainer in the gap. From here on only the hold keeps slot 0 empty, and
    // releasing it is enough to fill the slot.
    app->Prefs().ports[1] = 2;
    app->Trainers().HoldTrainers(true);
    run(100);
    EXPECT_EQ(app->Trainers().Trainer(0), nullptr);
    app->Trainers().HoldTrainers(false);
    EXPECT_TRUE(runUntil([&] { return app->Trainers().Trainer(0) != nullptr; }));
    EXPECT_EQ(boxes.count(), 0u);
}

// A ride needs its trainers at once: slot 1's too, which the frame ticks make only for a second
// ergometer, and also one whose port does not answer (it stays, inert, showing no communication).
TEST_F(TrainerTest, ARideOpensItsTrainersAtOnce)
{
    mapPorts();
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=pacer\n");
    start();
    KadrixBase* first = app->Trainers().OpenTrainer(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app->Trainers().Trainer(0), first);
    // Its port opens on a worker and the trainer takes it over on a tick.
    EXPECT_TRUE(runUntil([&] { return static_cast<KadDynavor*>(first)->GetSerial() != nullptr; }));
    run(10);
    EXPECT_EQ(app->Trainers().Trainer(0), first) << "the frame ticks keep it";
    EXPECT_EQ(app->Trainers().Trainer(1), nullptr);
    KadrixBase* second = app->Trainers().OpenTrainer(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<KadDynavor*>(second)->m_ComPort, 2);
    // The wait is for the worker to finish, not for success. Only then does a missing serial link
    // mean that the port failed and not that it is still being opened.
    EXPECT_TRUE(runUntil([&] { return !static_cast<KadDynavor*>(second)->PortOpening(); }));
    EXPECT_EQ(static_cast<KadDynavor*>(second)->GetSerial(), nullptr) << "COM2 leads nowhere";
    EXPECT_FALSE(second->IsCommunicating());
    // Asking again for a slot that is already filled returns the same trainer, even one whose port
    // failed, so a pointer taken earlier in the ride stays good. Slot 2 does not exist and gives
    // null.
    EXPECT_EQ(app->Trainers().OpenTrainer(1), second);
    EXPECT_EQ(app->Trainers().OpenTrainer(2), nullptr);
    EXPECT_NE(paLog().find("trainer 2: COM2 did not open; kept for the ride\n"), std::string::npos);
}

TEST_F(AppTest, DialogsAreShownInTheProgramsWindowWhileItRuns)
{
    // The service can only be read by replacing it, since the setter returns the previous one. It
    // is put back at once, so that no dialog could be asked for while there is no service.
    ui::DialogService* before = ui::setDialogService(nullptr);
    ui::setDialogService(before);
    start();
    ui::DialogService* running = ui::setDialogService(nullptr);
    ui::setDialogService(running);
    EXPECT_NE(dynamic_cast<ui::ImGuiDialogs*>(running), nullptr);
    app.reset();
    ui::DialogService* after = ui::setDialogService(nullptr);
    ui::setDialogService(after);
    EXPECT_EQ(after, before) << "the previous service is back once the window is gone";
}

// The trainers ride the program's course and follow its race-log preference: a finished ride's
// row names that course, and no row is written while the preference is off.
TEST_F(AppTest, TheTrainersRaceLogNamesTheProgramsCourseAndFollowsThePreference)
{
    start();
    _Course* course = app->Services().course.course.get();
    ASSERT_NE(course, nullptr);
    course->SetName("Ridge Road");
    KadrixBase* trainer = app->Trainers().OpenTrainer(0);
    ASSERT_NE(trainer, nullptr);
    ASSERT_TRUE(trainer->IsRealTrainer());
    // The case with the preference off has to come first: once a row has been written the file
    // exists, and its absence would no longer prove anything.
    app->Prefs().Write_CSV = false;
    EXPECT_FALSE(trainer->WriteRaceLog(0, nullptr));
    EXPECT_FALSE(dir.exists("RaceLog.csv"));
    app->Prefs().Write_CSV = true;
    EXPECT_TRUE(trainer->WriteRaceLog(0, nullptr));
    const std::string log = dir.read("RaceLog.csv");
    EXPECT_NE(log.find(",\"Ridge Road\","), std::string::npos) << log;
}

// ---------------------------------------------------------------------------------------------
// CD music and the start sound

TEST_F(AppTest, TheStartSoundPlaysAtTheEndOfTheConstruction)
{
    // The counter runs for the whole test process, so only the difference counts, not its value.
    const uint64_t before = platform::audio::soundsRequested();
    start();
    EXPECT_EQ(platform::audio::soundsRequested(), before + 1);
    const platform::audio::SoundInfo sound = platform::audio::lastSound();
    EXPECT_EQ(sound.rate, 11025);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.bits, 8);
    EXPECT_EQ(sound.bytes, 826u);
    // The sound in memory is a WAV file: 44 bytes of header and 826 bytes of samples. At 11025
    // samples a second, one byte each, that is about 75 ms.
    EXPECT_EQ(g_startSound.size(), 44u + 826u);
    std::string log = paLog();
    const size_t created = log.find("create 5\n"), cd = log.find("cd audio ok\n"), sounded = log.find("hr (2) = 0\n");
    // npos is the largest size_t, so only the last position needs a check of its own. If one of
    // the two earlier lines were missing, its position would be npos and the less-than that
    // follows would fail.
    ASSERT_NE(sounded, std::string::npos);
    EXPECT_LT(created, cd);
    EXPECT_LT(cd, sounded);
    EXPECT_EQ(log.find("cd 1\n"), std::string::npos) << "music is off unless asked for";
    ASSERT_NE(app->CdAudio(), nullptr);
    EXPECT_FALSE(app->CdAudio()->IsOpen());
}

TEST_F(AppTest, WithMusicOnTheCdPlayerOpensTheFirstDriveWithTracks)
{
    dir.write("Data/Prefs.ini", "[Display]\nMusic=ON\n");
    start();
    std::string log = paLog();
    const size_t one = log.find("cd 1\n"), two = log.find("cd 2\n");
    ASSERT_NE(one, std::string::npos);
    EXPECT_LT(one, two);
    // What the player finds depends on the machine the test runs on. The expectations below hold
    // only where there is no drive at all, so with a drive the rest is skipped.
    if (!platform::audio::systemCdDrives()->list().empty()) {
        GTEST_SKIP() << "this machine has a CD-ROM drive";
    }
    EXPECT_EQ(app->CdAudio()->DriveCount(), 0);
    EXPECT_EQ(app->CdAudio()->LastError(), MCIERR_GET_CD);
    run(50); // the frame ticks look for the player's notices
    EXPECT_FALSE(app->CdAudio()->IsOpen());
}

// ---------------------------------------------------------------------------------------------
// Teardown

TEST_F(AppTest, TeardownKeepsTicksAwayFromTheApplication)
{
    start();
    TestState* a = switchTo("A");
    a->journalUpdates = true;
    run(100);
    // The state pumps messages while it is destroyed, with ticks waiting in the queue.
    PeloraApp* program = app.get(); // app is already null while it is being reset
    a->onDestroy = [this, program] {
        journal.push_back("pumping");
        program->PumpMessages();
    };
    app->Loop().post(Message::of(MessageType::FrameTick));
    app->Loop().post(Message::of(MessageType::RenderTick));
    // The posted ticks already wait in the queue, and the 100 counts bring further ones due. Both
    // kinds would reach the half-destroyed application through the pump in onDestroy if the
    // teardown did not shut them out first.
    clock.advance(100);
    app.reset();
    auto pumping = std::find(journal.begin(), journal.end(), "pumping");
    ASSERT_NE(pumping, journal.end());
    // Only the part of the journal from "pumping" on is searched, because A was updated quite
    // regularly during the run before the teardown.
    EXPECT_EQ(std::find(pumping, journal.end(), "A:update"), journal.end());
    std::string log = paLog();
    EXPECT_NE(log.find("pa end 4\n"), std::string::npos);
    EXPECT_NE(log.find("not deferred 2 = 10\n"), std::string::npos);
    EXPECT_NE(dir.read("Data/Prefs.ini").find("fullscreen=OFF\n"), std::string::npos);
}

} // namespace
