/*
 * Builds a triangle mesh over a boundary polygon in the x-z plane by inserting points one at a
 * time: each point removes the triangles whose circumcircle holds it, and the hole is filled with
 * new triangles that meet at that point. buildMesh runs the whole path: begin fixes the scaling
 * and must come before the first insert, the given points follow, and passes of triangle centres
 * refine the result. Points are named by index, with 0 to 2 for the outer corners, so the finished
 * mesh subtracts 3. A full table sets a lasting failure flag that ends the refinement; the mesh
 * reached by then is still delivered and dumped.
 */
#include "scene/meshgen.h"

#include "foundation/textformat.h"
#include "platform/sys/files.h"

#include <cmath>
#include <cstdio>

namespace {

// Corners are point indices, wound clockwise by add. A dead entry stays in the table until its
// slot is reused, so readers have to test alive first.
struct Triangle {
    std::array<int, 3> v{};
    double cx = 0, cz = 0, r2 = 0; // circumcircle
    bool alive = false;
};

// Directed from a to b: two neighbours of the same winding run along their common edge in opposite
// directions, which is how insert recognises an inner edge.
struct Edge {
    int a = 0, b = 0;
};

struct Xz {
    double x = 0, z = 0;
};

// The triangulation in its fixed tables. Points 0..2 are the corners of a triangle around
// everything; the points given and inserted follow. The geometry is worked out on the points
// moved and scaled into a box of -1..1, with the outer corners far enough out (10,000 times the
// box) that they do not reach into the circles of triangles along the boundary.
class Triangulation {
public:
    Triangulation()
    {
        m_points.reserve(kMeshMaxPoints + 3);
        m_xz.reserve(kMeshMaxPoints + 3);
        m_triangles.reserve(kMeshMaxTriangles);
        m_cavity.reserve(kMeshMaxBoundary);
    }

    bool failed() const { return m_failed; }
    const std::vector<MeshPoint>& points() const { return m_points; }
    const std::vector<Triangle>& triangles() const { return m_triangles; }

    // Needs at least one point, since the box starts from points[0], and an empty triangulation,
    // since the outer corners must get the indices 0 to 2.
    void begin(const MeshPoint* points, int count)
    {
        double x0 = points[0].x, x1 = x0, z0 = points[0].z, z1 = z0;
        for (int i = 1; i < count; ++i) {
            x0 = std::min<double>(x0, points[i].x), x1 = std::max<double>(x1, points[i].x);
            z0 = std::min<double>(z0, points[i].z), z1 = std::max<double>(z1, points[i].z);
        }
        m_centreX = (x0 + x1) / 2;
        m_centreZ = (z0 + z1) / 2;
        // The longer side of the box becomes 2 and the other keeps its proportion: points spanning
        // 100 by 50 get a scale of 0.02 and lie within -1..1 by -0.5..0.5. The 1e-30 keeps the
        // division defined when all points coincide.
        m_scale = 2.0 / std::max({x1 - x0, z1 - z0, 1e-30});
        constexpr double far = 1e4;
        for (Xz corner : {Xz{-far, -far}, Xz{0, far}, Xz{far, -far}}) {
            m_points.push_back({});
            m_xz.push_back(corner);
        }
        add(0, 1, 2);
    }

