// The rider, names and about dialogs as models: what they show, what the user's input does to
// them, what OK stores in the preferences file and what Cancel leaves, run by input tables through
// the scripted dialogs and message boxes.

#include "app/dialogs/dialognames.h"
#include "app/dialogs/dialogrider.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/modaldialog.h"
#include "platform/ini/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = platform::ui;
using In = ui::DialogInput;
using R = DialogRider;

namespace {

// The tones are written with blue in the third byte from the right and red in the lowest one. The
// chooser's swatch swaps those two and fills the alpha: tone 2, 0x008090C0, has red C0, green 90
// and blue 80, and its picture holds 0xFFC09080.
constexpr uint32_t kTones[6] = {0x00C0D0F0, 0x00A0B0E0, 0x008090C0, 0x006070A0, 0x00405080, 0x00203040};

// Gives each test an empty preferences file in a temporary folder, scripted message boxes and
// metric units. The units are a global that the dialogs themselves change, so a test that runs a
// dialog can't rely on the value it set earlier.
struct RiderDialogTest : ::testing::Test {
    testsupport::TempDir dir;
    ui::ScriptedMessageBoxes boxes;

    void SetUp() override
    {
        setProgramFolders();
        dir.write("Data/Prefs.ini", "");
        boxes.install();
        g_metricUnits = true;
    }
    // The units global outlives the fixture, and some tests end with it set to standard units.
    // Without this reset a later test outside the fixture would start in whatever units the last
    // one left.
    void TearDown() override { g_metricUnits = true; }

    // Reads one key of the rider's section, which is named "R:" plus the rider's name. An absent
    // key gives "<missing>", so it can't be mistaken for a value that was stored empty.
    std::string stored(const char* rider, const char* key)
    {
        return platform::ini::readString(g_prefsPath, std::string("R:") + rider, key, "<missing>");
    }
    static RiderData named(const char* name)
    {
        RiderData r;
        r.SetName(name);
        return r;
    }
};

// A rider given only a name has a default weight and height, and both rows show that same body: 72
// kg and 1 m 73, or 160 lb and 5 ft 8. The spin ranges agree in the same way: 50 lb is 22.7 kg and
// 400 lb is 181.4 kg, cut to 22 and 181.
TEST_F(RiderDialogTest, ShowsTheRiderInTheDisplayUnits)
{
    struct Case {
        bool metric;
        const char *weight, *whole, *fraction, *weightUnits, *wholeUnits, *fractionUnits;
        int weightLow, weightHigh, wholeLow, wholeHigh, fractionHigh;
    } cases[] = {
        {true, "72", "1", "73", "Kgs", "m", "cm", 22, 181, 1, 2, 99},
        {false, "160", "5", "8", "LBS", "'", "\"", 50, 400, 4, 7, 11},
    };
    for (const Case& c : cases) {
        // Set before the dialog is built and started, so the first fill of the fields already uses
        // these units.
        g_metricUnits = c.metric;
        RiderData rider = named("Ann");
        rider.SetAge(41);
        rider.SetFemale(true);
        rider.SetLowerHr(95);
        // The fraction is there to show rounding: 212.6 appears as 213, where cutting it off would
        // give 212.
        rider.SetFtp(212.6f);
        R edit(rider, true, kTones, 6);
        edit.start();
        EXPECT_EQ(edit.text(R::IDC_NAME), "Ann");
        EXPECT_FALSE(edit.enabled(R::IDC_NAME)) << "a stored rider keeps its name";
        EXPECT_EQ(edit.text(R::IDC_AGE), "41");
        EXPECT_EQ(edit.text(R::IDC_WEIGHT), c.weight);
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_WHOLE), c.whole);
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_FRACTION), c.fraction);
        EXPECT_EQ(edit.text(R::IDC_WEIGHT_UNITS), c.weightUnits);
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_WHOLE_UNITS), c.wholeUnits);
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_FRACTION_UNITS), c.fractionUnits);
        EXPECT_EQ(edit.control(R::IDC_WEIGHT_SPIN)->minimum, c.weightLow);
        EXPECT_EQ(edit.control(R::IDC_WEIGHT_SPIN)->maximum, c.weightHigh);
        EXPECT_EQ(edit.control(R::IDC_HEIGHT_WHOLE_SPIN)->minimum, c.wholeLow);
        EXPECT_EQ(edit.control(R::IDC_HEIGHT_WHOLE_SPIN)->maximum, c.wholeHigh);
        EXPECT_EQ(edit.control(R::IDC_HEIGHT_FRACTION_SPIN)->maximum, c.fractionHigh);
        EXPECT_TRUE(edit.checked(c.metric ? R::IDC_METRIC : R::IDC_STANDARD));
        EXPECT_TRUE(edit.checked(R::IDC_FEMALE));
        EXPECT_EQ(edit.text(R::IDC_LOWER_HR), "95");
        EXPECT_EQ(edit.text(R::IDC_UPPER_HR), "220");
        EXPECT_EQ(edit.text(R::IDC_FTP), "213");
    }
    // The second argument tells an existing rider from a new one. With false the name can be
    // typed, because there is no stored section yet that the name has to go on matching.
    R fresh(RiderData(), false, kTones, 6);
    fresh.start();
    EXPECT_TRUE(fresh.enabled(R::IDC_NAME));
    EXPECT_TRUE(fresh.checked(R::IDC_MALE));
}

