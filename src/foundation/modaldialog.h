#pragma once
// The program's own small window toolkit, for the places where a dialog with a fixed layout would
// not do: modalDialog, a captioned window run modally whose commands, keys and close request reach
// virtual handlers; Button, a push button, radio button or check box placed by fractions of its
// dialog's client area; and two dialogs built on them: colorSelector (one colour out of several, by
// radio buttons beside painted swatches) and modalListBox (a list of lines to read).
//
// Every one is a model on the dialog contract (platform/ui/dialog.h), shown by the generic view
// and tested with the scripted dialogs. Sizes are pixels of the program's 640x480 screen; every
// window is centred. Escape never closes one of these windows; the close box does.
//
// GUI thread only.

#include "platform/ui/dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class modalDialog : public platform::ui::DialogModel {
public:
    // The caption (31 characters kept) and the window's size in pixels of the 640x480 screen,
    // caption included; a width or height of 0 gives half the screen.
    modalDialog(const char* title, int width, int height);

    // Shows the window and returns once it is closed, with its end code (1 after OK, else 0).
    int run();

protected:
    // A button of the window was clicked.
    virtual void onCommand(int id) { (void)id; }
    // The close box: true lets the window close (with the cancelling result).
    virtual bool onClose() { return true; }
    // A key other than Escape went down.
    virtual void onKeyDown(int virtualKey) { (void)virtualKey; }

    bool command(const platform::ui::Command& command) override;
};

// A control of a modalDialog placed by fractions of its client area: x = fx x width,
// y = fy x height, width = fw x width and height = fh x height, rounded; a width or height
// fraction of 0.001 or less makes that side fit the text.
class Button {
public:
    enum Kind { PUSH = 0, RADIO = 1, CHECK = 2 };

    Button(modalDialog& parent, const char* text, float fx, float fy, float fw, float fh, int id, int kind);

    void SetCheck(bool checked);
    bool GetCheck() const;
    int GetId() const { return m_Id; }
    // Where it was placed, in dialog units.
    platform::ui::DialogRect GetRect() const { return m_Rect; }

private:
    modalDialog& m_Parent;
    int m_Id;
    platform::ui::DialogRect m_Rect;
};

// One colour of a colorSelector: its radio button's place as fractions of the client area, and
// the colour as 0x00BBGGRR (red in the low byte, as the skin tones are kept).
struct ColorEntry {
    float x = 0, y = 0, width = 0, height = 0;
    uint32_t colour = 0;
};

// Chooses one of the colours. Built and run in the constructor; then selected() is the choice and
// cancelled() is set unless OK was pressed. A radio button "Color<n>" per colour (ids 0 ..), its
// swatch painted from half to seven tenths of the width at the colour's own height, "OK" (2000)
// and "Cancel" (2001) below the last colour. Cancel gives back the index it started with; the
// close box keeps the last colour chosen, cancelled. A selected index past the colours starts on
// the first, and Cancel gives back that index as it was given; with no colours nothing is shown
// and the answer is the index given, cancelled.
class colorSelector : public modalDialog {
public:
    static constexpr int kIdOk = 2000;
    static constexpr int kIdCancel = 2001;
    // The swatches' id: kSwatchId + the colour's index.
    static constexpr int kSwatchId = 3000;

    colorSelector(std::vector<ColorEntry> colours, int selected, const char* title, int width, int height);

    int selected() const { return m_Selected; }
    bool cancelled() const { return m_Cancelled; }

protected:
    void onCommand(int id) override;

private:
    std::vector<ColorEntry> m_Colours;
    std::vector<Button> m_Radios;
    int m_Initial = 0;
    int m_Selected = 0;
    bool m_Cancelled = true;
};

// Shows the lines in the order given, in a list filling the window (id 22), until the window is
// closed with its close box; built and run in the constructor.
class modalListBox : public modalDialog {
public:
    static constexpr int kListId = 22;

    modalListBox(const char* title, const std::vector<std::string>& lines, int width, int height);
};
