// End to end in the course editor: the real program, headless, driven by its test input. Clicks
// on the docked toolbar build a course (a straight, curves, straights, a closed loop), save it
// under a name typed into the Save list, open the loop again and put a finish on it, and press
// "&Race"; the files the program leaves behind hold the courses as they were built. And a short
// course built there is raced to its end on the simulated ergometer and the program comes back
// to the editor with the course as it was.

#include "app/dialogs/dlgdisplayoptions.h"
#include "app/dialogs/dlgfilelist.h"
#include "app/editortoolbar.h"
#include "course/_course.h"
#include "platform/ui/dialog.h"
#include "support/buildprocess.h"
#include "support/pngread.h"
#include "support/programfolder.h"
#include "support/tempdir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>
#include <sys/wait.h>

using testsupport::TempDir;
namespace ui = platform::ui;
using Id = EditorToolbar::ControlId;

namespace {

constexpr int kWindowWidth = 800; // the program's "window" size
constexpr int kWindowHeight = 600;

// Where the program's input lands, worked out from the dialogs' own layout: the toolbar docked
// at the right edge of the window, the picture (and the modal lists over it) to its left.
struct Screen {
    EditorToolbar toolbar{nullptr, nullptr};
    int pictureWidth = kWindowWidth - ui::dockedWidth(toolbar, kWindowWidth, kWindowHeight);

    // Playback units (640 x 480 over the picture, continued to the right) of a window pixel.
    std::string at(float x, float y) const
    {
        const int ux = int(x * 640.0f / float(pictureWidth));
        const int uy = int(y * 480.0f / float(kWindowHeight));
        return std::to_string(ux) + " " + std::to_string(uy);
    }
    std::string onToolbar(int id) const
    {
        const ui::PixelRect r = ui::layoutDialog(toolbar, kWindowWidth, kWindowHeight).place(toolbar.control(id)->rect);
        return at(r.centreX(), r.centreY());
    }
    // A control of a dialog shown over the picture.
    std::string onDialog(const ui::DialogModel& dialog, int id) const
    {
        const ui::PixelRect r = ui::layoutDialog(dialog, pictureWidth, kWindowHeight).place(dialog.control(id)->rect);
        return at(r.centreX(), r.centreY());
    }
};

struct Script {
    // Space skips the intro, a click on the title's build button opens the editor, which has
    // faded in by the first event of the test. The click comes again a few times, for a title
    // that a busy machine shows late: in the editor that corner of the picture takes no click.
    int time = 5500;
    std::string text = "300 key Space\n2000 click 200 150\n2700 click 200 150\n3400 click 200 150\n";
    void add(const std::string& event, int gap = 150)
    {
        text += std::to_string(time) + " " + event + "\n";
        time += gap;
    }
    void click(const std::string& where, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            add("click " + where);
        }
    }
};

