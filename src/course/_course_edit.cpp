// Editing the course at its end, the loop closing, random road and the course statistics.
#include "course/_course.h"

#include "course/coursemath.h"
#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/sys/random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace coursemath;

namespace {

constexpr float kMetresToFeet = 3.281f;
constexpr float kKmhToMph = 0.6213712f;

// Lets UndoLastLeg treat a run of such legs as one unit: a finish with its run-out, or the pieces
// of a closing road.
bool isEndKind(int32_t kind) { return kind == FINISH || kind == CLOSELOOP || kind == EXTRA; }

} // namespace

// Legs must already be in place here: the terrain grid and the last-leg information are both
// derived from them.
void _Course::FinishEdit()
{
    BuildTerrainGrid(50.0f);
    UpdateLastLegInfo();
    ClearPerf(-1);
}

const LegEditInfo& _Course::GetLastLegInfo(bool force)
{
    // The cached answer is keyed by the leg's address alone, so changing the last leg in place
    // does not make it stale. Code that edits that leg has to call UpdateLastLegInfo itself, as
    // the setters below do.
    if (force || !m_Last || m_InfoLeg != m_Last)
        return UpdateLastLegInfo();
    return m_Info;
}

// Besides collecting values this marks the last leg as current or in error, and finds out whether
// the loop can be closed by really building the closing road and removing it again. The reference
// returned is to m_Info, so the next update overwrites it.
const LegEditInfo& _Course::UpdateLastLegInfo()
{
    // An empty course relies on Tidy to supply a last leg, which is dereferenced straight
    // afterwards.
    if (!m_Last)
        Tidy();
    CourseLeg* leg = m_Last;
    LegEditInfo info;
    info.grade = leg->m_Grade;
    info.length = leg->m_Length;
    info.bend = leg->m_Bend;
    info.start = leg->m_StartDistance;
    info.end = leg->GetEndDistance();
    info.startPoint = leg->m_StartPoint;
    info.endPoint = leg->m_EndPoint;
    info.endElevation = leg->m_EndPoint.y;
    info.heading = fmodPositive(leg->m_EndHeading * kRadToDeg, 360.0f);
    info.wind = leg->m_Wind;
    if (!m_FinishMarker && !m_Closed)
        info.flags |= LEG_CAN_FINISH;

    // Negative distances belong to the lead-in and the start block, which are neither marked nor
    // editable.
    if (leg->m_StartDistance >= 0.0f && leg->m_Kind != FINISH && leg->m_Kind != CLOSELOOP) {
        leg->SetMark(std::fabs(leg->m_Radius) < MIN_TURN_RADIUS ? MARK_ERROR : MARK_CURRENT);
        if (leg->m_Mark != MARK_ERROR && leg->m_Prev) {
            // The search begins two legs back because the leg directly before touches this one at
            // their common point.
            for (CourseLeg* earlier = leg->m_Prev->m_Prev; earlier; earlier = earlier->m_Prev) {
                if (CourseLeg::Overlaps(leg, earlier)) {
                    leg->SetMark(MARK_ERROR);
                    break;
                }
            }
        }
        info.flags |= LEG_CAN_GRADE | LEG_CAN_LENGTH;
        if (leg->m_Kind == CURVE || leg->m_Kind == STREIGHT) {
            info.flags |= LEG_CAN_GRADE | LEG_CAN_LENGTH | LEG_CAN_BEND;
            // Bend is arc length over radius: a leg exactly as long as MIN_TURN_RADIUS may turn
            // one radian, about 57.3 degrees. The cap of 270 degrees stops a long leg from
            // circling into itself.
            info.maxBend = std::min(leg->m_Length / MIN_TURN_RADIUS * kRadToDeg, 270.0f);
        }
        if (leg->m_Mark == MARK_CURRENT)
            info.flags |= LEG_VALID;
        if (leg->m_Length > 5.0f)
            info.flags |= LEG_LONGER_THAN_MIN;
        info.minLength = 5.0f;
        // Lengthening keeps the curvature, so the limit is the length at which the turn reaches
        // 270 degrees. For 90 degrees over 50 m, that is 1.8 degrees per metre and 150 m; a
        // straight leg may reach 1000 m.
        info.maxLength = leg->m_Bend == 0.0f ? 1000.0f : std::min(std::fabs(270.0f / (leg->m_Bend / leg->m_Length)), 1000.0f);
    }
    if (leg->m_StartDistance >= 0.0f)
        info.flags |= LEG_CAN_UNDO;
    if (leg->m_Mark != MARK_ERROR && leg->m_Kind != CLOSELOOP)
        info.flags |= LEG_CAN_ADD;

    // The loop test below reads these flags as the current information.
    m_Info = info;
    // This has to be set before the trial below. CloseLoop asks for fresh information when
    // m_InfoLeg differs from m_Last, which would come back here and recurse without end.
    m_InfoLeg = leg;
    if (CloseLoop(false, true))
        info.flags |= LEG_CAN_CLOSE;

    // Conversion waits until the trial is over. From here on m_Info holds lengths and wind in the
    // user's units, while the legs stay in metres and km/h, so the length and wind setters compare
    // against the leg and not against m_Info.
    if (!g_metricUnits) {
        info.minLength *= kMetresToFeet;
        info.maxLength *= kMetresToFeet;
        info.length *= kMetresToFeet;
        info.start *= kMetresToFeet;
        info.end *= kMetresToFeet;
        info.endElevation *= kMetresToFeet;
        info.wind *= kKmhToMph;
    }
    // With nothing to edit, as when the start block is the last leg, the length is reported as
    // zero.
    if (!(info.flags & (LEG_CAN_BEND | LEG_VALID | LEG_LONGER_THAN_MIN | LEG_CAN_GRADE | LEG_CAN_LENGTH)))
        info.length = 0.0f;
    m_Info = info;
    m_InfoLeg = leg;
    return m_Info;
}