    // Inserts a point; false when it is not added (a point already there, outside, or a table
    // full, which also marks the triangulation failed).
    bool insert(const MeshPoint& p)
    {
        if (m_failed || int(m_points.size()) >= kMeshMaxPoints + 3) {
            m_failed = true;
            return false;
        }
        const Xz at = normalised(p);
        const int in = locate(at.x, at.z);
        if (in < 0) {
            return false;
        }
        // A repeat of an existing corner would produce triangles without area, so it is turned
        // away. The tolerance is in scaled units: at a scale of 0.02 it is 5e-8 in the caller's.
        for (int corner : m_triangles[size_t(in)].v) {
            const Xz& q = m_xz[size_t(corner)];
            if (std::fabs(q.x - at.x) < 1e-9 && std::fabs(q.z - at.z) < 1e-9) {
                return false;
            }
        }
        // The triangles whose circumcircle holds the point leave a hole; its edges, each met once.
        m_cavity.clear();
        for (size_t t = 0; t < m_triangles.size(); ++t) {
            Triangle& tri = m_triangles[t];
            if (!tri.alive || !inCircle(tri, at.x, at.z)) {
                continue;
            }
            for (int e = 0; e < 3; ++e) {
                const Edge edge{tri.v[size_t(e)], tri.v[size_t((e + 1) % 3)]};
                // Neighbours name a shared edge as (a, b) and (b, a). The second sighting removes
                // the first, so the rim of the hole is what remains. The order of the edges does
                // not matter, so the last one fills the gap.
                auto twin = std::find_if(m_cavity.begin(), m_cavity.end(),
                                         [&](const Edge& o) { return o.a == edge.b && o.b == edge.a; });
                if (twin != m_cavity.end()) {
                    *twin = m_cavity.back();
                    m_cavity.pop_back();
                } else if (m_cavity.size() < size_t(kMeshMaxBoundary)) {
                    m_cavity.push_back(edge);
                } else {
                    m_failed = true;
                }
            }
            tri.alive = false;
            // Freed before the hole is refilled, so add can reuse the slot. Two removed triangles
            // with a common edge leave a rim of four edges and so four new triangles, a net growth
            // of two.
            m_free.push_back(int(t));
        }
        const int index = int(m_points.size());
        // The point has to be in both tables before add runs, because add reads its scaled
        // position through the index.
        m_points.push_back(p);
        m_xz.push_back(at);
        for (const Edge& e : m_cavity) {
            add(e.a, e.b, index);
        }
        return !m_failed;
    }

    // The live triangle holding the point (its edges included); -1 when none does.
    int locate(double x, double z) const
    {
        for (size_t t = 0; t < m_triangles.size(); ++t) {
            if (m_triangles[t].alive && contains(m_triangles[t], x, z)) {
                return int(t);
            }
        }
        return -1;
    }

    // Twice the signed area of a, b and the point, positive when the point lies to the left of a
    // -> b with x right and z up. From (0, 0) to (1, 0), the point (0, 1) gives 1.
    double side(int a, int b, double x, double z) const
    {
        const Xz &p = m_xz[size_t(a)], &q = m_xz[size_t(b)];
        return (q.x - p.x) * (z - p.z) - (q.z - p.z) * (x - p.x);
    }

    Xz normalised(const MeshPoint& p) const { return {(p.x - m_centreX) * m_scale, (p.z - m_centreZ) * m_scale}; }

    // Accepts either winding. The tolerance lets a point on a shared edge belong to both
    // neighbours; locate then takes the one in the lower slot.
    bool contains(const Triangle& t, double x, double z) const
    {
        const double s0 = side(t.v[0], t.v[1], x, z), s1 = side(t.v[1], t.v[2], x, z), s2 = side(t.v[2], t.v[0], x, z);
        const double eps = 1e-9;
        return (s0 >= -eps && s1 >= -eps && s2 >= -eps) || (s0 <= eps && s1 <= eps && s2 <= eps);
    }

private:
    // The slight enlargement is meant for points on the circle itself, which count as inside. With
    // the zero radius that add gives to collinear corners the test fails for any point.
    static bool inCircle(const Triangle& t, double x, double z)
    {
        const double dx = x - t.cx, dz = z - t.cz;
        return dx * dx + dz * dz < t.r2 * (1.0 + 1e-12);
    }

