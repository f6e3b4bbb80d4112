#pragma once
// The ride screen's media, generated:
//
//   Data/three21.dds   the countdown atlas, 512 x 128, white with alpha on transparent (the ride
//                      tints it): "3", "2", "1" and "GO" side by side, each inside its column of
//                      the texture (u 0..0.163, 0.165..0.344, 0.348..0.468, 0.472..1) and between
//                      the rows v 0.01 and 0.95, with a dark rim so the white reads over the sky

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

inline constexpr int kCountdownWidth = 512;
inline constexpr int kCountdownHeight = 128;

// One image of the atlas: its text and its columns as fractions of the width.
struct CountdownCell {
    const char* text;
    float u0, u1;
};
inline constexpr CountdownCell kCountdownCells[4] = {
    {"3", 0.0f, 0.163f}, {"2", 0.165f, 0.344f}, {"1", 0.348f, 0.468f}, {"GO", 0.472f, 1.0f}};
// The rows the ride shows of the atlas.
inline constexpr float kCountdownV0 = 0.01f;
inline constexpr float kCountdownV1 = 0.95f;

Picture countdownAtlas();

// Writes the files above into the Data folder; appends the paths to `written` when given.
bool writeRideScreenMedia(const std::string& folder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
