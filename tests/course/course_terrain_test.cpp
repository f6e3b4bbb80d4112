// The terrain around the road, built without a device: the wide bands each leg keeps, the patch
// size rule, the boundary walk through the grid, the ground patches covering the grid minus the
// road area, and heights that agree where patches meet.
#include "course/_course.h"
#include "coursebuild.h"
#include "foundation/globals.h"
#include "scene/scenecontext.h"
#include "scenerystate.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Vector3 = platform::gfx::Vector3;

// Ground-plane area of a patch's triangles.
double patchArea(const TerrainPatch& patch)
{
    double area = 0.0;
    const std::vector<uint16_t>& idx = patch.GetIndices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const SceneVertex& a = patch.GetVertex(idx[t]);
        const SceneVertex& b = patch.GetVertex(idx[t + 1]);
        const SceneVertex& c = patch.GetVertex(idx[t + 2]);
        area += std::fabs((double(b.x) - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (double(b.z) - a.z)) / 2.0;
    }
    return area;
}

class Terrain : public ::testing::Test {
protected:
    void SetUp() override { g_metricUnits = true; }

    // The patches of the grid, null for empty cells.
    std::vector<TerrainPatch*> patches()
    {
        std::vector<TerrainPatch*> all;
        for (int r = 0; r < course.GridRows(); ++r) {
            for (int c = 0; c < course.GridColumns(); ++c) {
                all.push_back(course.PatchAt(c, r));
            }
        }
        return all;
    }

    testsupport::TempDir dir;
    coursetest::SceneryState state;
    SceneContext scene;
    _Course course;
};

} // namespace

TEST_F(Terrain, ThePatchSizeKeepsTheGridNearFourThousandCells)
{
    // A course running east: the grid's width follows the length of the last leg.
    struct Case {
        float length;
        float size;
    };
    const Case cases[] = {{490.0f, 70.0f}, {4640.0f, 90.0f}, {4990.0f, 90.0f}, {99990.0f, 300.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        _Course local;
        local.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
        local.AppendLeg(CURVE, 15.70796f, 0.0f, 90.0f);
        local.AppendLeg(STREIGHT, c.length, 0.0f, 0.0f);
        local.BuildMeshes();
        EXPECT_EQ(local.PatchSize(), c.size);
        // The rule itself: 1 + W / size cells across, squared, within 4096, and not so with a
        // size 20 m smaller (unless that is below 70 m); at most 300 m.
        local.BuildTerrainGrid(100.0f);
        const float width = local.GridMax().x - local.GridMin().x;
        auto cells = [&](float size) {
            const int across = int(1.0f + width / size);
            return across * across;
        };
        if (c.size < 300.0f) {
            EXPECT_LE(cells(c.size), 4096);
        }
        if (c.size > 70.0f) {
            EXPECT_GT(cells(c.size - 20.0f), 4096);
        }
    }
}

TEST_F(Terrain, AHairpinLosesItsInsideBandAndTheLegsBesideItKeepTheFirstPatternThatSeparatesThem)
{
    // North 300 m at x = 0, a right U-turn of radius 20 m, south 300 m at x = 40: the two
    // straights' wide bands (32 m each) would cover the 40 m between them.
    CourseLeg* north = course.AppendLeg(STREIGHT, 300.0f, 0.0f, 0.0f);
    CourseLeg* hairpin = course.AppendLeg(CURVE, 20.0f * 3.1415927f, 0.0f, 180.0f);
    CourseLeg* south = course.AppendLeg(STREIGHT, 300.0f, 0.0f, 0.0f);
    ASSERT_NEAR(hairpin->m_Radius, -20.0f, 1e-3f);
    ASSERT_NEAR(south->m_StartPoint.x, 40.0f, 1e-3f);
    course.BuildMeshes();

    EXPECT_TRUE(hairpin->m_LeftBand) << "the outside of the bend";
    EXPECT_FALSE(hairpin->m_RightBand) << "the inside, tighter than the band";
    // Patterns for all four bands on: the later leg's left off does not separate them, its right
    // off (the side facing the first leg) does.
    EXPECT_TRUE(north->m_LeftBand);
    EXPECT_TRUE(north->m_RightBand);
    EXPECT_TRUE(south->m_LeftBand);
    EXPECT_FALSE(south->m_RightBand);
    EXPECT_FALSE(CourseLeg::Overlaps(south, north));
}

TEST_F(Terrain, TheGroundCoversTheGridButTheRoadArea)
{
    course.AttachScene(scene, nullptr);
    course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    course.AppendLeg(STREIGHT, 700.0f, 0.02f, 0.0f);
    course.AppendLeg(STREIGHT, 500.0f, -0.03f, 0.0f);
    course.BuildMeshes();
    ASSERT_FALSE(course.TerrainIsOnePatch());

    // The ground reaches 500 m beyond the road in steps of a cell across and along (the far
    // corners of the grid stay empty, to the horizon's own ground). No patch counted an error,
    // and together they cover their cells less the road area: 1210 m of road 2 x 27.99 m wide.
    const float cell = course.PatchSize();
    const int reach = int(500.0f / cell) + 1;
    int filled = 0;
    double area = 0.0;
    for (int r = 0; r < course.GridRows(); ++r) {
        for (int c = 0; c < course.GridColumns(); ++c) {
            TerrainPatch* patch = course.PatchAt(c, r);
            const float x = course.GridMin().x + (float(c) + 0.5f) * cell;
            const float z = course.GridMin().z + (float(r) + 0.5f) * cell;
            const float beside = std::max(std::fabs(x) - 28.0f, 0.0f);
            const float beyond = std::max({-z, z - 1210.0f, 0.0f});
            if (beside + beyond < float(reach - 1) * cell) {
                EXPECT_NE(patch, nullptr) << c << ", " << r;
            }
            if (patch) {
                ++filled;
                EXPECT_EQ(patch->GetErrors(), 0);
                area += patchArea(*patch);
            }
        }
    }
    const double road = 1210.0 * 2.0 * 27.99;
    EXPECT_NEAR(area, double(filled) * cell * cell - road, road * 0.002);

    // No ground on the road: every triangle lies beside it or beyond its ends.
    for (TerrainPatch* patch : patches()) {
        if (!patch) {
            continue;
        }
        const std::vector<uint16_t>& idx = patch->GetIndices();
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
            const SceneVertex& a = patch->GetVertex(idx[t]);
            const SceneVertex& b = patch->GetVertex(idx[t + 1]);
            const SceneVertex& c = patch->GetVertex(idx[t + 2]);
            const float x = (a.x + b.x + c.x) / 3.0f, z = (a.z + b.z + c.z) / 3.0f;
            EXPECT_FALSE(std::fabs(x) < 27.9f && z > 0.1f && z < 1209.9f) << x << ", " << z;
        }
    }

    // Where patches meet at a grid corner their corners agree in height; near the road they take
    // the road's heights up (the course climbs 14 m).
    float highest = -1e9f;
    for (int r = 0; r + 1 < course.GridRows(); ++r) {
        for (int c = 0; c + 1 < course.GridColumns(); ++c) {
            if (!course.PatchAt(c, r) || !course.PatchAt(c + 1, r) || !course.PatchAt(c, r + 1) ||
                !course.PatchAt(c + 1, r + 1)) {
                continue;
            }
            const float y = course.PatchAt(c, r)->GetVertex(2).y;
            EXPECT_EQ(course.PatchAt(c + 1, r)->GetVertex(3).y, y);
            EXPECT_EQ(course.PatchAt(c, r + 1)->GetVertex(1).y, y);
            EXPECT_EQ(course.PatchAt(c + 1, r + 1)->GetVertex(0).y, y);
            highest = std::max(highest, y);
        }
    }
    EXPECT_GT(highest, 5.0f);

    // The heights spread outward from the road: three cells beside its highest point the ground
    // is still most of the way up.
    int c, r;
    course.CellOf(0.0f, 710.0f, &c, &r);
    for (int side : {-3, 3}) {
        TerrainPatch* beside = course.PatchAt(c + side, r);
        ASSERT_NE(beside, nullptr);
        ASSERT_EQ(beside->VertexCount(), 4) << "a plain cell";
        for (int k = 0; k < 4; ++k) {
            EXPECT_GT(beside->GetVertex(k).y, 7.0f) << side << " " << k;
        }
    }
}

