// The course editor driven through its toolbar's model: every command against the one course of a
// real application (headless, on a fake clock), its files, the boxes and dialogs it opens
// (scripted), the race it starts, the keys and keypad it answers, and what it does on entering and
// leaving.

#include "app/dialogs/dlgdisplayoptions.h"
#include "app/dialogs/dlgfilelist.h"
#include "app/editortoolbar.h"
#include "app/pacourse.h"
#include "app/appfolder.h"
#include "app/autodetect.h"
#include "app/paeditor.h"
#include "app/pelora.h"
#include "app/peloraapp.h"
#include "course/_course.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "mediagen/media/media.h"
#include "platform/serial/pty.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"
#include "platform/window/keys.h"
#include "platform/window/messageloop.h"
#include "ride/decoder.h"
#include "ride/kadrixbase.h"
#include "course/perffiles.h"
#include "scene/hqfont.h"
#include "scene/scenecontext.h"
#include "scene/solidbackdrop.h"
#include "support/media.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::window::Message;
using platform::window::MessageType;
namespace ui = platform::ui;
namespace vk = platform::window::vk;
using Id = EditorToolbar::ControlId;
using ui::DialogInput;

namespace {

// The application in a folder of its own, its ports leading nowhere and the search for the
// ergometer off.
struct EditorTest : apptest::AppInFolder {
    platform::sys::FakeClock clock{10000};
    platform::sys::ScopedClock installed{clock};
    ui::ScriptedDialogs dialogs;
    PAEditor* editor = nullptr;
    std::vector<std::string> viewed;       // what F7 showed
    std::vector<bool> viewedExisted;       // whether that file was there while it was shown
    std::vector<std::string> opened;       // what the desktop opener was given

    EditorTest() { linkOptions = "autodetect=false\n"; }

    // The application with these lines in section Display of the preferences (no trainers:
    // both slots on one port), the editor current and entered.
    void start(const std::string& display = "")
    {
        const std::string ports = display.find("port_0") == std::string::npos ? "port_0=1\nport_1=1\n" : "";
        dir.write("Data/Prefs.ini", "[Display]\n" + ports + display);
        AppInFolder::start();
        ui::setDialogService(&dialogs);
        app->Scheduler().start();
        editor = app->GetEditor();
        ASSERT_NE(editor, nullptr);
        editor->m_ShowViewer = [this](const std::string& path) {
            viewed.push_back(path);
            viewedExisted.push_back(platform::sys::fileExists(path));
            return true;
        };
        editor->m_OpenDocument = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        dialogs.push({}); // the toolbar opens with nothing played on it
        app->SetState(editor);
        run(100);
        ASSERT_TRUE(editor->ToolbarShown());
    }
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms && !app->Loop().quitRequested(); ++i) {
            clock.advance(1);
            app->ProcessMessages();
        }
    }
    EditorToolbar& toolbar() { return editor->Toolbar(); }
    _Course& course() { return *app->Services().course.course; }
    std::string courseFile() { return app->Services().course.m_CourseFile; }
    void click(int id) { EXPECT_TRUE(toolbar().click(id)) << id; }
    void clicks(int id, int times)
    {
        for (int i = 0; i < times; ++i) {
            click(id);
        }
    }
    std::string paLog()
    {
        app->Log().flush();
        return dir.read("pa.log");
    }
    int racesStarted()
    {
        const std::string log = paLog();
        int n = 0;
        for (size_t at = log.find("start race"); at != std::string::npos; at = log.find("start race", at + 1)) {
            ++n;
        }
        return n;
    }
    // The U-turn loop of the course tests, built with the toolbar: it can be closed.
    void buildLoop()
    {
        click(Id::IDC_LEG_STRAIGHT);
        clicks(Id::IDC_LEG_RIGHT, 8);
        clicks(Id::IDC_LEG_STRAIGHT, 2);
        clicks(Id::IDC_LEG_RIGHT, 8);
    }
    // A finished course of three straights saved as Courses/<name>.
    void saveCourse(const std::string& name)
    {
        _Course made;
        made.Tidy();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(made.AddLeg(0));
        }
        ASSERT_TRUE(made.AddFinish());
        ASSERT_TRUE(platform::sys::makeDirectory(dir.file("Courses")));
        ASSERT_TRUE(made.Save(dir.file("Courses/" + name).c_str(), -1));
    }
};

// ---------------------------------------------------------------------------------------------
// Building by hand

TEST_F(EditorTest, TheLegButtonsAddCurvesAndStraightsAndUndoTakesThemBack)
{
    start();
    EXPECT_FALSE(toolbar().enabled(Id::IDC_UNDO)) << "nothing to undo on the lead-in";
    EXPECT_FALSE(toolbar().enabled(Id::IDC_ANGLE)) << "the start block does not bend";
    EXPECT_FALSE(toolbar().enabled(Id::IDC_LENGTH));
    EXPECT_FALSE(editor->Modified());
    const int before = course().LegCount();
    click(Id::IDC_LEG_LEFT);
    EXPECT_FLOAT_EQ(course().LastLeg()->m_Bend, -22.5f); // degrees
    EXPECT_EQ(toolbar().text(Id::IDC_ANGLE_LABEL), "Angle: -22.5\u00B0");
    EXPECT_EQ(toolbar().value(Id::IDC_ANGLE), -225);
    click(Id::IDC_LEG_STRAIGHT);
    EXPECT_EQ(course().LastLeg()->m_Bend, 0.0f);
    EXPECT_EQ(toolbar().number(Id::IDC_LENGTH), 50);
    click(Id::IDC_LEG_RIGHT);
    EXPECT_GT(course().LastLeg()->m_Bend, 0.0f);
    EXPECT_EQ(course().LegCount(), before + 3);
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(toolbar().enabled(Id::IDC_UNDO));

    click(Id::IDC_UNDO);
    EXPECT_EQ(course().LegCount(), before + 2);
    EXPECT_EQ(course().LastLeg()->m_Bend, 0.0f);
    // Delete reaches the toolbar as the accelerator's command.
    app->Loop().post(Message::keyDown(vk::Delete));
    run(50);
    EXPECT_EQ(course().LegCount(), before + 1);
}

