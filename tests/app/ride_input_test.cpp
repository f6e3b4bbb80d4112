// The ride's input on a fake clock, without a window: the keyboard's keys, the handlebar keypads
// (their events queued in the trainers' decoders as the ergometer's decoder queues them) and the
// race script. Ticks are 33 ms apart; a race that starts on a tick has race time 33 x n on the
// n-th tick after it.

#include "app/dialogs/dialognames.h"
#include "app/pacourse.h"
#include "app/ridefixture.h"
#include "app/ridetest.h"
#include "platform/ui/dialog.h"
#include "platform/window/keys.h"
#include "ride/bike.h"
#include "ride/decoder.h"
#include "ride/demosource.h"
#include "ride/kadpacer.h"
#include "ride/strokeanalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
namespace vk = platform::window::vk;
using In = ui::DialogInput;
using ridetest::RideRace;
using ridetest::SteadyRider;

// A simulated source that notes the brake stops it is asked for.
struct BrakeSource : demoSource {
    // The recording starts empty, so a test can compare the whole list of calls, their number and
    // order included.
    explicit BrakeSource(User* user) : demoSource(user, 0) {}
    void brakeStop(bool on) override { brakes.push_back(on); }
    std::vector<bool> brakes;
};

// Input takes effect in a tick, so both helpers queue their event and then tick the ride once. A
// test can read the ride's state right after key, down or up, without a tick of its own.
struct RideInput : RideRace {
    // Unlike pad's tick this one takes its normal time, so the clock has moved on when key
    // returns. A test that compares with m_FrameTime has to read it after the call.
    void key(int code)
    {
        app.PressKey(code);
        app.Tick(*ride);
    }
    // A keypad event of rider id's trainer (slot 1's or slot 2's rider), queued in its decoder as
    // a packet leaves it, and a tick that takes no time to take it.
    void pad(int id, bool pressed, int code)
    {
        // The id also indexes held, which has two entries, so it must be 0 or 1.
        SteadyRider& trainer = id == 0 ? first : second;
        // Codes 1 to 6 own one bit each, at the position of the code. Pressing 4 gives 0x10, then
        // 2 gives 0x14, and letting 4 go leaves 0x04. Other codes, such as 0 and 72, leave the
        // byte as it was, so keys already held stay held in the events that follow.
        if (code >= 1 && code <= 6) {
            held[id] = uint8_t(pressed ? held[id] | (1 << code) : held[id] & ~(1 << code));
        }
        // The byte is sent as it stands after this event: a press carries its own bit, a release
        // no longer does.
        trainer.dec().QueueKeypad({id, pressed, code, held[id]});
        app.Tick(*ride, 0);
    }
    void down(int id, int code) { pad(id, true, code); }
    void up(int id, int code) { pad(id, false, code); }
    // Keypad key 4 held with another key pressed and let go.
    void shifted(int id, int code)
    {
        // Key 4 has to go down first and come up last. With the order changed, the other key's
        // press or release would arrive unshifted.
        down(id, 4);
        down(id, code);
        up(id, code);
        up(id, 4);
    }
    // Kept between calls: a down without its up leaves the bit set in later events of that rider
    // until up is called.
    uint8_t held[2] = {0, 0};
    std::string pacLog() { return dir.read("pac.log"); }
};

// Both keys of a row are pressed in turn, and after each press the values of all rows are
// compared, so a key that moves a second switch fails as well. The second press brings the row
// back to where it began, which leaves the next row an unchanged ride.
TEST_F(RideInput, EachSwitchKeyTogglesItsOwnSwitchOnlyWithBothOfItsKeys)
{
    PACourse& r = enter();
    struct Switch {
        const char* name;
        int keys[2];
        std::function<bool()> value;
    };
    // A row holds the two key codes and a way to read the value. Where a switch has one key, the
    // code stands twice, so it is still pressed on and off. The function keys are counted from F1:
    // F1 + 7 is F8.
    const Switch switches[] = {
        {"first person", {'1', '1'}, [&] { return r.Placement().m_FirstPerson; }},
        {"camera log", {'A', vk::Numpad0 + 1}, [&] { return r.Placement().m_CameraLogOn; }},
        {"unthrottled", {'B', vk::Numpad0 + 2}, [&] { return app.switches.m_Unthrottled; }},
        {"hide timer", {'H', vk::Numpad0 + 8}, [&] { return r.Options().hideTimer; }},
        {"show demo mode", {'J', vk::Multiply}, [&] { return r.Options().showDemoMode; }},
        {"wind", {'W', vk::F1 + 7}, [&] { return r.WindOn(); }},
        {"debug overlay", {'Z', vk::F1 + 10}, [&] { return r.RideToggle(); }},
        {"drafting", {vk::F1 + 5, vk::F1 + 5}, [&] { return r.Options().drafting; }},
    };
    auto snapshot = [&] {
        std::vector<bool> values;
        for (const Switch& s : switches) {
            values.push_back(s.value());
        }
        return values;
    };
    const float pacerWatts = r.Pacer()->m_TargetWatts;
    for (size_t i = 0; i < std::size(switches); ++i) {
        SCOPED_TRACE(switches[i].name);
        for (int press = 0; press < 2; ++press) {
            // Taken anew before each press, so the test needs no knowledge of which switches start
            // on.
            std::vector<bool> expected = snapshot();
            expected[i] = !expected[i];
            key(switches[i].keys[press]);
            EXPECT_EQ(snapshot(), expected) << "press " << press;
        }
    }
    EXPECT_EQ(r.Pacer()->m_TargetWatts, pacerWatts) << "no switch touches the pacer's power";
    EXPECT_EQ(r.View().state, RACE_WAITING);
}

