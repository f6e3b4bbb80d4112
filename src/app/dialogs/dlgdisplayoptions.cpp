/*
 * Edits the display preferences and, for two rider slots that share one set of controls, each
 * slot's rider and port. m_Slot tells which slot the controls show: ReadRiderSlot stores them into
 * that slot, and FillRiderList then shows the slot whose radio button is checked, so a switch must
 * store before it fills. Tables tie boxes and radio buttons to preferences; onInit reads the
 * preferences through them and ReadControls writes them back on OK. Autodetection and the settings
 * of other files bypass this path and change at the click.
 */
#include "app/dialogs/dlgdisplayoptions.h"

#include "app/dialogs/dialogrider.h"
#include "app/dialogs/geardialog.h"
#include "app/dialogs/reportsetup.h"
#include "app/pelora.h"
#include "foundation/globals.h"
#include "foundation/ini.h"
#include "ride/bike.h"
#include "platform/ui/messagebox.h"
#include "ride/portprobe.h"

#include <algorithm>
#include <string>

namespace ui = platform::ui;
using ui::Control;
using ui::ControlKind;

namespace {

constexpr int kProbeWaitMs = 500;
// These numbers keep the four sets of radio buttons apart, and checkedRadio finds the chosen
// button of a set by them.
constexpr int kGroupOpponent = 1;
constexpr int kGroupUnits = 2;
constexpr int kGroupProfile = 3;
constexpr int kGroupSlot = 4;

// A check box and the switch of the preferences it stands for.
struct Switch {
    int id;
    // A pointer to a member lets one loop read or write any of the switches in a given
    // DisplayPrefs.
    bool DisplayPrefs::*member;
};
// Both onInit and ReadControls walk this table, so a box listed here is loaded and stored without
// further code.
const Switch kSwitches[] = {
    {DlgDisplayOptions::IDC_NAME, &DisplayPrefs::NameOn},
    {DlgDisplayOptions::IDC_DISTANCE, &DisplayPrefs::Distance},
    {DlgDisplayOptions::IDC_LEAD, &DisplayPrefs::Lead},
    {DlgDisplayOptions::IDC_CALORIES, &DisplayPrefs::Calories},
    {DlgDisplayOptions::IDC_GRADE, &DisplayPrefs::Grade},
    {DlgDisplayOptions::IDC_WIND, &DisplayPrefs::Wind},
    {DlgDisplayOptions::IDC_SPEED, &DisplayPrefs::Speed},
    {DlgDisplayOptions::IDC_WATTS_SHOWN, &DisplayPrefs::Watts},
    {DlgDisplayOptions::IDC_PULSE, &DisplayPrefs::Pulse},
    {DlgDisplayOptions::IDC_RPM, &DisplayPrefs::Rpm},
    {DlgDisplayOptions::IDC_SPEED_AVE, &DisplayPrefs::Speed_Ave},
    {DlgDisplayOptions::IDC_WATTS_AVE, &DisplayPrefs::Watts_Ave},
    {DlgDisplayOptions::IDC_PULSE_AVE, &DisplayPrefs::Pulse_Ave},
    {DlgDisplayOptions::IDC_RPM_AVE, &DisplayPrefs::Rpm_Ave},
    {DlgDisplayOptions::IDC_SPEED_MAX, &DisplayPrefs::Speed_Max},
    {DlgDisplayOptions::IDC_WATTS_MAX, &DisplayPrefs::Watts_Max},
    {DlgDisplayOptions::IDC_PULSE_MAX, &DisplayPrefs::Pulse_Max},
    {DlgDisplayOptions::IDC_RPM_MAX, &DisplayPrefs::Rpm_Max},
    {DlgDisplayOptions::IDC_PP, &DisplayPrefs::PP},
    {DlgDisplayOptions::IDC_GEAR, &DisplayPrefs::Gear},
    {DlgDisplayOptions::IDC_GEARING, &DisplayPrefs::Gearing},
    {DlgDisplayOptions::IDC_RACE_LOG, &DisplayPrefs::Write_CSV},
    {DlgDisplayOptions::IDC_SIGNS, &DisplayPrefs::Display_Signs},
    {DlgDisplayOptions::IDC_MUSIC, &DisplayPrefs::Music},
    {DlgDisplayOptions::IDC_PREVIOUS, &DisplayPrefs::Performance_Race},
};

// The data-bar boxes that follow the bar's switch ("Lead" follows the opponent too).
const int kBarItems[] = {
    DlgDisplayOptions::IDC_DISTANCE,  DlgDisplayOptions::IDC_CALORIES,    DlgDisplayOptions::IDC_GRADE,
    DlgDisplayOptions::IDC_SPEED,     DlgDisplayOptions::IDC_WATTS_SHOWN, DlgDisplayOptions::IDC_PULSE,
    DlgDisplayOptions::IDC_RPM,       DlgDisplayOptions::IDC_SPEED_AVE,   DlgDisplayOptions::IDC_WATTS_AVE,
    DlgDisplayOptions::IDC_PULSE_AVE, DlgDisplayOptions::IDC_RPM_AVE,     DlgDisplayOptions::IDC_SPEED_MAX,
    DlgDisplayOptions::IDC_WATTS_MAX, DlgDisplayOptions::IDC_PULSE_MAX,   DlgDisplayOptions::IDC_RPM_MAX,
    DlgDisplayOptions::IDC_WIND,      DlgDisplayOptions::IDC_PP,          DlgDisplayOptions::IDC_GEAR,
    DlgDisplayOptions::IDC_GEARING,
};

// The position in the array is the value kept in DisplayPrefs::Opponent, so choosing the third
// button stores 2. The order has to follow the preference values.
const int kOpponents[] = {DlgDisplayOptions::IDC_RIDE_ALONE, DlgDisplayOptions::IDC_ANOTHER,
                          DlgDisplayOptions::IDC_PACER, DlgDisplayOptions::IDC_PACER_DELAY};
// Here too the position is the stored value. It runs off, top, bottom, while the buttons on screen
// run top, bottom, off.
const int kProfiles[] = {DlgDisplayOptions::IDC_PROFILE_OFF, DlgDisplayOptions::IDC_PROFILE_TOP,
                         DlgDisplayOptions::IDC_PROFILE_BOTTOM};

// Keys of other settings files that the dialog shows.
struct OutsideKey {
    int id;
    const char* file;
    const char* key;
};
// The click handlers keep references to these rows, so the table must outlive the dialog, as an
// array at namespace level does.
const OutsideKey kOutside[] = {
    {DlgDisplayOptions::IDC_TRAINING_PEAKS, "pac.ini", "training peaks"},
    {DlgDisplayOptions::IDC_REPORTS, "pac.ini", "print report dialog"},
    {DlgDisplayOptions::IDC_REPORT_LOGOS, "pac.ini", "report logos"},
    {DlgDisplayOptions::IDC_RIDER_INFO, "pac.ini", "show rider info"},
    {DlgDisplayOptions::IDC_DRAG_FACTOR, "df.ini", "drag factor"},
};

} // namespace

