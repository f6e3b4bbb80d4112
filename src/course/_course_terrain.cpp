// The terrain around the road: the wide road-side bands of every leg chosen so that legs do not
// cover each other, the road meshes' end rows, the outer boundary of the road area cut into the
// cells of the terrain grid, a patch of ground for every cell (tessellated around the road where
// the boundary crosses it, plain elsewhere) and the heights evened out where patches meet.
#include "course/_course.h"

#include "course/coursemath.h"
#include "scene/scenecontext.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

using namespace coursemath;

namespace {

// The patches of the terrain grid, with the grid they were built for: an edit rebuilds the
// course's grid at 50 m, while these patches stay until the next scenery build.
class CoursePatches : public CourseTerrain {
public:
    Vector3 gridMin;
    Vector3 gridMax;
    float cell = 1.0f;
    int columns = 1;
    int rows = 1;
    bool onePatch = false; // patch (0, 0) covers the whole grid
    std::vector<std::unique_ptr<TerrainPatch>> cells; // column + row x columns

    TerrainPatch* At(int column, int row) const
    {
        if (column < 0 || row < 0 || column >= columns || row >= rows) {
            return nullptr;
        }
        return cells[size_t(column) + size_t(row) * size_t(columns)].get();
    }
};

CoursePatches* patchesOf(const std::unique_ptr<CourseTerrain>& terrain)
{
    return dynamic_cast<CoursePatches*>(terrain.get());
}

// Band flags of two legs q and c as q left, q right, c left, c right (bits 3..0), and the flags
// to try, in order, when their bands cover each other.
const std::vector<uint8_t> kBandPatterns[16] = {
    {},
    {},
    {},
    {0b0001, 0b0010},
    {},
    {0b0001, 0b0100},
    {0b0010, 0b0100},
    {0b0011, 0b0101, 0b0110, 0b0001, 0b0010},
    {},
    {0b0001, 0b1000},
    {0b0010, 0b1000},
    {0b0011, 0b1001, 0b1010, 0b0001, 0b0010},
    {0b0100, 0b1000},
    {0b0101, 0b1001, 0b1100, 0b1000, 0b0100},
    {0b0110, 0b1010, 0b1100, 0b1000, 0b0100},
    {0b0111, 0b1011, 0b1101, 0b1110, 0b1010, 0b1001, 0b0110, 0b0101},
};

void setBands(CourseLeg* leg, bool left, bool right)
{
    if (leg->m_LeftBand == left && leg->m_RightBand == right) {
        return;
    }
    leg->m_LeftBand = left;
    leg->m_RightBand = right;
    leg->ReleaseOutline();
    leg->BuildOutline();
}

void setBands(CourseLeg* q, CourseLeg* c, uint8_t bits)
{
    setBands(q, bits & 8, bits & 4);
    setBands(c, bits & 2, bits & 1);
}

// The first point of the ring in another cell than its first point; the ring's size when all
// lie in one cell.
template <typename Cell>
size_t firstCellChange(const std::vector<TerrainPoint>& ring, Cell&& cellOf)
{
    if (ring.empty()) {
        return 0;
    }
    const auto first = cellOf(ring[0]);
    for (size_t i = 1; i < ring.size(); ++i) {
        if (cellOf(ring[i]) != first) {
            return i;
        }
    }
    return ring.size();
}

} // namespace

void _Course::FreeTerrain() { m_Terrain.reset(); }

TerrainPatch* _Course::PatchAt(int column, int row) const
{
    const CoursePatches* terrain = patchesOf(m_Terrain);
    return terrain ? terrain->At(column, row) : nullptr;
}

bool _Course::TerrainIsOnePatch() const
{
    const CoursePatches* terrain = patchesOf(m_Terrain);
    return terrain && terrain->onePatch;
}