TEST_F(RideInput, TheWindAndDraftingKeysShowTheirMessageForFourSeconds)
{
    PACourse& r = enter();
    key('W');
    // key's tick has already moved the clock, so m_FrameTime is the time of the tick that took the
    // key, and the message ends 4000 ms after that.
    EXPECT_EQ(r.WindMsgUntil(), app.clock.m_FrameTime + 4000);
    EXPECT_EQ(r.DraftMsgUntil(), 0u);
    // A second between the two presses keeps their end times apart, so a message that borrowed the
    // other's end time would show.
    app.Run(r, 1000);
    key(vk::F1 + 5);
    EXPECT_EQ(r.DraftMsgUntil(), app.clock.m_FrameTime + 4000);
}

TEST_F(RideInput, TheCameraLogStartsAgainFromItsFirstLine)
{
    PACourse& r = enter();
    key('A');
    // 4000 ms take 122 ticks of 33 ms, enough for more than 100 lines at one a tick. The high
    // count matters: the 1 expected later can then come only from a restart.
    app.Run(r, 4000);
    ASSERT_GT(r.Placement().m_CameraLogLines, 100);
    key('A');
    ASSERT_FALSE(r.Placement().m_CameraLogOn);
    key('A');
    EXPECT_TRUE(r.Placement().m_CameraLogOn);
    EXPECT_EQ(r.Placement().m_CameraLogLines, 1) << "on with the count at 0, one line logged by the tick";
    key('A');
    EXPECT_FALSE(r.Placement().m_CameraLogOn);
}

TEST_F(RideInput, TheDebugPageStepsThroughTwelveAndBackToNone)
{
    PACourse& r = enter();
    ASSERT_EQ(r.DebugPage(), 0);
    for (int page = 1; page <= 12; ++page) {
        key(page % 2 ? 'I' : vk::Numpad0 + 9);
        EXPECT_EQ(r.DebugPage(), page);
    }
    key('I');
    EXPECT_EQ(r.DebugPage(), 0);
}

TEST_F(RideInput, TheViewKeysCycleSlotOnesViews)
{
    // One rider: the panel beside the view (view 1, 2), then the one view again. With the pacer:
    // both views side by side first.
    const struct {
        int opponent;
        std::vector<std::pair<int, int>> steps; // view mode and slot 0's view after each press
    } cases[] = {
        {DisplayPrefs::OPPONENT_NONE, {{1, 1}, {1, 2}, {0, 0}, {1, 1}}},
        {DisplayPrefs::OPPONENT_PACER, {{1, 0}, {1, 1}, {1, 2}, {0, 0}}},
    };
    // The four steps use S, F2, F4 and S again, so all three keys have to continue one cycle.
    const int keys[] = {'S', vk::F1 + 1, vk::F1 + 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opponent);
        // Set before enter, since the ride fills slot 2 by this preference on its way in.
        app.prefs.Opponent = c.opponent;
        PACourse& r = enter();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            key(keys[i % 3]);
            EXPECT_EQ(r.Placement().m_ViewMode, c.steps[i].first) << i;
            EXPECT_EQ(slot(0).m_View, c.steps[i].second) << i;
            // In view mode 1 the 640 wide picture is divided and a view is 318 wide; in mode 0 it
            // takes the whole width.
            EXPECT_FLOAT_EQ(r.Placement().m_ViewWidth, c.steps[i].first ? 318.0f : 640.0f) << "the viewports follow";
        }
        // The ride ends here so that the next case enters a new one, with view mode and views at
        // their start.
        ride.reset();
    }
}

TEST_F(RideInput, WithTwoTrainersTheViewCycleKeepsTheSplitWhileRiderTwoShowsAPanel)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    app.trainers[1] = &second;
    PACourse& r = enter();
    key('S');
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    EXPECT_EQ(slot(0).m_View, 0);
    down(1, 2); // rider 2's panel beside the views
    ASSERT_EQ(slot(1).m_View, 1);
    // Three presses take slot 1 through its two panels and back to the 3D view. With rider 2 in 3D
    // the last one would also close the split, but here rider 2's panel still needs the other
    // half.
    key('S');
    key('S');
    key('S');
    EXPECT_EQ(slot(0).m_View, 0);
    EXPECT_EQ(r.Placement().m_ViewMode, 1) << "rider 2's panel keeps the split";
    EXPECT_FALSE(slot(1).m_Show3D);
}

