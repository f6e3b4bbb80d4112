// Terrain patches: the ground of one cell minus the road, cut by the tessellator from the cell's
// border and the runs of road edge (or from outlines), with texture coordinates that continue
// across cells, vertex buffers held only while drawn, and the limits that keep the 16-bit
// indices sound.

#include "scenetest.h"

#include "scene/terrainpatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using platform::gfx::Vector3;

namespace {

class FakeCourse : public TerrainCourse {
public:
    float tileU = 20.0f;
    float tileV = 20.0f;
    int progress = 0;
    float TerrainTileU() const override { return tileU; }
    float TerrainTileV() const override { return tileV; }
    void ShowBuildProgress(int steps) override { progress += steps; }
};

struct P {
    float x, z;
};

// Twice the signed area of a polygon in the (x, z) plane.
double shoelace(const std::vector<P>& polygon)
{
    double sum = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const P &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
        sum += double(a.x) * b.z - double(b.x) * a.z;
    }
    return sum;
}

bool inside(const std::vector<P>& polygon, float x, float z)
{
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const P &a = polygon[i], &b = polygon[j];
        if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x) {
            in = !in;
        }
    }
    return in;
}

// Twice the signed area of triangle t in the (x, z) plane.
double triangleArea(const TerrainPatch& patch, size_t t)
{
    const auto& idx = patch.GetIndices();
    const SceneVertex &a = patch.GetVertex(idx[3 * t]), &b = patch.GetVertex(idx[3 * t + 1]),
                      &c = patch.GetVertex(idx[3 * t + 2]);
    return (double(b.x) - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (double(b.z) - a.z);
}

double groundArea(const TerrainPatch& patch)
{
    double sum = 0;
    for (size_t t = 0; t < patch.GetIndices().size() / 3; ++t) {
        sum += std::fabs(triangleArea(patch, t)) / 2;
    }
    return sum;
}

// Every index names a vertex and the indices come in threes.
void expectSound(const TerrainPatch& patch)
{
    EXPECT_EQ(patch.GetIndices().size() % 3, 0u);
    for (uint16_t i : patch.GetIndices()) {
        ASSERT_LT(int(i), patch.VertexCount());
    }
}

class Terrain : public scenetest::SceneTest {
protected:
    void TearDown() override
    {
        TerrainPatch::DeleteAll(scene);
        SceneTest::TearDown();
    }

    TerrainPatch* make(float x0, float z0, float x1, float z1)
    {
        return new TerrainPatch(scene, &course, {x0, 0, z0}, {x1, 0, z1});
    }

    // A straight road along z through the cell 0..100: its left edge up at x = 40 and its right
    // edge down at x = 60, as the course's boundary walk hands them over, at height `h`.
    void straightRoad(TerrainPatch& patch, float h = 0.0f)
    {
        patch.BeginBorder();
        patch.BeginRun({40, h, 0}, 0, true);
        patch.AddRunVertex({40, h, 50});
        patch.EndRun({40, h, 100}, 2, true);
        patch.BeginRun({60, h, 100}, 2, false);
        patch.AddRunVertex({60, h, 50});
        patch.EndRun({60, h, 0}, 0, false);
        ASSERT_TRUE(patch.Triangulate());
    }

    FakeCourse course;
};

} // namespace

// --- the ground of a cell ------------------------------------------------------------------------

TEST_F(Terrain, ACellNoRoadCrossesIsTwoTrianglesOfItsCornersAtHeightZero)
{
    TerrainPatch* patch = make(0, 0, 100, 50);
    patch->BeginBorder();
    ASSERT_TRUE(patch->Triangulate());
    ASSERT_EQ(patch->VertexCount(), 4);
    ASSERT_EQ(patch->GetIndices().size(), 6u);
    expectSound(*patch);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(patch->GetVertex(i).y, 0.0f);
        EXPECT_EQ(patch->GetVertex(i).colour, 0xFFFFFFFFu) << "full light";
    }
    EXPECT_DOUBLE_EQ(groundArea(*patch), 5000.0);
    // Whatever way the outline runs, the triangles wind counter-clockwise in (x, z): front faces
    // for the scene's camera, which mirrors x, looking down.
    EXPECT_GT(triangleArea(*patch, 0), 0.0);
    EXPECT_GT(triangleArea(*patch, 1), 0.0);
    EXPECT_EQ(patch->GetErrors(), 0);
    EXPECT_EQ(patch->GetCentre(), (Vector3{50, 0, 25}));
    EXPECT_FLOAT_EQ(patch->GetSize(), std::sqrt(100.0f * 100.0f + 50.0f * 50.0f));
}

