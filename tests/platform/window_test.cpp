// The window layer: key translation, the tick scheduler, the message loop and the SDL window
// (headless under SDL's offscreen driver).

#include "platform/sys/clock.h"
#include "platform/window/displays.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/tickscheduler.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace platform::window;
using platform::sys::FakeClock;
using platform::sys::ScopedClock;

namespace {

// ---------------------------------------------------------------------------------------------
// Keys

struct KeyCase {
    // One row of the key table: what SDL reports for a key press and the code that must come out
    // of it.
    SDL_Keycode keycode;
    SDL_Scancode scancode;
    // SDL's KMOD bits. They matter for the keypad rows, where KMOD_NUM decides between a digit and
    // a navigation key.
    uint16_t modifiers;
    // The Windows virtual-key code in decimal, or 0 for a key that has no translation.
    int expected;
};

// Letters give the code of their capital whether or not Shift is held: SDLK_a is 97 in SDL and
// must come out as 65. Keypad 1 gives 97 with Num Lock and 35, the End key, without it, while
// keypad 5 without Num Lock gives 0.
TEST(Keys, TranslatesToVirtualKeyCodes)
{
    const KeyCase cases[] = {
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 27},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, 32},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 46},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13},
        {SDLK_a, SDL_SCANCODE_A, 0, 65},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_SHIFT, 90},
        {SDLK_0, SDL_SCANCODE_0, 0, 48},
        {SDLK_9, SDL_SCANCODE_9, 0, 57},
        {SDLK_F1, SDL_SCANCODE_F1, 0, 112},
        {SDLK_F12, SDL_SCANCODE_F12, 0, 123},
        {SDLK_UP, SDL_SCANCODE_UP, 0, 38},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 37},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, 33},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0, 16},
        // Keypad: digits with Num Lock, navigation without.
        {SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM, 97},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, 0, 35},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, 0, 38},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 110},
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0, 106},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0, 0},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0, 20},
        {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0, 0},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a failure; the key name and
    // modifiers say which row it was.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(virtualKeyFromSdl(c.keycode, c.scancode, c.modifiers), c.expected)
            << SDL_GetKeyName(c.keycode) << " mod " << c.modifiers;
    }
}

// ---------------------------------------------------------------------------------------------
// Tick scheduler

struct SchedulerTest : ::testing::Test {
    // The order of these members matters: the clock must exist before it is installed and must
    // outlive the installation, and the scheduler is built with the fake time already in place.
    // Starting at 5000 instead of 0 shows that timer counts run from start() and not from the
    // clock's own zero.
    FakeClock clock{5000};
    ScopedClock installed{clock};
    TickScheduler scheduler;

    // Moves the clock one millisecond at a time and lets the scheduler look after each step, so no
    // count is skipped. The ticks come back as a string, F for frame and R for render, in the
    // order they were posted; 30 ms from a fresh start give "FFFR".
    std::string run(uint32_t ms)
    {
        std::string ticks;
        for (uint32_t i = 0; i < ms; ++i) {
            clock.advance(1);
            std::vector<Tick> posted;
            scheduler.advance(posted);
            for (Tick t : posted) {
                ticks += t == Tick::Frame ? 'F' : 'R';
            }
        }
        return ticks;
    }
};

