// The course object: its leg list, the distance queries, list housekeeping and the grid.
#include "course/_course.h"

#include "course/coursemath.h"
#include "scene/model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace coursemath;

_Course::_Course(bool metricDump) : m_MetricDump(metricDump)
{
    // With no legs yet the grid is one column by one row, so CellOf answers 0, 0 before the first
    // leg exists.
    ResetStats();
    BuildTerrainGrid(50.0f);
}

_Course::~_Course()
{
    Clear();
    FreeTerrain();
    ReleaseSceneTextures();
}

// ---------------------------------------------------------------------------------------------
// The leg list

CourseLeg* _Course::AppendLeg(int32_t kind, float length, float grade, float bend, int32_t segmentType,
                              float startDistance)
{
    return new CourseLeg(this, kind, length, grade, bend, segmentType, startDistance);
}

void _Course::DeleteLeg(CourseLeg* leg) { delete leg; }

void _Course::LinkAtTail(CourseLeg* leg)
{
    leg->m_Prev = m_Last;
    leg->m_Next = nullptr;
    if (m_Last)
        m_Last->m_Next = leg;
    else
        m_First = leg;
    m_Last = leg;
    leg->m_Linked = true;
    ++m_LegCount;
}

void _Course::Unlink(CourseLeg* leg)
{
    // An unlinked leg has null links; running it through the lines below again would set m_First
    // and m_Last to null and lose the whole list.
    if (!leg->m_Linked)
        return;
    (leg->m_Prev ? leg->m_Prev->m_Next : m_First) = leg->m_Next;
    (leg->m_Next ? leg->m_Next->m_Prev : m_Last) = leg->m_Prev;
    leg->m_Next = leg->m_Prev = nullptr;
    leg->m_Linked = false;
    --m_LegCount;
}

void _Course::MoveLegBefore(CourseLeg* leg, CourseLeg* before)
{
    if (leg == before)
        return;
    // Unlinking comes first so that before->m_Prev is up to date. Moving A before B in A, B, C
    // would otherwise read A as its own predecessor.
    Unlink(leg);
    leg->m_Next = before;
    leg->m_Prev = before->m_Prev;
    (before->m_Prev ? before->m_Prev->m_Next : m_First) = leg;
    before->m_Prev = leg;
    leg->m_Linked = true;
    ++m_LegCount;
}

void _Course::MoveLegToHead(CourseLeg* leg)
{
    if (m_First && m_First != leg)
        MoveLegBefore(leg, m_First);
}

void _Course::MoveLegToTail(CourseLeg* leg)
{
    Unlink(leg);
    LinkAtTail(leg);
}

// A leg going away: nothing of the course may keep pointing at it.
void _Course::ForgetLeg(CourseLeg* leg)
{
    Unlink(leg);
    // A cleared cursor is no loss: PositionAt starts a null one again from the first leg.
    for (CourseLeg*& cursor : m_Cursors)
        if (cursor == leg)
            cursor = nullptr;
    if (m_FinishLeg == leg)
        m_FinishLeg = nullptr;
    if (m_FinishMarker == leg)
        m_FinishMarker = nullptr;
    if (m_CurrentLeg == leg)
        m_CurrentLeg = nullptr;
    if (m_InfoLeg == leg)
        m_InfoLeg = nullptr;
    if (leg->m_Kind == CLOSELOOP)
        m_Closed = false;
}

void _Course::DeleteLegsAfter(CourseLeg* leg)
{
    // The loop relies on each deletion taking the leg off the list, which moves m_Last back. A
    // null leg matches nothing, so the whole list goes.
    while (m_Last && m_Last != leg)
        DeleteLeg(m_Last);
}

// ---------------------------------------------------------------------------------------------
// Distance queries

float _Course::GetLength() const
{
    if (m_FinishLeg)
        return m_FinishLeg->m_StartDistance;
    return GetEndDistance();
}

float _Course::GetEndDistance() const { return m_Last ? m_Last->m_StartDistance + m_Last->m_Length : 0.0f; }

int _Course::GetLap(float distance) const
{
    // On a 1000 m course, 2500 m gives 2.5, floor 2, lap 3. A length of zero makes the quotient
    // infinite or NaN; both fail the range test below, as do lead-in distances, and count as lap
    // 1. The upper bound keeps lap + 1 within an int.
    const float q = static_cast<float>(static_cast<double>(distance) / static_cast<double>(GetLength()));
    const double lap = std::floor(static_cast<double>(q));
    if (lap >= 0.0 && lap <= 2147483646.0)
        return static_cast<int>(lap) + 1;
    return 1;
}