TEST_F(Terrain, ARoadThroughTheCellLeavesItsHoleAndTheCornersTakeTheNearestHeight)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    straightRoad(*patch, 5.0f);
    expectSound(*patch);
    EXPECT_EQ(patch->GetErrors(), 0);
    EXPECT_DOUBLE_EQ(groundArea(*patch), 10000.0 - 20 * 100);
    for (size_t t = 0; t < patch->GetIndices().size() / 3; ++t) {
        const auto& idx = patch->GetIndices();
        const float cx = (patch->GetVertex(idx[3 * t]).x + patch->GetVertex(idx[3 * t + 1]).x +
                          patch->GetVertex(idx[3 * t + 2]).x) / 3;
        EXPECT_FALSE(cx > 40 && cx < 60) << "triangle " << t << " lies on the road";
        EXPECT_GT(triangleArea(*patch, t), 0.0) << "one winding for every triangle";
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(patch->GetVertex(i).y, 5.0f) << "corner " << i;
    }
}

TEST_F(Terrain, ARunEndingOnACornerTracesOnlyItsOwnVertices)
{
    // A road running to the right, its lower edge ending exactly in the cell's corner (0, 0):
    // the run's vertices are not numbered next to that corner's, and the ground must still be
    // the cell minus the road.
    TerrainPatch* patch = make(0, 0, 100, 100);
    patch->BeginBorder();
    patch->BeginRun({0, 0, 20}, 3, true);
    patch->AddRunVertex({50, 0, 40});
    patch->EndRun({100, 0, 60}, 1, true);
    patch->BeginRun({100, 0, 40}, 1, false);
    patch->AddRunVertex({50, 0, 20});
    patch->EndRun({0, 0, 0}, 3, false); // side 3 ends in that corner
    ASSERT_TRUE(patch->Triangulate());
    EXPECT_EQ(patch->GetErrors(), 0);
    expectSound(*patch);
    const std::vector<P> road = {{0, 20}, {50, 40}, {100, 60}, {100, 40}, {50, 20}, {0, 0}};
    EXPECT_NEAR(groundArea(*patch), 10000.0 - std::fabs(shoelace(road)) / 2, 1e-3);
    for (size_t t = 0; t < patch->GetIndices().size() / 3; ++t) {
        const auto& idx = patch->GetIndices();
        float cx = 0, cz = 0;
        for (int c = 0; c < 3; ++c) {
            cx += patch->GetVertex(idx[3 * t + c]).x / 3;
            cz += patch->GetVertex(idx[3 * t + c]).z / 3;
        }
        EXPECT_FALSE(inside(road, cx, cz)) << "triangle " << t;
    }
}

TEST_F(Terrain, BorderPointsOnAnExistingNodeOrRepeatedMakeNoNewVertex)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    patch->BeginBorder();
    patch->BeginRun({0, 0, 0}, 0, true); // on the corner node of side 0
    EXPECT_EQ(patch->VertexCount(), 4);
    EXPECT_EQ(patch->AddRunVertex({30, 1, 30}), 4);
    EXPECT_EQ(patch->AddRunVertex({30, 1, 30}), 4) << "the same point again";
    EXPECT_EQ(patch->AddRunVertex({30, 1, 30.5f}), 5);
    patch->EndRun({60, 0, 100}, 2, true);
    EXPECT_EQ(patch->VertexCount(), 7);
    EXPECT_EQ(patch->GetErrors(), 0);
}

