/*
 * Builds modal windows laid out in dialog units: sizes given in pixels or as fractions are
 * converted once, when the window or control is made. A button adds a control to its parent and
 * keeps the parent, id and rectangle, so its check mark is read and set through the parent.
 * Clicks, keys and close requests arrive in one command function that passes them to virtual
 * handlers. The colour and list windows run inside their own constructors, so their results are
 * ready once the object exists.
 */
#include "foundation/modaldialog.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ui = platform::ui;

namespace {

constexpr int kEscape = 27;
constexpr int kTitleSize = 31;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Pixels of the 640x480 screen in dialog units.
int units(int pixels)
{
    return static_cast<int>(std::lround(static_cast<float>(pixels) / ui::DialogLayout::kUnitPixels));
}

int clientWidth(int width)
{
    return units(width > 0 ? width : kScreenWidth / 2);
}

int clientHeight(int height)
{
    // The caption is taken off after the conversion to units; a window no higher than its caption
    // still keeps one unit of client height.
    return std::max(units(height > 0 ? height : kScreenHeight / 2) - ui::DialogLayout::kCaptionUnits, 1);
}

int scaled(int extent, float fraction)
{
    return static_cast<int>(std::lround(static_cast<float>(extent) * fraction));
}

// A swatch: one pixel of the colour, stretched over its place.
std::shared_ptr<const ui::Picture> swatchOf(uint32_t colorref)
{
    auto picture = std::make_shared<ui::Picture>();
    picture->width = picture->height = 1;
    const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    // Red moves from the low byte to the third and alpha is made opaque: 0x000080FF becomes
    // 0xFFFF8000.
    picture->pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    return picture;
}

} // namespace

modalDialog::modalDialog(const char* title, int width, int height)
    : DialogModel(std::string(title ? title : "").substr(0, kTitleSize), clientWidth(width), clientHeight(height))
{
    setCloseBox(true);
}

int modalDialog::run()
{
    return ui::runDialog(*this);
}

bool modalDialog::command(const ui::Command& command)
{
    switch (command.notify) {
    case ui::Notify::Clicked:
        onCommand(command.id);
        return true;
    case ui::Notify::Closed:
        if (onClose()) {
            end(cancelResult());
        }
        return true;
    case ui::Notify::Key:
        // Escape is taken and closes nothing.
        if (command.key != kEscape) {
            onKeyDown(command.key);
        }
        return true;
    default:
        return DialogModel::command(command);
    }
}

// The parent is held by reference, so a Button must not outlive its dialog.
Button::Button(modalDialog& parent, const char* text, float fx, float fy, float fw, float fh, int id, int kind)
    : m_Parent(parent), m_Id(id)
{
    std::string caption = std::string(text ? text : "").substr(0, 63);
    const int w = parent.width(), h = parent.height();
    m_Rect.x = scaled(w, fx);
    m_Rect.y = scaled(h, fy);
    m_Rect.width = fw > 0.001f ? scaled(w, fw) : 0;
    m_Rect.height = fh > 0.001f ? scaled(h, fh) : 0;
    // A side of no size takes the text's extent (a radio button's or check box's mark beside it).
    const bool marked = kind == RADIO || kind == CHECK;
    // A fraction above 0.001 can also round to 0 here (0.002 of 100 units is 0.2) and then fits
    // the text as well.
    if (m_Rect.width == 0) {
        m_Rect.width = ui::textUnits(caption) + (marked ? 12 : 8);
    }
    if (m_Rect.height == 0) {
        m_Rect.height = marked ? 10 : 12;
    }
    const ui::ControlKind kinds[] = {ui::ControlKind::Button, ui::ControlKind::RadioButton, ui::ControlKind::CheckBox};
    // The table follows the order of Kind, and the clamp keeps the index inside it.
    parent.add(kinds[std::clamp(kind, 0, 2)], id, caption, m_Rect);
}

void Button::SetCheck(bool checked)
{
    m_Parent.setChecked(m_Id, checked);
}

bool Button::GetCheck() const
{
    return m_Parent.checked(m_Id);
}

colorSelector::colorSelector(std::vector<ColorEntry> colours, int selected, const char* title, int width, int height)
    : modalDialog(title, width, height), m_Colours(std::move(colours)), m_Initial(selected), m_Selected(selected)
{
    if (m_Colours.empty()) {
        // Leaves before the code below indexes m_Radios and calls back(), both of which need at
        // least one colour.
        return;
    }
    const int count = static_cast<int>(m_Colours.size());
    // Past the colours the first one is checked; Cancel still gives back the index it was given.
    if (m_Selected >= count || m_Selected < 0) {
        m_Selected = 0;
    }
    m_Radios.reserve(m_Colours.size());
    for (int i = 0; i < count; ++i) {
        const ColorEntry& c = m_Colours[static_cast<size_t>(i)];
        m_Radios.emplace_back(*this, ("Color" + std::to_string(i + 1)).c_str(), c.x, c.y, c.width, c.height, i,
                              Button::RADIO);
        // The swatch from half to seven tenths of the width, as high as the colour's place.
        const int top = scaled(this->height(), c.y);
        // The width is the difference of two rounded edges, so the right edge stays at the rounded
        // seven tenths: at 103 units the edges are 52 and 72.
        ui::Control& swatch = add(ui::ControlKind::Image, kSwatchId + i, "",
                              {scaled(this->width(), 0.5f), top, scaled(this->width(), 0.7f) - scaled(this->width(), 0.5f),
                               scaled(this->height(), c.y + c.height) - top});
        swatch.picture = swatchOf(c.colour);
    }
    m_Radios[static_cast<size_t>(m_Selected)].SetCheck(true);
    // Measured from the last colour in the list, which need not be the lowest: a y of 0.6 puts the
    // buttons at 0.75.
    const float y = m_Colours.back().y + 0.15f;
    Button ok(*this, "OK", 0.1f, y, 0.25f, 0.1f, kIdOk, Button::PUSH);
    Button cancel(*this, "Cancel", 0.65f, y, 0.25f, 0.1f, kIdCancel, Button::PUSH);
    // During construction virtual calls stop at this class, so handlers overridden in a class
    // derived from it would not be reached by this run.
    run();
}

void colorSelector::onCommand(int id)
{
    if (id >= 0 && id < static_cast<int>(m_Colours.size())) {
        // Radio ids are the colour indices, so the id is stored as the choice; the window stays
        // open.
        m_Selected = id;
    } else if (id == kIdOk) {
        m_Cancelled = false;
        end(ui::kEndOk);
    } else if (id == kIdCancel) {
        m_Selected = m_Initial;
        m_Cancelled = true;
        end(cancelResult());
    }
}

modalListBox::modalListBox(const char* title, const std::vector<std::string>& lines, int width, int height)
    : modalDialog(title, width, height)
{
    ui::Control& list = add(ui::ControlKind::ListBox, kListId, "", {0, 0, this->width(), this->height()});
    // The lines must be in place before run, which returns only after the window has closed.
    list.items = lines;
    run();
}
