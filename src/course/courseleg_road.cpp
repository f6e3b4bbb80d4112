// One leg's road in 3D: the grid of vertices along the leg with its height noise, ripples and
// shading, the strips between the cross-section rows as a draw list, the trees and their shadows,
// the places of the signs, and the hand-over of the road's outer edges to the terrain boundary.
#include "course/_course.h"
#include "course/coursemath.h"
#include "course/legmesh.h"
#include "scene/model.h"
#include "scene/scenecontext.h"
#include "scene/sprite.h"
#include "scene/tex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace coursemath;
using platform::gfx::Vector3;

namespace {

constexpr float kBaseBrightness = 0.6f;
// The widest span of vertices one 16-bit index list can name.
constexpr int kMaxIndexSpan = 0xFFFF;
// An end row is taken as the leg's own only when its road centre lies this close (metres) to where
// the leg says its end is: a row saved before the course was edited belongs to other road.
constexpr float kEndRowFit = 1.0f;

uint32_t seedOf(float x) { return uint32_t(truncToInt(x)); }

Vector3 positionOf(const RoadVertex& v) { return {v.x, v.y, v.z}; }

bool endRowFits(const LegEndRow& row, const Vector3& point)
{
    if (!row.saved) {
        return false;
    }
    const RoadVertex& a = row.rows[4];
    const RoadVertex& b = row.rows[5];
    const float dx = (a.x + b.x) * 0.5f - point.x;
    const float dz = (a.z + b.z) * 0.5f - point.z;
    return dx * dx + dz * dz <= kEndRowFit * kEndRowFit;
}

RoadVertex vertexAt(const Vector3& p, float brightness) { return {p.x, p.y, p.z, brightness, 0.0f, 0.0f}; }

// One step of a row's ripple at one division (see the ripple's description in roadgeometry.h):
// a rise over `run` divisions with the slope growing, as long a fall with it shrinking, then the
// direction turns (toward the middle when the lift has gone far).
void rippleStep(RippleState& s, platform::sys::Random& generator, RoadVertex& v)
{
    auto add = [&](float factor) {
        s.value += float(s.direction) * s.slope;
        s.slope *= factor;
        v.y += s.value;
        if (s.direction > 0) {
            v.brightness += 2.0f * s.slope;
        }
    };
    if (s.falling == 0 && s.step < s.run && s.slope <= 1.0f) {
        add(1.8f);
        ++s.step;
        if (!(s.step < s.run && s.slope <= 1.0f)) {
            s.falling = s.step;
        }
        return;
    }
    if (s.falling > 0) {
        add(0.55f);
        if (--s.falling > 0) {
            return;
        }
    }
    s.direction = -s.direction;
    s.run = 2 + int(float(generator.next()) / 32768.0f * 5.0f);
    if (s.value < -0.5f) {
        s.direction = 1;
    } else if (s.value > 2.0f) {
        s.direction = -1;
    }
    s.step = 0;
    s.falling = 0;
    s.slope = 0.02f;
}

class RoadBuilder {
public:
    RoadBuilder(CourseLeg& leg, RoadMesh& mesh)
        : m_Leg(leg), m_Mesh(mesh), m_N(leg.m_Divisions), m_P(g_roadProfileCount), m_C(g_roadProfileCentre),
          m_First(g_roadProfileFirst), m_Profile(g_roadProfile)
    {
    }

    void Grid(const CourseLeg* before)
    {
        m_Mesh.Clear();
        m_Mesh.rows = m_P;
        m_Mesh.divisions = m_N;
        m_Mesh.vertices.resize(size_t(m_P) * size_t(m_N));
        DivisionZero(before);
        m_Generator.seed(seedOf(m_Leg.m_StartDistance * 2.3512f));
        for (int i = 1; i < m_N; ++i) {
            CoursePosition at;
            m_Leg.PositionAt(nullptr, m_Leg.m_StartDistance + float(i) * m_Leg.m_DivisionLength, at);
            const float b = at.grade > 0.0f ? kBaseBrightness + 2.5f * at.grade : kBaseBrightness;
            for (int r = 0; r < m_P; ++r) {
                const RoadProfilePoint& row = m_Profile[r];
                RoadVertex& v = m_Mesh.At(r, i);
                v = vertexAt(at.point + at.side * row.offset, b + row.shade);
                v.y += randomFloat(m_Generator, row.noiseMin, row.noiseMax);
            }
        }
    }

