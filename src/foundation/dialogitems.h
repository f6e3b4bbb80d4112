#pragma once
// Small chores on a dialog's controls (models of the dialog contract, platform/ui/dialog.h): radio
// groups by position, enabling, whole and decimal numbers in edits, centring, and the colour box
// that stores its choice in a settings file.
//
// A dialog is drawn anew every frame and its frame is laid around its client area by the view, so
// nothing here repaints or sizes a window.
//
// GUI thread only.

#include "platform/ui/dialog.h"

#include <cstdint>

class Ini;

// Shows the dialog in the middle of the screen.
void centerWindow(platform::ui::DialogModel& dialog);

// ids: control ids ended by 0. Checks the control at the index (an index at or past the end
// checks the last); the others are left as they are.
void setRadioGroup(platform::ui::DialogModel& dialog, int index, const int* ids);
// The position of the first checked control of the list; 0 when none is.
int getRadioGroup(const platform::ui::DialogModel& dialog, const int* ids);

void enableDlgItem(platform::ui::DialogModel& dialog, int id, bool enable);

// The control's text as "%d", and back as atoi reads its first 31 characters.
void setDlgInt(platform::ui::DialogModel& dialog, int id, int value);
int getDlgInt(const platform::ui::DialogModel& dialog, int id);

// The text as a number held to minimum..maximum (0, held, when it is not a number); when the text
// differs from that number written with the given decimals, it is written so.
float getDlgFloat(platform::ui::DialogModel& dialog, int id, float minimum, float maximum, int decimals);
void setDlgFloat(platform::ui::DialogModel& dialog, int id, float value, int decimals);

// The colour box (platform/ui/colourpicker.h) starting at the colour (0x00BBGGRR). OK stores the
// choice and, with a settings file, writes it as "r,g,b" to the key "fg color" of section
// "options"; true then. Cancel changes nothing.
bool chooseColour(uint32_t& colour, Ini* ini);
