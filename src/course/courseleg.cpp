/*
 * Turns a leg's length, grade, bend and wind into road geometry that continues the leg before it.
 * Init stores the values and links the leg into its course; the setters change them; both end in
 * Build, which derives headings, end point, height profile, bounds and tree count. PositionAt then
 * answers from those results, and the outline and overlap test are sampled through it. Build reads
 * the previous leg's end but changes only its own leg, so after an edit the following legs need
 * building too, front to back.
 */
#include "course/courseleg.h"

#include "course/_course.h"
#include "course/coursemath.h"
#include "course/scenery.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace coursemath;

int CourseLeg::s_liveLegs = 0;

namespace {

// No real leg comes near this many division points; it only keeps a wild value from a file from
// asking for gigabytes.
constexpr int kMaxDivisions = 1000000;

// Both tables are indexed by the mark, MARK_NORMAL to MARK_CURRENT, which is why SetMark turns
// away values outside that range.
constexpr uint32_t kLineColour[3] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFF00u};
constexpr uint32_t kFillColour[3] = {0x32989D0Cu, 0x80980000u, 0x80989D0Cu};

float fraction(float x) { return std::fmod(x, 1.0f); }

} // namespace

// Construction already puts the leg into the course's list and builds it, so the course must exist
// and its earlier legs must be built.
CourseLeg::CourseLeg(_Course* course, int32_t kind, float length, float grade, float bend, int32_t segmentType,
                     float startDistance)
    : m_Course(course)
{
    ++s_liveLegs;
    Init(kind, length, grade, bend, segmentType, startDistance);
}

CourseLeg::~CourseLeg()
{
    --s_liveLegs;
    ClearSigns();
    // The course is told last so that it keeps no pointer to a leg that is gone.
    if (m_Course)
        m_Course->ForgetLeg(this);
}

void CourseLeg::Init(int32_t kind, float length, float grade, float bend, int32_t segmentType, float startDistance)
{
    m_Kind = kind;
    m_Length = length;
    m_Grade = grade;
    m_Bend = std::fabs(bend) < 0.0001f ? 0.0f : bend;
    m_SegmentType = segmentType;
    m_StartDistance = startDistance;
    m_Wind = 0.0f;
    m_PrevWind = 0.0f;
    m_Flags = 0;
    m_Reserved = 0.0f;
    m_Divisions = 0;
    m_Elevation.clear();
    m_GradeAt.clear();
    m_LeftBand = false;
    m_RightBand = false;
    // Linking comes before Build, which finds the leg before through m_Prev. A leg that is already
    // in the list keeps its place when it is initialised again.
    if (!m_Linked)
        m_Course->LinkAtTail(this);
    Build();
    SetMark(MARK_NORMAL);
    if (m_Kind == FINISH)
        m_Course->m_FinishLeg = this;
}

