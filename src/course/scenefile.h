#pragma once
// The text of a landscape's "scene.txt", read into values without touching the device or any
// table in force: which picture each scenery texture slot names, the tree densities, the sky
// colour, the terrain texture's tile size, the rows of the road cross-section it replaces, and the
// road-side tree table with its groups. _Course::LoadScene applies what was read.
//
// The format, line by line (lines of at most 255 characters; longer lines are read in pieces;
// lines beginning with '#' or ';' and empty lines are skipped):
//   TEX_<key> <file>            a texture slot; the key must be one of kSceneTextureKeys exactly
//   VAL_<key> <number>          VAL_TREES_PER_100_MIN / VAL_TREES_PER_100_MAX (any case)
//   w, h, w1, w2, h1, h2, v, p, x, kind, so, sl
//                               a tree record: nine numbers, the tree kind 1..4, two numbers
//   a, b                        a tree group: records a..b (counted from 0) of the table
//   ... sky_color: r, g, b      anywhere in a line, any case; without three numbers: 94, 148, 250
//   ... texuv: u, v             without two numbers: 10, 10
//   ... max_trees_per_section: n    without a number: 50
//   ... strip information:      the following lines "offset, count, noise min, noise max, texture
//                               length, u right, shade, tree flag" replace rows 0..9 in turn
//
// Reading stops early (complete false) at a 41st tree record, an 11th group or a group before the
// first record; everything read up to there is kept, but the tree table and groups are then not
// to be used. A record whose tree kind lies outside 1..4 and a group that does not fit the table
// are refused and noted with their line number; the rest of the file is read on.

#include "foundation/mathutil.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kSceneTextureSlots = 27;
inline constexpr int kMaxTreeRecords = 40;
inline constexpr int kMaxTreeGroups = 10;

// The "TEX_" keys of the 27 slots, in slot order.
extern const std::array<const char*, kSceneTextureSlots> kSceneTextureKeys;

// Scenery texture slots the course itself reads.
enum : int {
    SLOT_ROAD = 0,
    SLOT_EDGE_1_LEFT = 1,
    SLOT_START = 11,
    SLOT_FINISH = 12,
    SLOT_OVERRUN = 13,
    SLOT_TREE_1 = 14, // tree kind k: slot 2k + 12, its shadow the slot after it
    SLOT_FAR_GROUND = 22,
};

// One record of the road-side tree table.
struct TreeLine {
    float baseWidth = 0.0f;
    float baseHeight = 0.0f;
    float widthMin = 0.0f, widthMax = 0.0f;   // range of the random width added
    float heightMin = 0.0f, heightMax = 0.0f; // range of the random height added
    float variation = 0.0f;    // the size is scaled by a random factor of 1 - v/2 .. 1 + v/2
    float lateral = 0.0f;      // where across its strip the tree stands, 0 .. 1
    float unused = 0.0f;
    int slot = SLOT_TREE_1;    // the kind's texture slot, 2 x kind + 12
    float shadowOffset = 0.0f; // across the road, as a factor of the width
    float shadowLength = 0.0f; // along the road, as a factor of the height (at most one division)
};

// A range of the tree table; each leg takes its trees from one group.
struct TreeGroup {
    int first = 0;
    int count = 0;
};

// One road cross-section row a scene replaces.
struct SceneStripRow {
    int row = 0;
    RoadProfilePoint point{};
};

struct SceneDescription {
    // The file named for each slot, empty when the scene does not name one.
    std::array<std::string, kSceneTextureSlots> textures;
    std::optional<float> treesPer100Min;
    std::optional<float> treesPer100Max;
    std::optional<float> maxTreesPerSection;
    std::optional<std::array<int, 3>> skyColor;
    std::optional<std::array<float, 2>> texUV;
    std::vector<SceneStripRow> stripRows;
    std::vector<TreeLine> trees;
    std::vector<TreeGroup> groups;
    // False when the reading stopped at a table limit (see above).
    bool complete = true;
    // Why the reading stopped, and every line refused, each with its line number.
    std::vector<std::string> notes;
    // The first line holding a byte that is no part of a text (NUL, a control character other
    // than tab, carriage return and line feed): a damaged file; 0 when every line is text.
    int notTextLine = 0;

    // Whether the text gave nothing at all: no picture, value, tree, group or road row. A scene
    // like that draws the world white.
    bool Empty() const;
};

SceneDescription readSceneText(std::string_view text);
