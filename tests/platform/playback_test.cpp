// The test input of the running program: the script, the events it plays and when.

#include "platform/sys/clock.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "platform/window/playback.h"
#include "platform/window/tickscheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::window;
using Kind = PlaybackEvent::Kind;

TEST(Playback, KeyNamesAndCodes)
{
    struct Case {
        const char* name;
        // 0 stands for "no such key". Names match in any letter case, and a number must be a plain
        // code up to 255: "256", "-3" and "09" with its leading zero all give 0.
        int code;
    };
    const Case cases[] = {
        {"Esc", vk::Escape}, {"escape", vk::Escape}, {"SPACE", vk::Space}, {"Enter", vk::Return},
        {"F1", vk::F1},      {"f12", vk::F12},       {"a", 'A'},           {"Z", 'Z'},
        {"d7", '7'},         {"27", 27},             {"255", 255},         {"F13", 0},
        {"256", 0},          {"-3", 0},              {"nokey", 0},         {"", 0},
        // One digit is the digit key ("key 1" presses 1); codes have two digits or more.
        {"0", '0'},          {"1", '1'},             {"9", '9'},           {"10", 10},
        {"09", 0},           {"Numpad7", vk::Numpad0 + 7}, {"numpad0", vk::Numpad0}, {"Numpad", 0},
        {"Alt", vk::Alt},    {"ctrl", vk::Control},  {"Control", vk::Control}, {"Shift", vk::Shift},
        {"Insert", vk::Insert}, {"Pause", vk::Pause}, {"Backspace", vk::Back}, {"Home", vk::Home},
        {"End", vk::End},    {"PageUp", vk::PageUp}, {"pagedown", vk::PageDown}, {"Tab", vk::Tab},
        {"Delete", vk::Delete}, {"Return", vk::Return}, {"Left", vk::Left},   {"Down", vk::Down},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playbackKeyCode(c.name), c.code) << c.name;
    }
}

TEST(Playback, AScriptReadsInTimeOrder)
{
    // Ten lines out of time order, of which the comment and the blank line give no event. Leading
    // spaces and a trailing # comment are dropped, while the space inside "Anna B" belongs to the
    // typed text.
    auto events = parsePlayback("# a ride\n"
                                "1500 capture shots/first.png\n"
                                "  900 click 320 240   # the middle\n"
                                "900 key Esc\n"
                                "\n"
                                "0 type Anna B\n"
                                "20 rightclick 0 479\n"
                                "30 move 639 0\n"
                                "40 keydown 32\n"
                                "50 keyup space\n");
    ASSERT_TRUE(events);
    // In order the times are 0, 20, 30, 40, 50, 900, 900 and 1500, which gives the indexes used
    // below.
    ASSERT_EQ(events->size(), 8u);
    const std::vector<PlaybackEvent>& e = *events;
    EXPECT_EQ(e[0].kind, Kind::Type);
    EXPECT_EQ(e[0].text, "Anna B");
    EXPECT_EQ(e[1].kind, Kind::RightClick);
    EXPECT_EQ(e[1].y, 479);
    EXPECT_EQ(e[2].kind, Kind::Move);
    EXPECT_EQ(e[3].kind, Kind::KeyDown);
    EXPECT_EQ(e[4].kind, Kind::KeyUp);
    EXPECT_EQ(e[4].key, vk::Space);
    // Same time: file order.
    EXPECT_EQ(e[5].kind, Kind::Click);
    // The click stands before the key in the script and both are at 900, so the sorting must be
    // stable to keep them so.
    EXPECT_EQ(e[5].atMs, 900u);
    EXPECT_EQ(e[5].x, 320);
    EXPECT_EQ(e[6].kind, Kind::Key);
    EXPECT_EQ(e[7].kind, Kind::Capture);
    EXPECT_EQ(e[7].text, "shots/first.png");
}

