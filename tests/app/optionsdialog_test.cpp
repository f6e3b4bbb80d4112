// The Options dialog as a model: what it shows of the working copy, what OK takes into it, the
// other settings files written at each click of their boxes, what Cancel leaves, the clamps, the opponent and rider
// slot rules, the rider profiles through the rider dialog, and "Check Comm Ports" finding the
// simulated ergometer (build/tools/ergosim) on a mapped COM name.

#include "app/dialogs/dialogrider.h"
#include "app/dialogs/dlgdisplayoptions.h"
#include "app/dialogs/geardialog.h"
#include "app/dialogs/reportsetup.h"
#include "app/displayprefs.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/modaldialog.h"
#include "platform/ini/profile.h"
#include "platform/sys/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "ride/riderdata.h"
#include "ride/serial.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui = platform::ui;
using In = ui::DialogInput;
using O = DlgDisplayOptions;
using Names = std::vector<std::string>;

namespace {

// Light to dark, and handed over with their count of 6. No expectation in these tests reads them
// back.
constexpr uint32_t kTones[6] = {0x00C0D0F0, 0x00A0B0E0, 0x008090C0, 0x006070A0, 0x00405080, 0x00203040};

// Each test gets a fresh folder, its own preferences loaded from it and scripted message boxes. A
// test changes prefs first and only then calls options(), since the dialog takes its values at
// that call.
struct OptionsTest : ::testing::Test {
    testsupport::TempDir dir;
    // Answers are queued with push() before the dialog runs. The boxes that came up can be read
    // afterwards through count() and shown().
    ui::ScriptedMessageBoxes boxes;
    DisplayPrefs prefs;
    // Read while the fixture is being constructed, so before SetUp overwrites the global. TearDown
    // can then put back the value it found.
    bool savedAutodetect = g_autodetect;

    void SetUp() override
    {
        // The folders are set before anything is loaded, because loadDisplayPrefs below is given
        // no path.
        setProgramFolders();
        // Ann, then Bob, in file order; Bob rides in slot 1.
        dir.write("Data/Prefs.ini", "[Display]\nrider_0=Ann\nrider_1=Bob\nport_0=4\nport_1=6\n"
                                    "[R:Ann]\nweight=60.000000\n[R:Bob]\nweight=80.000000\n");
        boxes.install();
        // Both globals outlive a test, so they are set here. Otherwise a value left by an earlier
        // test would decide the checks on units and autodetect.
        g_metricUnits = true;
        g_autodetect = true;
        // Only fills the parameter; no test looks at it.
        bool fullScreen = false;
        loadDisplayPrefs(prefs, fullScreen, nullptr);
    }
    // Units go back to metric whatever they were before, while autodetect returns to its saved
    // value.
    void TearDown() override
    {
        g_metricUnits = true;
        g_autodetect = savedAutodetect;
    }

