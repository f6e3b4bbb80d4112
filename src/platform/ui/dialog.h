#pragma once
// Dialogs. A dialog is a model: a table of controls over integer ids (what each shows, whether it
// is checked, enabled and visible, its range, its list items and selection, and where it sits in
// dialog units) plus the handlers that answer the user's commands. It is tested without drawing;
// one generic view draws any model (platform/ui/imgui/dialogview.h).
//
// Showing a dialog goes through a service, in the manner of the message boxes: runDialog(model)
// starts the model and hands it to the installed service, which returns once the model is
// finished. The program installs its on-screen service once its window exists, tests install
// ScriptedDialogs, and the default shows nothing: it writes a line to standard error and cancels
// the dialog, so nothing blocks a run without a screen.
//
// The user reaches a model only through its input operations (click, type, leave, choose,
// doubleClick, slide, spin, press, release, key, close; or apply with a DialogInput, which is what
// the view gathers and what a script plays). Each changes the control as the user would (a check
// box toggles, a radio button checks itself and clears the rest of its group, an edit takes the
// text) and then hands one Command to the model's command handler. Input for a control that does
// not exist, is hidden or disabled, or for a dialog that has ended, is refused (false) and changes
// nothing. Setting a control from code (setText, setChecked, ...) never notifies, so handlers that
// adjust other controls do not call themselves back.
//
// Layout is in dialog units: across, about a quarter of the dialog font's average character
// width; down, an eighth of its height. layoutDialog turns them into back-buffer pixels.
//
// GUI thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// The ids of the standard buttons, and the end code of a dialog closed with OK.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// Labels nobody refers to share this id.
inline constexpr int kIdStatic = -1;
inline constexpr int kEndOk = 1;

enum class ControlKind {
    Static,        // text
    GroupBox,      // a frame with its text on the top edge
    Edit,          // one line of text
    NumberEdit,    // one line of digits
    CheckBox,
    RadioButton,   // one of its group
    Button,
    DefaultButton, // the button Enter presses
    ArrowButton,   // a small arrow (its direction); reports being held down and let go
    ListBox,
    ComboBox,      // a drop-down list
    Slider,        // a track bar over minimum..maximum; vertical when its direction is Up or Down
    Spinner,       // up-down arrows stepping its value over minimum..maximum, shown in its buddy edit
    Swatch,        // a button filled with its colour
    Image,         // its picture, stretched over its rectangle
};

enum class Align { Left, Centre, Right };
enum class Direction { Left, Right, Up, Down };

// A rectangle in dialog units, from the top left of the dialog's client area.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels of an image control or a picture button: 0xAARRGGBB, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct Control {
    int id = kIdStatic;
    ControlKind kind = ControlKind::Static;
    DialogRect rect;
    std::string text;     // a caption ("&" marks the mnemonic, "&&" is an ampersand) or an edit's text
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    int group = 0;        // radio buttons with the same group are one group
    int value = 0;        // slider and spinner position
    int minimum = 0;      // slider and spinner range
    int maximum = 100;
    std::vector<std::string> items; // list and combo box
    int selection = -1;   // -1: none
    int buddy = 0;        // spinner: the id of the edit that shows its value
    int limit = 0;        // edit: the most characters it takes; 0 for no limit
    Align align = Align::Left;              // static text
    Direction direction = Direction::Right; // arrow button, slider
    uint32_t colour = 0;  // 0xAARRGGBB: a swatch's fill, a static text's colour; 0 for the view's own
    bool held = false;    // arrow button: held down now
    std::shared_ptr<const Picture> picture; // image; a button that shows a picture
};

// What a control tells its dialog.
enum class Notify {
    Clicked,          // a button, check box, radio button, arrow (when let go) or swatch
    Changed,          // an edit's text, a slider's or a spinner's position (the spinner's buddy edit too)
    FocusLost,        // the user left an edit
    SelectionChanged, // a list or combo box item was chosen
    DoubleClicked,    // a list box item (after its SelectionChanged)
    Pressed,          // an arrow button went down
    Released,         // an arrow button came up (before its Clicked)
    Key,              // a key pressed in the dialog: key holds its virtual-key code
    Closed,           // the dialog's close box
};

struct Command {
    int id = 0; // the control; 0 for Key and Closed
    Notify notify = Notify::Clicked;
    int key = 0;
};