    // The ripples of the wide bands, the inner band row first, each further row starting from the
    // heights of the one inside it.
    void Bands(bool left, bool right)
    {
        if (left) {
            m_Generator.seed(seedOf(m_Leg.m_StartDistance * 3.14f));
            Ripple(m_C - 3);
            for (int r = m_C - 4; r >= m_C - 5; --r) {
                CopyHeights(r + 1, r);
                Ripple(r);
            }
        }
        if (right) {
            m_Generator.seed(seedOf(m_Leg.m_StartDistance * 18.93f));
            Ripple(m_C + 2);
            for (int r = m_C + 3; r <= m_C + 4; ++r) {
                CopyHeights(r - 1, r);
                Ripple(r);
            }
        }
    }

    // The end of the course: the road runs out level with its right half.
    void FlattenEnd()
    {
        const int last = m_N - 1;
        const float y = m_Mesh.At(m_C, last).y;
        for (int r = 1; r < m_P - 1; ++r) {
            m_Mesh.At(r, last).y = y;
            m_Mesh.At(r, last).brightness = kBaseBrightness;
        }
    }

    void SaveEndRow()
    {
        LegEndRow& end = m_Leg.m_EndRow;
        for (int r = 0; r < m_P; ++r) {
            end.rows[size_t(m_First + r)] = m_Mesh.At(r, m_N - 1);
        }
        end.ripple = m_Ripple;
        end.saved = true;
    }

    void TakeEndRow()
    {
        for (int r = 0; r < m_P; ++r) {
            m_Mesh.At(r, m_N - 1) = m_Leg.m_EndRow.rows[size_t(m_First + r)];
        }
    }

    void Bounds()
    {
        Vector3 lo = positionOf(m_Mesh.vertices[0]), hi = lo;
        for (int i = 0; i < m_P * m_N; ++i) {
            growBounds(lo, hi, positionOf(m_Mesh.vertices[size_t(i)]));
        }
        m_Leg.m_BoundsMin = lo;
        m_Leg.m_BoundsMax = hi;
        m_Leg.m_BoundsCentre = (lo + hi) * 0.5f;
        m_Leg.m_BoundsRadius = platform::gfx::length(hi - m_Leg.m_BoundsCentre) + 100.0f;
    }

    // The outer edges of the road area for the terrain: the outermost row on each side at every
    // division after the first, with the points across the road where the width changes from the
    // leg before and at the open ends, so that the boundary stays connected.
    template <typename Add>
    void Boundary(const CourseLeg* before, bool openEnd, Add&& add)
    {
        const int firstAbs = m_First, lastAbs = m_First + m_P - 1;
        auto grid = [&](int absRow, int division) -> const RoadVertex& { return m_Mesh.At(absRow - m_First, division); };
        if (!before) {
            for (int a = lastAbs - 1; a >= firstAbs; --a) {
                add(true, grid(a, 0));
            }
            add(false, grid(lastAbs, 0));
        } else {
            const int beforeFirst = before->m_LeftBand ? 0 : 3;
            const int beforeLast = before->m_RightBand ? kRoadProfileRows - 1 : 6;
            auto joint = [&](int absRow) {
                if (endRowFits(before->m_EndRow, m_Leg.m_StartPoint)) {
                    return before->m_EndRow.rows[size_t(absRow)];
                }
                return Across(absRow, 0);
            };
            for (int a = beforeFirst; a != firstAbs;) {
                a += a < firstAbs ? 1 : -1;
                add(true, joint(a));
            }
            for (int a = beforeLast; a != lastAbs;) {
                a += a < lastAbs ? 1 : -1;
                add(false, joint(a));
            }
        }
        for (int i = 1; i < m_N; ++i) {
            add(true, grid(firstAbs, i));
            add(false, grid(lastAbs, i));
        }
        if (openEnd) {
            for (int a = firstAbs + 1; a < lastAbs; ++a) {
                add(true, grid(a, m_N - 1));
            }
        }
    }

