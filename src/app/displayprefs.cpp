/*
 * Copies the display choices between the preferences file and a DisplayPrefs record, with the unit
 * choice going to a global and the full-screen choice to a separate argument. The preferences
 * functions work on a current section, which is shared state: it is selected before the first key
 * and again around the rider profiles, whose loading and saving may select another. The data bar's
 * switches go through one table; the other values are named one by one in both directions, so a
 * new one needs a line in the load and in the save.
 */
#include "app/displayprefs.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "foundation/prefs.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSection = "Display";
constexpr const char* kOn = "ON";
constexpr const char* kOff = "OFF";
// A text's position is its enum value: index 2, "bottom", is PROFILE_BOTTOM, and index 3 below,
// "pacer delay", is OPPONENT_PACER_DELAY. Keep the order in step with the enums and the count
// passed with each table.
const char* const kProfileTexts[] = {"off", "top", "bottom"};
const char* const kOpponentTexts[] = {"none", "another", "pacer", "pacer delay"};

bool readSwitch(const char* key, bool defaultValue)
{
    return prefsReadBool(key, defaultValue, kOn, kOff);
}

void writeSwitch(const char* key, bool value)
{
    prefsWriteBool(key, value, kOn, kOff);
}

// Text that does not fit is cut to size - 1 bytes and still ends with a zero, so the 64-byte
// Landscape holds at most 63. A null text gives an empty string.
void copyCut(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// The data bar's switches, in the order they are read and written.
struct Switch {
    const char* key;
    // A pointer to member, so one loop can reach a different field of the record for each row.
    bool DisplayPrefs::*member;
    bool defaultValue;
};
// Load and save both walk this table, so a row added here is read and written. The defaults matter
// to the load alone: current values start on, averages and maxima off.
constexpr Switch kBarSwitches[] = {
    {"NameOn", &DisplayPrefs::NameOn, true},       {"Bar", &DisplayPrefs::Bar, true},
    {"Distance", &DisplayPrefs::Distance, true},   {"Lead", &DisplayPrefs::Lead, true},
    {"Calories", &DisplayPrefs::Calories, true},   {"Grade", &DisplayPrefs::Grade, true},
    {"Speed", &DisplayPrefs::Speed, true},         {"Watts", &DisplayPrefs::Watts, true},
    {"Pulse", &DisplayPrefs::Pulse, true},         {"Rpm", &DisplayPrefs::Rpm, true},
    {"Speed_Ave", &DisplayPrefs::Speed_Ave, false}, {"Watts_Ave", &DisplayPrefs::Watts_Ave, false},
    {"Pulse_Ave", &DisplayPrefs::Pulse_Ave, false}, {"Rpm_Ave", &DisplayPrefs::Rpm_Ave, false},
    {"Speed_Max", &DisplayPrefs::Speed_Max, false}, {"Watts_Max", &DisplayPrefs::Watts_Max, false},
    {"Pulse_Max", &DisplayPrefs::Pulse_Max, false}, {"Rpm_Max", &DisplayPrefs::Rpm_Max, false},
};

// slotKey("rider", 1) gives "rider_1". A key longer than 31 characters would be cut.
std::string slotKey(const char* prefix, int slot)
{
    char key[32];
    std::snprintf(key, sizeof key, "%s_%d", prefix, slot);
    return key;
}

} // namespace

