// Cutting the ground of a 20 km course into terrain patches: the course is built with the
// editor's operations (a staircase of straights and quarter turns with changing grades), its road
// area's outer edge is walked through the terrain grid cell by cell, handing every cell it
// crosses its runs of road edge, every such patch is triangulated, and the cells the road does
// not reach get the plain ground of their square. No device is needed: patches make their
// vertex buffers only when drawn.

#include "course/_course.h"
#include "foundation/globals.h"
#include "scene/scenecontext.h"
#include "scene/terrainpatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The outermost road-side rows lie 28 m from the centre line; the boundary runs just inside.
constexpr float kHalfWidth = 28.0f - 0.01f;
constexpr float kStep = 5.0f; // metres between boundary points

class GroundCourse : public TerrainCourse {
public:
    float TerrainTileU() const override { return 20.0f; }
    float TerrainTileV() const override { return 20.0f; }
    void ShowBuildProgress(int steps) override { progress += steps; }
    int progress = 0;
};

// 20 repetitions of 500 m straight, a 100 m quarter turn right, 300 m straight and a 100 m
// quarter turn left, with grades between -4 and 4 %.
void buildCourse(_Course& course)
{
    g_metricUnits = true;
    course.Tidy();
    const float grades[] = {0.04f, -0.03f, 0.02f, -0.04f, 0.01f};
    for (int i = 0; i < 20; ++i) {
        course.AddLeg(0);
        course.SetLastLegLength(500.0f);
        course.SetLastLegGrade(grades[i % 5]);
        course.AddLeg(1);
        course.SetLastLegLength(100.0f);
        course.SetLastLegBend(90.0f);
        course.AddLeg(0);
        course.SetLastLegLength(300.0f);
        course.SetLastLegGrade(-grades[i % 5] / 2);
        course.AddLeg(-1);
        course.SetLastLegLength(100.0f);
        course.SetLastLegBend(-90.0f);
    }
    course.AddFinish();
}

struct Grid {
    Vector3 min;
    float cell = 0.0f;
    int columns = 0, rows = 0;
};

// The patch size and grid the course's terrain build chooses: from 70 m up in steps of 20 m until
// the grid has at most 4096 cells (or 300 m), with a 500 m margin.
Grid terrainGrid(_Course& course)
{
    course.BuildTerrainGrid(100.0f);
    const float width = course.GridMax().x - course.GridMin().x;
    float size = 10.0f;
    for (;;) {
        size = size < 70.0f ? 70.0f : size + 20.0f;
        const int n = 1 + int(width / size);
        if (size >= 300.0f || n * n <= 4096) {
            break;
        }
    }
    course.SetTerrainExtents(std::min(size, 300.0f), 500.0f);
    return {course.GridMin(), course.CellSize().x, course.GridColumns(), course.GridRows()};
}