    // The strips between the rows and their textures.
    void Strips()
    {
        const float roadT = m_Profile[m_C - 1].textureLength;
        for (int k = 0; k < 4; ++k) {
            SetRowTexture([&](int i) -> RoadVertex& { return m_Mesh.At(m_C - 2 + k, i); }, float(k - 1), roadT);
        }
        Texture(SLOT_EDGE_1_LEFT);
        GridStrip(m_C - 2, m_C - 1);
        Texture(SLOT_EDGE_1_LEFT + 1);
        GridStrip(m_C, m_C + 1);

        const int segment = m_Leg.m_SegmentType;
        if (segment == SEGMENT_START || segment == SEGMENT_FINISH || segment == SEGMENT_OVERRUN) {
            // The start, finish or run-out picture spans the leg once.
            const int base = CopyRows(m_C - 1, m_C, 0.0f, 1.0f, 0.0f);
            Texture(uint32_t(segment));
            CopyStrip(base);
        } else {
            Texture(SLOT_ROAD);
            GridStrip(m_C - 1, m_C);
        }

        int slot = 3;
        for (int r = m_C - 2; r >= 1 && slot < kSceneTextureSlots; --r, slot += 2) {
            const int base = CopyRows(r, r - 1, 0.0f, 1.0f, m_Profile[r].textureLength);
            Texture(uint32_t(slot));
            CopyStrip(base);
        }
        slot = 4;
        for (int r = m_C + 2; r <= m_P - 1 && slot < kSceneTextureSlots; ++r, slot += 2) {
            const int base = CopyRows(r - 1, r, 0.0f, m_Profile[r].uRight, m_Profile[r].textureLength);
            Texture(uint32_t(slot));
            CopyStrip(base);
        }
    }

    void Trees(const std::vector<TreeLine>& lines, const std::vector<TreeGroup>& groups)
    {
        const int count = m_Leg.m_TreeCount;
        if (count < 1 || !m_Leg.m_Signs.empty() || m_N < 2) {
            return;
        }
        std::vector<int> candidates;
        for (int r = 1; r < m_P; ++r) {
            if (!m_Profile[r].treeFlag) {
                continue;
            }
            const Vector3 d = positionOf(m_Mesh.At(r, 1)) - positionOf(m_Mesh.At(r, 0));
            if (platform::gfx::dot(d, d) >= 2.25f) {
                candidates.push_back(r);
            }
        }
        if (candidates.empty()) {
            return;
        }
        m_Mesh.drawList.push_back(ROAD_BLEND_ON);
        const int ncand = int(candidates.size());
        // Without a group, or with an empty one, no tree stands.
        if (!groups.empty()) {
            m_Leg.m_TreeGroup = m_Generator.next() % int(groups.size());
            const TreeGroup& group = groups[size_t(m_Leg.m_TreeGroup)];
            if (group.count > 0 && group.first >= 0 && group.first + group.count <= int(lines.size())) {
                m_Mesh.trees.assign(size_t(count), TreePlacement{});
                std::vector<int> rowAt(size_t(m_N), -1); // the candidate chosen at each division
                for (int t = 0; t < count; ++t) {
                    const int k = m_Generator.next() % (m_N - 1);
                    if (rowAt[size_t(k)] >= 0) {
                        continue; // the division holds a tree already
                    }
                    const TreeLine& line = lines[size_t(group.first + m_Generator.next() % group.count)];
                    int c = m_Generator.next() % ncand;
                    if ((k > 0 && rowAt[size_t(k - 1)] == c) || rowAt[size_t(k + 1)] == c) {
                        c = (c + (m_Generator.next() % 2 ? 1 : -1) + ncand) % ncand;
                    }
                    rowAt[size_t(k)] = c;
                    Tree(t, k, candidates[size_t(c)], line);
                }
            }
        }
        m_Mesh.drawList.push_back(ROAD_BLEND_OFF);
    }