TEST_F(Terrain, BorderFaultsAreCountedAsErrors)
{
    struct Case {
        const char* what;
        void (*build)(TerrainPatch&);
        int errors;
    } cases[] = {
        {"a run vertex without an open run", [](TerrainPatch& p) { EXPECT_EQ(p.AddRunVertex({1, 0, 1}), 0); }, 1},
        {"a run begun twice",
         [](TerrainPatch& p) {
             p.BeginRun({10, 0, 0}, 0, true);
             p.BeginRun({20, 0, 0}, 0, true);
         },
         1},
        {"a point outside its side", [](TerrainPatch& p) { p.BeginRun({150, 0, 0}, 0, true); }, 1},
        {"a point before its side's first node", [](TerrainPatch& p) { p.BeginRun({50, 0, -10}, 1, true); }, 1},
        {"no such side", [](TerrainPatch& p) { p.BeginRun({50, 0, 0}, 4, true); }, 1},
        {"a run ending on another run's end",
         [](TerrainPatch& p) {
             p.BeginRun({10, 0, 0}, 0, true);
             p.EndRun({10, 0, 100}, 2, true);
             p.BeginRun({20, 0, 100}, 2, true);
             p.EndRun({10, 0, 100}, 2, true);
         },
         1},
        {"an end without a run", [](TerrainPatch& p) { p.EndRun({10, 0, 100}, 2, true); }, 1},
        {"a corner reached a hair past its side's end",
         [](TerrainPatch& p) {
             p.BeginRun({100.0004f, 0, 0}, 0, true);
             p.EndRun({0, 0, 50}, 3, true);
         },
         0},
    };
    for (const Case& c : cases) {
        TerrainPatch* patch = make(0, 0, 100, 100);
        patch->BeginBorder();
        c.build(*patch);
        EXPECT_EQ(patch->GetErrors(), c.errors) << c.what;
        patch->Triangulate();
        expectSound(*patch);
        delete patch;
    }
}

TEST_F(Terrain, OutlineModeCutsRoadOutlinesAsHolesAndCombinesCrossings)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    ASSERT_TRUE(patch->BeginPolygon());
    patch->AddCellOutline();
    // Two overlapping road outlines at heights 2 and 6: where their edges cross, new vertices
    // take the weighted height.
    for (const auto& box : {std::vector<TerrainPoint>{{20, 2, 20}, {60, 2, 20}, {60, 2, 60}, {20, 2, 60}},
                            std::vector<TerrainPoint>{{40, 6, 40}, {80, 6, 40}, {80, 6, 80}, {40, 6, 80}}}) {
        patch->BeginContour();
        for (const TerrainPoint& p : box) {
            patch->TessVertex(p);
        }
        patch->EndContour();
    }
    EXPECT_TRUE(patch->EndPolygon());
    expectSound(*patch);
    // Odd winding: the overlap of the two outlines is ground again.
    EXPECT_NEAR(groundArea(*patch), 10000.0 - 1600 - 1600 + 2 * 400, 1e-3);
    ASSERT_EQ(patch->VertexCount(), 14) << "4 corners, 8 outline points, 2 crossings";
    for (int i = 12; i < 14; ++i) {
        EXPECT_FLOAT_EQ(patch->GetVertex(i).y, 4.0f) << "halfway between 2 and 6";
    }
}

TEST_F(Terrain, WhicheverWayAnOutlineRunsTheGroundFacesUp)
{
    for (bool reversed : {false, true}) {
        TerrainPatch* patch = make(0, 0, 100, 100);
        ASSERT_TRUE(patch->BeginPolygon());
        std::vector<TerrainPoint> ring = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
        if (reversed) {
            std::reverse(ring.begin(), ring.end());
        }
        patch->BeginContour();
        for (const TerrainPoint& p : ring) {
            patch->TessVertex(p);
        }
        patch->EndContour();
        EXPECT_TRUE(patch->EndPolygon());
        ASSERT_EQ(patch->GetIndices().size(), 6u);
        for (size_t t = 0; t < 2; ++t) {
            EXPECT_GT(triangleArea(*patch, t), 0.0) << (reversed ? "reversed" : "as given");
        }
        delete patch;
    }
}

TEST_F(Terrain, ANewBuildFinishesTheOneBefore)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    ASSERT_TRUE(patch->BeginPolygon());
    patch->AddCellOutline();
    patch->BeginBorder(); // the open polygon is cut first, then dropped for the border
    ASSERT_TRUE(patch->Triangulate());
    EXPECT_EQ(patch->GetIndices().size(), 6u);
    patch->BeginBorder();
    ASSERT_TRUE(patch->BeginPolygon()); // the pending border is triangulated, then dropped
    patch->AddCellOutline();
    EXPECT_TRUE(patch->EndPolygon());
    EXPECT_EQ(patch->VertexCount(), 4);
    EXPECT_EQ(patch->GetIndices().size(), 6u);
    EXPECT_GT(triangleArea(*patch, 0), 0.0) << "finalized once: the winding is reversed once";
    // A point handed over outside any polygon, and the end said twice: nothing is reversed again.
    patch->TessVertex({50, 2, 50, 0.5f});
    EXPECT_TRUE(patch->EndPolygon());
    EXPECT_EQ(patch->VertexCount(), 5);
    EXPECT_EQ(patch->GetVertex(4).colour, 0xFF808080u);
    EXPECT_GT(triangleArea(*patch, 0), 0.0);
}

