#pragma once
// The road side of the landscape "standard", generated: its scenery description and every picture
// the description names besides the far ground and the panorama (landscape.h), and the sign
// pictures the course puts up along the road.
//
//   Data/standard/scene.txt        the scenery description (textures, trees, densities, sky colour,
//                                  terrain tile, road cross-section)
//   Data/standard/Road.bmp         TEX_ROAD: asphalt with a dashed centre line and edge lines
//   Data/standard/Verge{L,R}.bmp   TEX_EDGE_1_*: a gravel shoulder that runs into grass
//   Data/standard/Grass{L,R}.bmp   TEX_EDGE_2_*: mown grass
//   Data/standard/Rough{L,R}.bmp   TEX_EDGE_3_* (and the unused TEX_EDGE_5_*): longer grass, flowers
//   Data/standard/Field{L,R}.bmp   TEX_EDGE_4_*: a hay meadow that fades into the far ground
//   Data/standard/StartLine.bmp, FinishLine.bmp, Overrun.bmp   the blocks of the start, the finish
//                                  and the run-out
//   Data/standard/Tree1..4.dds     two broadleaf trees, a conifer and a bush, with alpha
//   Data/standard/Shadow1..4.dds   their shadows, black with alpha
//   Data/signs/Sign1.bmp, Sign2.bmp   a welcome board and a distance board (256 x 128, the
//                                  billboard's panel)
//
// How the road builder lays the pictures (u across, v along the road): the road spans u 0..1
// from its left edge to its right one and repeats every 16 m; the verges repeat with the road.
// Every strip runs from u 0 at its side nearer the road to u 1 at its outer side, except the left
// verge, which runs the other way (u 1 at the road): hence the mirrored pair of verges. The strips
// repeat along the road (so their top and bottom rows meet), and a strip's outer column matches
// the next strip's inner one. The start, finish and run-out pictures each cover their block once,
// its beginning at the bottom of the picture: the finish line at the bottom, the start line at
// the top. Trees stand upright on the bottom row.

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

// The metres each picture covers across and along the road; the cross-section in scene.txt is
// laid out for them (its rows' offsets and repeat lengths).
inline constexpr float kRoadWidthMetres = 3.5f, kRoadLengthMetres = 16.0f; // the verges repeat with it
inline constexpr float kVergeWidthMetres = 1.25f;
inline constexpr float kGrassWidthMetres = 5.0f, kGrassLengthMetres = 32.0f;
inline constexpr float kRoughWidthMetres = 8.0f, kRoughLengthMetres = 64.0f;
inline constexpr float kFieldWidthMetres = 12.0f, kFieldLengthMetres = 64.0f;
inline constexpr float kStartMetres = 4.0f, kFinishMetres = 4.0f, kOverrunMetres = 2.0f;

// Widths and lengths of the road's pictures in pixels.
inline constexpr int kRoadWidth = 128, kRoadLength = 512;
inline constexpr int kVergeWidth = 64, kStripLength = 512;
inline constexpr int kStripWidth = 128; // grass, rough grass, field
inline constexpr int kBlockSize = 128;  // start, finish, run-out
inline constexpr int kSignWidth = 256, kSignHeight = 128;
// The finish picture's chequered band: three rows of squares of kChequer pixels from this row.
inline constexpr int kChequer = 16, kFinishBandTop = 72;

// The road-side strips, from the road outward.
enum class Strip { Verge = 1, Grass = 2, Rough = 3, Field = 4 };

Picture roadPicture();
// The picture of a strip on the left or the right side of the road.
Picture stripPicture(Strip strip, bool left);
Picture startPicture();
Picture finishPicture();
Picture overrunPicture();
// Tree kind 1..4 (broadleaf, birch, conifer, bush) and its shadow.
Picture treePicture(int kind);
Picture treeShadowPicture(int kind);
Picture welcomeSign();
Picture distanceSign();

// The text of "scene.txt".
std::string sceneDescription();

// Writes the files above into the Data folder `folder` (its "standard" folder must exist; "signs"
// is made when missing); the paths written are appended to `written`.
bool writeSceneryMedia(const std::string& folder, std::vector<std::string>* written, std::string* error);

} // namespace mediagen