float _Course::GetLapFraction(float distance) const
{
    const float length = GetLength();
    if (length == 0.0f)
        return 0.0f;
    // fmod keeps the sign of the distance, so the lead-in gives a negative fraction: -10 m on a
    // 1000 m course is -0.01.
    return std::fmod(distance, length) / length;
}

float _Course::ClampDistance(float distance) const
{
    if (m_Closed)
        return distance;
    return std::min(distance, GetEndDistance() - 10.0f);
}

float _Course::QueryDistance(float distance, float end) const
{
    if (m_Closed) {
        // With an end of 1000, 2300 becomes 300 and -5 becomes 995. The test on end keeps fmod
        // from dividing by zero, which would turn the distance into NaN.
        if (end > 0.0f)
            distance = distance < 0.0f ? distance + end : std::fmod(distance, end);
    } else if (distance > end - 10.0f) {
        distance = end - 10.0f;
    }
    return distance;
}

bool _Course::PositionAt(float distance, int cursor, CoursePosition& out)
{
    distance = QueryDistance(distance, GetEndDistance());

    CourseLeg* local = nullptr;
    // An index outside the array walks with a local cursor: the search starts at the first leg and
    // its place is not remembered.
    CourseLeg** slot = cursor >= 0 && cursor < kCursors ? &m_Cursors[cursor] : &local;
    if (!*slot)
        *slot = m_First;
    if (!*slot) {
        out.point = {};
        out.side = {1.0f, 0.0f, 0.0f};
        out.grade = 0.0f;
        return false;
    }
    // Each miss moves the cursor one leg toward the distance; a chain of legs whose distances
    // run backwards cannot keep it walking for ever.
    for (int steps = 0; steps <= m_LegCount + 1; ++steps) {
        if ((*slot)->PositionAt(slot, distance, out)) {
            // A hit can leave the cursor null. The caller's bend then stays, and the next query
            // with this cursor starts over at m_First.
            if (*slot)
                out.bend = (*slot)->m_BendRad;
            return true;
        }
    }
    return false;
}

float _Course::CrsGradeAt(float distance) const
{
    if (m_CrsRows.empty())
        return 0.0f;
    // Finds the first row that ends beyond the distance, so a joint belongs to the row after it.
    // With ends 100 and 250, 100 falls in the second row, and 250 or more takes the last row's
    // grade. The search needs ascending ends, hence no negative row lengths.
    const auto row = std::upper_bound(m_CrsEnds.begin(), m_CrsEnds.end(), distance);
    if (row == m_CrsEnds.end())
        return m_CrsRows.back().grade;
    return m_CrsRows[row - m_CrsEnds.begin()].grade;
}

void _Course::SetCrsTable(std::vector<CrsRow> rows)
{
    m_CrsRows = std::move(rows);
    m_CrsEnds.resize(m_CrsRows.size());
    float end = 0.0f;
    for (size_t i = 0; i < m_CrsRows.size(); ++i) {
        // Rows store lengths, while CrsGradeAt searches by distance, so the running ends are kept
        // beside them: lengths 100, 150, 50 give 100, 250, 300.
        end += m_CrsRows[i].length;
        m_CrsEnds[i] = end;
    }
    m_HasCrsTable = true;
}

CourseLeg* _Course::PrevLeg(const CourseLeg* leg) const
{
    if (leg->m_Prev)
        return leg->m_Prev;
    return m_Closed ? m_Last : nullptr;
}

void _Course::FindStartFinish()
{
    if (m_Closed) {
        m_FinishMarker = nullptr;
        return;
    }
    m_FinishMarker = nullptr;
    // Starting at the first leg from distance 0 on keeps lead-in legs out of the search.
    for (CourseLeg* leg = FirstLegAtStart(); leg; leg = leg->m_Next) {
        if (leg->m_Kind == FINISH) {
            m_FinishMarker = leg;
            break;
        }
    }
    RefreshInfo();
}

void _Course::RebuildLegs()
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        leg->ReleaseGeometry();
        leg->Build();
    }
}

int _Course::NumberLegs()
{
    int n = 0;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        leg->m_Number = n++;
    return n;
}

CourseLeg* _Course::FirstLegAtStart() const
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        if (leg->m_StartDistance >= 0.0f)
            return leg;
    return nullptr;
}

int _Course::CountRealLegs() const
{
    CourseLeg* leg = FirstLegAtStart();
    if (!leg)
        return 0;
    // The first leg is counted before the loop. Behind a lead-in at -10 and -4, legs at 0 and 100
    // and a finish at 250 give 2.
    int n = 1;
    for (leg = leg->m_Next; leg && leg->m_Kind != FINISH; leg = leg->m_Next)
        ++n;
    return n;
}

