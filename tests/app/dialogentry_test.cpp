// Every dialog opened in the running program through its own dialog service (until the editor's
// toolbar opens them): the program's window headless, its frames going on, the user's clicks,
// keys and typing played in 640x480 units by the program's input playback, each dialog closing
// with the answer the input asks for. The program runs on the real clock here, as it does for the
// user: the playback's times are the program's timer.

#include "app/appfolder.h"
#include "app/dialogs/dialognames.h"
#include "app/dialogs/dialogrider.h"
#include "app/dialogs/dlgdisplayoptions.h"
#include "app/dialogs/dlgfilelist.h"
#include "app/dialogs/geardialog.h"
#include "app/dialogs/reportsetup.h"
#include "app/pelora.h"
#include "app/peloraapp.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/modaldialog.h"
#include "foundation/statusdlg.h"
#include "platform/ini/profile.h"
#include "platform/ui/colourpicker.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/imgui/imguihost.h"
#include "platform/ui/messagebox.h"
#include "ride/bike.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui = platform::ui;

namespace {

constexpr uint32_t kTones[6] = {0x00C0D0F0, 0x00A0B0E0, 0x008090C0, 0x006070A0, 0x00405080, 0x00203040};

struct DialogEntryTest : apptest::AppInFolder {
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppInFolder::SetUp());
        dir.write("Courses/alps.3dc", "x");
        start();
        // No ergometer here: the trainers are held, as while the Options dialog is open.
        app->Trainers().HoldTrainers(true);
        app->Scheduler().start();
    }

    int width() { return app->GetDevice()->width(); }
    int height() { return app->GetDevice()->height(); }
    // A point of the back buffer in the playback's 640x480 units.
    std::string at(float x, float y)
    {
        return std::to_string(int(x * 640.0f / float(width()))) + " " + std::to_string(int(y * 480.0f / float(height())));
    }
    std::string click(const ui::DialogModel& model, const ui::DialogRect& rect)
    {
        ui::PixelRect r = ui::layoutDialog(model, width(), height()).place(rect);
        return "click " + at(r.centreX(), r.centreY());
    }
    std::string click(const ui::DialogModel& model, int id) { return click(model, model.control(id)->rect); }
    std::string closeBox(const ui::DialogModel& model)
    {
        ui::DialogLayout layout = ui::layoutDialog(model, width(), height());
        return "click " + at(layout.window.right - layout.caption / 2, layout.window.top + layout.caption / 2);
    }
    // Plays the steps, one every 150 ms from 250 ms on, while `run` shows a dialog in the window.
    void play(const std::vector<std::string>& steps)
    {
        std::string script;
        uint32_t t = app->TimerCount() + 250;
        for (const std::string& step : steps) {
            script += std::to_string(t) + " " + step + "\n";
            t += 150;
        }
        std::string error;
        ASSERT_TRUE(app->StartPlayback(dir.write("steps.txt", script), &error)) << error;
    }
};