void _Course::TerrainCellOf(float x, float z, int* column, int* row) const
{
    const CoursePatches* terrain = patchesOf(m_Terrain);
    if (!terrain) {
        CellOf(x, z, column, row);
        return;
    }
    auto cell = [](float offset, float size, int count) {
        const float q = offset / size;
        if (!(q > 0.0f)) {
            return 0;
        }
        return q >= float(count - 1) ? count - 1 : int(q);
    };
    *column = cell(x - terrain->gridMin.x, terrain->cell, terrain->columns);
    *row = cell(z - terrain->gridMin.z, terrain->cell, terrain->rows);
}

void _Course::AllocatePatches()
{
    if (patchesOf(m_Terrain)) {
        return;
    }
    auto terrain = std::make_unique<CoursePatches>();
    terrain->gridMin = m_GridMin;
    terrain->gridMax = m_GridMax;
    terrain->cell = m_CellSize.x;
    terrain->columns = m_Columns;
    terrain->rows = m_Rows;
    terrain->cells.resize(size_t(m_Columns) * size_t(m_Rows));
    m_Terrain = std::move(terrain);
}

TerrainPatch* _Course::MakePatch(int column, int row)
{
    CoursePatches& terrain = *patchesOf(m_Terrain);
    std::unique_ptr<TerrainPatch>& patch = terrain.cells[size_t(column) + size_t(row) * size_t(terrain.columns)];
    if (!patch) {
        const float x0 = terrain.gridMin.x + float(column) * terrain.cell;
        const float z0 = terrain.gridMin.z + float(row) * terrain.cell;
        patch = std::make_unique<TerrainPatch>(*m_Scene, this, Vector3{x0, terrain.gridMin.y, z0},
                                               Vector3{x0 + terrain.cell, terrain.gridMax.y, z0 + terrain.cell});
        patch->BeginBorder();
    }
    return patch.get();
}

void _Course::AddBoundaryPoint(bool left, const RoadVertex& v)
{
    BoundaryPoint point{{v.x, v.y, v.z, v.brightness}, 0, 0};
    CellOf(v.x, v.z, &point.column, &point.row);
    (left ? m_LeftRun : m_RightRun).push_back(point);
}

// ---------------------------------------------------------------------------------------------

void _Course::BuildMeshes()
{
    // One step per leg, then one per pair of legs compared for their bands (each leg with every
    // leg before its predecessor), so the bar is at 0.6 when the bands are chosen.
    const int n = NumberLegs();
    const int64_t pairs = n > 2 ? (int64_t(n) - 1) * (int64_t(n) - 2) / 2 : 0;
    BeginProgress(int(std::min<int64_t>(int64_t(n) + pairs, INT_MAX)), 0.6f);
    BuildRoadOutlines();
    ChooseBands();
    // The end rows once more, with the bands the legs keep.
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        leg->ReleaseGeometry();
        leg->BuildRoad(true);
    }

    // The patch size: the grid should hold at most about 4096 cells.
    FreeTerrain();
    BuildTerrainGrid(100.0f);
    const float width = m_GridMax.x - m_GridMin.x;
    float size = float(int(4 * 2.5f));
    for (;;) {
        size = size < 70.0f ? 70.0f : size + 20.0f;
        const int64_t across = truncToInt(1.0f + width / size);
        if (size >= 300.0f || across * across <= 4096) {
            break;
        }
    }
    m_PatchSize = std::min(size, 300.0f);
    SetTerrainExtents(m_PatchSize, kTerrainMargin);

    BuildBoundary();
    BuildTerrainPatches();
    ShowBuildProgress(1);
}

// Every leg's end row with both bands, then its own bands by its bend: the inside of a bend
// tighter than the band's width gets none.
void _Course::BuildRoadOutlines()
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        leg->ReleaseGeometry();
        leg->ReleaseOutline();
        leg->BuildRoad(true);
        const bool wide = std::fabs(leg->m_Radius) > 32.0f;
        if (leg->m_BendRad < -0.01f) {
            leg->m_LeftBand = wide;
            leg->m_RightBand = true;
        } else if (leg->m_BendRad > 0.01f) {
            leg->m_LeftBand = true;
            leg->m_RightBand = wide;
        } else {
            leg->m_LeftBand = leg->m_RightBand = true;
        }
        leg->ReleaseOutline();
        leg->BuildOutline();
        ShowBuildProgress(1);
    }
}

