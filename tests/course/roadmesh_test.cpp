// One leg's road mesh, worked out without a device: the grid and its strips with their textures,
// the start and finish pictures, identical rebuilds, the border vertices neighbours share, trees
// and their groups, signs, and strips too long for one 16-bit index list.
#include "course/_course.h"
#include "course/scenery.h"
#include "coursebuild.h"
#include "foundation/globals.h"
#include "scenerystate.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Op {
    uint32_t code;
    std::vector<uint32_t> args;
};

std::vector<Op> parse(const RoadMesh& mesh)
{
    std::vector<Op> ops;
    const std::vector<uint32_t>& list = mesh.drawList;
    for (size_t at = 0; at < list.size();) {
        Op op{list[at++], {}};
        const size_t n = op.code == ROAD_TEXTURE ? 1 : op.code == ROAD_STRIP ? 4 : 0;
        for (size_t k = 0; k < n && at < list.size(); ++k) {
            op.args.push_back(list[at++]);
        }
        ops.push_back(op);
        if (op.code == ROAD_END) {
            EXPECT_EQ(at, list.size()) << "nothing follows the end";
            break;
        }
    }
    return ops;
}

// The texture slot of each strip, in draw order.
std::vector<uint32_t> stripSlots(const RoadMesh& mesh)
{
    std::vector<uint32_t> slots;
    uint32_t slot = ~0u;
    for (const Op& op : parse(mesh)) {
        if (op.code == ROAD_TEXTURE) {
            slot = op.args[0];
        } else if (op.code == ROAD_STRIP) {
            slots.push_back(slot);
        }
    }
    return slots;
}

// Every strip's indices name vertices of the mesh inside the draw's range, within 16 bits.
void expectStripsInRange(const RoadMesh& mesh)
{
    for (const Op& op : parse(mesh)) {
        if (op.code != ROAD_STRIP) {
            continue;
        }
        const uint32_t first = op.args[0], count = op.args[1], index = op.args[2], n = op.args[3];
        ASSERT_LE(count, 65536u);
        ASSERT_LE(size_t(first) + count, mesh.vertices.size());
        ASSERT_LE(size_t(index) + n, mesh.indices.size());
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_LT(mesh.indices[index + i], count);
        }
    }
}

// Position and brightness; texture coordinates are each leg's own (they differ by whole repeats).
bool sameVertex(const RoadVertex& a, const RoadVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.brightness == b.brightness;
}

class RoadMeshTest : public ::testing::Test {
protected:
    void loadScene(const std::string& text = coursetest::sceneText())
    {
        dir.write("Data/test/scene.txt", text);
        ASSERT_TRUE(course.LoadScene("test"));
    }

    testsupport::TempDir dir;
    coursetest::SceneryState state;
    _Course course;
    RoadMesh mesh;
};

} // namespace

TEST_F(RoadMeshTest, FiftyMetreStraightWithBothBands)
{
    course.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    course.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    leg->m_LeftBand = leg->m_RightBand = true;
    ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));

    EXPECT_EQ(mesh.rows, 10);
    EXPECT_EQ(mesh.divisions, 6);
    // The 60-vertex grid, then two copied rows of 6 for each of the road-side strips 2..4 on
    // either side; no tree stands without a tree table.
    EXPECT_EQ(mesh.vertices.size(), 60u + 6u * 12u);
    EXPECT_TRUE(mesh.trees.empty());
    EXPECT_EQ(stripSlots(mesh), (std::vector<uint32_t>{1, 2, 0, 3, 5, 7, 4, 6, 8}));
    expectStripsInRange(mesh);
    EXPECT_EQ(mesh.drawList.back(), uint32_t(ROAD_END));

    // The grid follows the cross-section across and the centre line along.
    for (int i = 0; i < 6; ++i) {
        for (int r = 0; r < 10; ++r) {
            const RoadVertex& v = mesh.At(r, i);
            EXPECT_NEAR(v.x, g_roadProfilePoints[r].offset, 1e-4f) << r << " " << i;
            EXPECT_NEAR(v.z, 20.0f + 10.0f * float(i), 1e-4f);
        }
    }
    // The road (rows 4 and 5) carries no noise; u runs -1, 0, 1, 2 across the edge and road rows,
    // v from frac(20 / 16) by 50 / 16 along the road.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(mesh.At(3 + k, 0).u, float(k - 1));
    }
    EXPECT_FLOAT_EQ(mesh.At(4, 0).y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.At(4, 0).v, 0.25f);
    EXPECT_FLOAT_EQ(mesh.At(4, 5).v, 0.25f + 50.0f / 16.0f);

    leg->BuildOutline();
    EXPECT_EQ(leg->m_Outline.size(), 4u);
}

