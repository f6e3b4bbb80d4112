#pragma once
// "Setup Report": the title and the three logo pictures of the HTML report and whether the logos
// are shown, kept in pac.ini (section options: report title, lower left logo, lower right logo,
// upper left logo, report logos). Opening reads them, writing back the defaults of missing keys;
// OK writes each text with its surrounding blanks and line ends removed, and the switch. Cancel
// ends the box with 2 and writes nothing.

#include "platform/ui/dialog.h"

class ReportSetup : public platform::ui::DialogModel {
public:
    enum ControlId {
        IDC_LOGOS = 1230,
        IDC_LOWER_LEFT = 1231,
        IDC_LOWER_RIGHT = 1232,
        IDC_UPPER_LEFT = 1233,
        IDC_TITLE = 1234,
    };

    ReportSetup();

protected:
    void onInit() override;

private:
    void Store();
};
