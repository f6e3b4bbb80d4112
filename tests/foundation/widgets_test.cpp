// The program's own window toolkit as models: the modal window and its buttons, the colour
// selector, the list box, the status window, static texts, the file selector and the dialog-item
// helpers, run through the scripted dialogs.

#include "foundation/dialogitems.h"
#include "foundation/ini.h"
#include "foundation/modaldialog.h"
#include "foundation/statusdlg.h"
#include "platform/sys/files.h"
#include "platform/ui/colourpicker.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ui = platform::ui;
using In = ui::DialogInput;

namespace {

constexpr int kEscape = 27;

// A window that notes what reaches its handlers.
class Window : public modalDialog {
public:
    // The title is longer than the window keeps, so that the cut can be checked.
    Window(int width, int height) : modalDialog("A window whose title is far too long to keep", width, height) {}
    std::vector<int> commands, keys;
    // The answer given by onClose: while it is false, close() leaves the window open.
    bool allowClose = true;

protected:
    void onCommand(int id) override { commands.push_back(id); }
    bool onClose() override { return allowClose; }
    void onKeyDown(int key) override { keys.push_back(key); }
};

TEST(ModalDialog, ItsSizeIsThatOfThe640x480ScreenAndEscapeDoesNotCloseIt)
{
    Window half(0, 300);
    EXPECT_EQ(half.title(), "A window whose title is far too"); // 31 characters
    // Half of 640 pixels wide, 300 pixels high with the caption: in dialog units of 1.5 pixels.
    EXPECT_EQ(half.width(), 213);
    EXPECT_EQ(half.height(), 200 - ui::DialogLayout::kCaptionUnits);
    // A height of 0 stands for half the screen, as a width of 0 does above: 240 pixels are 160
    // units, from which the caption is taken.
    Window sized(240, 0);
    EXPECT_EQ(sized.width(), 160);
    EXPECT_EQ(sized.height(), 160 - ui::DialogLayout::kCaptionUnits);
    EXPECT_EQ(sized.placement().kind, ui::Placement::Kind::Centre);
    // The layout turns units back into pixels with the caption included, so it is the whole window
    // that is centred, not just its client area.
    ui::PixelRect window = ui::layoutDialog(sized, 640, 480).window;
    EXPECT_FLOAT_EQ(window.centreX(), 320.0f);
    EXPECT_FLOAT_EQ(window.centreY(), 240.0f);

    Button press(sized, "Press", 0.5f, 0.5f, 0.25f, 0.1f, 7, Button::PUSH);
    sized.start();
    // Escape is answered with true but does not show up in keys below: the window takes it without
    // closing and without passing it to onKeyDown.
    EXPECT_TRUE(sized.key(kEscape));
    EXPECT_TRUE(sized.key('A'));
    EXPECT_TRUE(sized.click(7));
    EXPECT_FALSE(sized.finished());
    EXPECT_EQ(sized.keys, std::vector<int>{'A'});
    EXPECT_EQ(sized.commands, std::vector<int>{7});
    // close() asks onClose first, and a refusal leaves the window running so that it can be closed
    // later.
    sized.allowClose = false;
    sized.close();
    EXPECT_FALSE(sized.finished());
    sized.allowClose = true;
    sized.close();
    EXPECT_TRUE(sized.finished());
    EXPECT_EQ(sized.result(), 0);
}

TEST(ModalDialog, ButtonsArePlacedByFractionsOrTakeTheSizeOfTheirText)
{
    Window w(300, 330); // 200 x 208 units of client area
    ASSERT_EQ(w.width(), 200);
    ASSERT_EQ(w.height(), 208);
    // Places are fractions of the client area rounded to whole units: 0.1 of 200 is 20, 0.25 of
    // 208 is 52, and 0.1 of 208 is 20.8, which gives 21.
    Button placed(w, "OK", 0.1f, 0.25f, 0.3f, 0.1f, 1, Button::PUSH);
    EXPECT_EQ(placed.GetRect().x, 20);
    EXPECT_EQ(placed.GetRect().y, 52);
    EXPECT_EQ(placed.GetRect().width, 60);
    EXPECT_EQ(placed.GetRect().height, 21);
    // With a width of 0 the button takes the width of its text plus 12 units.
    Button fitted(w, "Colour", 0.5f, 0.5f, 0.0f, 0.0f, 2, Button::RADIO);
    EXPECT_EQ(fitted.GetRect().width, ui::textUnits("Colour") + 12);
    EXPECT_EQ(w.control(2)->kind, ui::ControlKind::RadioButton);
    // 0.0005 of 200 units is a tenth of a unit; so small a width is treated like 0, and the text
    // decides.
    Button check(w, "Loud", 0.5f, 0.7f, 0.0005f, 0.1f, 3, Button::CHECK);
    EXPECT_EQ(check.GetRect().width, ui::textUnits("Loud") + 12);
    // The button keeps no separate state that could differ: the check set through it is also seen
    // by the window under id 3.
    check.SetCheck(true);
    EXPECT_TRUE(check.GetCheck());
    EXPECT_TRUE(w.checked(3));
}

// The four fractions are x, y, width and height. The colours hold red in the lowest byte, so they
// are red, green and blue. The second one is taller than the others, which the swatch test relies
// on.
std::vector<ColorEntry> threeColours()
{
    return {{0.1f, 0.1f, 0.3f, 0.08f, 0x0000FF}, {0.1f, 0.2f, 0.3f, 0.1f, 0x00FF00}, {0.1f, 0.3f, 0.3f, 0.08f, 0xFF0000}};
}

TEST(ColorSelector, AnswersTheChoiceAndWhetherItWasCancelled)
{
    // Cancel gives back the index passed in, while the close box keeps the last click; both count
    // as cancelled. Ids 0 to 2 are the radios, numbered like the colours.
    struct Case {
        const char* what;
        int selected;
        std::vector<In> steps;
        int answer;
        bool cancelled;
    } cases[] = {
        {"OK on the colour given", 1, {In::click(colorSelector::kIdOk)}, 1, false},
        {"OK on another", 1, {In::click(2), In::click(colorSelector::kIdOk)}, 2, false},
        {"Cancel gives back the colour given", 1, {In::click(2), In::click(colorSelector::kIdCancel)}, 1, true},
        {"the close box keeps the last choice", 1, {In::click(0), In::click(2), In::close()}, 2, true},
        {"Escape and Enter close nothing", 1, {In::click(0), In::key(kEscape), In::key(13)}, 0, true},
        {"an index past the colours starts on the first", 7, {In::click(colorSelector::kIdOk)}, 0, false},
        {"and cancels back to the index given", 7, {In::click(2), In::click(colorSelector::kIdCancel)}, 7, true},
        {"a negative index starts on the first too", -1, {In::click(colorSelector::kIdCancel)}, -1, true},
    };
    for (const Case& c : cases) {
        // The script has to be installed before the selector is built, because the constructor
        // runs the window to its end. A fresh one per case also keeps the count at 1.
        ui::ScriptedDialogs dialogs{c.steps};
        dialogs.install();
        colorSelector chooser(threeColours(), c.selected, "Pick", 240, 400);
        EXPECT_EQ(chooser.selected(), c.answer) << c.what;
        EXPECT_EQ(chooser.cancelled(), c.cancelled) << c.what;
        ASSERT_EQ(dialogs.count(), 1u) << c.what;
        EXPECT_TRUE(dialogs.shown()[0].refused.empty()) << c.what;
        // The radio of the colour it started on is checked.
        const int start = c.selected >= 0 && c.selected < 3 ? c.selected : 0;
        // The controls are recorded as the window opened, so the clicks of the script do not
        // change the checks seen here.
        for (const ui::Control& control : dialogs.shown()[0].controls) {
            if (control.kind == ui::ControlKind::RadioButton) {
                EXPECT_EQ(control.checked, control.id == start) << c.what << " radio " << control.id;
            }
        }
    }

    // An empty script is enough, since without colours the constructor must return before it asks
    // for a window.
    ui::ScriptedDialogs none;
    none.install();
    colorSelector empty({}, 4, "Pick", 240, 400);
    EXPECT_EQ(none.count(), 0u) << "no colours, no window";
    EXPECT_EQ(empty.selected(), 4);
    EXPECT_TRUE(empty.cancelled());
}

TEST(ColorSelector, AWindowNothingCanShowEndsCancelledOnTheColourGiven)
{
    // Taking the service away leaves nothing that could show a window. The old one is kept and put
    // back before the checks, so that later tests find it again.
    ui::DialogService* previous = ui::setDialogService(nullptr);
    testing::internal::CaptureStderr();
    colorSelector chooser(threeColours(), 2, "Pick", 240, 400);
    // The list box must come back from its constructor as well; without a service to close it, it
    // could otherwise wait for ever.
    modalListBox list("Results", {"COM1 Exists"}, 200, 200);
    std::string err = testing::internal::GetCapturedStderr();
    ui::setDialogService(previous);
    EXPECT_EQ(chooser.selected(), 2);
    EXPECT_TRUE(chooser.cancelled());
    EXPECT_TRUE(list.finished());
    EXPECT_NE(err.find("[Pick] dialog not shown"), std::string::npos) << err;
}

TEST(ColorSelector, RadiosAndSwatchesSitWhereTheirFractionsSay)
{
    ui::ScriptedDialogs dialogs{{In::click(colorSelector::kIdOk)}};
    dialogs.install();
    // 240 pixels are 160 units; 400 are 267 after rounding, and the caption takes 12 of them.
    colorSelector chooser(threeColours(), 0, "Pick", 240, 400); // 160 x 255 units of client area
    ASSERT_EQ(chooser.width(), 160);
    ASSERT_EQ(chooser.height(), 255);
    // Ids count the colours from 0 but the labels from 1, so id 1 reads "Color2".
    const ui::Control* radio = chooser.control(1);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->text, "Color2");
    // The swatch of the colour at y 0.2 with height 0.1: 20 % to 30 % of the height, 50 % to
    // 70 % of the width, green.
    const ui::Control* swatch = chooser.control(colorSelector::kSwatchId + 1);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->rect.x, 80);
    EXPECT_EQ(swatch->rect.x + swatch->rect.width, 112);
    EXPECT_EQ(swatch->rect.y, 51);
    // The lower edge is rounded on its own: 0.3 of 255 is 76.5 and gives 77.
    EXPECT_EQ(swatch->rect.y + swatch->rect.height, 77);
    ASSERT_NE(swatch->picture, nullptr);
    // The picture is a single opaque pixel, stretched over the swatch. Its format has red above
    // green and blue, so red and blue change places: the entry 0x0000FF becomes 0xFFFF0000 in the
    // next check.
    EXPECT_EQ(swatch->picture->pixels, std::vector<uint32_t>{0xFF00FF00u});
    EXPECT_EQ(chooser.control(colorSelector::kSwatchId)->picture->pixels, std::vector<uint32_t>{0xFFFF0000u});
    // OK and Cancel 0.15 below the last colour.
    EXPECT_EQ(chooser.control(colorSelector::kIdOk)->rect.y, 115);
    EXPECT_EQ(chooser.control(colorSelector::kIdCancel)->rect.x, 104);
}