TEST_F(Terrain, AClosedLoopHasAnInnerAndAnOuterEdge)
{
    course.AttachScene(scene, nullptr);
    coursetest::buildUTurns(course);
    ASSERT_TRUE(course.CloseLoop(true, false));
    course.BuildMeshes();
    ASSERT_FALSE(course.TerrainIsOnePatch());
    double area = 0.0, cells = 0.0;
    for (TerrainPatch* patch : patches()) {
        if (patch) {
            EXPECT_EQ(patch->GetErrors(), 0);
            area += patchArea(*patch);
            cells += double(course.PatchSize()) * double(course.PatchSize());
        }
    }
    // The patches' cells less the road area: the loop's length times at most 2 x 28 m.
    EXPECT_LT(area, cells);
    EXPECT_GT(area, cells - double(course.GetLength()) * 56.0);
    // The middle of the loop is ground.
    CoursePosition start, half;
    course.PositionAt(0.0f, 20, start);
    course.PositionAt(course.GetLength() / 2.0f, 20, half);
    const Vector3 middle = (start.point + half.point) * 0.5f;
    int c, r;
    course.CellOf(middle.x, middle.z, &c, &r);
    EXPECT_GT(patchArea(*course.PatchAt(c, r)), 0.0);
}

TEST_F(Terrain, TheWalkCutsARingIntoTheCellsItCrosses)
{
    course.AttachScene(scene, nullptr);
    // No legs: a grid of 10 x 10 cells of 100 m from -500 to 500.
    course.SetTerrainExtents(100.0f, 500.0f);
    ASSERT_EQ(course.GridColumns(), 10);
    ASSERT_FLOAT_EQ(course.GridMin().x, -500.0f);
    // A square from -350 to 150, counter-clockwise seen with x right and z up, a point every
    // 50 m: its inside is on its left, where the ground goes.
    std::vector<TerrainPoint> ring;
    const float lo = -350.0f, hi = 150.0f;
    for (float x = lo; x < hi; x += 50.0f) ring.push_back({x, 1.0f, lo, 1.0f});
    for (float z = lo; z < hi; z += 50.0f) ring.push_back({hi, 1.0f, z, 1.0f});
    for (float x = hi; x > lo; x -= 50.0f) ring.push_back({x, 1.0f, hi, 1.0f});
    for (float z = hi; z > lo; z -= 50.0f) ring.push_back({lo, 1.0f, z, 1.0f});
    course.BeginProgress(int(ring.size()), 1.0f);
    course.WalkBoundary(ring, 1, true);
    EXPECT_NEAR(course.ProgressFraction(), 1.0, 1e-9) << "one step per point";
    TerrainPatch::TriangulateAll(scene);

    // The cells the square's sides run through (columns and rows 1..6, the border of that block)
    // and no others; together they hold the square's inside less the 4 x 4 cells within it.
    int cells = 0;
    double area = 0.0;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            TerrainPatch* patch = course.PatchAt(c, r);
            const bool border = c >= 1 && c <= 6 && r >= 1 && r <= 6 && (c == 1 || c == 6 || r == 1 || r == 6);
            EXPECT_EQ(patch != nullptr, border) << c << ", " << r;
            if (patch) {
                ++cells;
                EXPECT_EQ(patch->GetErrors(), 0) << c << ", " << r;
                area += patchArea(*patch);
            }
        }
    }
    EXPECT_EQ(cells, 20);
    EXPECT_NEAR(area, 500.0 * 500.0 - 16 * 100.0 * 100.0, 1.0);
}