TEST_F(RoadMeshTest, WithoutBandsOnlyTheRoadAndItsEdges)
{
    course.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    struct Case {
        bool left, right;
        int rows;
        std::vector<uint32_t> slots;
    };
    const Case cases[] = {{false, false, 4, {1, 2, 0}},
                          {true, false, 7, {1, 2, 0, 3, 5, 7}},
                          {false, true, 7, {1, 2, 0, 4, 6, 8}}};
    for (const Case& c : cases) {
        leg->m_LeftBand = c.left;
        leg->m_RightBand = c.right;
        ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
        EXPECT_EQ(mesh.rows, c.rows);
        EXPECT_EQ(stripSlots(mesh), c.slots);
        expectStripsInRange(mesh);
    }
}

TEST_F(RoadMeshTest, FinishBlockShowsItsPictureOnceOverItsFourMetres)
{
    g_metricUnits = true;
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    ASSERT_TRUE(course.AddFinish());
    CourseLeg* finish = course.FinishLeg();
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(finish->m_SegmentType, SEGMENT_FINISH);
    ASSERT_TRUE(finish->BuildRoadMesh(false, mesh));
    ASSERT_EQ(mesh.divisions, 2);

    const std::vector<uint32_t> slots = stripSlots(mesh);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[2], uint32_t(SLOT_FINISH));
    // The finish strip runs over copies of the road rows: u 0 and 1, v from 0.99 down to 0.
    const std::vector<Op> ops = parse(mesh);
    const Op* strip = nullptr;
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
        if (ops[i].code == ROAD_TEXTURE && ops[i].args[0] == SLOT_FINISH) {
            strip = &ops[i + 1];
        }
    }
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->args[1], 4u);
    const RoadVertex* v = &mesh.vertices[strip->args[0]];
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.99f);
    EXPECT_FLOAT_EQ(v[2].v, 0.0f);
    EXPECT_NEAR(v[2].z - v[0].z, 4.0f, 1e-4f);
}

// The course's last leg runs out level across the road and its verges, as wide as the rows between
// the outermost two: those stay where the leg puts them, so the ground beside the end meets them.
// The same leg with a leg after it shows what flattening changed and what it left alone.
TEST_F(RoadMeshTest, TheCourseEndIsLevelBetweenItsOutermostRows)
{
    _Course lastOne, followed;
    RoadMesh end, inside;
    for (_Course* c : {&lastOne, &followed}) {
        c->AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
        CourseLeg* leg = c->AppendLeg(STREIGHT, 50.0f, 0.02f, 0.0f);
        if (c == &followed) {
            c->AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
        }
        leg->m_LeftBand = leg->m_RightBand = true;
        ASSERT_TRUE(leg->BuildRoadMesh(false, c == &lastOne ? end : inside));
    }
    ASSERT_EQ(end.rows, 10);
    ASSERT_EQ(end.divisions, inside.divisions);
    const int last = end.divisions - 1;
    const float road = end.At(5, last).y; // the row right of the centre line
    EXPECT_EQ(road, inside.At(5, last).y);
    for (int i = 0; i < end.divisions; ++i) {
        for (int r = 0; r < 10; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", division " << i);
            if (i == last && r >= 1 && r <= 8) {
                EXPECT_EQ(end.At(r, i).y, road);
                EXPECT_FLOAT_EQ(end.At(r, i).brightness, 0.6f);
                EXPECT_EQ(end.At(r, i).x, inside.At(r, i).x);
                EXPECT_EQ(end.At(r, i).z, inside.At(r, i).z);
            } else {
                EXPECT_TRUE(sameVertex(end.At(r, i), inside.At(r, i)));
            }
        }
    }
    // The outermost rows keep heights of their own there, off the road's.
    EXPECT_NE(end.At(0, last).y, road);
    EXPECT_NE(end.At(9, last).y, road);
}