void loadDisplayPrefs(DisplayPrefs& p, bool& fullScreen, Logger* log)
{
    prefsSetSection(kSection);
    fullScreen = readSwitch("fullscreen", false);
    if (log) {
        log->log(10, 0, false, "ldp\n");
    }
    for (const Switch& s : kBarSwitches) {
        p.*s.member = readSwitch(s.key, s.defaultValue);
    }
    // Stored as a word rather than ON or OFF: "meters" is true, "feet" is false. Loading a record
    // therefore also changes the units for all code that reads the global.
    g_metricUnits = prefsReadBool("Measurement", true, "meters", "feet");
    p.Profile = prefsReadChoice("Profile", DisplayPrefs::PROFILE_BOTTOM, kProfileTexts, 3);
    p.Opponent = prefsReadChoice("Opponent", DisplayPrefs::OPPONENT_PACER, kOpponentTexts, 4);
    p.pacer_watts = prefsReadInt("pacer_watts", 200);
    p.pacer_delay = prefsReadInt("pacer_delay", 3);

    p.Music = readSwitch("Music", false);
    p.Performance_Race = readSwitch("Performance_Race", true);
    p.Info = readSwitch("Info", false);
    p.Rand_Length = prefsReadFloat("Rand_Length", -1.0f);
    p.Rand_Grade = prefsReadFloat("Rand_Grade", 15.0f);
    p.Rand_Wind = prefsReadFloat("Rand_Wind", 10.0f);
    p.Write_CSV = readSwitch("Write_CSV", true);
    p.Display_Signs = readSwitch("Display_Signs", true);
    p.PP = readSwitch("PP", false);
    p.Gear = readSwitch("Gear", false);
    p.Gearing = readSwitch("Gearing", false);
    p.Wind = readSwitch("Wind", true);

    // Fixed values, not taken from the file: 1000 ms / 30 frames is 33 ms, rounded down. The save
    // likewise writes the constant 30.
    p.LimitFrames = 30;
    p.m_MinFrameMs = 33;

    copyCut(p.Landscape, sizeof p.Landscape, prefsReadString("Landscape", "standard"));
    copyCut(p.BrowsePath, sizeof p.BrowsePath, prefsReadString("BrowsePath", ""));

    // The section is selected at the start of a round and again after the profile is loaded;
    // otherwise the port could be looked up in a rider's section.
    for (int slot = 0; slot < 2; ++slot) {
        prefsSetSection(kSection);
        std::string name = prefsReadString(slotKey("rider", slot).c_str(), "");
        if (!name.empty()) {
            p.riders[slot].Load(name.c_str());
        } else {
            // Without a stored name, slot 0 asks for profile 0 and slot 1 for profile 1.
            p.riders[slot].LoadNth(slot);
        }
        prefsSetSection(kSection);
        // The default ports differ: 1 for the first rider, 2 for the second.
        p.ports[slot] = prefsReadInt(slotKey("port", slot).c_str(), slot + 1);
    }
}

void saveDisplayPrefs(DisplayPrefs& p, bool fullScreen)
{
    prefsSetSection(kSection);
    for (const Switch& s : kBarSwitches) {
        writeSwitch(s.key, p.*s.member);
    }
    prefsWriteBool("Measurement", g_metricUnits, "meters", "feet");
    prefsWriteChoice("Profile", p.Profile, kProfileTexts, 3);
    writeSwitch("Music", p.Music);
    writeSwitch("Performance_Race", p.Performance_Race);
    writeSwitch("Info", p.Info);
    writeSwitch("PP", p.PP);
    writeSwitch("Gear", p.Gear);
    writeSwitch("Gearing", p.Gearing);
    writeSwitch("Wind", p.Wind);
    prefsWriteFloat("Rand_Length", p.Rand_Length);
    prefsWriteFloat("Rand_Grade", p.Rand_Grade);
    prefsWriteFloat("Rand_Wind", p.Rand_Wind);
    writeSwitch("Write_CSV", p.Write_CSV);
    writeSwitch("Display_Signs", p.Display_Signs);
    prefsWriteChoice("Opponent", p.Opponent, kOpponentTexts, 4);
    prefsWriteInt("pacer_watts", p.pacer_watts);
    prefsWriteInt("pacer_delay", p.pacer_delay);
    prefsWriteString("Landscape", p.Landscape);
    prefsWriteInt("LimitFrames", 30);
    prefsWriteString("BrowsePath", p.BrowsePath);

    for (int slot = 0; slot < 2; ++slot) {
        // A second rider of the same name is the first one: its profile and name are written
        // once. Its port is its own and is written either way.
        bool sameRider = slot == 1 && std::strcmp(p.riders[1].GetName(), p.riders[0].GetName()) == 0;
        // The comparison comes first, so a repeated rider is not saved again. The name key is
        // written after Save reports success; otherwise it keeps the value it had.
        if (!sameRider && p.riders[slot].Save()) {
            prefsSetSection(kSection);
            prefsWriteString(slotKey("rider", slot).c_str(), p.riders[slot].GetName());
        }
        prefsSetSection(kSection);
        prefsWriteString(slotKey("port", slot).c_str(), std::to_string(p.ports[slot]).c_str());
    }
    // Selected once more so that the last key does not depend on what the loop left current.
    prefsSetSection(kSection);
    writeSwitch("fullscreen", fullScreen);
}