// The limit that was just edited wins and the other gives way, staying at least 1 apart: a lower
// limit of 150 over an upper of 140 moves the upper to 151. The edited value is first brought into
// its own range, 0 to 219 for the lower and 1 to 220 for the upper, so a typed 300 becomes 219 and
// pushes the upper to 220. An emptied field counts as 0.
TEST_F(RiderDialogTest, TheHeartRateLimitsPushEachOtherInsideTheirRanges)
{
    struct Case {
        const char* what;
        int lower, upper;
        std::vector<In> steps;
        const char *lowerShown, *upperShown;
    } cases[] = {
        {"a lower limit above the upper", 100, 140, {In::type(R::IDC_LOWER_HR, "150"), In::leave(R::IDC_LOWER_HR)}, "150", "151"},
        {"an upper limit below the lower", 150, 180, {In::type(R::IDC_UPPER_HR, "140"), In::leave(R::IDC_UPPER_HR)}, "139", "140"},
        {"an upper limit too high", 60, 180, {In::type(R::IDC_UPPER_HR, "250"), In::leave(R::IDC_UPPER_HR)}, "60", "220"},
        {"a lower limit too high", 60, 180, {In::type(R::IDC_LOWER_HR, "300"), In::leave(R::IDC_LOWER_HR)}, "219", "220"},
        {"an upper limit of 0", 0, 180, {In::type(R::IDC_UPPER_HR, "0"), In::leave(R::IDC_UPPER_HR)}, "0", "1"},
        {"an emptied lower limit", 60, 180, {In::type(R::IDC_LOWER_HR, ""), In::leave(R::IDC_LOWER_HR)}, "0", "180"},
        {"the lower arrow up to the upper", 139, 140, {In::spin(R::IDC_LOWER_HR_SPIN, 1)}, "140", "141"},
        {"the upper arrow down to the lower", 139, 140, {In::spin(R::IDC_UPPER_HR_SPIN, -1)}, "138", "139"},
        {"the lower arrow at its top", 218, 219, {In::spin(R::IDC_LOWER_HR_SPIN, 1), In::spin(R::IDC_LOWER_HR_SPIN, 1)}, "219", "220"},
        {"the upper arrow at its bottom", 0, 2, {In::spin(R::IDC_UPPER_HR_SPIN, -1), In::spin(R::IDC_UPPER_HR_SPIN, -1)}, "0", "1"},
    };
    for (const Case& c : cases) {
        RiderData rider = named("Ann");
        rider.SetLowerHr(c.lower);
        rider.SetUpperHr(c.upper);
        // The lower limit is set again after the upper one, so the rider starts from the case's
        // pair even if setting the upper limit moved the lower.
        rider.SetLowerHr(c.lower);
        R edit(rider, true, kTones, 6);
        edit.start();
        for (const In& step : c.steps) {
            // A step counts as applied even when the value can't move. In "the lower arrow at its
            // top" the first step takes 218 to 219 and the second leaves it there, yet both must
            // return true.
            EXPECT_TRUE(edit.apply(step)) << c.what;
        }
        EXPECT_EQ(edit.text(R::IDC_LOWER_HR), c.lowerShown) << c.what;
        EXPECT_EQ(edit.text(R::IDC_UPPER_HR), c.upperShown) << c.what;
    }
}

