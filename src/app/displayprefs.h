#pragma once
// The user's display choices that outlive a run: the ride's data bar, the landscape, the course
// profile strip, the opponent and the pacer, the two riders and their COM ports, CD music, the
// editor's random road settings, the race log and the course signs. Stored in section Display of
// Data\Prefs.ini with "ON"/"OFF" for switches; two more keys of the section travel with it:
// Measurement (g_metricUnits) and fullscreen (the application's full-screen choice).

#include "ride/riderdata.h"

#include <cstdint>

class Logger;

struct DisplayPrefs {
    static constexpr int kLandscapeSize = 64;
    static constexpr int kBrowsePathSize = 260;

    enum ProfilePlace : int32_t { PROFILE_OFF = 0, PROFILE_TOP = 1, PROFILE_BOTTOM = 2 };
    enum OpponentKind : int32_t { OPPONENT_NONE = 0, OPPONENT_ANOTHER = 1, OPPONENT_PACER = 2, OPPONENT_PACER_DELAY = 3 };

    // Every field starts at zero (the load gives the defaults); the two rider profiles start
    // from the profile defaults.
    DisplayPrefs() = default;

    bool NameOn = false;
    bool Bar = false;
    bool Distance = false;
    bool Lead = false;
    bool Calories = false;
    bool Grade = false;
    bool Speed = false, Speed_Ave = false, Speed_Max = false;
    bool Watts = false, Watts_Ave = false, Watts_Max = false;
    bool Pulse = false, Pulse_Ave = false, Pulse_Max = false;
    bool Rpm = false, Rpm_Ave = false, Rpm_Max = false;
    bool PP = false;
    bool Gear = false;
    bool Gearing = false;
    bool Wind = false;
    char Landscape[kLandscapeSize] = {};
    int32_t Profile = PROFILE_OFF;
    int32_t Opponent = OPPONENT_NONE;
    int32_t pacer_watts = 0;
    int32_t pacer_delay = 0;
    RiderData riders[2];
    int32_t ports[2] = {0, 0};
    bool Music = false;
    bool Performance_Race = false;
    bool Info = false;
    float Rand_Length = 0.0f;
    float Rand_Grade = 0.0f;
    float Rand_Wind = 0.0f;
    bool Write_CSV = false;
    bool Display_Signs = false;
    int32_t LimitFrames = 0;
    int32_t m_MinFrameMs = 0;
    int32_t m_BarFieldCount = 0;
    char BrowsePath[kBrowsePathSize] = {};
};

// Reads section Display of the preferences file (g_prefsPath) into the record, g_metricUnits
// and fullScreen; writes "ldp" to the log when given. Nothing read is written back.
void loadDisplayPrefs(DisplayPrefs& prefs, bool& fullScreen, Logger* log);
// Writes everything back, the rider profiles into their own sections.
void saveDisplayPrefs(DisplayPrefs& prefs, bool fullScreen);