TEST(EditorProgram, BuildsSavesAndRacesACourseFromTheToolbar)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    testsupport::writePorts(dir);
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\nMeasurement=meters\n");

    const Screen screen;
    _Course scratch;
    const DlgFileListSave save("Save", scratch);
    Script script;
    // A straight, a U-turn of eight right curves, two straights, another U-turn: a loop.
    script.click(screen.onToolbar(Id::IDC_LEG_STRAIGHT));
    script.click(screen.onToolbar(Id::IDC_LEG_RIGHT), 8);
    script.click(screen.onToolbar(Id::IDC_LEG_STRAIGHT), 2);
    script.click(screen.onToolbar(Id::IDC_LEG_RIGHT), 8);
    script.click(screen.onToolbar(Id::IDC_CLOSE_LOOP));
    script.add("capture loop.png", 300);
    // Saved as "loop" through the Save list.
    script.add("click " + screen.onToolbar(Id::IDC_SAVE), 600);
    script.add("click " + screen.onDialog(save, DlgFileListSave::IDC_NAME), 300);
    script.add("type loop", 300);
    script.add("click " + screen.onDialog(save, ui::kIdOk), 600);
    // Opened again, finished, raced.
    script.click(screen.onToolbar(Id::IDC_UNDO));
    script.click(screen.onToolbar(Id::IDC_FINISH_LINE));
    // The ride starts; with no trainer on COM1 the port's box is shown, and Esc closes it (no box:
    // the program ends there). The next Esc ends the program.
    script.add("click " + screen.onToolbar(Id::IDC_RACE), 2500);
    script.add("key Esc", 1000);
    script.add("key Esc");

    testsupport::BuildProcess program(
        "src/app/dynavor", {"window"}, dir.path(),
        {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script.text)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    int status = 0;
    ASSERT_TRUE(program.finished(status, 60000)) << "the played Esc did not end it\n" << dir.read("pa.log") << dir.read("pac.log");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The loop as saved: closed, its nineteen legs and the legs that close it.
    _Course loop;
    ASSERT_TRUE(loop.Load(dir.file("Courses/loop.3dc").c_str())) << dir.read("pa.log");
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_GE(loop.CountRealLegs(), 19);
    // The course raced: the loop opened again with a finish, written as the last course.
    _Course last;
    ASSERT_TRUE(last.Load(dir.file("Courses/lastcrs.3dc").c_str()));
    EXPECT_FALSE(last.IsClosed());
    EXPECT_NE(last.FinishLeg(), nullptr);
    EXPECT_EQ(last.CountRealLegs(), 19);
    EXPECT_NEAR(last.GetLength(), 50.0f + 16 * 25.0f + 2 * 50.0f, 1.0f);
    EXPECT_NE(dir.read("pa.log").find("start race"), std::string::npos) << "the race was asked for";
    EXPECT_NE(dir.read("pac.log").find("      resetx\n"), std::string::npos) << "the ride was entered";

    // What the window showed with the loop closed: the toolbar and the road's plan on the slab.
    auto shot = testsupport::readPng(dir.file("loop.png"));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, kWindowWidth);
    int road = 0;
    for (int y = 0; y < shot->height; ++y) {
        for (int x = 0; x < screen.pictureWidth; ++x) {
            const uint32_t p = shot->at(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            road += r > 150 && g > 150 && b < 170 && std::abs(r - g) < 40; // the pale road strip
        }
    }
    EXPECT_GT(road, 500);
}