// The order of steps matters: the bend and the previous leg's values come first, then the point
// counts, the headings and end point, the profile, and last the bounds, which query the finished
// road.
void CourseLeg::Build()
{
    ReleaseGeometry();
    ReleaseOutline();
    selectRoadProfile(m_LeftBand, m_RightBand);

    // Bends under a tenth of a degree become exactly 0, so later tests against 0 choose between
    // line and arc and the radius never divides by a tiny angle. The finite test also catches a
    // value that is not a number.
    if (std::fabs(m_Bend) < 0.1f || !std::isfinite(m_Bend)) {
        m_BendRad = 0.0f;
        m_Bend = 0.0f;
    } else {
        m_BendRad = m_Bend * kDegToRad;
        // The change goes one way: a CURVE whose bend is later set to 0 stays a CURVE, so IsCurve
        // asks the bend and not the kind.
        if (m_Kind == STREIGHT)
            m_Kind = CURVE;
    }

    const CourseLeg* before = m_Prev;
    if (before) {
        m_StartDistance = before->m_StartDistance + before->m_Length;
        m_PrevGrade = before->m_Grade;
    } else {
        m_PrevGrade = 0.0f;
    }
    const CourseLeg* windBefore = m_Course->PrevLeg(this);
    m_PrevWind = windBefore ? windBefore->m_Wind : 0.0f;

    // Division points: enough for the bend, one per 10 m, and enough to ramp the grade change.
    const float gradeChange = m_Grade - m_PrevGrade;
    int n;
    if (!(m_Flags & LEG_KEEP_PROFILE) || m_Divisions < 2) {
        // For example, a 100 m leg bending 90 degrees with a grade change of 0.05 asks for 3
        // points for the grade, 43 for the bend and 10 for the length; 43 wins and is rounded up
        // to 44.
        int t = std::min(truncToInt(std::fabs(gradeChange * 100.0f * 0.5f)), kMaxDivisions) + 1;
        t = std::min(t, truncToInt(m_Length));
        n = truncToInt(std::fabs(m_Bend * 0.48f));
        n = std::max({n, truncToInt(m_Length / 10.0f), t, 2});
        n = std::min(n, kMaxDivisions);
        if (n & 1)
            ++n;
        if (m_SegmentType != SEGMENT_ROAD)
            n = 2;
        m_Flags &= ~LEG_KEEP_PROFILE;
    } else {
        n = m_Divisions;
    }
    // n points enclose n - 1 divisions, and n is at least 2 here, so the divisor is never 0.
    m_DivisionLength = m_Length / static_cast<float>(n - 1);

    int strips = std::max({2, truncToInt(std::fabs(m_Bend * 0.24f)),
                           std::min(truncToInt(std::fabs(gradeChange * 100.0f * 0.25f)), kMaxDivisions) + 1});
    // The outline is coarser than the road: 90 degrees gives 14, made odd as 15, hence 30 points
    // over both sides. A straight leg needs just its four corners.
    int d = std::min(truncToInt(std::fabs(m_Bend * 0.16f)), kMaxDivisions);
    if (m_Bend != 0.0f && d < 3)
        d = 3;
    if (!(d & 1))
        ++d;
    m_StripCount = 2 * strips;
    m_OutlineCount = 2 * (d > 2 ? d : 2);

    // A profile from a file is kept only if both arrays match the point count; otherwise the flag
    // is dropped and the ramp below fills them.
    if (!(m_Flags & LEG_KEEP_PROFILE) || m_Elevation.size() != static_cast<size_t>(n) ||
        m_GradeAt.size() != static_cast<size_t>(n)) {
        m_Flags &= ~LEG_KEEP_PROFILE;
        m_Elevation.resize(n); // every point is set by the ramp below
        m_GradeAt.resize(n);
    }
    m_Divisions = n;

    // An imported start point stays put, and PositionAt on the leg before closes the gap to it.
    // The first leg starts at the origin.
    if (!(m_Flags & LEG_KEEP_START_POINT))
        m_StartPoint = before ? before->m_EndPoint : Vector3{};
    m_StartHeading = before ? before->m_EndHeading : 0.0f;
    m_EndHeading = m_StartHeading + m_BendRad;

    if (m_BendRad == 0.0f) {
        m_Radius = 10000.0f;
        m_AngleStep = 0.0f;
        m_EndPoint.x = m_StartPoint.x + std::sin(m_EndHeading) * m_Length;
        m_EndPoint.z = m_StartPoint.z + std::cos(m_EndHeading) * m_Length;
    } else {
        // The radius is negative for a right turn, which puts the centre on the right. From the
        // origin at heading 0, 100 m through 90 degrees gives a radius of about -63.66, the centre
        // at x 63.66 and the end at x 63.66, z 63.66.
        const float r = -(m_Length / m_BendRad);
        m_Radius = r;
        m_Centre = {m_StartPoint.x - std::cos(m_StartHeading) * r, 0.0f, m_StartPoint.z + std::sin(m_StartHeading) * r};
        m_EndPoint.x = m_Centre.x + r * std::cos(m_EndHeading);
        m_EndPoint.z = m_Centre.z - r * std::sin(m_EndHeading);
        m_AngleStep = m_BendRad / static_cast<float>(n - 1);
    }

    // The grade ramps from the leg before toward this leg's grade, (n - 1) / n of the way by the
    // last division point.
    if (!(m_Flags & LEG_KEEP_PROFILE)) {
        // In locals: a long leg has up to a hundred thousand points.
        float y = m_StartPoint.y;
        float g = m_PrevGrade;
        const float step = gradeChange / static_cast<float>(n);
        const float division = m_DivisionLength;
        float lowest = y, highest = y;
        float* elevation = m_Elevation.data();
        float* gradeAt = m_GradeAt.data();
        // Height and grade are stored before they advance. A 30 m leg going from grade 0 to 0.04
        // has 4 points 10 m apart, with grades 0, 0.01, 0.02, 0.03 and heights 0, 0, 0.1, 0.3
        // above its start.
        for (int i = 0; i < n; ++i) {
            elevation[i] = y;
            gradeAt[i] = g;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            y += division * g;
            g += step;
        }
        m_MinElevation = lowest;
        m_MaxElevation = highest;
    } else {
        m_MinElevation = m_MaxElevation = m_StartPoint.y;
        for (int i = 1; i < n; ++i) {
            m_MinElevation = std::min(m_MinElevation, m_Elevation[i]);
            m_MaxElevation = std::max(m_MaxElevation, m_Elevation[i]);
        }
    }
    m_EndPoint.y = m_Elevation[n - 1];
    // How far into a 24 m repeat the leg starts, so the pattern runs on across legs: a start at 60
    // m gives 0.5.
    m_TextureOffset = fraction(m_StartDistance / 24.0f);

    // Has to follow the end point and the profile, since on a bend it calls PositionAt.
    ComputeBounds();

    if (m_DivisionLength >= 0.5f) {
        // Drawn from a generator of the leg's own, seeded by where the leg starts, so that a
        // rebuilt leg carries the same trees and no other user of random numbers is disturbed.
        const SceneryValues& scenery = sceneryValues();
        platform::sys::Random generator(std::bit_cast<uint32_t>(m_StartDistance));
        const float per100 = m_Length / 100.0f;
        int count = truncToInt(randomFloat(generator, per100 * scenery.treesPer100Min, per100 * scenery.treesPer100Max));
        // A draw that truncates to nothing is replaced by a small one from 0 to 4, so short legs
        // can still have trees.
        if (count <= 0)
            count = truncToInt(randomFloat(generator, 0.0f, 4.0f));
        count = std::min(count, truncToInt(scenery.maxTreesPerSection));
        // At most one tree for each division.
        m_TreeCount = std::min(count, n - 1);
    }
}

