// The mesh generator: the boundary's Delaunay triangles inside it, refinement that keeps the
// domain and interpolates heights and values, the limit of its tables, the recording of one
// triangle list, and its debug dumps.

#include "scene/meshgen.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A model that notes what is recorded into it.
struct Recorder {
    struct Recorded {
        float grey, u, v, x, y, z;
    };
    int begins = 0, ends = 0, kind = 0;
    float grey = 0, u = 0, v = 0;
    std::vector<Recorded> vertices;
    void Begin(int k)
    {
        ++begins;
        kind = k;
    }
    void End() { ++ends; }
    void Color(float r, float g, float b, float a)
    {
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        EXPECT_EQ(a, 1.0f);
        grey = r;
    }
    void TexCoord(float tu, float tv)
    {
        u = tu;
        v = tv;
    }
    void Vertex(float x, float y, float z) { vertices.push_back({grey, u, v, x, y, z}); }
};

// The area of a triangle, positive when its corners run clockwise seen from above (x right, z up).
double clockwiseArea(const Mesh& m, const std::array<int, 3>& t)
{
    const MeshPoint &a = m.points[size_t(t[0])], &b = m.points[size_t(t[1])], &c = m.points[size_t(t[2])];
    return -((double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x)) / 2;
}

double totalArea(const Mesh& m)
{
    double sum = 0;
    for (const auto& t : m.triangles) {
        EXPECT_GT(clockwiseArea(m, t), 0.0);
        sum += clockwiseArea(m, t);
    }
    return sum;
}

// Points whose height is 2x and value x / 10: the fields any interpolation must reproduce.
MeshPoint at(float x, float z)
{
    return {x, 2 * x, z, x / 10};
}

struct MeshTest : ::testing::Test {
    testsupport::TempDir dir;
    Mesh mesh;
};

} // namespace

TEST_F(MeshTest, ASquareIsTwoTrianglesRecordedAsOneList)
{
    const MeshPoint square[] = {at(0, 0), at(10, 0), at(10, 10), at(0, 10)};
    Recorder model;
    ASSERT_EQ(MeshGenerate(square, 4, 0, model, dir.path()), 2);
    EXPECT_EQ(model.begins, 1);
    EXPECT_EQ(model.ends, 1);
    EXPECT_EQ(model.kind, 6) << "a triangle list";
    ASSERT_EQ(model.vertices.size(), 6u);
    for (const Recorder::Recorded& v : model.vertices) {
        EXPECT_FLOAT_EQ(v.grey, v.x / 10);
        EXPECT_FLOAT_EQ(v.u, v.x / 64);
        EXPECT_FLOAT_EQ(v.v, v.z / 96);
        EXPECT_FLOAT_EQ(v.y, 2 * v.x);
    }

    ASSERT_EQ(buildMesh(square, 4, 0, mesh, dir.path()), 0);
    EXPECT_EQ(mesh.points.size(), 4u);
    EXPECT_DOUBLE_EQ(totalArea(mesh), 100.0);
    EXPECT_FALSE(mesh.failed);
}

TEST_F(MeshTest, TrianglesOutsideAConcaveBoundaryAreDropped)
{
    // An L: the square without its top-right quarter.
    const MeshPoint ell[] = {at(0, 0), at(10, 0), at(10, 5), at(5, 5), at(5, 10), at(0, 10)};
    ASSERT_EQ(buildMesh(ell, 6, 0, mesh, dir.path()), 0);
    EXPECT_DOUBLE_EQ(totalArea(mesh), 75.0);
    EXPECT_EQ(mesh.triangles.size(), 4u);

    // A point given twice is taken once.
    const MeshPoint twice[] = {at(0, 0), at(10, 0), at(10, 0), at(10, 10), at(0, 10)};
    ASSERT_EQ(buildMesh(twice, 5, 0, mesh, dir.path()), 0);
    EXPECT_EQ(mesh.points.size(), 4u);
}