// A negative direction gives a negative bend, zero a straight and a positive one a positive bend.
// Grade and wind continue from the last leg. On refusal nothing has been appended.
bool _Course::AddLeg(int direction)
{
    RefreshInfo();
    if (!(m_Info.flags & LEG_CAN_ADD))
        return false;

    // The new leg copies the most recent leg of its sort.
    float length = direction == 0 ? 50.0f : 25.0f;
    float bend = 22.5f;
    for (CourseLeg* leg = m_Last; leg && leg->m_StartDistance >= 0.0f; leg = leg->m_Prev) {
        // Both sides must agree on being straight or bent. The bend is taken without its sign, so
        // a curve one way can serve as the pattern for a curve the other way.
        if ((direction == 0) == (leg->m_Bend == 0.0f)) {
            length = leg->m_Length;
            bend = std::fabs(leg->m_Bend);
            break;
        }
    }
    const float sign = direction < 0 ? -1.0f : (direction > 0 ? 1.0f : 0.0f);
    bend *= sign;
    // Radius is length over bend in radians. The default curve, 25 m through 22.5 degrees (0.3927
    // rad), has a radius of about 63.7 m.
    if (direction != 0 && std::fabs(length / (bend * kDegToRad)) < MIN_TURN_RADIUS)
        return false;

    // Kept because AppendLeg makes the new leg m_Last, and grade and wind are still needed from
    // the old one.
    CourseLeg* last = m_Last;
    CourseLeg* leg = AppendLeg(direction != 0 ? CURVE : STREIGHT, length, last->m_Grade, bend);
    leg->SetWind(last->m_Wind);
    BuildTerrainGrid(50.0f);
    RefreshInfo();
    ClearPerf(-1);
    return true;
}