TEST(ModalListBox, ShowsItsLinesInOrderUntilItIsClosed)
{
    // Escape and choosing a row must leave the box open; the close step is what ends it. As with
    // the selector, all of this happens inside the constructor.
    ui::ScriptedDialogs dialogs{{In::key(kEscape), In::choose(modalListBox::kListId, 1), In::close()}};
    dialogs.install();
    modalListBox box("Results", {"COM1 Exists", "COM2 = Dynavor", "COM3 Not Found"}, 200, 200);
    ASSERT_EQ(dialogs.count(), 1u);
    const ui::ScriptedDialogs::Shown& shown = dialogs.shown()[0];
    EXPECT_EQ(shown.title, "Results");
    ASSERT_EQ(shown.controls.size(), 1u);
    EXPECT_EQ(shown.controls[0].items, (std::vector<std::string>{"COM1 Exists", "COM2 = Dynavor", "COM3 Not Found"}));
    // The list fills the client area completely and is the sole control of the window.
    EXPECT_EQ(shown.controls[0].rect.width, box.width());
    EXPECT_EQ(shown.controls[0].rect.height, box.height());
    EXPECT_TRUE(shown.refused.empty());
    EXPECT_TRUE(box.finished());
}

TEST(StatusDlg, KeepsItsOwnCaptionAndIsPlacedByFractionsOfTheScreen)
{
    // The text lives on the heap so that it can be destroyed while the window still exists, which
    // would expose a caption that merely pointed to it.
    auto title = std::make_unique<std::string>("Status");
    statusDlg status(*title, 0.5f, 0.1f);
    title.reset(); // the caller's text is gone; the window's caption is its own
    EXPECT_EQ(status.title(), "Status");
    // Half of 640 pixels wide, a tenth of 480 high, caption included; centred.
    EXPECT_EQ(status.width(), 213);
    EXPECT_EQ(status.height(), 32 - ui::DialogLayout::kCaptionUnits);
    ui::PixelRect window = ui::layoutDialog(status, 640, 480).window;
    EXPECT_FLOAT_EQ(window.centreX(), 320.0f);
    EXPECT_FLOAT_EQ(window.centreY(), 240.0f);
    // Without a close box it is the work, not the user, that decides when the window goes.
    EXPECT_FALSE(status.hasCloseBox());
    EXPECT_EQ(status.background(), 0xFF500000u);
    // This is the placeholder the line holds until setText is first called.
    EXPECT_EQ(status.GetText(), "xxx");
    const ui::Control* line = status.control(statusDlg::kTextId);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour, 0xFF00FF00u);
    EXPECT_EQ(line->rect.width, status.width());
    EXPECT_EQ(line->rect.height, status.height());
}

