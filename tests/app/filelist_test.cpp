// The Load and Save lists and the report set-up box as models: what they list, what each button
// answers, what they keep in load.ini and pac.ini, and the names the Save list refuses; run by
// input tables through the scripted dialogs and message boxes.

#include "app/dialogs/dlgfilelist.h"
#include "app/dialogs/reportsetup.h"
#include "course/_course.h"
#include "platform/ini/profile.h"
#include "platform/sys/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"
#include "ride/kadpacer.h"
#include "ride/riderhooks.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ui = platform::ui;
using In = ui::DialogInput;
using Names = std::vector<std::string>;
using Load = DlgFileList;
using Save = DlgFileListSave;

namespace {

// Shared ground for the tests here: a temporary folder holding one or more files of each kind, a
// fake clock and scripted message boxes. The dialogs answer with paths relative to the current
// folder, such as .\Courses\, so the planted folder names must match those exactly.
struct FileListTest : ::testing::Test {
    testsupport::TempDir dir;
    // Declared before scopedClock, which refers to it: members are built in this order and
    // destroyed in reverse, so the clock outlives its use.
    platform::sys::FakeClock clock{70000};
    platform::sys::ScopedClock scopedClock{clock};
    ui::ScriptedMessageBoxes boxes;

    void SetUp() override
    {
        boxes.install();
        // The expected lists put Hills before alps, as capital letters sort first by byte value (H
        // is 72, a is 97). Later tests rely on it: entry 0 is Hills.3dc and entry 1 is alps.3DC.
        // The capital extension checks that the filter ignores case, while readme.txt and flat.crs
        // must stay out of the list.
        dir.write("Courses/Hills.3dc", "x");
        dir.write("Courses/alps.3DC", "x");
        dir.write("Courses/readme.txt", "x");
        dir.write("Courses/flat.crs", "x");
        dir.write("Rider Performance/lastperf.3dp", "x");
        dir.write("reports/ride.html", "x");
    }
    // The fallback text tells a key that was never written from one that was written empty.
    std::string loadType() { return platform::ini::readString(dir.file("load.ini"), "options", "type", "<missing>"); }
    std::vector<std::string> listed(const ui::DialogModel& d, int id) { return d.control(id)->items; }
};

TEST_F(FileListTest, TheLoadListShowsTheFilesOfTheTypeKeptInLoadIni)
{
    // A null stored value means no load.ini at all. Types outside 0 to 2, here 5 and -1, fall back
    // to courses, and the 0 replaces them in the file.
    struct Case {
        const char* stored;
        Names names;
        int radio;
        const char* written;
    } cases[] = {
        {nullptr, {"Hills.3dc", "alps.3DC"}, Load::IDC_COURSE, "0"},
        {"1", {"lastperf.3dp"}, Load::IDC_PERFORMANCE, "1"},
        {"2", {"ride.html"}, Load::IDC_REPORT, "2"},
        {"5", {"Hills.3dc", "alps.3DC"}, Load::IDC_COURSE, "0"},
        {"-1", {"Hills.3dc", "alps.3DC"}, Load::IDC_COURSE, "0"},
    };
    for (const Case& c : cases) {
        // The list of the row before has written its own type here, so the null row would
        // otherwise not start without a file. Removing a file that does not exist is no error.
        std::filesystem::remove(dir.file("load.ini"));
        if (c.stored) {
            dir.write("load.ini", std::string("[options]\ntype=") + c.stored + "\n");
        }
        // Building the object already corrects and writes the type, so it is read back before
        // start() is called.
        Load load;
        EXPECT_EQ(loadType(), c.written) << "at once: " << (c.stored ? c.stored : "none");
        load.start();
        EXPECT_EQ(load.title(), "Load File");
        EXPECT_EQ(load.text(ui::kIdOk), "&Load");
        EXPECT_EQ(load.placement().kind, ui::Placement::Kind::TopRight);
        EXPECT_EQ(listed(load, Load::IDC_LIST), c.names) << (c.stored ? c.stored : "none");
        EXPECT_TRUE(load.checked(c.radio));
    }
}

TEST_F(FileListTest, EachWayOutOfTheLoadListSaysWhereTheFileComesFrom)
{
    // Source and type vary separately: a report picked by Browse has type 2 but its own source.
    // Without a choice or after Cancel the result is 0, the name is empty and the path ends at the
    // folder, even if an entry had been selected first.
    struct Case {
        const char* what;
        std::vector<In> steps;
        int result, source, type;
        const char *name, *path;
    } cases[] = {
        {"a course from the list", {In::choose(Load::IDC_LIST, 1), In::click(ui::kIdOk)}, 1, Load::SOURCE_LIST, 0,
         "alps.3DC", ".\\Courses\\alps.3DC"},
        {"a double click", {In::doubleClick(Load::IDC_LIST, 0)}, 1, Load::SOURCE_LIST, 0, "Hills.3dc", ".\\Courses\\Hills.3dc"},
        {"a performance", {In::click(Load::IDC_PERFORMANCE), In::choose(Load::IDC_LIST, 0), In::key(13)}, 1,
         Load::SOURCE_LIST, 1, "lastperf.3dp", ".\\Rider Performance\\lastperf.3dp"},
        {"nothing chosen", {In::click(ui::kIdOk)}, 0, Load::SOURCE_BROWSE_COURSE, 0, "", ".\\Courses\\"},
        {"Browse for a course", {In::click(Load::IDC_BROWSE)}, 1, Load::SOURCE_BROWSE_COURSE, 0, "Browse", ".\\Courses\\Browse"},
        {"Browse for a report", {In::click(Load::IDC_REPORT), In::click(Load::IDC_BROWSE)}, 1, Load::SOURCE_BROWSE_REPORT,
         2, "Browse", ".\\reports\\Browse"},
        {"cancelled", {In::choose(Load::IDC_LIST, 1), In::click(ui::kIdCancel)}, 0, Load::SOURCE_BROWSE_COURSE, 0, "",
         ".\\Courses\\"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("load.ini"));
        ui::ScriptedDialogs dialogs{c.steps};
        dialogs.install();
        Load load;
        EXPECT_EQ(load.DoModal(), c.result) << c.what;
        EXPECT_TRUE(dialogs.shown()[0].refused.empty()) << c.what;
        EXPECT_EQ(load.GetSource(), c.source) << c.what;
        EXPECT_EQ(load.GetType(), c.type) << c.what;
        EXPECT_STREQ(load.GetFileName(), c.name) << c.what;
        EXPECT_STREQ(load.GetPath(), c.path) << c.what;
        // A type chosen is kept at once.
        EXPECT_EQ(loadType(), std::to_string(c.type)) << c.what;
    }
}

TEST_F(FileListTest, ImportTakesATextCourseThroughTheFileBox)
{
    // One script for each dialog in the order they open: the list, then two file boxes. Cancelling
    // the first box leads back to the same list, whose second Import click opens the other box.
    // That makes three dialogs in all, not four.
    ui::ScriptedDialogs dialogs{
        {In::click(Load::IDC_IMPORT), In::click(Load::IDC_IMPORT)},
        {In::click(ui::kIdCancel)},
        {In::type(ui::FileChooser::IDC_NAME, "flat"), In::click(ui::kIdOk)},
    };
    dialogs.install();
    Load load;
    load.SetFileName(".\\Courses\\Hills.3dc");
    EXPECT_EQ(load.DoModal(), 1);
    EXPECT_EQ(load.GetSource(), Load::SOURCE_IMPORT);
    // The name was typed without an extension, so .crs comes from the file box.
    EXPECT_STREQ(load.GetFileName(), "flat.crs");
    EXPECT_EQ(std::string(load.GetPath()), dir.file("Courses/flat.crs"));
    ASSERT_EQ(dialogs.count(), 3u);
    // The first list showed the file it was given as chosen.
    EXPECT_EQ(dialogs.shown()[0].controls[0].selection, 0);
    EXPECT_EQ(dialogs.shown()[2].title, "Open");
    EXPECT_EQ(platform::sys::currentFolder(), dir.path());
}

TEST_F(FileListTest, TheTypeIsWrittenBackWhenTheListGoes)
{
    {
        // The inner block ends the list's life before the file is read again.
        Load load;
        load.start();
        load.click(Load::IDC_REPORT);
        // Choosing the report type has already stored 2, so the file is set back to 0 behind the
        // list's back. The 2 found afterwards can then only come from the destructor.
        dir.write("load.ini", "[options]\ntype=0\n");
    }
    EXPECT_EQ(loadType(), "2");
}

// ---------------------------------------------------------------------------------------------
// Save

struct SaveListTest : FileListTest {
    // Left without a finish by SetUp, which makes it an open course; a test that needs a complete
    // one calls AddFinish itself.
    _Course course;