// A count that divides by 10 posts a frame tick and one that divides by 30 posts both, so 90
// counts give 9 frames and 3 renders. The scheduler's own totals must agree with what was handed
// out.
TEST_F(SchedulerTest, FrameEveryTenRenderEveryThirtyFrameFirst)
{
    scheduler.start();
    std::vector<uint32_t> frames, renders;
    for (uint32_t count = 1; count <= 90; ++count) {
        clock.advance(1);
        std::vector<Tick> posted;
        scheduler.advance(posted);
        for (size_t i = 0; i < posted.size(); ++i) {
            (posted[i] == Tick::Frame ? frames : renders).push_back(count);
            if (posted[i] == Tick::Render) {
                // Stops the test before posted[i - 1] would read in front of the list when a
                // render tick comes first.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(posted[i - 1], Tick::Frame); // same count: the frame tick comes first
            }
        }
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(renders, (std::vector<uint32_t>{30, 60, 90}));
    EXPECT_EQ(scheduler.timerCount(), 90u);
    EXPECT_EQ(scheduler.frameTicksPosted(), 9);
    EXPECT_EQ(scheduler.renderTicksPosted(), 3);
}

// One look after 65 ms must give the same ticks as 65 separate looks: frames at 10, 20 and 30, the
// render at 30, frames at 40, 50 and 60, the render at 60.
TEST_F(SchedulerTest, CountsPassedBetweenLooksAreJudgedInOrder)
{
    scheduler.start();
    clock.advance(65);
    std::vector<Tick> posted;
    scheduler.advance(posted);
    EXPECT_EQ(posted, (std::vector<Tick>{Tick::Frame, Tick::Frame, Tick::Frame, Tick::Render, Tick::Frame,
                                         Tick::Frame, Tick::Frame, Tick::Render}));
    // The next tick falls on count 70, which is 5 ms after 65. The second reading is taken without
    // another advance(), so the wait has to be worked out from the clock as it stands now, not
    // from the last look.
    EXPECT_EQ(scheduler.msUntilNextTick(), 5u);
    clock.advance(5);
    EXPECT_EQ(scheduler.msUntilNextTick(), 0u);
}

// While a kind is marked as being handled, its due ticks are counted as deferred and not posted.
// They are not made up later: six frame ticks are deferred in the first 60 ms, yet the next 30 ms
// give just the three due at 70, 80 and 90. The render tick due at 90 is deferred in its turn, so
// the posted total stays at 2.
TEST_F(SchedulerTest, TicksDueWhileTheirKindIsHandledAreDeferred)
{
    scheduler.start();
    scheduler.setHandling(Tick::Frame, true);
    EXPECT_EQ(run(60), "RR"); // render ticks are independent of a long frame handler
    EXPECT_EQ(scheduler.frameTicksDeferred(), 6);
    EXPECT_EQ(scheduler.frameTicksPosted(), 0);
    scheduler.setHandling(Tick::Frame, false);
    scheduler.setHandling(Tick::Render, true);
    EXPECT_EQ(run(30), "FFF");
    EXPECT_EQ(scheduler.renderTicksDeferred(), 1);
    EXPECT_EQ(scheduler.renderTicksPosted(), 2);
}

// A scheduler that has not been started posts nothing, and neither does a stopped one. Starting
// again sets the count back to 0, so the render tick comes 30 ms after the restart; had the
// earlier 10 counts been kept, it would come after 20.
TEST_F(SchedulerTest, StoppedTimerPostsNothingAndRestartsFromZero)
{
    EXPECT_EQ(run(50), "");
    scheduler.start();
    EXPECT_EQ(run(10), "F");
    scheduler.stop();
    EXPECT_EQ(run(100), "");
    scheduler.start();
    EXPECT_EQ(scheduler.timerCount(), 0u);
    EXPECT_EQ(run(30), "FFFR");
}

// After an hour's jump the last 1000 counts are judged and the earlier ones are passed over. From
// 3599001 to 3600000 there are 100 multiples of 10 and 34 of 30; the first 1000 counts would hold
// 33 of the latter, so the 34 shows which end is kept. The timer count still moves on by the whole
// hour.
TEST_F(SchedulerTest, AJumpOfTheClockPostsAtMostASecondOfTicks)
{
    scheduler.start();
    clock.advance(3600u * 1000u);
    std::vector<Tick> posted;
    scheduler.advance(posted);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), Tick::Frame), 100);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), Tick::Render), 34);
    EXPECT_EQ(scheduler.timerCount(), 3600u * 1000u);
}

// ---------------------------------------------------------------------------------------------
// Message loop (without a window)

struct Recorder : MessageHandler {
    // Copies of the messages, in order of arrival.
    std::vector<Message> seen;
    // Optional hook, called after the message is recorded. It may pump the loop again with this
    // same recorder, and the nested messages then follow the one that caused them.
    std::function<void(const Message&)> onMessage;
    void handleMessage(const Message& m) override
    {
        seen.push_back(m);
        if (onMessage) {
            onMessage(m);
        }
    }
    // One letter for each message, for comparing a whole sequence at once. A type without a letter
    // of its own becomes '?', so an unexpected message shows up in the comparison.
    std::string types() const
    {
        std::string s;
        for (const Message& m : seen) {
            switch (m.type) {
            case MessageType::FrameTick: s += 'F'; break;
            case MessageType::RenderTick: s += 'R'; break;
            case MessageType::KeyDown: s += 'd'; break;
            case MessageType::KeyUp: s += 'u'; break;
            case MessageType::Command: s += 'c'; break;
            default: s += '?'; break;
            }
        }
        return s;
    }
};