DlgDisplayOptions::DlgDisplayOptions(const uint32_t* skinTones, int skinToneCount)
    : DialogBaseData("Options", 340, 272), m_SkinTones(skinTones, skinTones + std::max(skinToneCount, 0))
{
    // Race against
    add(ControlKind::GroupBox, ui::kIdStatic, "Race Against", {7, 4, 160, 84});
    add(ControlKind::RadioButton, IDC_RIDE_ALONE, "Ride Alone", {14, 16, 80, 10}).group = kGroupOpponent;
    add(ControlKind::RadioButton, IDC_ANOTHER, "Another Dynavor", {14, 28, 80, 10}).group = kGroupOpponent;
    add(ControlKind::RadioButton, IDC_PACER, "Pacer", {14, 40, 42, 10}).group = kGroupOpponent;
    add(ControlKind::NumberEdit, IDC_WATTS, "", {58, 39, 28, 12}).limit = 4;
    Control& watts = add(ControlKind::Spinner, IDC_WATTS_SPIN, "", {87, 39, 10, 12});
    watts.buddy = IDC_WATTS;
    add(ControlKind::Static, ui::kIdStatic, "Watts", {100, 41, 60, 10});
    add(ControlKind::RadioButton, IDC_PACER_DELAY, "Pacer ", {14, 54, 42, 10}).group = kGroupOpponent;
    add(ControlKind::NumberEdit, IDC_DELAY, "", {58, 53, 28, 12}).limit = 2;
    Control& delay = add(ControlKind::Spinner, IDC_DELAY_SPIN, "", {87, 53, 10, 12});
    delay.buddy = IDC_DELAY;
    add(ControlKind::Static, ui::kIdStatic, "Seconds Delay", {100, 55, 60, 10});
    add(ControlKind::CheckBox, IDC_PREVIOUS, "Previous Performance (When Available)", {14, 70, 152, 10});

    // Data bar
    add(ControlKind::GroupBox, ui::kIdStatic, "Data Bar", {7, 92, 160, 132});
    add(ControlKind::CheckBox, IDC_BAR_OFF, "OFF", {14, 104, 40, 10});
    add(ControlKind::CheckBox, IDC_NAME, "Name", {60, 104, 44, 10});
    add(ControlKind::CheckBox, IDC_DISTANCE, "Distance", {14, 116, 44, 10});
    add(ControlKind::CheckBox, IDC_LEAD, "Lead", {60, 116, 40, 10});
    add(ControlKind::CheckBox, IDC_CALORIES, "Calories", {104, 116, 48, 10});
    add(ControlKind::CheckBox, IDC_GRADE, "Grade", {14, 128, 44, 10});
    add(ControlKind::CheckBox, IDC_WIND, "Wind", {60, 128, 40, 10});
    add(ControlKind::Static, ui::kIdStatic, "AVG", {98, 142, 24, 10});
    add(ControlKind::Static, ui::kIdStatic, "Peak", {126, 142, 24, 10});
    const struct {
        int value, average, peak;
        const char* name;
    } rows[] = {{IDC_SPEED, IDC_SPEED_AVE, IDC_SPEED_MAX, "Speed"},
                {IDC_WATTS_SHOWN, IDC_WATTS_AVE, IDC_WATTS_MAX, "Watts"},
                {IDC_PULSE, IDC_PULSE_AVE, IDC_PULSE_MAX, "Pulse"},
                {IDC_RPM, IDC_RPM_AVE, IDC_RPM_MAX, "RPM"}};
    for (int i = 0; i < 4; ++i) {
        // The four rows stand 12 units apart, at 154, 166, 178 and 190.
        const int y = 154 + 12 * i;
        add(ControlKind::CheckBox, rows[i].value, rows[i].name, {14, y, 60, 10});
        // The average and peak boxes have no text of their own; the "AVG" and "Peak" headings
        // above name their columns.
        add(ControlKind::CheckBox, rows[i].average, "", {102, y, 12, 10});
        add(ControlKind::CheckBox, rows[i].peak, "", {130, y, 12, 10});
    }
    add(ControlKind::CheckBox, IDC_PP, "PP", {14, 206, 30, 10});
    add(ControlKind::CheckBox, IDC_GEAR, "Gear", {50, 206, 36, 10});
    add(ControlKind::CheckBox, IDC_GEARING, "Gearing", {92, 206, 50, 10});

    // Units
    add(ControlKind::GroupBox, ui::kIdStatic, "", {7, 228, 160, 24});
    add(ControlKind::RadioButton, IDC_FEET, "Feet", {14, 238, 40, 10}).group = kGroupUnits;
    add(ControlKind::RadioButton, IDC_METERS, "Meters", {60, 238, 50, 10}).group = kGroupUnits;

    // Profile, switches
    add(ControlKind::GroupBox, ui::kIdStatic, "Course Profile", {174, 4, 160, 26});
    add(ControlKind::RadioButton, IDC_PROFILE_TOP, "Top", {180, 15, 34, 10}).group = kGroupProfile;
    add(ControlKind::RadioButton, IDC_PROFILE_BOTTOM, "Bottom", {216, 15, 44, 10}).group = kGroupProfile;
    add(ControlKind::RadioButton, IDC_PROFILE_OFF, "Off", {262, 15, 34, 10}).group = kGroupProfile;
    add(ControlKind::CheckBox, IDC_RACE_LOG, "Race Log", {180, 35, 50, 10});
    add(ControlKind::CheckBox, IDC_SIGNS, "Signs", {236, 35, 40, 10});
    add(ControlKind::CheckBox, IDC_MUSIC, "Music", {282, 35, 44, 10});

    // Riders and ports
    add(ControlKind::GroupBox, ui::kIdStatic, "", {174, 48, 160, 98});
    add(ControlKind::Static, ui::kIdStatic, "Rider", {180, 59, 24, 10});
    add(ControlKind::RadioButton, IDC_SLOT_1, "1", {206, 59, 20, 10}).group = kGroupSlot;
    add(ControlKind::RadioButton, IDC_SLOT_2, "2", {230, 59, 20, 10}).group = kGroupSlot;
    add(ControlKind::ComboBox, IDC_RIDERS, "", {180, 73, 148, 12});
    add(ControlKind::Button, IDC_NEW, "New", {180, 90, 46, 14});
    add(ControlKind::Button, IDC_EDIT, "Edit", {231, 90, 46, 14});
    add(ControlKind::Button, IDC_DELETE, "Delete", {282, 90, 46, 14});
    add(ControlKind::Static, ui::kIdStatic, "Comm Port", {180, 112, 44, 10});
    add(ControlKind::NumberEdit, IDC_PORT, "", {226, 110, 22, 12}).limit = 2;
    Control& port = add(ControlKind::Spinner, IDC_PORT_SPIN, "", {249, 110, 10, 12});
    port.buddy = IDC_PORT;
    add(ControlKind::Button, IDC_CHECK_PORTS, "Check Comm Ports", {180, 127, 72, 14});
    add(ControlKind::CheckBox, IDC_AUTODETECT, "Autodetect", {258, 129, 70, 10});

    // Trainer and reports
    add(ControlKind::GroupBox, ui::kIdStatic, "", {174, 150, 160, 96});
    add(ControlKind::Button, IDC_SETUP_GEARS, "Setup Gears", {180, 158, 62, 14});
    add(ControlKind::CheckBox, IDC_DRAG_FACTOR, "Drag Factor", {250, 160, 70, 10});
    add(ControlKind::CheckBox, IDC_TRAINING_PEAKS, "TSS/IF/NP", {180, 178, 60, 10});
    add(ControlKind::CheckBox, IDC_REPORTS, "Reports", {250, 178, 60, 10});
    add(ControlKind::CheckBox, IDC_REPORT_LOGOS, "Report Logos", {180, 192, 70, 10});
    add(ControlKind::CheckBox, IDC_RIDER_INFO, "Report Rider Info", {180, 206, 90, 10});
    add(ControlKind::Button, IDC_SETUP_REPORT, "Setup report", {180, 224, 62, 14});

    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {200, 252, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "Cancel", {258, 252, 50, 14});

    onClick(ui::kIdOk, [this] {
        // Only the slot on show still has to be stored here; choosing the other slot's button
        // stored the one that was left.
        ReadRiderSlot();
        ReadControls();
        end(ui::kEndOk);
    });
    onClick(IDC_BAR_OFF, [this] { EnableDataBarItems(!checked(IDC_BAR_OFF)); });
    // None of these three choices needs a second rider, so they share one handler.
    for (int id : {IDC_RIDE_ALONE, IDC_PACER, IDC_PACER_DELAY}) {
        onClick(id, [this] { OpponentAlone(); });
    }
    onClick(IDC_ANOTHER, [this] { OpponentAnother(); });
    onClick(IDC_PREVIOUS, [this] { PreviousPerformance(); });
    // The check runs at each change. With a minimum of 1, the first digits of a longer number
    // pass: 2 and 25 on the way to 250 are left alone.
    on(IDC_WATTS, ui::Notify::Changed, [this] { ClampEdit(IDC_WATTS, 1, 3000); });
    on(IDC_DELAY, ui::Notify::Changed, [this] { ClampEdit(IDC_DELAY, 1, 60); });
    // Both buttons call the same method, which finds the new slot from the button that is checked.
    onClick(IDC_SLOT_1, [this] { ChooseSlot(); });
    onClick(IDC_SLOT_2, [this] { ChooseSlot(); });
    onClick(IDC_NEW, [this] { EditRider(true); });
    onClick(IDC_EDIT, [this] { EditRider(false); });
    onClick(IDC_DELETE, [this] { DeleteRider(); });
    onClick(IDC_CHECK_PORTS, [this] { CheckPorts(); });
    onClick(IDC_SETUP_GEARS, [this] { SetupGears(); });
    // Settings kept outside the preferences take each click at once, whatever ends the dialog.
    onClick(IDC_AUTODETECT, [this] { g_autodetect = checked(IDC_AUTODETECT); });
    for (const OutsideKey& k : kOutside) {
        onClick(k.id, [this, &k] {
            // The box is written to its own file and key at once, without passing through m_Data.
            Ini(k.file).SetBool("options", k.key, checked(k.id));
            // The logos and rider information boxes can be used only while reports are on, so they
            // follow this box at the click as they do in onInit.
            if (k.id == IDC_REPORTS) {
                setEnabled(IDC_REPORT_LOGOS, checked(IDC_REPORTS));
                setEnabled(IDC_RIDER_INFO, checked(IDC_REPORTS));
            }
        });
    }
    onClick(IDC_SETUP_REPORT, [this] { SetupReport(); });
}

