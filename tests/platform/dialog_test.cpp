// The dialog contract without drawing: what each input does to a control and which command it
// hands the dialog, what is refused, how a dialog ends and opens again, where it is laid out, and
// the dialog services (the script, the default).

#include "platform/ui/dialog.h"
#include "platform/window/keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;
namespace vk = platform::window::vk;

namespace {

// The numbers are spelled out because the expected command texts contain them, as in "12 Clicked".
// The radio buttons of group 1 must stay consecutive, since checkRadio() and setEnabled() are
// given them as a range from kAlone to kOther.
enum Id {
    kName = 10,   // edit, at most 5 characters
    kWatts = 11,  // number edit, shown by the spinner
    kMusic = 12,  // check box
    kAlone = 13,  // radio buttons, group 1
    kPacer = 14,
    kOther = 15,
    kNew = 16,    // button
    kRiders = 17, // list box
    kImage = 18,  // combo box
    kGrade = 19,  // slider -250..250
    kSpin = 20,   // spinner 1..3000 over kWatts
    kLeft = 21,   // arrow button
    kSwatch = 22,
    kLabel = 23,
    kOff = 24,    // disabled button
    kGone = 25,   // hidden button
    kFeet = 26,   // radio buttons, group 2
    kMeters = 27,
};

// A dialog of every kind of control that logs the commands it is handed.
class Sample : public DialogModel {
public:
    // add() returns the new control, so fields that only some kinds need are set on the spot. The
    // order of the calls is the order of controls(), and the script test reads entries 1 and 2 by
    // position as kWatts and kMusic.
    Sample() : DialogModel("Sample", 200, 100)
    {
        add(ControlKind::Edit, kName, "", {4, 4, 60, 12}).limit = 5;
        add(ControlKind::NumberEdit, kWatts, "", {4, 20, 40, 12});
        add(ControlKind::CheckBox, kMusic, "&Music", {4, 36, 60, 10});
        add(ControlKind::RadioButton, kAlone, "Ride Alone", {70, 4, 60, 10}).group = 1;
        add(ControlKind::RadioButton, kPacer, "Pacer", {70, 16, 60, 10}).group = 1;
        add(ControlKind::RadioButton, kOther, "Another", {70, 28, 60, 10}).group = 1;
        add(ControlKind::RadioButton, kFeet, "Feet", {70, 40, 60, 10}).group = 2;
        add(ControlKind::RadioButton, kMeters, "Meters", {70, 52, 60, 10}).group = 2;
        add(ControlKind::Button, kNew, "New", {140, 4, 50, 14});
        add(ControlKind::ListBox, kRiders, "", {140, 20, 50, 40});
        add(ControlKind::ComboBox, kImage, "", {4, 50, 60, 40});
        add(ControlKind::Slider, kGrade, "", {4, 64, 60, 12});
        // The buddy ties the spinner to the number edit: a step starts from the number in kWatts
        // and the outcome is written back there.
        add(ControlKind::Spinner, kSpin, "", {46, 20, 8, 12}).buddy = kWatts;
        add(ControlKind::ArrowButton, kLeft, "", {70, 66, 10, 10}).direction = Direction::Left;
        add(ControlKind::Swatch, kSwatch, "", {84, 66, 10, 10}).colour = 0xFFFF0000u;
        add(ControlKind::Static, kLabel, "Watts", {4, 80, 40, 8});
        add(ControlKind::Button, kOff, "Off", {100, 80, 30, 14}).enabled = false;
        add(ControlKind::Button, kGone, "Gone", {100, 80, 30, 14}).visible = false;
        add(ControlKind::DefaultButton, kIdOk, "OK", {140, 80, 24, 14});
        add(ControlKind::Button, kIdCancel, "Cancel", {168, 80, 28, 14});
        // The handler counts separately from the log, so a test can tell that a command was not
        // just reported but also acted on.
        onClick(kNew, [this] { ++newClicks; });
    }

