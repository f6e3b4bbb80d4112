// The title screen on a fake clock: where a click chooses, the keypad's keys, the newer of the last
// course and the last performance, the ride that cannot start, the first choice standing, and the
// title box's fade.

#include "app/patitle.h"
#include "course/_course.h"
#include "screentest.h"
#include "support/casename.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

class TitleTest : public screentest::ScreenTest {
public:
    TitleTest()
    {
        platform::sys::makeDirectory(dir.file("Courses"));
        platform::sys::makeDirectory(dir.file("Rider Performance"));
        app->MakeEditor();
        app->startRace = [this] {
            // Noted inside the call, so a test sees the course as it stood when the ride began.
            // rideStarts is read at that moment too, so a test may change it after construction.
            rideCourseComplete = app->course.course->IsComplete();
            rideLegs = app->course.course->LegCount();
            return rideStarts;
        };
    }

    PATitle* startTitle()
    {
        // The state machine holds the reference, so title is a borrowed pointer and is not
        // released here. make also empties the journal, so it starts with what the title does.
        title = make<PATitle>();
        title->Enter();
        return title;
    }
    // A course of `legs` straight legs without a finish, saved under the name.
    void saveCourse(const std::string& name, int legs)
    {
        // Saved before the finish is added, so the file has none; the finish then goes only to the
        // copy in memory, whose leg count is what a ride should report. The ASSERTs leave just
        // this helper, not the calling test.
        _Course made(false);
        made.Tidy();
        for (int i = 0; i < legs; ++i) {
            ASSERT_TRUE(made.AddLeg(0));
        }
        ASSERT_FALSE(made.IsComplete());
        ASSERT_TRUE(made.Save(dir.file(name).c_str(), -1)) << name;
        ASSERT_TRUE(made.AddFinish());
        legsWithFinish[name] = made.LegCount();
    }
    void setAge(const std::string& name, int secondsOld)
    {
        // Counted from the fixture's one `now`, so two files given the same age get exactly equal
        // times.
        std::filesystem::last_write_time(dir.file(name), now - std::chrono::seconds(secondsOld));
    }

    const std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now();
    PATitle* title = nullptr;
    bool rideStarts = true;
    bool rideCourseComplete = false;
    int rideLegs = -1;
    std::map<std::string, int> legsWithFinish; // of each file saved
};

// ---------------------------------------------------------------------------------------------
// Clicks

struct ClickCase {
    int x, y;
    const char* choice; // "ride", "editor" or nothing
};

class TitleClickTest : public TitleTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TitleClickTest, AClickChoosesByItsButton)
{
    const ClickCase& c = GetParam();
    saveCourse("Courses/LastCrs.3dc", 3);
    startTitle();
    tick(*title, 40);
    click(c.x, c.y);
    tick(*title, 40);
    const std::string choice = c.choice;
    if (choice == "ride") {
        EXPECT_EQ(app->journal, (Journal{"StartRace"}));
    } else if (choice == "editor") {
        EXPECT_EQ(app->journal, (Journal{"SetNextState editor"}));
    } else {
        EXPECT_EQ(app->journal, Journal{});
    }
    EXPECT_EQ(title->Chosen(), !choice.empty());
}

// Edges are tried pixel by pixel: the ride button takes x 324 to 511 and y 70 to 259, the build
// button x 129 to 315 over the same height. Left and top edges belong to a button, right and
// bottom ones do not, so 511 rides and 512 does nothing.
INSTANTIATE_TEST_SUITE_P(Positions, TitleClickTest,
                         ::testing::Values(ClickCase{324, 70, "ride"}, // the ride button's top-left corner
                                           ClickCase{511, 259, "ride"}, ClickCase{420, 150, "ride"},
                                           ClickCase{512, 150, ""}, // its right and bottom edges are outside
                                           ClickCase{420, 260, ""}, ClickCase{323, 150, ""},
                                           ClickCase{420, 69, ""},
                                           ClickCase{316, 100, ""}, // between the buttons
                                           ClickCase{315, 259, "editor"}, ClickCase{129, 70, "editor"},
                                           ClickCase{200, 150, "editor"}, ClickCase{128, 150, ""},
                                           ClickCase{200, 260, ""}, ClickCase{320, 400, ""}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                             return "at" + std::to_string(info.param.x) + "_" + std::to_string(info.param.y);
                         });

TEST_F(TitleTest, AButtonHeldWithoutAClickChoosesNothing)
{
    startTitle();
    // The point lies on the build button, so only the missing m_LeftClick keeps the title from
    // choosing.
    app->input.m_LeftDown = true;
    app->input.m_LeftDownPos = {200, 150};
    tick(*title, 40);
    EXPECT_EQ(app->journal, Journal{});
}

// ---------------------------------------------------------------------------------------------
// The keypad