    void Signs()
    {
        for (CourseSign& sign : m_Leg.m_Signs) {
            const int division = std::clamp(sign.division, 0, m_N - 1);
            int row; // the sign stands between this row and the one before it
            bool right = false;
            if (sign.across) {
                row = m_C;
            } else {
                if (m_Leg.m_Bend < -3.0f) {
                    right = false;
                } else if (m_Leg.m_Bend > 3.0f) {
                    right = true;
                } else {
                    right = m_Generator.next() % 10 >= 5;
                }
                row = right ? m_C + 2 : m_C - 2;
            }
            Vector3 at;
            if (row - 1 >= 0 && row < m_P) {
                const RoadVertex& a = m_Mesh.At(row - 1, division);
                const RoadVertex& b = m_Mesh.At(row, division);
                at = {(a.x + b.x) * 0.5f, std::max(a.y, b.y), (a.z + b.z) * 0.5f};
            } else {
                // That side's band is off: the sign stands where the full cross-section would put
                // it, as high as the outermost row in use there.
                const int absRow = right ? 7 : 3;
                const float offset = (g_roadProfilePoints[absRow - 1].offset + g_roadProfilePoints[absRow].offset) * 0.5f;
                CoursePosition p;
                m_Leg.PositionAt(nullptr, m_Leg.m_StartDistance + float(division) * m_Leg.m_DivisionLength, p);
                at = p.point + p.side * offset;
                at.y = std::max(p.point.y, m_Mesh.At(right ? m_P - 1 : 0, division).y);
            }
            const float f = m_Leg.m_Length > 0.0f ? (sign.distance - m_Leg.m_StartDistance) / m_Leg.m_Length : 0.0f;
            const float heading = m_Leg.m_StartHeading + f * m_Leg.m_BendRad;
            sign.world = platform::gfx::matrixRotationY(heading) * platform::gfx::matrixTranslation(at.x, at.y, at.z);
        }
    }

    void End() { m_Mesh.drawList.push_back(ROAD_END); }

private:
    void DivisionZero(const CourseLeg* before)
    {
        if (before && endRowFits(before->m_EndRow, m_Leg.m_StartPoint)) {
            for (int r = 0; r < m_P; ++r) {
                m_Mesh.At(r, 0) = before->m_EndRow.rows[size_t(m_First + r)];
            }
            m_Ripple = before->m_EndRow.ripple;
            return;
        }
        // The first leg, or one whose predecessor has no end row of this road yet.
        for (int r = 0; r < m_P; ++r) {
            m_Mesh.At(r, 0) = Across(m_First + r, 0);
        }
        m_Ripple.fill(RippleState{});
    }

    // The vertex of a full cross-section row at a division, straight from the leg's centre line.
    RoadVertex Across(int absRow, int division) const
    {
        CoursePosition at;
        m_Leg.PositionAt(nullptr, m_Leg.m_StartDistance + float(division) * m_Leg.m_DivisionLength, at);
        return vertexAt(at.point + at.side * g_roadProfilePoints[absRow].offset, kBaseBrightness);
    }

    void CopyHeights(int from, int to)
    {
        for (int i = 1; i < m_N; ++i) {
            m_Mesh.At(to, i).y = m_Mesh.At(from, i).y;
        }
    }

    // The ripple of one row along its divisions; the 8 m rows pass part of theirs inward.
    void Ripple(int r)
    {
        const int absRow = m_First + r;
        RippleState& s = m_Ripple[size_t(absRow)];
        for (int i = 1; i < m_N; ++i) {
            RoadVertex& v = m_Mesh.At(r, i);
            rippleStep(s, m_Generator, v);
            if (absRow == 2) {
                m_Mesh.At(r + 1, i).y += s.value / 8.0f;
                v.brightness += s.value / 8.0f + s.value / 10.0f;
            } else if (absRow == 7) {
                v.brightness = std::max(v.brightness + 0.2f - s.value / 8.0f, 0.5f);
                RoadVertex& inner = m_Mesh.At(r - 1, i);
                inner.brightness += 0.2f - s.value / 10.0f;
                inner.y += s.value / 8.0f;
                m_Mesh.At(r - 2, i).brightness += v.brightness;
            }
        }
    }

