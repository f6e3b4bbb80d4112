#pragma once
// The gear dialog ("Gear Definitions"): the virtual drivetrain's three chainrings and ten cogs,
// the tyre diameter, the trainer's front teeth ("Sprocket =") and the "Use Default" switch to the
// default gear list, which disables the thirteen teeth boxes while it is checked. OK stores every
// box whose text is a valid number, and the switch, into the bike (Bike::SaveSettings then
// writes them); Cancel changes nothing.

#include "platform/ui/dialog.h"

class Bike;

class GearDialog : public platform::ui::DialogModel {
public:
    enum ControlId {
        IDC_TIRE_DIAMETER = 426,
        IDC_USE_DEFAULT = 427,
        IDC_FRONT_1 = 450, // 450..452: chainrings, inside first
        IDC_REAR_1 = 453,  // 453..462: cogs, inside first
        IDC_SPROCKET = 464,
    };

    explicit GearDialog(Bike& bike);

protected:
    void onInit() override;

private:
    void enableTeeth();
    void store();

    Bike& m_Bike;
};

// Shows the gear dialog for the bike through the dialog service; its end code (1 for OK, 0 for
// Cancel). The application hands it to Bike::SetGearDialogRunner.
int runGearDialog(Bike& bike);
