/*
 * Defines the shared display unit switch, metric until something changes it.
 */
#include "course/displayunits.h"

bool g_metricUnits = true;