// The left edge of the road area in order, then the right edge backwards: one closed ring.
std::vector<TerrainPoint> boundaryRing(_Course& course)
{
    std::vector<TerrainPoint> left, right;
    const float start = course.FirstLeg()->m_StartDistance, end = course.GetEndDistance() - 10.0f;
    for (float d = start; d <= end; d += kStep) {
        CoursePosition at;
        course.PositionAt(d, 0, at);
        left.push_back({at.point.x - at.side.x * kHalfWidth, at.point.y, at.point.z - at.side.z * kHalfWidth, 1.0f});
        right.push_back({at.point.x + at.side.x * kHalfWidth, at.point.y, at.point.z + at.side.z * kHalfWidth, 1.0f});
    }
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

// Walks the ring through the grid: points inside one cell are run vertices of its patch; where
// the ring leaves a cell, the crossing ends the run there and begins one in the next cell.
class Walker {
public:
    Walker(SceneContext& scene, GroundCourse& course, const Grid& grid)
        : m_scene(scene), m_course(course), m_grid(grid), m_patches(size_t(grid.columns) * size_t(grid.rows), nullptr)
    {
    }

    void Walk(const std::vector<TerrainPoint>& ring)
    {
        const size_t n = ring.size();
        size_t s = 1;
        while (s < n && CellOf(ring[s]) == CellOf(ring[0])) {
            ++s;
        }
        if (s == n) {
            return; // the whole road in one cell: not this bench's case
        }
        // From the first cell change once round; the run that ends in the first cell began when
        // the ring came back into it.
        Segment(ring[s - 1], ring[s], true, false);
        for (size_t k = 1; k < n; ++k) {
            Segment(ring[(s - 1 + k) % n], ring[(s + k) % n], false, false);
        }
        Segment(ring[s - 1], ring[s], false, true);
    }

    // Every cell the road left alone gets its plain square.
    void Fill()
    {
        for (int r = 0; r < m_grid.rows; ++r) {
            for (int c = 0; c < m_grid.columns; ++c) {
                if (!m_patches[size_t(r * m_grid.columns + c)]) {
                    Patch(c, r)->Triangulate();
                }
            }
        }
    }

private:
    std::pair<int, int> CellOf(const TerrainPoint& p) const
    {
        auto cell = [](float offset, float size, int count) {
            const float q = offset / size;
            return !(q > 0.0f) ? 0 : q >= float(count - 1) ? count - 1 : int(q);
        };
        return {cell(p.x - m_grid.min.x, m_grid.cell, m_grid.columns), cell(p.z - m_grid.min.z, m_grid.cell, m_grid.rows)};
    }

    TerrainPatch* Patch(int c, int r)
    {
        TerrainPatch*& patch = m_patches[size_t(r * m_grid.columns + c)];
        if (!patch) {
            const Vector3 lo{m_grid.min.x + float(c) * m_grid.cell, 0.0f, m_grid.min.z + float(r) * m_grid.cell};
            patch = new TerrainPatch(m_scene, &m_course, lo, lo + Vector3{m_grid.cell, 0.0f, m_grid.cell});
            patch->BeginBorder();
        }
        return patch;
    }

    // From a to b: the crossings of cell sides on the way, then b as a run vertex. The first
    // walk skips the end of the run in a's cell; the closing walk stops after that end.
    void Segment(const TerrainPoint& a, const TerrainPoint& b, bool skipFirstEnd, bool onlyFirstEnd)
    {
        auto [c, r] = CellOf(a);
        const auto target = CellOf(b);
        for (int guard = 0; std::pair{c, r} != target && guard < m_grid.columns + m_grid.rows + 4; ++guard) {
            const float x0 = m_grid.min.x + float(c) * m_grid.cell, x1 = x0 + m_grid.cell;
            const float z0 = m_grid.min.z + float(r) * m_grid.cell, z1 = z0 + m_grid.cell;
            const float dx = b.x - a.x, dz = b.z - a.z;
            // The side the segment leaves the cell through: 0 bottom, 1 right, 2 top, 3 left.
            float best = 1e8f;
            int side = -1;
            auto consider = [&](float t, int s) {
                if (t >= 0.0f && t < best) {
                    best = t;
                    side = s;
                }
            };
            if (dz < 0.0f) consider((z0 - a.z) / dz, 0);
            if (dx > 0.0f) consider((x1 - a.x) / dx, 1);
            if (dz > 0.0f) consider((z1 - a.z) / dz, 2);
            if (dx < 0.0f) consider((x0 - a.x) / dx, 3);
            if (side < 0) {
                break;
            }
            TerrainPoint at{a.x + dx * best, a.y + (b.y - a.y) * best, a.z + dz * best, 1.0f};
            // On the side exactly, so the patch finds the point on it.
            if (side == 0) {
                at.z = z0;
            } else if (side == 1) {
                at.x = x1;
            } else if (side == 2) {
                at.z = z1;
            } else {
                at.x = x0;
            }
            if (!skipFirstEnd) {
                Patch(c, r)->EndRun(at, side, true);
            }
            skipFirstEnd = false;
            if (onlyFirstEnd) {
                return;
            }
            c += side == 1 ? 1 : side == 3 ? -1 : 0;
            r += side == 2 ? 1 : side == 0 ? -1 : 0;
            Patch(c, r)->BeginRun(at, (side + 2) % 4, true);
        }
        if (!onlyFirstEnd) {
            Patch(target.first, target.second)->AddRunVertex(b);
        }
    }

    SceneContext& m_scene;
    GroundCourse& m_course;
    Grid m_grid;
    std::vector<TerrainPatch*> m_patches;
};

void BM_TerrainPatches20km(benchmark::State& state)
{
    static _Course* course = [] {
        auto* c = new _Course;
        buildCourse(*c);
        return c;
    }();
    if (course->GetLength() < 20000.0f) {
        state.SkipWithError("the course is shorter than 20 km");
        return;
    }
    const Grid grid = terrainGrid(*course);
    const std::vector<TerrainPoint> ring = boundaryRing(*course);
    SceneContext scene;
    GroundCourse ground;
    size_t patches = 0, vertices = 0, triangles = 0, errors = 0;
    for (auto _ : state) {
        Walker walker(scene, ground, grid);
        walker.Walk(ring);
        TerrainPatch::TriangulateAll(scene);
        walker.Fill();
        state.PauseTiming();
        patches = vertices = triangles = errors = 0;
        for (auto* n = scene.freePatches.firstNode(); n; n = n->nextNode()) {
            ++patches;
            vertices += size_t(n->owner()->VertexCount());
            triangles += n->owner()->GetIndices().size() / 3;
            errors += size_t(n->owner()->GetErrors());
        }
        TerrainPatch::DeleteAll(scene);
        state.ResumeTiming();
    }
    state.counters["cells"] = double(grid.columns * grid.rows);
    state.counters["cell_m"] = grid.cell;
    state.counters["boundary_points"] = double(ring.size());
    state.counters["patches"] = double(patches);
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    state.counters["errors"] = double(errors);
}
BENCHMARK(BM_TerrainPatches20km)->Unit(benchmark::kMillisecond);

} // namespace
