#pragma once
// The horizon pictures of the landscape "standard", generated. The scenery description
// ("Data/standard/scene.txt") names them for the sky and landscape:
//
//   Data/standard/FarGround.dds   TEX_FAR_GROUND: meadow, 128 x 128, repeats seamlessly
//   Data/standard/Back1.dds       TEX_BACK_1 .. TEX_BACK_4: the panorama, 256 x 128 each
//   ...
//   Data/standard/Back4.dds
//
// The panorama is one band of distant hills under the sky, cut into four pictures that join
// seamlessly in the order 1, 2, 3, 4, 1 (the landscape repeats them around the horizon in that
// order). Its top row is the default sky colour (94, 148, 250), so it meets the sky ceiling; the
// horizon lies two rows above its bottom, as the landscape's panels place it.

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

inline constexpr int kFarGroundSize = 128;
inline constexpr int kPanoramaWidth = 256;
inline constexpr int kPanoramaHeight = 128;
inline constexpr uint32_t kPanoramaSky = 0xFF5E94FA; // (94, 148, 250)

Picture farGround();
// Picture 1..4 of the panorama.
Picture panorama(int number);

// Writes the pictures above into the landscape folder `standard` of the Data folder (which must
// exist); the paths written are appended to `written`.
bool writeLandscapeMedia(const std::string& standardFolder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