TEST_F(RideInput, TheFKeySplitsTheViewOnlyForTwoFigures)
{
    for (int opponent : {int(DisplayPrefs::OPPONENT_NONE), int(DisplayPrefs::OPPONENT_PACER)}) {
        SCOPED_TRACE(opponent);
        app.prefs.Opponent = opponent;
        PACourse& r = enter();
        key('F');
        // With one figure there is no second 3D view to show, so F leaves view mode 0; with the
        // pacer it opens the split.
        const int split = opponent == DisplayPrefs::OPPONENT_PACER ? 1 : 0;
        EXPECT_EQ(r.Placement().m_ViewMode, split);
        EXPECT_EQ(slot(0).m_View, 0);
        // The second key of the same switch. It closes the split for the pacer and again changes
        // nothing for a lone rider.
        key(vk::Numpad0 + 6);
        EXPECT_EQ(r.Placement().m_ViewMode, 0);
        // From a panel view: back to the 3D views, the split closed.
        down(0, 5);
        ASSERT_EQ(slot(0).m_View, 2);
        key('F');
        EXPECT_EQ(slot(0).m_View, 0);
        EXPECT_EQ(r.Placement().m_ViewMode, 0);
        ride.reset();
    }
}

TEST_F(RideInput, KeypadViewsUpAndDownFollowTheRiderWhoSplitTheScreen)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    app.trainers[1] = &second;
    PACourse& r = enter();
    // Rider 2 splits the screen (both 3D views), then steps its own views.
    down(1, 2);
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    // RideValue is the index of the rider whose key split the screen: 1 here for rider 2, and 0
    // further down where rider 1 opens it.
    EXPECT_EQ(r.RideValue(), 1);
    EXPECT_EQ(slot(1).m_View, 0);
    // Two presses step rider 1 from the 3D view through view 1 to view 2. The third wraps to 0 and
    // leaves the split alone, because it belongs to rider 2.
    down(0, 2);
    down(0, 2);
    EXPECT_EQ(slot(0).m_View, 2);
    down(0, 2);
    EXPECT_EQ(slot(0).m_View, 0) << "rider 1 only returns to its 3D view";
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    down(0, 5);
    EXPECT_EQ(slot(0).m_View, 2) << "down from the 3D view wraps for the other rider";
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    // The same key as rider 1's just before, with another result: rider 2 owns the split and is in
    // its 3D view, so down closes it and also takes rider 1 from its panel back to 3D.
    down(1, 5);
    EXPECT_EQ(r.Placement().m_ViewMode, 0) << "the rider who split it joins it again";
    EXPECT_EQ(slot(0).m_View, 0);
    EXPECT_EQ(slot(1).m_View, 0);
    // Down from the one view: that rider's polar panel.
    down(0, 5);
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    EXPECT_EQ(r.RideValue(), 0);
    EXPECT_EQ(slot(0).m_View, 2);
    EXPECT_FALSE(slot(0).m_Show3D);
}

TEST_F(RideInput, ALoneRidersKeypadViewsGoRoundToTheOneView)
{
    PACourse& r = enter();
    const int views[] = {1, 2, 0};
    for (int view : views) {
        down(0, 2);
        EXPECT_EQ(slot(0).m_View, view);
    }
    EXPECT_EQ(r.Placement().m_ViewMode, 0);
    // Down runs the other way round: the first press opens the split on view 2, the next two go
    // through 1 to 0, and the fourth closes the split.
    const std::pair<int, int> downs[] = {{1, 2}, {1, 1}, {1, 0}, {0, 0}}; // view mode, view
    for (const auto& [mode, view] : downs) {
        down(0, 5);
        EXPECT_EQ(r.Placement().m_ViewMode, mode);
        EXPECT_EQ(slot(0).m_View, view);
    }
}

TEST_F(RideInput, KeypadOneStartsPausesAndResumesAndWithShiftTogglesDrafting)
{
    PACourse& r = enter();
    const bool drafting = r.Options().drafting;
    // Shifted, key 1 must not reach the start logic, so the state is checked as well as the
    // switch.
    shifted(0, 1);
    EXPECT_NE(r.Options().drafting, drafting);
    EXPECT_EQ(r.DraftMsgUntil(), app.clock.m_FrameTime + 4000);
    EXPECT_EQ(r.View().state, RACE_WAITING) << "shift + 1 does not start";
    down(0, 1);
    EXPECT_EQ(r.View().state, RACE_COUNT_3);
    course().SetStartFrom(100.0f);
    // The same key now means something else: it started the countdown from waiting, and during the
    // countdown it switches the start distance on instead of starting again.
    down(0, 1);
    EXPECT_TRUE(r.View().startFromOn) << "during the countdown: the start distance";
    // Takes the countdown that is already under way to its end, so that the next presses meet a
    // running race.
    startRace();
    down(0, 1);
    EXPECT_EQ(r.View().state, RACE_PAUSED);
    down(0, 1);
    EXPECT_EQ(r.View().state, RACE_RUNNING);
}

