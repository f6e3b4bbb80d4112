#pragma once
// The program's colour box: any colour, by its red, green and blue parts (a slider and a number
// box each, 0..255) with the colour shown beside them. It starts at the colour given; OK answers
// the colour shown, Cancel and the close box answer nothing. Colours are 0xAARRGGBB; the answer is
// opaque.
//
// GUI thread only.

#include "platform/ui/dialog.h"

#include <cstdint>
#include <optional>

namespace platform::ui {

class ColourPicker : public DialogModel {
public:
    enum ControlId : int {
        IDC_RED_SLIDER = 201, // 201..203: red, green, blue sliders
        IDC_RED_EDIT = 211,   // 211..213: their number boxes
        IDC_PREVIEW = 221,
    };

    explicit ColourPicker(uint32_t start);
    uint32_t colour() const; // the colour shown, opaque

protected:
    void onInit() override;

private:
    void fromSlider(int part);
    void fromEdit(int part);
    void show();

    uint32_t m_start;
    int m_parts[3] = {};
};

std::optional<uint32_t> pickColour(uint32_t start);

} // namespace platform::ui