    void add(int a, int b, int c)
    {
        Triangle t;
        // Clockwise seen from above, x right and z up: the turn a -> b -> c is negative.
        t.v = side(a, b, m_xz[size_t(c)].x, m_xz[size_t(c)].z) > 0 ? std::array<int, 3>{a, c, b} : std::array<int, 3>{a, b, c};
        const Xz &p = m_xz[size_t(a)], &q = m_xz[size_t(b)], &r = m_xz[size_t(c)];
        // d is four times the signed area. For (0, 0), (2, 0) and (0, 2) it is 8, the centre comes
        // out at (1, 1) and the squared radius at 2.
        const double d = 2 * (p.x * (q.z - r.z) + q.x * (r.z - p.z) + r.x * (p.z - q.z));
        if (std::fabs(d) < 1e-300) {
            t.cx = t.cz = 0;
            t.r2 = 0; // three points on a line: no circle holds anything
        } else {
            const double p2 = p.x * p.x + p.z * p.z, q2 = q.x * q.x + q.z * q.z, r2 = r.x * r.x + r.z * r.z;
            t.cx = (p2 * (q.z - r.z) + q2 * (r.z - p.z) + r2 * (p.z - q.z)) / d;
            t.cz = (p2 * (r.x - q.x) + q2 * (p.x - r.x) + r2 * (q.x - p.x)) / d;
            t.r2 = (p.x - t.cx) * (p.x - t.cx) + (p.z - t.cz) * (p.z - t.cz);
        }
        t.alive = true;
        if (!m_free.empty()) {
            m_triangles[size_t(m_free.back())] = t;
            m_free.pop_back();
        } else if (m_triangles.size() < size_t(kMeshMaxTriangles)) {
            m_triangles.push_back(t);
        } else {
            m_failed = true;
        }
    }

    std::vector<MeshPoint> m_points;
    // Scaled positions, index for index with m_points.
    std::vector<Xz> m_xz;
    double m_centreX = 0, m_centreZ = 0, m_scale = 1;
    std::vector<Triangle> m_triangles;
    // Slots of dead triangles, which add takes from the end before it lets the table grow.
    std::vector<int> m_free;
    std::vector<Edge> m_cavity;
    bool m_failed = false;
};

// Even-odd test of the boundary polygon in the x-z plane.
bool insideBoundary(const MeshPoint* boundary, int count, double x, double z)
{
    bool in = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const MeshPoint &a = boundary[i], &b = boundary[j];
        // An edge counts only when one end is above z and the other is not. A crossing through a
        // corner is therefore not counted twice, and a level edge never reaches the division.
        if ((a.z > z) != (b.z > z) && x < (double(b.x) - a.x) * (z - a.z) / (double(b.z) - a.z) + a.x) {
            in = !in;
        }
    }
    return in;
}

double area(const MeshPoint& a, const MeshPoint& b, const MeshPoint& c)
{
    return std::fabs((double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x)) / 2;
}

// The triangles of the mesh: not touching the outer triangle's corners, and inside the boundary.
std::vector<int> meshTriangles(const Triangulation& tr, const MeshPoint* boundary, int count)
{
    // Indices into the triangle table, valid until the next insert, which kills triangles and
    // reuses their slots.
    std::vector<int> kept;
    for (size_t t = 0; t < tr.triangles().size(); ++t) {
        const Triangle& tri = tr.triangles()[t];
        if (!tri.alive || tri.v[0] < 3 || tri.v[1] < 3 || tri.v[2] < 3) {
            continue;
        }
        const MeshPoint &a = tr.points()[size_t(tri.v[0])], &b = tr.points()[size_t(tri.v[1])], &c = tr.points()[size_t(tri.v[2])];
        if (insideBoundary(boundary, count, (double(a.x) + b.x + c.x) / 3, (double(a.z) + b.z + c.z) / 3)) {
            kept.push_back(int(t));
        }
    }
    return kept;
}