struct KeyCase {
    const char* what;
    // Keypad bytes, one bit for each contact: 0x02 is key 1, 0x04 key 2, 0x08 key 3 and 0x01 the
    // strap.
    uint8_t heldAtStart;
    uint8_t keys;
    const char* choice;
};

// GoogleTest finds this by the argument's type and prints the case by name; otherwise it would
// dump the struct's bytes, pointers included.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.what;
}

class TitleKeyTest : public TitleTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TitleKeyTest, AKeyThatGoesDownChooses)
{
    const KeyCase& c = GetParam();
    saveCourse("Courses/LastCrs.3dc", 3);
    // Set before the title is entered, so these bits count as held and not as pressed.
    setKeys(c.heldAtStart); // as the intro left them
    startTitle();
    tick(*title, 40);
    EXPECT_EQ(app->journal, Journal{}) << "nothing is chosen by what was down already";
    setKeys(c.keys);
    tick(*title, 40);
    const std::string choice = c.choice;
    if (choice == "ride") {
        EXPECT_EQ(app->journal, (Journal{"StartRace"}));
    } else if (choice == "editor") {
        EXPECT_EQ(app->journal, (Journal{"SetNextState editor"}));
    } else {
        EXPECT_EQ(app->journal, Journal{});
    }
}

// What counts is a bit that is set now and was not before. From 0x04 to 0x06 the new bit is 0x02,
// so key 1 builds although key 2 is down; from 0x01 to 0x05 it is 0x04, which rides. When both
// keys are new, key 1 wins.
INSTANTIATE_TEST_SUITE_P(
    Keys, TitleKeyTest,
    ::testing::Values(KeyCase{"key 1 builds", 0x00, 0x02, "editor"}, KeyCase{"key 2 rides", 0x00, 0x04, "ride"},
                      KeyCase{"keys 1 and 2 at once build", 0x00, 0x06, "editor"},
                      KeyCase{"the heart-rate strap's contact is no key", 0x00, 0x01, ""},
                      KeyCase{"key 2 with the strap in contact rides", 0x01, 0x05, "ride"},
                      KeyCase{"key 3 chooses nothing", 0x00, 0x08, ""},
                      KeyCase{"key 2 held from the intro", 0x04, 0x04, ""},
                      KeyCase{"key 1 pressed while key 2 is held", 0x04, 0x06, "editor"}),
    testsupport::CaseName());

TEST_F(TitleTest, AKeyHeldFromTheIntroChoosesOnceReleasedAndPressedAgain)
{
    setKeys(0x04);
    startTitle();
    for (int n = 0; n < 5; ++n) {
        tick(*title, 40);
    }
    setKeys(0x00);
    tick(*title, 40);
    EXPECT_EQ(app->journal, Journal{});
    setKeys(0x04);
    tick(*title, 40);
    EXPECT_EQ(app->journal, (Journal{"SetNextState editor"})) << "no last course: the editor";
}

// ---------------------------------------------------------------------------------------------
// The ride on the last course or performance

struct NewerCase {
    const char* what;
    int courseAge;      // seconds; -1: no file
    int performanceAge; // seconds; -1: no file
    const char* ridden; // "course", "performance", or nothing (the editor)
};

void PrintTo(const NewerCase& c, std::ostream* out)
{
    *out << c.what;
}

class TitleNewerTest : public TitleTest, public ::testing::WithParamInterface<NewerCase> {};

TEST_P(TitleNewerTest, RidesTheNewerFile)
{
    const NewerCase& c = GetParam();
    // Told apart by their legs: the course has 3, the performance's course 5.
    if (c.courseAge >= 0) {
        saveCourse("Courses/LastCrs.3dc", 3);
        // Saving stamps the file with the present time, so the age has to be set afterwards.
        setAge("Courses/LastCrs.3dc", c.courseAge);
    }
    if (c.performanceAge >= 0) {
        saveCourse("Rider Performance/LastPerf.3dp", 5);
        setAge("Rider Performance/LastPerf.3dp", c.performanceAge);
    }
    startTitle();
    title->RideLastCourse();
    const std::string ridden = c.ridden;
    if (ridden.empty()) {
        EXPECT_EQ(app->journal, (Journal{"SetNextState editor"}));
        EXPECT_STREQ(app->course.m_CourseFile, ".\\Courses\\Lastcrs.3dc") << "unchanged";
        return;
    }
    EXPECT_EQ(app->journal, (Journal{"StartRace"}));
    const bool performance = ridden == "performance";
    EXPECT_EQ(std::string(app->course.m_CourseFile),
              dir.file(performance ? "Rider Performance/LastPerf.3dp" : "Courses/LastCrs.3dc"));
    // Its three or five straights, and the finish added before the ride.
    EXPECT_EQ(rideLegs, legsWithFinish[performance ? "Rider Performance/LastPerf.3dp" : "Courses/LastCrs.3dc"]);
    // The leg check above can tell the files apart only if the counts differ. Looking up a file
    // that was not saved adds a 0 to the map, which differs as well.
    EXPECT_NE(legsWithFinish["Courses/LastCrs.3dc"], legsWithFinish["Rider Performance/LastPerf.3dp"]);
    EXPECT_TRUE(rideCourseComplete);
}