TEST_F(RoadMeshTest, RebuildingALegGivesIdenticalVertices)
{
    loadScene();
    g_metricUnits = true;
    coursetest::buildUTurns(course);
    course.BuildMeshes();
    int legs = 0;
    for (CourseLeg* leg = course.FirstLeg(); leg; leg = course.NextLeg(leg), ++legs) {
        SCOPED_TRACE(legs);
        // `mesh` still holds the leg before: building over it must leave nothing of that one.
        RoadMesh again;
        ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
        ASSERT_TRUE(leg->BuildRoadMesh(false, again));
        // Something drawn: a grid of the leg's rows and divisions, strips over it.
        ASSERT_GE(mesh.rows, 6);
        ASSERT_GE(mesh.divisions, 2);
        ASSERT_GE(mesh.vertices.size(), size_t(mesh.rows) * size_t(mesh.divisions));
        ASSERT_FALSE(mesh.indices.empty());
        ASSERT_GE(stripSlots(mesh).size(), size_t(mesh.rows - 1));
        // The grid starts on the leg's start line and ends on its end line.
        const RoadVertex& first = mesh.At(g_roadProfileCentre, 0);
        const RoadVertex& end = mesh.At(g_roadProfileCentre, mesh.divisions - 1);
        EXPECT_LT(std::hypot(first.x - leg->m_StartPoint.x, first.z - leg->m_StartPoint.z), 5.0f);
        EXPECT_LT(std::hypot(end.x - leg->m_EndPoint.x, end.z - leg->m_EndPoint.z), 5.0f);
        ASSERT_EQ(mesh.vertices.size(), again.vertices.size());
        EXPECT_EQ(std::memcmp(mesh.vertices.data(), again.vertices.data(), mesh.vertices.size() * sizeof(RoadVertex)), 0);
        EXPECT_EQ(mesh.indices, again.indices);
        EXPECT_EQ(mesh.drawList, again.drawList);
        ASSERT_EQ(mesh.trees.size(), again.trees.size());
        for (size_t t = 0; t < mesh.trees.size(); ++t) {
            EXPECT_EQ(mesh.trees[t].present, again.trees[t].present);
            EXPECT_EQ(mesh.trees[t].foot, again.trees[t].foot);
        }
    }
    EXPECT_GE(legs, 19);
}

TEST_F(RoadMeshTest, NeighbouringLegsShareTheirBorderVerticesExactly)
{
    loadScene();
    g_metricUnits = true;
    course.Tidy();
    // Climbs and falls, and a bend tight enough to lose its inside band (whose grid then has
    // fewer rows than the end row saved for its neighbour).
    const float grades[] = {0.04f, -0.03f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(course.AddLeg(i % 2 ? 1 : 0));
        course.SetLastLegGrade(grades[i]);
    }
    course.SetLastLegLength(25.0f);
    course.SetLastLegBend(60.0f);
    ASSERT_TRUE(course.AddLeg(0));
    course.BuildMeshes();
    ASSERT_FALSE(course.ListPrev(course.LastLeg())->m_RightBand);
    int shared = 0;
    for (CourseLeg* leg = course.FirstLeg(); leg && course.NextLeg(leg); leg = course.NextLeg(leg)) {
        CourseLeg* next = course.NextLeg(leg);
        ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
        const int lastDivision = mesh.divisions - 1;
        const int legFirst = g_roadProfileFirst;
        std::vector<RoadVertex> end(kRoadProfileRows);
        std::vector<bool> inUse(kRoadProfileRows, false);
        for (int r = 0; r < mesh.rows; ++r) {
            end[size_t(legFirst + r)] = mesh.At(r, lastDivision);
            inUse[size_t(legFirst + r)] = true;
        }
        RoadMesh after;
        ASSERT_TRUE(next->BuildRoadMesh(false, after));
        for (int r = 0; r < after.rows; ++r) {
            const int absRow = g_roadProfileFirst + r;
            if (inUse[size_t(absRow)]) {
                EXPECT_TRUE(sameVertex(end[size_t(absRow)], after.At(r, 0))) << "row " << absRow;
                ++shared;
            }
        }
    }
    EXPECT_GT(shared, 0);
}