    // v along a row: from frac(start / T) by the leg's length in repeats of T, or from 0.99 down
    // to 0 over the leg for T = 0.
    template <typename Row>
    void SetRowTexture(Row&& row, float u, float t)
    {
        const float last = float(m_N - 1);
        const float f = t > 0.0f ? std::fmod(m_Leg.m_StartDistance / t, 1.0f) : 0.0f;
        for (int i = 0; i < m_N; ++i) {
            RoadVertex& v = row(i);
            v.u = u;
            v.v = t > 0.0f ? f + m_Leg.m_Length / t * float(i) / last : 0.99f - 0.99f * float(i) / last;
        }
    }

    // Copies of two grid rows, interleaved, with their texture coordinates; the index of the first.
    int CopyRows(int a, int b, float ua, float ub, float t)
    {
        const int base = int(m_Mesh.vertices.size());
        m_Mesh.vertices.resize(m_Mesh.vertices.size() + 2 * size_t(m_N));
        for (int i = 0; i < m_N; ++i) {
            m_Mesh.vertices[size_t(base + 2 * i)] = m_Mesh.At(a, i);
            m_Mesh.vertices[size_t(base + 2 * i + 1)] = m_Mesh.At(b, i);
        }
        SetRowTexture([&](int i) -> RoadVertex& { return m_Mesh.vertices[size_t(base + 2 * i)]; }, ua, t);
        SetRowTexture([&](int i) -> RoadVertex& { return m_Mesh.vertices[size_t(base + 2 * i + 1)]; }, ub, t);
        return base;
    }

    void Texture(uint32_t slot)
    {
        m_Mesh.drawList.push_back(ROAD_TEXTURE);
        m_Mesh.drawList.push_back(slot);
    }

    void GridStrip(int a, int b) { Strip(a, b, m_P); }
    void CopyStrip(int base) { Strip(base, base + 1, 2); }

    // The strip between row A (vertex a0 + i x stride at division i) and row B: index pairs
    // (B, A) along the divisions, in pieces whose indices stay within 16 bits.
    void Strip(int a0, int b0, int stride)
    {
        const int gap = std::abs(b0 - a0);
        const int step = std::max(1, (kMaxIndexSpan - gap) / stride); // divisions per piece, less one
        for (int i0 = 0; i0 < m_N - 1; i0 += step) {
            const int i1 = std::min(m_N - 1, i0 + step);
            const int first = std::min(a0, b0) + i0 * stride;
            const int last = std::max(a0, b0) + i1 * stride;
            m_Mesh.drawList.insert(m_Mesh.drawList.end(),
                                   {ROAD_STRIP, uint32_t(first), uint32_t(last - first + 1),
                                    uint32_t(m_Mesh.indices.size()), uint32_t(2 * (i1 - i0 + 1))});
            for (int i = i0; i <= i1; ++i) {
                m_Mesh.indices.push_back(uint16_t(b0 + i * stride - first));
                m_Mesh.indices.push_back(uint16_t(a0 + i * stride - first));
            }
        }
    }

