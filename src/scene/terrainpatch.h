#pragma once
// The ground beside the road, one patch per cell of the course's terrain grid: the cell's
// rectangle in the ground plane minus the road, cut into triangles by the polygon tessellator
// (platform/gfx/tessellator.h). The patch keeps its vertices and 16-bit indices in memory and
// holds a vertex buffer only while it is drawn: patches not drawn for more than kStaleFrames
// course frames give their buffers back.
//
// The course builds a patch in one of two ways:
//   - outline: BeginPolygon, then contours (AddCellOutline, BeginContour / TessVertex /
//     EndContour for each road outline), EndPolygon; inner contours cut holes (odd winding);
//   - border: BeginBorder, then for each stretch of road edge that crosses the cell a run
//     (BeginRun where it enters through a side, AddRunVertex inside, EndRun where it leaves),
//     Triangulate. The cell's border and the runs are traced into the polygons of ground.
// Starting a new build finishes whatever the previous one left.
//
// Sides of a cell: 0 along z = min z from min x to max x; 1 along x = max x from min z to max z;
// 2 along z = max z from max x to min x; 3 along x = min x from max z to min z.
//
// What a built patch promises: every index names one of its vertices, it has at most
// kMaxVertices vertices (a point beyond that is refused and counted as an error, never wrapped
// into a 16-bit index), and its texture coordinates continue across cells (the coordinates of two
// neighbours differ by whole repeats at their shared edge, so wrap addressing shows no seam).
//
// Every patch is in exactly one of its scene's two lists (SceneContext::freePatches without a
// buffer, residentPatches with one, most recently drawn first). Patches must be deleted before
// their scene context. GUI thread only.

#include "foundation/tlist.h"
#include "platform/gfx/device.h"
#include "platform/gfx/tessellator.h"
#include "platform/gfx/vector.h"
#include "scene/screendraw.h"

#include <cstdint>
#include <memory>
#include <vector>

class SceneContext;

// What a patch asks of the course it belongs to.
class TerrainCourse {
public:
    virtual ~TerrainCourse() = default;
    // World size of one repeat of the ground texture along x and along z (the scene's "texuv:").
    virtual float TerrainTileU() const = 0;
    virtual float TerrainTileV() const = 0;
    // One more step of the course's build progress.
    virtual void ShowBuildProgress(int steps) = 0;
};

// A point handed to a patch: a position and its brightness (1 is full light).
struct TerrainPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float brightness = 1.0f;
};

class TerrainPatch : public TList<TerrainPatch>::Node, private platform::gfx::Tessellator::Sink {
public:
    using Vector3 = platform::gfx::Vector3;
    using Result = platform::gfx::Result;

    static constexpr int kMaxVertices = 0x8000;
    // The tile size used when the course gives none, or one of 0 or less.
    static constexpr float kDefaultTile = 20.0f;
    // A resident patch not drawn for more than this many course frames gives its buffer back.
    static constexpr uint32_t kStaleFrames = 10;

    // The cell from min to max (only x and z shape it), tile sizes from the course; no vertices,
    // no buffer, at the front of the scene's free list.
    TerrainPatch(SceneContext& scene, TerrainCourse* course, const Vector3& min, const Vector3& max);
    ~TerrainPatch() override;
    TerrainPatch(const TerrainPatch&) = delete;
    TerrainPatch& operator=(const TerrainPatch&) = delete;

    // --- outline mode ---
    // False (one error) when no tessellator can be made.
    bool BeginPolygon();
    // The cell's four corners as one contour, at height 0 and full light.
    void AddCellOutline();
    void BeginContour();
    void TessVertex(const TerrainPoint& point);
    void EndContour();
    // Cuts the polygon; true when no error was counted since BeginPolygon.
    bool EndPolygon();

