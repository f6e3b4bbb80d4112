#pragma once
// Question boxes on the program's screen. QuestionBoxView draws a QuestionBox as a modal view of
// the ImGui host, placed by layoutQuestionBox on the back buffer (so it keeps its share of the
// screen in a window and in full screen), over whatever the program showed last: a light box with
// its caption and close box, the text in black, the buttons. Keys go to the box as they come, up
// and down; clicks and the close box after the frame they were made in; its idle work on every
// turn of the modal loop. ImGuiQuestionBoxes is the question-box screen the program installs
// once its window exists.

#include "platform/ui/imgui/imguihost.h"
#include "platform/ui/questionbox.h"

#include <string>

namespace platform::ui {

class QuestionBoxView : public ModalView {
public:
    // `serial` keeps boxes that are open at the same time apart.
    QuestionBoxView(QuestionBox& box, bool centred, int serial);

    void draw(bool active) override;
    bool keyDown(int virtualKey) override;
    bool keyUp(int virtualKey) override;
    bool finished() const override { return m_box.finished(); }
    void abandon() override { m_box.abandon(); }
    void afterFrame() override;
    void idle() override { m_box.idle(); }

    // Where the box was drawn last, in back-buffer pixels (empty before the first frame).
    const QuestionBoxLayout& layout() const { return m_layout; }

private:
    QuestionBox& m_box;
    bool m_centred;
    std::string m_id;
    QuestionBoxLayout m_layout;
    int m_clicked = -1;
    bool m_closed = false;
};

class ImGuiQuestionBoxes : public QuestionBoxScreen {
public:
    explicit ImGuiQuestionBoxes(ImGuiHost& host) : m_host(host) {}
    // False when asked on another thread than the host's or while there is nothing to draw with.
    bool show(QuestionBox& box, bool centred) override;

private:
    ImGuiHost& m_host;
    int m_shown = 0;
};

} // namespace platform::ui
