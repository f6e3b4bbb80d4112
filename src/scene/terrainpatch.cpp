#include "scene/terrainpatch.h"

#include "scene/scenecontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using platform::gfx::Tessellator;
using platform::gfx::Vector3;

namespace {

// Two points closer than this (3D distance) make one vertex.
constexpr float kSamePoint = 1e-7f;
// A point this little past a side's end still lies on the corner that starts the next side.
constexpr float kCornerTolerance = 1e-3f;
// Indices above this are refused by the triangle callback.
constexpr uint32_t kLargestIndex = 0x7FFF;

float usableTile(float tile)
{
    return std::isfinite(tile) && tile > 0.0f ? tile : TerrainPatch::kDefaultTile;
}

// Where a point lies along a side: x on sides 0 and 2, z on sides 1 and 3.
float along(const TerrainPoint& p, int side) { return side == 0 || side == 2 ? p.x : p.z; }

} // namespace

struct TerrainPatch::BorderNode {
    BorderNode* next = nullptr;    // the following node going round the cell
    BorderNode* partner = nullptr; // the other end of the run that starts or ends here
    float pos = 0.0f;              // coordinate along its side
    float length = 0.0f;           // distance along the side to the next node of the side
    uint32_t vertex = 0;
    int state = 1;                 // 1 plain; > 0 a run's entry, < 0 its exit; 0 once used
    int side = 0;
    int run = -1;                  // the run that starts or ends here
    int32_t stamp = 0;             // the trace that last visited it
};

TerrainPatch::TerrainPatch(SceneContext& scene, TerrainCourse* course, const Vector3& min, const Vector3& max)
    : TList<TerrainPatch>::Node(this),
      m_Scene(scene),
      m_Course(course),
      m_TileU(usableTile(course ? course->TerrainTileU() : kDefaultTile)),
      m_TileV(usableTile(course ? course->TerrainTileV() : kDefaultTile)),
      m_Min(min),
      m_Max(max),
      m_Centre((min + max) * 0.5f),
      m_Size(platform::gfx::length(max - min))
{
    scene.freePatches.addHead(*this);
}

TerrainPatch::~TerrainPatch()
{
    // What an unfinished build would still produce is of no use now; only the tessellator and
    // the buffer are given back. The node unlinks itself.
    m_Tess.reset();
    m_VertexBuffer.reset();
}

// Ends whatever the last build left: an open polygon is cut, a pending border triangulated.
void TerrainPatch::Finish()
{
    if (m_Tess) {
        EndPolygon();
    }
    if (!m_Nodes.empty()) {
        Triangulate();
    }
    ReleaseVertexBuffer();
}

void TerrainPatch::EmptyGeometry()
{
    m_Vertices.clear();
    m_Brightness.clear();
    m_Indices.clear();
    m_FinalIndexCount = 0;
    m_CornerCount = 0;
    m_HasLastAdded = false;
    m_Pending = false;
}

int TerrainPatch::AddVertex(const TerrainPoint& point)
{
    const Vector3 p{point.x, point.y, point.z};
    if (m_HasLastAdded && platform::gfx::length(p - m_LastAdded) <= kSamePoint) {
        return int(m_Vertices.size()) - 1;
    }
    if (m_Vertices.size() >= size_t(kMaxVertices)) {
        ++m_Errors; // a 16-bit index cannot reach it
        return int(m_Vertices.size()) - 1;
    }
    m_Vertices.push_back({point.x, point.y, point.z, 0u, 0.0f, 0.0f});
    m_Brightness.push_back(point.brightness);
    m_LastAdded = p;
    m_HasLastAdded = true;
    m_Pending = true;
    return int(m_Vertices.size()) - 1;
}

void TerrainPatch::Finalize()
{
    if (!m_Pending) {
        return;
    }
    // Coordinates continue from the world origin's repeat, so a neighbour's differ by whole
    // repeats at the shared edge.
    const float fu = std::trunc(m_Min.x / m_TileU);
    const float fv = std::trunc(m_Min.z / m_TileV);
    const float offsetU = m_Min.x / m_TileU - fu;
    const float offsetV = m_Min.z / m_TileV - fv;
    for (size_t i = 0; i < m_Vertices.size(); ++i) {
        SceneVertex& v = m_Vertices[i];
        const float b = std::min(m_Brightness[i], 1.0f);
        v.colour = packColor(b, b, b, 1.0f);
        v.u = (v.x - m_Min.x) / m_TileU + offsetU;
        v.v = (v.z - m_Min.z) / m_TileV + offsetV;
    }
    // The tessellator winds counter-clockwise about the up normal; reversed, every triangle is
    // a front face for the scene's camera (which mirrors x) looking down on the ground. Each
    // triangle is reversed once, however often the patch is finalized.
    for (size_t t = m_FinalIndexCount; t + 2 < m_Indices.size(); t += 3) {
        std::swap(m_Indices[t], m_Indices[t + 1]);
        m_FinalIndexCount = t + 3;
    }
    m_Pending = false;
}