// The port test's window, 0.2 of the screen wide and 0.1 high, on screens of other shapes than
// 640 x 480: 1920 x 1080 gives 384 x 108 pixels centred at (960, 540), from (768, 486); the
// editor's picture beside its toolbar at 800 x 600, 666 x 600, gives 133 x 60.
TEST(StatusDlg, TakesItsFractionsOfScreensOfEveryShape)
{
    statusDlg status("Status", 0.2f, 0.1f);
    // The first two numbers are the screen, the rest the expected window in pixels. For 666 x 600,
    // 0.2 of the width is 133.2, taken as 133, and the left edge is (666 - 133) / 2 = 266.5.
    struct Case {
        int width, height;
        float left, top, right, bottom;
    } cases[] = {{1920, 1080, 768.0f, 486.0f, 1152.0f, 594.0f}, {666, 600, 266.5f, 270.0f, 399.5f, 330.0f},
                 {640, 480, 256.0f, 216.0f, 384.0f, 264.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // One and the same dialog is laid out for each screen, so its fractions must be worked out
        // again here and not be fixed to the size assumed when it was built.
        const ui::DialogLayout layout = ui::layoutDialog(status, c.width, c.height);
        EXPECT_FLOAT_EQ(layout.window.left, c.left);
        EXPECT_FLOAT_EQ(layout.window.top, c.top);
        EXPECT_FLOAT_EQ(layout.window.right, c.right);
        EXPECT_FLOAT_EQ(layout.window.bottom, c.bottom);
        // The line inside it, below the caption.
        const ui::PixelRect line = layout.place(status.control(statusDlg::kTextId)->rect);
        EXPECT_GE(line.left, layout.window.left);
        // The small allowance covers float rounding when units are scaled to pixels.
        EXPECT_LE(line.right, layout.window.right + 0.01f);
        EXPECT_LE(line.bottom, layout.window.bottom + 0.01f);
    }
}

TEST(StatusDlg, StaysUpWhileTheWorkGoesOn)
{
    // Escape is sent to show that the user cannot end the window; it must still finish with kEndOk
    // once the work is done.
    ui::ScriptedDialogs dialogs{{In::key(kEscape)}};
    dialogs.install();
    statusDlg status("Status", 0.2f, 0.1f);
    status.setText("waiting");
    // Both values pass between the worker and this thread, so they are atomic: done carries the
    // progress, and go holds the worker back.
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go.load()) {
            std::this_thread::yield();
        }
        for (int i = 1; i <= 3; ++i) {
            done.store(i);
        }
    });
    int asked = 0;
    // The function is asked again and again while it answers true. The first time is before the
    // window opens, so done is still 0 and the line shown is surely "step 0", not "waiting". The
    // second time releases the worker.
    EXPECT_TRUE(status.showWhile([&] {
        ++asked;
        if (asked == 2) {
            go.store(true); // the work goes on once the window is up
        }
        status.setText("step " + std::to_string(done.load()));
        return done.load() < 3;
    }));
    // showWhile returns after done has reached 3, the worker's last store, so this join does not
    // wait long. It must come before the captured locals go out of scope.
    worker.join();
    EXPECT_EQ(status.GetText(), "step 3");
    EXPECT_GE(asked, 2);
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_EQ(dialogs.shown()[0].controls[0].text, "step 0") << "the line shown as it opened";
    EXPECT_EQ(dialogs.shown()[0].result, ui::kEndOk);

    // Work already done shows nothing; a window that goes first says so.
    EXPECT_TRUE(status.showWhile([] { return false; }));
    EXPECT_EQ(dialogs.count(), 1u);
    ui::DialogService* previous = ui::setDialogService(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(status.showWhile([] { return true; }));
    testing::internal::GetCapturedStderr();
    ui::setDialogService(previous);
}