// --- limits ---------------------------------------------------------------------------------------

TEST_F(Terrain, MorePointsThanSixteenBitIndicesReachAreRefusedNotWrapped)
{
    TerrainPatch* patch = make(0, 0, 1000, 1000);
    patch->BeginBorder();
    patch->BeginRun({400, 0, 0}, 0, true);
    const int points = TerrainPatch::kMaxVertices + 100;
    for (int i = 1; i <= points; ++i) {
        patch->AddRunVertex({400.0f + 100.0f * std::sin(float(i) * 0.001f), 0, float(i) * 999.0f / float(points + 1)});
    }
    patch->EndRun({400, 0, 1000}, 2, true);
    EXPECT_EQ(patch->VertexCount(), TerrainPatch::kMaxVertices);
    EXPECT_GE(patch->GetErrors(), 100);
    patch->Triangulate();
    expectSound(*patch);
}

TEST_F(Terrain, ATileOfZeroOrLessKeepsTheDefault)
{
    struct Case {
        float tile;
        float used;
    } cases[] = {{7.0f, 7.0f}, {0.0f, 20.0f}, {-5.0f, 20.0f}, {NAN, 20.0f}, {INFINITY, 20.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        course.tileU = c.tile;
        course.tileV = c.tile;
        TerrainPatch patch(scene, &course, {0, 0, 0}, {40, 0, 40});
        EXPECT_EQ(patch.GetTileU(), c.used) << c.tile;
        EXPECT_EQ(patch.GetTileV(), c.used) << c.tile;
        patch.BeginBorder();
        patch.Triangulate();
        for (const SceneVertex& v : patch.GetVertices()) {
            EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v)) << c.tile;
        }
    }
}

TEST_F(Terrain, TextureCoordinatesOfNeighboursDifferByWholeRepeatsAtTheirSharedEdge)
{
    struct Case {
        float tile;
        float x0, size; // two cells side by side in x and in z: x0..x0+size..x0+2 size
    } cases[] = {
        {20, 0, 100}, {20, -30, 100}, {7, -1000, 150}, {7, 12345.5f, 210}, {0.5f, -7.25f, 70}, {33.3f, 9000, 300},
    };
    for (const Case& c : cases) {
        course.tileU = course.tileV = c.tile;
        const float a = c.x0, b = c.x0 + c.size, e = c.x0 + 2 * c.size;
        TerrainPatch left(scene, &course, {a, 0, a}, {b, 0, b});
        TerrainPatch right(scene, &course, {b, 0, a}, {e, 0, b});
        TerrainPatch above(scene, &course, {a, 0, b}, {b, 0, e});
        for (TerrainPatch* p : {&left, &right, &above}) {
            p->BeginBorder();
            p->Triangulate();
        }
        auto wholeApart = [&](float s, float t) {
            return std::fabs(s - t - std::round(s - t)) < 1e-3f * std::max(1.0f, std::fabs(s));
        };
        // Vertices 1 and 2 of the left cell lie on x = b; vertices 0 and 3 of the right cell too.
        EXPECT_TRUE(wholeApart(left.GetVertex(1).u, right.GetVertex(0).u)) << c.tile << " at x " << b;
        EXPECT_TRUE(wholeApart(left.GetVertex(2).u, right.GetVertex(3).u)) << c.tile << " at x " << b;
        EXPECT_FLOAT_EQ(left.GetVertex(1).v, right.GetVertex(0).v);
        // Vertices 3 and 2 of the lower cell lie on z = b; vertices 0 and 1 of the upper one too.
        EXPECT_TRUE(wholeApart(left.GetVertex(3).v, above.GetVertex(0).v)) << c.tile << " at z " << b;
        EXPECT_TRUE(wholeApart(left.GetVertex(2).v, above.GetVertex(1).v)) << c.tile << " at z " << b;
        // Within a cell one repeat per tile.
        EXPECT_NEAR(left.GetVertex(1).u - left.GetVertex(0).u, c.size / c.tile, 1e-3f * c.size / c.tile);
    }
}

// --- buffers, lists and drawing ---------------------------------------------------------------------