    // --- border mode ---
    void BeginBorder();
    // A run enters the cell through a side at the point. `left` says which edge of the road the
    // run follows; the patch does not need it.
    void BeginRun(const TerrainPoint& point, int side, bool left);
    // A point of the open run inside the cell; its vertex index (0 and an error without a run).
    int AddRunVertex(const TerrainPoint& point);
    // The open run leaves the cell through a side at the point.
    void EndRun(const TerrainPoint& point, int side, bool left);
    // Cuts the ground: the plain cell without runs, else the polygons traced along the border
    // and the runs; the corners then take the height of the nearest point inside. False without
    // a border, or when no tessellator can be made.
    bool Triangulate();

    // --- drawing ---
    // One indexed triangle list of the patch with the device's current states; the patch becomes
    // the most recently drawn. kFail when it has nothing to draw or no buffer can be made.
    Result Draw();
    bool CreateVertexBuffer();
    void ReleaseVertexBuffer();

    // --- all patches of a scene ---
    // Each patch without a buffer: one progress step of its course, then Triangulate.
    static void TriangulateAll(SceneContext& scene);
    static int CountFree(const SceneContext& scene);
    // From the first resident patch not drawn in the last kStaleFrames frames on (the list is in
    // order of drawing), every one gives its buffer back.
    static void EvictStale(SceneContext& scene);
    static void DeleteAll(SceneContext& scene);

    // --- what was built ---
    const Vector3& GetMin() const { return m_Min; }
    const Vector3& GetMax() const { return m_Max; }
    const Vector3& GetCentre() const { return m_Centre; }
    float GetSize() const { return m_Size; }
    float GetTileU() const { return m_TileU; }
    float GetTileV() const { return m_TileV; }
    int GetErrors() const { return m_Errors; }
    int VertexCount() const { return int(m_Vertices.size()); }
    const SceneVertex& GetVertex(int index) const { return m_Vertices[size_t(index)]; }
    const std::vector<SceneVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
    // Sets one vertex's height (the course evens out the corners where patches meet); a held
    // buffer is given back so the next draw takes the new height.
    void SetHeight(int index, float y);
    bool HasVertexBuffer() const { return m_VertexBuffer != nullptr; }
    uint32_t GetLastDrawn() const { return m_LastDrawn; }

private:
    struct BorderNode;

    void Finish();
    int AddVertex(const TerrainPoint& point);
    void Finalize();
    void FreeBorder();
    BorderNode* SplitBorder(const TerrainPoint& point, int side);
    void Trace(platform::gfx::Tessellator& tess, BorderNode* exit);
    void EmptyGeometry();

    // Tessellator::Sink
    void Corner(uint32_t vertex) override;
    uint32_t Combine(double x, double y, double z, const uint32_t sources[4], const float weights[4]) override;
    void Error(uint32_t code) override;

    SceneContext& m_Scene;
    TerrainCourse* m_Course;
    float m_TileU;
    float m_TileV;
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Centre;
    float m_Size;

    std::vector<SceneVertex> m_Vertices;
    std::vector<float> m_Brightness; // per vertex; Finalize turns it into the colour
    std::vector<uint16_t> m_Indices;
    size_t m_FinalIndexCount = 0;    // indices whose triangles Finalize has reversed
    bool m_Pending = false;          // vertices or indices not yet finalized
    std::unique_ptr<platform::gfx::VertexBuffer> m_VertexBuffer;
    int m_Errors = 0;
    uint32_t m_LastDrawn = 0;
    std::unique_ptr<platform::gfx::Tessellator> m_Tess;
    bool m_PolygonOpen = false;
    uint32_t m_Corners[3] = {};
    int m_CornerCount = 0;
    Vector3 m_LastAdded;
    bool m_HasLastAdded = false;

    std::vector<std::unique_ptr<BorderNode>> m_Nodes; // the border ring, empty when there is none
    BorderNode* m_SideFirst[4] = {};
    BorderNode* m_OpenRun = nullptr;
    std::vector<std::vector<uint32_t>> m_Runs; // each run's vertices, entry to exit
};
