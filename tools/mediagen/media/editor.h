#pragma once
// The course editor's media, generated:
//
//   Data/CAMKNOB.dds    the camera knob, 128 x 128 with alpha, cut into a 3 x 3 grid as the editor
//   Data/CAMKNOB1.dds   cuts it (its centre cell split in two): turn left and right in the middle
//                       row, tilt up and down in the middle column, zoom in and out in the two
//                       halves of the centre, the information panel, the overview and the profile
//                       strip in three corners. CAMKNOB1 is the same knob lit, for the region held
//                       and the switches that are on. (The editor asks for ".\Data\CAMKNOB.tga";
//                       textures are looked for as .dds, .bmp and .dat.)

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

inline constexpr int kKnobSize = 128;

// The knob, unlit or lit.
Picture cameraKnob(bool lit);

// Writes the two knob files into the Data folder; appends the paths to `written` when given.
bool writeEditorMedia(const std::string& folder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