void CourseLeg::ComputeBounds()
{
    m_BoundsMin = m_BoundsMax = m_StartPoint;
    growBounds(m_BoundsMin, m_BoundsMax, m_EndPoint);
    if (m_BendRad != 0.0f) {
        // An arc reaches furthest out where its heading crosses a multiple of pi/2.
        const float a = std::fmod(m_StartHeading, kPi);
        // Taking whole half turns off the start heading leaves multiples of pi/2 as such
        // multiples. A start at 45 degrees with a bend of 90 runs to 135 and crosses 90 halfway,
        // so the point at half the length is added.
        const float b = a + m_BendRad;
        if (m_Bend > 0.0f) {
            for (float c : {kPi, kHalfPi, 0.0f, -kHalfPi})
                if (a < c && b > c)
                    AddBoundsCrossing(m_Length * (c - a) / m_BendRad);
        } else {
            for (float c : {-kPi, -kHalfPi, 0.0f, kHalfPi})
                if (a > c && b < c)
                    AddBoundsCrossing(m_Length * (c - a) / m_BendRad);
        }
    }
    m_BoundsCentre = (m_BoundsMin + m_BoundsMax) * 0.5f;
    m_BoundsRadius = platform::gfx::length(m_BoundsMax - m_BoundsCentre);
}

void CourseLeg::AddBoundsCrossing(float along)
{
    CoursePosition at;
    // No cursor is passed, so the query stays on this leg. The box grows by 4 m to either side and
    // 8 m up and down around the point.
    PositionAt(nullptr, m_StartDistance + std::max(along, 0.0f), at);
    const Vector3 offset = at.side * 4.0f + Vector3{0.0f, 8.0f, 0.0f};
    growBounds(m_BoundsMin, m_BoundsMax, at.point + offset);
    growBounds(m_BoundsMin, m_BoundsMax, at.point - offset);
}