// Rings no road makes: the walk ends on each, from every starting point, and makes patches only
// in the cells the ring touches (a point on a cell's side belongs to the cell beyond it), on the
// grid (points beyond it are walked along its edge), and for points that are not numbers no more
// than a walk's bound: a cell per crossing, at most the grid's columns and rows per segment.
TEST_F(Terrain, TheWalkEndsOnDegenerateRings)
{
    course.AttachScene(scene, nullptr);
    course.SetTerrainExtents(100.0f, 500.0f); // 10 x 10 cells of 100 m from -500 to 500
    ASSERT_EQ(course.GridColumns(), 10);
    ASSERT_EQ(course.GridRows(), 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Cells = std::set<std::pair<int, int>>; // column, row
    struct Case {
        const char* name;
        std::vector<TerrainPoint> ring;
        Cells exactly;           // the cells with patches, when known to the cell
        int c0, r0, c1, r1;      // otherwise the box they lie in
        bool edgeOnly;           // only cells on the grid's edge
    };
    const Case cases[] = {
        {"one point over and over", std::vector<TerrainPoint>(50, TerrainPoint{10.0f, 0.0f, 10.0f, 1.0f}), {{5, 5}},
         0, 0, 9, 9, false},
        {"along the cells' sides and through their corners",
         {{-200, 0, -200, 1}, {200, 0, -200, 1}, {200, 0, 200, 1}, {-200, 0, -200, 1}, {-200, 0, 200, 1}},
         {}, 2, 2, 7, 7, false},
        {"back and forth across one side", {{-10, 0, 0, 1}, {10, 0, 0, 1}, {-10, 0, 0, 1}, {10, 0, 0, 1}},
         {{4, 5}, {5, 5}}, 0, 0, 9, 9, false},
        {"beyond the grid", {{-5000, 0, -5000, 1}, {5000, 0, -5000, 1}, {5000, 0, 5000, 1}, {0, 0, 9000, 1}}, {},
         0, 0, 9, 9, true},
        {"not numbers", {{nan, 0, nan, 1}, {inf, 0, -inf, 1}, {0, 0, 0, 1}, {-inf, nan, inf, 1}}, {}, 0, 0, 9, 9,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        course.BeginProgress(int(c.ring.size()), 1.0f);
        for (size_t start = 0; start < c.ring.size(); ++start) {
            course.FreeTerrain();
            course.WalkBoundary(c.ring, start, false);
            TerrainPatch::TriangulateAll(scene);
            Cells made;
            for (int r = 0; r < 10; ++r) {
                for (int col = 0; col < 10; ++col) {
                    if (course.PatchAt(col, r)) {
                        made.insert({col, r});
                    }
                }
            }
            ASSERT_FALSE(made.empty()) << "from " << start;
            ASSERT_LE(made.size(), c.ring.size() * (10 + 10 + 2)) << "from " << start;
            if (!c.exactly.empty()) {
                EXPECT_EQ(made, c.exactly) << "from " << start;
            }
            for (const auto& [col, r] : made) {
                EXPECT_TRUE(col >= c.c0 && col <= c.c1 && r >= c.r0 && r <= c.r1) << col << ", " << r;
                if (c.edgeOnly) {
                    EXPECT_TRUE(col == 0 || col == 9 || r == 0 || r == 9) << col << ", " << r;
                }
            }
        }
    }
}