// A course of one straight and the finish, built on the toolbar, raced from it: the countdown
// (G), the 50 m on the simulated ergometer to "Race Over", "Save Rider 1 Performance?" and "Save
// Report?" answered yes from the handlebar (shift and key 1, which the editor and the ride let
// pass, pressed all along), R twice (the race back at its start, then the editor). Back in the
// editor the course is still the one built, and it holds the ride, which the Save list offers to
// keep as "lastperf.3dp": saved under a new name, that performance is the same course with the
// ride's samples.
TEST(EditorProgram, RacesACourseBuiltHereToItsEndAndComesBackToIt)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    testsupport::BuildProcess ergometer(
        "tools/ergosim",
        {"--rpm", "150", "--hr", "120", "--seconds", "90", "--keys", testsupport::handlebarYes(9.0, 80.0, 1.0)},
        dir.path(), {.readFirstLine = true, .environment = {}});
    ASSERT_TRUE(ergometer.started()) << "no simulator (DYNAVOR_BUILD_DIR)";
    testsupport::writePorts(dir, ergometer.firstLine());
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=2\nOpponent=none\nMeasurement=meters\n");
    dir.write("pac.ini", "[options]\nprint report dialog=true\n");

    const Screen screen;
    _Course scratch;
    const DlgFileListSave save("Save", scratch);
    Script script;
    // Unhurried clicks: a loaded machine draws few frames a second, and each click takes two.
    script.add("click " + screen.onToolbar(Id::IDC_LEG_STRAIGHT), 700);
    script.add("click " + screen.onToolbar(Id::IDC_FINISH_LINE), 700);
    script.add("click " + screen.onToolbar(Id::IDC_RACE), 700);
    // G for a while once the ride is surely up (the editor lets it pass); R a few times once the
    // questions have long been answered; then the editor again.
    script.text += testsupport::startKeys(10000, 15000);
    script.text += testsupport::resetKeys(28000, 4, 1500);
    script.time = 35000;
    script.add("capture editor.png", 500);
    // The Save list offers the ride's performance first (the course holds it now), under the name
    // the ride left it, "lastperf.3dp": that name selected whole (Ctrl+A, held long enough for a
    // slow frame to see it) and typed over.
    script.add("click " + screen.onToolbar(Id::IDC_SAVE), 600);
    script.add("click " + screen.onDialog(save, DlgFileListSave::IDC_NAME), 300);
    script.add("keydown 17", 300);
    script.add("keydown A", 600);
    script.add("keyup A", 300);
    script.add("keyup 17", 300);
    script.add("type again", 300);
    script.add("click " + screen.onDialog(save, ui::kIdOk), 800);
    script.add("key Esc");

    testsupport::BuildProcess program(
        "src/app/dynavor", {"window"}, dir.path(),
        {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script.text)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    int status = 0;
    ASSERT_TRUE(program.finished(status, 60000)) << "the played Esc did not end it\n" << testsupport::allLogs(dir);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Raced to the end, both questions answered yes, then back to the editor.
    const std::string rideLog = dir.read("pac.log");
    EXPECT_TRUE(testsupport::has(rideLog, "pac::update, back from SavePerformance\n")) << testsupport::allLogs(dir);
    EXPECT_TRUE(testsupport::has(rideLog, "   R1c\n")) << rideLog;
    const testsupport::PerformanceFile last = testsupport::readPerformance(dir.file("Rider Performance/lastperf.3dp"));
    EXPECT_GT(last.points, 0) << last.info;
    std::vector<std::string> named = testsupport::namedCopies(dir);
    named.erase(std::remove(named.begin(), named.end(), "again.3dp"), named.end());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_NE(named[0].find("-lastcrs-"), std::string::npos) << named[0];
    EXPECT_EQ(testsupport::filesEnding(dir.file("reports"), ".html").size(), 1u);
    auto editor = testsupport::readPng(dir.file("editor.png"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(testsupport::showsEditorToolbar(*editor));
    EXPECT_TRUE(testsupport::showsEditorPicture(*editor)) << "not the editor's own picture";

    // The course as built: one straight of 50 m and the finish, raced as the last course and
    // saved again from the editor after the ride, with the ride.
    EXPECT_GT(testsupport::readPerformance(dir.file("Rider Performance/again.3dp")).points, 0);
    for (const char* name : {"Courses/lastcrs.3dc", "Rider Performance/again.3dp"}) {
        _Course course;
        ASSERT_TRUE(course.Load(dir.file(name).c_str())) << name << ": " << course.Message();
        EXPECT_EQ(course.CountRealLegs(), 1) << name;
        EXPECT_NE(course.FinishLeg(), nullptr) << name;
        EXPECT_FALSE(course.IsClosed()) << name;
        EXPECT_NEAR(course.GetLength(), 50.0f, 0.5f) << name;
    }
}

} // namespace

// The test input reaches what the mouse and keyboard reach: the camera knob held down turns the
// editor's view, and F7's course viewer, which runs in a window of its own on a loop of its own,
// takes the played keys and mouse and closes on Esc; the temporary file it showed the unsaved
// course from is gone afterwards, and the program goes on until its own Esc.
TEST(EditorProgram, TheCameraKnobAndTheCourseViewerTakeTheTestInput)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    testsupport::writePorts(dir);
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\n");
    const Screen screen;
    Script script;
    script.click(screen.onToolbar(Id::IDC_LEG_STRAIGHT), 2);
    script.click(screen.onToolbar(Id::IDC_LEG_RIGHT), 4);
    script.add("capture before.png", 600);
    // The knob's left-turn region (the knob is the 128-unit square above the profile strip at
    // the picture's right edge; the region the left quarter of its middle half), held 2 s.
    script.add("mousedown 528 366", 2000);
    script.add("mouseup 528 366", 800);
    script.add("capture turned.png", 600);
    // The viewer: turned with the arrow keys and dragged with the right button, then Esc.
    script.add("key F7", 2500);
    script.add("key Left", 300);
    script.add("rightdown 300 200", 300);
    script.add("move 400 200", 300);
    script.add("rightup 400 200", 300);
    script.add("type d", 1000);
    script.add("capture viewer.png", 1000);
    script.add("key Esc", 2000);
    script.add("capture back.png", 1500);
    script.add("key Esc");
    testsupport::BuildProcess program(
        "src/app/dynavor", {"window"}, dir.path(),
        {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script.text)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    // While the viewer is open, the course it shows is in a temporary file.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !testsupport::filesEnding(dir.file("Courses"), ".1wz").empty(); }, 40000))
        << "the viewer did not open\n" << dir.read("pa.log");
    int status = 0;
    ASSERT_TRUE(program.finished(status, 60000)) << "the played Esc did not end it\n" << dir.read("pa.log");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(testsupport::filesEnding(dir.file("Courses"), ".1wz").empty()) << "the viewer's file was left behind";
    EXPECT_EQ(dir.read("dynavor.log").find("playback:"), std::string::npos) << dir.read("dynavor.log");

    // The view turned: most of the picture above the knob changed.
    auto before = testsupport::readPng(dir.file("before.png"));
    auto turned = testsupport::readPng(dir.file("turned.png"));
    ASSERT_TRUE(before && turned);
    ASSERT_EQ(before->width, turned->width);
    const int right = screen.pictureWidth * 500 / 640, bottom = kWindowHeight * 300 / 480;
    int changed = 0;
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < right; ++x) {
            changed += before->at(x, y) != turned->at(x, y);
        }
    }
    EXPECT_GT(changed, right * bottom / 20) << "the knob held did not turn the view";
    // The viewer's own picture, taken while it ran: its blue background with the course's line
    // and the position text (D) over it.
    auto viewer = testsupport::readPng(dir.file("viewer.png"));
    ASSERT_TRUE(viewer) << "the viewer took no capture";
    int background = 0, other = 0;
    for (uint32_t p : viewer->pixels) {
        const bool blue = (p & 0xFFFFFF) == 0x7F7FFF || (p & 0xFFFFFF) == 0x8080FF;
        (blue ? background : other) += 1;
    }
    EXPECT_GT(background, int(viewer->pixels.size()) / 2) << "the viewer's background";
    EXPECT_GT(other, 50) << "lines and text over it";
    // After the viewer the editor draws its picture again.
    auto back = testsupport::readPng(dir.file("back.png"));
    ASSERT_TRUE(back) << "no frame after the viewer";
    EXPECT_TRUE(testsupport::showsEditorPicture(*back)) << "not the editor's own picture after the viewer";
}