    void SetUp() override
    {
        FileListTest::SetUp();
        course.Tidy();
        course.AppendLeg(STREIGHT, 800.0f, 0.0f, 0.0f);
    }
    // A pacer's short ride stored into the slot.
    void storePerformance(int slot) { storePerformance(course, slot); }
    // Rides the pacer over the course for 100 steps of 33 ms, so the race time ends at 3300 ms,
    // then finishes it and stores the result. A failed ASSERT here leaves only this helper; the
    // calling test runs on.
    void storePerformance(_Course& into, int slot)
    {
        KadPacer pacer(&into);
        pacer.SetName("Pace Maker");
        pacer.SetTargetWatts(240.0f);
        pacer.Reset();
        pacer.Start();
        uint32_t race = 0;
        for (int i = 0; i < 100; ++i) {
            race += 33;
            // The clock moves by the same 33 ms as the race time, so that both tell the pacer the
            // same elapsed time.
            clock.advance(33);
            pacer.Update(race, false);
        }
        pacer.m_RaceTime = race;
        pacer.FinishIfRunning(1, nullptr);
        ASSERT_TRUE(into.StorePerf(slot, &pacer));
    }
};

TEST_F(SaveListTest, ItOffersWhatTheCourseHolds)
{
    // Export depends on the finish, the rider buttons on their own slots (slot 0 is rider 1, slot
    // 1 is rider 2). The list opens on a stored performance if there is one, otherwise on the
    // course, and shows the files of that type.
    struct Case {
        const char* what;
        bool finish;
        std::vector<int> slots;
        bool rider1, rider2, exportable;
        int checkedId;
        Names names;
    } cases[] = {
        {"an open course", false, {}, false, false, false, Save::IDC_COURSE, {"Hills.3dc", "alps.3DC"}},
        {"a complete course", true, {}, false, false, true, Save::IDC_COURSE, {"Hills.3dc", "alps.3DC"}},
        {"rider 1's performance", true, {0}, true, false, true, Save::IDC_RIDER_1, {"lastperf.3dp"}},
        {"rider 2's only", true, {1}, false, true, true, Save::IDC_RIDER_2, {"lastperf.3dp"}},
    };
    for (const Case& c : cases) {
        // A course of its own for each row, because a finish or a performance added for one row
        // would carry over into the next.
        _Course own;
        own.Tidy();
        own.AppendLeg(STREIGHT, 800.0f, 0.0f, 0.0f);
        if (c.finish) {
            ASSERT_TRUE(own.AddFinish());
        }
        for (int slot : c.slots) {
            storePerformance(own, slot);
        }
        Save save("Save File", own);
        save.start();
        EXPECT_EQ(save.text(ui::kIdOk), "&Save") << c.what;
        EXPECT_EQ(save.enabled(Save::IDC_RIDER_1), c.rider1) << c.what;
        EXPECT_EQ(save.enabled(Save::IDC_RIDER_2), c.rider2) << c.what;
        EXPECT_EQ(save.enabled(Save::IDC_EXPORT), c.exportable) << c.what;
        EXPECT_EQ(save.checkedRadio(1), c.checkedId) << c.what;
        EXPECT_EQ(listed(save, Save::IDC_LIST), c.names) << c.what;
    }
}

TEST_F(SaveListTest, TheNameTypedGetsTheExtensionOfTheType)
{
    // Only what follows the last dot is replaced: a.b.3dp becomes a.b.3dc. A trailing dot is not
    // doubled, and an extension that differs only in case is rewritten too.
    const struct {
        const char* typed;
        const char* extension;
        const char* forced;
    } forced[] = {{"Ride", "3dc", "Ride.3dc"}, {"Ride.txt", "3dc", "Ride.3dc"}, {"Ride.", "3dp", "Ride.3dp"},
                  {"a.b.3dp", "3dc", "a.b.3dc"}, {"Ride.3DC", "3dc", "Ride.3dc"}};
    for (const auto& f : forced) {
        EXPECT_EQ(Save::ForceExtension(f.typed, f.extension), f.forced) << f.typed;
    }

    // A wrong extension is corrected silently, but a path separator, two dots in a row even inside
    // a name, an empty stem or blanks alone are refused with one box and result 0.
    struct Case {
        const char* typed;
        int result;
        const char* name; // and the path below .\Courses
        size_t boxes;
    } cases[] = {
        {"Ride", 1, "Ride.3dc", 0},
        {"Ride.txt", 1, "Ride.3dc", 0},
        {"..\\Ride", 0, "", 1},
        {"../Ride", 0, "", 1},
        {"sub/Ride", 0, "", 1},
        {"..", 0, "", 1},
        {"a..b", 0, "", 1},
        {".3dc", 0, "", 1},
        {"  ", 0, "", 1},
        {"", 0, "", 1},
    };
    for (const auto& c : cases) {
        // Installed anew for each row so that the count starts from zero.
        ui::ScriptedMessageBoxes fresh;
        fresh.install();
        ui::ScriptedDialogs dialogs{{In::type(Save::IDC_NAME, c.typed), In::click(ui::kIdOk)}};
        dialogs.install();
        Save save("Save File", course);
        EXPECT_EQ(save.DoModal(), c.result) << c.typed;
        ASSERT_EQ(fresh.count(), c.boxes) << c.typed;
        if (c.result) {
            EXPECT_STREQ(save.GetFileName(), c.name) << c.typed;
            EXPECT_EQ(std::string(save.GetPath()), std::string(".\\Courses\\") + c.name) << c.typed;
            EXPECT_EQ(save.GetType(), Save::TYPE_COURSE);
        } else {
            // The message quotes the text as typed, before any extension is forced on it: a..b is
            // shown as a..b.
            EXPECT_EQ(fresh.shown()[0].text, "\"" + std::string(c.typed) + "\" is not a valid file name.") << c.typed;
        }
    }
}

TEST_F(SaveListTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    // Hills.3dc has to be there for both answers, or the second pass would see no question.
    for (ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        ui::ScriptedMessageBoxes fresh{answer};
        fresh.install();
        ui::ScriptedDialogs dialogs{{In::choose(Save::IDC_LIST, 0), In::click(ui::kIdOk)}};
        dialogs.install();
        Save save("Save File", course);
        EXPECT_EQ(save.DoModal(), answer == ui::Answer::Yes ? 1 : 0);
        ASSERT_EQ(fresh.count(), 1u);
        EXPECT_EQ(fresh.shown()[0].text, "\"Hills.3dc\" exists. Do you want to overwrite?");
        EXPECT_EQ(fresh.shown()[0].caption, "Question");
    }
}

TEST_F(SaveListTest, TheListAndTheNameFollowEachOther)
{
    Save save("Save File", course);
    // The given name differs from the listed one in the case of its extension. It still selects
    // entry 1, and the name field takes the list's spelling.
    save.SetFileName(".\\Courses\\alps.3dc");
    save.start();
    EXPECT_EQ(save.selection(Save::IDC_LIST), 1);
    EXPECT_EQ(save.text(Save::IDC_NAME), "alps.3DC");
    save.type(Save::IDC_NAME, "hi");
    EXPECT_EQ(save.selection(Save::IDC_LIST), 0) << "the first entry beginning with the text";
    save.choose(Save::IDC_LIST, 1);
    EXPECT_EQ(save.text(Save::IDC_NAME), "alps.3DC");
    // No entry begins with this text, so it stays a new name; leaving the field adds the extension
    // and settles name and path.
    save.type(Save::IDC_NAME, "New");
    save.leave(Save::IDC_NAME);
    EXPECT_STREQ(save.GetFileName(), "New.3dc");
    EXPECT_STREQ(save.GetPath(), ".\\Courses\\New.3dc");
}

TEST_F(SaveListTest, BrowseAndExportSayWhatToDo)
{
    ASSERT_TRUE(course.AddFinish());
    // With rider 1's performance stored the list opens on rider 1. That is why only the course row
    // has to click a type first.
    storePerformance(0);
    struct Case {
        const char* what;
        std::vector<ui::DialogInput> steps;
        int type;
    } cases[] = {
        {"Browse for a course", {In::click(Save::IDC_COURSE), In::click(Save::IDC_BROWSE)}, Save::TYPE_BROWSE_COURSE},
        {"Browse for rider 1", {In::click(Save::IDC_BROWSE)}, Save::TYPE_BROWSE_RIDER_1},
        {"a performance", {In::type(Save::IDC_NAME, "mine"), In::click(ui::kIdOk)}, Save::TYPE_RIDER_1},
    };
    for (const Case& c : cases) {
        ui::ScriptedDialogs dialogs{c.steps};
        dialogs.install();
        Save save("Save File", course);
        EXPECT_EQ(save.DoModal(), 1) << c.what;
        EXPECT_EQ(save.GetType(), c.type) << c.what;
    }
    ui::ScriptedDialogs dialogs{{In::click(Save::IDC_EXPORT)},
                                {In::type(ui::FileChooser::IDC_NAME, "out"), In::click(ui::kIdOk)}};
    dialogs.install();
    Save save("Save File", course);
    EXPECT_EQ(save.DoModal(), 1);
    EXPECT_EQ(save.GetType(), Save::TYPE_EXPORT);
    EXPECT_STREQ(save.GetFileName(), "out.crs");
    // The export lands in the current folder itself, not below Courses.
    EXPECT_EQ(std::string(save.GetPath()), dir.file("out.crs"));
    EXPECT_EQ(dialogs.shown()[1].title, "Save As");
}

// ---------------------------------------------------------------------------------------------
// Report set-up

TEST_F(FileListTest, TheReportSetUpKeepsItsTextsInPacIni)
{
    auto key = [&](const char* name) { return platform::ini::readString(dir.file("pac.ini"), "options", name, "<missing>"); };
    // Two scripts for two runs of the same set-up object: the first ends with OK, the second
    // changes the title and the logo switch but is cancelled.
    ui::ScriptedDialogs dialogs{
        {In::type(ReportSetup::IDC_TITLE, "  My Rides \t"), In::type(ReportSetup::IDC_UPPER_LEFT, " logo.bmp\r\n"),
         In::click(ReportSetup::IDC_LOGOS), In::click(ui::kIdOk)},
        {In::type(ReportSetup::IDC_TITLE, "Other"), In::click(ReportSetup::IDC_LOGOS), In::click(ui::kIdCancel)},
    };
    dialogs.install();
    ReportSetup setup;
    EXPECT_EQ(ui::runDialog(setup), 1);
    // Opening wrote back the defaults of the missing keys; OK wrote the texts trimmed.
    EXPECT_EQ(dialogs.shown()[0].controls[1].text, "Report Title");
    EXPECT_EQ(key("report title"), "My Rides");
    EXPECT_EQ(key("upper left logo"), "logo.bmp");
    // Empty rather than missing: the key was written although nothing was entered for it.
    EXPECT_EQ(key("lower left logo"), "");
    EXPECT_EQ(key("report logos"), "true");

    // The whole file is compared, so a cancelled run may not alter even a key that this test does
    // not look up.
    const std::string before = dir.read("pac.ini");
    EXPECT_EQ(ui::runDialog(setup), ui::kIdCancel);
    EXPECT_EQ(dir.read("pac.ini"), before);
    // What shown() keeps is the dialog as it opened, before its steps ran: the saved title appears
    // here, not the "Other" typed afterwards.
    EXPECT_EQ(dialogs.shown()[1].controls[1].text, "My Rides");
}

} // namespace
