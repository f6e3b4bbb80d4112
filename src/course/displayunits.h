#pragma once
// The display units the user chose: metric (kilometres, km/h) when set, else English (miles,
// feet, mph). The application loads and saves it with the display preferences; the course
// reads it for the editing information and for text courses it writes.
extern bool g_metricUnits;