// Two legs whose bands would cover each other keep the first pattern of bands that separates
// them; when none does, both lose theirs.
void _Course::ChooseBands()
{
    for (CourseLeg* q = m_First; q; q = q->m_Next) {
        for (CourseLeg* c = q->m_Prev ? q->m_Prev->m_Prev : nullptr; c; c = c->m_Prev) {
            ShowBuildProgress(1);
            const uint8_t bits = uint8_t((q->m_LeftBand ? 8 : 0) | (q->m_RightBand ? 4 : 0) | (c->m_LeftBand ? 2 : 0) |
                                         (c->m_RightBand ? 1 : 0));
            if (bits == 0 || !CourseLeg::Overlaps(q, c)) {
                continue;
            }
            bool separated = false;
            for (uint8_t pattern : kBandPatterns[bits]) {
                setBands(q, c, pattern);
                if (!CourseLeg::Overlaps(q, c)) {
                    separated = true;
                    break;
                }
            }
            if (!separated) {
                setBands(q, c, 0);
            }
        }
    }
}

// The outer edges of the road area, leg by leg, handed over by the road builds; the outermost
// rows lie a centimetre inside the road so that road and ground overlap.
void _Course::BuildBoundary()
{
    m_LeftRun.clear();
    m_RightRun.clear();
    ProgressPhase(m_LegCount, 0.62f);
    m_BuildingTerrain = true;
    const float first = g_roadProfilePoints[0].offset;
    const float last = g_roadProfilePoints[kRoadProfileRows - 1].offset;
    g_roadProfilePoints[0].offset = first + 0.01f;
    g_roadProfilePoints[kRoadProfileRows - 1].offset = last - 0.01f;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        ShowBuildProgress(1);
        leg->BuildRoad(false);
    }
    g_roadProfilePoints[0].offset = first;
    g_roadProfilePoints[kRoadProfileRows - 1].offset = last;
    m_BuildingTerrain = false;
}

void _Course::BuildTerrainPatches()
{
    // An open course's boundary is one ring round the road area; a closed loop's left and right
    // edges are two (the inner and the outer edge), the right one walked backwards.
    std::vector<TerrainPoint> ring1, ring2;
    for (const BoundaryPoint& p : m_LeftRun) {
        ring1.push_back(p.point);
    }
    std::vector<TerrainPoint>& right = m_Closed ? ring2 : ring1;
    for (auto p = m_RightRun.rbegin(); p != m_RightRun.rend(); ++p) {
        right.push_back(p->point);
    }
    m_LeftRun.clear();
    m_RightRun.clear();
    if (!m_Scene || ring1.size() < 2) {
        return;
    }
    AllocatePatches();
    CoursePatches& terrain = *patchesOf(m_Terrain);
    auto cellOf = [this](const TerrainPoint& p) {
        std::pair<int, int> cell;
        TerrainCellOf(p.x, p.z, &cell.first, &cell.second);
        return cell;
    };
    const size_t change1 = firstCellChange(ring1, cellOf);
    const size_t change2 = firstCellChange(ring2, cellOf);
    if (change1 == ring1.size() || (!ring2.empty() && change2 == ring2.size())) {
        // The road area within one cell: one patch is the whole grid with the road cut out.
        ProgressPhase(int(ring1.size() + ring2.size()), 1.0f);
        auto patch = std::make_unique<TerrainPatch>(*m_Scene, this, terrain.gridMin, terrain.gridMax);
        patch->BeginPolygon();
        patch->AddCellOutline();
        for (const std::vector<TerrainPoint>* ring : {&ring1, &ring2}) {
            if (ring->empty()) {
                continue;
            }
            patch->BeginContour();
            for (const TerrainPoint& p : *ring) {
                patch->TessVertex(p);
                ShowBuildProgress(1);
            }
            patch->EndContour();
        }
        patch->EndPolygon();
        terrain.cells[0] = std::move(patch);
        terrain.onePatch = true;
        return;
    }
    ProgressPhase(int(ring1.size()), 0.65f);
    WalkBoundary(ring1, change1, true);
    if (!ring2.empty()) {
        ProgressPhase(int(ring2.size()), 0.7f);
        WalkBoundary(ring2, change2, false);
    }
    ProgressPhase(TerrainPatch::CountFree(*m_Scene), 0.85f);
    TerrainPatch::TriangulateAll(*m_Scene);
    FillTerrain();
    SmoothTerrain();
}

