/*
 * Edits a bike's chainrings, cogs, tire diameter and sprocket in a dialog. onInit copies the
 * bike's settings into the boxes; OK calls store(), which reads the boxes over a fresh copy of
 * those settings and hands it back in a single SetGearSettings call. Cancelling does not reach
 * store(), so the bike keeps its gearing. The dialog holds a reference, so the bike must outlive
 * it.
 */
#include "app/dialogs/geardialog.h"

#include "ride/bike.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// Id of the last cog box. enableTeeth passes it as the end of an id range that starts at the first
// chainring box.
constexpr int kTeethLast = GearDialog::IDC_REAR_1 + Bike::kMaxRear - 1;

// The first 31 characters as a number, as "%lf" reads it.
bool parseDouble(const std::string& text, double& value)
{
    // Reading stops at the first character that does not fit, so "26.5in" gives 26.5. The isfinite
    // test refuses "inf" and "nan", which sscanf accepts; value may be written by then, so use it
    // only when true is returned.
    std::string s = text.substr(0, 31);
    return std::sscanf(s.c_str(), "%lf", &value) == 1 && std::isfinite(value);
}

} // namespace

GearDialog::GearDialog(Bike& bike) : DialogModel("Gear Definitions", 186, 176), m_Bike(bike)
{
    add(ControlKind::GroupBox, ui::kIdStatic, "Chainrings", {7, 4, 80, 58});
    const char* frontNames[Bike::kMaxFront] = {"1 (Inside)", "2", "3 (Outside)"};
    for (int i = 0; i < Bike::kMaxFront; ++i) {
        add(ControlKind::Static, ui::kIdStatic, frontNames[i], {13, 18 + 14 * i, 40, 10});
        add(ControlKind::Edit, IDC_FRONT_1 + i, "", {55, 16 + 14 * i, 26, 12});
    }
    add(ControlKind::GroupBox, ui::kIdStatic, "Cogs", {95, 4, 84, 150});
    for (int i = 0; i < Bike::kMaxRear; ++i) {
        std::string name = std::to_string(i + 1);
        if (i == 0)
            name += " (Inside)";
        else if (i == Bike::kMaxRear - 1)
            name += " (Outside)";
        add(ControlKind::Static, ui::kIdStatic, name, {101, 18 + 13 * i, 44, 10});
        add(ControlKind::Edit, IDC_REAR_1 + i, "", {147, 16 + 13 * i, 26, 12});
    }
    add(ControlKind::Static, ui::kIdStatic, "Tire Diameter", {7, 74, 48, 10});
    add(ControlKind::Edit, IDC_TIRE_DIAMETER, "", {55, 72, 32, 12});
    add(ControlKind::Static, ui::kIdStatic, "Sprocket =", {7, 92, 48, 10});
    add(ControlKind::Edit, IDC_SPROCKET, "", {55, 90, 32, 12});
    add(ControlKind::CheckBox, IDC_USE_DEFAULT, "Use Default", {7, 110, 80, 12});
    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {40, 158, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "Cancel", {96, 158, 50, 14});

    onClick(IDC_USE_DEFAULT, [this] { enableTeeth(); });
    onClick(ui::kIdOk, [this] {
        store();
        end(ui::kEndOk);
    });
}

void GearDialog::onInit()
{
    const Bike::GearSettings settings = m_Bike.GetGearSettings();
    for (int i = 0; i < Bike::kMaxFront; ++i)
        setNumber(IDC_FRONT_1 + i, settings.front[i]);
    for (int i = 0; i < Bike::kMaxRear; ++i)
        setNumber(IDC_REAR_1 + i, settings.rear[i]);
    char text[32];
    std::snprintf(text, sizeof text, "%.2lf", settings.tireDiameter);
    setText(IDC_TIRE_DIAMETER, text);
    setNumber(IDC_SPROCKET, settings.frontTeeth);
    setChecked(IDC_USE_DEFAULT, settings.useDefaultGears);
    // Has to follow the setting of the check box, whose state it reads.
    enableTeeth();
}

// The boxes are disabled, not cleared, while the defaults are in use: their numbers stay, and
// store() still reads them.
void GearDialog::enableTeeth()
{
    setEnabled(IDC_FRONT_1, kTeethLast, !checked(IDC_USE_DEFAULT));
}

void GearDialog::store()
{
    // A box whose text is not a number keeps its value; the bike refuses values it cannot ride on.
    Bike::GearSettings settings = m_Bike.GetGearSettings();
    for (int i = 0; i < Bike::kMaxFront; ++i)
        settings.front[i] = number(IDC_FRONT_1 + i).value_or(settings.front[i]);
    for (int i = 0; i < Bike::kMaxRear; ++i)
        settings.rear[i] = number(IDC_REAR_1 + i).value_or(settings.rear[i]);
    // Parsed into a separate variable, so text that is refused leaves the bike's own diameter in
    // settings.
    double tire = 0;
    if (parseDouble(text(IDC_TIRE_DIAMETER), tire))
        settings.tireDiameter = tire;
    settings.frontTeeth = number(IDC_SPROCKET).value_or(settings.frontTeeth);
    settings.useDefaultGears = checked(IDC_USE_DEFAULT);
    m_Bike.SetGearSettings(settings);
}

int runGearDialog(Bike& bike)
{
    GearDialog dialog(bike);
    return ui::runDialog(dialog);
}