// The old pair is 60 and 100, and the new lower limit of 150 lies above the old upper one.
// Checking a new limit against the old value of the other would shift one of them, so the two have
// to be taken over as a pair.
TEST_F(RiderDialogTest, OkKeepsTheLimitsAsShownEvenWhenBothRise)
{
    RiderData rider = named("Ann");
    rider.SetUpperHr(100);
    rider.SetLowerHr(60);
    // There is no leave step for either field, so OK itself has to take the texts as they stand.
    ui::ScriptedDialogs dialogs{{In::type(R::IDC_UPPER_HR, "180"), In::type(R::IDC_LOWER_HR, "150"), In::click(ui::kIdOk)}};
    dialogs.install();
    R edit(rider, true, kTones, 6);
    ASSERT_EQ(edit.DoModal(), 1);
    EXPECT_EQ(edit.m_Data.m_LowerHr, 150);
    EXPECT_EQ(edit.m_Data.m_UpperHr, 180);
    EXPECT_EQ(stored("Ann", "lower_hr"), "150");
    EXPECT_EQ(stored("Ann", "upper_hr"), "180");
}

// Height is limited as a whole, from 4 ft to 7 ft, and not field by field. Typing 2 in the metres
// field makes 2.73 m, which comes back as 2 m 13, since 7 ft is 2.134 m; 9 ft 8 becomes 7 ft 0.
// The spin ranges alone would allow 7 ft 11.
TEST_F(RiderDialogTest, WeightAndHeightAreKeptInTheirRangesWhenLeft)
{
    struct Case {
        bool metric;
        int id;
        const char* typed;
        const char *weight, *whole, *fraction;
    } cases[] = {
        {true, R::IDC_WEIGHT, "500", "181", "1", "73"},
        {true, R::IDC_WEIGHT, "10", "22", "1", "73"},
        {true, R::IDC_WEIGHT, "80", "80", "1", "73"},
        {false, R::IDC_WEIGHT, "500", "400", "5", "8"},
        {false, R::IDC_WEIGHT, "20", "50", "5", "8"},
        {true, R::IDC_HEIGHT_WHOLE, "2", "72", "2", "13"},
        {true, R::IDC_HEIGHT_FRACTION, "5", "72", "1", "22"}, // 1.05 m is below 4 ft
        {false, R::IDC_HEIGHT_WHOLE, "9", "160", "7", "0"},
        {false, R::IDC_HEIGHT_FRACTION, "11", "160", "5", "11"},
    };
    for (const Case& c : cases) {
        g_metricUnits = c.metric;
        // A new dialog for each row, so the fields that were not edited show the defaults and not
        // what an earlier row left.
        R edit(named("Ann"), true, kTones, 6);
        edit.start();
        edit.type(c.id, c.typed);
        edit.leave(c.id);
        // All three fields are checked in each row, because bringing the weight into range must
        // not touch the height, nor the other way round.
        EXPECT_EQ(edit.text(R::IDC_WEIGHT), c.weight) << c.metric << " " << c.id << " " << c.typed;
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_WHOLE), c.whole) << c.metric << " " << c.id << " " << c.typed;
        EXPECT_EQ(edit.text(R::IDC_HEIGHT_FRACTION), c.fraction) << c.metric << " " << c.id << " " << c.typed;
    }
}

// The radios write the global units at the moment of the click. Cancel gives up the rider's
// changes but does not put the units back.
TEST_F(RiderDialogTest, TheUnitsRadiosSwitchTheDisplayUnitsForGood)
{
    ui::ScriptedDialogs dialogs{{In::click(R::IDC_STANDARD), In::click(ui::kIdCancel)}};
    dialogs.install();
    R edit(named("Ann"), true, kTones, 6);
    EXPECT_EQ(edit.DoModal(), 0);
    EXPECT_FALSE(g_metricUnits);
    EXPECT_EQ(edit.text(R::IDC_WEIGHT), "160");
    EXPECT_EQ(edit.text(R::IDC_WEIGHT_UNITS), "LBS");
    // Starting the same dialog again picks up the standard units left by the cancelled run, so the
    // click on metric is a real change.
    edit.start();
    edit.click(R::IDC_METRIC);
    EXPECT_TRUE(g_metricUnits);
    EXPECT_EQ(edit.text(R::IDC_HEIGHT_FRACTION_UNITS), "cm");
}