float _Course::HeadingAt(float distance) const
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        if (distance >= leg->m_StartDistance && distance < leg->GetEndDistance()) {
            // The bend is spread evenly over the leg: a start heading of 0 and a bend of 90
            // degrees over 100 m give 22.5 at 25 m. The start heading is in radians and the bend
            // in degrees, so only the first is converted. The result is not wrapped to a full
            // circle.
            const float f = leg->m_Length > 0.0f ? (distance - leg->m_StartDistance) / leg->m_Length : 0.0f;
            return leg->m_StartHeading * kRadToDeg + leg->m_Bend * f;
        }
    }
    return 0.0f;
}

bool _Course::HasLegAfterStart() const
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        if (leg->m_Kind == START)
            return leg->m_Next != nullptr;
    return false;
}

float _Course::LastLegStart() const { return m_Last ? m_Last->m_StartDistance : 0.0f; }

bool _Course::ClearStartPoints()
{
    if (m_Closed)
        return false;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        leg->m_Flags &= ~LEG_KEEP_START_POINT;
    return true;
}

void _Course::SetViewRange(float from, float to, int slot)
{
    m_ViewFrom = from;
    m_ViewTo = to;
    m_ViewSlot = slot;
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void _Course::Clear()
{
    FreeTerrain();
    while (m_Last)
        DeleteLeg(m_Last);
    ClearPerf(-1);
    m_InfoLeg = nullptr;
    std::fill(std::begin(m_Offsets), std::end(m_Offsets), 0.0f);
    m_Creator.clear();
    m_FinishMarker = nullptr;
    m_Laps = 1;
    // A distance/grade table belongs to the course it was read with.
    m_CrsRows.clear();
    m_CrsEnds.clear();
    m_HasCrsTable = false;
    BuildTerrainGrid(50.0f);
}

void _Course::AddDefaultLeadIn()
{
    // The two legs cover -10 to -4 and -4 to 0, so the next leg can begin at distance 0.
    AppendLeg(STREIGHT, 6.0f, 0.0f, 0.0f, SEGMENT_ROAD, -10.0f);
    AppendLeg(START, 4.0f, 0.0f, 0.0f, SEGMENT_START, -4.0f);
}

void _Course::Tidy()
{
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        leg->ReleaseGeometry();
        leg->m_LeftBand = leg->m_RightBand = false;
    }
    for (CourseLeg* leg = m_First; leg;) {
        CourseLeg* next = leg->m_Next;
        // A split is folded into the leg before it: 100 m bending 30 degrees and a split of 50 m
        // bending 15 become 150 m bending 45. Several splits in a row all end up in the same leg.
        // A split at the head has nothing to join and stays.
        if (leg->m_Kind == SPLIT && leg->m_Prev) {
            leg->m_Prev->m_Length += leg->m_Length;
            leg->m_Prev->m_Bend += leg->m_Bend;
            DeleteLeg(leg);
        }
        leg = next;
    }
    // Has to follow the merging, since the geometry was released above and the lengths and bends
    // have changed.
    RebuildLegs();
    for (CourseLeg* leg = m_First; leg;) {
        CourseLeg* next = leg->m_Next;
        if (leg->m_SegmentType == SEGMENT_OVERRUN)
            DeleteLeg(leg);
        leg = next;
    }
    // The deletions above can empty the list; the lead-in gives the course a start again.
    if (!m_First)
        AddDefaultLeadIn();
    m_InfoLeg = nullptr;
    BuildTerrainGrid(50.0f);
}

void _Course::ResetStats()
{
    m_Stats = {};
    // Each range starts inside out, so the first finite value compared with it replaces both ends.
    m_Stats.minLength = m_Stats.minGrade = m_Stats.minBend = m_Stats.minWind = m_Stats.minElevation = FLT_MAX;
    m_Stats.maxLength = m_Stats.maxGrade = m_Stats.maxBend = m_Stats.maxWind = m_Stats.maxElevation = -FLT_MAX;
}

void _Course::SetName(const char* name)
{
    m_Name = name ? name : "";
    m_HasName = true;
}
void _Course::SetDescription(const char* text) { m_Description = text ? text : ""; }
void _Course::SetCreator(const char* text) { m_Creator = text ? text : ""; }

// ---------------------------------------------------------------------------------------------
// The grid over the course