TEST_F(RideInput, ShiftWithThreeAndSixStepsTheDragFactorWhileWaitingWithinItsRange)
{
    // Written before enter, because the ride reads its options when it is made.
    dir.write("df.ini", "[options]\ndrag factor=true\n");
    PACourse& r = enter();
    ASSERT_TRUE(r.Options().dragFactorMode);
    ASSERT_DOUBLE_EQ(first.m_DragFactor, 1.0);
    Decoder& decoder = first.dec();
    shifted(0, 3);
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 1.01);
    // The decoder's aero drag is 8.0 times the factor: 8.0 x 1.01 = 8.08, and 9.6 at the upper end
    // of 1.20.
    EXPECT_DOUBLE_EQ(decoder.m_AeroDrag, 8.08);
    EXPECT_FLOAT_EQ(decoder.m_DragFactor, 1.01f);
    EXPECT_DOUBLE_EQ(r.Demo()->m_DragFactor, 1.01) << "the demo rider rides with it";
    // From 1.01, 25 steps of 0.01 would lead to 1.26, so the last of them press against the upper
    // limit of 1.20.
    for (int i = 0; i < 25; ++i) {
        shifted(0, 3);
    }
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 1.20);
    EXPECT_DOUBLE_EQ(decoder.m_AeroDrag, 9.6);
    // 76 steps down from 1.20 give 0.44, one step above the lower limit of 0.43. EXPECT_DOUBLE_EQ
    // allows a difference of a few last digits only, so rounding errors must not add up over the
    // steps.
    for (int i = 0; i < 76; ++i) {
        shifted(0, 6);
    }
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 0.44);
    shifted(0, 6);
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 0.43);
    // Already at the lower limit, so this press changes nothing.
    shifted(0, 6);
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 0.43);
    EXPECT_DOUBLE_EQ(decoder.m_AeroDrag, 8.0 * 0.43);
    // The decoder keeps the factor as a float, the rider as a double, hence the two kinds of
    // comparison.
    EXPECT_FLOAT_EQ(decoder.m_DragFactor, 0.43f);
    EXPECT_EQ(r.RepeatDir(), 0) << "no pacer repeat in the drag-factor mode";

    // Once the race has started the keys are the pacer's again.
    startRace();
    shifted(0, 3);
    EXPECT_DOUBLE_EQ(first.m_DragFactor, 0.43);
}

TEST_F(RideInput, TheArrowKeysSetThePacersPowerAndOnlyForAPacer)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_PACER;
    app.prefs.pacer_watts = 200;
    PACourse& r = enter();
    // A second passes before each press that counts, so the presses are separate taps.
    app.Run(r, 1000);
    key(vk::Up);
    EXPECT_FLOAT_EQ(r.Pacer()->m_TargetWatts, 201.0f);
    app.Run(r, 1000);
    key(vk::Down);
    app.Run(r, 1000);
    key(vk::Down);
    EXPECT_FLOAT_EQ(r.Pacer()->m_TargetWatts, 199.0f);

    // Without a rider in slot 2 the keys do nothing.
    r.ClearRiderSlot(1);
    app.Run(r, 1000);
    key(vk::Up);
    key(vk::Down);
    EXPECT_FLOAT_EQ(r.Pacer()->m_TargetWatts, 199.0f);
}

TEST_F(RideInput, HoldingShiftWithThreeRepeatsThePacersPowerFasterAndFaster)
{
    app.prefs.Opponent = DisplayPrefs::OPPONENT_PACER;
    app.prefs.pacer_watts = 200;
    PACourse& r = enter();
    startRace();
    app.Run(r, 1000);
    // The second pass starts from the power the first one left, so start is read anew in each
    // pass.
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        const int code = direction > 0 ? 3 : 6;
        const float start = r.Pacer()->m_TargetWatts;
        down(0, 4);
        down(0, code);
        EXPECT_FLOAT_EQ(r.Pacer()->m_TargetWatts, start + float(direction)) << "one step at once";
        EXPECT_EQ(r.RepeatDir(), direction);
        // The decoder calls with 0 on every packet; here every millisecond.
        std::vector<uint32_t> gaps;
        uint32_t last = 0;
        float watts = r.Pacer()->m_TargetWatts;
        for (uint32_t ms = 1; ms <= 3000; ++ms) {
            app.fakeClock.advance(1);
            // Code 0 changes no bit in held, so the event still says that key 4 and the repeating
            // key are down. It serves as the packet that gives the ride a chance to repeat.
            down(0, 0);
            if (r.Pacer()->m_TargetWatts != watts) {
                // ms - last is the time since the step before; the first gap counts from the
                // press, as last starts at 0.
                gaps.push_back(ms - last);
                last = ms;
                watts = r.Pacer()->m_TargetWatts;
            }
        }
        // Each step comes once its interval has passed: 1000, 600, 360, 216, 130, 78, 47, 30, 30 ms.
        ASSERT_GE(gaps.size(), 10u);
        // An interval is 0.6 of the one before, rounded, and no shorter than 30 ms: 216 gives 130,
        // 47 would give 28 and is held at 30. Polled each millisecond, a step shows 1 ms after its
        // interval, since the time must be exceeded. These ten gaps take 2531 of the 3000 ms.
        const std::vector<uint32_t> expected = {1001, 601, 361, 217, 131, 79, 48, 31, 31, 31};
        EXPECT_EQ(std::vector<uint32_t>(gaps.begin(), gaps.begin() + 10), expected);
        // One more than the gaps, because the step made by the press itself came before the loop.
        // The 469 ms after the tenth gap hold 15 more of 31 ms, so 25 gaps mean 26 W.
        EXPECT_FLOAT_EQ(watts, start + float(direction) * float(gaps.size() + 1));
        up(0, code);
        up(0, 4);
        EXPECT_EQ(r.RepeatDir(), 0);
        // Twice the first interval of 1000 ms, so a repeat that was still armed would step now.
        app.fakeClock.advance(2000);
        down(0, 0);
        EXPECT_FLOAT_EQ(r.Pacer()->m_TargetWatts, watts) << "let go: no more steps";
    }
}