void writeDumps(const Mesh& mesh, const std::string& folder)
{
    std::string text = formatString("points %d\n", int(mesh.points.size()));
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const MeshPoint& p = mesh.points[i];
        text += formatString("%d ", int(i)) + formatFixed(p.x, 3) + " " + formatFixed(p.y, 3) + " " +
                formatFixed(p.z, 3) + " " + formatFixed(p.value, 3) + "\n";
    }
    text += formatString("triangles %d\n", int(mesh.triangles.size()));
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        text += formatString("%d %d %d %d\n", int(i), t[0], t[1], t[2]);
    }
    if (!platform::sys::writeFileAtomic(platform::sys::joinPath(folder, "mesh.txt"), text)) {
        std::fputs("Cannot save file mesh.txt !\n", stderr);
    }

    // Every edge once, as a line in the drawing's x-y plane (the mesh's x and z).
    std::vector<std::pair<int, int>> edges;
    for (const auto& t : mesh.triangles) {
        for (int e = 0; e < 3; ++e) {
            // Smaller index first, so that both triangles on an edge yield the same pair and
            // sorting brings the duplicates together.
            edges.emplace_back(std::min(t[size_t(e)], t[size_t((e + 1) % 3)]), std::max(t[size_t(e)], t[size_t((e + 1) % 3)]));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.resize(std::min(edges.size(), size_t(kMeshMaxEdges)));
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (auto [a, b] : edges) {
        const MeshPoint &p = mesh.points[size_t(a)], &q = mesh.points[size_t(b)];
        dxf += "0\nLINE\n8\n0\n10\n" + formatFixed(p.x) + "\n20\n" + formatFixed(p.z) + "\n30\n0.0\n11\n" + formatFixed(q.x) +
               "\n21\n" + formatFixed(q.z) + "\n31\n0.0\n";
    }
    dxf += "0\nENDSEC\n0\nEOF\n";
    if (!platform::sys::writeFileAtomic(platform::sys::joinPath(folder, "meshtest.dxf"), dxf)) {
        std::fputs("DXF file cannot be opened for output ! \n", stderr);
    }
}

} // namespace

int buildMesh(const MeshPoint* points, int count, int extra, Mesh& out, const std::string& dumpFolder)
{
    out = {};
    if (!points || count < 3 || !meshFits(count, extra)) {
        return -1;
    }
    Triangulation tr;
    tr.begin(points, count);
    for (int i = 0; i < count; ++i) {
        // A repeated point is refused without being stored, so the mesh may hold fewer points than
        // were given, and its numbering then differs from the caller's.
        tr.insert(points[i]);
    }

    double boundaryArea = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        // The sign of this sum depends on the direction of the boundary, hence the absolute value
        // below. A 10 by 10 square sums to 200 either way round, an area of 100; with 3 extra
        // points, triangles larger than 25 get a centre.
        boundaryArea += (double(points[j].x) + points[i].x) * (double(points[j].z) - points[i].z);
    }
    boundaryArea = std::fabs(boundaryArea) / 2;
    const double largest = boundaryArea / double(extra + 1);
    int added = 0;
    bool grew = extra > 0;
    while (grew && !tr.failed()) {
        grew = false;
        // The centres of this pass's large triangles, with height and value from their corners.
        std::vector<MeshPoint> centres;
        // Centres are gathered before any is inserted, because insertion changes the table these
        // indices refer to.
        for (int t : meshTriangles(tr, points, count)) {
            const auto& v = tr.triangles()[size_t(t)].v;
            const MeshPoint &a = tr.points()[size_t(v[0])], &b = tr.points()[size_t(v[1])], &c = tr.points()[size_t(v[2])];
            if (area(a, b, c) > largest) {
                centres.push_back({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3,
                                   (a.value + b.value + c.value) / 3});
            }
        }
        for (const MeshPoint& p : centres) {
            // The cap of twice the extra points matches what meshFits admitted, so refinement
            // cannot outgrow the point table.
            if (int(tr.points().size()) - 3 >= kMeshPointLimit || added >= 2 * extra || tr.failed()) {
                break;
            }
            if (tr.insert(p)) {
                ++added;
                grew = true;
            }
        }
    }

    // The mesh's own numbering leaves out the outer triangle's three corners.
    out.points.assign(tr.points().begin() + 3, tr.points().end());
    // Selected afresh, since insertions have replaced triangles after the last selection.
    for (int t : meshTriangles(tr, points, count)) {
        const auto& v = tr.triangles()[size_t(t)].v;
        out.triangles.push_back({v[0] - 3, v[1] - 3, v[2] - 3});
    }
    out.failed = tr.failed();
    writeDumps(out, dumpFolder);
    return 0;
}
