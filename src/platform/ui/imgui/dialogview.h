#pragma once
// Dialogs on the program's screen. DialogView draws any dialog model (platform/ui/dialog.h) in a
// window of its own, placed by layoutDialog: the caption strip with the title (and the close box
// when the model has one), then every visible control at its rectangle scaled to the back buffer,
// disabled controls greyed. What the user does in a frame (clicks, typed text, leaving an edit,
// choosing an item, moving a slider, the arrows of a spinner, holding an arrow button, keys) is
// gathered as DialogInput and handed to the model once the frame is drawn, through the same input
// operations the scripted double uses, so a handler may open another dialog or a message box;
// then the model is idled (DialogModel::idle), once a frame.
//
// Keys go to the model (Enter, Esc and the rest) after the text typed before them.
//
// ImGuiDialogs is the dialog service the program installs once its window exists: modal dialogs
// run in the host's nested loop, modeless ones stay up among the host's modeless views (docked
// ones among its docked views, drawn in the window's margin). Dialogs
// asked for on another thread, or while there is nothing to draw with, go to the service that was
// in place before (standard error when none was).

#include "platform/ui/dialog.h"
#include "platform/ui/imgui/imguihost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class DialogView : public ModalView {
public:
    // `serial` keeps views that are open at the same time apart; a modal view takes the focus
    // when it opens and whenever it becomes the newest again.
    DialogView(DialogModel& model, int serial, bool modal);
    ~DialogView() override;
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    void draw(bool active) override;
    bool keyDown(int virtualKey) override;
    bool finished() const override { return m_model.finished(); }
    void abandon() override { m_model.abandon(); }
    void afterFrame() override;
    bool covers(float x, float y) const override;
    bool holdsKeyboard() const override { return m_holdsKeyboard; }

    DialogModel& model() { return m_model; }
    // Where the dialog was last drawn.
    const DialogLayout& layout() const { return m_layout; }

private:
    void drawCaption(bool active);
    void drawControl(const Control& control, int index);
    void drawEdit(const Control& control, int index, const PixelRect& rect);
    void drawCheck(const Control& control, const PixelRect& rect);
    void drawList(const Control& control, const PixelRect& rect);
    void drawCombo(const Control& control, const PixelRect& rect);
    void drawSpinner(const Control& control, const PixelRect& rect);
    void drawPicture(const Control& control, int index, const PixelRect& rect);
    // The GL texture of a control's picture, made when the picture is new.
    unsigned texture(int index, const std::shared_ptr<const Picture>& picture);

    DialogModel& m_model;
    std::string m_id;
    bool m_modal;
    bool m_wasActive = false;
    DialogLayout m_layout;
    std::vector<DialogInput> m_pending; // for the model after the frame
    std::vector<DialogInput> m_keys;    // keys pressed since the last frame
    std::vector<PixelRect> m_covered; // the window and its open drop-down lists
    bool m_holdsKeyboard = false;
    // Each edit's text as its widget last had it; a model text that differs was set by a handler.
    std::map<int, std::string> m_shownText;
    struct Texture {
        std::shared_ptr<const Picture> picture;
        unsigned name = 0;
    };
    std::map<int, Texture> m_textures;
};

class ImGuiDialogs : public DialogService {
public:
    // `fallback` shows the dialogs this service cannot; null means standard error.
    ImGuiDialogs(ImGuiHost& host, DialogService* fallback);
    ~ImGuiDialogs() override;
    ImGuiDialogs(const ImGuiDialogs&) = delete;
    ImGuiDialogs& operator=(const ImGuiDialogs&) = delete;

    void show(DialogModel& model) override;
    bool open(DialogModel& model) override;
    void close(DialogModel& model) override;

private:
    DialogService& fallback();

    ImGuiHost& m_host;
    DialogService* m_fallback;
    StderrDialogs m_stderr;
    int m_shown = 0;
    std::vector<std::unique_ptr<DialogView>> m_modeless;
};

} // namespace platform::ui