    // The dialog on the preferences, as the editor's toolbar opens it.
    std::unique_ptr<O> options()
    {
        auto dialog = std::make_unique<O>(kTones, 6);
        // The dialog works on m_Data and the tests read their results there. The fixture's prefs
        // stay as loaded, so one test can open several dialogs from the same start.
        dialog->m_Data = prefs;
        return dialog;
    }
    std::string setting(const char* file, const char* key)
    {
        // Reads the file on disk, not the dialog, so it shows what has really been written. The
        // fallback "<missing>" tells an absent key from one holding "false".
        return platform::ini::readString(dir.file(file), "options", key, "<missing>");
    }
};

TEST_F(OptionsTest, OpensOnTheWorkingCopy)
{
    // Only two of the four pac.ini keys are given, and df.ini is not written at all. The checks at
    // the end of the test can therefore tell stored values from defaults.
    dir.write("pac.ini", "[options]\nprint report dialog=true\nshow rider info=true\n");
    prefs.Speed_Ave = true;
    prefs.Profile = DisplayPrefs::PROFILE_TOP;
    prefs.Opponent = DisplayPrefs::OPPONENT_NONE;
    g_metricUnits = false;
    auto o = options();
    o->start();
    EXPECT_EQ(o->title(), "Options");
    EXPECT_TRUE(o->checked(O::IDC_RIDE_ALONE));
    // Neither 200 nor 3 stands in the fixture's Prefs.ini, so these are the values used when the
    // file is silent. The range test below counts on the same two for its empty input.
    EXPECT_EQ(o->text(O::IDC_WATTS), "200");
    EXPECT_EQ(o->text(O::IDC_DELAY), "3");
    EXPECT_TRUE(o->checked(O::IDC_PREVIOUS));
    EXPECT_FALSE(o->checked(O::IDC_BAR_OFF));
    // Only the average was set by this test; the speed box on and the maximum off come from the
    // loaded preferences.
    EXPECT_TRUE(o->checked(O::IDC_SPEED) && o->checked(O::IDC_SPEED_AVE) && !o->checked(O::IDC_SPEED_MAX));
    EXPECT_TRUE(o->checked(O::IDC_PROFILE_TOP));
    EXPECT_TRUE(o->checked(O::IDC_FEET));
    EXPECT_TRUE(o->checked(O::IDC_AUTODETECT));
    EXPECT_TRUE(o->checked(O::IDC_RACE_LOG) && o->checked(O::IDC_SIGNS) && !o->checked(O::IDC_MUSIC));
    // Rider slot 1: the list in reverse file order, its rider chosen, its port.
    EXPECT_TRUE(o->checked(O::IDC_SLOT_1));
    EXPECT_FALSE(o->enabled(O::IDC_SLOT_2)) << "no second ergometer";
    EXPECT_EQ(o->control(O::IDC_RIDERS)->items, (Names{"Bob", "Ann"}));
    // Slot 1 holds Ann. She is first in the file but last in the reversed list, hence index 1 and
    // not 0.
    EXPECT_EQ(o->selection(O::IDC_RIDERS), 1);
    EXPECT_EQ(o->text(O::IDC_PORT), "4");
    // Slot() counts from 0 while the control names count from 1, so IDC_SLOT_1 goes with riders[0]
    // and ports[0].
    EXPECT_EQ(o->Slot(), 0);
    EXPECT_EQ(o->control(O::IDC_WATTS_SPIN)->maximum, 3000);
    EXPECT_EQ(o->control(O::IDC_DELAY_SPIN)->maximum, 60);
    EXPECT_EQ(o->control(O::IDC_PORT_SPIN)->maximum, 20);
    // Settings of other files, their defaults written back.
    EXPECT_TRUE(o->checked(O::IDC_REPORTS) && o->checked(O::IDC_RIDER_INFO));
    EXPECT_FALSE(o->checked(O::IDC_TRAINING_PEAKS) || o->checked(O::IDC_REPORT_LOGOS) || o->checked(O::IDC_DRAG_FACTOR));
    EXPECT_TRUE(o->enabled(O::IDC_REPORT_LOGOS));
    // Neither key existed before start(), so opening the dialog is enough to write them, without a
    // click or OK.
    EXPECT_EQ(setting("pac.ini", "training peaks"), "false");
    EXPECT_EQ(setting("df.ini", "drag factor"), "false");
    // Riding alone there is no lead to show.
    EXPECT_FALSE(o->enabled(O::IDC_LEAD));
    EXPECT_TRUE(o->enabled(O::IDC_DISTANCE));
}

TEST_F(OptionsTest, TheGroupsAndLabelsCarryTheDialogsTextsOnly)
{
    auto o = options();
    Names groups, labels;
    // The controls are read without start(), so their texts must be in place once the dialog is
    // constructed. Comparing whole lists also fails on an extra frame or label, or on a changed
    // order.
    for (const ui::Control& c : o->controls()) {
        if (c.kind == ui::ControlKind::GroupBox) {
            groups.push_back(c.text);
        } else if (c.kind == ui::ControlKind::Static) {
            labels.push_back(c.text);
        }
    }
    // Feet and Meters stand in a frame of their own with no caption.
    EXPECT_EQ(groups, (Names{"Race Against", "Data Bar", "", "Course Profile", "", ""}));
    EXPECT_EQ(labels, (Names{"Watts", "Seconds Delay", "AVG", "Peak", "Rider", "Comm Port"}));
}

TEST_F(OptionsTest, OkTakesEveryControlAndTheOtherSettingsHoldTheirBoxes)
{
    // Reports has to be clicked before Report logos. With no pac.ini it starts off, and while it
    // is off the logos box is disabled and would not take its click.
    ui::ScriptedDialogs dialogs{{
        In::click(O::IDC_ANOTHER), In::type(O::IDC_WATTS, "250"), In::type(O::IDC_DELAY, "9"),
        In::click(O::IDC_NAME), In::click(O::IDC_WATTS_MAX), In::click(O::IDC_PP), In::click(O::IDC_WIND),
        In::click(O::IDC_PROFILE_OFF), In::click(O::IDC_FEET), In::click(O::IDC_MUSIC), In::click(O::IDC_RACE_LOG),
        In::click(O::IDC_AUTODETECT), In::click(O::IDC_TRAINING_PEAKS), In::click(O::IDC_REPORTS),
        In::click(O::IDC_REPORT_LOGOS), In::click(O::IDC_DRAG_FACTOR), In::choose(O::IDC_RIDERS, 0),
        In::type(O::IDC_PORT, "7"), In::click(ui::kIdOk),
    }};
    dialogs.install();
    auto o = options();
    // DoModal gives 1 when the dialog ends with OK and 0 when it ends with Cancel.
    ASSERT_EQ(o->DoModal(), 1);
    // refused holds the positions of the script steps the dialog did not accept. Without this
    // check a click on a disabled box could go unnoticed and the later expectations would mislead.
    EXPECT_TRUE(dialogs.shown()[0].refused.empty());
    const DisplayPrefs& d = o->m_Data;
    EXPECT_EQ(d.Opponent, DisplayPrefs::OPPONENT_ANOTHER);
    EXPECT_FALSE(d.Performance_Race) << "another ergometer: no previous performance";
    EXPECT_EQ(d.pacer_watts, 250);
    EXPECT_EQ(d.pacer_delay, 9);
    // Each box was clicked once, so each value is the reverse of the loaded one: name, wind and
    // race log go off, while peak watts, PP and music come on.
    EXPECT_FALSE(d.NameOn);
    EXPECT_TRUE(d.Watts_Max && d.PP);
    EXPECT_FALSE(d.Wind);
    EXPECT_TRUE(d.Bar);
    EXPECT_EQ(d.Profile, DisplayPrefs::PROFILE_OFF);
    EXPECT_TRUE(d.Music);
    EXPECT_FALSE(d.Write_CSV);
    // Entry 0 of the reversed list is Bob. He replaces Ann in slot 1, though he also stays in slot
    // 2.
    EXPECT_STREQ(d.riders[0].GetName(), "Bob");
    EXPECT_EQ(d.ports[0], 7);
    // Slot 2 was never shown, so its port is still the 6 from the file.
    EXPECT_EQ(d.ports[1], 6);
    EXPECT_FALSE(g_metricUnits);
    EXPECT_FALSE(g_autodetect);
    // The other files hold exactly their keys.
    EXPECT_EQ(dir.read("pac.ini"), "[options]\ntraining peaks=true\nprint report dialog=true\nreport logos=true\n"
                                   "show rider info=false\n");
    EXPECT_EQ(dir.read("df.ini"), "[options]\ndrag factor=true\n");
}

TEST_F(OptionsTest, CancelRestoresTheWorkingCopyAndKeepsTheSettingsWrittenAtOnce)
{
    // The units go to meters and then to feet, so Cancel has a real change to undo. The click on
    // slot 1 after typing 9 gives the dialog an occasion to store the port before Cancel, and the
    // old 4 must still come back.
    ui::ScriptedDialogs dialogs{{
        In::click(O::IDC_BAR_OFF), In::click(O::IDC_PACER_DELAY), In::type(O::IDC_WATTS, "999"),
        In::click(O::IDC_METERS), In::click(O::IDC_FEET), In::click(O::IDC_AUTODETECT),
        In::click(O::IDC_TRAINING_PEAKS), In::click(O::IDC_REPORTS), In::click(O::IDC_DRAG_FACTOR),
        In::type(O::IDC_PORT, "9"), In::click(O::IDC_SLOT_1), In::click(ui::kIdCancel),
    }};
    dialogs.install();
    auto o = options();
    // Taken before the dialog runs, so that any write to the preferences file on the way to Cancel
    // shows up as a difference.
    const std::string prefsFile = dir.read("Data/Prefs.ini");
    EXPECT_EQ(o->DoModal(), 0);
    EXPECT_TRUE(dialogs.shown()[0].refused.empty());
    // The preferences' working copy and the units are as before.
    EXPECT_TRUE(o->m_Data.Bar);
    EXPECT_EQ(o->m_Data.Opponent, DisplayPrefs::OPPONENT_PACER);
    EXPECT_EQ(o->m_Data.pacer_watts, 200);
    EXPECT_EQ(o->m_Data.ports[0], 4);
    EXPECT_TRUE(g_metricUnits);
    EXPECT_EQ(dir.read("Data/Prefs.ini"), prefsFile);
    // The boxes of the other settings kept what their clicks wrote.
    EXPECT_FALSE(g_autodetect);
    // Cancel does not take these back: each click had already reached its file. The two keys
    // without a click hold their defaults.
    EXPECT_EQ(dir.read("pac.ini"), "[options]\ntraining peaks=true\nprint report dialog=true\nreport logos=false\n"
                                   "show rider info=false\n");
    EXPECT_EQ(dir.read("df.ini"), "[options]\ndrag factor=true\n");
}

TEST_F(OptionsTest, EachBoxOfTheOtherSettingsWritesItsKeyWhenClicked)
{
    // Reports starts on here because the logos and rider info boxes accept clicks only while it is
    // on, and each click below must succeed.
    dir.write("pac.ini", "[options]\nprint report dialog=true\n");
    const struct {
        int id;
        const char* file;
        const char* key;
    } boxes[] = {
        {O::IDC_TRAINING_PEAKS, "pac.ini", "training peaks"}, {O::IDC_REPORT_LOGOS, "pac.ini", "report logos"},
        {O::IDC_RIDER_INFO, "pac.ini", "show rider info"},    {O::IDC_DRAG_FACTOR, "df.ini", "drag factor"},
        {O::IDC_REPORTS, "pac.ini", "print report dialog"},
    };
    auto o = options();
    o->start();
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.key);
        // The expected text follows from the state found, so a row works from either start.
        // Training peaks starts off: the first click writes "true", the second "false". Two clicks
        // also leave the box as it was for the rows after it.
        const bool before = o->checked(b.id);
        ASSERT_TRUE(o->click(b.id));
        EXPECT_EQ(setting(b.file, b.key), before ? "false" : "true");
        ASSERT_TRUE(o->click(b.id));
        EXPECT_EQ(setting(b.file, b.key), before ? "true" : "false");
    }
    // "Reports" off and on again: the two report boxes follow it.
    ASSERT_TRUE(o->click(O::IDC_REPORTS));
    EXPECT_FALSE(o->enabled(O::IDC_REPORT_LOGOS) || o->enabled(O::IDC_RIDER_INFO));
    ASSERT_TRUE(o->click(O::IDC_REPORTS));
    EXPECT_TRUE(o->enabled(O::IDC_REPORT_LOGOS) && o->enabled(O::IDC_RIDER_INFO));
    // Autodetect is checked through its global and not in the table, which compares keys in the
    // settings files.
    ASSERT_TRUE(o->click(O::IDC_AUTODETECT));
    EXPECT_FALSE(g_autodetect);
    ASSERT_TRUE(o->click(O::IDC_AUTODETECT));
    EXPECT_TRUE(g_autodetect);
}

