#pragma once
// The Options dialog: edits a working copy of the display preferences (the caller copies its
// preferences into m_Data first and takes them back on OK): the opponent with the pacers' watts
// (1..3000) and delay (1..60 s), the data-bar switches, the units, the profile strip, race log,
// signs and music, and the two rider slots with their riders and COM ports. The rider controls
// show one slot at a time ("1", or "2" with a second ergometer); the rider list shows the profiles
// of the preferences file in reverse file order; New, Edit and Delete work on them through the
// rider dialog. "Check Comm Ports" runs the port test and puts the first port with an ergometer
// into the port box of the slot shown. "Setup Gears" edits the gearing of the slot's trainer
// (bike<n>.ini), "Setup report" the report set-up box.
//
// Settings kept outside the preferences (start-up autodetection, pac.ini's training peaks,
// print report dialog, report logos and show rider info, df.ini's drag factor) are written as soon
// as their box is clicked and stay so when the dialog is cancelled; only the preferences' working
// copy waits for OK.

#include "app/dialogs/dialogbase.h"
#include "app/displayprefs.h"

#include <cstdint>
#include <vector>

class DlgDisplayOptions : public DialogBaseData<DisplayPrefs> {
public:
    enum ControlId {
        IDC_RIDE_ALONE = 1056,
        IDC_ANOTHER = 1057,
        IDC_PACER = 1058,
        IDC_PACER_DELAY = 1060,
        IDC_WATTS = 1059,
        IDC_WATTS_SPIN = 1076,
        IDC_DELAY = 1061,
        IDC_DELAY_SPIN = 1077,
        IDC_PREVIOUS = 1090,
        IDC_BAR_OFF = 1046,
        IDC_NAME = 1200,
        IDC_DISTANCE = 1042,
        IDC_LEAD = 1041,
        IDC_CALORIES = 1026,
        IDC_GRADE = 1027,
        IDC_WIND = 1028,
        IDC_SPEED = 1031,
        IDC_WATTS_SHOWN = 1034,
        IDC_PULSE = 1037,
        IDC_RPM = 1040,
        IDC_SPEED_AVE = 1029,
        IDC_WATTS_AVE = 1032,
        IDC_PULSE_AVE = 1035,
        IDC_RPM_AVE = 1038,
        IDC_SPEED_MAX = 1030,
        IDC_WATTS_MAX = 1033,
        IDC_PULSE_MAX = 1036,
        IDC_RPM_MAX = 1039,
        IDC_PP = 1216,
        IDC_GEAR = 1202,
        IDC_GEARING = 1049,
        IDC_FEET = 1047,
        IDC_METERS = 1048,
        IDC_PROFILE_TOP = 1043,
        IDC_PROFILE_BOTTOM = 1044,
        IDC_PROFILE_OFF = 1045,
        IDC_RACE_LOG = 1201,
        IDC_SIGNS = 1207,
        IDC_MUSIC = 1087,
        IDC_SLOT_1 = 1074,
        IDC_SLOT_2 = 1075,
        IDC_RIDERS = 1062,
        IDC_NEW = 1078,
        IDC_EDIT = 1072,
        IDC_DELETE = 1073,
        IDC_PORT = 1069,
        IDC_PORT_SPIN = 1071,
        IDC_CHECK_PORTS = 1215,
        IDC_AUTODETECT = 1219,
        IDC_SETUP_GEARS = 1212,
        IDC_TRAINING_PEAKS = 1221,
        IDC_REPORTS = 1222,
        IDC_REPORT_LOGOS = 1225,
        IDC_RIDER_INFO = 1226,
        IDC_SETUP_REPORT = 1229,
        IDC_DRAG_FACTOR = 1228,
    };

    // The skin tones (0x00BBGGRR) the rider dialog offers.
    DlgDisplayOptions(const uint32_t* skinTones, int skinToneCount);

    // The rider slot the rider controls show: 0 or 1 (-1 before the dialog opened).
    int Slot() const { return m_Slot; }

protected:
    void onInit() override;

private:
    void FillRiderList(bool force);
    void ReadRiderSlot();
    void EnableDataBarItems(bool enable);
    void ReadControls();
    void OpponentAlone();
    void OpponentAnother();
    void PreviousPerformance();
    void ClampEdit(int id, int minimum, int maximum);
    void ChooseSlot();
    void EditRider(bool isNew);
    void DeleteRider();
    void CheckPorts();
    void SetupGears();
    void SetupReport();

    std::vector<uint32_t> m_SkinTones;
    int m_Slot = -1;
};
