/*
 * Lays out the course editor's tool bar, docked at the right without a caption, and passes the
 * user's commands to a handler given at construction. It holds no road logic: what a button does
 * is decided by the handler, and the starting values can be set by the initialiser, which onInit
 * runs. Two helpers keep the repeated rows and labels aligned, and ArrowSlot turns an arrow's id
 * into a table index.
 */
#include "app/editortoolbar.h"

#include <algorithm>

namespace ui = platform::ui;
using ui::ControlKind;
using ui::Direction;

namespace {

// Blue, light enough to read on the dialogs' dark ground.
constexpr uint32_t kHeadingBlue = 0xFF5C9CFFu;

// An arrow, its track bar (or edit) and the other arrow on one row.
void arrowRow(ui::DialogModel& dialog, int y, int down, int middle, ControlKind kind, int up)
{
    // The three parts span 2 to 12, 13 to 68 and 69 to 79, one unit apart. The left arrow gets the
    // "down" id and the right arrow the "up" id.
    dialog.add(ControlKind::ArrowButton, down, "", {2, y, 10, 11}).direction = Direction::Left;
    dialog.add(kind, middle, "", {13, y, 55, 11}).direction = Direction::Right;
    dialog.add(ControlKind::ArrowButton, up, "", {69, y, 10, 11}).direction = Direction::Right;
}

ui::Control& label(ui::DialogModel& dialog, int id, const char* text, int y)
{
    // Returns the new control so that a heading can be centred and coloured by its caller.
    return dialog.add(ControlKind::Static, id, text, {4, y, 73, 9});
}

} // namespace

int EditorToolbar::ArrowSlot(int id)
{
    // The 16 must agree with the table's length: a shorter table would be read past its end, and
    // ids after the sixteenth would not be found. The bar itself has sixteen arrows, two in each
    // of seven rows and the pair for the scene.
    const int* end = kArrowSlots + 16;
    const int* found = std::find(kArrowSlots, end, id);
    // The third id in the table gives 2; an id that is not an arrow gives -1.
    return found == end ? -1 : int(found - kArrowSlots);
}