// The loop's closing legs go; the former start block becomes the start block again with a fresh
// lead-in before it.
void _Course::ReopenLoop()
{
    // Closing the loop moved the start block to the tail, so on a closed course m_Last is that
    // block.
    CourseLeg* startLeg = m_Last;
    startLeg->m_Kind = START;
    startLeg->m_StartDistance = -4.0f;
    MoveLegToHead(startLeg);
    m_Closed = false;
    // AppendLeg works at the tail, so the lead-in is built there and then moved. It covers -10 to
    // -4, ending where the start block begins, and RebuildLegs then settles the geometry in the
    // new order.
    CourseLeg* leadIn = AppendLeg(STREIGHT, 6.0f, 0.0f, 0.0f, SEGMENT_ROAD, -10.0f);
    MoveLegBefore(leadIn, startLeg);
    leadIn->m_StartDistance = -10.0f;
    RebuildLegs();
}

bool _Course::UndoLastLeg()
{
    RefreshInfo();
    if (!(m_Info.flags & LEG_CAN_UNDO))
        return false;
    // Remembered now because ReopenLoop clears m_Closed. After reopening, the last leg is the
    // final piece of the closing road, so the deletion below starts there.
    const bool reopened = m_Closed;
    if (reopened)
        ReopenLoop();
    int32_t deletedKind = m_Last->m_Kind;
    DeleteLeg(m_Last);
    // Undoing a finish deletes the run-out, then the finish, and stops at the road leg before it.
    // If an ordinary leg was deleted first, the loop does not run at all.
    while (m_Last && isEndKind(deletedKind) && isEndKind(m_Last->m_Kind)) {
        deletedKind = m_Last->m_Kind;
        DeleteLeg(m_Last);
    }
    if (reopened)
        RebuildLegs();
    BuildTerrainGrid(50.0f);
    RefreshInfo();
    ClearPerf(-1);
    return true;
}

const LegEditInfo& _Course::SetLastLegBend(float degrees)
{
    GetLastLegInfo(false);
    // The limit is written as a negated comparison so that a bend that is not a number is refused
    // too. A refusal returns the information unchanged.
    if (std::fabs(m_Info.bend - degrees) < 0.0017453292f || !(std::fabs(degrees) <= m_Info.maxBend) ||
        !(m_Info.flags & LEG_CAN_BEND))
        return m_Info;
    m_Last->SetBend(degrees, m_Last->m_Length);
    ClearPerf(-1);
    BuildTerrainGrid(50.0f);
    return UpdateLastLegInfo();
}

const LegEditInfo& _Course::SetLastLegLength(float value)
{
    GetLastLegInfo(false);
    // Feet become metres through inches: 100 ft is 30.48 m.
    const float metres = g_metricUnits ? value : value * 12.0f * 0.0254f;
    CourseLeg* leg = m_Last;
    if (std::fabs(leg->m_Length - metres) < 0.07f || m_Info.flags == 0)
        return m_Info;
    // The curvature stays: a longer curve turns further.
    leg->SetBend(metres * leg->m_Bend / leg->m_Length, metres);
    BuildTerrainGrid(50.0f);
    if (m_Closed || !m_FinishLeg)
        ClearPerf(-1);
    return UpdateLastLegInfo();
}

const LegEditInfo& _Course::SetLastLegGrade(float grade)
{
    GetLastLegInfo(false);
    if (!(m_Info.flags & LEG_CAN_GRADE) || std::fabs(m_Last->m_Grade - grade) < 0.0005f)
        return m_Info;
    m_Last->SetGrade(grade);
    ClearPerf(-1);
    return UpdateLastLegInfo();
}

const LegEditInfo& _Course::SetLastLegWind(float value)
{
    // The leg stores km/h, so 10 mph is kept as about 16.09.
    GetLastLegInfo(false);
    const float kmh = g_metricUnits ? value : value * 1.609344f;
    if (std::fabs(m_Last->m_Wind - kmh) < 0.05f)
        return m_Info;
    m_Last->SetWind(kmh);
    ClearPerf(-1);
    return UpdateLastLegInfo();
}

