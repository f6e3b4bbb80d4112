#pragma once
// The rider figures' media, generated: a small 3D rider on a road bike (capsules for the body,
// the frame and the wheels) ray-cast into the sheets' 64 x 128 pictures, one per pedal position
// and view angle, coded over the sheets' palettes.
//
//   Data/Tallgrn.sac   green jersey (recoloured), 32-bit palette layout
//   Data/Tallfem.sac   female rider, pink jersey (recoloured), 16-bit palette layout
//   Data/Tallred.sac   red jersey, 16-bit layout
//   Data/Tallblu.sac   blue jersey, 32-bit layout naming its jersey colour
//   Data/Tallfem2.sac  female rider in yellow whose skin sits on the male entries, 16-bit layout
//   Data/tallsha2.raw  24 A8L8 shadow pictures of 64 x 32, pedal frame p at (23 - p) x 4096
//   Data/REDRIDR.dds   the figure's fall-back picture (64 x 128, alpha)
//   Data/shad01.dds    the shadow's fall-back picture (64 x 32, alpha)
//
// The pictures are drawn as the program shows them (the figure mirrors its picture left to
// right, and the camera mirrors x): the model's +x, the rider's left, is on the left of a
// picture seen from behind.

#include "mediagen/media/media.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mediagen {

struct RiderSheetStyle {
    const char* file;        // name in Data
    bool wide;               // the 32-bit palette layout (else the 16-bit one)
    bool female;             // figure: ponytail, narrower shoulders
    uint8_t background;      // background palette index of the 16-bit layout (the 32-bit one uses 0)
    uint32_t fileJersey;     // the jersey colour the 32-bit layout names (0: none)
    std::span<const uint8_t> jerseyEntries; // entries the program recolours (empty: none)
    std::span<const uint8_t> skinEntries;   // entries the program gives the skin tone
    uint32_t jersey;         // ARGB of the jersey, shorts, helmet and frame
    uint32_t shorts;
    uint32_t helmet;
    uint32_t frame;
};

// The five sheets the program knows.
std::span<const RiderSheetStyle> riderSheetStyles();

// One picture as shown: palette indices, rows of 64 top first (the style's background index
// where nothing is drawn).
std::vector<uint8_t> riderPictureIndices(const RiderSheetStyle& style, int pedalFrame, int viewBucket);
// The style's palette (128 ARGB entries; the background transparent).
std::vector<uint32_t> riderPalette(const RiderSheetStyle& style);
// The whole ".sac" file of a style.
std::string riderSheetFile(const RiderSheetStyle& style);
// The shadow file: 24 pictures of 64 x 32 A8L8 texels.
std::string riderShadowFile();
// The fall-back pictures.
Picture riderFallback();
Picture shadowFallback();

// Writes the files above into the Data folder; the paths written are appended to `written`.
bool writeRiderMedia(const std::string& folder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