// Both functions may be empty; they are tested before each call.
EditorToolbar::EditorToolbar(Handler handler, std::function<void()> initialiser)
    : DialogModel("TOOLBAR", kWidthUnits, kHeightUnits), m_Handler(std::move(handler)),
      m_Initialiser(std::move(initialiser))
{
    setCaption(false);
    setPlacement({ui::Placement::Kind::DockRight, 0, 0});

    // Rectangles are left, top, width, height in dialog units. The paired buttons form two
    // columns, 2 to 40 and 41 to 79, matching the outer edges of the arrow rows.
    add(ControlKind::Button, IDC_LOAD, "&Load...", {2, 2, 38, 13});
    add(ControlKind::Button, IDC_SAVE, "&Save...", {41, 2, 38, 13});
    add(ControlKind::Button, IDC_OPTIONS, "&Options...", {2, 17, 38, 13});
    add(ControlKind::Button, IDC_ABOUT, "About ...", {41, 17, 38, 13});

    ui::Control& manual = label(*this, IDC_MANUAL_HEADING, "Manual Road Build", 33);
    manual.align = ui::Align::Centre;
    manual.colour = kHeadingBlue;
    add(ControlKind::Button, IDC_LEG_LEFT, "<", {6, 43, 21, 14});
    add(ControlKind::Button, IDC_LEG_STRAIGHT, "|", {30, 43, 21, 14});
    add(ControlKind::Button, IDC_LEG_RIGHT, ">", {54, 43, 21, 14});
    // This label has an id of its own, so its text can be changed later. "Length" below shares
    // kIdStatic with other labels and cannot be singled out by id.
    label(*this, IDC_ANGLE_LABEL, "Angle", 59);
    arrowRow(*this, 68, IDC_ANGLE_DOWN, IDC_ANGLE, ControlKind::Slider, IDC_ANGLE_UP);
    label(*this, ui::kIdStatic, "Length", 81);
    // The two lengths are typed as numbers; the angle, the grades and the winds use sliders.
    arrowRow(*this, 90, IDC_LENGTH_DOWN, IDC_LENGTH, ControlKind::NumberEdit, IDC_LENGTH_UP);
    label(*this, IDC_GRADE_LABEL, "Grade", 103);
    arrowRow(*this, 112, IDC_GRADE_DOWN, IDC_GRADE, ControlKind::Slider, IDC_GRADE_UP);
    label(*this, IDC_WIND_LABEL, "Wind", 125);
    arrowRow(*this, 134, IDC_WIND_DOWN, IDC_WIND, ControlKind::Slider, IDC_WIND_UP);
    add(ControlKind::Button, IDC_UNDO, "Undo Last Leg", {2, 148, 77, 13});

    ui::Control& random = label(*this, IDC_RANDOM_HEADING, "Random Road Build", 165);
    random.align = ui::Align::Centre;
    random.colour = kHeadingBlue;
    label(*this, ui::kIdStatic, "Section Length", 176);
    arrowRow(*this, 185, IDC_SECTION_DOWN, IDC_SECTION, ControlKind::NumberEdit, IDC_SECTION_UP);
    label(*this, IDC_MAX_GRADE_LABEL, "Maximum Grade", 198);
    arrowRow(*this, 207, IDC_MAX_GRADE_DOWN, IDC_MAX_GRADE, ControlKind::Slider, IDC_MAX_GRADE_UP);
    label(*this, IDC_MAX_WIND_LABEL, "Maximum Wind", 220);
    arrowRow(*this, 229, IDC_MAX_WIND_DOWN, IDC_MAX_WIND, ControlKind::Slider, IDC_MAX_WIND_UP);
    add(ControlKind::Button, IDC_ADD_SECTION, "Add Section", {2, 243, 77, 13});

    add(ControlKind::Button, IDC_CLEAR_ALL, "Clear &All", {2, 260, 77, 13});
    add(ControlKind::Button, IDC_CLOSE_LOOP, "&Close Loop", {2, 275, 77, 13});
    add(ControlKind::Button, IDC_FINISH_LINE, "&Finish Line", {2, 290, 77, 13});
    add(ControlKind::Static, IDC_LAPS_LABEL, "Laps", {4, 307, 36, 9});
    // Three characters allow up to 999 laps.
    add(ControlKind::NumberEdit, IDC_LAPS, "1", {41, 305, 28, 12}).limit = 3;
    ui::Control& spin = add(ControlKind::Spinner, IDC_LAPS_SPIN, "", {70, 305, 9, 12});
    // Ties the spinner to the laps box by id, so the two must be changed together.
    spin.buddy = IDC_LAPS;
    add(ControlKind::Static, ui::kIdStatic, "Start from", {4, 322, 36, 9});
    add(ControlKind::Edit, IDC_START_FROM, "0.00", {41, 320, 38, 12}).limit = 31;

    // Race sits between the two scene arrows. They are 14 high against its 20, so they start 3
    // units lower to be centred on it.
    add(ControlKind::Button, IDC_RACE, "&Race", {13, 334, 55, 20});
    add(ControlKind::ArrowButton, IDC_SCENE_PREVIOUS, "", {2, 337, 10, 14}).direction = Direction::Left;
    add(ControlKind::ArrowButton, IDC_SCENE_NEXT, "", {69, 337, 10, 14}).direction = Direction::Right;
    add(ControlKind::Static, ui::kIdStatic, "Select Scene", {2, 355, 77, 9}).align = ui::Align::Centre;
}

int EditorToolbar::DockWidth(int clientWidth, int clientHeight)
{
    return ui::dockedWidth(*this, clientWidth, clientHeight);
}

void EditorToolbar::onInit()
{
    // Calling an empty std::function would throw, so a bar without an initialiser simply opens as
    // built.
    if (m_Initialiser) {
        m_Initialiser();
    }
}

bool EditorToolbar::command(const ui::Command& command)
{
    // The handler's answer is passed on unchanged; with no handler the command is reported as not
    // handled.
    return m_Handler ? m_Handler(command) : false;
}