TEST(StaticText, PlacedByFractionsOrSizedToItsTextAndCentred)
{
    ui::DialogModel parent("Parent", 200, 100);
    // The control is added to the parent under id 5, and its text is cut to 31 characters like a
    // window title.
    staticText fixed(parent, "A text longer than thirty-one characters", 0.1f, 0.2f, 0.5f, 0.1f, 5);
    EXPECT_EQ(parent.text(5), "A text longer than thirty-one c");
    const ui::DialogRect f = parent.control(5)->rect;
    EXPECT_EQ(f.x, 20);
    EXPECT_EQ(f.y, 20);
    EXPECT_EQ(f.width, 100);
    EXPECT_EQ(f.height, 10);

    // A negative width takes the width of the text, and a negative x centres it in the parent's
    // 200 units; y and height remain fractions.
    staticText automatic(parent, "Hello", -1.0f, 0.5f, -1.0f, 0.1f, 6);
    ui::DialogRect a = parent.control(6)->rect;
    EXPECT_EQ(a.width, ui::textUnits("Hello"));
    EXPECT_EQ(a.x, 100 - ui::textUnits("Hello") / 2);
    EXPECT_EQ(a.y, 50);
    // A new text is measured and centred anew. The rectangle a is a copy, so it has to be fetched
    // again to see that.
    automatic.setText("A longer greeting");
    a = parent.control(6)->rect;
    EXPECT_EQ(parent.text(6), "A longer greeting");
    EXPECT_EQ(a.width, ui::textUnits("A longer greeting"));
    EXPECT_EQ(a.x, 100 - ui::textUnits("A longer greeting") / 2);
}

