#pragma once
// A 2-D triangle mesh generator (the program does not use it). The points given, a boundary in
// order, are triangulated in the x-z plane (Delaunay, by point-in-triangle and circumcircle tests)
// and the triangles outside the boundary dropped; then the mesh is refined by inserting the
// centre of every triangle larger than the boundary's area shared out among the extra points,
// pass after pass, until a pass adds nothing, the points reach 19,999, twice the extra points
// were added or a table is full. An inserted point takes its height and value from the corners
// of the triangle it falls in.
//
// It works in tables of fixed size (40,000 triangles, 60,000 edges, 20,000 points, 10,000
// boundary records), so it refuses more than 20,000 points in all: count + 2 x extra.
//
// Each run writes its debug dumps into a folder (the start folder unless told otherwise):
// "mesh.txt", the points and the triangles, and "meshtest.dxf", the edges as DXF LINE entities;
// a dump that cannot be written is reported on standard error.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

struct MeshPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float value = 0.0f; // 0..1: the vertex's grey
};

struct Mesh {
    std::vector<MeshPoint> points;
    // Corners clockwise seen from above (+y), x to the right and z up.
    std::vector<std::array<int, 3>> triangles;
    bool failed = false; // a table was full: the refinement stopped early
};

inline constexpr int kMeshMaxPoints = 20000;
inline constexpr int kMeshMaxTriangles = 40000;
inline constexpr int kMeshMaxEdges = 60000;
inline constexpr int kMeshMaxBoundary = 10000;
inline constexpr int kMeshPointLimit = 19999; // the refinement stops here

// Whether count points with `extra` extra points fit the tables.
inline bool meshFits(int count, int extra)
{
    return count >= 0 && extra >= 0 && int64_t(count) + 2 * int64_t(extra) <= kMeshMaxPoints;
}

// Builds the mesh; -1 (and nothing written) when the points do not fit or are fewer than three,
// else 0.
int buildMesh(const MeshPoint* points, int count, int extra, Mesh& out, const std::string& dumpFolder = ".");

// The generator as the system has it: builds the mesh and records it into a model with the
// recording interface (Begin, Color, TexCoord, Vertex, End) as one triangle list: per vertex a
// grey of the point's value, texture coordinates (x / 64, z / 96) and the position. -1 as
// buildMesh, else the number of triangles recorded.
template <class Model>
int MeshGenerate(const MeshPoint* points, int count, int extra, Model& target, const std::string& dumpFolder = ".")
{
    Mesh mesh;
    if (buildMesh(points, count, extra, mesh, dumpFolder) < 0) {
        return -1;
    }
    constexpr int kTriangleList = 6;
    target.Begin(kTriangleList);
    for (const std::array<int, 3>& t : mesh.triangles) {
        for (int corner : t) {
            const MeshPoint& p = mesh.points[size_t(corner)];
            const float grey = std::clamp(p.value, 0.0f, 1.0f);
            target.Color(grey, grey, grey, 1.0f);
            target.TexCoord(p.x / 64.0f, p.z / 96.0f);
            target.Vertex(p.x, p.y, p.z);
        }
    }
    target.End();
    return int(mesh.triangles.size());
}