TEST_F(EditorTest, TheLastLegsAngleLengthGradeAndWindFollowTheirControls)
{
    start();
    click(Id::IDC_LEG_RIGHT); // 25 m turning 22.5 degrees
    click(Id::IDC_ANGLE_UP);
    EXPECT_NEAR(course().LastLeg()->m_Bend, 23.0f, 1e-4f);
    EXPECT_EQ(toolbar().text(Id::IDC_ANGLE_LABEL), "Angle: 23.0\u00B0");
    click(Id::IDC_ANGLE_DOWN);
    click(Id::IDC_ANGLE_DOWN);
    EXPECT_EQ(toolbar().value(Id::IDC_ANGLE), 210);
    EXPECT_TRUE(toolbar().slide(Id::IDC_ANGLE, 305));
    EXPECT_NEAR(course().LastLeg()->m_Bend, 30.5f, 1e-4f);

    click(Id::IDC_LEG_STRAIGHT);
    clicks(Id::IDC_GRADE_UP, 3);
    EXPECT_NEAR(course().LastLeg()->m_Grade, 0.003f, 1e-6f);
    EXPECT_EQ(toolbar().text(Id::IDC_GRADE_LABEL), "Grade: 0.3%");
    EXPECT_TRUE(toolbar().slide(Id::IDC_GRADE, -250));
    EXPECT_NEAR(course().LastLeg()->m_Grade, -0.25f, 1e-6f);

    clicks(Id::IDC_WIND_UP, 2);
    EXPECT_NEAR(course().LastLeg()->m_Wind, 2.0f, 1e-5f);
    EXPECT_EQ(toolbar().text(Id::IDC_WIND_LABEL), "Wind: 2 KPH");
    click(Id::IDC_LEG_STRAIGHT); // the new leg takes the wind
    EXPECT_TRUE(toolbar().slide(Id::IDC_WIND, -7));
    EXPECT_EQ(toolbar().text(Id::IDC_WIND_LABEL), "Wind: -7 KPH");
    // The wind slider follows the leg: after the undo it shows the earlier leg's wind.
    click(Id::IDC_UNDO);
    EXPECT_EQ(toolbar().value(Id::IDC_WIND), 2);
    EXPECT_EQ(toolbar().text(Id::IDC_WIND_LABEL), "Wind: 2 KPH");
}

TEST_F(EditorTest, TheLengthBoxIsHeldToTheLegsRange)
{
    start();
    click(Id::IDC_LEG_STRAIGHT);
    const LegEditInfo& info = course().GetLastLegInfo(true);
    const float minimum = info.minLength, maximum = info.maxLength;
    ASSERT_EQ(minimum, 5.0f);
    ASSERT_EQ(maximum, 1000.0f);
    struct Case {
        const char* typed;
        float length;
    };
    for (const Case& c : {Case{"120", 120.0f}, Case{"2", 5.0f}, Case{"5", 5.0f}, Case{"1000", 1000.0f},
                          Case{"99999", 1000.0f}, Case{"", 5.0f}}) {
        EXPECT_TRUE(toolbar().type(Id::IDC_LENGTH, c.typed));
        EXPECT_FLOAT_EQ(course().LastLeg()->m_Length, c.length) << c.typed;
        // While typing the box keeps what was typed; leaving it shows the length taken.
        EXPECT_EQ(toolbar().text(Id::IDC_LENGTH), c.typed);
        EXPECT_TRUE(toolbar().leave(Id::IDC_LENGTH));
        EXPECT_EQ(toolbar().number(Id::IDC_LENGTH), int(c.length)) << c.typed;
    }
}

TEST_F(EditorTest, TheLengthArrowsRepeatFasterTheLongerTheyAreHeld)
{
    start();
    click(Id::IDC_LEG_STRAIGHT); // 50 m
    // A press shorter than a tenth of a second changes nothing.
    EXPECT_TRUE(toolbar().press(Id::IDC_LENGTH_UP));
    run(60);
    EXPECT_TRUE(toolbar().release(Id::IDC_LENGTH_UP));
    run(50);
    EXPECT_FLOAT_EQ(course().LastLeg()->m_Length, 50.0f);

    EXPECT_TRUE(toolbar().press(Id::IDC_LENGTH_UP));
    run(2000);
    // 10 in the first second, 20 in the second, from the length at the first repeat.
    const float held = course().LastLeg()->m_Length;
    EXPECT_NEAR(held, 80.0f, 2.0f);
    EXPECT_TRUE(toolbar().release(Id::IDC_LENGTH_UP));
    run(100);
    EXPECT_FLOAT_EQ(course().LastLeg()->m_Length, held) << "let go, the length stays";
    EXPECT_EQ(toolbar().number(Id::IDC_LENGTH), int(held));

    // Held long enough, the decreasing arrow stops at the leg's minimum.
    EXPECT_TRUE(toolbar().press(Id::IDC_LENGTH_DOWN));
    run(4000);
    EXPECT_FLOAT_EQ(course().LastLeg()->m_Length, 5.0f);
    EXPECT_TRUE(toolbar().release(Id::IDC_LENGTH_DOWN));
}

TEST(EditorRepeat, TheAmountGrowsByTheRateOfEachSecondHeld)
{
    struct Case {
        uint32_t heldMs;
        float amount;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{500, 5.0f}, Case{1000, 10.0f}, Case{1500, 20.0f}, Case{2000, 30.0f},
                          Case{3000, 80.0f}, Case{4000, 180.0f}, Case{5000, 380.0f}, Case{6000, 780.0f},
                          Case{7500, 1380.0f}}) {
        EXPECT_NEAR(PAEditor::RepeatAmount(100000, 100000 + c.heldMs), c.amount, 1e-3f) << c.heldMs;
    }
    EXPECT_EQ(PAEditor::RepeatAmount(0, 5000), 0.0f) << "a press time of 0 is no press";
    // Across the clock's wrap.
    EXPECT_NEAR(PAEditor::RepeatAmount(0xFFFFFE0Cu, 500), 10.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Random road

TEST_F(EditorTest, TheSectionLengthStaysBetween100And10000)
{
    start();
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 1000) << "no stored length: 1000 m";
    EXPECT_TRUE(toolbar().type(Id::IDC_SECTION, "50"));
    click(Id::IDC_SECTION_UP);
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 100);
    click(Id::IDC_SECTION_DOWN);
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 100);
    EXPECT_TRUE(toolbar().type(Id::IDC_SECTION, "9999"));
    clicks(Id::IDC_SECTION_UP, 2);
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 10000);
    // Held, the arrow repeats and stops at the end of the range.
    EXPECT_TRUE(toolbar().type(Id::IDC_SECTION, "9500"));
    EXPECT_TRUE(toolbar().press(Id::IDC_SECTION_UP));
    run(6000);
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 10000);
    EXPECT_TRUE(toolbar().release(Id::IDC_SECTION_UP));
    run(100);
    EXPECT_TRUE(toolbar().press(Id::IDC_SECTION_DOWN));
    run(1000);
    EXPECT_NEAR(double(toolbar().number(Id::IDC_SECTION).value_or(0)), 9990.0, 1.0);
    EXPECT_TRUE(toolbar().release(Id::IDC_SECTION_DOWN));
}