TEST_F(RideInput, PowerKeysWithoutASecondRiderDoNothing)
{
    // Shift with 3 or 6 and the arrow keys reach for slot 2's rider, which is not there.
    PACourse& r = enter();
    // Changed after enter, so slot 2 stays empty while the preference speaks of a pacer. A key
    // handler that trusted the preference alone would reach for a rider that is not there.
    app.prefs.Opponent = DisplayPrefs::OPPONENT_PACER; // as if the pacer had been chosen
    ASSERT_EQ(slot(1).m_Rider, nullptr);
    shifted(0, 3);
    down(0, 4);
    down(0, 6);
    // Longer than the first repeat interval of 1000 ms, so a repeat would be due at the next
    // event.
    app.fakeClock.advance(1500);
    down(0, 0);
    up(0, 6);
    up(0, 4);
    key(vk::Up);
    key(vk::Down);
    // Slot 2's keypad without a rider there does nothing at all.
    for (int code : {1, 2, 3, 4, 5, 6, 72}) {
        down(1, code);
    }
    EXPECT_EQ(r.View().state, RACE_WAITING);
    // Key 4 was among the codes just sent, but shift is not taken for a slot without a rider.
    EXPECT_FALSE(r.ShiftHeld(1));
    EXPECT_EQ(r.Placement().m_ViewMode, 0);
}

TEST_F(RideInput, KeysThreeAndSixTogetherSwitchTheFirstPersonViewOnlyFromRest)
{
    PACourse& r = enter();
    const bool before = r.Placement().m_FirstPerson;
    // 72 is 8 + 64, the bits of keys 3 and 6 in the numbering pad uses. It comes as a code of its
    // own, not as two presses.
    down(0, 72);
    EXPECT_EQ(r.Placement().m_FirstPerson, before) << "not without shift";
    down(0, 4);
    // The first 72 is still the last code that counted as keys. A 0 in between brings the keypad
    // to rest, and only from there does 72 switch the view.
    down(0, 0);
    down(0, 72);
    EXPECT_NE(r.Placement().m_FirstPerson, before);
    down(0, 72);
    EXPECT_NE(r.Placement().m_FirstPerson, before) << "the same keys still held: once";
    down(0, 0);
    down(0, 72);
    EXPECT_EQ(r.Placement().m_FirstPerson, before);
    EXPECT_EQ(r.LastKeypadCode(), 72);
}

TEST_F(RideInput, ShiftWithFiveBrakesUntilFiveIsLetGo)
{
    BrakeSource source(first.user.get());
    // Put in place before enter, so the ride works with the recording source from its first tick.
    first.m_Source = &source;
    PACourse& r = enter();
    down(0, 4);
    down(0, 5);
    // Exactly one call for the press; the release adds the second, false.
    EXPECT_EQ(source.brakes, std::vector<bool>{true});
    EXPECT_EQ(r.Placement().m_ViewMode, 0) << "with shift 5 is the brake, not a view";
    up(0, 5);
    EXPECT_EQ(source.brakes, (std::vector<bool>{true, false}));
    up(0, 4);
    EXPECT_FALSE(r.ShiftHeld(0));
    // The recording source is a local of this test and the rider outlives it, so the rider gets
    // its own source back.
    first.m_Source = first.own.get();
}

TEST_F(RideInput, ShiftWithTwoResetsTheRaceAndAResetLetsShiftGo)
{
    PACourse& r = enter();
    startRace();
    app.Run(r, 3000);
    down(0, 4);
    down(0, 2);
    EXPECT_EQ(r.View().state, RACE_WAITING);
    EXPECT_FALSE(r.ShiftHeld(0)) << "the reset clears a held shift";
    // No key was let go, so the byte sent here still has the bit of key 4. The ride goes by its
    // own shift flag, which the reset cleared; otherwise this press would be another reset.
    down(0, 2);
    EXPECT_EQ(r.Placement().m_ViewMode, 1) << "2 alone is a view key again";
}

TEST_F(RideInput, AKeypadResetOnTheFinishingTickEndsThatTick)
{
    PACourse& r = enter();
    startRace();
    // To within one tick of the finish (400 m at 10 m/s: a third of a metre a tick).
    while (slot(0).m_Distance + 0.34f < 400.0f) {
        app.Tick(r);
    }
    ASSERT_EQ(r.View().state, RACE_RUNNING);
    // Shift and 2 come with the packets of the tick on which the rider crosses the line.
    first.dec().QueueKeypad({0, true, 4, 0x10});
    first.dec().QueueKeypad({0, true, 2, 0x14});
    app.Tick(r);
    const RaceView after = r.View();
    EXPECT_EQ(after.state, RACE_WAITING);
    // -1 stands for no margin. Had the rest of the tick gone on after the reset, the crossing
    // would have set a margin and a winner in a race that is waiting again.
    EXPECT_EQ(after.finishMargin, -1.0f) << "no margin taken for the race just reset";
    EXPECT_EQ(after.winner, nullptr);
}

