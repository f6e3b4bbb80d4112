#pragma once
// More of the program's own window toolkit (modaldialog.h has the modal windows):
//
//   statusDlg     a captioned window showing one line of progress (green on dark red) while a
//                 longer piece of work goes on elsewhere; it keeps a copy of its caption
//   staticText    a text of a dialog placed by fractions of its client area, or sized to its text
//                 and centred where a fraction is negative
//   fileSelector  the open or save file box (platform/ui/filechooser.h), run in its constructor on
//                 the folder it is given; the process's current folder is never changed
//
// GUI thread only.

#include "platform/ui/dialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A text of a dialog. Automatic placement when any fraction is negative: a negative fx centres it
// across the client area, a negative fy down it, a negative fw makes it as wide as its text and a
// negative fh as high; setText then places it anew for the new text. Otherwise x = fx x width,
// y = fy x height, width = fw x width, height = fh x height of the client area, rounded.
class staticText {
public:
    // colour: the text's, 0xAARRGGBB (0 for the dialog's own); the text is kept to 31 characters.
    staticText(platform::ui::DialogModel& parent, const char* text, float fx, float fy, float fw, float fh, int id,
               uint32_t colour = 0);

    void setText(const std::string& text);
    int GetId() const { return m_Id; }

private:
    void place(const std::string& text);

    platform::ui::DialogModel& m_Parent;
    float m_Fx, m_Fy, m_Fw, m_Fh;
    int m_Id;
    bool m_Automatic;
};

class statusDlg : public platform::ui::DialogModel {
public:
    static constexpr int kTextId = 0;

    // The window is the fractions of the screen wide and high (caption included), centred; its
    // line starts as "xxx".
    statusDlg(const std::string& title, float widthFraction, float heightFraction);

    void setText(const std::string& text);
    const std::string& GetText() const { return m_Text; }

    // Shows the window over everything else for as long as `working` answers true; it is asked
    // once a frame (and may set the line). The window has no close box; it goes when the work is
    // done, or when the program quits. False in that last case.
    bool showWhile(std::function<bool()> working);

protected:
    void onInit() override;
    bool onIdle() override;

private:
    std::string m_Text = "xxx";
    std::function<bool()> m_Working;
    std::unique_ptr<staticText> m_LineText;
};

// The open (open set) or save file box, run by the constructor: the title, the "^"-separated
// filter ("Course File^*.crs^"), the folder it shows first (relative paths from the current
// folder), the default extension (or null), the filter chosen first (from 1) and the file named
// first (or null). A save box asks before replacing a file.
class fileSelector {
public:
    static constexpr int kPathSize = 260;

    fileSelector(const char* title, const char* filter, const char* initialFolder, const char* defaultExtension,
                 int filterIndex, bool open, const char* initialFile);

    // The path chosen; after a cancel the file named first (or empty).
    const char* getPath() const { return m_Path.c_str(); }
    // The folder of the path chosen.
    const char* getFolder() const { return m_Folder.c_str(); }
    bool cancelled() const { return m_Cancelled; }
    int filterIndex() const { return m_FilterIndex; }

private:
    std::string m_Path;
    std::string m_Folder;
    int m_FilterIndex = 1;
    bool m_Cancelled = true;
};