TEST_F(EditorTest, AddSectionBuildsRandomRoadOfTheSectionLength)
{
    start("Rand_Length=600.0\nRand_Grade=4.0\nRand_Wind=3.0\n");
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 600);
    EXPECT_EQ(toolbar().value(Id::IDC_MAX_GRADE), 40);
    EXPECT_EQ(toolbar().text(Id::IDC_MAX_GRADE_LABEL), "Max Grade: 4.0%");
    EXPECT_EQ(toolbar().value(Id::IDC_MAX_WIND), 3);
    click(Id::IDC_MAX_GRADE_UP);
    EXPECT_EQ(toolbar().text(Id::IDC_MAX_GRADE_LABEL), "Max Grade: 4.1%");
    click(Id::IDC_MAX_WIND_DOWN);
    EXPECT_EQ(toolbar().text(Id::IDC_MAX_WIND_LABEL), "Wind: 2 KPH");
    const float before = course().GetLength();
    click(Id::IDC_ADD_SECTION);
    EXPECT_NEAR(course().GetLength() - before, 600.0f, 1.0f);
    EXPECT_TRUE(editor->Modified());
    for (CourseLeg* leg = course().FirstLeg(); leg; leg = course().NextLeg(leg)) {
        EXPECT_LE(std::fabs(leg->m_Grade), 0.041f + 1e-4f);
        EXPECT_LE(std::fabs(leg->m_Wind), 2.0f + 1e-3f);
    }
}

TEST_F(EditorTest, ClearAllAsksFirst)
{
    start();
    clicks(Id::IDC_LEG_STRAIGHT, 3);
    boxes.push(ui::Answer::No);
    click(Id::IDC_CLEAR_ALL);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Are you sure you want to clear this track?");
    EXPECT_EQ(boxes.shown()[0].caption, "New Track");
    EXPECT_GT(course().GetLength(), 0.0f);
    boxes.push(ui::Answer::Yes);
    click(Id::IDC_CLEAR_ALL);
    EXPECT_EQ(course().GetLength(), 0.0f);
    EXPECT_FALSE(toolbar().enabled(Id::IDC_UNDO));
}

// ---------------------------------------------------------------------------------------------
// Loop, finish, laps and start distance

TEST_F(EditorTest, ALoopClosesAndTakesItsLaps)
{
    start();
    EXPECT_FALSE(toolbar().visible(Id::IDC_LAPS));
    EXPECT_FALSE(toolbar().enabled(Id::IDC_CLOSE_LOOP));
    buildLoop();
    EXPECT_TRUE(toolbar().enabled(Id::IDC_CLOSE_LOOP));
    click(Id::IDC_CLOSE_LOOP);
    ASSERT_TRUE(course().IsClosed());
    EXPECT_TRUE(toolbar().visible(Id::IDC_LAPS));
    EXPECT_TRUE(toolbar().visible(Id::IDC_LAPS_SPIN));
    EXPECT_FALSE(toolbar().enabled(Id::IDC_FINISH_LINE)) << "a loop takes no finish line";

    // The laps are taken when the box is left (and at the start of a race), held to 1 and more.
    EXPECT_TRUE(toolbar().type(Id::IDC_LAPS, "3"));
    EXPECT_EQ(course().Laps(), 1);
    EXPECT_TRUE(toolbar().leave(Id::IDC_LAPS));
    EXPECT_EQ(course().GetLaps(), 3);
    EXPECT_TRUE(toolbar().spin(Id::IDC_LAPS_SPIN, 1));
    EXPECT_EQ(toolbar().number(Id::IDC_LAPS), 4);
    EXPECT_TRUE(toolbar().leave(Id::IDC_LAPS));
    EXPECT_EQ(course().GetLaps(), 4);
    EXPECT_TRUE(toolbar().type(Id::IDC_LAPS, "0"));
    EXPECT_TRUE(toolbar().leave(Id::IDC_LAPS));
    EXPECT_EQ(course().GetLaps(), 1);
    EXPECT_EQ(toolbar().number(Id::IDC_LAPS), 1);

    // Undoing the loop opens it again.
    click(Id::IDC_UNDO);
    EXPECT_FALSE(course().IsClosed());
    EXPECT_FALSE(toolbar().visible(Id::IDC_LAPS));
}

TEST_F(EditorTest, TheFinishLineNeedsACourse)
{
    start();
    EXPECT_TRUE(toolbar().enabled(Id::IDC_FINISH_LINE));
    click(Id::IDC_FINISH_LINE);
    EXPECT_EQ(course().FinishLeg(), nullptr) << "a course of length 0 takes no finish";
    clicks(Id::IDC_LEG_STRAIGHT, 2);
    click(Id::IDC_FINISH_LINE);
    EXPECT_NE(course().FinishLeg(), nullptr);
    EXPECT_TRUE(course().IsComplete());
    EXPECT_FALSE(toolbar().enabled(Id::IDC_FINISH_LINE));
}

TEST_F(EditorTest, StartFromIsInTheDisplayUnits)
{
    struct Case {
        const char* measurement;
        const char* typed;
        const char* shown;
        float metres;
    };
    for (const Case& c : {Case{"meters", "1.5", "1.5", 1500.0f}, Case{"feet", "1.5", "1.5", 2414.01f},
                          Case{"meters", "2.25 km", "2.25", 2250.0f}, Case{"feet", "x", "", 0.0f}}) {
        SCOPED_TRACE(std::string(c.measurement) + " " + c.typed);
        start(std::string("Measurement=") + c.measurement + "\n");
        clicks(Id::IDC_LEG_STRAIGHT, 2);
        EXPECT_TRUE(toolbar().type(Id::IDC_START_FROM, c.typed));
        EXPECT_NEAR(course().GetStartFrom(), c.metres, 0.01f);
        EXPECT_EQ(toolbar().text(Id::IDC_START_FROM), c.shown) << "only digits, '-' and '.' stay";
        // A press beside the knob writes the distance back as the course holds it.
        app->Services().input.m_LeftDown = true;
        app->Services().input.m_LeftDownPos = {100, 100};
        run(50);
        app->Services().input.m_LeftDown = false;
        EXPECT_NEAR(std::stof(toolbar().text(Id::IDC_START_FROM)), c.metres / (c.measurement[0] == 'm' ? 1000.0f : 1609.34f),
                    0.006f);
        app.reset();
    }
}

