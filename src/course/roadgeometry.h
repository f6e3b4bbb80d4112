#pragma once
// What a leg's road build makes before anything reaches the device: the grid of road vertices
// along the leg (rows of the cross-section across, division points along), the strips drawn
// between its rows as a draw list, and where the trees stand. CourseLeg::BuildRoad fills it; the
// drawing side turns it into a vertex buffer and sprites.
//
// Vertex layout: the grid first, division by division (vertex of row r at division i is
// i x rows + r), then each strip's copies of its two rows interleaved (two vertices per
// division), then four vertices per tree shadow.
//
// The draw list is a sequence of 32-bit words, an opcode followed by its arguments:
//   0                       end
//   1 slot                  the scenery texture of that slot on stage 0
//   2 v0 count i0 n         an indexed triangle strip: n indices from i0 of the index list, each
//                           counted from vertex v0, over the count vertices from v0
//   5                       blending on (trees and shadows)
//   6                       blending off
// A strip is never wider than a 16-bit index reaches: a long one is drawn in several pieces
// that share their border division.

#include "foundation/mathutil.h"
#include "platform/gfx/vector.h"

#include <array>
#include <cstdint>
#include <vector>

// One vertex of the road: position, brightness (1 is full light) and texture coordinates.
struct RoadVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float brightness = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// The height ripple of one cross-section row, carried from leg to leg.
struct RippleState {
    int run = 2;          // divisions of the rising part
    float slope = 0.01f;
    float value = 0.0f;   // the lift the ripple adds
    int direction = 1;    // +1 up, -1 down
    int step = 0;         // divisions of the rising part done
    int falling = 0;      // divisions of the falling part still to go
};

// The last division of a leg's road in every row of the full cross-section, and the ripples
// there: where the next leg's road begins, so neighbours share their border vertices exactly.
struct LegEndRow {
    std::array<RoadVertex, kRoadProfileRows> rows{};
    std::array<RippleState, kRoadProfileRows> ripple{};
    bool saved = false;
};

// Draw-list opcodes.
enum : uint32_t {
    ROAD_END = 0,
    ROAD_TEXTURE = 1,
    ROAD_STRIP = 2,
    ROAD_BLEND_ON = 5,
    ROAD_BLEND_OFF = 6,
};

// A tree beside the road: its foot, size, brightness, tilt and the scenery slot of its picture.
struct TreePlacement {
    bool present = false; // false: its division was taken already
    platform::gfx::Vector3 foot;
    float width = 0.0f;
    float height = 0.0f;
    float brightness = 1.0f;
    float tilt = 0.0f; // radians
    int slot = 0;
};

struct RoadMesh {
    int rows = 0;      // rows of the cross-section in use
    int divisions = 0; // division points along the leg
    std::vector<RoadVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> drawList;
    std::vector<TreePlacement> trees;

    void Clear()
    {
        rows = divisions = 0;
        vertices.clear();
        indices.clear();
        drawList.clear();
        trees.clear();
    }
    int GridIndex(int row, int division) const { return division * rows + row; }
    RoadVertex& At(int row, int division) { return vertices[size_t(GridIndex(row, division))]; }
    const RoadVertex& At(int row, int division) const { return vertices[size_t(GridIndex(row, division))]; }
};
