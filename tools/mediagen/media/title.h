#pragma once
// The title screen's pictures: the two buttons ("LetsRide", a bicycle, to ride at once;
// "BLDORLD", a winding road to a finish flag, to build or load a course) and the box the title
// text is written on ("TitleBox"), each with transparent rounded corners.

#include "mediagen/media/media.h"

namespace mediagen {

// The buttons are drawn in 188 x 190 rectangles of the 640 x 480 screen, the box over both in
// 383 x 190: 256 x 256 and 512 x 256 pixels keep their shapes.
inline constexpr int kButtonSize = 256;
inline constexpr int kTitleBoxWidth = 512;
inline constexpr int kTitleBoxHeight = 256;

Picture rideButton();
Picture buildButton();
// Light in the middle, where the program writes its name and version in black (rows 80 to 190
// of the picture stay plain).
Picture titleBox();

} // namespace mediagen
