// The file box and the colour box as models: what they list and show, what OK answers and what
// they refuse, run through the scripted dialogs and message boxes.

#include "platform/sys/files.h"
#include "platform/ui/colourpicker.h"
#include "platform/ui/dialog.h"
#include "platform/ui/filechooser.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;
using In = DialogInput;
using Entries = std::vector<std::string>;

namespace {

TEST(FileFilter, PairsOfDescriptionAndPattern)
{
    // Each "^" ends a description or a pattern. A description without a pattern gives no filter,
    // and a further "^" at the end adds none.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> filters;
    } cases[] = {
        {"Course File^*.crs^", {{"Course File", "*.crs"}}},
        {"Courses^*.3dc^Performances^*.3dp^^", {{"Courses", "*.3dc"}, {"Performances", "*.3dp"}}},
        {"Both^*.3dc;*.3dp^", {{"Both", "*.3dc;*.3dp"}}},
        {"No pattern^", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<FileFilter> got = parseFileFilter(c.text);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.filters.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.filters[i].first) << c.text;
            EXPECT_EQ(got[i].patterns, c.filters[i].second) << c.text;
        }
    }
}

// Each test gets a new folder tree and its own script of message boxes. The relative folder in
// courses() is found below dir, which is also the current folder.
struct FileChooserTest : ::testing::Test {
    testsupport::TempDir dir;
    ScriptedMessageBoxes boxes;

    void SetUp() override
    {
        boxes.install();
        // The names are picked for the filters: one extension in capitals, one file that matches
        // no pattern, one performance, and a subfolder with a course of its own.
        dir.write("Courses/alps.3dc", "a");
        dir.write("Courses/Flat.3DC", "b");
        dir.write("Courses/notes.txt", "c");
        dir.write("Courses/ride.3dp", "d");
        dir.write("Courses/Old/hill.3dc", "e");
        dir.write("top.3dc", "f");
    }

    // Returns a new request each time, so a test can change its copy freely. The blank after the
    // semicolon in the third filter and the backslash in the folder are deliberate input that the
    // box has to cope with.
    FileRequest courses()
    {
        FileRequest r;
        r.filter = "Courses^*.3dc^Performances^*.3dp^Both^*.3dc; *.3dp^";
        r.folder = ".\\Courses";
        r.defaultExtension = "3dc";
        return r;
    }
};

TEST_F(FileChooserTest, ListsTheFoldersThenTheFilesOfTheFilter)
{
    FileChooser box(courses());
    box.start();
    EXPECT_EQ(box.title(), "Open");
    EXPECT_EQ(box.folder(), dir.file("Courses"));
    // Folders come first and carry a slash. Among the files the capital F sorts before the small
    // a, and "*.3dc" matches "Flat.3DC" whatever its case. Later tests count on this order for
    // their list positions.
    EXPECT_EQ(box.entries(), (Entries{"Old/", "Flat.3DC", "alps.3dc"}));
    EXPECT_EQ(box.control(FileChooser::IDC_TYPE)->items, (Entries{"Courses", "Performances", "Both"}));
    EXPECT_EQ(box.filterIndex(), 1);

    // List positions count from 0 but filterIndex() counts from 1, so choosing item 2 gives filter
    // 3. Zero is left for a request without filters.
    ASSERT_TRUE(box.choose(FileChooser::IDC_TYPE, 2));
    EXPECT_EQ(box.entries(), (Entries{"Old/", "Flat.3DC", "alps.3dc", "ride.3dp"}));
    EXPECT_EQ(box.filterIndex(), 3);

    // A folder is entered by a double click, left by "Up".
    ASSERT_TRUE(box.doubleClick(FileChooser::IDC_LIST, 0));
    EXPECT_EQ(box.folder(), dir.file("Courses/Old"));
    EXPECT_EQ(box.entries(), (Entries{"hill.3dc"}));
    // The first "Up" goes from Old to Courses, the second from Courses to the temporary folder.
    ASSERT_TRUE(box.click(FileChooser::IDC_UP));
    ASSERT_TRUE(box.click(FileChooser::IDC_UP));
    EXPECT_EQ(box.folder(), dir.path());
    EXPECT_EQ(box.entries(), (Entries{"Courses/", "top.3dc"}));
    EXPECT_EQ(platform::sys::currentFolder(), dir.path()) << "the box never changes the current folder";
}