// A listed image needs at least five bytes: a marker and a four-byte colour that counts only when
// the marker is 0xFF. Short.sac is left out for its three bytes, the two names beginning with
// "tall" are left out whatever their case, and notes.txt for its extension.
TEST_F(RiderDialogTest, ImagesOfTheDataFolderAndTheirColours)
{
    // The length is passed because the bytes contain zeros, and a string built from the bare
    // literal would end at the first of them. The leading 0xFF is the marker; the colour is the
    // four bytes after it.
    std::string blue = std::string("\xFF\xFF\x00\x00\xFF", 5) + "sheet"; // ARGB 0xFF0000FF, little-endian
    dir.write("Data/Blue.sac", blue);
    // As long as Blue's header, but the first byte is not 0xFF, so the image must come out without
    // a colour of its own.
    dir.write("Data/Plain.sac", std::string("\x01\x02\x03\x04\x05", 5));
    dir.write("Data/Short.sac", "abc");
    dir.write("Data/Tallred.sac", std::string("\xFF\x01\x02\x03\x04", 5));
    dir.write("Data/TALLER.sac", std::string("\x01\x01\x02\x03\x04", 5));
    dir.write("Data/A very long image name of forty characters.sac", std::string(5, '\x01'));
    dir.write("Data/notes.txt", std::string(5, '\xFF'));

    RiderData rider = named("Ann");
    rider.SetColor(0xFF00FF00u); // green: hue 2
    rider.SetImage("plain");
    R edit(rider, true, kTones, 6);
    edit.start();
    std::vector<std::string> names;
    for (const R::Image& image : edit.Images()) {
        names.push_back(image.name);
    }
    // Names are sorted and cut to 31 characters, and "<default>" comes after them. The indexes
    // used below rest on this order: 1 is Blue, 2 is Plain and 3 is "<default>".
    EXPECT_EQ(names, (std::vector<std::string>{"A very long image name of forty", "Blue", "Plain", "<default>"}));
    EXPECT_EQ(edit.Images()[1].colour, 0xFF0000FFu);
    EXPECT_FALSE(edit.Images()[2].colour.has_value());
    EXPECT_TRUE(edit.visible(R::IDC_IMAGE));
    EXPECT_EQ(edit.selection(R::IDC_IMAGE), 2) << "the rider's image, ignoring case";
    // The slider holds the hue times 1000, with red at 0, green at 2 and blue at 4, so the rider's
    // green stands at 2000.
    EXPECT_EQ(edit.value(R::IDC_HUE), 2000);
    EXPECT_EQ(edit.control(R::IDC_PREVIEW)->colour, 0xFF00FF00u);

    // An image with its own colour fixes the rider's colour and hides the hue.
    edit.choose(R::IDC_IMAGE, 1);
    EXPECT_FALSE(edit.visible(R::IDC_HUE));
    EXPECT_FALSE(edit.visible(R::IDC_HUE_PICTURE));
    EXPECT_EQ(edit.control(R::IDC_PREVIEW)->colour, 0xFF0000FFu);
    // "<default>" brings the hue back as it was.
    edit.choose(R::IDC_IMAGE, 3);
    EXPECT_TRUE(edit.visible(R::IDC_HUE));
    EXPECT_EQ(edit.control(R::IDC_PREVIEW)->colour, 0xFF00FF00u);
    // 4000 is hue 4, blue. It equals the colour of Blue.sac, but that image is no longer chosen,
    // so the colour OK stores comes from the slider.
    edit.slide(R::IDC_HUE, 4000);
    EXPECT_EQ(edit.control(R::IDC_PREVIEW)->colour, 0xFF0000FFu);
    edit.click(ui::kIdOk);
    EXPECT_EQ(edit.m_Data.GetColor(), 0xFF0000FFu);
    EXPECT_STREQ(edit.m_Data.GetImage(), "<default>");
}