    std::vector<Command> log;
    int inits = 0;
    int newClicks = 0;

protected:
    // Runs at each start(), so whatever is set here comes back when the dialog is opened again.
    // None of these setters may issue a command: the input tests compare the whole log without
    // clearing it after start().
    void onInit() override
    {
        ++inits;
        setNumber(kWatts, 200);
        setRange(kSpin, 1, 3000);
        setRange(kGrade, -250, 250);
        setItems(kRiders, {"Ann", "Bob", "Cy"});
        setItems(kImage, {"<default>", "Tall"});
        checkRadio(kAlone, kOther, kAlone);
    }
    // Logs first and then hands on to the base class, which runs the onClick handlers. Without
    // that call the log would fill, but the New button would count nothing.
    bool command(const Command& c) override
    {
        log.push_back(c);
        return DialogModel::command(c);
    }
};

// Gives texts such as "20 Changed". The notification's value is used as an index, so the names
// must stay in the order of the enum and cover every value that is passed in.
std::string describe(const Command& c)
{
    const char* names[] = {"Clicked", "Changed", "FocusLost", "SelectionChanged", "DoubleClicked",
                           "Pressed", "Released", "Key", "Closed"};
    return std::to_string(c.id) + " " + names[static_cast<int>(c.notify)];
}

// Turns a whole log into texts, so that a failed comparison prints readable commands in the order
// they came.
std::vector<std::string> describe(const std::vector<Command>& log)
{
    std::vector<std::string> out;
    for (const Command& c : log) {
        out.push_back(describe(c));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Input: what it does to the controls and what the dialog is told

struct InputCase {
    const char* what;
    std::vector<DialogInput> inputs;
    std::vector<std::string> commands;
    // May be null when the commands say all there is to say, as in the row for leaving an edit.
    std::function<void(const Sample&)> check;
};

// Each row runs on a fresh dialog. Every input must be accepted and the complete log must match,
// so a surplus command or a wrong order fails as much as a missing one.
TEST(DialogModel, InputChangesTheControlAndTellsTheDialog)
{
    using In = DialogInput;
    // The rows start from what onInit sets. "Bartho" is cut to the five characters "Barth", so
    // typing "Barth" next is no change and adds no command. The spinner goes from 200 to 201; from
    // 2999 a step of 5 is held at 3000, and from 0 a step of -1 ends at 1. In each case the
    // spinner reports before its edit does.
    const InputCase cases[] = {
        {"a check box toggles", {In::click(kMusic), In::click(kMusic), In::click(kMusic)},
         {"12 Clicked", "12 Clicked", "12 Clicked"}, [](const Sample& d) { EXPECT_TRUE(d.checked(kMusic)); }},
        {"a radio button clears its group, not the others",
         {In::click(kMeters), In::click(kPacer)}, {"27 Clicked", "14 Clicked"},
         [](const Sample& d) {
             // onInit had checked kAlone, so picking kPacer has to clear it, while kMeters,
             // clicked earlier in the other group, stays checked.
             EXPECT_EQ(d.checkedRadio(1), kPacer);
             EXPECT_FALSE(d.checked(kAlone));
             EXPECT_EQ(d.checkedRadio(2), kMeters);
         }},
        {"an edit takes the text up to its limit; the same text again says nothing",
         {In::type(kName, "Bartho"), In::type(kName, "Barth")}, {"10 Changed"},
         [](const Sample& d) { EXPECT_EQ(d.text(kName), "Barth"); }},
        {"leaving an edit", {In::leave(kName)}, {"10 FocusLost"}, nullptr},
        {"a number edit takes digits", {In::type(kWatts, "350")}, {"11 Changed"},
         [](const Sample& d) { EXPECT_EQ(d.number(kWatts), 350); }},
        {"the spinner steps from its edit's number and writes it back", {In::spin(kSpin, 1)},
         {"20 Changed", "11 Changed"},
         [](const Sample& d) {
             // The spinner's value and the edit's text must agree after a step, since either can
             // be read by the dialog.
             EXPECT_EQ(d.value(kSpin), 201);
             EXPECT_EQ(d.text(kWatts), "201");
         }},
        {"the spinner stops at both ends", {In::type(kWatts, "2999"), In::spin(kSpin, 5)},
         {"11 Changed", "20 Changed", "11 Changed"}, [](const Sample& d) { EXPECT_EQ(d.text(kWatts), "3000"); }},
        {"the spinner stops at the bottom", {In::type(kWatts, "0"), In::spin(kSpin, -1)},
         {"11 Changed", "20 Changed", "11 Changed"}, [](const Sample& d) { EXPECT_EQ(d.text(kWatts), "1"); }},
        {"a slider stays in its range", {In::slide(kGrade, 900)}, {"19 Changed"},
         [](const Sample& d) { EXPECT_EQ(d.value(kGrade), 250); }},
        {"a slider's other end", {In::slide(kGrade, -900)}, {"19 Changed"},
         [](const Sample& d) { EXPECT_EQ(d.value(kGrade), -250); }},
        {"choosing an item", {In::choose(kRiders, 2), In::choose(kImage, 1)},
         {"17 SelectionChanged", "18 SelectionChanged"},
         [](const Sample& d) {
             EXPECT_EQ(d.selection(kRiders), 2);
             EXPECT_EQ(d.selection(kImage), 1);
         }},
        {"a double click chooses, then says so", {In::doubleClick(kRiders, 1)},
         {"17 SelectionChanged", "17 DoubleClicked"}, [](const Sample& d) { EXPECT_EQ(d.selection(kRiders), 1); }},
        {"an arrow held and let go", {In::press(kLeft)}, {"21 Pressed"},
         [](const Sample& d) { EXPECT_TRUE(d.control(kLeft)->held); }},
        {"a button's handler", {In::click(kNew), In::click(kSwatch)}, {"16 Clicked", "22 Clicked"},
         [](const Sample& d) { EXPECT_EQ(d.newClicks, 1); }},
    };
    for (const InputCase& c : cases) {
        Sample dialog;
        dialog.start();
        for (const DialogInput& input : c.inputs) {
            EXPECT_TRUE(dialog.apply(input)) << c.what;
        }
        EXPECT_EQ(describe(dialog.log), c.commands) << c.what;
        EXPECT_FALSE(dialog.finished()) << c.what;
        if (c.check) {
            c.check(dialog);
        }
    }
}

// A refused input makes apply() return false and must leave no trace. The rows cover controls that
// are disabled, hidden or missing, inputs meant for another kind of control, and values the
// control does not accept, such as item 3 in a list of three.
TEST(DialogModel, InputTheControlCannotTakeIsRefusedAndChangesNothing)
{
    using In = DialogInput;
    const struct {
        const char* what;
        DialogInput input;
    } cases[] = {
        {"a disabled button", In::click(kOff)},
        {"a hidden button", In::click(kGone)},
        {"a missing control", In::click(99)},
        {"a label", In::click(kLabel)},
        {"typing into a check box", In::type(kMusic, "x")},
        {"letters in a number edit", In::type(kWatts, "12a")},
        {"a sign in a number edit", In::type(kWatts, "-5")},
        {"clicking an edit", In::click(kName)},
        {"an item past the end", In::choose(kRiders, 3)},
        {"no item", In::choose(kRiders, -1)},
        {"a double click in a combo box", In::doubleClick(kImage, 0)},
        {"sliding a spinner", In::slide(kSpin, 3)},
        {"spinning a slider", In::spin(kGrade, 1)},
        {"letting go an arrow not held", In::release(kLeft)},
        {"pressing a button as an arrow", In::press(kNew)},
        {"leaving a list", In::leave(kRiders)},
        {"a key nobody takes", In::key('Q')},
    };
    for (const auto& c : cases) {
        Sample dialog;
        dialog.start();
        // A copy, not a reference: it has to keep the state from before the input for the
        // comparison below.
        std::deque<Control> before = dialog.controls();
        EXPECT_FALSE(dialog.apply(c.input)) << c.what;
        EXPECT_FALSE(dialog.finished()) << c.what;
        EXPECT_EQ(dialog.newClicks, 0) << c.what;
        // Controls are compared by position, which works because an input does not add or remove
        // any. The fields checked are those that inputs change.
        for (size_t i = 0; i < before.size(); ++i) {
            const Control &was = before[i], &is = dialog.controls()[i];
            EXPECT_TRUE(was.text == is.text && was.checked == is.checked && was.value == is.value &&
                        was.selection == is.selection && was.held == is.held)
                << c.what << ": control " << was.id;
        }
    }
}

// Pressing needs an enabled control, but letting go needs only one that is held. If release()
// asked for enabled as well, an arrow disabled in mid-press would stay held.
TEST(DialogModel, AnArrowDisabledWhileHeldIsStillLetGo)
{
    Sample dialog;
    dialog.start();
    ASSERT_TRUE(dialog.press(kLeft));
    dialog.setEnabled(kLeft, false);
    EXPECT_TRUE(dialog.release(kLeft));
    EXPECT_FALSE(dialog.control(kLeft)->held);
    // The release did not enable the arrow again, so a new press is refused.
    EXPECT_FALSE(dialog.press(kLeft));
}

// Each row gives the key, whether the dialog uses it, and the result it ends with, where an empty
// result means that it must still be open.
TEST(DialogModel, KeysPressTheDefaultAndTheCancelButton)
{
    struct Case {
        const char* what;
        std::function<void(Sample&)> setUp;
        int key;
        bool used;
        std::optional<int> result;
    };
    const Case cases[] = {
        {"Enter presses the default button", nullptr, vk::Return, true, kEndOk},
        {"Esc presses Cancel", nullptr, vk::Escape, true, 0},
        {"a disabled default button is not pressed", [](Sample& d) { d.setEnabled(kIdOk, false); }, vk::Return,
         false, std::nullopt},
        {"nor a hidden Cancel", [](Sample& d) { d.setVisible(kIdCancel, false); }, vk::Escape, false, std::nullopt},
        {"other keys pass", nullptr, vk::Space, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Sample dialog;
        dialog.start();
        if (c.setUp) {
            c.setUp(dialog);
        }
        EXPECT_EQ(dialog.key(c.key), c.used) << c.what;
        // result() is 0 both for an open Sample and for one ended by Esc, so finished() is asked
        // first; otherwise the two could not be told apart.
        EXPECT_EQ(dialog.finished() ? std::optional<int>(dialog.result()) : std::nullopt, c.result) << c.what;
    }
}

// A dialog without a default button: Enter presses OK.
class Plain : public DialogModel {
public:
    // With a cancelling result other than 0, the tests can tell a dialog that was cancelled from
    // one whose result was simply left at 0. There is no Cancel button, so this value comes only
    // from closing or abandoning.
    Plain() : DialogModel("Plain", 100, 40)
    {
        add(ControlKind::Button, kIdOk, "OK", {4, 4, 40, 14});
        setCancelResult(kIdCancel);
    }
};

// One object is opened three times and ended in three ways. Closing and abandoning give the
// dialog's own cancelling result, while Enter gives the OK result; each start() clears the ending
// before it.
TEST(DialogModel, TheCancellingResultIsTheDialogsOwn)
{
    Plain plain;
    plain.start();
    EXPECT_TRUE(plain.close()); // the close box always can
    EXPECT_EQ(plain.result(), kIdCancel);
    plain.start();
    EXPECT_TRUE(plain.key(vk::Return));
    EXPECT_EQ(plain.result(), kEndOk);
    plain.start();
    plain.abandon();
    EXPECT_EQ(plain.result(), kIdCancel);
}

// Esc in a dialog without Cancel: a box whose one button is OK goes as a box with only OK does;
// a panel of several buttons (the editor's toolbar) lets the key pass.
class Panel : public DialogModel {
public:
    // The second button is what matters: OK is no longer the only one, so Esc must not press it.
    Panel() : DialogModel("Panel", 100, 60)
    {
        add(ControlKind::Button, kIdOk, "OK", {4, 4, 40, 14});
        add(ControlKind::Button, 30, "Load...", {4, 24, 40, 14});
    }
};

// On the single-button box Esc gives kEndOk and not kIdCancel, because it counts as pressing OK.
// On the panel the key is reported as unused and the dialog stays open.
TEST(DialogModel, EscPressesTheOnlyOkButNoButtonOfAPanel)
{
    Plain plain;
    plain.start();
    EXPECT_TRUE(plain.key(vk::Escape));
    EXPECT_TRUE(plain.finished());
    EXPECT_EQ(plain.result(), kEndOk);

    Panel panel;
    panel.start();
    EXPECT_FALSE(panel.key(vk::Escape));
    EXPECT_FALSE(panel.finished());
}

TEST(DialogModel, TheFirstEndStandsAndAnEndedDialogTakesNoInput)
{
    Sample dialog;
    dialog.start();
    EXPECT_EQ(dialog.result(), 0); // the cancelling result until it ends
    ASSERT_TRUE(dialog.click(kIdOk));
    EXPECT_EQ(dialog.result(), kEndOk);
    // Both calls come after OK has ended the dialog, so neither the 7 nor the cancelling result
    // may replace kEndOk.
    dialog.end(7);
    dialog.abandon();
    EXPECT_EQ(dialog.result(), kEndOk);
    // Even closing is refused once the dialog has ended, although the close box works on any open
    // one.
    for (const DialogInput& input : {DialogInput::click(kMusic), DialogInput::type(kName, "x"),
                                     DialogInput::key(vk::Escape), DialogInput::close()}) {
        EXPECT_FALSE(dialog.apply(input));
    }
    EXPECT_FALSE(dialog.checked(kMusic));
}

// start() first restores the controls as the constructor built them and then runs onInit. The
// check mark, the text and the enabled state show the first step, as onInit touches none of them;
// the rider list shows the second.
TEST(DialogModel, OpeningAgainStartsFromTheTableAsBuilt)
{
    Sample dialog;
    dialog.start();
    dialog.click(kMusic);
    dialog.type(kName, "Ann");
    dialog.setEnabled(kNew, false);
    dialog.setItems(kRiders, {"Zed"});
    dialog.click(kIdOk);
    dialog.start();
    EXPECT_EQ(dialog.inits, 2);
    EXPECT_FALSE(dialog.finished());
    EXPECT_FALSE(dialog.checked(kMusic));
    EXPECT_EQ(dialog.text(kName), "");
    EXPECT_TRUE(dialog.enabled(kNew));
    EXPECT_EQ(dialog.control(kRiders)->items.size(), 3u); // refilled by onInit
    EXPECT_EQ(dialog.text(kWatts), "200");
}

TEST(DialogModel, Helpers)
{
    Sample dialog;
    dialog.start();
    // The range form covers ids 13 to 15 and leaves kFeet, which is 26, alone.
    dialog.setEnabled(kAlone, kOther, false);
    EXPECT_FALSE(dialog.enabled(kAlone));
    EXPECT_FALSE(dialog.enabled(kOther));
    EXPECT_TRUE(dialog.enabled(kFeet));
    // These buttons were just disabled, yet the dialog's own code can still check them. Only input
    // from the user is held to the enabled state.
    dialog.checkRadio(kAlone, kOther, kOther);
    EXPECT_EQ(dialog.checkedRadio(1), kOther);
    // 0 is none of the ids in the range, so every button of the group is cleared and
    // checkedRadio() answers 0.
    dialog.checkRadio(kAlone, kOther, 0);
    EXPECT_EQ(dialog.checkedRadio(1), 0);
    // The search ignores case but wants the whole text, so "bOB" finds "Bob" while the beginning
    // "Bo" finds nothing.
    EXPECT_EQ(dialog.findItem(kRiders, "bOB"), 1);
    EXPECT_EQ(dialog.findItem(kRiders, "Bo"), -1);
    // The list has three items, so index 5 is no item and leaves nothing selected instead of
    // picking the last one.
    dialog.setSelection(kRiders, 5);
    EXPECT_EQ(dialog.selection(kRiders), -1);
    dialog.setRange(kGrade, 10, -10); // either order
    // The range given backwards is taken as -10 to 10, and 50 is therefore held at 10.
    dialog.setValue(kGrade, 50);
    EXPECT_EQ(dialog.value(kGrade), 10);
    // A missing control reads as nothing and takes nothing.
    dialog.setText(99, "x");
    EXPECT_EQ(dialog.text(99), "");
    EXPECT_FALSE(dialog.enabled(99));
    EXPECT_EQ(dialog.selection(99), -1);
    EXPECT_EQ(dialog.number(99), std::nullopt);
}

// Blanks around the number are ignored, but other characters make the text no number. Values from
// -100000 to 100000 are accepted, and anything beyond, including digits too many for an int, reads
// as no number instead of being clamped or wrapped.
TEST(DialogModel, NumbersOfTexts)
{
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"42", 42},        {" 42\t ", 42}, {"-7", -7},  {"42x", std::nullopt}, {"", std::nullopt},
        {"x", std::nullopt}, {"100000", 100000}, {"-100000", -100000}, {"100001", std::nullopt},
        {"-100001", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    Sample dialog;
    dialog.start();
    for (const auto& c : cases) {
        // setText() is used because typing is cut to the limit of five characters. Typed, "100000"
        // would arrive as "10000" and the tests of the limits would check other numbers.
        dialog.setText(kName, c.text);
        EXPECT_EQ(dialog.number(kName), c.number) << '"' << c.text << '"';
    }
}

// A single & marks the mnemonic and is dropped, a double one stands for a real &, and one at the
// very end marks no letter and so stays.
TEST(DialogModel, MnemonicsAreNotShown)
{
    EXPECT_EQ(displayText("&Load..."), "Load...");
    EXPECT_EQ(displayText("Clear &All"), "Clear All");
    EXPECT_EQ(displayText("R&&D"), "R&D");
    EXPECT_EQ(displayText("end&"), "end&");
    EXPECT_EQ(displayText(""), "");
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(DialogLayout, UnitsScaleWithTheBackBufferAndTheDialogIsCentred)
{
    Plain plain; // 100 x 40 units and a 12-unit caption
    // The unit is 1.5 pixels at 640 x 480, so the window is 100 * 1.5 = 150 wide and, with its
    // caption, (40 + 12) * 1.5 = 78 high.
    DialogLayout at640 = layoutDialog(plain, 640, 480);
    EXPECT_FLOAT_EQ(at640.unit, 1.5f);
    EXPECT_FLOAT_EQ(at640.caption, 18.0f);
    EXPECT_FLOAT_EQ(at640.window.left, 245.0f); // (640 - 150) / 2
    EXPECT_FLOAT_EQ(at640.window.top, 201.0f);  // (480 - 78) / 2
    EXPECT_FLOAT_EQ(at640.window.bottom, 279.0f);
    // place() counts from below the caption: left is 245 + 4 * 1.5 = 251 and top is 201 + 18 + 6 =
    // 225. The size of 40 x 14 units adds 60 and 21 pixels.
    PixelRect ok = at640.place(plain.control(kIdOk)->rect); // {4, 4, 40, 14}
    EXPECT_FLOAT_EQ(ok.left, 251.0f);
    EXPECT_FLOAT_EQ(ok.top, 225.0f);
    EXPECT_FLOAT_EQ(ok.right, 311.0f);
    EXPECT_FLOAT_EQ(ok.bottom, 246.0f);
    EXPECT_FLOAT_EQ(at640.fontPixels(), 12.0f);

    // 800 x 600 is 1.25 times the screen; a wider back buffer takes the smaller scale.
    EXPECT_FLOAT_EQ(layoutDialog(plain, 800, 600).unit, 1.875f);
    // The width alone would allow 2.5 times the screen and the height 1.25. Taking the smaller
    // gives 1.5 * 1.25 = 1.875, the same as at 800 x 600.
    EXPECT_FLOAT_EQ(layoutDialog(plain, 1600, 600).unit, 1.875f);
    DialogLayout tiny = layoutDialog(plain, 0, 0); // no back buffer: one pixel
    EXPECT_GT(tiny.unit, 0.0f);
}

// At the usual 1.5 the toolbar would be 364 * 1.5 = 546 pixels high, more than the 480 there are,
// so the unit shrinks until it just fits. Without a caption, nothing is added to its height and
// the client area begins at the window's top.
TEST(DialogLayout, ADialogTooLargeIsMadeToFit)
{
    DialogModel tall("Toolbar", 81, 364);
    tall.setCaption(false);
    DialogLayout layout = layoutDialog(tall, 640, 480);
    EXPECT_FLOAT_EQ(layout.unit, 480.0f / 364.0f);
    EXPECT_FLOAT_EQ(layout.window.top, 0.0f);
    EXPECT_FLOAT_EQ(layout.window.bottom, 480.0f);
    EXPECT_FLOAT_EQ(layout.caption, 0.0f);
    EXPECT_FLOAT_EQ(layout.client().top, 0.0f);

    // Here the width decides: 600 * 1.5 = 900 pixels do not fit in 640, while the height has
    // plenty of room.
    DialogModel wide("Wide", 600, 10);
    EXPECT_FLOAT_EQ(layoutDialog(wide, 640, 480).unit, 640.0f / 600.0f);
}

TEST(DialogLayout, Placements)
{
    DialogModel toolbar("Toolbar", 81, 300);
    toolbar.setCaption(false);
    toolbar.setPlacement({Placement::Kind::TopRight, 0, 0});
    // At 800 x 600 the unit is 1.875, which makes the toolbar 151.875 pixels wide, so its left
    // edge is at 648.125. Its height of 562.5 fits, and the unit needs no shrinking.
    DialogLayout right = layoutDialog(toolbar, 800, 600);
    EXPECT_FLOAT_EQ(right.window.right, 800.0f);
    EXPECT_FLOAT_EQ(right.window.left, 800.0f - 81 * 1.875f);
    EXPECT_FLOAT_EQ(right.window.top, 0.0f);

    DialogModel list("Results", 100, 100); // 150 x 168 pixels at 640x480
    // A position that would push the window off the screen is moved back: 600 becomes 640 - 150 =
    // 490 and 400 becomes 480 - 168 = 312. Negative positions become 0.
    const struct {
        int x, y;
        float left, top;
    } cases[] = {
        {200, 200, 200.0f, 200.0f},
        {600, 400, 490.0f, 312.0f}, // kept on the screen
        {-50, -1, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        list.setPlacement({Placement::Kind::At, c.x, c.y});
        DialogLayout at = layoutDialog(list, 640, 480);
        EXPECT_FLOAT_EQ(at.window.left, c.left) << c.x;
        EXPECT_FLOAT_EQ(at.window.top, c.top) << c.y;
    }
    // At 1280x960 the screen's units are doubled.
    list.setPlacement({Placement::Kind::At, 200, 100});
    // The position is given in pixels of a 640 x 480 screen and scales with the back buffer, so
    // 200 and 100 become 400 and 200. The enlarged window still fits there, so no clamping hides
    // the scaling.
    EXPECT_FLOAT_EQ(layoutDialog(list, 1280, 960).window.left, 400.0f);
    EXPECT_FLOAT_EQ(layoutDialog(list, 1280, 960).window.top, 200.0f);
}

// ---------------------------------------------------------------------------------------------
// The services

TEST(Dialogs, TheScriptPlaysAgainstTheModelAndIsRecorded)
{
    using In = DialogInput;
    // Each inner list is the script for one dialog, handed out in the order the dialogs are shown.
    // The first holds two inputs that must be refused: the disabled button, and the click that
    // comes after OK.
    ScriptedDialogs dialogs{
        {In::click(kMusic), In::click(kOff), In::type(kName, "Ann"), In::click(kIdOk), In::click(kNew)},
        {In::click(kMusic)}, // runs out with the dialog still open
    };
    // Makes this object the service that runDialog() and openDialog() use, until it is destroyed.
    dialogs.install();
    Sample first;
    EXPECT_EQ(runDialog(first), kEndOk);
    EXPECT_TRUE(first.checked(kMusic));
    EXPECT_EQ(first.text(kName), "Ann");
    EXPECT_EQ(first.newClicks, 0); // after OK

    Sample second;
    // The script ends without closing the dialog, so it is cancelled, and Sample's cancelling
    // result is 0.
    EXPECT_EQ(runDialog(second), 0);
    Plain third; // no script left: cancelled at once
    EXPECT_EQ(runDialog(third), kIdCancel);

    const auto& shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Sample");
    // The positions in the script that were refused, counted from 0: kOff at 1 and, with the
    // dialog already ended, kNew at 4. Refused inputs do not stop the ones after them.
    EXPECT_EQ(shown[0].refused, (std::vector<size_t>{1, 4}));
    EXPECT_EQ(shown[0].result, kEndOk);
    // The controls as the dialog was shown: after onInit, before the script.
    EXPECT_FALSE(shown[0].controls[2].checked);
    // Entry 1 is kWatts with the 200 from onInit, and entry 2 above is kMusic, still unchecked
    // although the script checks it later. The record is thus a copy, not a view of the live
    // dialog.
    EXPECT_EQ(shown[0].controls[1].text, "200");
    EXPECT_EQ(shown[1].result, 0);
    EXPECT_TRUE(shown[1].refused.empty());
    EXPECT_EQ(shown[2].result, kIdCancel);
}

// openDialog() plays the script at once and returns with the dialog still open. Unlike with
// runDialog(), the end of the script does not cancel it, and only closeDialog() takes it off the
// open count.
TEST(Dialogs, AModelessDialogStaysOpenUntilClosed)
{
    ScriptedDialogs dialogs{{DialogInput::click(kNew)}};
    dialogs.install();
    Sample toolbar;
    EXPECT_TRUE(openDialog(toolbar));
    EXPECT_EQ(toolbar.newClicks, 1);
    EXPECT_FALSE(toolbar.finished());
    EXPECT_EQ(dialogs.openCount(), 1u);
    EXPECT_TRUE(dialogs.shown()[0].modeless);
    toolbar.click(kNew); // the caller goes on using it
    EXPECT_EQ(toolbar.newClicks, 2);
    closeDialog(toolbar);
    EXPECT_EQ(dialogs.openCount(), 0u);
}

TEST(Dialogs, WithoutAServiceNothingIsShownAndTheDialogIsCancelled)
{
    {
        ScriptedDialogs dialogs{{DialogInput::click(kIdOk)}};
        dialogs.install();
    } // uninstalled: the default is back
    // Capturing begins once the scripted service is gone, so the text holds what the default has
    // to say about each dialog it does not show.
    testing::internal::CaptureStderr();
    Sample sample;
    EXPECT_EQ(runDialog(sample), 0);
    // The dialog is started even when nothing can show it, so onInit has run before the cancelling
    // result comes back.
    EXPECT_EQ(sample.inits, 1);
    Plain plain;
    EXPECT_EQ(runDialog(plain), kIdCancel);
    // A modeless dialog is reported as not opened, and the closing call after it has to cope with
    // that.
    EXPECT_FALSE(openDialog(plain));
    closeDialog(plain);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Sample] dialog not shown"), std::string::npos) << err;
    EXPECT_NE(err.find("[Plain]"), std::string::npos) << err;
}

// A dialog whose button opens others.
class Opener : public DialogModel {
public:
    Opener() : DialogModel("Opener", 100, 40)
    {
        add(ControlKind::Button, kNew, "New", {4, 4, 40, 14});
        add(ControlKind::Button, kIdOk, "OK", {50, 4, 40, 14});
        // The handler runs while the opener's own script is still being played, so eight more
        // dialogs come and go inside a single input.
        onClick(kNew, [] {
            for (int i = 0; i < 8; ++i) {
                Plain inner;
                runDialog(inner);
            }
        });
    }
};

// The opener takes the only script and the inner dialogs find none, so they are cancelled at once.
// The opener's record must still collect its refusal and its result after eight others were added
// behind it; a reference kept across that growth could go stale if the storage moves its elements.
TEST(Dialogs, TheRecordOfADialogThatOpensOthersStaysWhole)
{
    ScriptedDialogs dialogs{{DialogInput::click(kNew), DialogInput::click(kGone), DialogInput::click(kIdOk)}};
    dialogs.install();
    Opener opener;
    EXPECT_EQ(runDialog(opener), kEndOk);
    // One opener and eight inner dialogs. The opener comes first because its record is made when
    // it is shown, not when it ends.
    ASSERT_EQ(dialogs.count(), 9u);
    EXPECT_EQ(dialogs.shown()[0].title, "Opener");
    // Opener has no control kGone, so the second input, at position 1, is refused.
    EXPECT_EQ(dialogs.shown()[0].refused, std::vector<size_t>{1});
    EXPECT_EQ(dialogs.shown()[0].result, kEndOk);
    EXPECT_EQ(dialogs.shown()[8].title, "Plain");
}

// A dialog that follows work done on another thread and ends when it is done.
class Follower : public DialogModel {
public:
    Follower() : DialogModel("Follower", 100, 40) { add(ControlKind::Static, kLabel, "", {4, 4, 90, 10}); }
    // Atomic because the worker thread adds to it while the dialog reads it from its idle calls.
    std::atomic<int> work{0};
    int idles = 0;

protected:
    // Returning true says that the dialog is waiting for something, which keeps the script idling
    // it instead of cancelling it. It may return true even in the call that ends the dialog, since
    // idle() answers false for one that has ended.
    bool onIdle() override
    {
        ++idles;
        // One reading per idle: the label shows what the ending was decided on.
        const int done = work.load();
        setNumber(kLabel, done);
        if (done >= 1000) {
            end(kEndOk);
        }
        return true;
    }
};

// With no script at all, the service idles this dialog until it ends by itself. The worker may
// finish before the first idle or long after it, so the number of idles is only required to be at
// least one.
TEST(Dialogs, TheScriptIdlesADialogThatFollowsWorkUntilItEnds)
{
    ScriptedDialogs dialogs;
    dialogs.install();
    Follower follower;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            follower.work.fetch_add(1);
        }
    });
    EXPECT_EQ(runDialog(follower), kEndOk);
    // The thread uses follower by reference and must be finished before that object goes away. The
    // check before it is an EXPECT, which does not leave the test early and skip the join.
    worker.join();
    // Exactly 1000, because the dialog ends on the same reading that it wrote to the label.
    EXPECT_EQ(follower.text(kLabel), "1000");
    EXPECT_GE(follower.idles, 1);
    // An ended dialog waits for nothing.
    EXPECT_FALSE(follower.idle());
    EXPECT_EQ(dialogs.shown()[0].result, kEndOk);

    // A dialog that waits for nothing is ended with its cancelling result, as before.
    Plain plain;
    EXPECT_FALSE(plain.idle());
    EXPECT_EQ(runDialog(plain), kIdCancel);
}

// A service that returns without ending the dialog has not shown it.
struct Forgetful : DialogService {
    // Returns at once and leaves the dialog open; runDialog() has to notice this itself.
    void show(DialogModel&) override {}
    bool open(DialogModel&) override { return true; }
    void close(DialogModel&) override {}
};

// runDialog() must hand back an ended dialog whatever the service did, so it cancels one that is
// still open and returns the dialog's own cancelling result.
TEST(Dialogs, ADialogAServiceLeftOpenIsCancelled)
{
    Forgetful forgetful;
    DialogService* previous = setDialogService(&forgetful);
    Plain plain;
    EXPECT_EQ(runDialog(plain), kIdCancel);
    EXPECT_TRUE(plain.finished());
    // The service lives on this test's stack, so the former one has to be put back before it goes,
    // or later dialogs would be sent to a dead object.
    setDialogService(previous);
}

} // namespace
