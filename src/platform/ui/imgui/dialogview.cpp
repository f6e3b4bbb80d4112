/*
 * Draws dialog models with Dear ImGui and feeds the user's actions back to them. Each frame
 * DialogView::draw lays the model out and draws its visible controls, queueing what happened in
 * m_pending; afterFrame then applies the queue to the model, so no handler runs while the controls
 * are being walked. Keys wait in m_keys until the end of draw and go behind the controls' inputs.
 * ImGuiDialogs runs modal views from the stack, owns the modeless ones, and passes dialogs to a
 * fallback service when it is off the GUI thread or the host cannot draw.
 */
#include "platform/ui/imgui/dialogview.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::ui {
namespace {

// Takes 0xAARRGGBB apart into ImGui's red, green, blue, alpha order: 0x80FF0000 is full red at
// about half alpha.
ImU32 imColour(uint32_t argb)
{
    ImVec4 c(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
             static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
    return ImGui::GetColorU32(c); // with the style's alpha, so disabled controls fade
}

ImVec2 topLeft(const PixelRect& r)
{
    return ImVec2(r.left, r.top);
}

ImVec2 sizeOf(const PixelRect& r)
{
    // ImGui refuses items of no size.
    return ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f));
}

// A filled triangle pointing its way, half the smaller side of the rectangle across.
void drawArrow(const PixelRect& r, Direction direction, ImU32 colour)
{
    // In a rectangle of 20 by 12, h is 3 and the triangle 6 across.
    float h = std::min(r.width(), r.height()) * 0.25f;
    ImVec2 c(r.centreX(), r.centreY());
    ImVec2 a, b, d;
    // The corners run clockwise on the screen in each case; ImGui's anti-aliased fill relies on
    // that order for its soft edge.
    switch (direction) {
    case Direction::Left: a = {c.x - h, c.y}; b = {c.x + h, c.y - h}; d = {c.x + h, c.y + h}; break;
    case Direction::Right: a = {c.x + h, c.y}; b = {c.x - h, c.y + h}; d = {c.x - h, c.y - h}; break;
    case Direction::Up: a = {c.x, c.y - h}; b = {c.x + h, c.y + h}; d = {c.x - h, c.y + h}; break;
    case Direction::Down: a = {c.x, c.y + h}; b = {c.x - h, c.y - h}; d = {c.x + h, c.y - h}; break;
    }
    ImGui::GetWindowDrawList()->AddTriangleFilled(a, b, d, colour);
}

// One line of text in the rectangle, aligned; left-aligned text wraps at the rectangle's width.
void drawText(const std::string& text, const PixelRect& r, Align align, ImU32 colour)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // No wrapping is 0 for AddText but a negative number for CalcTextSize, hence the two forms
    // below.
    float wrap = align == Align::Left ? r.width() : 0.0f;
    ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap > 0 ? wrap : -1.0f);
    float x = r.left;
    // Text 40 wide in a rectangle from 100 to 200 starts at 130 when centred and at 160 when
    // right-aligned. Text too wide starts left of the rectangle and is clipped.
    if (align == Align::Centre) {
        x = r.centreX() - size.x * 0.5f;
    } else if (align == Align::Right) {
        x = r.right - size.x;
    }
    // The true intersects with the clipping already set, so the text cannot leave the window
    // either.
    draw->PushClipRect(topLeft(r), ImVec2(r.right, r.bottom), true);
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, r.top), colour, text.c_str(), nullptr, wrap);
    draw->PopClipRect();
}

// The buffer an edit widget edits: the text and room to type, up to the control's limit.
struct EditBuffer {
    std::vector<char> bytes;
    EditBuffer(const std::string& text, int limit)
    {
        // Counted in bytes. A limit of 10 gives 11 bytes with the terminator; without a limit
        // there is room for 255 or for the whole text if that is longer. Text beyond the room is
        // cut.
        size_t room = limit > 0 ? static_cast<size_t>(limit) : std::max<size_t>(255, text.size());
        bytes.assign(room + 1, '\0');
        std::memcpy(bytes.data(), text.data(), std::min(text.size(), room));
    }
};

// What the callback needs for one InputText call, since ImGui hands it a single pointer. It points
// at the control's text in the model and at the view's note of the text last shown, and is not
// kept after the call.
struct EditContext {
    const std::string* modelText;
    std::string* shownText;
    bool digitsOnly;
};