    // Tree t at division k in the strip between rows r - 1 and r, with its shadow.
    void Tree(int t, int k, int r, const TreeLine& line)
    {
        TreePlacement& tree = m_Mesh.trees[size_t(t)];
        const float v = line.variation;
        const float s = 1.0f + v / 2.0f - randomFloat(m_Generator, 0.0f, v);
        tree.width = (line.baseWidth + randomFloat(m_Generator, line.widthMin, line.widthMax) +
                      randomFloat(m_Generator, -0.5f, 0.5f)) * s;
        tree.height = (line.baseHeight + randomFloat(m_Generator, line.heightMin, line.heightMax) +
                       randomFloat(m_Generator, -0.5f, 0.5f)) * s;
        const float lateral = line.lateral;
        auto surface = [&](int division) {
            return platform::gfx::lerp(positionOf(m_Mesh.At(r - 1, division)), positionOf(m_Mesh.At(r, division)), lateral);
        };
        const Vector3 ground = surface(k);
        const float brightness = m_Mesh.At(r, k).brightness;
        tree.present = true;
        tree.foot = ground - Vector3{0.0f, 0.4f, 0.0f};
        tree.brightness = std::min(brightness + 0.3f, 1.0f);
        tree.tilt = randomFloat(m_Generator, -0.5f, 0.5f) * kDegToRad;
        tree.slot = line.slot;

        // The shadow lies on the ground along the road, at most one division long.
        CoursePosition at;
        m_Leg.PositionAt(nullptr, m_Leg.m_StartDistance + float(k) * m_Leg.m_DivisionLength, at);
        const Vector3 forward{std::sin(at.heading), 0.0f, std::cos(at.heading)};
        const float length = std::clamp(line.shadowLength * tree.height, 0.0f, m_Leg.m_DivisionLength);
        const float reach = m_Leg.m_DivisionLength > 0.0f ? length / m_Leg.m_DivisionLength : 0.0f;
        const float farY = platform::gfx::lerp(ground, surface(k + 1), reach).y;
        const Vector3 half = at.side * (tree.width * 0.5f);
        const Vector3 shift = forward * length + at.side * (line.shadowOffset * tree.width);
        const Vector3 corners[4] = {ground - half, ground + half, ground - half + shift, ground + half + shift};
        const float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
        const int base = int(m_Mesh.vertices.size());
        for (int c = 0; c < 4; ++c) {
            RoadVertex corner = vertexAt(corners[c], brightness);
            corner.y = (c < 2 ? ground.y : farY) + 0.01f;
            corner.u = uv[c][0];
            corner.v = uv[c][1];
            m_Mesh.vertices.push_back(corner);
        }
        Texture(uint32_t(line.slot + 1));
        m_Mesh.drawList.insert(m_Mesh.drawList.end(),
                               {ROAD_STRIP, uint32_t(base), 4u, uint32_t(m_Mesh.indices.size()), 4u});
        for (uint16_t i = 0; i < 4; ++i) {
            m_Mesh.indices.push_back(i);
        }
    }

    CourseLeg& m_Leg;
    RoadMesh& m_Mesh;
    const int m_N;
    const int m_P;
    const int m_C;
    const int m_First;
    const RoadProfilePoint* m_Profile;
    std::array<RippleState, kRoadProfileRows> m_Ripple{};
    platform::sys::Random m_Generator;
};

struct TexRelease {
    void operator()(Tex* texture) const
    {
        if (texture) {
            texture->Release();
        }
    }
};

} // namespace

LegMesh* legMeshOf(const CourseLeg& leg) { return dynamic_cast<LegMesh*>(leg.m_Mesh.get()); }

bool CourseLeg::BuildRoadMesh(bool outlinePass, RoadMesh& mesh)
{
    // The outline pass works the grid out as wide as it can be, so that the end row it saves
    // serves the next leg whatever bands the two legs get.
    const bool left = m_LeftBand, right = m_RightBand;
    if (outlinePass) {
        m_LeftBand = m_RightBand = true;
    }
    Build();
    m_LeftBand = left;
    m_RightBand = right;

    RoadBuilder builder(*this, mesh);
    const CourseLeg* before = m_Prev;
    builder.Grid(before);
    builder.Bands(outlinePass || m_LeftBand, outlinePass || m_RightBand);
    if (!m_Next) {
        builder.FlattenEnd();
    }
    if (outlinePass) {
        builder.SaveEndRow();
        return false;
    }
    // Neighbouring legs share their border vertices: the last division is the one the outline
    // pass saved for the next leg.
    if (endRowFits(m_EndRow, m_EndPoint)) {
        builder.TakeEndRow();
    }
    builder.Bounds();
    if (m_Course->m_BuildingTerrain) {
        const bool openEnd = !m_Next && !m_Course->IsClosed();
        builder.Boundary(m_Course->PrevLeg(this), openEnd,
                         [this](bool leftEdge, const RoadVertex& v) { m_Course->AddBoundaryPoint(leftEdge, v); });
        return false;
    }
    builder.Strips();
    builder.Trees(m_Course->TreeLines(), m_Course->TreeGroups());
    builder.Signs();
    builder.End();
    return true;
}

