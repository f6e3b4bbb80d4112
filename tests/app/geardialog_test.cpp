// The gear dialog: what it shows of a bike, what OK stores and Cancel leaves, run by a script and
// on a headless screen through the generic view.

#include "app/dialogs/geardialog.h"

#include "platform/ini/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/imgui/dialogview.h"
#include "ride/bike.h"
#include "support/screen.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;
using ui::DialogInput;

namespace {

// Runs GearDialog against a real Bike, then compares three places: the dialog's text, the Bike's
// getters and the ini files in a temporary directory. The first tests drive the dialog directly
// through start, type and click; the next two let Bike::EditGears open it through an installed
// runner, with a script giving the input. The last test sends mouse and key events to the drawn
// dialog. Runner and dialog service are shared by the whole program, so each test that sets one
// puts it back before its own objects go.
struct GearDialogTest : ::testing::Test {
    testsupport::TempDir dir;
    platform::sys::FakeClock clock{5000};
    // Declared after the clock it refers to, so it is destroyed first.
    platform::sys::ScopedClock scoped{clock};

    std::string iniValue(const char* file, const char* section, const char* key)
    {
        // The fallback tells an absent key from one stored as empty or "0".
        return platform::ini::readString(dir.file(file), section, key, "<missing>");
    }
};

TEST_F(GearDialogTest, ItShowsTheBikeAndStoresTheValidNumbers)
{
    Bike bike(0);
    GearDialog m(bike);
    m.start();
    EXPECT_EQ(m.title(), "Gear Definitions");
    // Front teeth start at control 450 and rear teeth at 453, while the ini keys count from 1:
    // control 455 is rear entry 2, key "3".
    EXPECT_EQ(m.text(450), "28");
    EXPECT_EQ(m.text(452), "56");
    EXPECT_EQ(m.text(453), "23");
    EXPECT_EQ(m.text(462), "11");
    EXPECT_EQ(m.text(GearDialog::IDC_TIRE_DIAMETER), "27.00");
    EXPECT_EQ(m.text(GearDialog::IDC_SPROCKET), "62");
    EXPECT_FALSE(m.checked(GearDialog::IDC_USE_DEFAULT));
    EXPECT_TRUE(m.enabled(455));
    m.click(GearDialog::IDC_USE_DEFAULT);
    EXPECT_FALSE(m.enabled(450));
    EXPECT_FALSE(m.enabled(462));
    EXPECT_TRUE(m.enabled(GearDialog::IDC_TIRE_DIAMETER));
    EXPECT_TRUE(m.enabled(GearDialog::IDC_SPROCKET));
    EXPECT_FALSE(m.type(453, "30")); // a disabled box takes nothing
    m.click(GearDialog::IDC_USE_DEFAULT);
    EXPECT_TRUE(m.enabled(450));

    // Zero is valid for a gear slot but not for the sprocket below, which keeps its 62.
    m.type(451, "0");   // empties the slot
    m.type(453, "25");
    m.type(454, "abc"); // not a number: kept
    m.type(455, "-5");  // refused: kept
    m.type(GearDialog::IDC_TIRE_DIAMETER, "26.5");
    m.type(GearDialog::IDC_SPROCKET, "0"); // refused
    ASSERT_TRUE(m.click(ui::kIdOk));
    EXPECT_EQ(m.result(), 1);
    bike.SaveSettings();
    EXPECT_EQ(bike.GetTireDiameter(), 26.5);
    EXPECT_EQ(bike.GetFrontTeeth(), 62);
    EXPECT_EQ(iniValue("bike.ini", "Virtual Front Teeth", "2"), "0");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Rear Teeth", "1"), "25");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Rear Teeth", "2"), "21");
    EXPECT_EQ(iniValue("bike.ini", "Virtual Rear Teeth", "3"), "19");
    EXPECT_EQ(iniValue("bike.ini", "options", "tire diameter"), "26.500000");
}

TEST_F(GearDialogTest, ARefusedTyreDiameterKeepsTheOldOne)
{
    Bike bike(0);
    GearDialog m(bike);
    // "nan" and "inf" do read as numbers, so parsing alone does not refuse them. The same dialog
    // is started afresh for each text.
    for (const char* text : {"0", "-3", "x", "", "nan", "inf"}) {
        m.start();
        m.type(GearDialog::IDC_TIRE_DIAMETER, text);
        m.click(ui::kIdOk);
        EXPECT_EQ(bike.GetTireDiameter(), 27) << '"' << text << '"';
    }
    // Read as "%lf" reads it, from the first 31 characters.
    const struct {
        std::string text;
        double tire;
    } read[] = {{" 26.5in", 26.5}, {std::string(30, ' ') + "7", 7}, {std::string(31, ' ') + "9", 7}};
    // The order of the cases matters. After 30 spaces the 7 is the 31st character and is read;
    // after 31 spaces the 9 is the 32nd and is cut off, leaving only blanks, so the 7 from the
    // case before stays.
    for (const auto& c : read) {
        m.start();
        m.type(GearDialog::IDC_TIRE_DIAMETER, c.text);
        m.click(ui::kIdOk);
        EXPECT_EQ(bike.GetTireDiameter(), c.tire) << '"' << c.text << '"';
    }
}