void DlgDisplayOptions::onInit()
{
    setRange(IDC_WATTS_SPIN, 1, 3000);
    setRange(IDC_DELAY_SPIN, 1, 60);
    setRange(IDC_PORT_SPIN, 1, 20);
    for (const Switch& s : kSwitches) {
        setChecked(s.id, m_Data.*s.member);
    }
    setChecked(IDC_BAR_OFF, !m_Data.Bar);
    // The value is used as an index into kOpponents, so one outside the range is brought to the
    // nearest end: 7 selects the last button.
    const int opponent = std::clamp<int>(m_Data.Opponent, DisplayPrefs::OPPONENT_NONE, DisplayPrefs::OPPONENT_PACER_DELAY);
    checkRadio(IDC_RIDE_ALONE, IDC_PACER_DELAY, kOpponents[opponent]);
    setNumber(IDC_WATTS, m_Data.pacer_watts);
    setNumber(IDC_DELAY, m_Data.pacer_delay);
    const int profile = std::clamp<int>(m_Data.Profile, DisplayPrefs::PROFILE_OFF, DisplayPrefs::PROFILE_BOTTOM);
    checkRadio(IDC_PROFILE_TOP, IDC_PROFILE_OFF, kProfiles[profile]);
    checkRadio(IDC_FEET, IDC_METERS, g_metricUnits ? IDC_METERS : IDC_FEET);
    setChecked(IDC_AUTODETECT, g_autodetect);
    checkRadio(IDC_SLOT_1, IDC_SLOT_2, IDC_SLOT_1);
    setEnabled(IDC_SLOT_2, m_Data.Opponent == DisplayPrefs::OPPONENT_ANOTHER);
    // -1 means that no slot is on show. Without this reset, a dialog shown again could find slot 0
    // already current, and FillRiderList would leave the old contents.
    m_Slot = -1;
    FillRiderList(false);
    for (const OutsideKey& k : kOutside) {
        Ini ini(k.file);
        setChecked(k.id, ini.GetBool("options", k.key, "false", true));
    }
    setEnabled(IDC_REPORT_LOGOS, checked(IDC_REPORTS));
    setEnabled(IDC_RIDER_INFO, checked(IDC_REPORTS));
    // This reads the "Ride Alone" button for the "Lead" box, so it runs after the opponent has
    // been checked.
    EnableDataBarItems(m_Data.Bar);
}

