/*
 * Draws a question box from a layout worked out afresh in each frame and feeds input back to the
 * QuestionBox. Keys are passed on at once, while clicks and the close box are noted in draw and
 * delivered in afterFrame, outside ImGui's frame. The outcome stays in the QuestionBox; show just
 * tells whether the box could be put on the screen.
 */
#include "platform/ui/imgui/questionboxview.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>

namespace platform::ui {
namespace {

// A neutral face for the box, black text, buttons a shade darker than the face.
const ImVec4 kFace(0.83f, 0.83f, 0.83f, 1.0f);
const ImVec4 kButton(0.70f, 0.70f, 0.70f, 1.0f);
// The button lightens towards the face under the pointer and darkens when pressed.
const ImVec4 kButtonHovered(0.78f, 0.78f, 0.78f, 1.0f);
const ImVec4 kButtonActive(0.60f, 0.60f, 0.60f, 1.0f);
const ImVec4 kBlack(0.0f, 0.0f, 0.0f, 1.0f);

} // namespace

QuestionBoxView::QuestionBoxView(QuestionBox& box, bool centred, int serial)
    : m_box(box), m_centred(centred), m_id("###questionbox" + std::to_string(serial))
{
}

bool QuestionBoxView::keyDown(int virtualKey)
{
    m_box.keyDown(virtualKey);
    // The key counts as used whatever the box did with it, so none goes further while this view is
    // the newest.
    return true;
}

bool QuestionBoxView::keyUp(int virtualKey)
{
    m_box.keyUp(virtualKey);
    return true;
}

void QuestionBoxView::draw(bool active)
{
    ImGuiIO& io = ImGui::GetIO();
    // An ImGui title bar is as high as a frame, so this tells the layout how much height the
    // caption takes.
    int caption = static_cast<int>(std::lround(ImGui::GetFrameHeight()));
    m_layout = layoutQuestionBox(m_box.text(), m_box.buttons(), static_cast<int>(io.DisplaySize.x),
                                 static_cast<int>(io.DisplaySize.y), m_centred, caption);
    const QuestionBoxLayout::Rect& frame = m_layout.frame;
    ImGui::SetNextWindowPos(ImVec2(float(frame.left), float(frame.top)), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(float(frame.width), float(frame.height)), ImGuiCond_Always);
    if (active) {
        ImGui::SetNextWindowFocus();
    }
    // The parts are placed by the layout, from the client area's own corner.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // Pushed before Begin, which paints the window's background, and popped after End.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kFace);
    const std::string& captionText = m_box.caption();
    std::string title = (captionText.empty() ? std::string(" ") : captionText) + m_id;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    bool open = true;
    // Passing &open makes ImGui show a close box; it sets the flag to false in the frame where
    // that is clicked.
    ImGui::Begin(title.c_str(), &open, flags);

    ImDrawList* drawList = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    float size = static_cast<float>(m_layout.textHeight);
    for (const QuestionBoxLayout::Line& line : m_layout.lines) {
        ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.text.c_str());
        ImVec2 at(std::floor(float(line.centreX) - extent.x * 0.5f), std::floor(float(line.centreY) - extent.y * 0.5f));
        drawList->AddText(font, size, at, ImGui::ColorConvertFloat4ToU32(kBlack), line.text.c_str());
    }

    ImGui::PushStyleColor(ImGuiCol_Button, kButton);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kButtonHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kButtonActive);
    ImGui::PushStyleColor(ImGuiCol_Text, kBlack);
    const std::vector<QuestionButton>& buttons = m_box.buttons();
    for (size_t i = 0; i < buttons.size() && i < m_layout.buttons.size(); ++i) {
        const QuestionBoxLayout::Rect& r = m_layout.buttons[i];
        ImGui::SetCursorScreenPos(ImVec2(float(r.left), float(r.top)));
        // The part after ## is not displayed but counts towards the button's identity, so two
        // buttons with the same label stay distinct.
        std::string label = buttons[i].label + "##" + std::to_string(i);
        if (ImGui::Button(label.c_str(), ImVec2(float(r.width), float(r.height)))) {
            m_clicked = static_cast<int>(i);
        }
    }
    ImGui::PopStyleColor(4);

    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (!open) {
        m_closed = true;
    }
}

void QuestionBoxView::afterFrame()
{
    // Both notes are copied and cleared before the box is called. A handler may open another view,
    // whose nested loop can draw this one and come back here; a note still set would then be
    // delivered twice.
    int clicked = m_clicked;
    bool closed = m_closed;
    m_clicked = -1;
    m_closed = false;
    if (clicked >= 0) {
        m_box.click(clicked);
    }
    if (closed) {
        m_box.close();
    }
}

bool ImGuiQuestionBoxes::show(QuestionBox& box, bool centred)
{
    if (!m_host.onGuiThread() || !m_host.canDraw()) {
        return false;
    }
    QuestionBoxView view(box, centred, ++m_shown);
    // Blocks until the box is finished or abandoned, so the view can live on the stack and borrow
    // the caller's box.
    m_host.runModal(view);
    return true;
}

} // namespace platform::ui
