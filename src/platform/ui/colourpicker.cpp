/*
 * Lets the user mix a colour from three parts, each shown by a slider and a number box. The stored
 * part values, 0..255, are what counts: a change in either control updates them, and the other
 * control and the preview are then set from them. The chosen colour is read from the same values
 * once the dialog ends with OK.
 */
#include "platform/ui/colourpicker.h"

#include <algorithm>

namespace platform::ui {
namespace {

const char* const kPartNames[3] = {"Red", "Green", "Blue"};

} // namespace

ColourPicker::ColourPicker(uint32_t start) : DialogModel("Color", 200, 96), m_start(start)
{
    for (int part = 0; part < 3; ++part) {
        const int y = 8 + 18 * part;
        add(ControlKind::Static, kIdStatic, kPartNames[part], {7, y + 2, 26, 10});
        // The ids are formed by adding 0, 1 or 2, so each group's ids must be consecutive in red,
        // green, blue order.
        Control& slider = add(ControlKind::Slider, IDC_RED_SLIDER + part, "", {34, y, 90, 14});
        slider.maximum = 255;
        Control& edit = add(ControlKind::NumberEdit, IDC_RED_EDIT + part, "", {128, y + 1, 22, 12});
        edit.limit = 3;
        on(IDC_RED_SLIDER + part, Notify::Changed, [this, part] { fromSlider(part); });
        on(IDC_RED_EDIT + part, Notify::Changed, [this, part] { fromEdit(part); });
        on(IDC_RED_EDIT + part, Notify::FocusLost, [this] { show(); });
    }
    add(ControlKind::Swatch, IDC_PREVIEW, "", {158, 8, 34, 48});
    add(ControlKind::DefaultButton, kIdOk, "OK", {46, 72, 50, 14});
    add(ControlKind::Button, kIdCancel, "Cancel", {104, 72, 50, 14});
    setCloseBox(true);
}

void ColourPicker::onInit()
{
    // The start colour's top byte is dropped; colour() puts 0xFF there.
    m_parts[0] = static_cast<int>((m_start >> 16) & 0xFF);
    m_parts[1] = static_cast<int>((m_start >> 8) & 0xFF);
    m_parts[2] = static_cast<int>(m_start & 0xFF);
    show();
}

uint32_t ColourPicker::colour() const
{
    // Parts 18, 52 and 86 give 0xFF123456.
    return 0xFF000000u | static_cast<uint32_t>(m_parts[0]) << 16 | static_cast<uint32_t>(m_parts[1]) << 8 |
           static_cast<uint32_t>(m_parts[2]);
}

void ColourPicker::fromSlider(int part)
{
    m_parts[part] = value(IDC_RED_SLIDER + part);
    show();
}

void ColourPicker::fromEdit(int part)
{
    // An empty box means 0 until it is left; a number above the range is held to it at once.
    m_parts[part] = std::clamp(number(IDC_RED_EDIT + part).value_or(0), 0, 255);
    setValue(IDC_RED_SLIDER + part, m_parts[part]);
    // The box is rewritten only when it exceeds the range, so typing is not disturbed: 300 becomes
    // 255, but an empty box stays empty until losing focus makes show() write the 0.
    if (number(IDC_RED_EDIT + part).value_or(0) > 255) {
        setNumber(IDC_RED_EDIT + part, m_parts[part]);
    }
    if (Control* preview = control(IDC_PREVIEW)) {
        preview->colour = colour();
    }
}

void ColourPicker::show()
{
    for (int part = 0; part < 3; ++part) {
        setValue(IDC_RED_SLIDER + part, m_parts[part]);
        setNumber(IDC_RED_EDIT + part, m_parts[part]);
    }
    if (Control* preview = control(IDC_PREVIEW)) {
        preview->colour = colour();
    }
}

std::optional<uint32_t> pickColour(uint32_t start)
{
    ColourPicker picker(start);
    // An ending other than OK gives no colour, even if the controls were moved.
    if (runDialog(picker) != kEndOk) {
        return std::nullopt;
    }
    return picker.colour();
}

} // namespace platform::ui
