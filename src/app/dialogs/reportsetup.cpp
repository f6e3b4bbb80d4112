/*
 * Builds the dialog's controls in the constructor and moves their values to and from the ini file.
 * One table ties each text box to its key, so onInit and Store cover the same four texts and
 * cannot drift apart. The logos switch is handled beside the table because it is a bool. Store
 * runs from the OK button, and ending the dialog is its last step, after the values are written.
 */
#include "app/dialogs/reportsetup.h"

#include "foundation/ini.h"
#include "foundation/text.h"

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

constexpr const char* kIni = "pac.ini";
constexpr const char* kSection = "options";

struct Key {
    int id;
    const char* key;
    const char* fallback;
};
// Store uses the ids and keys; the fallbacks serve reading. A logo box left at its fallback of one
// blank is stored as an empty text, because Store trims it.
const Key kTexts[] = {
    {ReportSetup::IDC_TITLE, "report title", "Report Title"},
    {ReportSetup::IDC_LOWER_LEFT, "lower left logo", " "},
    {ReportSetup::IDC_LOWER_RIGHT, "lower right logo", " "},
    {ReportSetup::IDC_UPPER_LEFT, "upper left logo", " "},
};

} // namespace

ReportSetup::ReportSetup() : DialogModel("Setup Report", 240, 110)
{
    add(ControlKind::Static, ui::kIdStatic, "Report Title", {7, 9, 62, 10});
    add(ControlKind::Edit, IDC_TITLE, "", {72, 7, 160, 12}).limit = 255;
    add(ControlKind::Static, ui::kIdStatic, "Upper Left Logo", {7, 25, 62, 10});
    add(ControlKind::Edit, IDC_UPPER_LEFT, "", {72, 23, 160, 12}).limit = 255;
    add(ControlKind::Static, ui::kIdStatic, "Lower Left Logo", {7, 41, 62, 10});
    add(ControlKind::Edit, IDC_LOWER_LEFT, "", {72, 39, 160, 12}).limit = 255;
    add(ControlKind::Static, ui::kIdStatic, "Lower Right Logo", {7, 57, 62, 10});
    add(ControlKind::Edit, IDC_LOWER_RIGHT, "", {72, 55, 160, 12}).limit = 255;
    add(ControlKind::CheckBox, IDC_LOGOS, "Logos", {72, 72, 60, 10});
    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {64, 90, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "Cancel", {124, 90, 50, 14});
    setCancelResult(ui::kIdCancel);
    // Cancel needs no handler: setCancelResult already gives its end code.
    onClick(ui::kIdOk, [this] { Store(); });
}

void ReportSetup::onInit()
{
    Ini ini(kIni);
    for (const Key& k : kTexts) {
        setText(k.id, ini.GetString(kSection, k.key, k.fallback, true));
    }
    setChecked(IDC_LOGOS, ini.GetBool(kSection, "report logos", "false", true));
}

void ReportSetup::Store()
{
    Ini ini(kIni);
    for (const Key& k : kTexts) {
        std::string value = text(k.id);
        trimLineEnd(value);
        trimLeft(value, false);
        ini.SetString(kSection, k.key, value.c_str());
    }
    ini.SetBool(kSection, "report logos", checked(IDC_LOGOS));
    end(ui::kEndOk);
}