void _Course::WalkBoundary(const std::vector<TerrainPoint>& ring, size_t start, bool left)
{
    const size_t n = ring.size();
    if (!m_Scene || n < 2) {
        ShowBuildProgress(int(n));
        return;
    }
    AllocatePatches();
    const CoursePatches& terrain = *patchesOf(m_Terrain);
    start %= n;
    int column = 0, row = 0;
    TerrainCellOf(ring[(start + n - 1) % n].x, ring[(start + n - 1) % n].z, &column, &row);
    // Each crossing moves one cell on in the direction of the segment, so no segment can take
    // more crossings than the grid has columns and rows.
    const int limit = terrain.columns + terrain.rows + 2;

    // From a to b through the grid, from the current cell: every side crossed ends the run in
    // one cell and begins one in the next; b is a run vertex of the cell reached. The first walk
    // has no open run to end in its first cell; the closing walk only ends that cell's run.
    auto segment = [&](const TerrainPoint& a, const TerrainPoint& b, bool skipFirstEnd, bool onlyFirstEnd) {
        for (int guard = 0; guard < limit; ++guard) {
            const float x0 = terrain.gridMin.x + float(column) * terrain.cell, x1 = x0 + terrain.cell;
            const float z0 = terrain.gridMin.z + float(row) * terrain.cell, z1 = z0 + terrain.cell;
            const float dx = b.x - a.x, dz = b.z - a.z;
            float best = 2.0f;
            int side = -1;
            auto consider = [&](float t, int s) {
                t = t > 0.0f ? t : 0.0f; // a already beyond that side: it is crossed at once
                if (t < best) {
                    best = t;
                    side = s;
                }
            };
            if (dz < 0.0f) {
                consider((z0 - a.z) / dz, 0);
            }
            if (dx > 0.0f) {
                consider((x1 - a.x) / dx, 1);
            }
            if (dz > 0.0f) {
                consider((z1 - a.z) / dz, 2);
            }
            if (dx < 0.0f) {
                consider((x0 - a.x) / dx, 3);
            }
            if (side < 0 || best > 1.0f) {
                break; // b lies in this cell
            }
            const int nextColumn = column + (side == 1) - (side == 3);
            const int nextRow = row + (side == 2) - (side == 0);
            if (nextColumn < 0 || nextRow < 0 || nextColumn >= terrain.columns || nextRow >= terrain.rows) {
                break; // the edge of the grid
            }
            TerrainPoint at{a.x + dx * best, a.y + (b.y - a.y) * best, a.z + dz * best,
                            a.brightness + (b.brightness - a.brightness) * best};
            // Exactly on the side, so the patches find the point there.
            if (side == 0 || side == 2) {
                at.z = side == 0 ? z0 : z1;
                at.x = std::clamp(at.x, x0, x1);
            } else {
                at.x = side == 1 ? x1 : x0;
                at.z = std::clamp(at.z, z0, z1);
            }
            if (!skipFirstEnd) {
                MakePatch(column, row)->EndRun(at, side, left);
            }
            skipFirstEnd = false;
            if (onlyFirstEnd) {
                return;
            }
            column = nextColumn;
            row = nextRow;
            MakePatch(column, row)->BeginRun(at, (side + 2) % 4, left);
        }
        if (!onlyFirstEnd) {
            MakePatch(column, row)->AddRunVertex(b);
        }
    };

    segment(ring[(start + n - 1) % n], ring[start], true, false);
    ShowBuildProgress(1);
    for (size_t k = 1; k < n; ++k) {
        segment(ring[(start + k - 1) % n], ring[(start + k) % n], false, false);
        ShowBuildProgress(1);
    }
    segment(ring[(start + n - 1) % n], ring[start], false, true);
}

