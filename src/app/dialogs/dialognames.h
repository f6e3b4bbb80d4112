#pragma once
// Two small dialogs: "Change Names" edits the display names of the two riders (63 characters
// each; with one rider only the first is shown), and the about box shows the program's version
// text.

#include "platform/ui/dialog.h"

#include <string>

class DialogNames : public platform::ui::DialogModel {
public:
    enum ControlId { IDC_NAME_1 = 1001, IDC_NAME_2 = 1002, IDC_LABEL_2 = 1004 };
    static constexpr int kNameSize = 64;

    DialogNames(int riderCount, const char* name1, const char* name2);

    // The names as OK took them (as given until then).
    const char* GetName(int index) const { return m_Names[index == 0 ? 0 : 1].c_str(); }

protected:
    void onInit() override;

private:
    int m_RiderCount;
    std::string m_Names[2];
};

class DialogAbout : public platform::ui::DialogModel {
public:
    enum ControlId { IDC_VERSION = 1198 };

    explicit DialogAbout(const char* versionText);

protected:
    void onInit() override;

private:
    std::string m_Version;
};