TEST_F(RoadMeshTest, ALegWithoutAnEndRowBeforeItStartsFromItsOwnStart)
{
    CourseLeg* first = course.AppendLeg(STREIGHT, 30.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    ASSERT_FALSE(first->m_EndRow.saved);
    leg->m_LeftBand = leg->m_RightBand = true;
    ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
    for (int r = 0; r < mesh.rows; ++r) {
        EXPECT_NEAR(mesh.At(r, 0).z, 30.0f, 1e-4f) << "no vertex at the origin";
        EXPECT_NEAR(mesh.At(r, 0).x, g_roadProfilePoints[r].offset, 1e-4f);
    }
}

TEST_F(RoadMeshTest, TreesComeFromTheLegsGroupAndATakenDivisionLeavesAGap)
{
    loadScene();
    // 20 trees asked for on a 200 m leg of 20 divisions: draws on 19 divisions must meet.
    sceneryValues().treesPer100Min = sceneryValues().treesPer100Max = 10.0f;
    course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 200.0f, 0.0f, 0.0f);
    course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    leg->m_LeftBand = leg->m_RightBand = true;
    ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
    ASSERT_EQ(leg->m_TreeCount, 19);
    ASSERT_EQ(mesh.trees.size(), 19u) << "the count stays";
    const TreeGroup& group = course.TreeGroups()[size_t(leg->m_TreeGroup)];
    int present = 0;
    std::set<int> divisions;
    for (const TreePlacement& tree : mesh.trees) {
        if (!tree.present) {
            continue;
        }
        ++present;
        const int division = int(std::lround((tree.foot.z - 10.0f) / leg->m_DivisionLength));
        divisions.insert(division);
        EXPECT_TRUE(tree.slot == 14 || tree.slot == 16) << tree.slot;
        bool fromGroup = false;
        for (int i = group.first; i < group.first + group.count; ++i) {
            fromGroup |= course.TreeLines()[size_t(i)].slot == tree.slot;
        }
        EXPECT_TRUE(fromGroup);
        EXPECT_GT(tree.height, 0.0f);
        EXPECT_LE(tree.brightness, 1.0f);
        EXPECT_GE(std::fabs(tree.foot.x), 3.0f) << "trees stand off the road";
    }
    EXPECT_LT(present, 19);
    EXPECT_GT(present, 0);
    EXPECT_EQ(divisions.size(), size_t(present)) << "one tree per division";
    // Each tree's shadow is a quad of four vertices drawn with its kind's shadow picture.
    const std::vector<uint32_t> slots = stripSlots(mesh);
    EXPECT_EQ(mesh.vertices.size(), 200u + 6u * 2u * 20u + 4u * size_t(present));
    int shadows = 0;
    for (uint32_t slot : slots) {
        shadows += slot == 15 || slot == 17;
    }
    EXPECT_EQ(shadows, present);
    const std::vector<Op> ops = parse(mesh);
    int on = 0, off = 0;
    for (const Op& op : ops) {
        on += op.code == ROAD_BLEND_ON;
        off += op.code == ROAD_BLEND_OFF;
    }
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 1);
    expectStripsInRange(mesh);
}

