/*
 * Turns a message-box request into one answer, either through a box drawn with ImGui or through
 * SDL's own box. In the ImGui path, show puts a model and a view on the stack and blocks in the
 * host's modal loop; keys reach the model's keyDown, clicks come from draw, and both end in
 * choose, which fixes the answer that ends the loop. Both paths check the calling thread first and
 * pass requests they cannot show to another service.
 */
#include "platform/ui/imgui/messageboxview.h"

#include "platform/window/keys.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace platform::ui {
namespace {

namespace vk = platform::window::vk;

void drawIcon(Icon icon)
{
    const char* glyph = nullptr;
    ImVec4 colour;
    switch (icon) {
    // Returning here skips the layout calls below too, so the text of a box without an icon starts
    // at the left edge.
    case Icon::None: return;
    case Icon::Information: glyph = "i"; colour = ImVec4(0.3f, 0.6f, 1.0f, 1.0f); break;
    case Icon::Question: glyph = "?"; colour = ImVec4(0.3f, 0.6f, 1.0f, 1.0f); break;
    case Icon::Warning: glyph = "!"; colour = ImVec4(1.0f, 0.8f, 0.1f, 1.0f); break;
    case Icon::Error: glyph = "x"; colour = ImVec4(1.0f, 0.3f, 0.25f, 1.0f); break;
    }
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The radius follows the font: a line height of 16 gives 12, a disc 24 pixels across.
    float r = ImGui::GetTextLineHeight() * 0.75f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 centre(at.x + r, at.y + r);
    draw->AddCircleFilled(centre, r, ImGui::ColorConvertFloat4ToU32(colour));
    ImVec2 size = ImGui::CalcTextSize(glyph);
    draw->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), IM_COL32(0, 0, 0, 255), glyph);
    // Draw-list shapes take no room in the layout, so an empty item of the disc's size moves the
    // cursor past it, and SameLine then puts the text to its right.
    ImGui::Dummy(ImVec2(2.0f * r, 2.0f * r));
    ImGui::SameLine();
}

} // namespace

MessageBoxView::MessageBoxView(MessageBoxModel& model, int serial)
    : m_model(model), m_id("###messagebox" + std::to_string(serial))
{
}

void MessageBoxView::draw(bool active)
{
    const MessageBoxRequest& request = m_model.request();
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Focus is claimed again in each frame, but just by the newest view; an older box doing the
    // same would fight it for the front.
    if (active) {
        ImGui::SetNextWindowFocus();
    }
    // ImGui takes a window's identity from the part starting at ###, so two open boxes with the
    // same caption stay separate windows.
    std::string title = (request.caption.empty() ? std::string(" ") : request.caption) + m_id;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin(title.c_str(), nullptr, flags);
    drawIcon(request.icon);
    // The wrap width is capped at 460 pixels and shrinks on small screens: a display 640 wide
    // gives 448.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(460.0f, io.DisplaySize.x * 0.7f));
    ImGui::TextUnformatted(request.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const std::vector<Answer>& answers = m_model.answers();
    // Sized before the loop so that each button can store its rectangle by index; the previous
    // frame's rectangles are dropped.
    m_model.buttonRects.assign(answers.size(), {});
    // The width of the whole row: three buttons with a spacing of 8 take 270 + 16 = 286 pixels.
    float width = 90.0f * static_cast<float>(answers.size()) +
                  ImGui::GetStyle().ItemSpacing.x * static_cast<float>(answers.size() - 1);
    float available = ImGui::GetContentRegionAvail().x;
    // Centres the row under wider text: with 400 pixels available it moves right by 57. A row that
    // fills the space stays where it is, as the shift would be zero or negative.
    if (available > width) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        if (i > 0) {
            ImGui::SameLine();
        }
        bool focused = static_cast<int>(i) == m_model.focus();
        if (focused) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        }
        // A click is answered inside the frame; the rest of the box is still drawn, so ImGui's
        // Begin and End stay paired.
        if (ImGui::Button(buttonLabel(answers[i]), ImVec2(90.0f, 0.0f))) {
            m_model.choose(static_cast<int>(i));
        }
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        m_model.buttonRects[i] = {min.x, min.y, max.x, max.y};
        if (focused) {
            ImGui::PopStyleColor();
        }
    }
    ImGui::End();
}

const char* buttonLabel(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    return "OK";
}

// The answers are built from m_request, not from the parameter, which has been moved from by then.
// This relies on m_request being declared before m_answers.
MessageBoxModel::MessageBoxModel(MessageBoxRequest request)
    : m_request(std::move(request)), m_answers(answersOf(m_request.buttons))
{
    m_focus = indexOf(defaultAnswer(m_request));
}