void DlgDisplayOptions::EnableDataBarItems(bool enable)
{
    for (int id : kBarItems) {
        setEnabled(id, enable);
    }
    // A lead needs someone to race against, so this box is off when riding alone even with the bar
    // on.
    setEnabled(IDC_LEAD, enable && !checked(IDC_RIDE_ALONE));
}

// Shows the port and rider of the checked slot. It does nothing when that slot is already on show,
// unless forced, as it must be after a rider was added, changed or deleted within the same slot.
void DlgDisplayOptions::FillRiderList(bool force)
{
    const int slot = checked(IDC_SLOT_2) ? 1 : 0;
    if (!force && slot == m_Slot) {
        return;
    }
    setNumber(IDC_PORT, m_Data.ports[slot]);
    std::vector<std::string> riders = RiderData::ListRiders();
    // The names appear in the reverse of the order ListRiders gives.
    std::reverse(riders.begin(), riders.end());
    setItems(IDC_RIDERS, riders);
    const int found = findItem(IDC_RIDERS, m_Data.riders[slot].GetName());
    // A rider missing from the list falls back to the first entry. The next ReadRiderSlot loads
    // whatever is selected, so the slot then takes that rider.
    setSelection(IDC_RIDERS, found >= 0 ? found : 0);
    // From here on the controls belong to this slot, and ReadRiderSlot will store them there.
    m_Slot = slot;
}

