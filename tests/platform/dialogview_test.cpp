// The generic dialog view on a headless screen: input placed at the model's control rectangles
// reaches the model, what is drawn sits where the layout says (a few pixels read back by what they
// mean), modeless dialogs stay up while the program runs its own loop, and dialogs and message
// boxes open over each other.

#include "platform/ui/dialog.h"
#include "platform/ui/imgui/dialogview.h"
#include "platform/ui/imgui/messageboxview.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "support/screen.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <future>
#include <map>

using namespace platform;
using ui::ControlKind;
using ui::DialogInput;
using ui::Notify;
using window::MessageType;

namespace {

enum Id {
    kName = 10,
    kMusic = 11,
    kAlone = 12,
    kPacer = 13,
    kRiders = 14,
    kGrade = 15,
    kNew = 16,
    kSame = 17,   // twins, one disabled
    kOff = 18,
    kRed = 19,    // swatches, one disabled
    kRedOff = 20,
    kWatts = 21,
    kLeft = 22,
    kPicture = 23,
};

// Distinct channels, so that a swap of two shows.
constexpr uint32_t kPictureColour = 0xFF2080C0u;

class Form : public ui::DialogModel {
public:
    Form() : DialogModel("Form", 220, 150)
    {
        add(ControlKind::Edit, kName, "", {10, 10, 80, 14});
        add(ControlKind::CheckBox, kMusic, "Music", {10, 30, 80, 12});
        add(ControlKind::RadioButton, kAlone, "Ride Alone", {10, 46, 80, 12}).group = 1;
        add(ControlKind::RadioButton, kPacer, "Pacer", {10, 60, 80, 12}).group = 1;
        add(ControlKind::ListBox, kRiders, "", {110, 10, 100, 60});
        add(ControlKind::Slider, kGrade, "", {10, 80, 100, 14});
        add(ControlKind::Button, kNew, "New", {120, 80, 40, 14});
        add(ControlKind::Button, kSame, "", {10, 100, 40, 14});
        add(ControlKind::Button, kOff, "", {60, 100, 40, 14}).enabled = false;
        add(ControlKind::Swatch, kRed, "", {110, 100, 20, 14}).colour = 0xFFFF0000u;
        add(ControlKind::Swatch, kRedOff, "", {140, 100, 20, 14}).colour = 0xFFFF0000u;
        control(kRedOff)->enabled = false;
        add(ControlKind::Image, kPicture, "", {170, 100, 20, 14}).picture =
            std::make_shared<ui::Picture>(ui::Picture{4, 4, std::vector<uint32_t>(16, kPictureColour)});
        add(ControlKind::DefaultButton, ui::kIdOk, "OK", {110, 130, 45, 14});
        add(ControlKind::Button, ui::kIdCancel, "Cancel", {165, 130, 45, 14});
        onClick(kNew, [this] {
            if (onNew) {
                onNew();
            }
        });
    }

    std::vector<ui::Command> log;
    std::function<void()> onNew;

protected:
    void onInit() override
    {
        setItems(kRiders, {"Ann", "Bob", "Cy"});
        setRange(kGrade, -250, 250);
        checkRadio(kAlone, kPacer, kAlone);
    }
    bool command(const ui::Command& c) override
    {
        log.push_back(c);
        return DialogModel::command(c);
    }
};

bool logged(const std::vector<ui::Command>& log, int id, Notify notify)
{
    for (const ui::Command& c : log) {
        if (c.id == id && c.notify == notify) {
            return true;
        }
    }
    return false;
}

// Within one step per channel: blending may round.
bool near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16}) {
        int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (std::abs(x - y) > 1) {
            return false;
        }
    }
    return true;
}