// The data folder holds only the preferences file, so "<default>" would be the sole entry and
// there is nothing to choose.
TEST_F(RiderDialogTest, WithoutImagesTheListIsHidden)
{
    RiderData rider = named("Ann");
    rider.SetColor(0xFF808080u); // a grey has no hue: the colour starts red
    R edit(rider, true, kTones, 6);
    edit.start();
    EXPECT_FALSE(edit.visible(R::IDC_IMAGE));
    EXPECT_FALSE(edit.visible(R::IDC_IMAGE_LABEL));
    EXPECT_EQ(edit.value(R::IDC_HUE), 0);
    EXPECT_EQ(edit.control(R::IDC_PREVIEW)->colour, 0xFFFF0000u);
}

TEST_F(RiderDialogTest, OkStoresTheProfileAndCancelLeavesIt)
{
    // Each inner list drives one dialog, in the order they are run: the first serves the new
    // rider, the second the edit that is cancelled.
    ui::ScriptedDialogs dialogs{
        {In::type(R::IDC_NAME, "Bob O'Neil!"), In::type(R::IDC_AGE, "52"), In::type(R::IDC_WEIGHT, "90"),
         In::type(R::IDC_HEIGHT_WHOLE, "1"), In::type(R::IDC_HEIGHT_FRACTION, "85"), In::click(R::IDC_FEMALE),
         In::type(R::IDC_FTP, "250"), In::slide(R::IDC_HUE, 4000), In::click(ui::kIdOk)},
        {In::type(R::IDC_AGE, "99"), In::click(R::IDC_MALE), In::click(ui::kIdCancel)},
    };
    dialogs.install();
    R fresh(RiderData(), false, kTones, 6);
    ASSERT_EQ(fresh.DoModal(), 1);
    // Cleaning drops the apostrophe and the exclamation mark but keeps the space. The cleaned name
    // also names the section, so the lookups below use it and not the typed text.
    EXPECT_STREQ(fresh.m_Data.GetName(), "Bob ONeil");
    // Weight and height are stored in kilograms and metres as floats with six decimals, so 1 and
    // 85 become 1.850000. The colour is stored as a signed 32-bit number: 0xFF0000FF is
    // 4278190335, and less 2^32 that is -16776961.
    const struct {
        const char* key;
        const char* value;
    } keys[] = {{"weight", "90.000000"}, {"Age", "52"},        {"Gender", "Female"},  {"lower_hr", "0"},
                {"upper_hr", "220"},     {"height", "1.850000"}, {"color", "-16776961"}, {"image", "<default>"},
                {"ftp", "250.000000"},   {"skin_color_index", "0"}, {"Gear", "on"}};
    for (const auto& k : keys) {
        EXPECT_EQ(stored("Bob ONeil", k.key), k.value) << k.key;
    }

    // The whole file is compared, so a cancelled dialog that wrote any key, even in another
    // section, would be noticed.
    const std::string before = dir.read("Data/Prefs.ini");
    R edit(fresh.m_Data, true, kTones, 6);
    EXPECT_EQ(edit.DoModal(), 0);
    EXPECT_EQ(edit.m_Data.GetAge(), 52) << "the working copy as it was";
    EXPECT_TRUE(edit.m_Data.IsFemale());
    EXPECT_EQ(dir.read("Data/Prefs.ini"), before);
}

TEST_F(RiderDialogTest, ANameThatCleansToNothingIsRefused)
{
    for (const char* name : {"", "   ", "!?-'"}) {
        // New boxes for each name, installed in place of the fixture's, so the count covers this
        // pass alone.
        ui::ScriptedMessageBoxes fresh;
        fresh.install();
        ui::ScriptedDialogs dialogs{{In::type(R::IDC_NAME, name), In::click(ui::kIdOk)}};
        dialogs.install();
        R edit(RiderData(), false, kTones, 6);
        // The 0 does not come from OK: the refusal keeps the dialog open, and the run ends because
        // the script has no more steps.
        EXPECT_EQ(edit.DoModal(), 0) << '"' << name << '"';
        ASSERT_EQ(fresh.count(), 1u) << '"' << name << '"';
        EXPECT_EQ(fresh.shown()[0].text, "Must have a valid name.");
        EXPECT_EQ(fresh.shown()[0].caption, "Error");
    }
    EXPECT_EQ(dir.read("Data/Prefs.ini"), "");
}