TEST_F(OptionsTest, WattsAndDelayAreHeldToTheirRanges)
{
    // shown is the text straight after typing, before OK; kept is the value in m_Data after OK.
    // They differ for empty input: the box stays blank, but OK leaves the loaded 200 or 3 alone.
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        int kept;
    } cases[] = {
        {O::IDC_WATTS, "5000", "3000", 3000}, {O::IDC_WATTS, "0", "1", 1},     {O::IDC_WATTS, "3000", "3000", 3000},
        {O::IDC_WATTS, "1", "1", 1},          {O::IDC_WATTS, "", "", 200},     {O::IDC_DELAY, "61", "60", 60},
        {O::IDC_DELAY, "0", "1", 1},          {O::IDC_DELAY, "60", "60", 60},  {O::IDC_DELAY, "", "", 3},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so a value kept by one row cannot become the fallback of the
        // next.
        auto o = options();
        o->start();
        o->type(c.id, c.typed);
        EXPECT_EQ(o->text(c.id), c.shown) << c.id << " " << c.typed;
        o->click(ui::kIdOk);
        EXPECT_EQ(c.id == O::IDC_WATTS ? o->m_Data.pacer_watts : o->m_Data.pacer_delay, c.kept) << c.id << " " << c.typed;
    }
    // The arrows stop at the ends too.
    auto o = options();
    o->start();
    // From 2999 the first step reaches 3000 and the second must stay there. The delay does the
    // same downwards, from 2 to 1 and no further.
    o->type(O::IDC_WATTS, "2999");
    o->spin(O::IDC_WATTS_SPIN, 1);
    o->spin(O::IDC_WATTS_SPIN, 1);
    EXPECT_EQ(o->text(O::IDC_WATTS), "3000");
    o->type(O::IDC_DELAY, "2");
    o->spin(O::IDC_DELAY_SPIN, -1);
    o->spin(O::IDC_DELAY_SPIN, -1);
    EXPECT_EQ(o->text(O::IDC_DELAY), "1");
}