TEST_F(RideInput, KeypadGearKeysShiftTheBikeOfTheRidersSource)
{
    Bike bike(0);
    // The twin gets by direct calls what the keypad should cause in the other bike. The two are
    // compared with each other, so the test holds no gear numbers that depend on the settings.
    Bike twin(0); // the same settings, shifted by hand
    ASSERT_FALSE(bike.UsesDefaultGears());
    first.own->m_Bike = &bike;
    PACourse& r = enter();
    startRace();
    // A tap of 3 moves the cog when it is let go.
    down(0, 3);
    up(0, 3);
    twin.ShiftUpPressed();
    twin.ShiftUpReleased();
    EXPECT_EQ(bike.GetRearIndex(), twin.GetRearIndex());
    EXPECT_EQ(bike.GetFrontIndex(), twin.GetFrontIndex());
    // Held for a second, 6 moves the chainring; the decoder shows the new gear at once.
    down(0, 6);
    twin.ShiftDownPressed();
    // The twin was pressed before the clock moved and pad's ticks take no time, so both bikes see
    // the same hold of one second.
    app.fakeClock.advance(1000);
    down(0, 0);
    // True means that the hold has moved the twin's gear. Without that the comparisons below would
    // also pass if nothing had happened on either side.
    ASSERT_TRUE(twin.PollShiftKeys());
    EXPECT_EQ(bike.GetFrontIndex(), twin.GetFrontIndex());
    EXPECT_EQ(first.dec().m_FrontGear, bike.GetCurFront());
    EXPECT_EQ(first.dec().m_RearGear, bike.GetCurRear());
    // The decoder shows whole gear inches, rounded to the nearest: 70.6 becomes 71.
    EXPECT_EQ(first.dec().m_GearInches, int(bike.GetGear() + 0.5));
    up(0, 6);
    twin.ShiftDownReleased();
    EXPECT_EQ(bike.GetRearIndex(), twin.GetRearIndex()) << "a hold does not move the cog as well";
    // While shift is held the gears stay.
    down(0, 4);
    down(0, 3);
    up(0, 3);
    up(0, 4);
    EXPECT_EQ(bike.GetRearIndex(), twin.GetRearIndex());
    // Shift let go before the key it came with: the pacer had the press, the bike has no release.
    down(0, 4);
    down(0, 3);
    up(0, 4);
    up(0, 3);
    EXPECT_EQ(bike.GetRearIndex(), twin.GetRearIndex()) << "a release without its press";
    // Shift taken while a gear key is down: the bike still gets its release, and nothing more
    // happens when the time of a hold has gone by.
    down(0, 3);
    down(0, 4);
    up(0, 3);
    up(0, 4);
    // What the bike should have seen is a plain tap, so the twin gets a press and its release with
    // no time between them.
    twin.ShiftUpPressed();
    twin.ShiftUpReleased();
    // Well beyond the one second that counted as a hold above, so a press without its release
    // would move the chainring at the next event.
    app.fakeClock.advance(2000);
    down(0, 0);
    EXPECT_EQ(bike.GetRearIndex(), twin.GetRearIndex());
    EXPECT_EQ(bike.GetFrontIndex(), twin.GetFrontIndex()) << "a press left held moves the chainring";
    (void)r;
    // The bike is a local and the rider's source outlives it, so the pointer is taken back.
    first.own->m_Bike = nullptr;
}

TEST_F(RideInput, TheStrokeShiftKeysStayWithinNoneAndFifty)
{
    // A trainer's analyser of 72 segments, whose own range goes beyond 50.
    Decoder trainerDecoder(72, nullptr, first.user.get(), 0);
    Decoder* own = first.own->m_Decoder;
    first.own->m_Decoder = &trainerDecoder;
    enter();
    StrokeAnalyzer* stroke = first.dec().GetStroke();
    ASSERT_EQ(stroke->GetSegmentCount(), 72);
    const struct {
        int from, key, to;
    } cases[] = {{28, vk::Right, 29}, {49, vk::Right, 50}, {50, vk::Right, 50},
                 {28, vk::Left, 27},  {1, vk::Left, 0},    {0, vk::Left, 0}};
    // The shift is set before each key, so the rows do not depend on each other. They cover a
    // plain step, the step onto the limit and a press at the limit, in both directions.
    for (const auto& c : cases) {
        stroke->SetShift(c.from);
        key(c.key);
        EXPECT_EQ(stroke->GetShift(), c.to) << c.from << " key " << c.key;
    }
    // The ride goes first, while its trainer still has the decoder it was entered with; then the
    // rider gets its own back, before the local one is destroyed.
    ride.reset();
    first.own->m_Decoder = own;
}