// Stores the rider and port on show into the slot named by m_Slot, not the one whose button is
// checked. During a switch the two differ, and this one is still the slot being left.
void DlgDisplayOptions::ReadRiderSlot()
{
    if (m_Slot < 0) {
        return;
    }
    const int chosen = selection(IDC_RIDERS);
    // The list holds only names, so the rider is loaded again by name. With nothing selected the
    // slot keeps its rider.
    if (const Control* list = control(IDC_RIDERS); list && chosen >= 0) {
        m_Data.riders[m_Slot].Load(list->items[static_cast<size_t>(chosen)].c_str());
    }
    // An empty port box keeps the port the slot had.
    m_Data.ports[m_Slot] = number(IDC_PORT).value_or(m_Data.ports[m_Slot]);
}

void DlgDisplayOptions::ReadControls()
{
    for (const Switch& s : kSwitches) {
        m_Data.*s.member = checked(s.id);
    }
    m_Data.Bar = !checked(IDC_BAR_OFF);
    // The loop turns the button back into its position in kOpponents. If no button is checked, the
    // stored opponent stays.
    const int opponent = checkedRadio(kGroupOpponent);
    for (int i = 0; i < 4; ++i) {
        if (kOpponents[i] == opponent) {
            m_Data.Opponent = i;
        }
    }
    const int profile = checkedRadio(kGroupProfile);
    for (int i = 0; i < 3; ++i) {
        if (kProfiles[i] == profile) {
            m_Data.Profile = i;
        }
    }
    // ClampEdit lets an empty box stand, so the stored value steps in here, and the clamp then
    // covers both sources.
    m_Data.pacer_watts = std::clamp(number(IDC_WATTS).value_or(m_Data.pacer_watts), 1, 3000);
    m_Data.pacer_delay = std::clamp(number(IDC_DELAY).value_or(m_Data.pacer_delay), 1, 60);
    // The units are a global setting that Revert does not cover; taking them here leaves them
    // alone when the dialog is cancelled.
    g_metricUnits = checked(IDC_METERS);
}