int editCallback(ImGuiInputTextCallbackData* data)
{
    auto* edit = static_cast<EditContext*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        // Returning 1 drops the character.
        return edit->digitsOnly && !(data->EventChar >= '0' && data->EventChar <= '9') ? 1 : 0;
    }
    // While the edit is being typed into ImGui keeps its own copy of the text; a handler that
    // changed the text meanwhile (a value clamped to its range) is shown at once.
    if (*edit->modelText != *edit->shownText) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, edit->modelText->c_str());
        *edit->shownText = *edit->modelText;
    }
    return 0;
}

} // namespace

// ImGui identifies a window by what follows "###", so the serial must differ between views or two
// dialogs would share one window.
DialogView::DialogView(DialogModel& model, int serial, bool modal)
    : m_model(model), m_id("###dialog" + std::to_string(serial)), m_modal(modal)
{
}

// Needs the GL context current. An entry that was never uploaded has name 0, which
// glDeleteTextures ignores.
DialogView::~DialogView()
{
    for (auto& [index, t] : m_textures) {
        GLuint name = t.name;
        glDeleteTextures(1, &name);
    }
}

// Answers true for every key, whether or not the model makes use of it.
bool DialogView::keyDown(int virtualKey)
{
    // Handed over after the next frame's controls, so that text typed before the key (which the
    // edits take in that frame) reaches the model first.
    m_keys.push_back(DialogInput::key(virtualKey));
    return true;
}

void DialogView::afterFrame()
{
    // A handler may close this very view (a modeless dialog closing itself): from here on only
    // locals are used.
    std::vector<DialogInput> inputs = std::move(m_pending);
    m_pending.clear();
    // The model has to outlive this call, even where the view does not: the remaining inputs and
    // idle still go to it.
    DialogModel& model = m_model;
    for (const DialogInput& input : inputs) {
        model.apply(input);
    }
    model.idle();
}

// Answers from the last frame drawn: the window and the combo lists open in it.
bool DialogView::covers(float x, float y) const
{
    return std::any_of(m_covered.begin(), m_covered.end(), [&](const PixelRect& r) { return r.contains(x, y); });
}

void DialogView::draw(bool active)
{
    ImGuiIO& io = ImGui::GetIO();
    // Laid out anew each frame, so the dialog follows changes of the display's size and of the
    // model.
    m_layout = layoutDialog(m_model, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    const PixelRect& window = m_layout.window;
    // Starts again with the window alone; drawCombo adds its open list.
    m_covered.assign(1, window);
    // drawEdit sets this again if an edit is active in this frame.
    m_holdsKeyboard = false;

    ImGui::SetNextWindowPos(topLeft(window), ImGuiCond_Always);
    ImGui::SetNextWindowSize(sizeOf(window), ImGuiCond_Always);
    // Focus is taken once, in the frame a modal view becomes active, and not in each frame, which
    // would take it from the view's own open combo list.
    if (m_modal && active && !m_wasActive) {
        ImGui::SetNextWindowFocus();
    }
    m_wasActive = active;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    // A modeless dialog must not take the keyboard from what is in use when it appears.
    if (!m_modal) {
        flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // A background of 0 means the theme's own. The answer is kept so that the push here and the
    // pop at the end match.
    bool background = m_model.background() != 0;
    if (background) {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, imColour(m_model.background()));
    }
    ImGui::Begin(m_id.c_str(), nullptr, flags);
    // The scale belongs to the current window and so has to follow Begin. A layout asking for 24
    // pixels with a font of 16 gives 1.5.
    ImGui::SetWindowFontScale(m_layout.fontPixels() / ImGui::GetFont()->FontSize);
    drawCaption(active);
    const auto& controls = m_model.controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].visible) {
            // The controls use fixed labels such as "###e", and the index tells them apart.
            // m_shownText and m_textures use the same index, so a control should keep its place in
            // the model while the view lives. A hidden control still counts, so hiding one leaves
            // the others' state alone.
            ImGui::PushID(static_cast<int>(i));
            drawControl(controls[i], static_cast<int>(i));
            ImGui::PopID();
        }
    }
    ImGui::End();
    // The keys go last, so Enter after typing finds the new text already in the model.
    m_pending.insert(m_pending.end(), m_keys.begin(), m_keys.end());
    m_keys.clear();
    if (background) {
        ImGui::PopStyleColor();
    }
    ImGui::PopStyleVar();
}

