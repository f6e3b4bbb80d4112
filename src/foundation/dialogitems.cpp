/*
 * Moves values between a dialog's controls and plain ints, floats and colours. The dialog model
 * holds the state; these functions read or set it by control id and keep nothing themselves.
 * Reading a float also writes the corrected text back through setDlgFloat, so it changes the
 * dialog, while getDlgInt leaves it alone.
 */
#include "foundation/dialogitems.h"

#include "foundation/ini.h"
#include "foundation/textformat.h"
#include "platform/ui/colourpicker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace ui = platform::ui;

void centerWindow(ui::DialogModel& dialog)
{
    dialog.setPlacement({ui::Placement::Kind::Centre, 0, 0});
}

void setRadioGroup(ui::DialogModel& dialog, int index, const int* ids)
{
    if (!ids || ids[0] == 0) {
        return;
    }
    int last = 0;
    // Looks one id ahead so that last stays on a real control. With ids 10, 11, 12, 0, index 5
    // checks 12, and a negative index checks 10.
    while (ids[last + 1] != 0 && last < index) {
        ++last;
    }
    dialog.setChecked(ids[last], true);
}

int getRadioGroup(const ui::DialogModel& dialog, const int* ids)
{
    for (int i = 0; ids && ids[i] != 0; ++i) {
        if (dialog.checked(ids[i])) {
            return i;
        }
    }
    return 0;
}

void enableDlgItem(ui::DialogModel& dialog, int id, bool enable)
{
    dialog.setEnabled(id, enable);
}

void setDlgInt(ui::DialogModel& dialog, int id, int value)
{
    dialog.setNumber(id, value);
}

int getDlgInt(const ui::DialogModel& dialog, int id)
{
    const long value = leadingInt(dialog.text(id).substr(0, 31));
    // long can be wider than int, so the value is limited before it is narrowed.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

float getDlgFloat(ui::DialogModel& dialog, int id, float minimum, float maximum, int decimals)
{
    const std::string shown = dialog.text(id);
    float value = 0.0f;
    // A NaN would pass through clamp unchanged, so non-finite values become 0 first. With limits 1
    // and 10, the text "abc" gives 0, then 1.
    if (!scanFloat(shown, value) || !std::isfinite(value)) {
        value = 0.0f;
    }
    value = std::clamp(value, minimum, maximum);
    setDlgFloat(dialog, id, value, decimals);
    return value;
}

void setDlgFloat(ui::DialogModel& dialog, int id, float value, int decimals)
{
    std::string text = formatFixed(value, std::clamp(decimals, 0, 9));
    // Text that already matches is not set again.
    if (dialog.text(id) != text) {
        dialog.setText(id, text);
    }
}

bool chooseColour(uint32_t& colour, Ini* ini)
{
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // The picker's colours have red in bits 16-23 and the caller's have it in bits 0-7, so red and
    // blue trade places on the way in and again on the way out: 0x0000FF goes in as 0xFFFF0000.
    std::optional<uint32_t> chosen = ui::pickColour(0xFF000000u | r << 16 | g << 8 | b);
    if (!chosen) {
        return false;
    }
    const uint32_t red = (*chosen >> 16) & 0xFF, green = (*chosen >> 8) & 0xFF, blue = *chosen & 0xFF;
    colour = red | green << 8 | blue << 16;
    if (ini) {
        ini->SetString("options", "fg color", formatString("%d,%d,%d", int(red), int(green), int(blue)).c_str());
    }
    return true;
}