TEST(FileSelector, RunsTheFileBoxOnTheFolderGivenAndLeavesTheCurrentFolder)
{
    testsupport::TempDir dir;
    // Two kinds of file are needed to show that the filter works: the text file must not appear in
    // the list.
    dir.write("Courses/alps.crs", "x");
    dir.write("Courses/ride.txt", "x");
    ui::ScriptedMessageBoxes boxes;
    boxes.install();
    {
        // The inner block ends this script before the next one is installed.
        ui::ScriptedDialogs dialogs{{In::click(ui::kIdCancel)}};
        dialogs.install();
        // The filter is a name and a pattern, each closed by "^". The flag true opens a file and
        // false saves one. When cancelled, the path remains the start name as it was given,
        // without a folder.
        fileSelector cancelled("Import", "Course File^*.crs^", ".\\Courses", "crs", 1, true, "start.crs");
        EXPECT_TRUE(cancelled.cancelled());
        EXPECT_STREQ(cancelled.getPath(), "start.crs");
        EXPECT_EQ(platform::sys::currentFolder(), dir.path());
        const ui::ScriptedDialogs::Shown& shown = dialogs.shown()[0];
        EXPECT_EQ(shown.title, "Import");
        // The list shows the folder given, through the filter.
        bool listed = false;
        for (const ui::Control& c : shown.controls) {
            if (c.id == ui::FileChooser::IDC_LIST) {
                listed = c.items == std::vector<std::string>{"alps.crs"};
            }
        }
        EXPECT_TRUE(listed);
    }
    // Each inner list serves one window, in the order in which they open: the first for saved, the
    // second for replacing.
    ui::ScriptedDialogs dialogs{{In::type(ui::FileChooser::IDC_NAME, "new"), In::click(ui::kIdOk)},
                                {In::type(ui::FileChooser::IDC_NAME, "alps"), In::click(ui::kIdOk)}};
    dialogs.install();
    fileSelector saved("Export", "Course File^*.crs^", ".\\Courses", "crs", 1, false, nullptr);
    EXPECT_FALSE(saved.cancelled());
    // The name was typed without an ending, so the default "crs" is added and the full path is
    // returned.
    EXPECT_EQ(std::string(saved.getPath()), dir.file("Courses/new.crs"));
    EXPECT_EQ(std::string(saved.getFolder()), dir.file("Courses"));
    // No file of that name existed, so there was nothing to ask about.
    EXPECT_EQ(boxes.count(), 0u);
    // A save box asks before replacing a file (the default answer, No, keeps the box open).
    fileSelector replacing("Export", "Course File^*.crs^", ".\\Courses", "crs", 1, false, nullptr);
    // "alps" becomes alps.crs, which exists. The answer No returns to the box, the script has no
    // further step, and the selector ends cancelled.
    EXPECT_TRUE(replacing.cancelled());
    EXPECT_EQ(boxes.count(), 1u);
}

