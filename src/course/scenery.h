#pragma once
// The scenery values that shape a leg before any landscape is loaded: how many trees a leg may
// carry. A landscape's "scene.txt" replaces them; until then they hold these defaults.

struct SceneryValues {
    float treesPer100Min = 0.0f;     // "VAL_TREES_PER_100_MIN"
    float treesPer100Max = 0.0f;     // "VAL_TREES_PER_100_MAX"
    float maxTreesPerSection = 50.0f; // "max_trees_per_section:"
};

// The values in force (GUI thread only).
SceneryValues& sceneryValues();