TEST_F(RideInput, KeyTwoAppendsTheStrokeSegmentsToTq)
{
    enter();
    key('2');
    // The second press must add a line after the first, not begin the file again, so two line ends
    // are expected.
    key('2');
    const std::string text = dir.read("tq.txt");
    const int segments = first.dec().GetStroke()->GetSegmentCount();
    ASSERT_GT(segments, 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // The last value has no blank after it, hence the 1 less: 10 segments would make 89
    // characters.
    EXPECT_EQ(text.substr(0, text.find('\n')).size(), size_t(segments) * 9 - 1) << "8 characters and a blank each";
}

TEST_F(RideInput, TheResetKeyLeavesBeforeTheStartAndResetsAfterIt)
{
    const struct {
        const char* when;
        RaceState state;
        bool leaves;
    } cases[] = {{"waiting", RACE_WAITING, true}, {"paused", RACE_PAUSED, false}, {"running", RACE_RUNNING, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // A new editor and an empty next for each case, so what an earlier case left behind cannot
        // pass for this one's result.
        app.MakeEditor();
        app.next = nullptr;
        PACourse& r = enter();
        if (c.state != RACE_WAITING) {
            startRace();
            app.Run(r, 2000);
            if (c.state == RACE_PAUSED) {
                r.Pause();
            }
        }
        key('R');
        // From waiting, R leaves for the editor. Once the race has started, running or paused, it
        // brings the ride back to waiting, and next stays null.
        EXPECT_EQ(app.next, c.leaves ? app.editor.get() : nullptr);
        EXPECT_EQ(r.View().state, RACE_WAITING);
        EXPECT_NE(pacLog().find("R key hit\n"), std::string::npos);
        ride.reset();
    }
}

TEST_F(RideInput, TheNamesDialogRenamesTheTrainersRidersWithCleanNames)
{
    const struct {
        int opponent;
        const char* second; // slot 2's name afterwards
    } cases[] = {{DisplayPrefs::OPPONENT_PACER, "Pacer"}, {DisplayPrefs::OPPONENT_ANOTHER, "Bo Lee"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opponent);
        app.prefs.Opponent = c.opponent;
        // The second trainer is there in both cases; the preference decides whether it or the
        // pacer rides in slot 2.
        app.trainers[1] = &second;
        // One script for each opening of the dialog, used in order: the first types both names and
        // confirms, the second types a name and cancels.
        ui::ScriptedDialogs dialogs{{In::type(DialogNames::IDC_NAME_1, "Ann\r\nMarie\t/../x"),
                                     In::type(DialogNames::IDC_NAME_2, "Bo Lee\n"), In::click(ui::kIdOk)},
                                    {In::type(DialogNames::IDC_NAME_1, "Nobody"), In::click(ui::kIdCancel)}};
        dialogs.install();
        PACourse& r = enter();
        key('N');
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].title, "Change Names");
        EXPECT_EQ(dialogs.shown()[0].controls[3].text, slot(1).m_Rider == &second ? "Rider2" : "Pacer")
            << "a rider without a name goes by its slot";
        // The characters between the letters are all dropped, the dots of the path included: what
        // is left of the text is Ann, Marie and x.
        EXPECT_STREQ(first.GetName(), "AnnMariex") << "no line breaks, tabs or separators";
        // A name typed for the pacer is not taken, so it is still called Pacer; the second trainer
        // becomes Bo Lee.
        EXPECT_STREQ(slot(1).m_Rider->GetName(), c.second);
        EXPECT_FALSE(r.Busy());
        key(vk::Decimal);
        EXPECT_STREQ(first.GetName(), "AnnMariex") << "cancelled";
        ride.reset();
        // The rider outlives the case, and the Rider2 expected above holds only for a trainer
        // without a name.
        second.SetName("");
    }
}

TEST_F(RideInput, TheDemoRiderTakesOverSlotOneAndGivesItBack)
{
    PACourse& r = enter();
    startRace();
    rideTo(0, 50.0f);
    std::vector<PerfPoint> before;
    ASSERT_TRUE(first.ExportPerfPoints(before));

    key('D');
    KadDemo* demo = r.Demo();
    ASSERT_TRUE(r.DemoActive());
    EXPECT_EQ(slot(0).m_Rider, demo);
    // The figure on the course has its own pointer to the rider. It must change together with the
    // slot, or the figure would go on following the trainer.
    EXPECT_EQ(slot(0).m_FigureSource.rider, demo);
    EXPECT_GT(first.dec().m_Meters, 50.0f);
    EXPECT_FLOAT_EQ(demo->GetDecoder()->m_Meters, first.dec().m_Meters) << "where the trainer was";
    EXPECT_TRUE(demo->GetDecoder()->m_Running);
    std::vector<PerfPoint> copied;
    ASSERT_TRUE(demo->ExportPerfPoints(copied));
    // Not an equal count, because the tick that took the key may already have added a point.
    EXPECT_GE(copied.size(), before.size()) << "the recording goes on with the demo rider";

    app.Run(r, 2000);
    const float demoMetres = demo->GetDecoder()->m_Meters;
    std::vector<PerfPoint> demoPoints;
    demo->ExportPerfPoints(demoPoints);
    // The other key of the same switch hands slot 1 back, and distance and recording now go from
    // the demo rider to the trainer.
    key(vk::Numpad0 + 4);
    EXPECT_FALSE(r.DemoActive());
    EXPECT_EQ(slot(0).m_Rider, &first);
    EXPECT_GE(first.dec().m_Meters, demoMetres) << "the trainer rides on from the demo's distance";
    std::vector<PerfPoint> after;
    ASSERT_TRUE(first.ExportPerfPoints(after)) << "the trainer keeps the whole recording";
    EXPECT_GE(after.size(), demoPoints.size());
}