// One thing the user does to a dialog. The on-screen view gathers these while it draws and hands
// them over after the frame; a script plays them. DialogModel::apply performs each through the
// input operation of the same name.
struct DialogInput {
    enum class Action { Click, Type, Leave, Choose, DoubleClick, Slide, Spin, Press, Release, Key, Close };
    Action action = Action::Click;
    int id = 0;
    int value = 0; // Choose, DoubleClick: item; Slide: position; Spin: step; Key: virtual-key code
    std::string text;

    static DialogInput click(int id) { return {Action::Click, id, 0, {}}; }
    static DialogInput type(int id, std::string text) { return {Action::Type, id, 0, std::move(text)}; }
    static DialogInput leave(int id) { return {Action::Leave, id, 0, {}}; }
    static DialogInput choose(int id, int item) { return {Action::Choose, id, item, {}}; }
    static DialogInput doubleClick(int id, int item) { return {Action::DoubleClick, id, item, {}}; }
    static DialogInput slide(int id, int position) { return {Action::Slide, id, position, {}}; }
    static DialogInput spin(int id, int step) { return {Action::Spin, id, step, {}}; }
    static DialogInput press(int id) { return {Action::Press, id, 0, {}}; }
    static DialogInput release(int id) { return {Action::Release, id, 0, {}}; }
    static DialogInput key(int virtualKey) { return {Action::Key, 0, virtualKey, {}}; }
    static DialogInput close() { return {Action::Close, 0, 0, {}}; }
};

// Where a dialog appears on the back buffer. A docked dialog (modeless only) stands outside the
// program's picture, at the right edge of its window, over the window's full height: the program
// keeps that margin free (layoutDialog then takes the window's size instead of the back buffer's).
// A dialog placed by fractions of the screen (ScreenFraction) is that part of the back buffer's
// width and height, caption included, and centred on it; its controls keep their units.
struct Placement {
    enum class Kind { Centre, TopRight, At, DockRight, ScreenFraction };
    Kind kind = Kind::Centre;
    int x = 0; // At: the top left corner in the 640x480 units of the program's screen
    int y = 0;
    float widthFraction = 0.0f; // ScreenFraction: of the back buffer's width and height
    float heightFraction = 0.0f;
};

class DialogModel {
public:
    // The caption and the size of the client area in dialog units.
    DialogModel(std::string title, int width, int height);
    virtual ~DialogModel() = default;
    DialogModel(const DialogModel&) = delete;
    DialogModel& operator=(const DialogModel&) = delete;

    // ---- the table -------------------------------------------------------------------------
    // Adds a control to the table; set its other fields through the reference. Controls are added
    // in the constructor: what stands at the first start() is the table each start() restores.
    Control& add(ControlKind kind, int id, std::string text, DialogRect rect);
    const std::deque<Control>& controls() const { return m_controls; }
    // The first control with the id; null when there is none.
    Control* control(int id);
    const Control* control(int id) const;

    // ---- reading and setting controls (no notification) ------------------------------------
    // A missing control reads as empty, unchecked, disabled, hidden, 0 and -1; setting it does nothing.
    std::string text(int id) const;
    bool checked(int id) const;
    bool enabled(int id) const;
    bool visible(int id) const;
    int value(int id) const;
    int selection(int id) const;
    // The whole text as a whole number (blanks around it allowed, at most 100000 either way).
    std::optional<int> number(int id) const;

    void setText(int id, std::string text);
    void setNumber(int id, int number);
    void setChecked(int id, bool checked);
    void setEnabled(int id, bool enabled);
    // Every control with an id in first..last.
    void setEnabled(int first, int last, bool enabled);
    void setVisible(int id, bool visible);
    // The value is kept inside the range.
    void setRange(int id, int minimum, int maximum);
    void setValue(int id, int value);
    // New items clear the selection.
    void setItems(int id, std::vector<std::string> items);
    // -1, or an index outside the items, selects nothing.
    void setSelection(int id, int index);
    // The index of the item equal to the text ignoring case; -1 when none is.
    int findItem(int id, const std::string& text) const;
    // Radio buttons: checks `id` and clears every other radio button with an id in first..last.
    void checkRadio(int first, int last, int id);
    // The id of the checked radio button of the group; 0 when none is checked.
    int checkedRadio(int group) const;