int MessageBoxModel::indexOf(Answer answer) const
{
    for (size_t i = 0; i < m_answers.size(); ++i) {
        if (m_answers[i] == answer) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first answer stands: later calls change nothing. Indices outside the list are ignored, so
// callers can pass on the -1 that indexOf gives for a missing button.
void MessageBoxModel::choose(int index)
{
    if (index >= 0 && index < static_cast<int>(m_answers.size()) && !m_answer) {
        m_answer = m_answers[static_cast<size_t>(index)];
    }
}

bool MessageBoxModel::keyDown(int virtualKey)
{
    // An answered box takes no more keys, so its focus stays put too.
    if (m_answer) {
        return false;
    }
    int count = static_cast<int>(m_answers.size());
    switch (virtualKey) {
    case vk::Tab:
    case vk::Right:
        m_focus = (m_focus + 1) % count;
        return true;
    case vk::Left:
        // Adding count keeps the left operand from going negative: from button 0 of 3, (0 + 3 - 1)
        // % 3 gives 2, whereas -1 % 3 would be -1 in C++.
        m_focus = (m_focus + count - 1) % count;
        return true;
    case vk::Return:
    case vk::Space:
        choose(m_focus);
        return true;
    case vk::Escape: {
        // As a desktop's boxes do: Cancel, else No for a question without Cancel, else the OK of
        // a box whose only button it is.
        int cancel = indexOf(Answer::Cancel);
        if (cancel < 0) {
            cancel = indexOf(Answer::No);
        }
        if (cancel < 0 && m_request.buttons == Buttons::Ok) {
            cancel = 0;
        }
        choose(cancel);
        // With no button to stand for Esc, the index is still -1: the box stays open and the key
        // is reported as unused.
        return cancel >= 0;
    }
    case 'Y':
    case 'N':
    case 'C': {
        int index = indexOf(virtualKey == 'Y' ? Answer::Yes : virtualKey == 'N' ? Answer::No : Answer::Cancel);
        choose(index);
        return index >= 0;
    }
    default:
        return false;
    }
}

void MessageBoxModel::abandon()
{
    // An answer given before the program began to quit is kept.
    if (m_answer) {
        return;
    }
    int cancel = indexOf(Answer::Cancel);
    m_answer = cancel >= 0 ? Answer::Cancel : defaultAnswer(m_request);
}

ImGuiMessageBoxes::ImGuiMessageBoxes(ImGuiHost& host, MessageBoxService* fallback) : m_host(host), m_fallback(fallback)
{
}

Answer ImGuiMessageBoxes::show(const MessageBoxRequest& request)
{
    if (!m_host.onGuiThread() || !m_host.canDraw()) {
        if (m_fallback) {
            return m_fallback->show(request);
        }
        StderrMessageBoxes stderrBoxes;
        return stderrBoxes.show(request);
    }
    MessageBoxModel model(request);
    // The view holds a reference to the model, so the model is declared first and outlives it. The
    // counter gives each box its own window identity, even when one opens over another.
    MessageBoxView view(model, ++m_shown);
    m_host.runModal(view);
    // The optional holds a value here: runModal returns for a finished view, which means an answer
    // is set, or after abandon, which sets one.
    return *model.answer();
}

Answer SdlMessageBoxes::show(const MessageBoxRequest& request)
{
    if (std::this_thread::get_id() != m_thread) {
        StderrMessageBoxes stderrBoxes;
        return stderrBoxes.show(request);
    }
    std::vector<Answer> answers = answersOf(request.buttons);
    Answer preferred = defaultAnswer(request);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < answers.size(); ++i) {
        SDL_MessageBoxButtonData b = {};
        // The button's id is its index in answers, which lets the id SDL reports be turned back
        // into an Answer below.
        b.buttonid = static_cast<int>(i);
        b.text = buttonLabel(answers[i]);
        if (answers[i] == preferred) {
            b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        if (answers[i] == Answer::Cancel || (answers.size() == 1)) {
            b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        buttons.push_back(b);
    }
    SDL_MessageBoxData data = {};
    switch (request.icon) {
    case Icon::Error: data.flags = SDL_MESSAGEBOX_ERROR; break;
    case Icon::Warning: data.flags = SDL_MESSAGEBOX_WARNING; break;
    // SDL has no question icon, so Question and None are shown as information.
    default: data.flags = SDL_MESSAGEBOX_INFORMATION; break;
    }
    data.title = request.caption.c_str();
    data.message = request.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    // SDL gets bare pointers into request and buttons; both stay alive and unchanged until the
    // call returns.
    data.buttons = buttons.data();
    int chosen = -1;
    // chosen starts at -1, so a box that ends without reporting a button is handled like a failed
    // call.
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0 || chosen >= static_cast<int>(answers.size())) {
        StderrMessageBoxes stderrBoxes;
        return stderrBoxes.show(request);
    }
    return answers[static_cast<size_t>(chosen)];
}

} // namespace platform::ui