bool CourseLeg::BuildRoad(bool outlinePass)
{
    RoadMesh& mesh = m_Course->m_RoadScratch;
    if (!BuildRoadMesh(outlinePass, mesh)) {
        return true;
    }
    namespace gfx = platform::gfx;
    SceneContext* scene = m_Course->Scene();
    gfx::Device* device = scene ? scene->renderDevice : nullptr;
    std::unique_ptr<gfx::VertexBuffer> buffer;
    if (device) {
        buffer = device->createVertexBuffer(gfx::fvf::Scene, uint32_t(mesh.vertices.size()),
                                            g_vertexBufferCaps | gfx::vbcaps::WriteOnly);
    }
    void* data = nullptr;
    if (!buffer || buffer->lock(gfx::lock::WriteOnly, &data) != gfx::kOk) {
        ReleaseGeometry();
        return false;
    }
    auto* out = static_cast<SceneVertex*>(data);
    for (const RoadVertex& v : mesh.vertices) {
        const float b = std::min(v.brightness, 1.0f);
        *out++ = {v.x, v.y, v.z, packColor(b, b, b, 1.0f), v.u, v.v};
    }
    buffer->unlock();

    auto legMesh = std::make_unique<LegMesh>();
    legMesh->road = std::move(buffer);
    legMesh->indices = mesh.indices;
    legMesh->drawList = mesh.drawList;
    for (const TreePlacement& tree : mesh.trees) {
        if (!tree.present) {
            legMesh->trees.emplace_back();
            continue;
        }
        auto sprite = std::make_unique<Sprite>(*scene);
        sprite->Setup(m_Course->GetSceneTexture(tree.slot), tree.foot.x, tree.foot.y, tree.foot.z, tree.width,
                      tree.height, false, true);
        sprite->SetColor(tree.brightness, tree.brightness, tree.brightness, 1.0f);
        sprite->SetRotation(tree.tilt);
        // Drawn by the leg, not by the render lists.
        sprite->Hide();
        legMesh->trees.push_back(std::move(sprite));
    }
    m_Mesh = std::move(legMesh);
    return true;
}

bool CourseLeg::HasRoadMesh() const
{
    const LegMesh* mesh = legMeshOf(*this);
    return mesh && mesh->road;
}

bool CourseLeg::AddSign(const char* bitmap, float distance, Model* model, bool across)
{
    if (!(distance >= m_StartDistance && distance < m_StartDistance + m_Length) || m_Divisions < 2) {
        return false;
    }
    const float q = m_DivisionLength > 0.0f ? (distance - m_StartDistance) / m_DivisionLength : 0.0f;
    CourseSign sign;
    sign.division = std::clamp(truncToInt(q), 0, m_Divisions - 2);
    sign.distance = m_StartDistance + float(sign.division) * m_DivisionLength;
    sign.model = model;
    sign.across = across;
    SceneContext* scene = m_Course->Scene();
    if (bitmap && scene) {
        sign.picture = loadSharedTexture(*scene, bitmap, 0, 0);
    }
    m_Signs.insert(m_Signs.begin(), sign);
    ReleaseGeometry();
    return true;
}

void CourseLeg::ClearSigns()
{
    for (CourseSign& sign : m_Signs) {
        TexRelease{}(sign.picture);
    }
    m_Signs.clear();
}

bool CourseLeg::TickRelease()
{
    m_ReleaseCountdown = std::max(m_ReleaseCountdown - 1, 0);
    return m_ReleaseCountdown == 0;
}
