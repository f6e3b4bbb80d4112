#pragma once
// Process-wide values that several layers read. Start-up fills the paths once, before anything
// else runs; until then they are empty.

#include <string>

class Logger;

// The folder the program started in; every relative path of the program begins here.
extern std::string g_startDir;
// The start folder's "Courses" and "Rider Performance" folders.
extern std::string g_coursesDir;
extern std::string g_performanceDir;
// The preferences file: the start folder and "\Data\Prefs.ini".
extern std::string g_prefsPath;

// The application's log ("pa.log") once the application exists; null before that. The foundation
// writes the few lines it owes the application's log through it.
extern Logger* g_appLog;

// The display units the user chose: metric (kilometres, km/h) when set, else English (miles,
// feet, mph). The display preferences load and save it; on until they say otherwise.
extern bool g_metricUnits;