// A loop with no window, fed by posted messages, ticks and signals. Its wait function goes through
// platform::sys::sleepMs, so waiting moves the fake clock on and a test that waits ends without
// real time passing. The scheduler stands before the loop because the loop is built on it.
struct LoopTest : ::testing::Test {
    FakeClock clock{100};
    ScopedClock installed{clock};
    TickScheduler scheduler;
    MessageLoop loop{nullptr, scheduler, [](uint32_t ms) { platform::sys::sleepMs(ms); }};
};

// The command posted beforehand is delivered ahead of the ticks that fell due, and it carries a
// tick count of 0. The recorder is kept for the later pumps, so the indices run on: 55 ms after
// the start, entries 5 and 6 are the frame ticks of 40 and 50.
TEST_F(LoopTest, PostedMessagesAndTicksArriveInOrder)
{
    scheduler.start();
    loop.post(Message::ofCommand(1));
    clock.advance(30);
    Recorder r;
    loop.pumpWaiting(r);
    EXPECT_EQ(r.types(), "cFFFR");
    // Each tick carries the count it fell due on, however late the loop looked at the clock.
    std::vector<uint32_t> counts;
    for (const Message& m : r.seen) {
        counts.push_back(m.tickCount);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 10, 20, 30, 30}));
    clock.advance(25);
    loop.pumpWaiting(r);
    // A tick can also be posted as an ordinary message. It is delivered although none is due, and
    // its count stays 0 because the scheduler did not produce it.
    loop.post(Message::of(MessageType::RenderTick));
    loop.pumpWaiting(r);
    ASSERT_EQ(r.types(), "cFFFRFFR");
    EXPECT_EQ(r.seen[5].tickCount, 40u);
    EXPECT_EQ(r.seen[6].tickCount, 50u);
    EXPECT_EQ(r.seen[7].tickCount, 0u) << "posted by hand";
}

// The first frame tick, at count 10, runs a second loop from inside its handler. Ten waits of 10
// ms take the count to 110: the frame ticks from 20 to 110 are deferred, ten in all, while the
// renders at 30, 60 and 90 get through, giving "FRRR".
TEST_F(LoopTest, ANestedLoopInsideAFrameTickDefersFrameTicksButRendersGoOn)
{
    scheduler.start();
    Recorder r;
    int nested = 0;
    r.onMessage = [&](const Message& m) {
        // The counter lets the nested loop start once; without it a frame tick that got through
        // would nest again.
        if (m.type == MessageType::FrameTick && nested++ == 0) {
            EXPECT_TRUE(scheduler.handling(Tick::Frame));
            for (int i = 0; i < 10; ++i) {
                loop.pumpOnce(r); // waits on the fake clock: 10 ms each
            }
            // Render ticks were handled in between, and finishing them must not clear the mark of
            // the frame tick that is still running.
            EXPECT_TRUE(scheduler.handling(Tick::Frame));
        }
    };
    clock.advance(10);
    loop.pumpWaiting(r);
    EXPECT_FALSE(scheduler.handling(Tick::Frame));
    EXPECT_EQ(r.types(), "FRRR");
    EXPECT_EQ(scheduler.frameTicksDeferred(), 10);
}

// The quit is requested before the second command is posted, yet that command is still delivered.
// A quit is kept apart from the queue and ends run() once the queue is empty, with the code given
// to postQuit().
TEST_F(LoopTest, QuitIsSeenOnceNothingWaitsBeforeIt)
{
    Recorder r;
    r.onMessage = [&](const Message& m) {
        if (m.type == MessageType::Command && m.command == 1) {
            loop.postQuit(7);
            loop.post(Message::ofCommand(2));
        }
    };
    loop.post(Message::ofCommand(1));
    EXPECT_EQ(loop.run(r), 7);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[1].command, 2);
}