TEST(DialogItems, RadioGroupsNumbersAndTheColourBox)
{
    ui::DialogModel d("Items", 100, 100);
    for (int id : {11, 12, 13}) {
        d.add(ui::ControlKind::RadioButton, id, "", {});
    }
    d.add(ui::ControlKind::Edit, 20, "", {});
    // The list of ids ends with 0, so 0 cannot be the id of a radio in a group.
    const int ids[] = {11, 12, 13, 0};
    // The answer 0 is also that of a checked first radio, so a caller cannot tell the two apart.
    EXPECT_EQ(getRadioGroup(d, ids), 0) << "none checked";
    setRadioGroup(d, 1, ids);
    EXPECT_EQ(getRadioGroup(d, ids), 1);
    setRadioGroup(d, 9, ids); // past the end: the last; the others are left as they are
    EXPECT_TRUE(d.checked(13));
    EXPECT_TRUE(d.checked(12));
    // Two radios are now checked, and the first of them in the list decides the answer.
    EXPECT_EQ(getRadioGroup(d, ids), 1);

    enableDlgItem(d, 12, false);
    EXPECT_FALSE(d.enabled(12));
    setDlgInt(d, 20, -42);
    EXPECT_EQ(d.text(20), "-42");
    d.setText(20, "17 laps");
    EXPECT_EQ(getDlgInt(d, 20), 17);
    // Reading a float also writes it back to the field, held to the range 0.5 to 10 and shown with
    // 2 decimals. "x" holds no number and ends at the lower limit.
    const struct {
        const char* text;
        float value;
        const char* shown;
    } floats[] = {{"2.5", 2.5f, "2.50"}, {"2.50", 2.5f, "2.50"}, {"99", 10.0f, "10.00"}, {"x", 0.5f, "0.50"}};
    for (const auto& f : floats) {
        d.setText(20, f.text);
        EXPECT_FLOAT_EQ(getDlgFloat(d, 20, 0.5f, 10.0f, 2), f.value) << f.text;
        EXPECT_EQ(d.text(20), f.shown) << f.text;
    }
    centerWindow(d);
    EXPECT_EQ(d.placement().kind, ui::Placement::Kind::Centre);

    // The settings file is written to the current folder, so the temporary one has to be in place
    // before Ini is used.
    testsupport::TempDir dir;
    ui::ScriptedDialogs dialogs{{In::type(ui::ColourPicker::IDC_RED_EDIT, "255"), In::click(ui::kIdOk)},
                                {In::click(ui::kIdCancel)}};
    dialogs.install();
    Ini ini("viewer.ini");
    // Red is the lowest byte. Setting it to 255 changes 0x20 to 0xFF and leaves the other two
    // alone, so the picker must have started from this colour.
    uint32_t colour = 0x00804020; // blue 0x80, green 0x40, red 0x20
    EXPECT_TRUE(chooseColour(colour, &ini));
    EXPECT_EQ(colour, 0x008040FFu);
    // The file lists red, green and blue in decimal, the reverse of the byte order in the number:
    // 0xFF, 0x40, 0x80 become 255,64,128.
    EXPECT_NE(dir.read("viewer.ini").find("fg color=255,64,128"), std::string::npos) << dir.read("viewer.ini");
    // The second script cancels: the answer is false and the colour chosen before is kept.
    EXPECT_FALSE(chooseColour(colour, &ini));
    EXPECT_EQ(colour, 0x008040FFu);
}

} // namespace