// --- the tessellator's output ------------------------------------------------------------------

void TerrainPatch::Corner(uint32_t vertex)
{
    m_Corners[m_CornerCount++] = vertex;
    if (m_CornerCount < 3) {
        return;
    }
    m_CornerCount = 0;
    // A triangle goes in whole or not at all, so later triangles keep their corners in threes.
    for (uint32_t c : m_Corners) {
        if (c > kLargestIndex || c >= m_Vertices.size()) {
            ++m_Errors;
            return;
        }
    }
    for (uint32_t c : m_Corners) {
        m_Indices.push_back(uint16_t(c));
    }
    m_Pending = true;
}

uint32_t TerrainPatch::Combine(double x, double, double z, const uint32_t sources[4], const float weights[4])
{
    if (m_Vertices.size() >= size_t(kMaxVertices)) {
        ++m_Errors;
        return uint32_t(kMaxVertices); // refused by Corner
    }
    float y = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (sources[i] < m_Vertices.size()) {
            y += weights[i] * m_Vertices[sources[i]].y;
        }
    }
    m_Vertices.push_back({float(x), y, float(z), 0u, 0.0f, 0.0f});
    m_Brightness.push_back(1.0f);
    m_Pending = true;
    return uint32_t(m_Vertices.size() - 1);
}

void TerrainPatch::Error(uint32_t) { ++m_Errors; }

// --- outline mode --------------------------------------------------------------------------------

bool TerrainPatch::BeginPolygon()
{
    Finish();
    m_Tess = Tessellator::create(*this);
    if (!m_Tess) {
        ++m_Errors;
        return false;
    }
    m_Tess->setNormal(0.0, 1.0, 0.0);
    m_Errors = 0;
    m_Tess->beginPolygon();
    EmptyGeometry();
    m_PolygonOpen = true;
    return true;
}

void TerrainPatch::AddCellOutline()
{
    BeginContour();
    for (const auto& [x, z] : {std::pair{m_Min.x, m_Min.z}, {m_Max.x, m_Min.z}, {m_Max.x, m_Max.z}, {m_Min.x, m_Max.z}}) {
        TessVertex({x, 0.0f, z, 1.0f});
    }
    EndContour();
}

void TerrainPatch::BeginContour()
{
    if (m_Tess) {
        m_Tess->beginContour();
    }
}

void TerrainPatch::TessVertex(const TerrainPoint& point)
{
    const int index = AddVertex(point);
    if (m_Tess && index >= 0) {
        const SceneVertex& v = m_Vertices[size_t(index)];
        m_Tess->vertex(v.x, 0.0, v.z, uint32_t(index));
    }
}

void TerrainPatch::EndContour()
{
    if (m_Tess) {
        m_Tess->endContour();
    }
}

bool TerrainPatch::EndPolygon()
{
    if (m_Tess) {
        if (m_PolygonOpen) {
            m_Tess->endPolygon();
            m_PolygonOpen = false;
        }
        m_Tess.reset();
    }
    Finalize();
    return m_Errors == 0;
}

// --- border mode ---------------------------------------------------------------------------------

void TerrainPatch::BeginBorder()
{
    Finish();
    EmptyGeometry();
    FreeBorder();
    const float width = m_Max.x - m_Min.x;
    const float depth = m_Max.z - m_Min.z;
    // One node per side at the corner where the side starts, vertices 0 to 3.
    const struct {
        float x, z, pos, length;
    } corners[4] = {{m_Min.x, m_Min.z, m_Min.x, width},
                    {m_Max.x, m_Min.z, m_Min.z, depth},
                    {m_Max.x, m_Max.z, m_Max.x, width},
                    {m_Min.x, m_Max.z, m_Max.z, depth}};
    for (int s = 0; s < 4; ++s) {
        auto node = std::make_unique<BorderNode>();
        node->pos = corners[s].pos;
        node->length = corners[s].length;
        node->side = s;
        node->vertex = uint32_t(AddVertex({corners[s].x, 0.0f, corners[s].z, 1.0f}));
        m_SideFirst[s] = node.get();
        m_Nodes.push_back(std::move(node));
    }
    for (int s = 0; s < 4; ++s) {
        m_SideFirst[s]->next = m_SideFirst[(s + 1) % 4];
    }
    m_OpenRun = nullptr;
    m_Runs.clear();
}

void TerrainPatch::FreeBorder()
{
    m_Nodes.clear();
    std::fill(std::begin(m_SideFirst), std::end(m_SideFirst), nullptr);
    m_OpenRun = nullptr;
    m_Runs.clear();
}