void DlgDisplayOptions::ClampEdit(int id, int minimum, int maximum)
{
    // An emptied box waits for its new number.
    if (std::optional<int> n = number(id); n && (*n < minimum || *n > maximum)) {
        // 5000 watts becomes 3000 and 0 becomes 1. The new number is in range, so a change notice
        // from this write would find nothing to correct.
        setNumber(id, std::clamp(*n, minimum, maximum));
    }
}

void DlgDisplayOptions::OpponentAlone()
{
    setEnabled(IDC_SLOT_2, false);
    // The second slot cannot stay chosen once its button is disabled. The checked slot now differs
    // from m_Slot, so the unforced fill does show the first one.
    if (checked(IDC_SLOT_2)) {
        checkRadio(IDC_SLOT_1, IDC_SLOT_2, IDC_SLOT_1);
        FillRiderList(false);
    }
    // The bar's switch has not changed, but the "Lead" box depends on the opponent and has to be
    // set again.
    EnableDataBarItems(!checked(IDC_BAR_OFF));
}

void DlgDisplayOptions::OpponentAnother()
{
    setEnabled(IDC_SLOT_2, true);
    // Racing another rider and racing a previous performance exclude each other; choosing the
    // opponent clears the box.
    setChecked(IDC_PREVIOUS, false);
    EnableDataBarItems(!checked(IDC_BAR_OFF));
}