TEST_F(OptionsTest, TheOpponentDecidesTheSecondSlotAndTheLead)
{
    prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    // A previous performance cannot be combined with a second ergometer, so it is switched off to
    // give a consistent start.
    prefs.Performance_Race = false;
    auto o = options();
    o->start();
    EXPECT_TRUE(o->enabled(O::IDC_SLOT_2));
    // Slot 2 brings its own pair from the file: port 6 and Bob, who is entry 0 of the reversed
    // list.
    o->click(O::IDC_SLOT_2);
    EXPECT_EQ(o->Slot(), 1);
    EXPECT_EQ(o->text(O::IDC_PORT), "6");
    EXPECT_EQ(o->selection(O::IDC_RIDERS), 0) << "Bob";
    // A pacer while slot 2 is shown: the controls go back to slot 1.
    o->click(O::IDC_PACER);
    EXPECT_FALSE(o->enabled(O::IDC_SLOT_2));
    EXPECT_TRUE(o->checked(O::IDC_SLOT_1));
    EXPECT_EQ(o->Slot(), 0);
    EXPECT_EQ(o->text(O::IDC_PORT), "4");
    // The previous performance against a second ergometer becomes the delayed pacer.
    o->click(O::IDC_ANOTHER);
    EXPECT_TRUE(o->enabled(O::IDC_SLOT_2));
    // The newer click wins. Choosing the previous performance moves the opponent away from the
    // second ergometer, and choosing that ergometer again clears the previous performance.
    o->click(O::IDC_PREVIOUS);
    EXPECT_TRUE(o->checked(O::IDC_PACER_DELAY));
    EXPECT_TRUE(o->checked(O::IDC_PREVIOUS));
    o->click(O::IDC_ANOTHER);
    EXPECT_FALSE(o->checked(O::IDC_PREVIOUS));
    // The bar switched off disables its boxes, whatever the opponent does meanwhile.
    EXPECT_TRUE(o->enabled(O::IDC_LEAD));
    // The lead box needs two things, the bar on and an opponent. Riding alone is chosen while the
    // bar is off, so that switching the bar on again brings back the speed box but not the lead.
    o->click(O::IDC_BAR_OFF);
    EXPECT_FALSE(o->enabled(O::IDC_LEAD) || o->enabled(O::IDC_SPEED) || o->enabled(O::IDC_GEARING));
    EXPECT_TRUE(o->enabled(O::IDC_NAME));
    o->click(O::IDC_RIDE_ALONE);
    EXPECT_FALSE(o->enabled(O::IDC_SPEED));
    o->click(O::IDC_BAR_OFF);
    EXPECT_TRUE(o->enabled(O::IDC_SPEED));
    EXPECT_FALSE(o->enabled(O::IDC_LEAD)) << "riding alone";
}