TerrainPatch::BorderNode* TerrainPatch::SplitBorder(const TerrainPoint& point, int side)
{
    if (side < 0 || side > 3 || m_Nodes.empty()) {
        ++m_Errors;
        return nullptr;
    }
    const bool backward = side >= 2; // positions shrink along sides 2 and 3
    const float coordinate = along(point, side);
    for (BorderNode* node = m_SideFirst[side]; node && node->side == side; node = node->next) {
        float d = coordinate - node->pos;
        if (backward) {
            d = -d;
        }
        if (d < 0.0f) {
            break; // before the node: not on this side
        }
        if (d == 0.0f) {
            return node;
        }
        if (d >= node->length) {
            if (node->next->side != side && d <= node->length + kCornerTolerance) {
                return node->next; // the corner where the next side starts
            }
            continue;
        }
        auto split = std::make_unique<BorderNode>();
        split->pos = backward ? node->pos - d : node->pos + d;
        split->length = node->length - d;
        split->side = side;
        split->next = node->next;
        split->vertex = uint32_t(AddVertex(point));
        node->length = d;
        node->next = split.get();
        m_Nodes.push_back(std::move(split));
        return node->next;
    }
    ++m_Errors;
    return nullptr;
}

void TerrainPatch::BeginRun(const TerrainPoint& point, int side, bool)
{
    if (m_Nodes.empty() || m_OpenRun) {
        ++m_Errors;
        return;
    }
    BorderNode* node = SplitBorder(point, side);
    if (!node || node->partner) {
        if (node) {
            ++m_Errors;
        }
        return;
    }
    m_OpenRun = node;
    m_Runs.push_back({node->vertex});
}

int TerrainPatch::AddRunVertex(const TerrainPoint& point)
{
    if (m_Nodes.empty() || !m_OpenRun) {
        ++m_Errors;
        return 0;
    }
    const int index = AddVertex(point);
    if (uint32_t(index) != m_Runs.back().back()) {
        m_Runs.back().push_back(uint32_t(index));
    }
    return index;
}

void TerrainPatch::EndRun(const TerrainPoint& point, int side, bool)
{
    if (m_Nodes.empty() || !m_OpenRun) {
        ++m_Errors;
        return;
    }
    BorderNode* exit = SplitBorder(point, side);
    if (!exit || exit->partner || exit == m_OpenRun) {
        if (exit) {
            ++m_Errors;
        }
        return;
    }
    std::vector<uint32_t>& run = m_Runs.back();
    if (run.back() != exit->vertex) {
        run.push_back(exit->vertex);
    }
    BorderNode* entry = m_OpenRun;
    entry->partner = exit;
    exit->partner = entry;
    entry->run = exit->run = int(m_Runs.size()) - 1;
    entry->state = int(run.size());
    exit->state = -int(run.size());
    m_OpenRun = nullptr;
}

// One polygon of ground: from the node after a run's exit round the border, along every run met
// to its other end, until the trace comes back.
void TerrainPatch::Trace(Tessellator& tess, BorderNode* exit)
{
    exit->state = 0;
    const int32_t pass = ++m_Scene.terrainTracePass;
    auto hand = [&](uint32_t index) {
        const SceneVertex& v = m_Vertices[index];
        tess.vertex(v.x, 0.0, v.z, index);
    };
    tess.beginPolygon();
    tess.beginContour();
    BorderNode* first = exit->next;
    BorderNode* node = first;
    do {
        if (node->stamp == pass) {
            break;
        }
        node->stamp = pass;
        if (node->partner && node->state != 0) {
            // The run's vertices from this end toward the other, that end's own left out.
            const std::vector<uint32_t>& run = m_Runs[size_t(node->run)];
            if (node->state > 0) {
                for (size_t i = 0; i + 1 < run.size(); ++i) {
                    hand(run[i]);
                }
            } else {
                for (size_t i = run.size() - 1; i >= 1; --i) {
                    hand(run[i]);
                }
            }
            node->state = 0;
            node->partner->state = 0;
            node = node->partner;
        } else {
            hand(node->vertex);
            node = node->next;
        }
    } while (node != first);
    tess.endContour();
    tess.endPolygon();
}