// Cells the road does not reach get the plain ground of their square, ring by ring outward from
// the patches there are; each corner takes the heights its neighbours have there.
void _Course::FillTerrain()
{
    CoursePatches& terrain = *patchesOf(m_Terrain);
    const int passes = truncToInt(kTerrainMargin / m_PatchSize) + 1;
    ProgressPhase(passes, 0.98f);
    // Neighbour (dc, dr) and which of its corners meet which of ours (corners 0..3: min x min z,
    // max x min z, max x max z, min x max z).
    struct Touch {
        int dc, dr;
        int theirs[2], ours[2];
    };
    static constexpr Touch kTouches[4] = {
        {-1, 0, {1, 2}, {0, 3}}, {1, 0, {0, 3}, {1, 2}}, {0, -1, {3, 2}, {0, 1}}, {0, 1, {0, 1}, {3, 2}}};
    for (int pass = 0; pass < passes; ++pass) {
        ShowBuildProgress(1);
        std::vector<TerrainPatch*> before(terrain.cells.size());
        for (size_t i = 0; i < before.size(); ++i) {
            before[i] = terrain.cells[i].get();
        }
        auto old = [&](int c, int r) -> TerrainPatch* {
            if (c < 0 || r < 0 || c >= terrain.columns || r >= terrain.rows) {
                return nullptr;
            }
            return before[size_t(c) + size_t(r) * size_t(terrain.columns)];
        };
        bool lonely = false; // an empty cell without a neighbour is left for the next pass
        for (int r = 0; r < terrain.rows; ++r) {
            for (int c = 0; c < terrain.columns; ++c) {
                if (old(c, r)) {
                    continue;
                }
                std::array<float, 4> sum{};
                std::array<int, 4> count{};
                for (const Touch& t : kTouches) {
                    if (TerrainPatch* n = old(c + t.dc, r + t.dr)) {
                        for (int k = 0; k < 2; ++k) {
                            sum[size_t(t.ours[k])] += n->GetVertex(t.theirs[k]).y;
                            ++count[size_t(t.ours[k])];
                        }
                    }
                }
                if (count[0] + count[1] + count[2] + count[3] == 0) {
                    lonely = true;
                    continue;
                }
                TerrainPatch* patch = MakePatch(c, r);
                patch->Triangulate();
                float known = 0.0f;
                int knownCount = 0;
                for (size_t k = 0; k < 4; ++k) {
                    if (count[k] > 0) {
                        known += sum[k] / float(count[k]);
                        ++knownCount;
                    }
                }
                for (size_t k = 0; k < 4; ++k) {
                    patch->SetHeight(int(k), count[k] > 0 ? sum[k] / float(count[k]) : known / float(knownCount));
                }
            }
        }
        if (!lonely) {
            ShowBuildProgress(passes - pass - 1); // the passes not needed
            break;
        }
    }
}

// Where patches meet at a grid corner, their corner vertices take the mean of their heights.
void _Course::SmoothTerrain()
{
    CoursePatches& terrain = *patchesOf(m_Terrain);
    ProgressPhase(terrain.rows + 1, 1.1f);
    for (int j = 0; j <= terrain.rows; ++j) {
        ShowBuildProgress(1);
        for (int i = 0; i <= terrain.columns; ++i) {
            const std::pair<TerrainPatch*, int> meeting[4] = {{terrain.At(i - 1, j - 1), 2},
                                                              {terrain.At(i, j - 1), 3},
                                                              {terrain.At(i - 1, j), 1},
                                                              {terrain.At(i, j), 0}};
            float sum = 0.0f;
            int count = 0;
            for (const auto& [patch, corner] : meeting) {
                if (patch && patch->VertexCount() > corner) {
                    sum += patch->GetVertex(corner).y;
                    ++count;
                }
            }
            for (const auto& [patch, corner] : meeting) {
                if (patch && patch->VertexCount() > corner && count > 1) {
                    patch->SetHeight(corner, sum / float(count));
                }
            }
        }
    }
}
