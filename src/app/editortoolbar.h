#pragma once
// The course editor's toolbar ("TOOLBAR"): a modeless dialog without a caption, docked at the right
// edge of the main window, through which the editor is driven: loading and saving, options,
// about, manual road building (a left curve, a straight, a right curve; the last leg's angle,
// length, grade and wind; undo), random road building, clear, close loop, finish line, laps, the
// start distance, the scene and "&Race".
//
// The dialog holds the control table only. Every command it receives goes to its handler (the
// editor's ToolbarProc), which changes the course and refreshes the controls; the arrow buttons
// also report being pressed and let go, which the editor times for their auto-repeat.

#include "app/appservices.h"
#include "platform/ui/dialog.h"

#include <functional>

class EditorToolbar : public platform::ui::DialogModel, public DockedPanel {
public:
    enum ControlId {
        IDC_LOAD = 1153,
        IDC_SAVE = 1154,
        IDC_OPTIONS = 1155,
        IDC_ABOUT = 1196,
        IDC_MANUAL_HEADING = 1195,
        IDC_LEG_LEFT = 1118,
        IDC_LEG_STRAIGHT = 1120,
        IDC_LEG_RIGHT = 1121,
        IDC_ANGLE_LABEL = 1189,
        IDC_ANGLE_DOWN = 1180,
        IDC_ANGLE = 1192,
        IDC_ANGLE_UP = 1181,
        IDC_LENGTH_DOWN = 1170,
        IDC_LENGTH = 1110,
        IDC_LENGTH_UP = 1169,
        IDC_GRADE_LABEL = 1132,
        IDC_GRADE_DOWN = 1184,
        IDC_GRADE = 1027,
        IDC_GRADE_UP = 1185,
        IDC_WIND_LABEL = 1134,
        IDC_WIND_DOWN = 1186,
        IDC_WIND = 1028,
        IDC_WIND_UP = 1187,
        IDC_UNDO = 1119,
        IDC_RANDOM_HEADING = 1194,
        IDC_SECTION_DOWN = 1175,
        IDC_SECTION = 1148,
        IDC_SECTION_UP = 1174,
        IDC_MAX_GRADE_LABEL = 1199,
        IDC_MAX_GRADE_DOWN = 1178,
        IDC_MAX_GRADE = 1150,
        IDC_MAX_GRADE_UP = 1177,
        IDC_MAX_WIND_LABEL = 1200,
        IDC_MAX_WIND_DOWN = 1179,
        IDC_MAX_WIND = 1151,
        IDC_MAX_WIND_UP = 1188,
        IDC_ADD_SECTION = 1147,
        IDC_CLEAR_ALL = 1156,
        IDC_CLOSE_LOOP = 1136,
        IDC_FINISH_LINE = 1133,
        IDC_LAPS_SPIN = 1145,
        IDC_LAPS_LABEL = 1146,
        IDC_LAPS = 1144,
        IDC_START_FROM = 1209,
        IDC_RACE = 1050,
        IDC_SCENE_PREVIOUS = 1182,
        IDC_SCENE_NEXT = 1183,
    };

    static constexpr int kWidthUnits = 81;
    static constexpr int kHeightUnits = 364;
    // The arrow buttons in the order of their press-time slots.
    static constexpr int kArrowSlots[16] = {IDC_GRADE_DOWN,     IDC_ANGLE_DOWN,    IDC_SCENE_PREVIOUS, IDC_MAX_GRADE_DOWN,
                                            IDC_SECTION_DOWN,   IDC_LENGTH_DOWN,   IDC_WIND_DOWN,      IDC_MAX_WIND_DOWN,
                                            IDC_GRADE_UP,       IDC_ANGLE_UP,      IDC_SCENE_NEXT,     IDC_MAX_GRADE_UP,
                                            IDC_SECTION_UP,     IDC_LENGTH_UP,     IDC_WIND_UP,        IDC_MAX_WIND_UP};
    // The slot of an arrow button; -1 for another control.
    static int ArrowSlot(int id);

    // Commands go to the handler (true when it used them); onInit to the initialiser.
    using Handler = std::function<bool(const platform::ui::Command&)>;
    EditorToolbar(Handler handler, std::function<void()> initialiser);

    // DockedPanel: as wide as its units make it in a window of that height.
    int DockWidth(int clientWidth, int clientHeight) override;

protected:
    void onInit() override;
    bool command(const platform::ui::Command& command) override;

private:
    Handler m_Handler;
    std::function<void()> m_Initialiser;
};