TEST_F(RideInput, TheDemoSwitchWithoutARiderInSlotOneIsLoggedAndDoesNothing)
{
    PACourse& r = enter();
    // The race has not been started and slot 1 is empty, so the switch has no rider to take over
    // from.
    r.ClearRiderSlot(0);
    key('D');
    EXPECT_FALSE(r.DemoActive());
    EXPECT_EQ(slot(0).m_Rider, nullptr);
    EXPECT_NE(pacLog().find("demo switch: no rider in slot 1\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The race script

TEST_F(RideInput, AScriptQuestionComesAtOnceWhileWaitingAndAViewSwitchOnTime)
{
    useScript("; a race\n<seconds>\n<5, q>\n<12.5, f2>\n</seconds>\n<meters>\n<300, f2>\n</meters>\n");
    PACourse& r = enter();
    // Events in seconds and in metres are counted apart, and an event leaves its count once it has
    // been dealt with.
    EXPECT_EQ(r.SecondsLeft(), 2);
    EXPECT_EQ(r.MetresLeft(), 1);
    app.Tick(r);
    EXPECT_EQ(r.SecondsLeft(), 1) << "the question is taken while waiting";
    EXPECT_NE(pacLog().find("script: report question\n"), std::string::npos);
    app.Run(r, 3000);
    EXPECT_EQ(r.SecondsLeft(), 1) << "the view switch waits for the race";
    // The script says 12.5, but the time is kept in whole seconds with the fraction cut off.
    EXPECT_EQ(r.Script().m_SecondsEvents.front().m_When, 12u);

    startRace();
    // 12 s is due from 11.5 s: the tick at 11517 ms, not the one at 11484.
    while (r.RaceTime(false) < 11484) {
        app.Tick(r);
    }
    EXPECT_EQ(r.RaceTime(false), 11484);
    EXPECT_EQ(r.Placement().m_ViewMode, 0);
    app.Tick(r);
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    EXPECT_EQ(slot(0).m_View, 1);
    EXPECT_EQ(r.SecondsLeft(), 0);
    EXPECT_EQ(r.MetresLeft(), 1) << "distance events are never played";
}

TEST_F(RideInput, AScriptResetComesTenSecondsAfterTheStart)
{
    useScript("<seconds>\n<2, f2>\n<3, q>\n<10, r>\n</seconds>\n");
    app.MakeEditor();
    PACourse& r = enter();
    ASSERT_EQ(r.SecondsLeft(), 3);
    startRace();
    const uint32_t start = r.View().raceStart;
    app.Run(r, 4000);
    EXPECT_EQ(r.Placement().m_ViewMode, 1);
    // By now the view switch has been played and the question thrown away without its log line, so
    // the reset is the one event left.
    EXPECT_EQ(r.SecondsLeft(), 1) << "a question after the start is dropped";
    EXPECT_EQ(pacLog().find("script: report question"), std::string::npos);
    while (r.View().state == RACE_RUNNING) {
        // Ends the test should the reset not come; otherwise the loop could run on until the rider
        // finishes.
        ASSERT_LT(r.RaceTime(false), 11000);
        app.Tick(r);
    }
    EXPECT_EQ(r.View().state, RACE_WAITING);
    // 287 ticks make 9471 ms, still short of 9500; the 288th, at 9504, is the first that is due.
    EXPECT_EQ(app.clock.m_FrameTime - start, 9504u) << "due from 9.5 s";
    // The time kept is the one written in the script, 10 s after the start, not that of the
    // earlier tick on which the reset came.
    EXPECT_EQ(r.ScriptResetTime(), start + 10000);
    EXPECT_EQ(app.next, nullptr) << "the ride stays";
    EXPECT_EQ(r.SecondsLeft(), 0);
}

// A damaged script plays what it still holds and says, once, in the ride's log, which lines it
// could not use; before, it was dropped without a word.
TEST_F(RideInput, ADamagedScriptIsSaidInTheLog)
{
    useScript(std::string("<seconds>\n<5, f2>\n<ten, r>\n<7, zz>\n</seconds>\nwhat is this\n") +
              std::string("\x01\x02\x00\xff", 4) + "\n<meters>\n<far, f2>\n");
    PACourse& r = enter();
    EXPECT_EQ(r.SecondsLeft(), 1) << "the one good event is kept";
    const std::string log = dir.read("pac.log");
    for (const char* line : {"script \"race.script\", line 3: ", "script \"race.script\", line 4: ",
                             "script \"race.script\", line 6: ", "script \"race.script\", line 7: ",
                             "script \"race.script\", line 9: "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find("line 7: not text"), std::string::npos) << log;
    EXPECT_NE(log.find("line 8"), std::string::npos) << "a section never closed: " << log;
    // The good line must not be named, or the log would send its reader to the wrong place.
    EXPECT_EQ(log.find("line 2:"), std::string::npos) << log;
    const size_t first = log.find("line 3: ");
    // The search goes on just behind the first find, so a second message for the same line would
    // be found.
    EXPECT_EQ(log.find("line 3: ", first + 1), std::string::npos) << "said once";
}

TEST_F(RideInput, AMissingScriptIsAnEmptyOne)
{
    // The option names a file that the test does not write. The ride says so in its log and goes
    // on with no events.
    dir.write("pac.ini", "[options]\nrun script=true\nscript name=none.script\n");
    PACourse& r = enter();
    EXPECT_EQ(r.SecondsLeft(), 0);
    EXPECT_NE(dir.read("pac.log").find("script \"none.script\" cannot be read"), std::string::npos)
        << dir.read("pac.log");
    startRace();
    // With an empty list of events the race has to start and run as it does without a script.
    app.Run(r, 2000);
    EXPECT_EQ(r.View().state, RACE_RUNNING);
}

} // namespace