// When this answers false, out is untouched and the cursor holds the neighbour to ask next, so
// callers repeat until it answers true.
bool CourseLeg::PositionAt(CourseLeg** cursor, float distance, CoursePosition& out) const
{
    if (cursor) {
        if (distance < m_StartDistance) {
            if (m_Prev) {
                *cursor = m_Prev;
                return false;
            }
            *cursor = nullptr;
            // The emptied cursor tells the caller that the distance lay off the course, while the
            // answer is still a usable point. A leg from 100 to 150 passes 150 on to the next leg;
            // as the last leg it answers for 149.99.
            distance = m_StartDistance;
        } else if (distance >= m_StartDistance + m_Length) {
            if (m_Next) {
                *cursor = m_Next;
                return false;
            }
            *cursor = nullptr;
            distance = m_StartDistance + m_Length - 0.01f;
        }
    }

    const float d = distance - m_StartDistance;
    const Profile profile = ProfileAt(d);
    const float y = profile.height;
    out.grade = profile.grade;
    const float f = m_Length < 0.0001f ? 0.0f : d / m_Length;
    const float h = m_BendRad == 0.0f ? m_StartHeading : m_StartHeading + m_BendRad * f;
    const float sinH = std::sin(h);
    const float cosH = std::cos(h);
    out.heading = h;
    out.side = {cosH, 0.0f, -sinH};
    // These are the formulas Build uses for the end point, so the road meets the next leg without
    // a gap.
    if (m_BendRad == 0.0f)
        out.point = {m_StartPoint.x + d * sinH, y, m_StartPoint.z + d * cosH};
    else
        out.point = {m_Centre.x + m_Radius * cosH, y, m_Centre.z - m_Radius * sinH};

    // A next leg whose start point came from a file: bend the road onto it by the leg's end.
    if (m_Next && (m_Next->m_Flags & LEG_KEEP_START_POINT))
        out.point += (m_Next->m_StartPoint - m_EndPoint) * f;

    out.prevWind = m_PrevWind;
    return true;
}

bool CourseLeg::SetBend(float bendDegrees, float length)
{
    // The comparisons are written negated so that a value that is not a number fails them. A
    // refused call leaves the leg as it was.
    if (!(std::fabs(bendDegrees) <= 270.0f) || !(length >= 5.0f) || !std::isfinite(length))
        return false;
    // Start point and profile from a file no longer fit the edited leg, so both are given up and
    // Build works them out afresh.
    m_Flags &= ~(LEG_KEEP_START_POINT | LEG_KEEP_PROFILE);
    m_Bend = bendDegrees;
    m_Length = length;
    m_Reserved = 0.0f;
    Build();
    return true;
}

namespace {

// value held within -bound..bound (a value that is not a number as 0); kept tells whether it
// stood as given.
float limited(float value, float bound, bool& kept)
{
    kept = value >= -bound && value <= bound;
    if (kept)
        return value;
    return std::isnan(value) ? 0.0f : std::clamp(value, -bound, bound);
}

} // namespace

// Unlike SetBend, a value out of range is still applied, held at the limit: 0.4 sets 0.25, a 25
// percent climb, and answers false.
bool CourseLeg::SetGrade(float grade)
{
    bool kept;
    grade = limited(grade, 0.25f, kept);
    m_Flags &= ~(LEG_KEEP_START_POINT | LEG_KEEP_PROFILE);
    m_Grade = grade;
    m_Reserved = 0.0f;
    Build();
    return kept;
}

bool CourseLeg::SetWind(float wind)
{
    bool kept;
    m_Wind = limited(wind, 50.0f, kept);
    // The road's shape and any kept profile stay; the next leg takes this wind as its m_PrevWind
    // when it is built itself.
    Build();
    return kept;
}

// The keep flags survive, so a profile from a file holds its heights and point count and is spread
// over the new length.
void CourseLeg::SetLength(float length)
{
    m_Length = length;
    m_Reserved = 0.0f;
    Build();
}

void CourseLeg::SetBendOnly(float bendDegrees)
{
    m_Bend = bendDegrees;
    m_Reserved = 0.0f;
    Build();
}

float CourseLeg::GradeForEndHeight(float target)
{
    const int n = m_Divisions;
    auto endHeight = [&](float grade) {
        float y = m_StartPoint.y;
        float g = m_PrevGrade;
        const float step = (grade - m_PrevGrade) / static_cast<float>(n);
        for (int i = 0; i < n - 1; ++i) {
            y += m_DivisionLength * g;
            g += step;
        }
        return y;
    };
    float lo = -5.0f, hi = 5.0f, x = 0.0f;
    for (int i = 0; i < 101; ++i) {
        const float end = endHeight(x);
        if (std::fabs(end - target) <= 0.0001f)
            break;
        if (end < target)
            lo = x;
        else
            hi = x;
        x = (lo + hi) / 2.0f;
    }
    return x;
}