// Age counts backwards: 50 seconds is newer than 100. Equal ages go to the course, so the
// performance has to be strictly newer.
INSTANTIATE_TEST_SUITE_P(Files, TitleNewerTest,
                         ::testing::Values(NewerCase{"neither: the editor", -1, -1, ""},
                                           NewerCase{"only the course", 100, -1, "course"},
                                           NewerCase{"only the performance", -1, 100, "performance"},
                                           NewerCase{"the performance newer", 100, 50, "performance"},
                                           NewerCase{"the course newer", 50, 100, "course"},
                                           NewerCase{"both as old: the course", 100, 100, "course"}),
                         testsupport::CaseName());

TEST_F(TitleTest, ARideThatCannotStartLeadsToTheEditor)
{
    saveCourse("Courses/LastCrs.3dc", 3);
    // StartRace is still called and answers false; the editor follows in the same tick, and that
    // counts as the choice.
    rideStarts = false;
    startTitle();
    click(400, 150);
    tick(*title, 40);
    EXPECT_EQ(app->journal, (Journal{"StartRace", "SetNextState editor"}));
    EXPECT_TRUE(title->Chosen());
}

// A last course that cannot be read is no ride of length 0: the box says which file and why, and
// the editor follows without a ride being tried.
TEST_F(TitleTest, ALastCourseThatCannotBeReadIsSaidWithItsReason)
{
    struct Case {
        const char* name;
        // A std::string with an explicit length, because the bytes contain zeros at which a plain
        // C string would end.
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"cut short", std::string("\x06\0", 2), "the file is cut short (2 bytes)"},
        {"a section longer than the file", std::string("\x06\0\0\0R_LG\xff\xff\0\0junk", 16),
         "its first section header is damaged or cut short"},
        // Three legs announced, none there.
        {"legs cut off", std::string("\x06\0\0\0R_LG\x04\0\0\0\x03\0\0\0", 16),
         "its section \"R_LG\" is damaged or cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("Courses/LastCrs.3dc", c.bytes);
        // All cases share one fixture, so the journal is emptied and the boxes are counted from
        // where they stand. startTitle makes a new title each time, since one that has chosen
        // takes nothing more.
        app->journal.clear();
        const size_t shown = boxes.count();
        startTitle();
        click(400, 150);
        tick(*title, 40);
        EXPECT_EQ(app->journal, (Journal{"SetNextState editor"})) << "no ride is tried";
        ASSERT_EQ(boxes.count(), shown + 1);
        const std::string text = boxes.shown().back().text;
        const std::string start = "Cannot read \"" + dir.file("Courses/LastCrs.3dc") + "\": ";
        EXPECT_EQ(text.rfind(start, 0), 0u) << text;
        // The search starts after the path, so a folder name cannot pass for the reason.
        EXPECT_NE(text.find(c.why, start.size()), std::string::npos) << c.why << " in " << text;
        EXPECT_EQ(boxes.shown().back().caption, "Error");
    }
}

TEST_F(TitleTest, WithoutAnEditorTheBuildButtonWaits)
{
    // The title finds no editor to go to: the journal must stay empty, without even a switch to
    // null.
    app->editor.reset();
    startTitle();
    click(200, 150);
    tick(*title, 40);
    EXPECT_EQ(app->journal, Journal{});
    EXPECT_FALSE(title->Chosen()) << "another choice may still be made";
}

// ---------------------------------------------------------------------------------------------
// The first choice stands

TEST_F(TitleTest, AfterAChoiceNothingMoreIsTaken)
{
    saveCourse("Courses/LastCrs.3dc", 3);
    startTitle();
    click(200, 150);
    tick(*title, 40);
    ASSERT_EQ(app->journal, (Journal{"SetNextState editor"}));
    // The same tick in the program: the switch has begun.
    title->BeginLeave();
    click(400, 150);
    tick(*title, 40);
    // The byte goes from 0x04 to 0x02, so each key in turn is newly down; both would choose on a
    // fresh title.
    setKeys(0x04);
    tick(*title, 40);
    setKeys(0x02);
    tick(*title, 40);
    title->RideLastCourse();
    title->GoToEditor();
    EXPECT_EQ(app->journal, (Journal{"SetNextState editor"}));
}