bool _Course::AddFinish()
{
    RefreshInfo();
    // The flag is granted only while there is no finish marker and the loop is open, so a second
    // finish is refused.
    if (!(m_Info.flags & LEG_CAN_FINISH))
        return false;
    CourseLeg* last = m_Last;
    // The finish carries on the grade of the last road leg; the 100 m after it are level.
    m_FinishMarker = AppendLeg(FINISH, 4.0f, last->m_Grade, 0.0f, SEGMENT_FINISH);
    AppendLeg(EXTRA, 100.0f, 0.0f, 0.0f);
    FinishEdit();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing the loop

bool _Course::CloseLoop(bool doIt, bool skipCheck)
{
    if (m_Closed || !m_Last)
        return false;
    // A caller that wants the loop closed relies on the trial recorded in LEG_CAN_CLOSE. The trial
    // itself passes skipCheck, since it is what determines that flag.
    if (doIt && !skipCheck) {
        RefreshInfo();
        if (!(m_Info.flags & LEG_CAN_CLOSE))
            return false;
    }
    if (m_InfoLeg != m_Last)
        GetLastLegInfo(false);
    if (!(m_Info.flags & LEG_CAN_ADD))
        return false;
    CourseLeg* startLeg = m_First;
    while (startLeg && startLeg->m_Kind != START)
        startLeg = startLeg->m_Next;
    if (!startLeg)
        return false;

    // Remembers where the road ended, as the attempt appends legs behind it.
    CourseLeg* g = m_Last;
    if (CloseLoopAttempt(g, startLeg, doIt))
        return true;
    // An attempt may give up with closing legs already appended. Cutting back to the old last leg
    // restores the road.
    DeleteLegsAfter(g);
    return false;
}

// Sets the legs from `from` on to `grade` up to the leg `flat`, and `flat` and the legs after it
// to level, rebuilding each in road order; answers the height at which the road then ends.
float _Course::EndElevationWithGrade(CourseLeg* from, CourseLeg* flat, float grade, bool* limited)
{
    bool level = false;
    // Road order matters, since a leg takes its starting height from the end of the one before.
    for (CourseLeg* leg = from; leg; leg = leg->m_Next) {
        if (leg == flat)
            level = true;
        // The flag is raised but never lowered here, so one variable can gather the result of
        // several calls.
        if (!leg->SetGrade(level ? 0.0f : grade))
            *limited = true;
    }
    return m_Last->m_EndPoint.y;
}

// Works in stages: swing and arc onto the axis, straight on to the start, split for grade
// transitions, check heights and overlaps. A trial then removes its legs, while a real run solves
// the grade and turns the list into a loop. On false, legs may remain for CloseLoop to delete.
bool _Course::CloseLoopAttempt(CourseLeg* g, CourseLeg* startLeg, bool doIt)
{
    // The road has to come back to the start block's start point (0, s) heading 0.
    const float s = startLeg->m_StartPoint.z;
    float u = g->m_EndPoint.x;
    float v = g->m_EndPoint.z;
    // E is the turn still needed to reach heading 0, hence the minus sign.
    float E = -wrapAngle(g->m_EndHeading);

    // Closing legs are handed their bends in degrees; a leg longer than the limit, or a value
    // that is not a number, ends the attempt.
    auto add = [this](float length, float bendRad) -> CourseLeg* {
        if (!(length <= kMaxClosingLeg) || !(length > 0.0f) || !std::isfinite(bendRad))
            return nullptr;
        return AppendLeg(CLOSELOOP, length, 0.0f, bendRad * kRadToDeg);
    };
    auto takeEnd = [&] {
        u = m_Last->m_EndPoint.x;
        v = m_Last->m_EndPoint.z;
        E = -wrapAngle(m_Last->m_EndHeading);
    };

    // Roughly toward the start: swing halfway onto the axis of the start line.
    if (std::fabs(E) < 1.0f) {
        const float F = s - v;
        if (!(F >= 5.0f && F <= kMaxClosingLeg))
            return false;
        if (std::fabs(u) < 0.1f) {
            if (!add(F, E))
                return false;
        } else {
            // The swing has radius F / 2 and covers half the sideways offset. From heading 0 with
            // F = 100 and u = 50, the cosine is 0.5 and the turn 60 degrees over 52.4 m, leaving u
            // at 25. The arc below then gets R = -50, reaches the axis after 86.6 m in all, and a
            // straight of 13.4 m remains.
            const float cosine = (F - std::fabs(u)) / F;
            if (!(cosine >= -1.0f && cosine <= 1.0f))
                return false;
            float H = std::acos(cosine);
            if (u > 0.0f)
                H = -H;
            if (!add(std::fabs(F * H * 0.5f), H))
                return false;
        }
        takeEnd();
    }

    // An arc that ends on the axis heading 0, unless the road already lies on it.
    const bool onAxis = std::fabs(u) < 0.1f && std::fabs(E) < 0.1f * kDegToRad;
    if (!onAxis) {
        const float turn = std::cos(E) - 1.0f;
        // A road parallel to the axis but beside it has turn 0: no single arc can bring it over,
        // and the division below would be by zero.
        if (!(s - v >= 1.0f && std::fabs(E) < 2.9845f) || turn == 0.0f)
            return false;
        // An arc through E shifts the road sideways by radius times (1 - cos E). Just the size of
        // R is used; an arc that bends away from the axis is caught by the end point test further
        // down.
        float R = u / turn;
        if (!(std::fabs(R) >= MIN_TURN_RADIUS))
            return false;
        CourseLeg* arc = add(std::fabs(R * E), E);
        if (!arc)
            return false;
        if (arc->m_EndPoint.z > s - 0.1f) {
            // Too wide: run straight on, then turn at the tightest radius.
            DeleteLeg(arc);
            const float K = turn * MIN_TURN_RADIUS;
            if (std::fabs(K) > std::fabs(u))
                return false;
            if (!add(std::fabs((u - K) * std::tan(E)), 0.0f))
                return false;
            // The straight kept the heading, so E still holds, but x has moved and the radius must
            // be worked out afresh.
            R = m_Last->m_EndPoint.x / turn;
            if (!(std::fabs(R) >= MIN_TURN_RADIUS))
                return false;
            if (!add(std::fabs(R * E), E))
                return false;
        }
    }

    const float J = s - m_Last->m_EndPoint.z;
    if (J > kMaxClosingLeg)
        return false;
    // A gap under 0.1 m is within the tolerance of the next test and gets no leg of its own.
    if (J >= 0.1f && !add(J, 0.0f))
        return false;
    if (!(std::fabs(m_Last->m_EndPoint.x) <= 0.1f && std::fabs(m_Last->m_EndPoint.z - s) <= 0.1f))
        return false;

    // Transitions: 5 m pieces at both ends of the closing road take up the grade ramps.
    CourseLeg* first = g->m_Next;
    auto splitFront = [this](CourseLeg* leg) {
        // Cutting keeps the curvature: a 20 m leg turning 40 degrees becomes 5 m with 10 degrees
        // and 15 m with 30. Everything from the new piece on is rebuilt because positions and the
        // list order have changed.
        const float bendPerMetre = leg->m_Bend / leg->m_Length;
        CourseLeg* piece = AppendLeg(CLOSELOOP, 5.0f, leg->m_Grade, bendPerMetre * 5.0f);
        MoveLegBefore(piece, leg);
        const float rest = leg->m_Length - 5.0f;
        leg->SetBend(bendPerMetre * rest, rest);
        for (CourseLeg* l = piece; l; l = l->m_Next)
            l->Build();
        return piece;
    };
    CourseLeg* L = first;
    // L is the first closing leg of at least 5 m, where the grade begins. Shorter ones before it
    // stay level.
    while (L && L->m_Length < 5.0f)
        L = L->m_Next;
    if (!L)
        return false;
    if (L->m_Length >= 10.0f) {
        CourseLeg* piece = splitFront(L);
        // The piece now stands ahead of the old L, so the walks starting at first must begin with
        // it.
        if (first == L)
            first = piece;
        L = piece;
    }
    // Searches backward for the last leg of at least 5 m, from which the road runs level. It stops
    // at L at the latest, which is known to be long enough.
    CourseLeg* f = m_Last;
    while (f != L && f->m_Length < 5.0f)
        f = f->m_Prev;
    if (f->m_Length >= 10.0f)
        splitFront(f);
    for (CourseLeg* leg = first; leg && leg != L; leg = leg->m_Next)
        leg->Build();

    // Heights: the steepest grades allowed must bracket the start's height.
    bool limited = false;
    const float highest = EndElevationWithGrade(L, f, 0.25f, &limited);
    const float lowest = EndElevationWithGrade(L, f, -0.25f, &limited);
    // The target height is 0. If even 25 % up ends below it, or 25 % down ends above it, no grade
    // in between can meet it. For instance, 100 m of closing road climbs about 24 m at most.
    if (limited || !(highest >= -0.1f) || !(lowest <= 0.1f))
        return false;

    for (CourseLeg* c = first; c; c = c->m_Next) {
        for (CourseLeg* b = c->m_Prev ? c->m_Prev->m_Prev : nullptr; b; b = b->m_Prev) {
            // The last closing leg is meant to meet the start block, so that pair is exempt. The
            // search ends at the start block because the lead-in before it is deleted when the
            // loop closes.
            if (!(c == m_Last && b == startLeg) && CourseLeg::Overlaps(c, b))
                return false;
            if (b == startLeg)
                break;
        }
    }

    if (!doIt) {
        DeleteLegsAfter(g);
        return true;
    }

    float lo = -0.25f, hi = 0.25f, x = 0.0f;
    for (int halvings = 0;; ++halvings) {
        // Bisection: the end height rises with the grade, so an end below 0 moves the lower bound
        // up. If the level road ends too low, the next grade tried is 12.5 %. It stops within 1 mm
        // of height, or gives up after 100 halvings.
        const float end = EndElevationWithGrade(L, f, x, &limited);
        if (std::fabs(end) <= 0.001f)
            break;
        if (halvings >= 100)
            return false;
        if (end < 0.0f)
            lo = x;
        else
            hi = x;
        x = (lo + hi) / 2.0f;
    }

    // From here on nothing returns false, which matters because CloseLoop's clean-up could not
    // bring back the deleted lead-in.
    while (m_First != startLeg)
        DeleteLeg(m_First);
    startLeg->m_Kind = CLOSELOOP;
    // The former start block becomes the last leg of the loop; ReopenLoop counts on finding it
    // there.
    MoveLegToTail(startLeg);
    m_Closed = true;
    startLeg->Build();

    // Winds: from g's wind to the first leg's across the closing road.
    const float fromWind = g->m_Wind, toWind = m_First->m_Wind;
    const float from = g->m_StartDistance, span = GetEndDistance() - from;
    for (CourseLeg* leg = g->m_Next; leg; leg = leg->m_Next) {
        // The share is measured from the start of g. With a span of 200 m, a leg ending 50 m along
        // gets a quarter of the change. The last leg takes the target wind directly, free of
        // rounding.
        const float t = span > 0.0f ? (leg->GetEndDistance() - from) / span : 1.0f;
        leg->SetWind(leg == m_Last ? toWind : fromWind + (toWind - fromWind) * t);
    }
    // Round the loop the first leg follows the last one.
    m_First->m_PrevWind = m_Last->m_Wind;

    BuildTerrainGrid(50.0f);
    // m_Closed is already set, so the loop test inside this call returns at once instead of
    // starting another trial.
    UpdateLastLegInfo();
    ClearPerf(-1);
    return true;
}

// ---------------------------------------------------------------------------------------------

bool _Course::SplitGradeChanges()
{
    if (m_Closed)
        return false;
    float previousGrade = 0.0f;
    for (CourseLeg* leg = m_First; leg; leg = leg->m_Next) {
        const float grade = leg->m_Grade;
        // Picks road legs of 100 m or more whose grade differs by over half a percentage point
        // from the leg before; the first leg is compared with level road.
        if ((leg->m_Kind == STREIGHT || leg->m_Kind == CURVE) && leg->m_Length >= 100.0f &&
            std::fabs(grade - previousGrade) > 0.005f) {
            const float bendPerMetre = leg->m_Bend / leg->m_Length;
            // The first 75 m become a leg of their own with unchanged curvature: 200 m turning 40
            // degrees splits into 75 m with 15 and 125 m with 25. The new leg goes in before the
            // current one, so this walk does not visit it.
            CourseLeg* ramp = AppendLeg(CURVE, 75.0f, grade, bendPerMetre * 75.0f);
            MoveLegBefore(ramp, leg);
            const float rest = leg->m_Length - 75.0f;
            leg->SetBend(bendPerMetre * rest, rest);
        }
        previousGrade = grade;
    }
    RebuildLegs();
    BuildTerrainGrid(50.0f);
    UpdateLastLegInfo();
    ClearPerf(-1);
    return true;
}

bool _Course::AddRandomSection(float total, float maxGradePercent, float maxWind)
{
    float T = total >= 100.0f ? total : 100.0f;
    const float G = maxGradePercent > 0.0f ? maxGradePercent : 0.0f;
    RefreshInfo();
    const float H = m_Last->m_EndHeading * kRadToDeg;
    // Bends are steered to keep the section within 80 degrees of the heading it started with, so
    // that it does not curl back on itself.
    const float lowest = H - 80.0f, highest = H + 80.0f;
    // L is the typical straight: a tenth of the section, held to 50 to 500 m. For 2000 m it is
    // 200, and straights fall between 100 and 300 m, mostly near the middle because two draws are
    // averaged.
    const float L = std::clamp(T / 10.0f, 50.0f, 500.0f);
    platform::sys::seedRandom(platform::sys::nowMs());
    const float W = maxWind > 0.0f ? randomFloat(-maxWind, maxWind) : 0.0f;
    if (m_Last->m_Kind == START)
        m_Last->SetWind(W);
    auto randomGrade = [G] { return G > 0.0f ? randomFloat(-G, G) / 100.0f : 0.0f; };

    bool result = true;
    for (;;) {
        RefreshInfo();
        if (!(m_Info.flags & LEG_CAN_ADD)) {
            result = false;
            break;
        }
        float length = (randomFloat(0.5f * L, 1.5f * L) + randomFloat(0.5f * L, 1.5f * L)) / 2.0f;
        // Takes the whole remainder when less than 10 m would be left over: with 60 m to go, a
        // draw of 55 becomes 60.
        if (T - 10.0f < length)
            length = T;
        CourseLeg* leg = AppendLeg(CURVE, length, randomGrade(), 0.0f);
        leg->SetWind(W);
        leg->m_PrevWind = W;
        // A leg that blocks further adding, for example by overlapping earlier road, ends the
        // section early; the result stays true.
        if (!(UpdateLastLegInfo().flags & LEG_CAN_ADD))
            break;
        T -= length;
        if (T <= 0.0f)
            break;

        length = randomFloat(20.0f, 50.0f);
        const float sign = platform::sys::nextRandom() % 100 <= 50 ? 1.0f : -1.0f;
        float bend = randomFloat(5.0f, 35.0f) * sign;
        const float heading = m_Last->m_EndHeading * kRadToDeg + bend;
        // With a starting heading of 0, a road at 70 given a bend of 20 would reach 90, so it
        // turns back to 50 instead.
        if (heading < lowest || heading > highest)
            bend = -bend;
        if (T - 10.0f < length)
            length = T;
        // Must follow the final choice of length, since a shorter curve allows less bend.
        const float maxBend = length / MIN_TURN_RADIUS * kRadToDeg;
        bend = std::clamp(bend, -maxBend, maxBend);
        leg = AppendLeg(CURVE, length, randomGrade(), bend);
        leg->SetWind(W);
        if (!(UpdateLastLegInfo().flags & LEG_CAN_ADD))
            break;
        T -= length;
        if (!(T > 0.0f))
            break;
    }
    if (result) {
        BuildTerrainGrid(50.0f);
        ClearPerf(-1);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

void _Course::CalcStats()
{
    if (!m_First) {
        FreeTerrain();
        throw fatalError("_course", 8034);
    }
    CourseStats& s = m_Stats;
    const float length = GetLength();
    s.length = s.length2 = length;
    s.minLength = s.minGrade = s.minBend = s.minWind = FLT_MAX;
    s.maxLength = s.maxGrade = s.maxBend = s.maxWind = -FLT_MAX;
    s.minElevation = s.maxElevation = 0.0f;
    s.climb = 0.0f;
    s.legs = 0;

    float e = 0.0f;
    for (CourseLeg* leg = FirstLegAtStart(); leg && leg->m_Kind != FINISH; leg = leg->m_Next) {
        if (leg->m_Kind != STREIGHT && leg->m_Kind != CURVE && leg->m_Kind != CLOSELOOP)
            continue;
        ++s.legs;
        s.minLength = std::min(s.minLength, leg->m_Length);
        s.maxLength = std::max(s.maxLength, leg->m_Length);
        s.minGrade = std::min(s.minGrade, leg->m_Grade * 100.0f);
        s.maxGrade = std::max(s.maxGrade, leg->m_Grade * 100.0f);
        s.minBend = std::min(s.minBend, leg->m_Bend);
        s.maxBend = std::max(s.maxBend, leg->m_Bend);
        s.minWind = std::min(s.minWind, leg->m_Wind);
        s.maxWind = std::max(s.maxWind, leg->m_Wind);
        // Length runs along the slope, so the rise uses the sine: 1000 m at 10 % climbs about 99.5
        // m, not 100.
        float rise = std::sin(std::atan(leg->m_Grade)) * leg->m_Length;
        if (std::fabs(rise) < 1e-6f)
            rise = 0.0f;
        e += rise;
        s.minElevation = std::min(s.minElevation, e);
        s.maxElevation = std::max(s.maxElevation, e);
        if (rise > 0.0f)
            s.climb += rise;
    }
    s.closed = m_Closed;

    // The grade range from the leg pass is discarded and taken again from the samples, which
    // follow the grade profile within legs.
    s.minGrade = FLT_MAX;
    s.maxGrade = -FLT_MAX;
    float gradeSum = 0.0f, positiveSum = 0.0f, windSum = 0.0f;
    int positives = 0;
    // Each sample is what a position query answers at its distance. The walk keeps a leg of its
    // own from sample to sample and takes the grade and the wind alone: headings and points would
    // only cost time on every edit.
    const float end = GetEndDistance();
    const CourseLeg* leg = m_First;
    for (int k = 0; k < 1000; ++k) {
        const float distance = QueryDistance(static_cast<float>(k) * length / 1000.0f, end);
        // A distance equal to a leg's end belongs to the next leg. The second loop walks back when
        // a sample lies before the leg kept from the previous one.
        while (distance >= leg->GetEndDistance() && leg->m_Next)
            leg = leg->m_Next;
        while (distance < leg->m_StartDistance && leg->m_Prev)
            leg = leg->m_Prev;
        // Beyond the ends of the list a query holds the distance at the end it passed.
        const float start = leg->m_StartDistance, legEnd = leg->GetEndDistance();
        // Past the last leg, the position is held 1 cm short of its end so that it still lies
        // inside the leg.
        const float along = distance < start ? 0.0f : distance >= legEnd ? legEnd - 0.01f - start : distance - start;
        const float grade = leg->ProfileAt(along).grade * 100.0f;
        s.minGrade = std::min(s.minGrade, grade);
        s.maxGrade = std::max(s.maxGrade, grade);
        gradeSum += grade;
        if (grade > 0.0f) {
            positiveSum += grade;
            ++positives;
        }
        windSum += leg->m_PrevWind;
    }
    s.meanGrade = gradeSum / 1000.0f;
    // Averages the climbing samples alone: 250 samples at 4 % among level ones give 4 here but a
    // mean grade of 1. A course that never climbs gets 0 instead of a division by zero.
    s.meanPositiveGrade = positives ? positiveSum / static_cast<float>(positives) : 0.0f;
    s.meanWind = windSum / 1000.0f;
}