// A kill (SIGTERM, as the window's close box gives) while the port test's result list is open over
// the Options dialog ends the program as cleanly as one from the editor itself: the nested dialogs
// close, the program's own end runs, and nothing faults on the way out.
TEST(EditorProgram, AKillWhileThePortTestsResultsAreShownEndsCleanly)
{
    TempDir dir;
    ASSERT_TRUE(testsupport::writeMedia(dir));
    testsupport::writePorts(dir);
    dir.write("Data/Prefs.ini", "[Display]\nport_0=1\nport_1=1\n");
    const Screen screen;
    const uint32_t tones[1] = {0};
    const DlgDisplayOptions options(tones, 1);
    Script script;
    script.add("click " + screen.onToolbar(Id::IDC_OPTIONS), 2500);
    // No port leads anywhere: the test is over at once and its "Results" list is shown.
    script.add("click " + screen.onDialog(options, DlgDisplayOptions::IDC_CHECK_PORTS), 3000);
    // The capture marks the moment the list is up (its frames are drawn by the nested loops).
    script.add("capture results.png");
    testsupport::BuildProcess program(
        "src/app/dynavor", {"window"}, dir.path(),
        {.readFirstLine = false, .environment = {testsupport::playbackEnvironment(dir.path(), script.text)}});
    ASSERT_TRUE(program.started()) << "no program (DYNAVOR_BUILD_DIR)";
    ASSERT_TRUE(testsupport::waitUntil([&] { return dir.exists("results.png"); }, 40000))
        << "no capture with the results shown\n" << dir.read("pa.log");
    program.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(program.finished(status, 20000)) << "still running after the kill\n" << dir.read("pa.log");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string mainLog = dir.read("dynavor.log");
    EXPECT_EQ(mainLog.find("EXCEPTION"), std::string::npos) << mainLog;
    EXPECT_NE(mainLog.find("_pelora exit 2\n"), std::string::npos) << mainLog;
    EXPECT_NE(dir.read("pa.log").find("pa end 4\n"), std::string::npos) << dir.read("pa.log");
}