void CourseLeg::SetMark(int32_t mark)
{
    if (mark == m_Mark || mark < MARK_NORMAL || mark > MARK_CURRENT)
        return;
    ReleaseGeometry();
    if (mark == MARK_CURRENT) {
        CourseLeg* previous = m_Course->CurrentLeg();
        // The old current leg goes through its own SetMark to get its normal colours back. That
        // call takes the other branch, so the recursion is one level deep.
        if (previous && previous != this)
            previous->SetMark(MARK_NORMAL);
        m_Course->SetCurrentLeg(this);
    } else if (m_Course->CurrentLeg() == this) {
        m_Course->SetCurrentLeg(nullptr);
    }
    m_Mark = mark;
    m_LineColour = kLineColour[mark];
    m_FillColour = kFillColour[mark];
}

void CourseLeg::ReleaseGeometry() { m_Mesh.reset(); }

void CourseLeg::ReleaseOutline() { m_Outline.clear(); }

void CourseLeg::BuildOutline()
{
    // An existing outline is reused as it is; Build drops it, and a change of the side bands needs
    // ReleaseOutline before it shows here.
    if (!m_Outline.empty())
        return;
    const int perSide = std::max(m_OutlineCount / 2, 2);
    const float rightWidth = m_RightBand ? 32.0f : 4.0f;
    const float leftWidth = m_LeftBand ? 32.0f : 4.0f;
    m_Outline.assign(2 * perSide, Vector3{});
    for (int k = 0; k < perSide; ++k) {
        CoursePosition at;
        PositionAt(nullptr, m_StartDistance + static_cast<float>(k) * m_Length / static_cast<float>(perSide - 1), at);
        // The right edge fills the array forwards and the left edge backwards, which makes one
        // closed ring. With 15 points a side, 0 to 14 run up the right and 15 to 29 return down
        // the left.
        m_Outline[k] = at.point + at.side * rightWidth;
        m_Outline[2 * perSide - 1 - k] = at.point - at.side * leftWidth;
    }
    // The sampled outline, with its width, replaces the box from ComputeBounds, and the radius
    // gains a margin of 100.
    m_BoundsMin = m_BoundsMax = m_Outline[0];
    for (const Vector3& p : m_Outline)
        growBounds(m_BoundsMin, m_BoundsMax, p);
    m_BoundsCentre = (m_BoundsMin + m_BoundsMax) * 0.5f;
    m_BoundsRadius = platform::gfx::length(m_BoundsMax - m_BoundsMin) * 0.5f + 100.0f;
}

// Works on the ground plane only, so a leg passing above another counts as crossing it. Neighbours
// are recognised only when the later leg is passed as a.
bool CourseLeg::Overlaps(CourseLeg* a, CourseLeg* b)
{
    const float dx = a->m_BoundsCentre.x - b->m_BoundsCentre.x;
    const float dz = a->m_BoundsCentre.z - b->m_BoundsCentre.z;
    const float reach = a->m_BoundsRadius + b->m_BoundsRadius;
    // Legs whose bounding circles stay apart are settled here, without building outlines or
    // comparing every pair of edges.
    if (dx * dx + dz * dz > reach * reach)
        return false;
    a->BuildOutline();
    b->BuildOutline();

    const std::vector<Vector3>& pa = a->m_Outline;
    const std::vector<Vector3>& pb = b->m_Outline;
    const size_t na = pa.size(), nb = pb.size();
    // Neighbours share their common end: only a's edges away from it are tested, those joining
    // the third point to the second-last.
    const bool adjacent = a->m_Prev == b;
    // With 30 points, edges 2 to 27 are tested. A four-point outline leaves no edge, so a straight
    // leg is never reported as crossing the leg before it.
    const size_t firstEdge = adjacent ? 2 : 0;
    const size_t edgeCount = adjacent ? (na >= 4 ? na - 4 : 0) : na;
    for (size_t i = firstEdge; i < firstEdge + edgeCount; ++i) {
        const Vector3& p = pa[i];
        const Vector3& q = pa[(i + 1) % na];
        for (size_t j = 0; j < nb; ++j) {
            const Vector3& r = pb[j];
            const Vector3& s = pb[(j + 1) % nb];
            if (segmentsIntersect(p.x, p.z, q.x, q.z, r.x, r.z, s.x, s.z))
                return true;
        }
    }
    return false;
}