// With a modal view given, the key goes to the view alone, while the command and the frame tick
// still reach the program. The program's work therefore goes on behind an open view.
TEST_F(LoopTest, InputGoesToTheModalViewOtherMessagesToTheProgram)
{
    scheduler.start();
    Recorder program, view;
    loop.post(Message::keyDown(65));
    loop.post(Message::ofCommand(3));
    clock.advance(10);
    loop.pumpWaiting(program, &view);
    EXPECT_EQ(view.types(), "d");
    EXPECT_EQ(program.types(), "cF");
}

// A filter that returns true takes the message, and the handler does not see it. Here Escape is
// swapped for a command, which joins the end of the queue and so arrives after key 65: "dc", not
// "cd". The quit already requested does not cut it off.
TEST_F(LoopTest, TheFilterTakesMessagesAwayFromTheHandler)
{
    Recorder r;
    loop.post(Message::keyDown(27));
    loop.post(Message::keyDown(65));
    loop.postQuit(0);
    loop.run(r, [&](Message& m) {
        if (m.type == MessageType::KeyDown && m.key == 27) {
            loop.post(Message::ofCommand(40006));
            return true;
        }
        return false;
    });
    EXPECT_EQ(r.types(), "dc");
    EXPECT_EQ(r.seen[0].key, 65);
}

// std::raise returns after the signal handler has run, so the key is already waiting when the loop
// is pumped. One signal gives a full press, down and then up, both with the key it was installed
// for.
TEST_F(LoopTest, ASignalPressesTheKey)
{
    installKeySignal(SIGUSR1, 27);
    std::raise(SIGUSR1);
    Recorder r;
    loop.pumpWaiting(r);
    ASSERT_EQ(r.types(), "du");
    EXPECT_EQ(r.seen[0].key, 27);
    EXPECT_EQ(r.seen[1].key, 27);
    // Signal handling belongs to the whole process, so the default is put back for the tests that
    // follow.
    std::signal(SIGUSR1, SIG_DFL);
}

// ---------------------------------------------------------------------------------------------
// The SDL window, headless

struct WindowTest : ::testing::Test {
    // The driver has to be chosen before the window is made, because SDL reads the variable when
    // its video part starts. The last argument, 0, keeps a driver already set in the environment.
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        Window::Options options;
        options.title = "Window test";
        window = Window::create(options, &error);
        ASSERT_NE(window, nullptr) << error;
    }
    // Hands the event straight to the window, past SDL's queue, so events that SDL raised by
    // itself cannot mix with the result.
    std::vector<Message> translate(const SDL_Event& e)
    {
        std::vector<Message> out;
        window->translate(e, out);
        return out;
    }
    // The window id must be filled in, since events of another window are dropped.
    SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.windowID = window->id();
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    std::unique_ptr<Window> window;
};

// Only the title was set in SetUp, so the size of 800 x 600 and the minimum of 640 x 480 are the
// defaults of Window::Options.
TEST_F(WindowTest, OpensAtTheAskedSizeWithItsTitle)
{
    int w = 0, h = 0;
    window->clientSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(window->title(), "Window test");
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(window->sdlWindow(), &minW, &minH);
    EXPECT_EQ(minW, 640);
    EXPECT_EQ(minH, 480);
}

TEST_F(WindowTest, MousePositionsInDrawAreaPixelsAnd640x480Units)
{
    auto down = translate(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 400, 300));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, MessageType::LeftDown);
    // The pixel position is passed on as it came; x and y are the same point in units of 640 x
    // 480.
    EXPECT_EQ(down[0].pixelX, 400);
    EXPECT_EQ(down[0].x, 320); // 400 / (800 / 640)
    EXPECT_EQ(down[0].y, 240);

    // A panel of 160 pixels on the right leaves a draw area of 640 x 600.
    window->setDrawArea({0, 0, 640, 600});
    // Each axis has its own scale: 640 / 640 = 1 across and 600 / 480 = 1.25 down. The last pixel
    // of the draw area lands on the last unit, 639 and 479, and not one past it.
    auto up = translate(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 639, 599));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].type, MessageType::RightUp);
    EXPECT_EQ(up[0].x, 639);
    EXPECT_EQ(up[0].y, 479); // 599 / 1.25 = 479.2, truncated
}