TEST_F(OptionsTest, EachSlotKeepsItsRiderAndPort)
{
    prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    // Clicking slot 2 must store Bob and port 2 in slot 1 before the controls change over, and OK
    // must store the slot then shown. The riders end up swapped against the file, so a slot that
    // was not stored would be noticed.
    ui::ScriptedDialogs dialogs{{In::choose(O::IDC_RIDERS, 0), In::type(O::IDC_PORT, "2"), In::click(O::IDC_SLOT_2),
                                 In::choose(O::IDC_RIDERS, 1), In::type(O::IDC_PORT, "3"), In::click(ui::kIdOk)}};
    dialogs.install();
    auto o = options();
    ASSERT_EQ(o->DoModal(), 1);
    EXPECT_STREQ(o->m_Data.riders[0].GetName(), "Bob");
    EXPECT_EQ(o->m_Data.ports[0], 2);
    EXPECT_STREQ(o->m_Data.riders[1].GetName(), "Ann");
    EXPECT_EQ(o->m_Data.ports[1], 3);
}

TEST_F(OptionsTest, NewEditAndDeleteWorkOnTheProfiles)
{
    // Queued before the dialog runs, because the question comes up in the middle of DoModal.
    boxes.push(ui::Answer::Yes);
    // One list for each dialog, in the order they open. The rider dialogs run inside the Options
    // script, which goes on with its next click when they close.
    ui::ScriptedDialogs dialogs{
        {In::click(O::IDC_NEW), In::click(O::IDC_EDIT), In::click(O::IDC_DELETE), In::click(ui::kIdOk)},
        // New: a rider named Cy, the units switched on the way.
        {In::type(DialogRider::IDC_NAME, "Cy"), In::click(DialogRider::IDC_STANDARD), In::click(ui::kIdOk)},
        // Edit: Cy, whose name stays.
        {In::type(DialogRider::IDC_NAME, "Dee"), In::type(DialogRider::IDC_AGE, "33"), In::click(ui::kIdOk)},
    };
    dialogs.install();
    auto o = options();
    ASSERT_EQ(o->DoModal(), 1);
    ASSERT_EQ(dialogs.count(), 3u);
    EXPECT_TRUE(dialogs.shown()[0].refused.empty());
    EXPECT_TRUE(g_metricUnits) << "the units the rider dialog chose do not outlive it";
    EXPECT_EQ(dialogs.shown()[1].title, "Rider Information");
    // Position 0 is the step that types "Dee"; the age and OK after it are accepted.
    EXPECT_EQ(dialogs.shown()[2].refused, std::vector<size_t>{0}) << "an edited rider keeps its name";
    // Cy was made, edited and deleted again.
    ASSERT_EQ(boxes.count(), 1u);
    // The name shows that New left Cy selected for Edit and Delete, and that the attempt to type
    // "Dee" changed nothing.
    EXPECT_EQ(boxes.shown()[0].text, "Are you sure you wish to delete \"Cy\"?");
    EXPECT_EQ(boxes.shown()[0].caption, "Question");
    EXPECT_EQ(platform::ini::readString(g_prefsPath, "R:Cy", "Age", "<missing>"), "<missing>");
    EXPECT_EQ(RiderData::ListRiders(), (Names{"Ann", "Bob"}));
    EXPECT_EQ(o->control(O::IDC_RIDERS)->items, (Names{"Bob", "Ann"}));
}