struct DialogViewTest : testsupport::ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (!host) {
            return;
        }
        dialogs = std::make_unique<ui::ImGuiDialogs>(*host, &fallback);
        previous = ui::setDialogService(dialogs.get());
        program.onRenderTick = [this] {
            auto step = steps.find(program.renderTicks);
            if (step != steps.end()) {
                step->second();
            }
        };
    }

    void TearDown() override
    {
        ui::setDialogService(previous);
        dialogs.reset();
        ScreenTest::TearDown();
    }

    // Runs the step at that render tick of the program.
    void at(int tick, std::function<void()> step) { steps[tick] = std::move(step); }

    ui::PixelRect rectOf(const ui::DialogModel& model, int id)
    {
        return ui::layoutDialog(model, device->width(), device->height()).place(model.control(id)->rect);
    }
    void click(const ui::DialogModel& model, int id)
    {
        ui::PixelRect r = rectOf(model, id);
        pushClick(r.centreX(), r.centreY());
    }
    void key(SDL_Keycode code, SDL_Scancode scancode)
    {
        pushKey(code, scancode);
        pushKey(code, scancode, false);
    }

    std::map<int, std::function<void()>> steps;
    ui::ScriptedDialogs fallback;
    std::unique_ptr<ui::ImGuiDialogs> dialogs;
    ui::DialogService* previous = nullptr;
};

TEST_F(DialogViewTest, ClicksAtTheControlsAndTypedTextReachTheModel)
{
    Form form;
    at(2, [&] { click(form, kMusic); });
    at(4, [&] { click(form, kPacer); });
    at(6, [&] {
        // The list's rows are a line high each, below the frame's padding.
        ui::PixelRect list = rectOf(form, kRiders);
        float row = ui::layoutDialog(form, 800, 600).fontPixels();
        float top = list.top + 3.0f;
        pushClick(list.centreX(), top + 2.5f * row);                // "Cy"
        pushClick(list.centreX(), top + 1.5f * row);                // "Bob", twice
        pushClick(list.centreX(), top + 1.5f * row);
    });
    at(12, [&] {
        ui::PixelRect grade = rectOf(form, kGrade);
        pushClick(grade.right - 1.0f, grade.centreY()); // the right end of the track
    });
    at(14, [&] { click(form, kName); });
    at(16, [&] {
        // Enter right after the text, before a frame: the text still reaches the model first.
        pushText("Ann");
        key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    });

    EXPECT_EQ(ui::runDialog(form), ui::kEndOk);
    EXPECT_TRUE(form.checked(kMusic));
    EXPECT_EQ(form.checkedRadio(1), kPacer);
    EXPECT_FALSE(form.checked(kAlone));
    EXPECT_EQ(form.selection(kRiders), 1);
    EXPECT_TRUE(logged(form.log, kRiders, Notify::DoubleClicked));
    EXPECT_EQ(form.value(kGrade), 250);
    EXPECT_EQ(form.text(kName), "Ann");
    EXPECT_EQ(fallback.count(), 0u);
    EXPECT_FALSE(host->modalOpen());
}

// A user clicks what is on the screen; a click that comes in before the dialog has been shown (a
// slow first frame) waits for it instead of falling through to nothing. Two clicks waiting at once
// both land.
TEST_F(DialogViewTest, ClicksMadeBeforeTheDialogIsFirstDrawnWaitForIt)
{
    Form form;
    click(form, kMusic);
    click(form, kPacer);
    at(8, [&] { click(form, ui::kIdOk); });
    EXPECT_EQ(ui::runDialog(form), ui::kEndOk);
    EXPECT_TRUE(form.checked(kMusic));
    EXPECT_EQ(form.checkedRadio(1), kPacer);
}

// The next dialog of a sequence often lives where the last one lived: its clicks wait for it all
// the same.
TEST_F(DialogViewTest, ADialogInThePlaceOfTheLastOneAlsoWaitsForItsFirstFrames)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Form form;
        click(form, kMusic);
        const int tick = program.renderTicks + 8;
        at(tick, [&] { click(form, ui::kIdOk); });
        EXPECT_EQ(ui::runDialog(form), ui::kEndOk);
        EXPECT_TRUE(form.checked(kMusic));
    }
}

