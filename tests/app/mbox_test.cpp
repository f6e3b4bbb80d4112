// The ride's question box without a screen: its buttons, keys, clicks and close box; the handlebar
// keypad with its release rule; the link served while it waits, the brake stop on Space, and the
// source, the clock and the keypad given back. The link is trainer 1's real link with its ride
// model, on a pseudo-terminal with the simulator's model at the far end, one packet per 5 ms of a
// fake clock.

#include "app/mbox.h"

#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/questionbox.h"
#include "platform/window/keys.h"
#include "ride/bike.h"
#include "ride/datasource.h"
#include "ride/decoder.h"
#include "ride/dynavorridemodel.h"
#include "ride/dynavorrtd.h"
#include "ride/physics.h"
#include "ride/user.h"
#include "support/modelergometer.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vk = platform::window::vk;
using platform::sys::FakeClock;
using platform::sys::ScopedClock;
using platform::ui::ScriptedQuestionBoxes;

namespace {

constexpr int kF1 = vk::F1, kF2 = vk::F1 + 1, kF3 = vk::F1 + 2, kF4 = vk::F1 + 3;

// ---------------------------------------------------------------------------------------------
// Buttons, keys, clicks, close: no source behind the box

TEST(RideBox, ButtonSetsByType)
{
    struct Case {
        int type;
        std::vector<std::string> labels;
        std::vector<float> lefts;
    };
    const Case cases[] = {
        {0, {"OK (F1)"}, {0.4f}},
        {3, {"YES (F1)", "NO (F2)", "CANCEL (F3)"}, {0.06f, 0.37f, 0.69f}},
        {4, {"YES (F1)", "NO (F2)"}, {0.23f, 0.56f}},
        {16, {"Rerun/F1", "Done/F2"}, {0.23f, 0.56f}},
        {1, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        RideBoxModel box("Save", "Save?", nullptr, c.type);
        std::vector<std::string> labels;
        std::vector<float> lefts;
        for (const auto& b : box.buttons()) {
            labels.push_back(b.label);
            lefts.push_back(b.left);
        }
        EXPECT_EQ(labels, c.labels) << "type " << c.type;
        EXPECT_EQ(lefts, c.lefts) << "type " << c.type;
    }
}

TEST(RideBox, KeysClicksAndTheCloseBoxAnswer)
{
    enum Kind { Key, Click, Close };
    struct Input {
        Kind kind;
        int value;
    };
    struct Case {
        const char* name;
        int type;
        std::vector<Input> inputs;
        int result;
        bool finished;
    };
    const Case cases[] = {
        {"type 4, F1 is yes", 4, {{Key, kF1}}, 0, true},
        {"type 4, F2 is no", 4, {{Key, kF2}}, 1, true},
        {"type 4 has no F3", 4, {{Key, kF3}}, -1, false},
        {"type 3, F3 is cancel", 3, {{Key, kF3}}, 2, true},
        {"type 0, F1 is OK", 0, {{Key, kF1}}, 0, true},
        {"type 0 has no F2", 0, {{Key, kF2}, {Key, kF3}}, -1, false},
        {"type 16, F2 is done", 16, {{Key, kF2}}, 1, true},
        {"a type without buttons takes no key", 7, {{Key, kF1}, {Key, kF2}, {Key, kF3}}, -1, false},
        {"other keys do nothing", 3, {{Key, vk::Return}, {Key, vk::Escape}, {Key, 'Y'}, {Key, kF4}}, -1, false},
        {"a click on a button", 3, {{Click, 1}}, 1, true},
        {"a click beside the buttons", 4, {{Click, 2}, {Click, -1}}, -1, false},
        {"the close box answers -1", 4, {{Close, 0}}, -1, true},
        {"the first answer stands", 4, {{Key, kF2}, {Key, kF1}, {Click, 0}}, 1, true},
        {"nothing after a close", 3, {{Close, 0}, {Key, kF1}}, -1, true},
    };
    for (const Case& c : cases) {
        RideBoxModel box("Save", "Save Rider 1 Performance?", nullptr, c.type);
        for (const Input& in : c.inputs) {
            switch (in.kind) {
            case Key: box.keyDown(in.value); box.keyUp(in.value); break;
            case Click: box.click(in.value); break;
            case Close: box.close(); break;
            }
        }
        EXPECT_EQ(box.result(), c.result) << c.name;
        EXPECT_EQ(box.finished(), c.finished) << c.name;
    }
    RideBoxModel quitting("Save", "Save?", nullptr, 3);
    quitting.abandon();
    EXPECT_TRUE(quitting.finished());
    EXPECT_EQ(quitting.result(), -1);
}

TEST(RideBox, TitleAndTextKeepTheirLengths)
{
    std::string title(40, 't'), text(300, 'x');
    RideBoxModel box(title.c_str(), text.c_str(), nullptr, 4);
    EXPECT_EQ(box.caption(), title.substr(0, 31));
    EXPECT_EQ(box.text(), text.substr(0, 255));
    RideBoxModel none(nullptr, nullptr, nullptr, 4);
    EXPECT_EQ(none.caption(), "");
    EXPECT_EQ(none.text(), "");
}

// ---------------------------------------------------------------------------------------------
// The entry point

TEST(RideBox, TheEntryPointAnswersThroughTheScreen)
{
    ScriptedQuestionBoxes screen{ScriptedQuestionBoxes::key(kF2), ScriptedQuestionBoxes::button(0),
                                 ScriptedQuestionBoxes::closeBox()};
    screen.install();
    EXPECT_EQ(mbox(nullptr, "Save", "Save Rider 1 Performance?", nullptr, 4, true).result, 1);
    EXPECT_EQ(mbox(nullptr, "Question", "Save Report?", nullptr, 3, false).result, 0);
    EXPECT_EQ(mbox(nullptr, "Race", "Race Over", nullptr, 16, true).result, -1);
    ASSERT_EQ(screen.shown().size(), 3u);
    EXPECT_EQ(screen.shown()[0].caption, "Save");
    EXPECT_EQ(screen.shown()[0].buttons, (std::vector<std::string>{"YES (F1)", "NO (F2)"}));
    EXPECT_TRUE(screen.shown()[0].centred);
    EXPECT_EQ(screen.shown()[1].text, "Save Report?");
    EXPECT_FALSE(screen.shown()[1].centred);

    // A screen given to the box goes before the installed one.
    ScriptedQuestionBoxes other{ScriptedQuestionBoxes::key(kF3)};
    EXPECT_EQ(mbox(&other, "Save", "Save?", nullptr, 3, true).result, 2);
    EXPECT_EQ(other.shown().size(), 1u);
    EXPECT_EQ(screen.shown().size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// With trainer 1's link

// The keypad's events as the ride takes them after its frame; the code 0 of every quiet packet is
// left out.
struct Keypad {
    std::vector<int> down, up;
    void take(Decoder& decoder)
    {
        for (const KeypadEvent& event : decoder.TakeKeypadEvents()) {
            if (event.code) (event.down ? down : up).push_back(event.code);
        }
    }
};

ergosim::ErgometerSettings rider(double rpm = 90, bool statusLatch = true)
{
    ergosim::ErgometerSettings s;
    s.rpm = rpm;
    s.statusA = statusLatch;
    return s;
}

// Trainer 1's link (default gears, a rider of 150 lb) on the simulator's model, started as a race
// starts; the ride's frame takes the keypad's events.
struct LinkRig {
    testsupport::TempDir dir;
    FakeClock clock{50000};
    ScopedClock installed{clock};
    platform::ui::ScriptedMessageBoxes boxes;
    User user;
    std::unique_ptr<Bike> bike;
    std::unique_ptr<testsupport::ModelErgometer> ergometer;
    std::unique_ptr<dynavorRTD> link;
    Decoder* decoder = nullptr;
    Keypad keypad;

    ~LinkRig() { link.reset(); }

    bool start(const ergosim::ErgometerSettings& settings = rider())
    {
        boxes.install();
        dir.write("bike1.ini", "[options]\nuse default gears=true\nfront teeth=62\n");
        bike = std::make_unique<Bike>(1);
        ergometer = std::make_unique<testsupport::ModelErgometer>(settings);
        if (!ergometer->open()) return false;
        link = std::make_unique<dynavorRTD>(7, bike.get(), ergometer->device().c_str(), "38400", nullptr, false,
                                            &user, 0.0f, nullptr, "ds.log", 0);
        if (!link->serial() || !link->rideModel()) return false;
        link->setCloseDelay(0);
        decoder = link->m_Decoder;
        link->reset();
        link->start();
        return true;
    }

    Physics& physics() const { return link->rideModel()->physics(); }

    // 5 ms: the commands sent so far reach the ergometer, which sends its next packet with that
    // keypad byte.
    bool packet(int keypad = 0)
    {
        clock.advance(5);
        return ergometer->takeCommands(*link->serial()) && ergometer->sendPacket(*link->serial(), keypad);
    }
    // What the ride's frame does with the link: every packet that came, then the brake command,
    // then the keypad's events.
    void frame()
    {
        while (link->update(-1) == 0) {
        }
        link->sendLoad(false);
        keypad.take(*decoder);
    }
    bool ride(int ms, int keypad = 0)
    {
        for (int t = 0; t < ms; t += 5) {
            if (!packet(keypad)) return false;
            frame();
        }
        return true;
    }
    // The commands the link has sent so far (3 bytes each), once the port has sent them.
    uint32_t commandsSent() const
    {
        EXPECT_TRUE(testsupport::spinUntil([&] { return link->serial()->txQueued() == 0; }));
        return link->serial()->bytesSent() / 3;
    }
};

TEST(RideBoxKeypad, ChoicesTakeEffectOnceTheKeysAreUp)
{
    struct Step {
        int keypad; // byte 8 of the packet: bits 1..6 keys 1..6, bit 0 the heart-rate sensor
        int result;
        bool open;
    };
    struct Case {
        const char* name;
        int type;
        std::vector<int> beforeOpening; // packets the ride takes before the box opens
        std::vector<Step> steps;        // one packet and one turn of the box each; a box counts keys
                                        // from the first packet that shows none held
    };
    const Case cases[] = {
        {"type 3: key 2 answers no at once and closes once let go", 3, {},
         {{0, -1, true}, {4, 1, true}, {4, 1, true}, {0, 1, false}}},
        {"type 4: key 1 is yes", 4, {}, {{0, -1, true}, {2, 0, true}, {0, 0, false}}},
        {"type 4: key 5 chooses nothing", 4, {}, {{0, -1, true}, {32, -1, true}, {0, -1, true}}},
        {"type 3: key 5 is cancel", 3, {}, {{0, -1, true}, {32, 2, true}, {0, 2, false}}},
        {"type 16: key 1 is rerun", 16, {}, {{0, -1, true}, {2, 0, true}, {0, 0, false}}},
        {"type 0: key 2 chooses nothing, key 1 is OK", 0, {},
         {{0, -1, true}, {4, -1, true}, {0, -1, true}, {2, 0, true}, {0, 0, false}}},
        {"keys 3, 4 and 6 choose nothing", 3, {},
         {{0, -1, true}, {8, -1, true}, {0, -1, true}, {16, -1, true}, {0, -1, true}, {64, -1, true}, {0, -1, true}}},
        {"keys 1 and 2 pressed together choose nothing", 3, {}, {{0, -1, true}, {6, -1, true}, {0, -1, true}}},
        {"a key held at opening counts only after it was let go", 4, {0, 2, 2},
         {{2, -1, true}, {2, -1, true}, {0, -1, true}, {2, 0, true}, {0, 0, false}}},
        {"a key pressed as the box opens counts as held", 3, {}, {{4, -1, true}, {0, -1, true}}},
        {"a second key while the first is held changes nothing", 3, {},
         {{0, -1, true}, {2, 0, true}, {6, 0, true}, {4, 0, true}, {0, 0, false}}},
        {"the heart-rate sensor bit is no key", 4, {1, 1}, {{1, -1, true}, {3, 0, true}, {3, 0, true}, {1, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        ASSERT_TRUE(rig.start());
        for (int keypad : c.beforeOpening) ASSERT_TRUE(rig.ride(5, keypad));
        std::vector<int> downBefore = rig.keypad.down;
        {
            RideBoxModel box("Save", "Save Rider 1 Performance?", rig.link.get(), c.type);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                ASSERT_FALSE(box.finished()) << "closed before step " << i;
                ASSERT_TRUE(rig.packet(c.steps[i].keypad));
                box.idle();
                EXPECT_EQ(box.result(), c.steps[i].result) << "step " << i;
                EXPECT_EQ(box.finished(), !c.steps[i].open) << "step " << i;
            }
        }
        // Nothing pressed or let go in the box reaches the ride, before or after it closed.
        ASSERT_TRUE(rig.ride(50));
        EXPECT_EQ(rig.keypad.down, downBefore);
        EXPECT_TRUE(rig.keypad.up.empty());
    }
}

TEST(RideBoxKeypad, TheReleaseOfKeyOneIsLogged)
{
    LinkRig rig;
    ASSERT_TRUE(rig.start());
    {
        RideBoxModel box("Save", "Save?", rig.link.get(), 7);
        for (int keypad : {0, 2, 0, 4, 0}) {
            ASSERT_TRUE(rig.packet(keypad));
            box.idle();
        }
    }
    rig.link.reset(); // closes the log
    std::string log = rig.dir.read("ds.log");
    EXPECT_NE(log.find("mb: 0, key 1 up\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("key 2 up"), std::string::npos) << log;
}

TEST(RideBoxLink, PacketsAreDrainedAndTheBrakeCommandSentWhileItWaits)
{
    struct Case {
        int idleEveryMs;
        bool statusLatch;
    };
    const Case cases[] = {{1, true}, {5, true}, {10, true}, {1, false}, {10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "idle every " << c.idleEveryMs << " ms, latch " << c.statusLatch);
        LinkRig rig;
        ASSERT_TRUE(rig.start(rider(90, c.statusLatch)));
        ASSERT_TRUE(rig.ride(1000));
        RideBoxModel box("Save", "Save Rider 1 Performance?", rig.link.get(), 4);
        uint32_t delivered = rig.link->packetsDelivered();
        uint32_t sent = rig.commandsSent();
        std::vector<uint32_t> sendTimes;
        std::vector<int> commands;
        int packets = 0;
        for (int t = 1; t <= 2000; ++t) {
            rig.clock.advance(1);
            if (t % 5 == 0) {
                ASSERT_TRUE(rig.ergometer->sendPacket(*rig.link->serial()));
                ++packets;
            }
            if (t % c.idleEveryMs != 0) continue;
            box.idle();
            ASSERT_EQ(rig.link->packetsQueued(), 0) << "at " << t << " ms";
            uint32_t now = rig.commandsSent();
            if (now != sent) {
                sendTimes.push_back(rig.clock.nowMs());
                commands.push_back(rig.physics().m_Command);
            }
            sent = now;
        }
        EXPECT_EQ(rig.link->packetsDelivered() - delivered, uint32_t(packets));
        ASSERT_GE(sendTimes.size(), 2000u / 57);
        for (size_t i = 1; i < sendTimes.size(); ++i) {
            uint32_t gap = sendTimes[i] - sendTimes[i - 1];
            EXPECT_GE(gap, dynavorRTD::kSendIntervalMs);
            EXPECT_LT(gap, dynavorRTD::kSendIntervalMs + uint32_t(c.idleEveryMs)) << "command " << i;
        }
        // What the ergometer received is the controller's command of each turn that sent one.
        ASSERT_TRUE(rig.ergometer->takeCommands(*rig.link->serial()));
        const auto& received = rig.ergometer->received();
        ASSERT_GE(received.size(), commands.size());
        std::vector<int> last;
        for (size_t i = received.size() - commands.size(); i < received.size(); ++i) last.push_back(received[i].value);
        EXPECT_EQ(last, commands);
    }
}

TEST(RideBoxLink, SpaceHeldAppliesTheBrakeStopUntilLetGo)
{
    LinkRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.ride(7000));
    uint16_t riding = rig.physics().m_Command;
    ASSERT_LT(riding, 900) << "the ride settled";
    auto wait = [&](RideBoxModel& box, int ms) {
        for (int t = 0; t < ms; t += 5) {
            ASSERT_TRUE(rig.packet());
            box.idle();
        }
    };
    {
        RideBoxModel box("Save", "Save?", rig.link.get(), 4);
        box.keyDown(vk::Space);
        box.keyDown(vk::Space); // the key's repeat
        EXPECT_EQ(rig.physics().m_BrakeStop, 1);
        wait(box, 1000);
        ASSERT_TRUE(rig.ergometer->takeCommands(*rig.link->serial()));
        EXPECT_GT(rig.ergometer->received().back().value, 950);
        box.keyUp(vk::Space);
        EXPECT_EQ(rig.physics().m_BrakeStop, 0);
        wait(box, 1000);

        // Space still down when the box closes: its release goes elsewhere, the brake stop ends
        // with the box.
        box.keyDown(vk::Space);
        box.keyDown(kF1);
        EXPECT_TRUE(box.finished());
        box.keyUp(kF1);
        EXPECT_EQ(rig.physics().m_BrakeStop, 1);
    }
    EXPECT_EQ(rig.physics().m_BrakeStop, 0);
}

TEST(RideBoxLink, TheRideClockStandsWhileTheBoxIsOpen)
{
    LinkRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.ride(2000));
    uint32_t before = rig.decoder->m_Time;
    EXPECT_NEAR(before, 2000, 10);
    {
        RideBoxModel box("Save", "Save?", rig.link.get(), 4);
        EXPECT_TRUE(rig.decoder->m_Paused);
        EXPECT_TRUE(rig.decoder->IsPaused());
        for (int t = 0; t < 3000; t += 5) {
            ASSERT_TRUE(rig.packet());
            box.idle();
        }
        EXPECT_NEAR(rig.decoder->m_Time, before, 5);
        box.keyDown(kF2);
    }
    EXPECT_FALSE(rig.decoder->m_Paused);
    EXPECT_FALSE(rig.decoder->IsPaused());
    ASSERT_TRUE(rig.ride(1000));
    // The three seconds of the box are not ride time.
    EXPECT_NEAR(rig.decoder->m_Time, 3000, 10);
}

TEST(RideBoxLink, TheSourceAndTheKeypadAreGivenBackAsTheyWere)
{
    struct Case {
        const char* name;
        void (*before)(LinkRig&);
        bool sourcePaused, clockPaused; // after the box
        void (*answer)(RideBoxModel&);
        int result;
    };
    auto running = [](LinkRig&) {};
    auto pausedRide = [](LinkRig& rig) { rig.link->pause(); };
    // The time before a start: the clock stands while the source is not paused.
    auto clockOnly = [](LinkRig& rig) { rig.decoder->SetPaused(true); };
    auto f1 = [](RideBoxModel& box) { box.keyDown(kF1); };
    auto closeBox = [](RideBoxModel& box) { box.close(); };
    auto quit = [](RideBoxModel& box) { box.abandon(); };
    auto leftOpen = [](RideBoxModel&) {}; // the box could not be shown
    const Case cases[] = {
        {"running, answered", running, false, false, f1, 0},
        {"running, closed", running, false, false, closeBox, -1},
        {"running, the program quits", running, false, false, quit, -1},
        {"running, never shown", running, false, false, leftOpen, -1},
        {"paused ride stays paused", pausedRide, true, true, f1, 0},
        {"paused ride, closed", pausedRide, true, true, closeBox, -1},
        {"a standing clock stands again", clockOnly, false, true, f1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.ride(500));
        c.before(rig);
        {
            RideBoxModel box("Save", "Save?", rig.link.get(), 3);
            EXPECT_TRUE(rig.decoder->m_Paused);
            EXPECT_TRUE(rig.decoder->IsPaused());
            // A key pressed in the box, queued but not yet handled when it closes.
            ASSERT_TRUE(rig.packet(0));
            box.idle();
            ASSERT_TRUE(rig.packet(8));
            ASSERT_TRUE(testsupport::spinUntil([&] { return rig.link->readPackets() == 0 && rig.link->packetsQueued() > 0; }));
            c.answer(box);
            EXPECT_EQ(box.result(), c.result);
        }
        EXPECT_EQ(rig.decoder->m_Paused, c.sourcePaused);
        EXPECT_EQ(rig.decoder->IsPaused(), c.clockPaused);
        EXPECT_TRUE(rig.decoder->TakeKeypadEvents().empty()) << "no event of the box is left for the ride";
        EXPECT_EQ(rig.decoder->m_Keys, 0);
        EXPECT_EQ(rig.decoder->m_KeysPressed, 0);
        EXPECT_EQ(rig.decoder->m_KeysReleased, 0);
        ASSERT_TRUE(rig.ride(50));
        EXPECT_TRUE(rig.keypad.down.empty());
        EXPECT_TRUE(rig.keypad.up.empty());
    }
}

TEST(RideBoxLink, ABoxThatCannotBeShownAnswersMinusOneAndGivesEverythingBack)
{
    LinkRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.ride(500));
    platform::ui::QuestionBoxScreen* previous = platform::ui::setQuestionBoxScreen(nullptr);
    mbox box(nullptr, "Save", "Save Rider 1 Performance?", rig.link.get(), 4, true);
    platform::ui::setQuestionBoxScreen(previous);
    EXPECT_EQ(box.result, -1);
    ASSERT_EQ(rig.boxes.count(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Error");
    EXPECT_FALSE(rig.decoder->m_Paused);
    EXPECT_FALSE(rig.decoder->IsPaused());
}

// A screen that fails while the box is up: the box still gives everything back.
struct ThrowingScreen : platform::ui::QuestionBoxScreen {
    bool show(platform::ui::QuestionBox& box, bool) override
    {
        box.idle();
        throw std::runtime_error("the screen went away");
    }
};

TEST(RideBoxLink, AFailingScreenStillGivesEverythingBack)
{
    LinkRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.ride(500));
    ThrowingScreen screen;
    EXPECT_THROW(mbox(&screen, "Save", "Save?", rig.link.get(), 4, true), std::runtime_error);
    EXPECT_FALSE(rig.decoder->m_Paused);
}

// A source of another kind: no decoder behind it, or nothing to update.
TEST(RideBoxLink, ASourceWithoutDecoderOrDeviceIsServedAsFarAsItGoes)
{
    testsupport::TempDir dir;
    dataSource plain(0, 0, "ds.log", nullptr); // update answers -1: nothing behind it
    {
        RideBoxModel box("Save", "Save?", &plain, 4);
        box.idle();
        box.keyDown(vk::Space);
        box.keyDown(kF1);
        EXPECT_EQ(box.result(), 0);
    }
}

} // namespace