    // ---- the user's input (the command path) -----------------------------------------------
    // Each is refused (false) for a missing, hidden or disabled control of another kind than it
    // takes, and once the dialog has ended.
    bool click(int id);                    // button, check box, radio button, arrow, swatch
    bool type(int id, std::string text);   // edit: the whole new text; a number edit takes digits only
    bool leave(int id);                    // edit
    bool choose(int id, int item);         // list or combo box
    bool doubleClick(int id, int item);    // list box
    bool slide(int id, int position);      // slider; kept inside its range
    bool spin(int id, int step);           // spinner: value + step, kept inside its range
    bool press(int id);                    // arrow button
    bool release(int id);                  // arrow button
    // The dialog's handler first; unhandled, Enter clicks the default button (else OK) and Esc
    // clicks Cancel, or OK when that is the dialog's only button, when they are there to click.
    // True when something used the key.
    bool key(int virtualKey);
    // The close box: the handler, else the dialog ends with its cancelling result.
    bool close();
    bool apply(const DialogInput& input);

    // ---- running ---------------------------------------------------------------------------
    // (Re)opens the dialog: the controls go back to the table as built, the end is cleared and
    // onInit runs. runDialog and openDialog call it.
    void start();
    void end(int result); // the first end stands
    bool finished() const { return m_result.has_value(); }
    // The end code; the cancelling result while the dialog has not ended.
    int result() const { return m_result.value_or(m_cancelResult); }
    // Ends it with the cancelling result unless it has ended: the program quits, or nothing can
    // show it.
    void abandon() { end(m_cancelResult); }
    int cancelResult() const { return m_cancelResult; }
    // Work going on outside the dialog (a worker's progress). Called while the dialog is shown: on
    // the screen once a frame, after the frame's input; by ScriptedDialogs after its script, again
    // and again for as long as it answers true. The dialog updates its controls from the work and
    // ends itself when the work is done. True while it still waits; false once it has ended.
    bool idle() { return !finished() && onIdle() && !finished(); }