TEST_F(EditorTest, TheSceneArrowsStepThroughTheLandscapes)
{
    // A second landscape.
    std::string race;
    ASSERT_TRUE(platform::sys::readFile(dir.file("Data/standard/Race.bmp"), race));
    dir.write("Data/zeta/Race.bmp", race);
    start("Landscape=standard\n");
    const ui::Control* button = toolbar().control(Id::IDC_RACE);
    ASSERT_NE(button->picture, nullptr);
    EXPECT_EQ(button->picture->width, mediagen::kPreviewWidth);
    click(Id::IDC_SCENE_NEXT);
    EXPECT_STREQ(app->Prefs().Landscape, "zeta");
    click(Id::IDC_SCENE_NEXT);
    EXPECT_STREQ(app->Prefs().Landscape, "standard");
    click(Id::IDC_SCENE_PREVIOUS);
    EXPECT_STREQ(app->Prefs().Landscape, "zeta");
    EXPECT_NE(toolbar().control(Id::IDC_RACE)->picture, nullptr);
}

TEST_F(EditorTest, AboutShowsTheVersion)
{
    std::snprintf(g_versionText, sizeof g_versionText, "%s", "1.0 test");
    start();
    dialogs.push({DialogInput::key(vk::Escape)}); // the box goes on Esc as on OK
    click(Id::IDC_ABOUT);
    ASSERT_GE(dialogs.count(), 2u);
    const ui::ScriptedDialogs::Shown& about = dialogs.shown().back();
    EXPECT_FALSE(about.modeless);
    EXPECT_TRUE(about.refused.empty());
    EXPECT_EQ(about.result, ui::kEndOk);
    bool version = false;
    for (const ui::Control& c : about.controls) {
        version = version || c.text.find("1.0 test") != std::string::npos;
    }
    EXPECT_TRUE(version);
}

// ---------------------------------------------------------------------------------------------
// Load and Save