TEST_F(TitleTest, AKeyAndAClickOnOneTickMakeOneChoice)
{
    saveCourse("Courses/LastCrs.3dc", 3);
    startTitle();
    // The click is on the other button, so the journal tells which input wins: the key. The click
    // must not add a second choice.
    setKeys(0x02); // build
    click(400, 150);        // ride
    tick(*title, 40);
    EXPECT_EQ(app->journal, (Journal{"SetNextState editor"}));
}

TEST_F(TitleTest, FadesInOverHalfASecondAndOutOverHalfASecond)
{
    startTitle();
    EXPECT_FLOAT_EQ(app->Fader().GetTarget(), 1.0f);
    // The rate is in levels per second: 2.0 for 250 ms gives 0.5, and a second tick of 250 ms
    // completes the fade.
    EXPECT_FLOAT_EQ(app->Fader().GetRate(), 2.0f);
    tick(*title, 250);
    EXPECT_FLOAT_EQ(app->Fader().GetLevel(), 0.5f);
    tick(*title, 250);
    EXPECT_FLOAT_EQ(app->Fader().GetLevel(), 1.0f);
    // Leaving starts the fade-out; the title counts as left only when all 500 ms have passed, not
    // at 250.
    EXPECT_TRUE(title->BeginLeave());
    EXPECT_FALSE(title->IsLeft());
    tick(*title, 250);
    EXPECT_FALSE(title->IsLeft());
    tick(*title, 250);
    EXPECT_TRUE(title->IsLeft());
}

TEST_F(TitleTest, TheGradientComesFromBlackOverASecond)
{
    startTitle();
    SolidBackdrop& backdrop = title->Backdrop();
    EXPECT_EQ(backdrop.CornerColors(), (std::array<uint32_t, 4>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}));
    EXPECT_FLOAT_EQ(backdrop.GetTarget(), 1.0f);
    EXPECT_FLOAT_EQ(backdrop.GetRate(), 1.0f);
    // Jumps to the end of the fade instead of ticking. Channels are scaled by 255 and rounded: 0.3
    // gives 76.5 and so 77 (0x4D), 0.6 gives 153 (0x99) and 0.8 gives 204 (0xCC).
    backdrop.SetLevel(1.0f);
    // Blue (0.3, 0.6, 1.0) at the top corners, tan (0.8, 0.6, 0.3) at the bottom ones.
    EXPECT_EQ(backdrop.CornerColors(), (std::array<uint32_t, 4>{0xFF4D99FFu, 0xFF4D99FFu, 0xFFCC994Du, 0xFFCC994Du}));
}

// ---------------------------------------------------------------------------------------------
// The title box

TEST_F(TitleTest, TheTitleBoxGoesFourSecondsAfterTheScreenHasFadedIn)
{
    startTitle();
    app->clock.m_FrameTime = platform::sys::nowMs();
    EXPECT_FLOAT_EQ(title->BoxAlpha(), 1.0f);
    tick(*title, 400);
    EXPECT_FLOAT_EQ(title->BoxAlpha(), 1.0f) << "still fading in";
    tick(*title, 100); // faded in: the box starts to fade 3 s from now
    const uint32_t in = app->clock.m_FrameTime;
    EXPECT_FLOAT_EQ(title->BoxAlpha(), 1.0f);
    struct {
        uint32_t after;
        float alpha;
    } const table[] = {{2999, 1.0f}, {3000, 1.0f}, {3250, 0.75f}, {3500, 0.5f}, {3999, 0.001f}, {4000, 0.0f}, {9000, 0.0f}};
    for (const auto& row : table) {
        // Sets the frame time outright, so the rows do not add up. The alpha is 1 for 3000 ms and
        // then falls by 1 over 1000 ms: at 3250 it is 1 - 250 / 1000 = 0.75, and past 4000 it
        // stays at 0.
        app->clock.m_FrameTime = in + row.after;
        EXPECT_NEAR(title->BoxAlpha(), row.alpha, 1e-4f) << row.after << " ms after the fade-in";
    }
}

TEST_F(TitleTest, TheTitleBoxWaitsForTheFadeInHoweverLong)
{
    startTitle();
    app->Fader().FadeTo(1.0f, 10.0f); // a slow fade: the box stays until 3 s after it ends
    // The fade takes 10 s, that is 100 ticks of 100 ms; after 99 of them the screen is still a
    // little short of full, so the box has not begun its wait.
    for (int n = 0; n < 99; ++n) {
        tick(*title, 100);
        ASSERT_FLOAT_EQ(title->BoxAlpha(), 1.0f) << n;
    }
    tick(*title, 100);
    // The result is dropped on purpose: the call stands for the frame from which the wait counts.
    // 3500 ms later the 3 s are over and the box is 500 ms into its one-second fade, hence 0.5.
    title->BoxAlpha(); // a frame drawn: the screen is in
    tick(*title, 3500);
    EXPECT_NEAR(title->BoxAlpha(), 0.5f, 1e-4f);
}

} // namespace