TEST_F(FileChooserTest, OkTakesTheNameTypedInTheFolderShown)
{
    struct Case {
        const char* what;
        std::vector<In> steps;
        // Empty when no file is chosen, whether the box was cancelled or the script ended without
        // an accepted name.
        std::optional<std::string> path; // relative to the temporary folder
        // Message boxes expected. Refusing a path, a backslash or ".." shows one, while OK with
        // nothing typed or with a folder's name shows none.
        size_t boxes;
    } cases[] = {
        {"a file chosen in the list", {In::choose(FileChooser::IDC_LIST, 2), In::click(kIdOk)}, "Courses/alps.3dc", 0},
        {"a double click", {In::doubleClick(FileChooser::IDC_LIST, 1)}, "Courses/Flat.3DC", 0},
        {"the default extension", {In::type(FileChooser::IDC_NAME, "new"), In::key(13)}, "Courses/new.3dc", 0},
        {"an extension of its own", {In::type(FileChooser::IDC_NAME, "new.txt"), In::click(kIdOk)}, "Courses/new.txt", 0},
        {"a folder's name enters it", {In::type(FileChooser::IDC_NAME, "Old"), In::click(kIdOk)}, std::nullopt, 0},
        {"a path is refused", {In::type(FileChooser::IDC_NAME, "../top.3dc"), In::click(kIdOk)}, std::nullopt, 1},
        {"a backslash is refused", {In::type(FileChooser::IDC_NAME, "Old\\hill.3dc"), In::click(kIdOk)}, std::nullopt, 1},
        {"the parent is refused", {In::type(FileChooser::IDC_NAME, ".."), In::click(kIdOk)}, std::nullopt, 1},
        {"nothing typed", {In::click(kIdOk)}, std::nullopt, 0},
        {"cancelled", {In::choose(FileChooser::IDC_LIST, 2), In::click(kIdCancel)}, std::nullopt, 0},
        {"closed", {In::choose(FileChooser::IDC_LIST, 2), In::close()}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // Installed in place of the fixture's boxes, so that the count starts at zero for each
        // case.
        ScriptedMessageBoxes fresh;
        fresh.install();
        ScriptedDialogs dialogs{c.steps};
        dialogs.install();
        // In the script, list item 2 is alps.3dc and item 1 Flat.3DC. The extension is added only
        // to a name without one: "new" becomes new.3dc, but "new.txt" stays as typed.
        std::optional<std::string> got = chooseFile(courses());
        EXPECT_EQ(got, c.path ? std::optional<std::string>(dir.file(*c.path)) : std::nullopt) << c.what;
        EXPECT_EQ(fresh.count(), c.boxes) << c.what;
        // No step was turned down by the dialog, so an empty result comes from the chooser's own
        // rules and not from a script that missed its control.
        EXPECT_TRUE(dialogs.shown()[0].refused.empty()) << c.what;
    }
}

TEST_F(FileChooserTest, AFileThatMustExistAndOneThatWouldBeReplaced)
{
    FileRequest open = courses();
    open.fileMustExist = true;
    {
        // The first OK fails and leaves the box open, so the same script can type a second name.
        // Both names lack an extension; the message shows that "3dc" is added before the file is
        // looked for.
        ScriptedDialogs dialogs{{In::type(FileChooser::IDC_NAME, "missing"), In::click(kIdOk),
                                 In::type(FileChooser::IDC_NAME, "alps"), In::click(kIdOk)}};
        dialogs.install();
        EXPECT_EQ(chooseFile(open), dir.file("Courses/alps.3dc"));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "\"missing.3dc\" was not found.");
    }
    FileRequest save = courses();
    save.save = true;
    save.overwritePrompt = true;
    // Queued only after the "not found" box has been shown, so these answers go to the two
    // questions about replacing.
    boxes.push(Answer::No);
    boxes.push(Answer::Yes);
    // The name is typed once but OK is clicked twice: No returns to the chooser with "alps" still
    // in place, and the second OK asks again and gets Yes.
    ScriptedDialogs dialogs{{In::type(FileChooser::IDC_NAME, "alps"), In::click(kIdOk), In::click(kIdOk)}};
    dialogs.install();
    EXPECT_EQ(chooseFile(save), dir.file("Courses/alps.3dc"));
    EXPECT_EQ(dialogs.shown()[0].title, "Save As");
    // The fixture's boxes count through the whole test: one for the missing file and two for the
    // replacement. Index 1 is therefore the first question.
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_EQ(boxes.shown()[1].text, "\"alps.3dc\" already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes.shown()[2].buttons, Buttons::YesNo);
}

TEST_F(FileChooserTest, AMissingFolderShowsTheCurrentOneAndTheFirstFilterStandsInForAnUnknownOne)
{
    FileRequest r = courses();
    r.folder = "Nowhere";
    // There are three filters, so 7 is out of range and the box falls back to 1.
    r.filterIndex = 7;
    r.fileName = "start.3dc";
    r.title = "Import";
    FileChooser box(r);
    box.start();
    EXPECT_EQ(box.title(), "Import");
    EXPECT_EQ(box.folder(), dir.path());
    EXPECT_EQ(box.filterIndex(), 1);
    EXPECT_EQ(box.text(FileChooser::IDC_NAME), "start.3dc");

    // A request with nothing set lists every file of the current folder. With no filters the index
    // is 0 and the type list is disabled.
    FileRequest everything;
    FileChooser all(everything);
    all.start();
    EXPECT_EQ(all.entries(), (Entries{"Courses/", "top.3dc"}));
    EXPECT_EQ(all.filterIndex(), 0);
    EXPECT_FALSE(all.enabled(FileChooser::IDC_TYPE));
}

TEST(ColourPicker, StartsAtTheColourAndAnswersTheOneShown)
{
    struct Case {
        const char* what;
        std::vector<In> steps;
        // The colour is 0xAARRGGBB. From the starting 0x102030, setting green to 255 gives
        // 0xFF10FF30; a red of 300 or 999 is held at 255, and an emptied box counts as 0.
        std::optional<uint32_t> colour;
    } cases[] = {
        {"unchanged", {In::click(kIdOk)}, 0xFF102030u},
        {"a slider", {In::slide(ColourPicker::IDC_RED_SLIDER + 1, 255), In::click(kIdOk)}, 0xFF10FF30u},
        {"a slider past its end", {In::slide(ColourPicker::IDC_RED_SLIDER, 999), In::click(kIdOk)}, 0xFFFF2030u},
        {"a number", {In::type(ColourPicker::IDC_RED_EDIT + 2, "7"), In::click(kIdOk)}, 0xFF102007u},
        {"a number too large", {In::type(ColourPicker::IDC_RED_EDIT, "300"), In::click(kIdOk)}, 0xFFFF2030u},
        {"an emptied box", {In::type(ColourPicker::IDC_RED_EDIT, ""), In::click(kIdOk)}, 0xFF002030u},
        {"cancelled", {In::slide(ColourPicker::IDC_RED_SLIDER, 0), In::click(kIdCancel)}, std::nullopt},
        {"closed", {In::close()}, std::nullopt},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs{c.steps};
        dialogs.install();
        // The colour goes in with a top byte of 0 and comes back with 0xFF, even when nothing was
        // changed.
        EXPECT_EQ(pickColour(0x00102030u), c.colour) << c.what;
        EXPECT_TRUE(dialogs.shown()[0].refused.empty()) << c.what;
    }

    ColourPicker picker(0xFF804020u);
    picker.start();
    EXPECT_EQ(picker.text(ColourPicker::IDC_RED_EDIT), "128");
    // The controls of each channel have consecutive ids, with red first, then green (+1) and blue
    // (+2). Green is 0x40, so its slider stands at 64.
    EXPECT_EQ(picker.value(ColourPicker::IDC_RED_SLIDER + 1), 64);
    EXPECT_EQ(picker.control(ColourPicker::IDC_PREVIEW)->colour, 0xFF804020u);
    // The limit applies while typing and not only at OK: the text itself turns into "255" and the
    // preview follows at once.
    picker.type(ColourPicker::IDC_RED_EDIT + 2, "999");
    EXPECT_EQ(picker.text(ColourPicker::IDC_RED_EDIT + 2), "255");
    EXPECT_EQ(picker.control(ColourPicker::IDC_PREVIEW)->colour, 0xFF8040FFu);
}

} // namespace