// The typed "ann" must find the stored "Ann", so names are compared without regard to case. Only a
// new rider is asked about; an existing one is expected to write over its own section.
TEST_F(RiderDialogTest, ANewRiderWithATakenNameAsksBeforeReplacingIt)
{
    RiderData ann = named("Ann");
    ann.SetAge(30);
    ann.Save();
    struct Case {
        const char* what;
        bool editExisting;
        ui::Answer answer;
        int result;
        const char* age;
        size_t boxes;
    } cases[] = {
        {"No keeps the dialog open", false, ui::Answer::No, 0, "30", 1},
        {"Yes replaces it", false, ui::Answer::Yes, 1, "44", 1},
        {"editing never asks", true, ui::Answer::No, 1, "45", 0},
    };
    // A different age for each save shows which run wrote the file. It moves on only after a run
    // that stored: No leaves 30 in the file and 44 for the next case, Yes stores 44, and the edit
    // then stores 45.
    int age = 44;
    for (const Case& c : cases) {
        ui::ScriptedMessageBoxes fresh{c.answer};
        fresh.install();
        ui::ScriptedDialogs dialogs{{In::type(R::IDC_NAME, "ann"), In::type(R::IDC_AGE, std::to_string(age)),
                                     In::click(ui::kIdOk)}};
        dialogs.install();
        R dialog(c.editExisting ? ann : RiderData(), c.editExisting, kTones, 6);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        ASSERT_EQ(fresh.count(), c.boxes) << c.what;
        if (c.boxes) {
            EXPECT_EQ(fresh.shown()[0].text, "Name already exists. Do you want to replace it with this one?");
            EXPECT_EQ(fresh.shown()[0].caption, "Question");
            EXPECT_EQ(fresh.shown()[0].buttons, ui::Buttons::YesNo);
        }
        EXPECT_EQ(stored("Ann", "Age"), c.age) << c.what;
        if (c.result) {
            ++age;
        }
    }
}

// The dialogs nest: clicking the skin button opens the chooser, which uses up the second script,
// and then the first script goes on with its OK. The radio ids are the tone indexes 0 to 5, so
// click(3) picks the fourth tone.
TEST_F(RiderDialogTest, SkinColorChoosesOneOfTheSixTones)
{
    ui::ScriptedDialogs dialogs{
        {In::click(R::IDC_SKIN), In::click(ui::kIdOk)},
        {In::click(3), In::close()}, // the close box keeps the last tone chosen
    };
    dialogs.install();
    RiderData rider = named("Ann");
    rider.SetSkinColorIndex(1);
    R edit(rider, true, kTones, 6);
    ASSERT_EQ(edit.DoModal(), 1);
    EXPECT_EQ(edit.m_Data.m_SkinColorIndex, 3);
    EXPECT_EQ(stored("Ann", "skin_color_index"), "3");
    ASSERT_EQ(dialogs.count(), 2u);
    const ui::ScriptedDialogs::Shown& chooser = dialogs.shown()[1];
    EXPECT_EQ(chooser.title, "Select Skin Color");
    int radios = 0;
    for (const ui::Control& c : chooser.controls) {
        if (c.kind == ui::ControlKind::RadioButton) {
            // The controls are recorded as the chooser opened, so the rider's tone 1 is the
            // checked one although 3 was clicked afterwards.
            EXPECT_EQ(c.checked, c.id == 1) << c.id;
            ++radios;
        }
        if (c.id == colorSelector::kSwatchId + 2) {
            EXPECT_EQ(c.picture->pixels[0], 0xFFC09080u) << "tone 2, 0x008090C0 as ARGB";
        }
    }
    EXPECT_EQ(radios, 6);
}

