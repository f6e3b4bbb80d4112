#pragma once
// The preferences file (g_prefsPath: the start folder's "Data\Prefs.ini"): display settings in
// section "Display", options in "Options", one "R:<name>" section per rider. A caller selects the
// section, then reads or writes keys in it; the section stays selected until the next
// prefsSetSection, so a caller selects it again before every group of reads or writes.
// Unlike Ini these functions never write a value back on reading, and they read a switch as one of
// two words the caller chooses ("ON"/"OFF" for the display, "on"/"off" for riders).
// Nothing is cached; a missing file, section or key gives the default and a write creates them.
// GUI thread only: the selected section and the string buffer are shared.

#include <string>

void prefsSetSection(const char* name); // at most 127 characters are kept

// True exactly when the text read equals trueText ignoring case; the default is written as
// trueText or falseText.
bool prefsReadBool(const char* key, bool defaultValue, const char* trueText, const char* falseText);
void prefsWriteBool(const char* key, bool value, const char* trueText, const char* falseText);

// The index of the first text that equals the value ignoring case, else the default index; the
// index is first held to 0..count-1. With no texts, 0 and nothing is written.
int prefsReadChoice(const char* key, int defaultIndex, const char* const* texts, int count);
void prefsWriteChoice(const char* key, int index, const char* const* texts, int count);

int prefsReadInt(const char* key, int defaultValue); // the value's leading integer
void prefsWriteInt(const char* key, int value);

// The number at the start of the value; the default when the key is missing or the value does not
// start with a number.
float prefsReadFloat(const char* key, float defaultValue);
void prefsWriteFloat(const char* key, float value); // "%f"

// The value (at most 255 characters), valid until the next prefsReadString.
const char* prefsReadString(const char* key, const char* defaultText);
// A key holding "port_" (any case) is also noted in the application's log once it exists.
void prefsWriteString(const char* key, const char* text);

// What is wrong with the preferences file, for the application's log: "" when it is missing (the
// defaults hold) or sound; else why it cannot be read, or its first line the settings engine
// cannot use (platform::ini::damageIn). Reading goes on all the same, with defaults for what the
// file cannot give.
std::string prefsFileDamage();