void DlgDisplayOptions::PreviousPerformance()
{
    // The other half of that exclusion: using the box while another rider is the opponent moves
    // the choice to the delayed pacer.
    if (checked(IDC_ANOTHER)) {
        checkRadio(IDC_RIDE_ALONE, IDC_PACER_DELAY, IDC_PACER_DELAY);
    }
    EnableDataBarItems(!checked(IDC_BAR_OFF));
}

void DlgDisplayOptions::ChooseSlot()
{
    // The order matters. Going from slot 1 to slot 2, m_Slot is still 0, so the controls are
    // stored there; filling first would replace them and change m_Slot before they were read.
    ReadRiderSlot();
    FillRiderList(false);
}

void DlgDisplayOptions::EditRider(bool isNew)
{
    // The rider dialog switches the global units as soon as its buttons are clicked. The value is
    // put back at the end, whether that dialog was accepted or cancelled.
    const bool metric = g_metricUnits;
    // The rider picked in the list may not have been loaded yet, so this makes the slot hold the
    // one about to be edited. It also keeps a typed port, which the forced refill would overwrite.
    ReadRiderSlot();
    DialogRider dialog(isNew ? RiderData() : m_Data.riders[m_Slot], !isNew, m_SkinTones.data(),
                       static_cast<int>(m_SkinTones.size()));
    if (dialog.DoModal() == ui::kEndOk) {
        // The result is taken over only after OK, and the slot's button stays as it was, so the
        // refill has to be forced to show the new or changed name.
        m_Data.riders[m_Slot] = dialog.m_Data;
        m_Data.riders[m_Slot].Save();
        FillRiderList(true);
    }
    g_metricUnits = metric;
}

void DlgDisplayOptions::DeleteRider()
{
    // Loads the selected rider first, so the question and the deletion concern the name on show.
    ReadRiderSlot();
    RiderData& rider = m_Data.riders[m_Slot];
    // An empty name means that the slot has no rider to delete.
    if (!rider.GetName()[0]) {
        return;
    }
    const std::string question = std::string("Are you sure you wish to delete \"") + rider.GetName() + "\"?";
    if (ui::messageBox(question, "Question", ui::Buttons::YesNo, ui::Icon::Question) == ui::Answer::Yes) {
        rider.DeleteProfile();
        FillRiderList(true);
    }
}

void DlgDisplayOptions::CheckPorts()
{
    ComPortTest test(true, kProbeWaitMs);
    const int found = test.firstDynavorPort();
    // Without a positive port number the box and the stored port stay as they are.
    if (found > 0 && m_Slot >= 0) {
        // The port goes to the slot whose controls show it.
        setNumber(IDC_PORT, found);
        // The slot is updated along with the box, so a later refill shows the port that was found.
        m_Data.ports[m_Slot] = found;
    }
}

void DlgDisplayOptions::SetupGears()
{
    // Bikes are numbered from 1 and slots from 0, so slot 0 sets up bike 1. The lower bound turns
    // the -1 of no slot into bike 1 as well.
    Bike bike(std::max(m_Slot, 0) + 1);
    if (runGearDialog(bike) == ui::kEndOk) {
        // The gears are saved with the bike, outside m_Data, so cancelling the options later does
        // not undo them.
        bike.SaveSettings();
    }
}

void DlgDisplayOptions::SetupReport()
{
    ReportSetup setup;
    if (ui::runDialog(setup) == ui::kEndOk) {
        // The box may have changed the switch this dialog shows too.
        setChecked(IDC_REPORT_LOGOS, Ini("pac.ini").GetBool("options", "report logos", "false", false));
    }
}