TEST_F(Terrain, APatchDrawnInFrame100KeepsItsBufferThroughFrame110)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    TerrainPatch* other = make(100, 0, 200, 100);
    for (TerrainPatch* p : {patch, other}) {
        p->BeginBorder();
        p->Triangulate();
    }
    EXPECT_EQ(TerrainPatch::CountFree(scene), 2);
    scene.terrainFrame = 99;
    ASSERT_EQ(other->Draw(), 0);
    scene.terrainFrame = 100;
    ASSERT_EQ(patch->Draw(), 0);
    EXPECT_EQ(scene.residentPatches.first(), patch) << "most recently drawn first";
    EXPECT_EQ(TerrainPatch::CountFree(scene), 0);
    scene.terrainFrame = 110;
    TerrainPatch::EvictStale(scene);
    EXPECT_TRUE(patch->HasVertexBuffer());
    EXPECT_FALSE(other->HasVertexBuffer()) << "drawn in 99, 11 frames ago";
    EXPECT_EQ(scene.freePatches.first(), other);
    scene.terrainFrame = 111;
    TerrainPatch::EvictStale(scene);
    EXPECT_FALSE(patch->HasVertexBuffer());
    EXPECT_EQ(TerrainPatch::CountFree(scene), 2);
    EXPECT_TRUE(scene.residentPatches.isEmpty());
}

TEST_F(Terrain, TriangulateAllStepsTheProgressOncePerPatchWithoutABuffer)
{
    std::vector<TerrainPatch*> patches;
    for (int i = 0; i < 3; ++i) {
        patches.push_back(make(float(i) * 100, 0, float(i + 1) * 100, 100));
        patches.back()->BeginBorder();
    }
    TerrainPatch* drawn = make(300, 0, 400, 100);
    drawn->BeginBorder();
    drawn->Triangulate();
    ASSERT_EQ(drawn->Draw(), 0);
    TerrainPatch::TriangulateAll(scene);
    EXPECT_EQ(course.progress, 3);
    for (TerrainPatch* p : patches) {
        EXPECT_EQ(p->GetIndices().size(), 6u);
    }
    TerrainPatch::DeleteAll(scene);
    EXPECT_TRUE(scene.freePatches.isEmpty());
    EXPECT_TRUE(scene.residentPatches.isEmpty());
}

TEST_F(Terrain, NothingToDrawFails)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    EXPECT_EQ(patch->Draw(), platform::gfx::kFail);
    EXPECT_FALSE(patch->HasVertexBuffer());
    EXPECT_FALSE(patch->Triangulate()) << "no border";
}

TEST_F(Terrain, SettingAHeightGivesTheBufferBack)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    patch->BeginBorder();
    patch->Triangulate();
    ASSERT_EQ(patch->Draw(), 0);
    patch->SetHeight(2, 3.5f);
    EXPECT_EQ(patch->GetVertex(2).y, 3.5f);
    EXPECT_FALSE(patch->HasVertexBuffer());
    patch->SetHeight(9, 1.0f); // no such vertex: nothing
    EXPECT_EQ(patch->VertexCount(), 4);
}

TEST_F(Terrain, SeenFromAboveTheGroundShowsAroundTheRoadsHole)
{
    TerrainPatch* patch = make(0, 0, 100, 100);
    straightRoad(*patch);
    Camera camera;
    camera.SetNear(1.0f);
    camera.SetFar(1000.0f);
    const Vector3 up{0, 0, 1};
    camera.LookAt({50, 150, 50}, {50, 0, 50}, &up);
    camera.Apply(*device);
    clear(0xFF0000FF);
    // Default states: lighting off, culling counter-clockwise; no texture, so the vertex colour.
    ASSERT_EQ(patch->Draw(), 0);
    auto at = [&](float x, float z) {
        auto [px, py] = scenetest::screenPoint(camera, {x, 0, z});
        return pixel(px, py);
    };
    EXPECT_EQ(at(20, 50), 0xFFFFFFFFu) << "ground left of the road";
    EXPECT_EQ(at(80, 50), 0xFFFFFFFFu) << "ground right of the road";
    EXPECT_EQ(at(80, 5), 0xFFFFFFFFu);
    EXPECT_EQ(at(50, 50), 0xFF0000FFu) << "the road's hole";
    EXPECT_EQ(at(45, 95), 0xFF0000FFu);
    EXPECT_EQ(at(110, 50), 0xFF0000FFu) << "beyond the cell";
}