void DialogView::drawCaption(bool active)
{
    if (!m_model.hasCaption()) {
        return;
    }
    const PixelRect& w = m_layout.window;
    PixelRect strip{w.left, w.top, w.right, w.top + m_layout.caption};
    ImGui::GetWindowDrawList()->AddRectFilled(topLeft(strip), ImVec2(strip.right, strip.bottom),
                                              ImGui::GetColorU32(active ? ImGuiCol_TitleBgActive : ImGuiCol_TitleBg));
    float inset = 4.0f * m_layout.unit;
    // The right end leaves a square for the close box. In a strip 20 high, text of 14 starts 3
    // below the top.
    PixelRect text{strip.left + inset, strip.centreY() - ImGui::GetFontSize() * 0.5f, strip.right - strip.height(),
                   strip.bottom};
    drawText(m_model.title(), text, Align::Left, ImGui::GetColorU32(ImGuiCol_Text));
    if (m_model.hasCloseBox()) {
        ImGui::SetCursorScreenPos(ImVec2(strip.right - strip.height(), strip.top));
        if (ImGui::Button("x###close", ImVec2(strip.height(), strip.height()))) {
            m_pending.push_back(DialogInput::close());
        }
    }
}

void DialogView::drawControl(const Control& c, int index)
{
    const PixelRect r = m_layout.place(c.rect);
    // Only the part after "###" makes the identity, so a button whose text changes while it is
    // held stays the same button.
    const std::string label = displayText(c.text) + "###c";
    ImGui::BeginDisabled(!c.enabled);
    // Placed by hand for each control; ImGui's own flow of items plays no part in the layout.
    ImGui::SetCursorScreenPos(topLeft(r));
    switch (c.kind) {
    case ControlKind::Static:
        // A colour of 0 means the theme's text colour.
        drawText(displayText(c.text), r, c.align, c.colour ? imColour(c.colour) : ImGui::GetColorU32(ImGuiCol_Text));
        break;
    case ControlKind::GroupBox: {
        // A frame whose top edge runs through the middle of the text.
        ImDrawList* draw = ImGui::GetWindowDrawList();
        float half = ImGui::GetFontSize() * 0.5f;
        // Lowered by half a line, so the top edge meets the middle of the text.
        draw->AddRect(ImVec2(r.left, r.top + half), ImVec2(r.right, r.bottom), ImGui::GetColorU32(ImGuiCol_Border));
        std::string text = displayText(c.text);
        if (!text.empty()) {
            float x = r.left + half;
            ImVec2 size = ImGui::CalcTextSize(text.c_str());
            // Wipes the edge behind the text, 2 pixels wider on either side. The model's
            // background is pushed as WindowBg by draw, so the patch matches it.
            draw->AddRectFilled(ImVec2(x - 2, r.top), ImVec2(x + size.x + 2, r.top + size.y),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
            drawText(text, {x, r.top, r.right, r.bottom}, Align::Left, ImGui::GetColorU32(ImGuiCol_Text));
        }
        break;
    }
    case ControlKind::Edit:
    case ControlKind::NumberEdit:
        drawEdit(c, index, r);
        break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        drawCheck(c, r);
        break;
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        bool isDefault = c.kind == ControlKind::DefaultButton;
        if (isDefault) {
            // The default button wears a thicker frame.
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(1.0f, m_layout.unit));
        }
        bool clicked = false;
        if (c.picture) {
            // No padding, so the picture fills the whole rectangle and is stretched to it.
            clicked = ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture(index, c.picture))),
                                         sizeOf(r), ImVec2(0, 0), ImVec2(1, 1), 0);
        } else {
            clicked = ImGui::Button(label.c_str(), sizeOf(r));
        }
        if (isDefault) {
            ImGui::PopStyleVar();
        }
        if (clicked) {
            m_pending.push_back(DialogInput::click(c.id));
        }
        break;
    }
    case ControlKind::ArrowButton: {
        // The IsItem calls below ask about the last item, so no other item may come between. Press
        // is sent when the button goes down and release when the hold ends, wherever the mouse is;
        // click only when it is let go over the button. In that frame release is queued before
        // click.
        bool clicked = ImGui::Button("###a", sizeOf(r));
        if (ImGui::IsItemActivated()) {
            m_pending.push_back(DialogInput::press(c.id));
        }
        if (ImGui::IsItemDeactivated()) {
            m_pending.push_back(DialogInput::release(c.id));
        }
        if (clicked) {
            m_pending.push_back(DialogInput::click(c.id));
        }
        drawArrow(r, c.direction, ImGui::GetColorU32(ImGuiCol_Text));
        break;
    }
    case ControlKind::ListBox:
        drawList(c, r);
        break;
    case ControlKind::ComboBox:
        drawCombo(c, r);
        break;
    case ControlKind::Slider: {
        int value = c.value;
        bool moved = false;
        const bool vertical = c.direction == Direction::Up || c.direction == Direction::Down;
        if (!vertical) {
            // A horizontal slider is one frame high whatever its rectangle: in a rectangle 30
            // high, a frame of 20 starts 5 below the top. A vertical one fills its rectangle.
            ImGui::SetCursorScreenPos(ImVec2(r.left, r.centreY() - ImGui::GetFrameHeight() * 0.5f));
            ImGui::SetNextItemWidth(std::max(r.width(), 1.0f));
        }
        if (c.minimum >= c.maximum) {
            // A range of one value (a bend the last leg cannot take): ImGui would make the knob of
            // an integer slider as long as the whole track, a filled bar. The knob keeps its size
            // and stands in the middle, where the one value is; there is nothing to move.
            float middle = 0.0f;
            // The result is not put into moved, so dragging here sends nothing to the model.
            if (vertical) {
                ImGui::VSliderFloat("###s", sizeOf(r), &middle, -1.0f, 1.0f, "", ImGuiSliderFlags_NoInput);
            } else {
                ImGui::SliderFloat("###s", &middle, -1.0f, 1.0f, "", ImGuiSliderFlags_NoInput);
            }
        } else if (vertical) {
            moved = ImGui::VSliderInt("###s", sizeOf(r), &value, c.minimum, c.maximum, "");
        } else {
            moved = ImGui::SliderInt("###s", &value, c.minimum, c.maximum, "");
        }
        // ImGui changed only the local copy; the model gets the new value in afterFrame.
        if (moved) {
            m_pending.push_back(DialogInput::slide(c.id, value));
        }
        break;
    }
    case ControlKind::Spinner:
        drawSpinner(c, r);
        break;
    case ControlKind::Swatch: {
        // Made opaque, so a colour of 0 shows as black here and does not mean the theme's colour
        // as it does for a Static.
        uint32_t argb = c.colour | 0xFF000000u;
        ImVec4 colour = ImGui::ColorConvertU32ToFloat4(IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255));
        if (ImGui::ColorButton("###w", colour, ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha |
                                                  ImGuiColorEditFlags_NoDragDrop, sizeOf(r))) {
            m_pending.push_back(DialogInput::click(c.id));
        }
        break;
    }
    case ControlKind::Image:
        drawPicture(c, index, r);
        break;
    }
    ImGui::EndDisabled();
}