    // ---- presentation ----------------------------------------------------------------------
    const std::string& title() const { return m_title; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const Placement& placement() const { return m_placement; }
    bool hasCaption() const { return m_caption; }
    bool hasCloseBox() const { return m_closeBox; }
    uint32_t background() const { return m_background; } // 0xAARRGGBB; 0 for the view's own

    void setTitle(std::string title) { m_title = std::move(title); }
    void setPlacement(Placement placement) { m_placement = placement; }
    void setCaption(bool caption) { m_caption = caption; }
    void setCloseBox(bool closeBox) { m_closeBox = closeBox; }
    void setBackground(uint32_t colour) { m_background = colour; }

protected:
    using Handler = std::function<void()>;
    // The handler of one notification of one control (or of id 0: Key, Closed); a later one
    // replaces an earlier.
    void on(int id, Notify notify, Handler handler);
    void onClick(int id, Handler handler) { on(id, Notify::Clicked, std::move(handler)); }
    // Cancel, the close box and abandoning end the dialog with this (0 unless set).
    void setCancelResult(int result) { m_cancelResult = result; }

    // Fills the controls as the dialog opens.
    virtual void onInit() {}
    // See idle(); a dialog that waits for nothing answers false.
    virtual bool onIdle() { return false; }
    // The one command handler. The base runs the handler registered for the command; without
    // one, OK ends the dialog with kEndOk, Cancel and the close box with the cancelling result,
    // and Enter and Esc press the default and the Cancel button (Esc: OK when it is the only
    // button). True when the command was used.
    virtual bool command(const Command& command);

private:
    // The control the user can reach with that id, when it is of one of the kinds.
    Control* target(int id, std::initializer_list<ControlKind> kinds);
    bool notify(int id, Notify notify);

    std::string m_title;
    int m_width;
    int m_height;
    std::deque<Control> m_controls;
    std::optional<std::deque<Control>> m_built; // the table as built, restored by start()
    struct Entry {
        int id;
        Notify notify;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    std::optional<int> m_result;
    int m_cancelResult = 0;
    Placement m_placement;
    bool m_caption = true;
    bool m_closeBox = false;
    uint32_t m_background = 0;
};

// The caption without its mnemonic marks: "&Load" shows "Load", "R&&D" shows "R&D".
std::string displayText(const std::string& text);
// How wide the caption is drawn, in dialog units, taking each character shown at the font's
// average width (four units): what a control sized to its text is given.
int textUnits(const std::string& text);

// ---- placing a dialog on the back buffer ----------------------------------------------------

struct PixelRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    float centreX() const { return (left + right) * 0.5f; }
    float centreY() const { return (top + bottom) * 0.5f; }
    bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where a dialog and its controls are, in back-buffer pixels. A dialog unit is kUnitPixels at
// the program's 640x480 screen and grows with the back buffer; a dialog too large for the back
// buffer is drawn smaller, so that it fits. The caption strip is kCaptionUnits high.
struct DialogLayout {
    static constexpr float kUnitPixels = 1.5f;
    static constexpr int kCaptionUnits = 12;

    float unit = kUnitPixels;  // pixels per dialog unit
    float caption = 0;         // the caption's height in pixels; 0 without one
    PixelRect window;          // caption and client area

    PixelRect client() const { return {window.left, window.top + caption, window.right, window.bottom}; }
    PixelRect place(const DialogRect& rect) const;
    // A dialog's font is eight units high.
    float fontPixels() const { return 8.0f * unit; }
};

DialogLayout layoutDialog(const DialogModel& model, int backBufferWidth, int backBufferHeight);
// How wide a docked dialog stands in a window of that size, in whole pixels: the margin the
// program keeps free for it.
int dockedWidth(const DialogModel& model, int windowWidth, int windowHeight);
// A rectangle of the size centred on the area.
PixelRect centred(float width, float height, float areaWidth, float areaHeight);

// ---- the service ----------------------------------------------------------------------------

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the started model modally and returns once it is finished (a service that cannot show
    // it ends it with its cancelling result).
    virtual void show(DialogModel& model) = 0;
    // Shows the started model modeless: it stays up, taking its input, while the caller goes on,
    // until close. False when it is not shown.
    virtual bool open(DialogModel& model) = 0;
    // Takes a modeless dialog down (also one that has ended); nothing for one not open here.
    virtual void close(DialogModel& model) = 0;
};

// Starts the model, shows it modally and returns its end code.
int runDialog(DialogModel& model);
// Starts the model and shows it modeless; false when nothing shows it.
bool openDialog(DialogModel& model);
void closeDialog(DialogModel& model);

// Installs a service (nullptr restores the default); returns the previous one. The caller keeps
// ownership.
DialogService* setDialogService(DialogService* service);

// Shows nothing: writes a line per dialog to standard error; a modal dialog ends with its
// cancelling result, a modeless one is not opened.
class StderrDialogs : public DialogService {
public:
    void show(DialogModel& model) override;
    bool open(DialogModel& model) override;
    void close(DialogModel&) override {}
};

// Test double: each dialog shown takes the next script and plays its steps against the model;
// a modal dialog still open afterwards is idled while it waits for work going on elsewhere, then
// ended with its cancelling result. Records every dialog shown: its controls as they were shown,
// the steps the model refused, and its end.
class ScriptedDialogs : public DialogService {
public:
    using Script = std::vector<DialogInput>;
    struct Shown {
        std::string title;
        bool modeless = false;
        std::deque<Control> controls; // after onInit, before the script
        std::vector<size_t> refused;  // indices of the steps the model refused
        int result = 0;               // the end code; for a modeless dialog, as it stood after the script
    };

    ScriptedDialogs() = default;
    ScriptedDialogs(std::initializer_list<Script> scripts);
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void push(Script script);
    void show(DialogModel& model) override;
    bool open(DialogModel& model) override;
    void close(DialogModel& model) override;

    const std::vector<Shown>& shown() const { return m_shown; }
    size_t count() const { return m_shown.size(); }
    // Modeless dialogs open now.
    size_t openCount() const { return m_open.size(); }

    // Installs itself for its lifetime.
    void install();

private:
    // The index of the dialog's record.
    size_t play(DialogModel& model, bool modeless);

    std::deque<Script> m_scripts;
    std::vector<Shown> m_shown;
    std::vector<DialogModel*> m_open;
    bool m_installed = false;
    DialogService* m_previous = nullptr;
};

} // namespace platform::ui