bool TerrainPatch::Triangulate()
{
    if (m_Nodes.empty()) {
        return false;
    }
    std::unique_ptr<Tessellator> tess = Tessellator::create(*this);
    if (!tess) {
        ++m_Errors;
        FreeBorder();
        return false;
    }
    tess->setNormal(0.0, 1.0, 0.0);
    m_CornerCount = 0;
    // Start at the run entry with the highest vertex (the first corner when no run was closed).
    BorderNode* start = nullptr;
    for (const auto& n : m_Nodes) {
        if (n->state > 0 && n->partner && (!start || n->vertex > start->vertex)) {
            start = n.get();
        }
    }
    if (!start) {
        // The plain cell: one polygon of its corners.
        tess->beginPolygon();
        tess->beginContour();
        for (const BorderNode* corner : m_SideFirst) {
            tess->vertex(m_Vertices[corner->vertex].x, 0.0, m_Vertices[corner->vertex].z, corner->vertex);
        }
        tess->endContour();
        tess->endPolygon();
    } else {
        // Once round the border: every exit not yet traced begins a polygon.
        BorderNode* node = start;
        do {
            if (node->state < 0) {
                Trace(*tess, node);
            }
            node = node->next;
        } while (node != start);
    }
    tess.reset();
    // The corners take the height of the nearest point inside the cell.
    if (m_Vertices.size() >= 5) {
        for (const BorderNode* node : m_SideFirst) {
            SceneVertex& corner = m_Vertices[node->vertex];
            float best = std::numeric_limits<float>::max();
            for (size_t i = 4; i < m_Vertices.size(); ++i) {
                const float dx = m_Vertices[i].x - corner.x, dz = m_Vertices[i].z - corner.z;
                const float d = dx * dx + dz * dz;
                if (d < best) {
                    best = d;
                    corner.y = m_Vertices[i].y;
                }
            }
        }
    }
    FreeBorder();
    Finalize();
    return true;
}

// --- drawing -------------------------------------------------------------------------------------

bool TerrainPatch::CreateVertexBuffer()
{
    if (m_VertexBuffer) {
        return true;
    }
    if (m_Vertices.empty() || m_Indices.empty() || !m_Scene.renderDevice) {
        return false;
    }
    namespace gfx = platform::gfx;
    m_VertexBuffer = m_Scene.renderDevice->createVertexBuffer(gfx::fvf::Scene, uint32_t(m_Vertices.size()),
                                                              g_vertexBufferCaps | gfx::vbcaps::WriteOnly);
    void* data = nullptr;
    if (!m_VertexBuffer || m_VertexBuffer->lock(gfx::lock::WriteOnly, &data) != gfx::kOk) {
        ReleaseVertexBuffer();
        return false;
    }
    std::memcpy(data, m_Vertices.data(), m_Vertices.size() * sizeof(SceneVertex));
    m_VertexBuffer->unlock();
    m_Scene.residentPatches.addHead(*this);
    return true;
}

void TerrainPatch::ReleaseVertexBuffer()
{
    m_VertexBuffer.reset();
    m_Scene.freePatches.addHead(*this);
}

TerrainPatch::Result TerrainPatch::Draw()
{
    if (!CreateVertexBuffer() || m_Indices.empty()) {
        return platform::gfx::kFail;
    }
    m_Scene.renderDevice->drawIndexedPrimitiveVB(platform::gfx::PrimitiveType::TriangleList, *m_VertexBuffer, 0,
                                                 uint32_t(m_Vertices.size()), m_Indices.data(),
                                                 uint32_t(m_Indices.size()));
    m_LastDrawn = m_Scene.terrainFrame;
    m_Scene.residentPatches.addHead(*this);
    return 0;
}

void TerrainPatch::SetHeight(int index, float y)
{
    if (index < 0 || size_t(index) >= m_Vertices.size()) {
        return;
    }
    m_Vertices[size_t(index)].y = y;
    if (m_VertexBuffer) {
        ReleaseVertexBuffer();
    }
}

// --- all patches ---------------------------------------------------------------------------------

void TerrainPatch::TriangulateAll(SceneContext& scene)
{
    for (TList<TerrainPatch>::Node* n = scene.freePatches.firstNode(); n;) {
        TerrainPatch* patch = n->owner();
        n = n->nextNode();
        if (patch->m_Course) {
            patch->m_Course->ShowBuildProgress(1);
        }
        patch->Triangulate();
    }
}

int TerrainPatch::CountFree(const SceneContext& scene)
{
    int count = 0;
    for (TList<TerrainPatch>::Node* n = scene.freePatches.firstNode(); n; n = n->nextNode()) {
        ++count;
    }
    return count;
}

void TerrainPatch::EvictStale(SceneContext& scene)
{
    TList<TerrainPatch>::Node* n = scene.residentPatches.firstNode();
    while (n && scene.terrainFrame - n->owner()->m_LastDrawn <= kStaleFrames) {
        n = n->nextNode();
    }
    while (n) {
        TerrainPatch* patch = n->owner();
        n = n->nextNode();
        patch->ReleaseVertexBuffer();
    }
}

void TerrainPatch::DeleteAll(SceneContext& scene)
{
    for (TList<TerrainPatch>* list : {&scene.freePatches, &scene.residentPatches}) {
        while (TerrainPatch* patch = list->first()) {
            delete patch;
        }
    }
}