TEST_F(GearDialogTest, CancelChangesNothing)
{
    // The 30 must be typed before the click, because "Use Default" disables box 450 and a disabled
    // box refuses text. The tyre diameter stays enabled either way.
    ui::ScriptedDialogs dialogs{{DialogInput::type(450, "30"), DialogInput::click(GearDialog::IDC_USE_DEFAULT),
                                 DialogInput::type(GearDialog::IDC_TIRE_DIAMETER, "20"),
                                 DialogInput::click(ui::kIdCancel)}};
    dialogs.install();
    Bike::SetGearDialogRunner(runGearDialog);
    {
        // The bike lives in its own scope so that it is gone before the ini file is read.
        Bike bike(0);
        EXPECT_EQ(bike.EditGears(nullptr, nullptr), 0);
        EXPECT_FALSE(bike.DialogAccepted());
        EXPECT_EQ(bike.GetFrontTeethEntry(0), 28);
        EXPECT_FALSE(bike.UsesDefaultGears());
        EXPECT_EQ(bike.GetTireDiameter(), 27);
    }
    Bike::SetGearDialogRunner(nullptr);
    // Asserted, since the next line indexes the first dialog shown.
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_TRUE(dialogs.shown()[0].refused.empty());
    EXPECT_EQ(iniValue("bike.ini", "Virtual Front Teeth", "1"), "28");
}

TEST_F(GearDialogTest, AStaleBikeDoesNotOverwriteFrontTeethSavedMeanwhile)
{
    ui::ScriptedDialogs dialogs{{DialogInput::type(GearDialog::IDC_SPROCKET, "52"), DialogInput::click(ui::kIdOk)}};
    dialogs.install();
    Bike::SetGearDialogRunner(runGearDialog);
    // Made before the edit, so it still holds the old front teeth when the other copy saves 52.
    auto trainer = std::make_unique<Bike>(1); // lives for the whole program
    {
        Bike options(1); // the Options dialog's copy
        EXPECT_EQ(options.EditGears(nullptr, nullptr), 1);
        EXPECT_TRUE(options.DialogAccepted());
        options.SaveSettings();
    }
    Bike::SetGearDialogRunner(nullptr);
    EXPECT_EQ(iniValue("bike1.ini", "options", "front teeth"), "52");
    // Destroying the stale bike is the step under test: the value read before and after it must be
    // the same 52.
    trainer.reset();
    EXPECT_EQ(iniValue("bike1.ini", "options", "front teeth"), "52");
}

// ---------------------------------------------------------------------------------------------
// On the screen

struct GearDialogScreenTest : testsupport::ScreenTest {
    testsupport::TempDir dir;
};

TEST_F(GearDialogScreenTest, TheGearDialogTakesClicksAndTypingThroughTheGenericView)
{
    ui::ImGuiDialogs dialogs(*host, nullptr);
    ui::DialogService* previous = ui::setDialogService(&dialogs);
    Bike bike(0);
    GearDialog dialog(bike);
    // Laid out for the device's size, so the centres computed from it can serve as click
    // positions.
    const ui::DialogLayout layout = ui::layoutDialog(dialog, device->width(), device->height());
    auto centre = [&](int id) {
        ui::PixelRect r = layout.place(dialog.control(id)->rect);
        return std::make_pair(r.centreX(), r.centreY());
    };
    bool teethDisabledOnScreen = false;
    uint32_t teethBefore = 0;
    program.onRenderTick = [&] {
        auto [x, y] = centre(GearDialog::IDC_USE_DEFAULT);
        auto [tx, ty] = centre(GearDialog::IDC_TIRE_DIAMETER);
        auto [ox, oy] = centre(ui::kIdOk);
        ui::PixelRect tooth = layout.place(dialog.control(455)->rect);
        // Input is spread over render ticks so that one step can take effect before the next
        // relies on it.
        switch (program.renderTicks) {
        case 2:
            // Only a change of this pixel is checked later, so the test depends on no particular
            // colour.
            teethBefore = device->readPixel(int(tooth.left + 3), int(tooth.centreY()));
            pushClick(x, y);
            break;
        case 5:
            // Greyed now that "Use Default" is checked.
            teethDisabledOnScreen = device->readPixel(int(tooth.left + 3), int(tooth.centreY())) != teethBefore;
            pushClick(tooth.centreX(), tooth.centreY()); // disabled: takes nothing
            break;
        case 8: pushClick(tx, ty); break;
        case 10:
            // Ctrl+A selects the old "27.00", so the typed text replaces it. Both keys are let go
            // before the text arrives, as ImGui ignores characters while Ctrl is held.
            pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL);
            pushKey(SDLK_a, SDL_SCANCODE_A);
            break;
        case 11:
            pushKey(SDLK_a, SDL_SCANCODE_A, false);
            pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
            break;
        case 12: pushText("26.5"); break;
        case 14: pushClick(ox, oy); break;
        default: break;
        }
    };
    // Blocks while the render ticks above feed the input, and returns 1 once OK is clicked at tick
    // 14.
    EXPECT_EQ(ui::runDialog(dialog), 1);
    // Must come before the local dialogs object is destroyed, or the service would point at a dead
    // object.
    ui::setDialogService(previous);

    EXPECT_TRUE(teethDisabledOnScreen);
    EXPECT_TRUE(dialog.checked(GearDialog::IDC_USE_DEFAULT));
    EXPECT_FALSE(dialog.enabled(455));
    EXPECT_EQ(dialog.text(GearDialog::IDC_TIRE_DIAMETER), "26.5");
    EXPECT_TRUE(bike.UsesDefaultGears());
    EXPECT_EQ(bike.GetTireDiameter(), 26.5);
    // Entry 2 is box 455, which was clicked while disabled.
    EXPECT_EQ(bike.GetRearTeethEntry(2), 19);
}

} // namespace
