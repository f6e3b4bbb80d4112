#pragma once
// The default models and the pictures that go with them, generated (text ".x" files):
//
//   Data/BilBoard.x     a roadside billboard: a panel on two posts, its front facing the
//                       oncoming rider and carrying the texture "sign.bmp" (the course puts its
//                       sign pictures there by that name)
//   Data/Banner.x       a banner across the road on two posts, its front carrying "Banner.bmp"
//                       (the course puts its start and finish pictures there)
//   Data/dnvtitle.x     the program's name in 3D block letters for the title screen, textured
//                       with "dnvtitle.bmp"
//   Data/sign.bmp, Data/Banner.bmp, Data/signpost.bmp, Data/dnvtitle.bmp   their pictures
//   Data/smalbike.dds   the profile strip's rider marker: a cyclist on the upper half of a
//                       32 x 64 picture, white (the strip tints it) on transparent
//
// Model space is the scene's: x right, y up, z along the road; a sign stands on y = 0 and faces
// -z. The title lies as the title screen turns it (its letters read along +z, their tops toward
// -x, their fronts toward -y). Faces are wound as front faces for the scene's camera.

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

std::string billboardModel();
std::string bannerModel();
std::string titleModel();

Picture signPicture();      // 256 x 128, opaque
Picture bannerPicture(const std::string& text); // 512 x 64, opaque, the text in its middle
Picture signpostPicture();  // 16 x 16, opaque grey metal
Picture titlePicture();     // 64 x 64, opaque gold
Picture bikeMarker();       // 32 x 64, white cyclist on transparent

// Writes the files above into the Data folder (made when missing); appends the paths to `written` when given.
bool writeModels(const std::string& folder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
