#pragma once
// The process-wide scenery state a landscape changes (the road cross-section and the tree
// densities), kept for a test and put back afterwards, and scene files the tests read.
#include "course/scenery.h"
#include "foundation/mathutil.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace coursetest {

class SceneryState {
public:
    SceneryState()
    {
        std::copy(std::begin(g_roadProfilePoints), std::end(g_roadProfilePoints), m_rows);
        m_values = sceneryValues();
    }
    ~SceneryState()
    {
        std::copy(std::begin(m_rows), std::end(m_rows), g_roadProfilePoints);
        sceneryValues() = m_values;
        selectRoadProfile(true, true);
    }
    SceneryState(const SceneryState&) = delete;
    SceneryState& operator=(const SceneryState&) = delete;

private:
    RoadProfilePoint m_rows[kRoadProfileRows];
    SceneryValues m_values;
};

// A scene with every texture, two tree kinds in two groups, densities of 5 to 10 trees per 100 m.
inline std::string sceneText()
{
    return "# test landscape\n"
           "TEX_ROAD road.dds\nTEX_EDGE_1_L edge.dds\nTEX_EDGE_1_R edge.dds\nTEX_EDGE_2_L grass.dds\n"
           "TEX_EDGE_2_R grass.dds\nTEX_EDGE_3_L grass.dds\nTEX_EDGE_3_R grass.dds\nTEX_EDGE_4_L grass.dds\n"
           "TEX_EDGE_4_R grass.dds\nTEX_START start.dds\nTEX_FINISH finish.dds\nTEX_OVERRUN road.dds\n"
           "TEX_TREE1 tree.dds\nTEX_TREE1_SHADOW shadow.dds\nTEX_TREE2 tree.dds\nTEX_TREE2_SHADOW shadow.dds\n"
           "TEX_FAR_GROUND ground.dds\nTEX_BACK_1 back.dds\nTEX_BACK_2 back.dds\nTEX_BACK_3 back.dds\n"
           "TEX_BACK_4 back.dds\n"
           "VAL_TREES_PER_100_MIN 5\nVAL_TREES_PER_100_MAX 10\n"
           "sky_color: 90, 140, 240\ntexuv: 25, 25\nmax_trees_per_section: 40\n"
           "4.0, 8.0, 0.0, 2.0, 0.0, 3.0, 0.2, 0.5, 0, 1, 0.3, 0.6\n"
           "3.0, 5.0, 0.0, 1.0, 0.0, 2.0, 0.2, 0.3, 0, 2, 0.2, 0.5\n"
           "0, 0\n0, 1\n";
}

} // namespace coursetest