// The buffer is made from the model's text in each frame, while an active edit works on ImGui's
// own copy. The two are brought together by editCallback while typing and by the new buffer
// otherwise.
void DialogView::drawEdit(const Control& c, int index, const PixelRect& r)
{
    std::string& shown = m_shownText[index];
    EditBuffer buffer(c.text, c.limit);
    EditContext context{&c.text, &shown, c.kind == ControlKind::NumberEdit};
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackAlways;
    if (context.digitsOnly) {
        flags |= ImGuiInputTextFlags_CallbackCharFilter;
    }
    ImGui::SetCursorScreenPos(ImVec2(r.left, r.centreY() - ImGui::GetFrameHeight() * 0.5f));
    ImGui::SetNextItemWidth(std::max(r.width(), 1.0f));
    bool changed = ImGui::InputText("###e", buffer.bytes.data(), buffer.bytes.size(), flags, editCallback, &context);
    if (changed) {
        // Noted as shown at once, so that the next frame's callback sees a difference only if the
        // model holds something other than what was typed.
        shown = buffer.bytes.data();
        m_pending.push_back(DialogInput::type(c.id, shown));
    }
    // While the edit is active, shown is left as it is: a change made by a handler has to stay
    // visible as a difference until editCallback has put it in. An idle edit just takes over the
    // model's text.
    if (ImGui::IsItemActive()) {
        m_holdsKeyboard = true;
    } else if (!changed) {
        shown = c.text;
    }
    // Queued behind a change made in the same frame, so the model has the final text when it hears
    // that the edit was left.
    if (ImGui::IsItemDeactivated()) {
        m_pending.push_back(DialogInput::leave(c.id));
    }
}