TEST_F(OptionsTest, NoDeletingAnswersNoAndANewRiderLeadsTheList)
{
    boxes.push(ui::Answer::No);
    ui::ScriptedDialogs dialogs{
        {In::click(O::IDC_NEW), In::click(O::IDC_DELETE)},
        {In::type(DialogRider::IDC_NAME, "Cy"), In::click(ui::kIdOk)},
    };
    dialogs.install();
    auto o = options();
    // The script holds neither OK nor Cancel, so the result is not checked. The rider file and the
    // list are what count here.
    o->DoModal();
    // A new rider goes to the end of the file, which puts Cy first in the reversed list.
    EXPECT_EQ(o->control(O::IDC_RIDERS)->items, (Names{"Cy", "Bob", "Ann"}));
    EXPECT_EQ(o->selection(O::IDC_RIDERS), 0);
    EXPECT_EQ(RiderData::ListRiders(), (Names{"Ann", "Bob", "Cy"}));
}

TEST_F(OptionsTest, SetupGearsAndSetupReportOpenTheirBoxes)
{
    // Without a second ergometer slot 2 is disabled, and the gear box could not be opened for it.
    prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    ui::ScriptedDialogs dialogs{
        {In::click(O::IDC_SLOT_2), In::click(O::IDC_SETUP_GEARS), In::click(O::IDC_SETUP_REPORT), In::click(ui::kIdCancel)},
        {In::type(GearDialog::IDC_TIRE_DIAMETER, "26"), In::click(ui::kIdOk)},
        {In::click(ReportSetup::IDC_LOGOS), In::click(ui::kIdOk)},
    };
    dialogs.install();
    auto o = options();
    EXPECT_EQ(o->DoModal(), 0);
    ASSERT_EQ(dialogs.count(), 3u);
    EXPECT_EQ(dialogs.shown()[1].title, "Gear Definitions");
    // The slot shown selects the trainer's file, and the typed 26 is stored with six decimals.
    EXPECT_EQ(setting("bike2.ini", "tire diameter"), "26.000000") << "slot 2's trainer";
    EXPECT_EQ(dialogs.shown()[2].title, "Setup Report");
    // Options itself ends with Cancel, yet the value written by the inner box remains, as with the
    // boxes that write at each click.
    EXPECT_EQ(setting("pac.ini", "report logos"), "true") << "the box's own OK stands";
    EXPECT_TRUE(o->checked(O::IDC_REPORT_LOGOS)) << "the Options check follows the box";
}