TEST_F(DialogViewTest, TheDialogIsDrawnWhereItsLayoutSaysAndDisabledControlsLookDisabled)
{
    Form form;
    std::map<std::string, uint32_t> seen;
    at(3, [&] {
        ui::DialogLayout layout = ui::layoutDialog(form, 800, 600);
        ui::PixelRect w = layout.window;
        ui::PixelRect client = layout.client();
        auto read = [&](float x, float y) { return device->readPixel(int(x), int(y)); };
        seen["inside"] = read(client.left + 4, client.bottom - 4); // no control there
        seen["left of it"] = read(w.left - 3, w.centreY());
        seen["above it"] = read(w.centreX(), w.top - 3);
        seen["caption"] = read(w.right - 4, w.top + layout.caption / 2);
        ui::PixelRect same = rectOf(form, kSame), off = rectOf(form, kOff);
        seen["button"] = read(same.centreX(), same.centreY());
        seen["disabled button"] = read(off.centreX(), off.centreY());
        ui::PixelRect red = rectOf(form, kRed), redOff = rectOf(form, kRedOff);
        seen["swatch"] = read(red.centreX(), red.centreY());
        seen["disabled swatch"] = read(redOff.centreX(), redOff.centreY());
        ui::PixelRect picture = rectOf(form, kPicture);
        seen["picture"] = read(picture.centreX(), picture.centreY());
        key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    });
    EXPECT_EQ(ui::runDialog(form), 0);
    const uint32_t blue = testsupport::kProgramBlue;
    EXPECT_NE(seen["inside"], blue);
    EXPECT_EQ(seen["left of it"], blue);
    EXPECT_EQ(seen["above it"], blue);
    EXPECT_NE(seen["caption"], seen["inside"]);
    EXPECT_NE(seen["button"], seen["inside"]);
    EXPECT_NE(seen["disabled button"], seen["button"]);
    EXPECT_TRUE(near(seen["swatch"], 0xFFFF0000u)) << std::hex << seen["swatch"];
    EXPECT_FALSE(near(seen["disabled swatch"], 0xFFFF0000u)) << std::hex << seen["disabled swatch"];
    EXPECT_TRUE(near(seen["picture"], kPictureColour)) << std::hex << seen["picture"];
}

// Sliders disabled with the range their values allow: one with room to move and one whose range
// is a single value (the editor's bend when the last leg cannot bend).
class Sliders : public ui::DialogModel {
public:
    enum { kWide = 30, kSingle = 31 };
    Sliders() : DialogModel("Sliders", 220, 62)
    {
        add(ControlKind::Slider, kWide, "", {10, 10, 200, 14}).enabled = false;
        add(ControlKind::Slider, kSingle, "", {10, 34, 200, 14}).enabled = false;
        add(ControlKind::Button, ui::kIdCancel, "Cancel", {165, 50, 45, 8});
    }

protected:
    void onInit() override
    {
        setRange(kWide, -300, 300);
        setRange(kSingle, 0, 0);
    }
};