void DialogView::drawCheck(const Control& c, const PixelRect& r)
{
    // The whole rectangle answers the mouse, as the box and its text do together.
    bool clicked = ImGui::InvisibleButton("###k", sizeOf(r));
    bool held = ImGui::IsItemActive();
    bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The box is as high as a line of text and stands in the middle of the rectangle's height.
    float box = ImGui::GetFontSize();
    ImVec2 min(r.left, r.centreY() - box * 0.5f);
    ImVec2 max(min.x + box, min.y + box);
    ImU32 frame = ImGui::GetColorU32(held ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    if (c.kind == ControlKind::CheckBox) {
        draw->AddRectFilled(min, max, frame, ImGui::GetStyle().FrameRounding);
        if (c.checked) {
            // For a box of 14 the tick runs from (2.8, 7) over (5.9, 10.5) to (11.2, 3.5), drawn 2
            // thick.
            ImVec2 tick[3] = {{min.x + box * 0.2f, min.y + box * 0.5f},
                              {min.x + box * 0.42f, min.y + box * 0.75f},
                              {min.x + box * 0.8f, min.y + box * 0.25f}};
            draw->AddPolyline(tick, 3, mark, ImDrawFlags_None, std::max(1.0f, box / 7.0f));
        }
    } else {
        ImVec2 centre(min.x + box * 0.5f, min.y + box * 0.5f);
        draw->AddCircleFilled(centre, box * 0.5f, frame);
        if (c.checked) {
            // Half as wide as the ring around it.
            draw->AddCircleFilled(centre, box * 0.25f, mark);
        }
    }
    float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    drawText(displayText(c.text), {max.x + gap, r.centreY() - box * 0.5f, r.right, r.bottom}, Align::Left,
             ImGui::GetColorU32(ImGuiCol_Text));
    // Nothing is toggled here; the mark changes when the model has changed checked.
    if (clicked) {
        m_pending.push_back(DialogInput::click(c.id));
    }
}

void DialogView::drawList(const Control& c, const PixelRect& r)
{
    // EndListBox may be called only when this returned true.
    if (!ImGui::BeginListBox("###l", sizeOf(r))) {
        return;
    }
    // Rows one line high each, touching, as in a list box.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    for (size_t i = 0; i < c.items.size(); ++i) {
        int item = static_cast<int>(i);
        // Rows with the same text would otherwise share one identity.
        ImGui::PushID(item);
        if (ImGui::Selectable(c.items[i].c_str(), item == c.selection, ImGuiSelectableFlags_AllowDoubleClick)) {
            // The first click of a pair has already sent a choose for the row; the second sends
            // the double click, with the row again.
            m_pending.push_back(ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)
                                    ? DialogInput::doubleClick(c.id, item)
                                    : DialogInput::choose(c.id, item));
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::EndListBox();
}

void DialogView::drawCombo(const Control& c, const PixelRect& r)
{
    // A selection of -1, or one left over from a longer list, shows an empty field instead of
    // reading outside the items.
    bool chosen = c.selection >= 0 && c.selection < static_cast<int>(c.items.size());
    const char* preview = chosen ? c.items[static_cast<size_t>(c.selection)].c_str() : "";
    ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
    ImGui::SetNextItemWidth(std::max(r.width(), 1.0f));
    // False while the list is closed, and then EndCombo must not be called.
    if (!ImGui::BeginCombo("###b", preview)) {
        return;
    }
    // The open list is part of the dialog for the mouse.
    ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_covered.push_back({at.x, at.y, at.x + size.x, at.y + size.y});
    for (size_t i = 0; i < c.items.size(); ++i) {
        int item = static_cast<int>(i);
        ImGui::PushID(item);
        if (ImGui::Selectable(c.items[i].c_str(), item == c.selection)) {
            m_pending.push_back(DialogInput::choose(c.id, item));
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Sends steps of +1 and -1 and leaves the value and its range to the model.
void DialogView::drawSpinner(const Control& c, const PixelRect& r)
{
    // Up above down, each half of the rectangle; held, they repeat.
    PixelRect up{r.left, r.top, r.right, r.centreY()};
    PixelRect down{r.left, r.centreY(), r.right, r.bottom};
    // The repeat setting is a stack and applies to both buttons, until the pop below.
    ImGui::PushButtonRepeat(true);
    ImGui::SetCursorScreenPos(topLeft(up));
    if (ImGui::Button("###u", sizeOf(up))) {
        m_pending.push_back(DialogInput::spin(c.id, +1));
    }
    ImGui::SetCursorScreenPos(topLeft(down));
    if (ImGui::Button("###d", sizeOf(down))) {
        m_pending.push_back(DialogInput::spin(c.id, -1));
    }
    ImGui::PopButtonRepeat();
    ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    // Drawn after the buttons, whose faces would otherwise cover the arrows.
    drawArrow(up, Direction::Up, colour);
    drawArrow(down, Direction::Down, colour);
}

void DialogView::drawPicture(const Control& c, int index, const PixelRect& r)
{
    // A control without a picture, or with an empty one, keeps its place but shows nothing.
    if (!c.picture || c.picture->width <= 0 || c.picture->height <= 0) {
        return;
    }
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture(index, c.picture))), sizeOf(r));
}

// Gives the control's GL texture, uploading only when the control has another picture than last
// time. Pictures are compared by pointer, so a changed image has to come as a new Picture; writing
// into the old one would not show. Needs the GL context current.
unsigned DialogView::texture(int index, const std::shared_ptr<const Picture>& picture)
{
    Texture& t = m_textures[index];
    if (t.picture == picture && t.name) {
        return t.name;
    }
    // The control has changed its picture; the old texture is freed before its name is lost.
    if (t.name) {
        GLuint old = t.name;
        glDeleteTextures(1, &old);
        t.name = 0;
    }
    // Holding the picture also keeps its address from being reused by a new one, which the
    // comparison above would take for the same.
    t.picture = picture;
    const Picture& p = *picture;
    size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    // The loop below reads count pixels, so a picture with fewer is refused. The name stays 0, and
    // the next call tries again.
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() < count) {
        return 0;
    }
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint32_t argb = p.pixels[i];
        // From 0xAARRGGBB to the bytes R, G, B, A that GL_RGBA expects: 0x80FF4020 becomes FF 40
        // 20 80.
        rgba[4 * i + 0] = static_cast<uint8_t>(argb >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(argb >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(argb);
        rgba[4 * i + 3] = static_cast<uint8_t>(argb >> 24);
    }
    GLint previous = 0;
    // The binding is put back after the upload, for whatever else draws with GL.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter expects mipmaps; with the one level uploaded here the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A row length or alignment set elsewhere would make GL misread the tightly packed rows. At 4
    // bytes a pixel, rows always fit the alignment of 4: a width of 3 is 12 bytes.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    t.name = name;
    return name;
}

// ---- the service ----------------------------------------------------------------------------

ImGuiDialogs::ImGuiDialogs(ImGuiHost& host, DialogService* fallback) : m_host(host), m_fallback(fallback) {}

// The host was given references to these views, so it is told to drop them before the vector
// destroys them. The host must therefore outlive the service.
ImGuiDialogs::~ImGuiDialogs()
{
    for (auto& view : m_modeless) {
        m_host.closeModeless(*view);
    }
}

// Without a fallback of its own, the service uses its m_stderr member.
DialogService& ImGuiDialogs::fallback()
{
    return m_fallback ? *m_fallback : m_stderr;
}

void ImGuiDialogs::show(DialogModel& model)
{
    if (!m_host.onGuiThread() || !m_host.canDraw()) {
        fallback().show(model);
        return;
    }
    // The view lives on the stack for as long as runModal runs, so the host must not keep it
    // afterwards.
    DialogView view(model, ++m_shown, true);
    m_host.runModal(view);
}

bool ImGuiDialogs::open(DialogModel& model)
{
    if (!m_host.onGuiThread() || !m_host.canDraw()) {
        return fallback().open(model);
    }
    // A model has one view at most: opening it again replaces the earlier one. If it is not among
    // the views here, close passes it on, which also reaches a dialog the fallback had opened.
    close(model);
    // Held by pointer, so the view the host refers to stays in place when the vector grows.
    m_modeless.push_back(std::make_unique<DialogView>(model, ++m_shown, false));
    if (model.placement().kind == Placement::Kind::DockRight) {
        m_host.openDocked(*m_modeless.back());
    } else {
        m_host.openModeless(*m_modeless.back());
    }
    return true;
}

void ImGuiDialogs::close(DialogModel& model)
{
    // Models are told apart by address, not by content.
    auto found = std::find_if(m_modeless.begin(), m_modeless.end(),
                              [&](const std::unique_ptr<DialogView>& view) { return &view->model() == &model; });
    if (found == m_modeless.end()) {
        // The model may have been opened by the fallback, at a time when the host could not draw.
        fallback().close(model);
        return;
    }
    // The host lets go first, as erase destroys the view. This can happen inside the view's own
    // afterFrame, when a handler closes its dialog.
    m_host.closeModeless(**found);
    m_modeless.erase(found);
}

} // namespace platform::ui
