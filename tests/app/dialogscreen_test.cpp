// The toolkit's windows and the rider dialog drawn by the generic view on a headless screen: the
// colours a user sees (the status line, the swatches, the rider's colour) read back by what they
// mean, and clicks placed from the models' rectangles.

#include "app/dialogs/dialogrider.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/modaldialog.h"
#include "foundation/statusdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/imgui/dialogview.h"
#include "support/screen.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace ui = platform::ui;

namespace {

// Within a few steps per channel: blending and filtering may round.
bool near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

struct DialogScreenTest : testsupport::ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (!host) {
            return;
        }
        dialogs = std::make_unique<ui::ImGuiDialogs>(*host, nullptr);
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
    ui::PixelRect rectOf(const ui::DialogModel& model, const ui::DialogRect& rect)
    {
        return ui::layoutDialog(model, device->width(), device->height()).place(rect);
    }
    ui::PixelRect rectOf(const ui::DialogModel& model, int id) { return rectOf(model, model.control(id)->rect); }
    void click(const ui::PixelRect& r) { pushClick(r.centreX(), r.centreY()); }
    uint32_t pixelAt(const ui::PixelRect& r) { return device->readPixel(int(r.centreX()), int(r.centreY())); }

    std::map<int, std::function<void()>> steps;
    std::unique_ptr<ui::ImGuiDialogs> dialogs;
    ui::DialogService* previous = nullptr;
};

TEST_F(DialogScreenTest, TheStatusWindowShowsItsGreenLineOnDarkRedWhileTheWorkLasts)
{
    statusDlg status("Status", 0.2f, 0.1f);
    status.setText("checking com3");
    const ui::PixelRect client = ui::layoutDialog(status, device->width(), device->height()).client();
    uint32_t background = 0;
    bool green = false;
    at(3, [&] {
        background = device->readPixel(int(client.right) - 3, int(client.bottom) - 3);
        for (int y = int(client.top); y < int(client.bottom) && !green; ++y) {
            for (int x = int(client.left); x < int(client.centreX()) && !green; ++x) {
                uint32_t p = device->readPixel(x, y);
                green = ((p >> 8) & 0xFF) > 160 && ((p >> 16) & 0xFF) < 100;
            }
        }
    });
    int frames = 0;
    EXPECT_TRUE(status.showWhile([&] { return ++frames < 6; }));
    EXPECT_EQ(frames, 6);
    EXPECT_TRUE(near(background, 0xFF500000u)) << std::hex << background;
    EXPECT_TRUE(green) << "the line is drawn in green";
}

TEST_F(DialogScreenTest, TheColourSelectorPaintsItsSwatchesAndTakesAClick)
{
    const std::vector<ColorEntry> colours = {{0.1f, 0.1f, 0.3f, 0.08f, 0x0000FF},
                                             {0.1f, 0.2f, 0.3f, 0.08f, 0x00FF00},
                                             {0.1f, 0.3f, 0.3f, 0.08f, 0xFF0000}};
    // A twin of the selector's window: 240 x 400 pixels of the 640x480 screen, centred.
    ui::DialogModel twin("twin", 160, 255);
    const ui::DialogRect swatches[3] = {{80, 26, 32, 20}, {80, 51, 32, 20}, {80, 77, 32, 20}};
    uint32_t painted[3] = {};
    at(3, [&] {
        for (int i = 0; i < 3; ++i) {
            painted[i] = pixelAt(rectOf(twin, swatches[i]));
        }
    });
    at(4, [&] { click(rectOf(twin, {16, 77, 44, 20})); });      // the radio of the third colour
    at(8, [&] { click(rectOf(twin, {16, 115, 40, 26})); });     // OK
    colorSelector chooser(colours, 0, "Pick", 240, 400);
    EXPECT_EQ(chooser.selected(), 2);
    EXPECT_FALSE(chooser.cancelled());
    EXPECT_TRUE(near(painted[0], 0xFFFF0000u)) << std::hex << painted[0];
    EXPECT_TRUE(near(painted[1], 0xFF00FF00u)) << std::hex << painted[1];
    EXPECT_TRUE(near(painted[2], 0xFF0000FFu)) << std::hex << painted[2];
}

TEST_F(DialogScreenTest, TheRiderDialogShowsTheColourItsHueSliderChooses)
{
    testsupport::TempDir dir;
    setProgramFolders();
    dir.write("Data/Prefs.ini", "");
    RiderData rider;
    rider.SetName("Ann");
    rider.SetColor(0xFF00FF00u);
    const uint32_t tones[6] = {};
    DialogRider dialog(rider, true, tones, 6);
    const ui::PixelRect preview = rectOf(dialog, DialogRider::IDC_PREVIEW);
    const ui::PixelRect hue = rectOf(dialog, DialogRider::IDC_HUE);
    uint32_t before = 0, after = 0;
    at(3, [&] { before = pixelAt(preview); });
    // A tenth of the way down the slider.
    at(4, [&] { pushClick(hue.centreX(), hue.top + hue.height() * 0.1f); });
    at(8, [&] { after = pixelAt(preview); });
    at(9, [&] { click(rectOf(dialog, ui::kIdOk)); });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(near(before, 0xFF00FF00u)) << std::hex << before;
    // Near the top of the slider's track (its grab keeps off the ends): between blue and red,
    // red full, green none, blue falling as the hue nears 6.
    const float chosen = dialog.Colour().Hue();
    EXPECT_GT(chosen, 5.3f);
    EXPECT_LT(chosen, 5.9f);
    EXPECT_EQ((after >> 16) & 0xFF, 255u) << std::hex << after;
    EXPECT_EQ((after >> 8) & 0xFF, 0u) << std::hex << after;
    EXPECT_NEAR(int(after & 0xFF), int(255.0f * (6.0f - chosen) + 0.5f), 2) << std::hex << after;
    EXPECT_EQ(dialog.m_Data.GetColor() & 0x00FFFF00u, after & 0x00FFFF00u);
}

TEST_F(DialogScreenTest, TheFileBoxTakesTheFileClickedInItsList)
{
    testsupport::TempDir dir;
    dir.write("Courses/alps.crs", "x");
    dir.write("Courses/flat.crs", "x");
    ui::FileRequest request;
    request.filter = "Course File^*.crs^";
    request.folder = "Courses";
    request.fileMustExist = true;
    ui::FileChooser box(request);
    const ui::PixelRect list = rectOf(box, ui::FileChooser::IDC_LIST);
    // The second row of the list (rows a font's height apart, from the list's inner top).
    const ui::DialogLayout layout = ui::layoutDialog(box, device->width(), device->height());
    at(3, [&] { pushClick(list.left + 20, list.top + layout.fontPixels() * 1.5f + 4); });
    at(7, [&] { click(rectOf(box, ui::kIdOk)); });
    EXPECT_EQ(ui::runDialog(box), ui::kEndOk);
    EXPECT_EQ(box.path(), dir.file("Courses/flat.crs"));
    EXPECT_EQ(box.text(ui::FileChooser::IDC_NAME), "flat.crs");
}

} // namespace