TEST_F(DialogEntryTest, EveryDialogOpensInTheProgramsWindowAndAnswersItsInput)
{
    ASSERT_NE(app->GetDevice(), nullptr);
    const uint64_t framesBefore = app->GetUiHost()->framesDrawn();

    // Options: the music switched on, OK.
    {
        DlgDisplayOptions options(kTones, 6);
        options.m_Data = app->Prefs();
        play({click(options, DlgDisplayOptions::IDC_MUSIC), click(options, ui::kIdOk)});
        EXPECT_EQ(options.DoModal(), 1);
        EXPECT_NE(options.m_Data.Music, app->Prefs().Music);
    }
    // A new rider named by typing.
    {
        DialogRider rider(RiderData(), false, kTones, 6);
        play({click(rider, DialogRider::IDC_NAME), "type Zed", click(rider, ui::kIdOk)});
        EXPECT_EQ(rider.DoModal(), 1);
        EXPECT_STREQ(rider.m_Data.GetName(), "Zed");
        EXPECT_EQ(platform::ini::readString(g_prefsPath, "R:Zed", "Gear", "<missing>"), "on");
    }
    // Names, about.
    {
        DialogNames names(2, "Ann", "Bob");
        play({click(names, ui::kIdOk)});
        EXPECT_EQ(ui::runDialog(names), 1);
        DialogAbout about(g_versionText);
        play({"key Enter"});
        EXPECT_EQ(ui::runDialog(about), 1);
    }
    // The load list: reports chosen, then cancelled.
    {
        DlgFileList load;
        play({click(load, DlgFileList::IDC_REPORT), click(load, ui::kIdCancel)});
        EXPECT_EQ(load.DoModal(), 0);
        EXPECT_EQ(load.GetType(), DlgFileList::TYPE_REPORT);
    }
    // The save list: a name typed and Enter.
    {
        _Course course;
        DlgFileListSave save("Save File", course);
        play({click(save, DlgFileListSave::IDC_NAME), "type mine", "key Enter"});
        EXPECT_EQ(save.DoModal(), 1);
        EXPECT_STREQ(save.GetFileName(), "mine.3dc");
    }
    // The report set-up cancelled, the gear dialog switched to the default gears.
    {
        ReportSetup setup;
        play({click(setup, ui::kIdCancel)});
        EXPECT_EQ(ui::runDialog(setup), ui::kIdCancel);
        Bike bike(1);
        GearDialog gears(bike);
        play({click(gears, GearDialog::IDC_USE_DEFAULT), click(gears, ui::kIdOk)});
        EXPECT_EQ(ui::runDialog(gears), 1);
        EXPECT_TRUE(bike.UsesDefaultGears());
    }
    // The file box: a name typed and OK; the colour box's OK.
    {
        ui::FileRequest request;
        request.filter = "Course^*.3dc^";
        request.folder = "Courses";
        request.defaultExtension = "3dc";
        ui::FileChooser chooser(request);
        play({click(chooser, ui::FileChooser::IDC_NAME), "type alps", click(chooser, ui::kIdOk)});
        EXPECT_EQ(ui::runDialog(chooser), 1);
        EXPECT_EQ(chooser.path(), dir.file("Courses/alps.3dc"));
        ui::ColourPicker picker(0xFF123456u);
        play({click(picker, ui::kIdOk)});
        EXPECT_EQ(ui::runDialog(picker), 1);
        EXPECT_EQ(picker.colour(), 0xFF123456u);
    }
    // The toolkit's windows: a colour chosen and the close box; the list closed; the status window
    // up while the work lasts.
    {
        ui::DialogModel twin("twin", 160, 255); // the colour selector's window, 240 x 400
        twin.setCloseBox(true);
        play({click(twin, {16, 51, 48, 20}), closeBox(twin)});
        colorSelector chooser({{0.1f, 0.1f, 0.3f, 0.08f, 0x0000FF}, {0.1f, 0.2f, 0.3f, 0.08f, 0x00FF00}}, 0, "Pick", 240,
                              400);
        EXPECT_EQ(chooser.selected(), 1);
        EXPECT_TRUE(chooser.cancelled());

        ui::DialogModel listTwin("twin", 133, 121); // 200 x 200
        listTwin.setCloseBox(true);
        play({closeBox(listTwin)});
        modalListBox results("Results", {"COM1 Exists"}, 200, 200);
        EXPECT_TRUE(results.finished());

        // The program's own ticks go on under a dialog.
        statusDlg status("Status", 0.2f, 0.1f);
        const uint64_t before = app->GetUiHost()->framesDrawn();
        const uint32_t stateTick = app->Services().clock.m_FrameTime;
        EXPECT_TRUE(status.showWhile([&] { return app->GetUiHost()->framesDrawn() < before + 5; }));
        EXPECT_NE(app->Services().clock.m_FrameTime, stateTick);
    }
    EXPECT_GT(app->GetUiHost()->framesDrawn(), framesBefore);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(app->Quitting());
}

} // namespace