// Escape has a character code, so its press gives a Char message after the KeyDown. F12 has none
// and gives the KeyDown alone, with the repeat flag taken from the event.
TEST_F(WindowTest, KeysGiveKeyMessagesAndControlCharacters)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window->id();
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    auto messages = translate(e);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, MessageType::KeyDown);
    EXPECT_EQ(messages[0].key, 27);
    EXPECT_EQ(messages[1].type, MessageType::Char);
    EXPECT_EQ(messages[1].key, 27);

    e.key.keysym.sym = SDLK_F12;
    e.key.keysym.scancode = SDL_SCANCODE_F12;
    e.key.repeat = 1;
    messages = translate(e);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].key, 123);
    EXPECT_TRUE(messages[0].repeat);

    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xc3\xa9"); // e acute
    messages = translate(text);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, MessageType::Char);
    // The two UTF-8 bytes are decoded to one code point: 0xC3 gives 3 x 64 = 192, 0xA9 adds 41,
    // together 233 or 0xE9. The bytes themselves are kept in text.
    EXPECT_EQ(messages[0].key, 0xE9);
    EXPECT_EQ(messages[0].text, "\xc3\xa9");
}

// A quit names no window and still becomes a Close message, so the handler has one way of closing
// to deal with.
TEST_F(WindowTest, QuitAndWindowEvents)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    auto messages = translate(quit);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, MessageType::Close);

    SDL_Event minimized = {};
    minimized.type = SDL_WINDOWEVENT;
    minimized.window.windowID = window->id();
    minimized.window.event = SDL_WINDOWEVENT_MINIMIZED;
    messages = translate(minimized);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, MessageType::Size);
    EXPECT_EQ(messages[0].sizeKind, SizeKind::Minimized);

    minimized.window.windowID = window->id() + 1; // another window's event
    EXPECT_TRUE(translate(minimized).empty());
}

// The cursor is hidden in full screen and must come back with the window. SDL_QUERY reads its
// state without changing it.
TEST_F(WindowTest, FullScreenAndBack)
{
    ASSERT_TRUE(window->setFullScreen(true));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ASSERT_TRUE(window->setFullScreen(false));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // Back at the size it had, whatever size the screen had.
    int w = 0, h = 0;
    window->clientSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

// Here the event takes the whole way: into SDL's queue, out through the loop, and through the
// window's translation. The scheduler is not started, so no ticks arrive.
TEST_F(WindowTest, TheLoopTranslatesQueuedEvents)
{
    TickScheduler scheduler;
    MessageLoop loop(window.get(), scheduler);
    SDL_Event e = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 80, 60);
    SDL_PushEvent(&e);
    Recorder r;
    loop.pumpWaiting(r);
    bool found = false;
    // The position is looked for among all messages, as opening the window may have queued events
    // of its own. 80 and 60 divided by 1.25 give 64 and 48. The flag is needed because an empty
    // list would pass the loop without a check.
    for (const Message& m : r.seen) {
        if (m.type == MessageType::LeftDown) {
            found = true;
            EXPECT_EQ(m.x, 64);
            EXPECT_EQ(m.y, 48);
        }
    }
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------------------------------------
// Displays and the OpenGL probe (the start-up report's facts)

TEST(Displays, TheProbeMakesAContextOfTheDevicesKind)
{
    GlVersion gl = probeGlVersion();
    ASSERT_TRUE(gl.made);
    // Major times 100 plus minor makes versions comparable as one number: 2.1 is 201 and 3.0 is
    // 300.
    EXPECT_GE(gl.major * 100 + gl.minor, 201); // OpenGL 2.1 or later
    EXPECT_FALSE(gl.renderer.empty());
    EXPECT_FALSE(gl.vendor.empty());
}

TEST(Displays, ListsTheDisplaysOfTheDriverWithTheirRenderer)
{
    DisplayList list = listDisplays();
    ASSERT_TRUE(list.available);
    EXPECT_EQ(list.driver, "offscreen");
    ASSERT_FALSE(list.displays.empty());
    EXPECT_TRUE(list.gl.made);
    // The list carries the result of a probe, so a separate probe must name the same renderer.
    EXPECT_EQ(list.gl.renderer, probeGlVersion().renderer);
}

} // namespace
