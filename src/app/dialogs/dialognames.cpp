/*
 * Runs the name editor and the about box, both laid out in their constructors and filled in
 * onInit. The names are copied in at construction and change again only in the OK handler, so
 * after a cancel GetName still returns what was given.
 */
#include "app/dialogs/dialognames.h"

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

std::string kept(const char* name)
{
    // A null name becomes an empty one, and a longer name is cut to 63 characters, the limit the
    // edit boxes have too.
    return std::string(name ? name : "").substr(0, DialogNames::kNameSize - 1);
}

} // namespace

DialogNames::DialogNames(int riderCount, const char* name1, const char* name2)
    : DialogModel("Change Names", 180, 70), m_RiderCount(riderCount), m_Names{kept(name1), kept(name2)}
{
    add(ControlKind::Static, ui::kIdStatic, "Rider 1:", {7, 9, 34, 10});
    add(ControlKind::Edit, IDC_NAME_1, "", {44, 7, 128, 12}).limit = kNameSize - 1;
    add(ControlKind::Static, IDC_LABEL_2, "Rider 2:", {7, 27, 34, 10});
    add(ControlKind::Edit, IDC_NAME_2, "", {44, 25, 128, 12}).limit = kNameSize - 1;
    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {36, 48, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "Cancel", {94, 48, 50, 14});
    onClick(ui::kIdOk, [this] {
        m_Names[0] = kept(text(IDC_NAME_1).c_str());
        // With one rider this box is hidden but was still filled in onInit, so the second name
        // comes back unchanged.
        m_Names[1] = kept(text(IDC_NAME_2).c_str());
        end(ui::kEndOk);
    });
}

void DialogNames::onInit()
{
    setText(IDC_NAME_1, m_Names[0]);
    setText(IDC_NAME_2, m_Names[1]);
    setVisible(IDC_LABEL_2, m_RiderCount > 1);
    setVisible(IDC_NAME_2, m_RiderCount > 1);
}

DialogAbout::DialogAbout(const char* versionText) : DialogModel("About", 170, 80), m_Version(versionText ? versionText : "")
{
    add(ControlKind::Static, ui::kIdStatic, "Dynavor 3D", {7, 8, 156, 10}).align = ui::Align::Centre;
    add(ControlKind::Static, ui::kIdStatic, "Version", {7, 26, 156, 10}).align = ui::Align::Centre;
    add(ControlKind::Static, IDC_VERSION, "", {7, 38, 156, 10}).align = ui::Align::Centre;
    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {60, 58, 50, 14});
}

void DialogAbout::onInit()
{
    setText(IDC_VERSION, m_Version);
}