TEST(Playback, ABadLineIsNamed)
{
    struct Case {
        const char* script;
        const char* error;
    };
    // Points may lie right of the 640 wide screen, for a panel, but 1280 is too far. Downwards the
    // screen's edge is the limit: 480 is refused, while 479 passes in the test above. A missing or
    // extra number gives the same error as a point outside.
    const Case cases[] = {
        {"x key Esc\n", "line 1: a time in milliseconds must come first"},
        {"-5 key Esc\n", "line 1: a time in milliseconds must come first"},
        {"10\n", "line 1: what happens is missing"},
        {"10 key Esc\n20 key Hyper\n", "line 2: no such key: Hyper"},
        {"10 click 1280 0\n", "line 1: a point of the 640x480 screen (or of a panel beside it) is wanted: 1280 0"},
        {"10 click 5 480\n", "line 1: a point of the 640x480 screen (or of a panel beside it) is wanted: 5 480"},
        {"10 click 5\n", "line 1: a point of the 640x480 screen (or of a panel beside it) is wanted: 5"},
        {"10 click 5 6 7\n", "line 1: a point of the 640x480 screen (or of a panel beside it) is wanted: 5 6 7"},
        {"10 capture\n", "line 1: capture needs a file"},
        {"10 jump\n", "line 1: unknown event: jump"},
    };
    for (const Case& c : cases) {
        std::string error;
        // One bad line rejects the whole script: the good first line before "key Hyper" yields no
        // events either.
        EXPECT_FALSE(parsePlayback(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

// Turns messages into one letter each, so that a whole sequence can be compared as a string. For
// the mouse buttons a capital is the press and the small letter the release.
std::string types(const std::vector<Message>& messages)
{
    std::string out;
    for (const Message& m : messages) {
        switch (m.type) {
        case MessageType::KeyDown: out += "d"; break;
        case MessageType::KeyUp: out += "u"; break;
        case MessageType::MouseMove: out += "m"; break;
        case MessageType::LeftDown: out += "L"; break;
        case MessageType::LeftUp: out += "l"; break;
        case MessageType::RightDown: out += "R"; break;
        case MessageType::RightUp: out += "r"; break;
        case MessageType::Capture: out += "c"; break;
        case MessageType::Char: out += "t"; break;
        // An unexpected type shows up as a question mark and breaks the comparison; skipped, it
        // would go unnoticed.
        default: out += "?"; break;
        }
    }
    return out;
}

TEST(Playback, EventsComeDueOnceEach)
{
    // The result is dereferenced unchecked, so the script written here has to be valid.
    InputPlayback playback(*parsePlayback("100 key Esc\n200 click 1 2\n200 capture a.png\n300 type ab\n"));
    std::vector<Message> out;
    playback.due(99, out);
    EXPECT_EQ(types(out), "");
    // The limit is inclusive: nothing at 99, the event of 100 at 100. One "key" event gives both
    // the press and the release.
    playback.due(100, out);
    EXPECT_EQ(types(out), "du");
    EXPECT_EQ(out[0].key, 27);
    out.clear();
    playback.due(250, out);
    // A click becomes a move to the point, a press and a release, so index 1 is the press. The
    // capture of the same millisecond follows in script order.
    EXPECT_EQ(types(out), "mLlc");
    EXPECT_EQ(out[1].x, 1);
    EXPECT_EQ(out[1].y, 2);
    EXPECT_EQ(out[3].text, "a.png");
    out.clear();
    playback.due(250, out);
    EXPECT_TRUE(out.empty()) << "nothing twice";
    // The text due at 300 is still waiting.
    EXPECT_FALSE(playback.finished());
    // A late call loses nothing: the event of 300 is played at 1000, one message for each letter.
    playback.due(1000, out);
    EXPECT_EQ(types(out), "tt");
    EXPECT_EQ(out[1].text, "b");
    EXPECT_TRUE(playback.finished());
}

TEST(Playback, PressesAndReleasesComeApart)
{
    // A drag with the left button and one with the right, a key held across them.
    InputPlayback playback(*parsePlayback("10 keydown Alt\n"
                                          "20 mousedown 600 400\n"
                                          "30 move 560 410\n"
                                          "40 mouseup 550 420\n"
                                          "50 rightdown 5 6\n"
                                          "60 rightup 7 8\n"
                                          "70 keyup alt\n"));
    std::vector<Message> out;
    playback.due(70, out);
    // Each press or release of a button first moves the pointer there. So the letters split by
    // script line as d, mL, m, ml, mR, mr, u, eleven messages with the indexes used below.
    ASSERT_EQ(types(out), "dmLmmlmRmru");
    EXPECT_EQ(out[0].key, vk::Alt);
    EXPECT_EQ(out[2].x, 600);
    EXPECT_EQ(out[2].y, 400);
    EXPECT_EQ(out[3].x, 560);
    EXPECT_EQ(out[5].x, 550);
    EXPECT_EQ(out[5].y, 420);
    EXPECT_EQ(out[7].x, 5);
    EXPECT_EQ(out[9].y, 8);
    EXPECT_EQ(out[10].key, vk::Alt);

    std::string error;
    EXPECT_FALSE(parsePlayback("10 mousedown 5\n", &error));
    EXPECT_EQ(error, "line 1: a point of the 640x480 screen (or of a panel beside it) is wanted: 5");
}

TEST(Playback, AModalWindowTakesTheInputThatFallsDueWhileItRuns)
{
    // The clock starts at 5000 to show that script times count from the start of the run, not from
    // the clock's zero: 15 falls due at 5015.
    platform::sys::FakeClock clock{5000};
    platform::sys::ScopedClock installed{clock};
    TickScheduler scheduler;
    std::vector<Message> taken;
    {
        MessageLoop loop{nullptr, scheduler, [](uint32_t) {}};
        InputPlayback playback(*parsePlayback("15 key A\n40 mousedown 320 240\n"));
        loop.setPlayback(&playback);
        scheduler.start();
        // The program's loop is held up (a modal window runs): the modal window takes what falls due.
        clock.advance(20);
        // 20 ms have passed: the key of 15 is due, the mouse press of 40 is not.
        takeModalTestInput(taken);
        EXPECT_EQ(types(taken), "du");
        // The key the test signal asks for goes there too.
        MessageLoop::requestKey(vk::Escape);
        clock.advance(30);
        taken.clear();
        takeModalTestInput(taken);
        // Now at 50 ms. The requested key comes first, then the scripted press with its move.
        ASSERT_EQ(types(taken), "dumL");
        EXPECT_EQ(taken[0].key, vk::Escape);
        EXPECT_EQ(taken[3].x, 320);
        // Nothing is left for the program's loop, and the ticks that fell due meanwhile are gone.
        loop.collect();
        // Modal input and the loop draw on the same playback, so what the modal window took must
        // not be delivered a second time here.
        Message m;
        EXPECT_FALSE(loop.next(m));
    }
    // With the loop gone only the signal's key remains.
    MessageLoop::requestKey(vk::Escape);
    // The loop and its script went with the inner scope, yet a requested key must still reach a
    // modal window.
    clock.advance(100);
    taken.clear();
    takeModalTestInput(taken);
    EXPECT_EQ(types(taken), "du");
}

TEST(Playback, TheLoopPlaysTheScriptOnItsTimer)
{
    platform::sys::FakeClock clock{5000};
    platform::sys::ScopedClock installed{clock};
    TickScheduler scheduler;
    MessageLoop loop{nullptr, scheduler, [](uint32_t) {}};
    InputPlayback playback(*parsePlayback("15 key A\n"));
    loop.setPlayback(&playback);
    scheduler.start();
    // Empties the queue and counts key presses alone; releases and ticks are taken out as well, so
    // they can't spill into the next count.
    auto keysWaiting = [&] {
        int keys = 0;
        Message m;
        loop.collect();
        while (loop.next(m)) {
            keys += m.type == MessageType::KeyDown;
        }
        return keys;
    };
    clock.advance(14);
    EXPECT_EQ(keysWaiting(), 0);
    // This reaches exactly 15 ms, the time in the script.
    clock.advance(1);
    EXPECT_EQ(keysWaiting(), 1);
    // Long after its time the key must not come again.
    clock.advance(100);
    EXPECT_EQ(keysWaiting(), 0);
}

} // namespace