TEST_F(RoadMeshTest, NoTreeWithoutGroupsInAnEmptyGroupOrOnALegWithSigns)
{
    sceneryValues().treesPer100Min = sceneryValues().treesPer100Max = 10.0f;
    struct Case {
        const char* name;
        std::string groups;
        bool sign;
    };
    const Case cases[] = {
        {"no group", "", false},
        {"an empty group", "1, 0\n", false},
        {"a leg with a sign", "0, 1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Course local;
        loadScene("4.0, 8.0, 0, 2, 0, 3, 0.2, 0.5, 0, 1, 0.3, 0.6\n3.0, 5.0, 0, 1, 0, 2, 0.2, 0.3, 0, 2, 0.2, 0.5\n" +
                  c.groups);
        local.LoadScene("test");
        local.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
        CourseLeg* leg = local.AppendLeg(STREIGHT, 200.0f, 0.0f, 0.0f);
        leg->m_LeftBand = leg->m_RightBand = true;
        if (c.sign) {
            ASSERT_TRUE(leg->AddSign(nullptr, 50.0f, nullptr, false));
        }
        ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
        EXPECT_GT(leg->m_TreeCount, 0);
        size_t present = 0;
        for (const TreePlacement& tree : mesh.trees) {
            present += tree.present;
        }
        EXPECT_EQ(present, 0u);
        EXPECT_EQ(mesh.vertices.size(), 200u + 6u * 2u * 20u);
    }
}

TEST_F(RoadMeshTest, SignsStandAtTheirDivisionBesideOrAcrossTheRoad)
{
    struct Case {
        const char* name;
        float bend;
        bool across;
        bool rightBand;
        float side; // metres right of the centre line
    };
    const Case cases[] = {
        {"banner across a straight", 0.0f, true, true, 0.0f},
        {"left of a left bend", -20.0f, false, true, -5.5f},
        {"right of a right bend", 20.0f, false, true, 5.5f},
        {"right of a right bend without the right band", 20.0f, false, false, 5.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Course local;
        local.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
        CourseLeg* leg = local.AppendLeg(c.bend == 0.0f ? STREIGHT : CURVE, 100.0f, 0.0f, c.bend);
        leg->m_LeftBand = true;
        leg->m_RightBand = c.rightBand;
        EXPECT_FALSE(leg->AddSign(nullptr, 9.0f, nullptr, c.across)) << "before the leg";
        EXPECT_FALSE(leg->AddSign(nullptr, 110.0f, nullptr, c.across)) << "at its end";
        ASSERT_TRUE(leg->AddSign(nullptr, 47.0f, nullptr, c.across));
        ASSERT_EQ(leg->m_Signs.size(), 1u);
        const CourseSign& sign = leg->m_Signs.front();
        EXPECT_EQ(sign.division, int((47.0f - 10.0f) / leg->m_DivisionLength));
        EXPECT_FLOAT_EQ(sign.distance, 10.0f + float(sign.division) * leg->m_DivisionLength);
        ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
        CoursePosition at;
        leg->PositionAt(nullptr, sign.distance, at);
        const platform::gfx::Vector3 where{sign.world(3, 0), sign.world(3, 1), sign.world(3, 2)};
        const platform::gfx::Vector3 expected = at.point + at.side * c.side;
        EXPECT_NEAR(where.x, expected.x, 0.05f);
        EXPECT_NEAR(where.z, expected.z, 0.05f);
        // Turned to the road's heading there.
        EXPECT_NEAR(std::atan2(sign.world(2, 0), sign.world(2, 2)), at.heading, 1e-4f);
    }
}

TEST_F(RoadMeshTest, ALegTooLongForOneIndexListIsDrawnInPieces)
{
    course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 100000.0f, 0.0f, 0.0f);
    leg->m_LeftBand = leg->m_RightBand = true;
    ASSERT_TRUE(leg->BuildRoadMesh(false, mesh));
    ASSERT_EQ(mesh.divisions, 10000);
    ASSERT_GT(mesh.vertices.size(), 65536u);
    expectStripsInRange(mesh);

    // The road's pieces together name both road rows at every division, once each but for the
    // divisions two pieces share.
    std::set<size_t> named;
    int pieces = 0;
    uint32_t slot = ~0u;
    for (const Op& op : parse(mesh)) {
        if (op.code == ROAD_TEXTURE) {
            slot = op.args[0];
        } else if (op.code == ROAD_STRIP && slot == SLOT_ROAD) {
            ++pieces;
            for (uint32_t i = 0; i < op.args[3]; ++i) {
                named.insert(size_t(op.args[0]) + mesh.indices[op.args[2] + i]);
            }
        }
    }
    EXPECT_GT(pieces, 1);
    std::set<size_t> expected;
    for (int i = 0; i < mesh.divisions; ++i) {
        expected.insert(size_t(mesh.GridIndex(4, i)));
        expected.insert(size_t(mesh.GridIndex(5, i)));
    }
    EXPECT_EQ(named, expected);
    // The course's scratch area grows with the longest leg built (here without a device to take
    // the mesh, so the build fails after working it out).
    EXPECT_FALSE(leg->BuildRoad(false));
    EXPECT_FALSE(leg->HasRoadMesh());
    EXPECT_GE(course.RoadScratch().vertices.size(), mesh.vertices.size());
}
