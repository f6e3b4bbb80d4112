#pragma once
// Message boxes on the program's screen. MessageBoxModel is what a box does (its buttons, which
// one has the focus, what a key or a click answers); ImGuiMessageBoxes shows it as a modal view of
// the ImGui host and is the message-box service the program installs once its window exists.
// Boxes asked for on another thread, or while there is nothing to draw with, go to the service
// that was in place before (the SDL box or standard error).
//
// Keys: Tab and Right move the focus to the next button, Left to the previous one; Enter and Space
// press the focused button; Esc answers Cancel when the box has that button, else No when it has
// that one, else OK when OK is its only button; Y, N and C press Yes, No and Cancel when the box
// has them.

#include "platform/ui/imgui/imguihost.h"
#include "platform/ui/messagebox.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::ui {

class MessageBoxModel {
public:
    explicit MessageBoxModel(MessageBoxRequest request);

    const MessageBoxRequest& request() const { return m_request; }
    const std::vector<Answer>& answers() const { return m_answers; }
    int focus() const { return m_focus; }
    std::optional<Answer> answer() const { return m_answer; }

    // True when the key did something.
    bool keyDown(int virtualKey);
    void choose(int index);
    // The program quits with the box open: Cancel when the box has it, else its default button.
    void abandon();

    // Where the view drew each button last, in back-buffer pixels (left, top, right, bottom).
    struct ButtonRect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    std::vector<ButtonRect> buttonRects;

private:
    int indexOf(Answer answer) const;

    MessageBoxRequest m_request;
    std::vector<Answer> m_answers;
    int m_focus = 0;
    std::optional<Answer> m_answer;
};

// The box on the screen: a window centred on the back buffer with the caption as its title, the
// icon, the text and the buttons left to right, the focused one highlighted.
class MessageBoxView : public ModalView {
public:
    // `serial` keeps boxes that are open at the same time apart.
    MessageBoxView(MessageBoxModel& model, int serial);
    void draw(bool active) override;
    bool keyDown(int virtualKey) override { return m_model.keyDown(virtualKey); }
    bool finished() const override { return m_model.answer().has_value(); }
    void abandon() override { m_model.abandon(); }

private:
    MessageBoxModel& m_model;
    std::string m_id;
};

// "OK", "Cancel", "Yes", "No".
const char* buttonLabel(Answer answer);

class ImGuiMessageBoxes : public MessageBoxService {
public:
    // `fallback` answers the boxes this service cannot show; null means standard error.
    ImGuiMessageBoxes(ImGuiHost& host, MessageBoxService* fallback);
    Answer show(const MessageBoxRequest& request) override;

private:
    ImGuiHost& m_host;
    MessageBoxService* m_fallback;
    int m_shown = 0;
};

// The system's own message box through SDL, for the time before the program's window exists;
// standard error when SDL cannot show one (no display) and for boxes asked for on another thread
// than the one that made the service (the window system wants its boxes on the GUI thread).
class SdlMessageBoxes : public MessageBoxService {
public:
    SdlMessageBoxes() : m_thread(std::this_thread::get_id()) {}
    Answer show(const MessageBoxRequest& request) override;

private:
    std::thread::id m_thread;
};

} // namespace platform::ui