// A disabled slider shows its track and a knob of the usual size where its value stands: the
// middle for a value of 0 in -300..300, and the middle of a range of that one value, never a
// knob as long as the track.
TEST_F(DialogViewTest, ADisabledSliderShowsItsKnobWhereItsValueIsWhateverItsRange)
{
    Sliders sliders;
    std::map<std::string, uint32_t> seen;
    at(3, [&] {
        for (auto [id, name] : {std::pair{int(Sliders::kWide), std::string("wide")}, {int(Sliders::kSingle), "single"}}) {
            ui::PixelRect r = rectOf(sliders, id);
            const int y = int(r.centreY());
            seen[name + " left"] = device->readPixel(int(r.left + r.width() * 0.15f), y);
            seen[name + " middle"] = device->readPixel(int(r.centreX()), y);
            seen[name + " right"] = device->readPixel(int(r.left + r.width() * 0.85f), y);
        }
        key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    });
    ui::runDialog(sliders);
    for (const char* name : {"wide", "single"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        EXPECT_TRUE(near(seen[n + " left"], seen[n + " right"])) << std::hex << seen[n + " left"] << " " << seen[n + " right"];
        EXPECT_FALSE(near(seen[n + " middle"], seen[n + " left"])) << "the knob in the middle";
    }
    // Both knobs alike, both tracks alike.
    EXPECT_TRUE(near(seen["single middle"], seen["wide middle"])) << std::hex << seen["single middle"];
    EXPECT_TRUE(near(seen["single left"], seen["wide left"])) << std::hex << seen["single left"];
}

// A handler that clamps what is typed, as the watts box does.
class Clamped : public ui::DialogModel {
public:
    Clamped() : DialogModel("Watts", 120, 40)
    {
        add(ControlKind::Edit, kWatts, "200", {10, 10, 60, 14});
        add(ControlKind::Button, ui::kIdCancel, "Cancel", {75, 10, 40, 14});
        on(kWatts, Notify::Changed, [this] {
            if (auto watts = number(kWatts)) {
                setNumber(kWatts, std::clamp(*watts, 1, 3000));
            }
        });
    }
};

TEST_F(DialogViewTest, AnEditShowsWhatItsHandlerMadeOfTheTextAtOnce)
{
    Clamped dialog;
    at(2, [&] { click(dialog, kWatts); });
    at(4, [&] {
        pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL);
        pushKey(SDLK_a, SDL_SCANCODE_A);
    });
    at(5, [&] {
        pushKey(SDLK_a, SDL_SCANCODE_A, false);
        pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    });
    at(6, [&] { pushText("5000"); });
    at(8, [&] { pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE); }); // held over a frame
    at(9, [&] { pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false); });
    at(11, [&] { key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    ui::runDialog(dialog);
    // 5000 became 3000 on the screen too, so the backspace took a 0 off 3000.
    EXPECT_EQ(dialog.text(kWatts), "300");
}

TEST_F(DialogViewTest, TheCloseBoxAndQuittingCancel)
{
    Form boxed;
    boxed.setCloseBox(true);
    at(2, [&] {
        ui::DialogLayout layout = ui::layoutDialog(boxed, 800, 600);
        pushClick(layout.window.right - layout.caption / 2, layout.window.top + layout.caption / 2);
    });
    EXPECT_EQ(ui::runDialog(boxed), 0);
    EXPECT_TRUE(logged(boxed.log, 0, Notify::Closed));

    steps.clear();
    Form quitting;
    quitting.log.clear();
    at(program.renderTicks + 2, [&] { loop->postQuit(0); });
    EXPECT_EQ(ui::runDialog(quitting), 0);
    EXPECT_TRUE(quitting.finished());
    EXPECT_TRUE(quitting.log.empty());
}

// Counts the frames it is idled in and ends itself after five.
class Waiting : public ui::DialogModel {
public:
    Waiting() : DialogModel("Waiting", 100, 40) {}
    int idles = 0;
    uint64_t framesAtEnd = 0;
    ui::ImGuiHost* host = nullptr;

protected:
    bool onIdle() override
    {
        if (++idles == 5) {
            framesAtEnd = host->framesDrawn();
            end(ui::kEndOk);
        }
        return true;
    }
};

TEST_F(DialogViewTest, ADialogIsIdledOnceAFrame)
{
    Waiting waiting;
    waiting.host = host.get();
    const uint64_t before = host->framesDrawn();
    EXPECT_EQ(ui::runDialog(waiting), ui::kEndOk);
    EXPECT_EQ(waiting.idles, 5);
    EXPECT_EQ(waiting.framesAtEnd - before, 5u);
}

TEST_F(DialogViewTest, AHandlerMayOpenAMessageBoxOverTheDialog)
{
    ui::ScriptedMessageBoxes boxFallback;
    ui::ImGuiMessageBoxes boxes(*host, &boxFallback);
    ui::MessageBoxService* previousBoxes = ui::setMessageBoxService(&boxes);
    Form form;
    std::optional<ui::Answer> answer;
    uint64_t framesBefore = 0;
    int boxTicks = -1;
    // The box opens from the dialog's frame, so the program's drawing waits and only its frame
    // ticks go on; the host draws the box and the dialog by itself meanwhile.
    program.onFrameTick = [&] {
        if (boxTicks >= 0 && ++boxTicks == 10) {
            pushKey(SDLK_n, SDL_SCANCODE_N); // for the box, which takes the keys while it is open
        }
    };
    form.onNew = [&] {
        framesBefore = host->framesDrawn();
        boxTicks = 0;
        answer = ui::messageBox("Name already exists. Replace it?", "Question", ui::Buttons::YesNo);
        boxTicks = -1;
    };
    at(2, [&] { click(form, kNew); });
    at(6, [&] { key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    EXPECT_EQ(ui::runDialog(form), 0);
    ui::setMessageBoxService(previousBoxes);
    EXPECT_EQ(answer, ui::Answer::No);
    EXPECT_EQ(boxFallback.count(), 0u);
    EXPECT_GT(host->framesDrawn(), framesBefore); // the box was drawn
    EXPECT_TRUE(form.log.back().id == ui::kIdCancel);
}

// The editor's toolbar: modeless, at the right edge, without a caption.
class Toolbar : public ui::DialogModel {
public:
    Toolbar() : DialogModel("Toolbar", 80, 120)
    {
        setCaption(false);
        setPlacement({ui::Placement::Kind::TopRight, 0, 0});
        add(ControlKind::Button, kNew, "Add Section", {5, 5, 70, 14});
        add(ControlKind::Edit, kName, "1000", {5, 25, 70, 14});
        add(ControlKind::ArrowButton, kLeft, "", {5, 45, 14, 14}).direction = ui::Direction::Left;
        onClick(kNew, [this] { ++adds; });
        on(kLeft, Notify::Pressed, [this] { held = true; });
        on(kLeft, Notify::Released, [this] { held = false; });
        onClick(kLeft, [this] { ++lefts; });
        on(kName, Notify::FocusLost, [this] { ++left; });
    }
    int adds = 0;
    int lefts = 0;
    int left = 0;
    bool held = false;
};

TEST_F(DialogViewTest, AModelessDialogStaysUpWhileTheProgramRunsItsLoop)
{
    Toolbar toolbar;
    ASSERT_TRUE(ui::openDialog(toolbar));
    auto count = [&](MessageType type) {
        return std::count_if(program.other.begin(), program.other.end(),
                             [&](const window::Message& m) { return m.type == type; });
    };
    std::map<std::string, long> clicksSeen;
    bool heldWhileDown = false;
    at(2, [&] { click(toolbar, kNew); });
    at(5, [&] {
        clicksSeen["after the toolbar's button"] = count(MessageType::LeftDown);
        pushClick(100, 100); // the program's
    });
    at(8, [&] {
        clicksSeen["after the program's click"] = count(MessageType::LeftDown);
        click(toolbar, kName);
    });
    at(10, [&] {
        pushText("5");
        key(SDLK_DELETE, SDL_SCANCODE_DELETE); // the edit's, not the program's
    });
    at(12, [&] {
        clicksSeen["typed"] = count(MessageType::Char);
        pushClick(100, 100); // takes the keyboard back from the edit
    });
    at(15, [&] { key(SDLK_DELETE, SDL_SCANCODE_DELETE); });
    at(17, [&] {
        ui::PixelRect arrow = rectOf(toolbar, kLeft);
        pushMouse(SDL_MOUSEMOTION, arrow.centreX(), arrow.centreY());
        pushMouse(SDL_MOUSEBUTTONDOWN, arrow.centreX(), arrow.centreY());
    });
    at(21, [&] {
        heldWhileDown = toolbar.held;
        ui::PixelRect arrow = rectOf(toolbar, kLeft);
        pushMouse(SDL_MOUSEBUTTONUP, arrow.centreX(), arrow.centreY());
    });
    at(24, [&] { loop->postQuit(0); });
    loop->run(program, [&](window::Message& m) { return host->routeInput(m); });

    EXPECT_GE(program.renderTicks, 24);
    EXPECT_GE(program.overlays, 20);
    EXPECT_FALSE(toolbar.finished());
    EXPECT_EQ(toolbar.adds, 1);
    EXPECT_EQ(clicksSeen["after the toolbar's button"], 0);
    EXPECT_EQ(clicksSeen["after the program's click"], 1);
    EXPECT_EQ(toolbar.text(kName), "10005");
    EXPECT_EQ(clicksSeen["typed"], 0);
    EXPECT_EQ(toolbar.left, 1);
    auto deletes = std::count_if(program.other.begin(), program.other.end(), [](const window::Message& m) {
        return m.type == MessageType::KeyDown && m.key == window::vk::Delete;
    });
    EXPECT_EQ(deletes, 1); // the one pressed after the edit let the keyboard go
    EXPECT_TRUE(heldWhileDown);
    EXPECT_FALSE(toolbar.held);
    EXPECT_EQ(toolbar.lefts, 1);

    ui::closeDialog(toolbar);
    EXPECT_FALSE(host->drawOverlay(*device));
    EXPECT_FALSE(host->routeInput(window::Message::of(MessageType::LeftDown)));
}

TEST_F(DialogViewTest, AModelessDialogIsDrawnBelowAndDisabledWhileAModalOneIsOpen)
{
    Toolbar toolbar;
    ASSERT_TRUE(ui::openDialog(toolbar));
    Form form;
    uint32_t toolbarButton = 0, toolbarButtonAfter = 0;
    at(2, [&] {
        ui::PixelRect add = rectOf(toolbar, kNew);
        toolbarButton = device->readPixel(int(add.left + 3), int(add.centreY()));
        pushClick(add.centreX(), add.centreY()); // the modal dialog has the input
    });
    at(5, [&] { key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    ui::runDialog(form);
    EXPECT_EQ(toolbar.adds, 0);
    steps.clear();
    at(program.renderTicks + 1, [&] { pushMouse(SDL_MOUSEMOTION, 10, 10); }); // not hovering it
    at(program.renderTicks + 4, [&] {
        ui::PixelRect add = rectOf(toolbar, kNew);
        toolbarButtonAfter = device->readPixel(int(add.left + 3), int(add.centreY()));
        loop->postQuit(0);
    });
    loop->run(program, [&](window::Message& m) { return host->routeInput(m); });
    EXPECT_NE(toolbarButton, testsupport::kProgramBlue);
    EXPECT_NE(toolbarButton, toolbarButtonAfter); // disabled under the modal dialog, enabled after
    ui::closeDialog(toolbar);
}

TEST_F(DialogViewTest, DialogsThatCannotBeDrawnGoToTheFallback)
{
    fallback.push({DialogInput::click(kMusic), DialogInput::click(ui::kIdOk)});
    Form fromWorker;
    auto other = std::async(std::launch::async, [&] { return ui::runDialog(fromWorker); });
    EXPECT_EQ(other.get(), ui::kEndOk);
    EXPECT_TRUE(fromWorker.checked(kMusic));

    deviceShown = nullptr; // between two devices
    Form noDevice;
    EXPECT_EQ(ui::runDialog(noDevice), 0);
    Toolbar toolbar;
    EXPECT_TRUE(ui::openDialog(toolbar)); // the scripted fallback opens anything
    EXPECT_EQ(fallback.openCount(), 1u);
    ui::closeDialog(toolbar);
    EXPECT_EQ(fallback.openCount(), 0u);
    EXPECT_EQ(fallback.count(), 3u);
    EXPECT_EQ(program.renderTicks, 0);
}

} // namespace

namespace {

// The toolbar docked outside the picture: the program keeps the window's right margin free, its
// picture (the back buffer) fills the rest.
struct DockedTest : DialogViewTest {
    void SetUp() override
    {
        DialogViewTest::SetUp();
        if (!host) {
            return;
        }
        toolbar.setPlacement({ui::Placement::Kind::DockRight, 0, 0});
        margin = ui::dockedWidth(toolbar, 800, 600);
        win->setDrawArea({0, 0, 800 - margin, 600});
        deviceShown = nullptr;
        device.reset();
        std::string error;
        device = gfx::Device::create(*context, 800 - margin, 600, &error);
        ASSERT_NE(device, nullptr) << error;
        deviceShown = device.get();
        program.device = device.get();
        gfx::Device::PresentTarget target;
        target.area = {0, 0, 800 - margin, 600};
        target.border = 0xFF202020u;
        target.overlay = [this](int w, int h) {
            host->drawWindowLayer(w, h);
            window = device->readWindowPixels(windowWidth, windowHeight);
        };
        device->setPresentTarget(target);
    }
    // The centre of a toolbar control in window pixels.
    ui::PixelRect onToolbar(int id) { return ui::layoutDialog(toolbar, 800, 600).place(toolbar.control(id)->rect); }
    uint32_t windowAt(int x, int y) const { return window[size_t(y) * size_t(windowWidth) + size_t(x)]; }

    Toolbar toolbar;
    int margin = 0;
    std::vector<uint32_t> window;
    int windowWidth = 0, windowHeight = 0;
};

} // namespace

TEST_F(DockedTest, ADockedDialogStandsInTheMarginBesideThePictureAndTakesItsInput)
{
    // As wide as its units at the window's height allow, over the whole height.
    const ui::DialogLayout layout = ui::layoutDialog(toolbar, 800, 600);
    EXPECT_FLOAT_EQ(layout.unit, std::min(1.5f * 600.0f / 480.0f, 600.0f / 120.0f));
    EXPECT_FLOAT_EQ(layout.window.right, 800.0f);
    EXPECT_FLOAT_EQ(layout.window.top, 0.0f);
    EXPECT_FLOAT_EQ(layout.window.bottom, 600.0f);
    EXPECT_EQ(margin, int(std::ceil(80.0f * layout.unit)));
    // A tall dialog is drawn smaller, so that it fits the height.
    ui::DialogModel tall("Tall", 80, 1200);
    tall.setCaption(false);
    tall.setPlacement({ui::Placement::Kind::DockRight, 0, 0});
    EXPECT_FLOAT_EQ(ui::layoutDialog(tall, 800, 600).unit, 0.5f);
    EXPECT_EQ(ui::dockedWidth(tall, 800, 600), 40);

    ASSERT_TRUE(ui::openDialog(toolbar));
    auto count = [&](MessageType type) {
        return std::count_if(program.other.begin(), program.other.end(),
                             [&](const window::Message& m) { return m.type == type; });
    };
    long programClicks = -1;
    at(2, [&] {
        ui::PixelRect r = onToolbar(kNew);
        pushClick(r.centreX(), r.centreY());
    });
    at(6, [&] {
        programClicks = count(MessageType::LeftDown);
        pushClick(100, 100); // the picture's
    });
    at(9, [&] {
        ui::PixelRect r = onToolbar(kName);
        pushClick(r.centreX(), r.centreY());
    });
    at(12, [&] {
        pushText("5");
        key(SDLK_DELETE, SDL_SCANCODE_DELETE); // the edit's
    });
    at(15, [&] { pushClick(100, 100); }); // takes the keyboard back
    at(18, [&] { loop->postQuit(0); });
    loop->run(program, [&](window::Message& m) { return host->routeInput(m); });

    EXPECT_EQ(toolbar.adds, 1);
    EXPECT_EQ(programClicks, 0) << "the toolbar's click never reached the program";
    EXPECT_EQ(count(MessageType::LeftDown), 2);
    EXPECT_EQ(toolbar.text(kName), "10005");
    EXPECT_EQ(toolbar.left, 1);
    EXPECT_EQ(count(MessageType::KeyDown), 0);

    // Drawn in the margin, the picture beside it untouched.
    ASSERT_EQ(windowWidth, 800);
    EXPECT_EQ(windowAt(100, 300), testsupport::kProgramBlue);
    EXPECT_EQ(windowAt(800 - margin - 1, 300), testsupport::kProgramBlue);
    const uint32_t panel = windowAt(800 - margin / 2, 300); // below the controls
    EXPECT_NE(panel, testsupport::kProgramBlue);
    EXPECT_NE(panel, 0xFF202020u) << "the dialog's ground covers the margin";
    EXPECT_EQ(windowAt(800 - margin / 2, 598), panel) << "down to the bottom";
    ui::PixelRect button = onToolbar(kNew);
    EXPECT_NE(windowAt(int(button.centreX()), int(button.top + 2)), panel) << "the button shows at its place";
    EXPECT_EQ(windowAt(int(button.centreX()), 599 - int(button.top + 2)), panel) << "the right way up";

    ui::closeDialog(toolbar);
    EXPECT_FALSE(host->dockedShown());
    EXPECT_FALSE(host->routeInput(window::Message::of(MessageType::LeftDown)));
}