TEST_F(EditorTest, ACourseLoadsFromTheListAndAFailedLoadKeepsTheCurrentFile)
{
    saveCourse("hills.3dc");
    dir.write("Courses/broken.3dc", "not a course");
    start();
    const std::string before = courseFile();
    // The list is in name order: broken.3dc, hills.3dc.
    dialogs.push({DialogInput::choose(DlgFileList::IDC_COURSE, 0), DialogInput::click(DlgFileList::IDC_COURSE),
                  DialogInput::choose(DlgFileList::IDC_LIST, 1), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    EXPECT_EQ(courseFile(), "hills.3dc");
    EXPECT_EQ(course().CountRealLegs(), 3);
    EXPECT_TRUE(course().IsComplete());
    EXPECT_EQ(boxes.count(), 0u);

    dialogs.push({DialogInput::choose(DlgFileList::IDC_LIST, 0), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Unable to load \"broken.3dc\"");
    EXPECT_EQ(courseFile(), "hills.3dc") << "a failed load leaves the current file";
    EXPECT_NE(before, courseFile());
}

TEST_F(EditorTest, BrowsingLoadsAFileFromAnywhereWithTheFilterOfItsKind)
{
    saveCourse("hills.3dc");
    ASSERT_TRUE(platform::sys::makeDirectory(dir.file("elsewhere")));
    {
        _Course made;
        made.Tidy();
        ASSERT_TRUE(made.AddLeg(0));
        ASSERT_TRUE(made.AddFinish());
        ASSERT_TRUE(made.Save(dir.file("elsewhere/ride.3dp").c_str(), -1));
    }
    start();
    app->Prefs().BrowsePath[0] = '\0';
    std::snprintf(app->Prefs().BrowsePath, sizeof app->Prefs().BrowsePath, "%s", dir.file("elsewhere").c_str());
    // Performance, "Browse...", then the file box.
    dialogs.push({DialogInput::click(DlgFileList::IDC_PERFORMANCE), DialogInput::click(DlgFileList::IDC_BROWSE)});
    dialogs.push({DialogInput::type(ui::FileChooser::IDC_NAME, "ride.3dp"), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_GE(dialogs.count(), 3u);
    const ui::ScriptedDialogs::Shown& box = dialogs.shown().back();
    const ui::Control* types = nullptr;
    for (const ui::Control& c : box.controls) {
        if (c.id == ui::FileChooser::IDC_TYPE) {
            types = &c;
        }
    }
    ASSERT_NE(types, nullptr);
    ASSERT_FALSE(types->items.empty());
    EXPECT_EQ(types->items[0].find("Performance File (.3dp)"), 0u) << types->items[0];
    EXPECT_EQ(course().CountRealLegs(), 1);
    EXPECT_EQ(courseFile(), dir.file("elsewhere/ride.3dp"));
    EXPECT_STREQ(app->Prefs().BrowsePath, dir.file("elsewhere").c_str());

    // Cancelling the file box forgets the choice of "Browse...".
    dialogs.push({DialogInput::click(DlgFileList::IDC_BROWSE)});
    dialogs.push({DialogInput::click(ui::kIdCancel)});
    click(Id::IDC_LOAD);
    EXPECT_STREQ(editor->LoadDialog().GetFileName(), "");
}

TEST_F(EditorTest, AnImportedCourseCountsAsChangedAndIsNeverReadAsACourseFile)
{
    dir.write("hill.crs", "[COURSE HEADER]\nUNITS = METRIC\n[END COURSE HEADER]\n[COURSE DATA]\n"
                          "0.5 2 0\n0.5 -1 0\n[END COURSE DATA]\n");
    start();
    dialogs.push({DialogInput::click(DlgFileList::IDC_COURSE), DialogInput::click(DlgFileList::IDC_IMPORT)});
    dialogs.push({DialogInput::type(ui::FileChooser::IDC_NAME, dir.file("hill.crs").substr(dir.path().size() + 1)),
                  DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_NEAR(course().GetLength(), 1000.0f, 1.0f);
    EXPECT_TRUE(editor->Modified());
    EXPECT_STREQ(editor->LoadDialog().GetFileName(), "");
    // "&Race" rides the imported course as it stands (saved as the last course), without reading
    // the text course as a course file.
    click(Id::IDC_RACE);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(racesStarted(), 1);
    _Course last;
    ASSERT_TRUE(last.Load(dir.file("Courses/lastcrs.3dc").c_str()));
    EXPECT_NEAR(last.GetLength(), course().GetLength(), 0.5f);

}

TEST_F(EditorTest, ReportsOpenWithTheDesktopsOpener)
{
    dir.write("reports/ride.html", "<html></html>");
    dir.write("top.html", "<html></html>");
    start();
    dialogs.push({DialogInput::click(DlgFileList::IDC_REPORT), DialogInput::choose(DlgFileList::IDC_LIST, 0),
                  DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir.file("reports/ride.html"));

    // Browsing starts in pae.ini's folder: the start folder when it names none, and the folder
    // chosen is kept for the next time.
    for (const char* stored : {"", "html path=/no/such/folder\n"}) {
        dir.write("pae.ini", std::string("[options]\n") + stored);
        dialogs.push({DialogInput::click(DlgFileList::IDC_BROWSE)});
        dialogs.push({DialogInput::type(ui::FileChooser::IDC_NAME, "top.html"), DialogInput::click(ui::kIdOk)});
        click(Id::IDC_LOAD);
        ASSERT_EQ(opened.back(), dir.file("top.html")) << stored;
        EXPECT_NE(dir.read("pae.ini").find("html path=" + dir.path() + "\n"), std::string::npos) << dir.read("pae.ini");
    }
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(EditorTest, TheCourseSavesUnderAListNameOrExportsAsText)
{
    start();
    clicks(Id::IDC_LEG_STRAIGHT, 2);
    click(Id::IDC_FINISH_LINE);
    dialogs.push({DialogInput::type(DlgFileListSave::IDC_NAME, "mine"), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_SAVE);
    ASSERT_TRUE(dir.exists("Courses/mine.3dc"));
    EXPECT_EQ(courseFile(), "mine.3dc");
    _Course back;
    ASSERT_TRUE(back.Load(dir.file("Courses/mine.3dc").c_str()));
    EXPECT_EQ(back.CountRealLegs(), course().CountRealLegs());

    dialogs.push({DialogInput::click(DlgFileListSave::IDC_EXPORT)});
    dialogs.push({DialogInput::type(ui::FileChooser::IDC_NAME, "mine.crs"), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_SAVE);
    EXPECT_NE(dir.read("mine.crs").find("[COURSE DATA]"), std::string::npos);
    EXPECT_EQ(courseFile(), "mine.3dc") << "a text course is not the course's file";
}

// ---------------------------------------------------------------------------------------------
// Options

TEST_F(EditorTest, OptionsRecreateTheTrainersAndConvertTheSectionLength)
{
    platform::serial::PseudoTerminal line;
    ASSERT_TRUE(line.open());
    std::string ini = "[options]\nautodetect=false\n[ports]\nCOM1=" + line.slavePath() + "\n";
    for (int n = 2; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
    }
    dir.write("dynavor.ini", ini);
    start("port_0=1\nport_1=2\nOpponent=pacer\n");
    ASSERT_NE(app->Trainers().Trainer(0), nullptr);
    EXPECT_TRUE(toolbar().enabled(Id::IDC_OPTIONS));
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 1000);

    // Cancelled: nothing taken, the trainers made again all the same.
    dialogs.push({DialogInput::click(DlgDisplayOptions::IDC_FEET), DialogInput::click(ui::kIdCancel)});
    click(Id::IDC_OPTIONS);
    EXPECT_TRUE(g_metricUnits);
    EXPECT_EQ(app->Trainers().Trainer(0), nullptr) << "deleted for the dialog";
    EXPECT_FALSE(app->Trainers().TrainersHeld());
    EXPECT_NE(paLog().find("deleting m_kt 0\n"), std::string::npos);
    run(50);
    ASSERT_NE(app->Trainers().Trainer(0), nullptr) << "made again";

    // Confirmed in feet: the 1000 m section shows as 3281 feet and the preferences are saved.
    dialogs.push({DialogInput::click(DlgDisplayOptions::IDC_FEET), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_OPTIONS);
    EXPECT_FALSE(g_metricUnits);
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 3281);
    EXPECT_NE(dir.read("Data/Prefs.ini").find("Measurement=feet"), std::string::npos);
    EXPECT_EQ(toolbar().text(Id::IDC_WIND_LABEL), "Wind: 0 MPH");
    run(50);
    EXPECT_NE(app->Trainers().Trainer(0), nullptr);
    g_metricUnits = true;
}

TEST_F(EditorTest, OptionsWaitForTheSearchForTheErgometer)
{
    // A search that has not finished yet.
    g_autodetectEvent = new AutodetectEvent;
    start();
    EXPECT_FALSE(toolbar().enabled(Id::IDC_OPTIONS));
    EXPECT_FALSE(toolbar().click(Id::IDC_OPTIONS));
    EXPECT_FALSE(editor->OptionsEnabled());
    run(200);
    EXPECT_FALSE(toolbar().enabled(Id::IDC_OPTIONS));
    g_autodetectEvent->signal();
    run(100);
    EXPECT_EQ(g_autodetectEvent, nullptr);
    EXPECT_TRUE(toolbar().enabled(Id::IDC_OPTIONS));
    EXPECT_TRUE(editor->OptionsEnabled());
}

// ---------------------------------------------------------------------------------------------
// Leaving

TEST_F(EditorTest, LeavesWithATenthOfASecondFade)
{
    start();
    SolidBackdrop& fader = app->Services().screen.Fader();
    fader.SetLevel(1.0f);
    EXPECT_TRUE(editor->BeginLeave());
    EXPECT_FLOAT_EQ(fader.GetTarget(), 0.0f);
    EXPECT_FLOAT_EQ(fader.GetRate(), 10.0f);
    fader.FrameMove(90);
    EXPECT_FALSE(editor->IsLeft());
    fader.FrameMove(10);
    EXPECT_TRUE(editor->IsLeft());
}

// ---------------------------------------------------------------------------------------------
// "&Race"

TEST_F(EditorTest, RaceSavesTheBuiltCourseAsTheLastCourseAndStartsTheRide)
{
    start();
    clicks(Id::IDC_LEG_STRAIGHT, 3);
    EXPECT_TRUE(toolbar().type(Id::IDC_START_FROM, "0.1"));
    click(Id::IDC_RACE);
    EXPECT_EQ(racesStarted(), 1);
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(course().IsComplete()) << "the finish is added first";
    EXPECT_FLOAT_EQ(course().GetStartFrom(), 100.0f);
    EXPECT_EQ(course().Name(), "lastcrs.3dc");
    _Course last;
    ASSERT_TRUE(last.Load(dir.file("Courses/lastcrs.3dc").c_str()));
    EXPECT_EQ(last.CountRealLegs(), course().CountRealLegs());
    EXPECT_NE(last.FinishLeg(), nullptr);
    EXPECT_NE(std::string(courseFile()).find("lastcrs.3dc"), std::string::npos);
}

TEST_F(EditorTest, AfterARideTheLastPerformanceIsNeverOverwritten)
{
    start();
    clicks(Id::IDC_LEG_STRAIGHT, 3);
    click(Id::IDC_FINISH_LINE);
    // The ride saved its performance and made it the current file.
    ASSERT_TRUE(course().Save(dir.file("Rider Performance/lastperf.3dp").c_str(), -1));
    const std::string performance = dir.read("Rider Performance/lastperf.3dp");
    // Changed again, and not changed: "&Race" writes the last course and nothing else.
    for (bool change : {true, false}) {
        SCOPED_TRACE(change ? "changed" : "as it is");
        std::snprintf(app->Services().course.m_CourseFile, CourseSession::kFileSize, "%s", PAEditor::kLastPerformance);
        course().SetHasPerformance(true);
        platform::sys::removeFile(dir.file("Courses/lastcrs.3dc"));
        if (change) {
            click(Id::IDC_GRADE_UP);
        }
        click(Id::IDC_RACE);
        EXPECT_EQ(dir.read("Rider Performance/lastperf.3dp"), performance);
        EXPECT_TRUE(dir.exists("Courses/lastcrs.3dc"));
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_EQ(racesStarted(), 2);
}

TEST_F(EditorTest, ACourseThatCannotBeLoadedForARaceIsSaidAndStartsNothing)
{
    start("Performance_Race=OFF\n");
    // Nothing built, no list choice: "&Race" reads the last course, which is not there.
    click(Id::IDC_RACE);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Unable to load \"Lastcrs.3dc\"");
    EXPECT_EQ(racesStarted(), 0);
    EXPECT_FALSE(app->Loop().quitRequested());
    EXPECT_FALSE(dir.exists("fatal.log"));
    run(100);
    EXPECT_EQ(app->CurrentState(), editor);
}

TEST_F(EditorTest, ACourseWithoutANameRaces)
{
    saveCourse("plain.3dc");
    start();
    dialogs.push({DialogInput::choose(DlgFileList::IDC_LIST, 0), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_EQ(courseFile(), "plain.3dc");
    // Nothing chosen in the list, the current file not the last course, and no name.
    editor->LoadDialog().SetFileName("");
    course().SetName("");
    click(Id::IDC_RACE);
    EXPECT_EQ(racesStarted(), 1);
    EXPECT_EQ(boxes.count(), 0u);
    _Course last;
    ASSERT_TRUE(last.Load(dir.file("Courses/lastcrs.3dc").c_str()));
    EXPECT_EQ(last.CountRealLegs(), 3);
}

TEST_F(EditorTest, TheLastPerformanceRacesOnceOrSaysWhyNot)
{
    _Course made;
    made.Tidy();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(made.AddLeg(0));
    }
    ASSERT_TRUE(made.AddFinish());
    ASSERT_TRUE(made.Save(dir.file("Rider Performance/lastperf.3dp").c_str(), -1));
    const std::string plain = dir.read("Rider Performance/lastperf.3dp");
    start("Performance_Race=ON\n");
    // Chosen in the list; the file holds no ride.
    dialogs.push({DialogInput::click(DlgFileList::IDC_PERFORMANCE), DialogInput::choose(DlgFileList::IDC_LIST, 0),
                  DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_STREQ(editor->LoadDialog().GetFileName(), "lastperf.3dp");
    ASSERT_FALSE(editor->Modified());
    click(Id::IDC_RACE);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "lastperf.3dp has no perf data");
    EXPECT_EQ(racesStarted(), 0);

    // With a ride in it: the race starts once, with the toolbar's start distance.
    dir.write("Rider Performance/lastperf.3dp",
              perffiles::withSections(plain, perffiles::perfSection(perffiles::sampleHeader(5), perffiles::samplePoints(5))));
    EXPECT_TRUE(toolbar().type(Id::IDC_START_FROM, "0.05"));
    click(Id::IDC_RACE);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(racesStarted(), 1);
    EXPECT_FLOAT_EQ(course().GetStartFrom(), 50.0f);
    EXPECT_EQ(course().GetPerfSlot(1).Count(), 5);

    // A damaged file: said, no race, the program goes on.
    dir.write("Rider Performance/lastperf.3dp", "damaged");
    click(Id::IDC_RACE);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[1].text.find("Unable to load"), 0u);
    EXPECT_EQ(racesStarted(), 1);
    EXPECT_FALSE(dir.exists("fatal.log"));
    EXPECT_FALSE(app->Loop().quitRequested());
}

TEST_F(EditorTest, LeavingARaceAgainstTheLastPerformanceOffersItInTheSaveList)
{
    _Course made;
    made.Tidy();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(made.AddLeg(0));
    }
    ASSERT_TRUE(made.AddFinish());
    ASSERT_TRUE(made.Save(dir.file("Rider Performance/lastperf.3dp").c_str(), -1));
    dir.write("Rider Performance/lastperf.3dp",
              perffiles::withSections(dir.read("Rider Performance/lastperf.3dp"),
                                      perffiles::perfSection(perffiles::sampleHeader(5), perffiles::samplePoints(5))));
    ASSERT_TRUE(made.Save(dir.file("Rider Performance/other.3dp").c_str(), -1));
    start("Performance_Race=ON\n");
    dialogs.push({DialogInput::click(DlgFileList::IDC_PERFORMANCE), DialogInput::choose(DlgFileList::IDC_LIST, 0),
                  DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    ASSERT_STREQ(editor->LoadDialog().GetFileName(), "lastperf.3dp");
    click(Id::IDC_RACE);
    ASSERT_EQ(racesStarted(), 1);
    run(200);
    ASSERT_NE(dynamic_cast<PACourse*>(app->CurrentState()), nullptr);
    // R before the start leaves the ride for the editor.
    app->Services().input.m_KeyPressed = true;
    app->Services().input.m_LastKey = 'R';
    run(800);
    ASSERT_EQ(app->CurrentState(), editor);
    EXPECT_STREQ(editor->SaveDialog().GetFileName(), "lastperf.3dp");
    dialogs.push({DialogInput::click(ui::kIdCancel)});
    click(Id::IDC_SAVE);
    const ui::ScriptedDialogs::Shown& save = dialogs.shown().back();
    for (const ui::Control& c : save.controls) {
        if (c.id == DlgFileListSave::IDC_NAME) {
            EXPECT_EQ(c.text, "lastperf.3dp") << "the name the Save list offers";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keys and keypad

TEST_F(EditorTest, F7ShowsTheCourseOrSaysThereIsNone)
{
    start();
    app->Loop().post(Message::keyDown(vk::F1 + 6));
    run(50);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No Course Data");
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_TRUE(viewed.empty());

    // Never saved: a file of its own in the courses folder, there while it is shown, gone after.
    clicks(Id::IDC_LEG_STRAIGHT, 2);
    for (int i = 0; i < 2; ++i) {
        app->Loop().post(Message::keyDown(vk::F1 + 6));
        run(50);
    }
    ASSERT_EQ(viewed.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(viewed[i].rfind(dir.file("Courses/"), 0), 0u) << viewed[i];
        EXPECT_TRUE(viewedExisted[i]);
        EXPECT_FALSE(platform::sys::fileExists(viewed[i]));
        EXPECT_EQ(viewed[i].find("mlp949"), std::string::npos);
    }
    EXPECT_TRUE(platform::sys::listFiles(dir.file("Courses"), "*").empty());

    // Read from a file and not changed: that file.
    saveCourse("hills.3dc");
    dialogs.push({DialogInput::choose(DlgFileList::IDC_LIST, 0), DialogInput::click(ui::kIdOk)});
    click(Id::IDC_LOAD);
    app->Loop().post(Message::keyDown(vk::F1 + 6));
    run(50);
    ASSERT_EQ(viewed.size(), 3u);
    EXPECT_EQ(viewed[2], dir.file("Courses/hills.3dc"));
    // Changed since: the course as it stands, not the file.
    click(Id::IDC_LEG_STRAIGHT);
    app->Loop().post(Message::keyDown(vk::F1 + 6));
    run(50);
    ASSERT_EQ(viewed.size(), 4u);
    EXPECT_NE(viewed[3], dir.file("Courses/hills.3dc"));
    _Course hills;
    ASSERT_TRUE(hills.Load(dir.file("Courses/hills.3dc").c_str()));
    EXPECT_EQ(hills.CountRealLegs(), 3) << "the file itself is left alone";
}

TEST_F(EditorTest, KeypadKeyFiveAddsTheFinishAndRaces)
{
    platform::serial::PseudoTerminal line;
    ASSERT_TRUE(line.open());
    std::string ini = "[options]\nautodetect=false\n[ports]\nCOM1=" + line.slavePath() + "\n";
    for (int n = 2; n <= 20; ++n) {
        ini += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
    }
    dir.write("dynavor.ini", ini);
    start("port_0=1\nport_1=2\nOpponent=pacer\n");
    KadrixBase* trainer = app->Trainers().Trainer(0);
    ASSERT_NE(trainer, nullptr);
    Decoder* decoder = trainer->GetDecoder();
    clicks(Id::IDC_LEG_STRAIGHT, 2);
    decoder->m_Keys = 0x20;
    run(100);
    EXPECT_TRUE(course().IsComplete());
    EXPECT_EQ(racesStarted(), 1);
    run(200);
    EXPECT_EQ(racesStarted(), 1) << "a key held down races once";
    decoder->m_Keys = 0;
    run(100);
    // The ride has taken over, reading the handlebar's keypad as rider 1's; R while it waits goes
    // back to the editor, and the ride gives the keypad back.
    ASSERT_NE(dynamic_cast<PACourse*>(app->CurrentState()), nullptr);
    EXPECT_EQ(decoder->m_RiderId, 0);
    app->Services().input.m_KeyPressed = true;
    app->Services().input.m_LastKey = 'R';
    run(800); // the ride fades out in half a second
    ASSERT_EQ(app->CurrentState(), editor);
    EXPECT_EQ(decoder->m_RiderId, -1);
    decoder->m_Keys = 0x20;
    run(100);
    EXPECT_EQ(racesStarted(), 2);
}

// ---------------------------------------------------------------------------------------------
// Entering and leaving

TEST_F(EditorTest, EnteringChoosesTheCurrentFileAndDocksTheToolbar)
{
    start("Performance_Race=ON\n");
    EXPECT_EQ(courseFile(), ".\\Courses\\Lastcrs.3dc") << "no last performance";
    EXPECT_FALSE(app->Services().switches.m_FullScreenAllowed);
    int width = 0, height = 0;
    app->GetWindow()->clientSize(width, height);
    EXPECT_EQ(app->Margins().right, ui::dockedWidth(toolbar(), width, height));
    EXPECT_GT(app->Margins().right, 0);
    EXPECT_EQ(app->GetWindow()->drawArea().width, width - app->Margins().right);
    EXPECT_EQ(app->Width(), width - app->Margins().right) << "the picture is drawn at the size left to it";

    // Full screen is not the editor's: coming back from it, the toolbar docks again.
    app->SetState(app->EmptyState());
    app->Services().switches.m_FullScreenAllowed = true; // as the ride allows it
    app->Services().switches.m_FullScreenWish = true;
    run(100);
    ASSERT_TRUE(app->IsFullScreen());
    EXPECT_EQ(app->Margins().right, 0);
    dialogs.push({});
    app->SetState(editor);
    run(100);
    EXPECT_FALSE(app->IsFullScreen());
    app->GetWindow()->clientSize(width, height);
    EXPECT_EQ(app->Margins().right, ui::dockedWidth(toolbar(), width, height));
    EXPECT_EQ(app->GetDevice()->width(), width - app->Margins().right);

    // Leaving keeps the random road settings and takes the toolbar away.
    EXPECT_TRUE(toolbar().type(Id::IDC_SECTION, "2500"));
    clicks(Id::IDC_MAX_GRADE_UP, 5);
    app->SetState(app->EmptyState());
    EXPECT_FALSE(editor->ToolbarShown());
    EXPECT_EQ(app->Margins().right, 0);
    EXPECT_FLOAT_EQ(app->Prefs().Rand_Length, 2500.0f);
    EXPECT_FLOAT_EQ(app->Prefs().Rand_Grade, 15.5f);
    EXPECT_NE(dir.read("Data/Prefs.ini").find("Rand_Length=2500"), std::string::npos);

    // A last performance with a ride in it becomes the current file on the next visit.
    _Course made;
    made.Tidy();
    ASSERT_TRUE(made.AddLeg(0));
    ASSERT_TRUE(made.AddFinish());
    ASSERT_TRUE(made.Save(dir.file("Rider Performance/lastperf.3dp").c_str(), -1));
    dialogs.push({});
    app->SetState(editor);
    run(100);
    EXPECT_EQ(courseFile(), ".\\Courses\\Lastcrs.3dc") << "a performance file without a ride does not count";

    app->SetState(app->EmptyState());
    const std::string plain = dir.read("Rider Performance/lastperf.3dp");
    dir.write("Rider Performance/lastperf.3dp",
              perffiles::withSections(plain, perffiles::perfSection(perffiles::sampleHeader(3), perffiles::samplePoints(3))));
    dialogs.push({});
    app->SetState(editor);
    run(100);
    EXPECT_EQ(courseFile(), PAEditor::kLastPerformance);
    EXPECT_STREQ(editor->LoadDialog().GetFileName(), "Lastcrs.3dc") << "with Performance_Race the list keeps its choice";
}

TEST_F(EditorTest, FeetAreShownAndKeptInMetres)
{
    start("Measurement=feet\nRand_Length=1609.344\n");
    EXPECT_EQ(toolbar().number(Id::IDC_SECTION), 5280);
    click(Id::IDC_LEG_STRAIGHT);
    EXPECT_EQ(toolbar().number(Id::IDC_LENGTH), 164) << "50 m";
    EXPECT_TRUE(toolbar().type(Id::IDC_SECTION, "1000"));
    app->SetState(app->EmptyState());
    EXPECT_NEAR(app->Prefs().Rand_Length, 304.8f, 0.01f);
    EXPECT_EQ(PAEditor::FormatLength(12.34f, 1), "12.3 feet");
    g_metricUnits = true;
    EXPECT_EQ(PAEditor::FormatLength(12.34f, 0), "12 meters");
}

} // namespace

namespace {

int brightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

} // namespace

TEST_F(EditorTest, TheScreenShowsTheCourseOnItsSlabTheKnobThePanelAndTheStrip)
{
    start("Info=ON\n");
    clicks(Id::IDC_LEG_STRAIGHT, 3);
    run(1500); // faded in, the camera settled on the course's end
    platform::gfx::Device* device = app->GetDevice();
    ASSERT_NE(device, nullptr);
    const int width = device->width(), height = device->height();
    EXPECT_EQ(width, app->Width());
    const std::vector<uint32_t> frame = device->readPixels(0, 0, width, height);
    ASSERT_EQ(frame.size(), size_t(width) * size_t(height));
    auto at = [&](float ux, float uy) { return frame[size_t(uy * height / 480.0f) * size_t(width) + size_t(ux * width / 640.0f)]; };

    // The sky of the backdrop at the top right, clear of the panel's text.
    const uint32_t sky = at(600, 5);
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF) << std::hex << sky;
    // The information panel: dark letters at its top left.
    int letters = 0;
    for (float y = 2; y < 20; y += 0.5f) {
        for (float x = 5; x < 120; x += 0.5f) {
            letters += brightness(at(x, y)) < 150;
        }
    }
    EXPECT_GT(letters, 50);
    // The slab under the course: green somewhere in the middle of the picture.
    int green = 0;
    for (float y = 150; y < 350; y += 2) {
        for (float x = 150; x < 450; x += 2) {
            const uint32_t p = at(x, y);
            green += ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40 && ((p >> 8) & 0xFF) > (p & 0xFF) + 40;
        }
    }
    EXPECT_GT(green, 100);
    // The knob in the corner above the strip: its lit profile switch (bottom right) is warmer than
    // its unlit overview switch (top right).
    const float x0 = editor->Camera().KnobX0(), y0 = editor->Camera().KnobY0();
    const float w = editor->Camera().KnobX1() - x0, h = editor->Camera().KnobY1() - y0;
    EXPECT_FLOAT_EQ(editor->Camera().KnobY1(), 430.0f);
    EXPECT_NEAR(w * width / 640.0f, h * height / 480.0f, 1.0f) << "square on the screen";
    const uint32_t profileSwitch = at(x0 + w * 0.95f, y0 + h * 0.95f);
    const uint32_t overviewSwitch = at(x0 + w * 0.95f, y0 + h * 0.05f);
    EXPECT_GT(int((profileSwitch >> 16) & 0xFF) - int(profileSwitch & 0xFF),
              int((overviewSwitch >> 16) & 0xFF) - int(overviewSwitch & 0xFF) + 40)
        << std::hex << profileSwitch << " " << overviewSwitch;
    // The strip along the bottom, unlike the backdrop just above it.
    EXPECT_NE(at(320, 470), at(320, 425));

    // The profile switch takes the strip away and the knob comes down to the bottom edge.
    app->Services().input.m_LeftDown = true;
    app->Services().input.m_LeftDownPos = {int(x0 + w * 0.9f), int(y0 + h * 0.9f)};
    run(50);
    app->Services().input.m_LeftDown = false;
    EXPECT_EQ(editor->ProfileHeight(), 0);
    EXPECT_FLOAT_EQ(editor->Camera().KnobY1(), 480.0f);
    // ... and the information switch the panel.
    app->Services().input.m_LeftDown = true;
    app->Services().input.m_LeftDownPos = {int(editor->Camera().KnobX0() + 4), int(editor->Camera().KnobY0() + 4)};
    run(50);
    app->Services().input.m_LeftDown = false;
    EXPECT_FALSE(app->Prefs().Info);
}

// The panel's lines are a label, tabs and a value: whatever the width of a label, every value starts
// in the one column, on the sky and, in the overview, over the slab.
TEST_F(EditorTest, TheInformationPanelsValuesStandInOneColumn)
{
    start("Info=ON\n");
    clicks(Id::IDC_LEG_STRAIGHT, 3);
    click(Id::IDC_LEG_RIGHT);
    for (bool overview : {false, true}) {
        SCOPED_TRACE(overview ? "overview" : "close up");
        editor->Camera().SetOverview(overview);
        run(2000); // the camera settled
        platform::gfx::Device* device = app->GetDevice();
        ASSERT_NE(device, nullptr);
        HQFont* font = app->Services().scene.uiFont.get();
        ASSERT_NE(font, nullptr);
        const int width = device->width(), height = device->height();
        const std::vector<uint32_t> frame = device->readPixels(0, 0, width, height);
        const float sx = float(width) / 640.0f, sy = float(height) / 480.0f;
        const float step = float(font->GetPointSize()) + 2.0f; // 17 units a line
        // The lines' tops, their left edges and labels: the length, half a line, the heading, then
        // the section's six lines further in.
        struct Row {
            float y, x;
            const char* label;
        };
        const Row rows[] = {{2.0f, 5.0f, "Course Length:"},        {2.0f + 2.5f * step, 30.0f, "Length:"},
                            {2.0f + 3.5f * step, 30.0f, "Grade:"},   {2.0f + 4.5f * step, 30.0f, "Elevation:"},
                            {2.0f + 5.5f * step, 30.0f, "Heading:"}, {2.0f + 6.5f * step, 30.0f, "Bend:"},
                            {2.0f + 7.5f * step, 30.0f, "Wind:"}};
        std::vector<int> starts;
        for (const Row& row : rows) {
            float labelWidth = 0.0f, lineHeight = 0.0f;
            ASSERT_EQ(font->Measure(row.label, labelWidth, lineHeight), 0);
            // The first dark column after the label (and a blank's worth of room).
            const int from = int((row.x + labelWidth) * sx) + 3;
            int found = -1;
            for (int x = from; x < width && found < 0; ++x) {
                for (int y = int((row.y + 3.0f) * sy); y < int((row.y + step - 3.0f) * sy); ++y) {
                    if (brightness(frame[size_t(y) * size_t(width) + size_t(x)]) < 100) {
                        found = x;
                        break;
                    }
                }
            }
            EXPECT_GT(found, from) << row.label << ": no value drawn";
            starts.push_back(found);
        }
        for (size_t i = 1; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i], starts[0], 1) << rows[i].label << " stands apart from " << rows[0].label;
        }
    }
}