TEST_F(MeshTest, RefinementAddsPointsInsideAndInterpolatesThem)
{
    const MeshPoint square[] = {at(0, 0), at(10, 0), at(10, 10), at(0, 10)};
    for (int extra : {2, 5, 40}) {
        SCOPED_TRACE(extra);
        ASSERT_EQ(buildMesh(square, 4, extra, mesh, dir.path()), 0);
        EXPECT_GT(mesh.points.size(), 4u);
        EXPECT_LE(mesh.points.size(), size_t(4 + 2 * extra)) << "at most twice the extra points";
        EXPECT_NEAR(totalArea(mesh), 100.0, 1e-6) << "the same square, finer";
        for (const MeshPoint& p : mesh.points) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.z >= 0 && p.z <= 10);
            EXPECT_NEAR(p.y, 2 * p.x, 1e-4);
            EXPECT_NEAR(p.value, p.x / 10, 1e-5);
        }
        // What the refinement aims at: every triangle within the square's area shared out, unless
        // it ran out of points to add.
        if (mesh.points.size() < size_t(4 + 2 * extra)) {
            for (const auto& t : mesh.triangles) {
                EXPECT_LE(clockwiseArea(mesh, t), 100.0 / (extra + 1) + 1e-9);
            }
        }
    }
}

TEST_F(MeshTest, AThinStripKeepsItsWholeArea)
{
    // Slivers along a long, thin strip have circles far larger than the strip itself.
    const MeshPoint strip[] = {at(0, 0), at(100, 0), at(100, 1), at(0, 1), at(-50, 0.5f)};
    for (int extra : {0, 3, 30}) {
        ASSERT_EQ(buildMesh(strip, 5, extra, mesh, dir.path()), 0);
        EXPECT_LE(mesh.points.size(), size_t(5 + 2 * extra));
        EXPECT_NEAR(totalArea(mesh), 125.0, 1e-4) << extra;
    }
}

TEST_F(MeshTest, MoreThanTheTablesHoldIsRefused)
{
    EXPECT_TRUE(meshFits(4, 9998));
    EXPECT_FALSE(meshFits(4, 9999)) << "4 + 2 x 9999 = 20002";
    EXPECT_TRUE(meshFits(20000, 0));
    EXPECT_FALSE(meshFits(20001, 0));
    EXPECT_FALSE(meshFits(3, -1));

    const MeshPoint square[] = {at(0, 0), at(10, 0), at(10, 10), at(0, 10)};
    Recorder model;
    EXPECT_EQ(MeshGenerate(square, 4, 9999, model, dir.path()), -1);
    EXPECT_EQ(model.begins, 0);
    EXPECT_EQ(buildMesh(square, 2, 0, mesh, dir.path()), -1) << "no area";
    EXPECT_FALSE(dir.exists("mesh.txt")) << "nothing written";
}

TEST_F(MeshTest, WritesItsDumpsIntoTheFolder)
{
    const MeshPoint square[] = {at(0, 0), at(10, 0), at(10, 10), at(0, 10)};
    ASSERT_EQ(buildMesh(square, 4, 0, mesh, dir.path()), 0);
    const std::string text = dir.read("mesh.txt");
    EXPECT_EQ(text.rfind("points 4\n0 0.000 0.000 0.000 0.000\n1 10.000 20.000 0.000 1.000\n", 0), 0u) << text;
    EXPECT_NE(text.find("triangles 2\n0 "), std::string::npos);
    const std::string dxf = dir.read("meshtest.dxf");
    EXPECT_EQ(dxf.rfind("0\nSECTION\n2\nENTITIES\n0\nLINE\n", 0), 0u);
    size_t lines = 0;
    for (size_t at = dxf.find("\nLINE\n"); at != std::string::npos; at = dxf.find("\nLINE\n", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 5u) << "four sides and a diagonal, each once";
    EXPECT_NE(dxf.find("0\nENDSEC\n0\nEOF\n"), std::string::npos);

    testing::internal::CaptureStderr();
    ASSERT_EQ(buildMesh(square, 4, 0, mesh, dir.file("no/such/folder")), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot save file mesh.txt !"), std::string::npos);
    EXPECT_NE(errors.find("DXF file cannot be opened for output ! "), std::string::npos);
}