TEST_F(RiderDialogTest, CancelInTheSkinChooserGivesBackTheProfilesIndex)
{
    // A profile may hold an index past the six tones (set from a stored performance, say): the
    // chooser starts on the first tone, and Cancel leaves the profile's own index.
    for (int held : {2, 7}) {
        SCOPED_TRACE(held);
        // The chooser has a Cancel id of its own. Unlike the close box, which keeps the clicked
        // tone, it drops the click on 4.
        ui::ScriptedDialogs dialogs{
            {In::click(R::IDC_SKIN), In::click(ui::kIdOk)},
            {In::click(4), In::click(colorSelector::kIdCancel)},
        };
        dialogs.install();
        RiderData rider = named("Ann");
        rider.SetSkinColorIndex(held);
        R edit(rider, true, kTones, 6);
        ASSERT_EQ(edit.DoModal(), 1);
        ASSERT_EQ(dialogs.count(), 2u);
        for (const ui::Control& c : dialogs.shown()[1].controls) {
            if (c.kind == ui::ControlKind::RadioButton) {
                // Index 2 starts on its own radio. Index 7 has none, so the first one is checked,
                // but only for display.
                EXPECT_EQ(c.checked, c.id == (held < 6 ? held : 0)) << c.id;
            }
        }
        // The profile was stored by the outer OK, so a chooser that handed back its starting radio
        // would turn 7 into 0 here.
        EXPECT_EQ(edit.m_Data.m_SkinColorIndex, held);
    }
}

// Three scripts for three dialogs: one accepted, one cancelled, and one that runs out of steps
// without a button, which ends with 0 as Cancel does.
TEST(DialogNames, ShowsOneOrTwoNamesAndOkTakesThem)
{
    ui::ScriptedDialogs dialogs{
        {In::type(DialogNames::IDC_NAME_1, std::string(70, 'a')), In::type(DialogNames::IDC_NAME_2, "Cy"),
         In::click(ui::kIdOk)},
        {In::type(DialogNames::IDC_NAME_1, "Dee"), In::click(ui::kIdCancel)},
        {In::type(DialogNames::IDC_NAME_2, "Eve")},
    };
    dialogs.install();
    DialogNames two(2, "Ann", "Bob");
    EXPECT_EQ(ui::runDialog(two), 1);
    // A name keeps at most 63 characters, so the 70 typed ones lose their last seven.
    EXPECT_EQ(std::string(two.GetName(0)), std::string(63, 'a'));
    EXPECT_STREQ(two.GetName(1), "Cy");
    // These are the texts as the dialog opened, so they show the names passed in and not the ones
    // typed later.
    EXPECT_EQ(dialogs.shown()[0].controls[0].text, "Rider 1:");
    EXPECT_EQ(dialogs.shown()[0].controls[1].text, "Ann");
    EXPECT_EQ(dialogs.shown()[0].controls[2].text, "Rider 2:");
    EXPECT_EQ(dialogs.shown()[0].controls[3].text, "Bob");

    DialogNames cancelled(2, "Ann", "Bob");
    EXPECT_EQ(ui::runDialog(cancelled), 0);
    EXPECT_STREQ(cancelled.GetName(0), "Ann");

    DialogNames one(1, "Ann", "Bob");
    EXPECT_EQ(ui::runDialog(one), 0);
    EXPECT_FALSE(one.visible(DialogNames::IDC_NAME_2));
    EXPECT_FALSE(one.visible(DialogNames::IDC_LABEL_2));
    // The refused list holds the positions of script steps that had no effect; typing into the
    // hidden second field is step 0.
    EXPECT_EQ(dialogs.shown()[2].refused, std::vector<size_t>{0}) << "the hidden name takes nothing";
}

TEST(DialogAbout, ShowsTheVersionTextAndEndsWithOk)
{
    // Key 27 is Escape. It comes first to show that it doesn't end the dialog: the result of 1
    // belongs to the OK after it.
    ui::ScriptedDialogs dialogs{{In::key(27), In::click(ui::kIdOk)}};
    dialogs.install();
    DialogAbout about("1.0 Jan/02/2024 10:25");
    EXPECT_EQ(ui::runDialog(about), 1);
    EXPECT_EQ(about.text(DialogAbout::IDC_VERSION), "1.0 Jan/02/2024 10:25");
    EXPECT_FALSE(about.hasCloseBox());
}

} // namespace
