/*
 * Defines the process-wide values once and gives them their starting state.
 */
#include "foundation/globals.h"

std::string g_startDir;
std::string g_coursesDir;
std::string g_performanceDir;
std::string g_prefsPath;
Logger* g_appLog = nullptr;
bool g_metricUnits = true;