namespace {

void widen(Vector3& lo, Vector3& hi, const CourseLeg* leg)
{
    // The box only grows, so whatever the caller starts it with stays covered.
    lo = {std::min(lo.x, leg->m_BoundsMin.x), std::min({lo.y, leg->m_BoundsMin.y, leg->m_MinElevation}),
          std::min(lo.z, leg->m_BoundsMin.z)};
    hi = {std::max(hi.x, leg->m_BoundsMax.x), std::max({hi.y, leg->m_BoundsMax.y, leg->m_MaxElevation}),
          std::max(hi.z, leg->m_BoundsMax.z)};
}

// The most cells of the grid either way from the origin.
constexpr double kCellLimit = 536870912.0;

} // namespace

void _Course::BuildTerrainGrid(float s)
{
    Vector3 lo, hi;
    m_CellSize = {s, 1.0f, s};
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        widen(lo, hi, leg);
    // Cell numbers are worked out in double and held to +-2^29, so that neither the edges nor
    // the count between them can overflow an int: a road beyond what a course can hold (which
    // the readers refuse) still gets a grid, clipped at that range.
    auto edge = [s](float v, double step) {
        // Truncation goes toward zero, so the extra step moves each edge outward past the road.
        // With 50 m cells, -120 gives cell -2, then -3, an edge at -150; 130 gives 2, then 3, an
        // edge at 150. The count between them is (300 + 50) / 50 = 7. A value that is not finite
        // falls back to 0.
        const double cell = std::isfinite(v) ? std::trunc(static_cast<double>(v / s)) + step : 0.0;
        return static_cast<float>(std::clamp(cell, -kCellLimit, kCellLimit) * s);
    };
    auto count = [s](float from, float to) {
        const double cells = std::trunc((static_cast<double>(to) - from + s) / s);
        return static_cast<int>(std::clamp(cells, 1.0, 2.0 * kCellLimit + 1.0));
    };
    lo.x = edge(lo.x, -1.0);
    lo.z = edge(lo.z, -1.0);
    hi.x = edge(hi.x, 1.0);
    hi.z = edge(hi.z, 1.0);
    m_GridMin = lo;
    m_GridMax = hi;
    if (!m_First) {
        m_Columns = m_Rows = 1;
        return;
    }
    m_Columns = count(lo.x, hi.x);
    m_Rows = count(lo.z, hi.z);
}

bool _Course::WithinReach() const
{
    // Written as "within" rather than "beyond" so that a NaN coordinate fails the test and puts
    // the course out of reach.
    auto near = [](float v) { return std::fabs(v) <= kFarthestPoint; };
    auto low = [](float y) { return std::fabs(y) <= kHighestPoint; };
    for (const CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        if (!near(leg->m_BoundsMin.x) || !near(leg->m_BoundsMax.x) || !near(leg->m_BoundsMin.z) ||
            !near(leg->m_BoundsMax.z) || !low(leg->m_MinElevation) || !low(leg->m_MaxElevation))
            return false;
    }
    return true;
}

void _Course::SetTerrainExtents(float s, float margin)
{
    Vector3 lo{-1.0f, 0.0f, -1.0f}, hi{1.0f, 0.0f, 1.0f};
    m_CellSize = {s, 1.0f, s};
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next)
        widen(lo, hi, leg);
    lo.x -= margin;
    lo.z -= margin;
    hi.x += margin;
    hi.z += margin;
    // Only whole cells are kept, and the grid is centred again on the same middle. Without legs, a
    // margin of 500 gives a width of 1002; 200 m cells make that 5 columns, from -500 to 500.
    m_Columns = std::max(1, truncToInt((hi.x - lo.x) / s));
    m_Rows = std::max(1, truncToInt((hi.z - lo.z) / s));
    const float cx = (lo.x + hi.x) * 0.5f, cz = (lo.z + hi.z) * 0.5f;
    const float halfW = static_cast<float>(m_Columns) * s * 0.5f, halfD = static_cast<float>(m_Rows) * s * 0.5f;
    m_GridMin = {cx - halfW, lo.y, cz - halfD};
    m_GridMax = {cx + halfW, hi.y, cz + halfD};
}

void _Course::CellOf(float x, float z, int* column, int* row) const
{
    auto cell = [](float offset, float size, int count) {
        const float q = offset / size;
        // Points off the grid are held to its edge cells, and the negated test sends NaN to cell
        // 0. The upper bound is compared as a float before the cast, since converting a quotient
        // too large for an int is undefined. From -150 with 7 cells of 50 m, x = 130 gives 5 and x
        // = 400 gives 6.
        if (!(q > 0.0f))
            return 0;
        return q >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(q);
    };
    *column = cell(x - m_GridMin.x, m_CellSize.x, m_Columns);
    *row = cell(z - m_GridMin.z, m_CellSize.z, m_Rows);
}