// ---------------------------------------------------------------------------------------------
// Check Comm Ports with the simulated ergometer

// A fake clock that lets the probe's wait last until the simulator's bytes are in.
class ProbeClock : public platform::sys::FakeClock {
public:
    // The simulator is a separate process that sends in real time, while a fake sleep need not
    // take any. For a wait of 500 ms this therefore holds on until enough bytes have come in;
    // other sleeps go straight to the fake clock.
    void sleepMs(uint32_t ms) override
    {
        if (ms == 500) {
            // The total is taken first, so bytes from earlier do not count: with 120 already
            // received, the wait lasts until 150.
            const uint64_t before = Serial::totalBytesReceived();
            testsupport::waitUntil([&] { return Serial::totalBytesReceived() >= before + 30; });
        }
        FakeClock::sleepMs(ms);
    }
};

TEST_F(OptionsTest, CheckCommPortsFindsTheSimulatorAndSetsTheSlotShownOnly)
{
    testsupport::ToolProcess sim("ergosim", {"--rpm", "60", "--seconds", "60"});
    std::string device;
    // The simulator's first line names its device. It has to be read before the port map can be
    // written.
    ASSERT_TRUE(sim.readLine(device)) << "build/tools/ergosim did not start (DYNAVOR_BUILD_DIR unset?)";
    std::string ports = "[ports]\n";
    // All twenty names are mapped: COM3 to the simulator, the others to a path this test never
    // creates. Exactly one port can then answer.
    for (int n = 1; n <= 20; ++n) {
        ports += "COM" + std::to_string(n) + "=" + (n == 3 ? device : dir.file("none")) + "\n";
    }
    dir.write("dynavor.ini", ports);
    ProbeClock clock;
    // Declared after the clock it installs, so it is destroyed first and the clock is still there
    // when it is taken out of use.
    platform::sys::ScopedClock installed(clock);

    prefs.Opponent = DisplayPrefs::OPPONENT_ANOTHER;
    ui::ScriptedDialogs dialogs{
        {In::click(O::IDC_SLOT_2), In::click(O::IDC_CHECK_PORTS), In::click(ui::kIdOk)},
        {},                // the status window, up while the ports are tried
        {In::close()},     // the results
    };
    dialogs.install();
    auto o = options();
    ASSERT_EQ(o->DoModal(), 1);
    ASSERT_EQ(dialogs.count(), 3u);
    EXPECT_EQ(dialogs.shown()[1].title, "Status");
    EXPECT_EQ(dialogs.shown()[2].title, "Results");
    const Names results = dialogs.shown()[2].controls[0].items;
    // One line for each port up to the spin control's maximum of 20. COMn stands at index n - 1,
    // so COM3 is results[2].
    ASSERT_EQ(results.size(), 20u);
    EXPECT_EQ(results[0], "COM1 Not Found");
    EXPECT_EQ(results[2], "COM3 = Dynavor");
    EXPECT_EQ(o->text(O::IDC_PORT), "3");
    // Slot 2 started with port 6, so the 3 can only come from the search.
    EXPECT_EQ(o->m_Data.ports[1], 3) << "the slot shown";
    EXPECT_EQ(o->m_Data.ports[0], 4) << "the other slot keeps its port";
    // The outcome is told in the results window alone, with no message box.
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
