// The geometry of single legs: division counts, curves, grade ramps, bounds, outlines, position
// look-ups inside a leg and the tree count.
#include "course/_course.h"
#include "course/scenery.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A course with one flat leg before the leg under test, so the predecessor is known.
struct LegCase {
    const char* name;
    int32_t kind;
    float length;
    // Grades are fractions, so 0.05 is the 5 % of the case's name.
    float grade;
    float prevGrade;
    // Degrees over the whole leg; a positive bend turns right, a negative one left.
    float bend;
    int32_t segment;
    // Counts the points along the leg, both ends included, so there is one gap fewer than
    // divisions.
    int divisions;
    // The leg's length divided by divisions - 1: 50 m with 6 points gives 50 / 5 = 10 m.
    float divisionLength;
};

} // namespace

// Builds each leg behind a 20 m leg and compares its division table with the expected one. Length,
// bend and change of grade can each raise the count, while the start and finish segments hold it
// at 2: the 400 m finish leg keeps its two end points although its grade changes by 10 %.
TEST(CourseLeg, DivisionCounts)
{
    const LegCase cases[] = {
        {"straight 50 m", STREIGHT, 50.0f, 0.0f, 0.0f, 0.0f, SEGMENT_ROAD, 6, 10.0f},
        {"curve 25 m 22.5 deg", CURVE, 25.0f, 0.0f, 0.0f, 22.5f, SEGMENT_ROAD, 10, 25.0f / 9.0f},
        {"grade step 5 % over 100 m", STREIGHT, 100.0f, 0.05f, 0.0f, 0.0f, SEGMENT_ROAD, 10, 100.0f / 9.0f},
        {"start block", START, 4.0f, 0.0f, 0.0f, 0.0f, SEGMENT_START, 2, 4.0f},
        {"segment type forces 2 on a long leg", FINISH, 400.0f, 0.1f, 0.0f, 0.0f, SEGMENT_FINISH, 2, 400.0f},
        {"short leg", STREIGHT, 4.0f, 0.0f, 0.0f, 0.0f, SEGMENT_ROAD, 2, 4.0f},
        {"grade ramp capped by the length", STREIGHT, 3.0f, 0.2f, 0.0f, 0.0f, SEGMENT_ROAD, 4, 1.0f},
        {"tight bend, odd count raised", CURVE, 10.0f, 0.0f, 0.0f, 90.0f, SEGMENT_ROAD, 44, 10.0f / 43.0f},
        {"steep change down", STREIGHT, 200.0f, -0.1f, 0.15f, 0.0f, SEGMENT_ROAD, 20, 200.0f / 19.0f},
    };
    for (const LegCase& c : cases) {
        SCOPED_TRACE(c.name);
        _Course course;
        // This leg's grade is what the leg under test ramps from, and its 20 m are the start
        // distance expected below.
        course.AppendLeg(STREIGHT, 20.0f, c.prevGrade, 0.0f);
        CourseLeg* leg = course.AppendLeg(c.kind, c.length, c.grade, c.bend, c.segment);
        EXPECT_EQ(leg->m_Divisions, c.divisions);
        EXPECT_FLOAT_EQ(leg->m_DivisionLength, c.divisionLength);
        EXPECT_EQ(leg->m_Elevation.size(), static_cast<size_t>(c.divisions));
        EXPECT_FLOAT_EQ(leg->m_StartDistance, 20.0f);
        EXPECT_FLOAT_EQ(leg->m_PrevGrade, c.prevGrade);
    }
}

TEST(CourseLeg, CurveGeometry)
{
    _Course course;
    CourseLeg* curve = course.AppendLeg(CURVE, 25.0f, 0.0f, 22.5f);
    EXPECT_NEAR(curve->m_Radius, -63.66f, 0.01f);
    EXPECT_NEAR(curve->m_EndHeading - curve->m_StartHeading, 0.3927f, 1e-4f);
    // The turn is spread over the 9 gaps between the curve's 10 points.
    EXPECT_NEAR(curve->m_AngleStep, 0.3927f / 9.0f, 1e-5f);

    // A quarter circle to the right of radius 100 from the origin ends at (100, 0, 100).
    _Course quarter;
    CourseLeg* q = quarter.AppendLeg(CURVE, 100.0f * 3.14159265f / 2.0f, 0.0f, 90.0f);
    EXPECT_NEAR(q->m_Radius, -100.0f, 1e-3f);
    EXPECT_NEAR(q->m_Centre.x, 100.0f, 1e-3f);
    EXPECT_NEAR(q->m_EndPoint.x, 100.0f, 1e-2f);
    EXPECT_NEAR(q->m_EndPoint.z, 100.0f, 1e-2f);
    // A left turn bends the other way.
    _Course left;
    CourseLeg* l = left.AppendLeg(CURVE, 100.0f * 3.14159265f / 2.0f, 0.0f, -90.0f);
    EXPECT_NEAR(l->m_EndPoint.x, -100.0f, 1e-2f);
    EXPECT_NEAR(l->m_EndPoint.z, 100.0f, 1e-2f);

    // The next leg starts where and how this one ends.
    CourseLeg* next = quarter.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(next->m_StartPoint, q->m_EndPoint);
    EXPECT_FLOAT_EQ(next->m_StartHeading, q->m_EndHeading);
    // After the quarter turn the road runs along +x, so 10 m more lead from x = 100 to x = 110.
    EXPECT_NEAR(next->m_EndPoint.x, 110.0f, 1e-2f);
}

// AppendLeg settles the kind from the bend: 0.05 degrees is dropped to exactly 0 with the radius
// set to 10000, while 10 degrees turns a leg asked for as STREIGHT into a CURVE.
TEST(CourseLeg, TinyBendsStayStraightAndBendsMakeCurves)
{
    _Course course;
    CourseLeg* almost = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.05f);
    EXPECT_EQ(almost->m_Kind, STREIGHT);
    EXPECT_EQ(almost->m_Bend, 0.0f);
    EXPECT_EQ(almost->m_Radius, 10000.0f);
    CourseLeg* bent = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 10.0f);
    EXPECT_EQ(bent->m_Kind, CURVE);
    // A leg whose bend the builder zeroes keeps its kind.
    CourseLeg* closing = course.AppendLeg(CLOSELOOP, 50.0f, 0.0f, 0.01f);
    EXPECT_EQ(closing->m_Kind, CLOSELOOP);
}

TEST(CourseLeg, GradeRampsFromThePreviousLeg)
{
    _Course course;
    course.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 100.0f, 0.05f, 0.0f);
    ASSERT_EQ(leg->m_Divisions, 10);
    // The ramp rises by a tenth of the 5 % change per point, so the last of the ten points has
    // 0.045, one step short of the leg's own grade.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(leg->m_GradeAt[i], 0.005f * static_cast<float>(i), 1e-6f) << i;
    // Each gap climbs at the grade of the point it starts from: 0.005 x (0 + 1 + ... + 8) = 0.18,
    // times 100 / 9 m, is 2 m. The last point's grade adds nothing to the height.
    EXPECT_NEAR(leg->m_EndPoint.y - leg->m_StartPoint.y, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(leg->m_MinElevation, 0.0f);
    EXPECT_NEAR(leg->m_MaxElevation, 2.0f, 1e-4f);
    // The grade for a given end height is found by bisection.
    EXPECT_NEAR(leg->GradeForEndHeight(2.0f), 0.05f, 1e-4f);
    EXPECT_NEAR(leg->GradeForEndHeight(0.0f), 0.0f, 1e-4f);
}

// The end points of this arc both lie at z = 0, so bounds taken from them alone would miss the
// bend between them.
TEST(CourseLeg, BoundsReachTheFarSideOfAnArc)
{
    _Course course;
    // A half circle to the right of radius 100: the road passes z = 100 half way.
    CourseLeg* half = course.AppendLeg(CURVE, 100.0f * 3.14159265f, 0.0f, 180.0f);
    // The arc's top at z = 100 plus the road's half width of 4 m.
    EXPECT_NEAR(half->m_BoundsMax.z, 104.0f, 0.05f);
    EXPECT_NEAR(half->m_BoundsMax.x, 200.0f, 0.05f);
    // The road is flat at height 0; the bounds still keep 8 m below and above it.
    EXPECT_NEAR(half->m_BoundsMin.y, -8.0f, 1e-3f);
    EXPECT_NEAR(half->m_BoundsMax.y, 8.0f, 1e-3f);
    EXPECT_NEAR(half->m_BoundsCentre.x, 100.0f, 0.05f);
    EXPECT_NEAR(half->m_BoundsRadius, platform::gfx::length(half->m_BoundsMax - half->m_BoundsCentre), 1e-3f);
}

TEST(CourseLeg, OutlineOfAStraightAndOfACurve)
{
    _Course course;
    CourseLeg* straight = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    straight->BuildOutline();
    ASSERT_EQ(straight->m_Outline.size(), 4u);
    // Right side forward, then the left side back.
    EXPECT_EQ(straight->m_Outline[0], (Vector3{4.0f, 0.0f, 0.0f}));
    EXPECT_EQ(straight->m_Outline[1], (Vector3{4.0f, 0.0f, 50.0f}));
    EXPECT_EQ(straight->m_Outline[2], (Vector3{-4.0f, 0.0f, 50.0f}));
    EXPECT_EQ(straight->m_Outline[3], (Vector3{-4.0f, 0.0f, 0.0f}));
    // Half the diagonal of the 8 x 50 m rectangle, 25.32 m, plus a margin of 100 m.
    EXPECT_NEAR(straight->m_BoundsRadius, std::sqrt(8.0f * 8.0f + 50.0f * 50.0f) / 2.0f + 100.0f, 1e-3f);

    CourseLeg* curve = course.AppendLeg(CURVE, 25.0f, 0.0f, 22.5f);
    // The band has to be set before BuildOutline, which takes the leg's width on each side from
    // these flags.
    curve->m_LeftBand = true;
    curve->BuildOutline();
    // Three points a side: 0 to 2 run forward on the right, 3 to 5 come back on the left, so 0 and
    // 5 are the two edges at the curve's start.
    ASSERT_EQ(curve->m_Outline.size(), 6u);
    // The wide band pushes the left edge 32 m out.
    EXPECT_NEAR(curve->m_Outline[5].x, -32.0f, 1e-3f);
    EXPECT_NEAR(curve->m_Outline[0].x, 4.0f, 1e-3f);
    // Any change of the leg drops the outline.
    curve->SetGrade(0.01f);
    EXPECT_TRUE(curve->m_Outline.empty());
}

// Overlaps builds the outlines it needs, so no BuildOutline call comes before it here. Each call
// passes the later leg first.
TEST(CourseLeg, OverlapOfOutlines)
{
    _Course course;
    CourseLeg* a = course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    // This short leg keeps the turn from being a direct neighbour of the first leg, so the first
    // check below compares two legs that do not share an end.
    CourseLeg* b = course.AppendLeg(STREIGHT, 5.0f, 0.0f, 0.0f);
    // A leg turning back over the first one.
    CourseLeg* c = course.AppendLeg(CURVE, 10.0f, 0.0f, 180.0f);
    // The half circle has a radius of 10 / pi = 3.18 m, so this leg runs back at x = 6.37. With 4
    // m to each side it covers x from 2.37 to 10.37 and cuts into the first leg, which reaches x =
    // 4.
    CourseLeg* d = course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    EXPECT_FALSE(CourseLeg::Overlaps(c, a));
    EXPECT_TRUE(CourseLeg::Overlaps(d, a));
    // Neighbours share their end without counting as an overlap.
    EXPECT_FALSE(CourseLeg::Overlaps(b, a));
    EXPECT_FALSE(CourseLeg::Overlaps(d, c));
    // Legs far apart are rejected on their bounds alone, without outlines.
    _Course far;
    CourseLeg* x = far.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    far.AppendLeg(STREIGHT, 1000.0f, 0.0f, 0.0f);
    CourseLeg* z = far.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    EXPECT_FALSE(CourseLeg::Overlaps(z, x));
    EXPECT_TRUE(z->m_Outline.empty());
}

// Distances passed to PositionAt count from the start of the course, not of the leg: 70 m is 50 m
// into this one. The cursor is optional and decides what happens outside the leg: without one the
// look-up is held to the leg's table, with one it moves along the list.
TEST(CourseLeg, PositionInsideALeg)
{
    _Course course;
    course.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 100.0f, 0.05f, 0.0f);
    CoursePosition at;
    ASSERT_TRUE(leg->PositionAt(nullptr, 20.0f + 50.0f, at));
    EXPECT_NEAR(at.point.z, 70.0f, 1e-4f);
    // Half way through division 4 of 100/9 m: grade and height interpolated.
    const float d = 50.0f, div = 100.0f / 9.0f;
    const int e = static_cast<int>(d / div);
    // 50 / 11.11 = 4.5, so e is 4 and r is 0.5: the grade lies between 0.020 and 0.025 at 0.0225,
    // the height between 0.333 and 0.556 m at 0.444 m.
    const float r = (d - e * div) / div;
    EXPECT_NEAR(at.grade, leg->m_GradeAt[e] + r * (leg->m_GradeAt[e + 1] - leg->m_GradeAt[e]), 1e-6f);
    EXPECT_NEAR(at.point.y, leg->m_Elevation[e] + r * (leg->m_Elevation[e + 1] - leg->m_Elevation[e]), 1e-5f);
    EXPECT_EQ(at.side, (Vector3{1.0f, 0.0f, -0.0f}));

    // Without a cursor, distances outside the leg stay inside its division table.
    ASSERT_TRUE(leg->PositionAt(nullptr, -500.0f, at));
    EXPECT_TRUE(std::isfinite(at.point.y));
    EXPECT_TRUE(std::isfinite(at.grade));
    ASSERT_TRUE(leg->PositionAt(nullptr, 1.0e6f, at));
    EXPECT_FLOAT_EQ(at.grade, leg->m_GradeAt.back());
    EXPECT_TRUE(leg->PositionAt(nullptr, NAN, at)) << "reads no division outside the table";

    // With a cursor, leaving the leg moves the cursor and answers not found.
    CourseLeg* cursor = leg;
    // 5 m lies on the first leg. The false result tells the caller to ask again on the leg the
    // cursor now names.
    EXPECT_FALSE(leg->PositionAt(&cursor, 5.0f, at));
    EXPECT_EQ(cursor, course.FirstLeg());
    cursor = leg;
    // Beyond the last leg the answer is still found, held 0.01 m before the course's end at 120 m.
    // A caller must therefore check the cursor for null even after a true result.
    EXPECT_TRUE(leg->PositionAt(&cursor, 500.0f, at));
    EXPECT_EQ(cursor, nullptr) << "the end of the list empties the cursor";
    EXPECT_NEAR(at.point.z, 119.99f, 1e-3f);
}

// The flag on the second leg makes the first one bend towards the kept point. The shift grows with
// the distance along the leg: half of (2, 1) at 50 m, all of it at 100 m.
TEST(CourseLeg, KeptStartPointOfTheNextLegPullsTheRoad)
{
    _Course course;
    CourseLeg* a = course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    CourseLeg* b = course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
    b->m_Flags |= LEG_KEEP_START_POINT;
    b->m_StartPoint = {2.0f, 1.0f, 100.0f};
    CoursePosition at;
    a->PositionAt(nullptr, 50.0f, at);
    EXPECT_NEAR(at.point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.point.y, 0.5f, 1e-5f);
    a->PositionAt(nullptr, 100.0f, at);
    EXPECT_NEAR(at.point.x, 2.0f, 1e-5f);
}

// The setters treat bad values differently. SetBend refuses them and leaves the leg as it was;
// SetGrade and SetWind store the nearest bound and return false to report that the value was
// changed.
TEST(CourseLeg, SettersRefuseAndLimit)
{
    _Course course;
    CourseLeg* leg = course.AppendLeg(CURVE, 25.0f, 0.0f, 22.5f);
    leg->m_Flags = LEG_KEEP_START_POINT | LEG_KEEP_PROFILE;
    leg->m_Reserved = 7.0f;
    EXPECT_FALSE(leg->SetBend(271.0f, 50.0f));
    EXPECT_FALSE(leg->SetBend(20.0f, 4.9f));
    EXPECT_FALSE(leg->SetBend(NAN, 50.0f));
    EXPECT_FALSE(leg->SetBend(20.0f, INFINITY));
    EXPECT_FLOAT_EQ(leg->m_Length, 25.0f);
    EXPECT_EQ(leg->m_Flags, LEG_KEEP_START_POINT | LEG_KEEP_PROFILE) << "a refused change changes nothing";
    EXPECT_TRUE(leg->SetBend(-45.0f, 50.0f));
    // An accepted bend clears both keep flags and the reserved value, unlike SetWind below.
    EXPECT_EQ(leg->m_Flags, 0u);
    EXPECT_EQ(leg->m_Reserved, 0.0f);

    EXPECT_TRUE(leg->SetGrade(0.25f));
    EXPECT_FALSE(leg->SetGrade(0.3f));
    EXPECT_FLOAT_EQ(leg->m_Grade, 0.25f);
    EXPECT_FALSE(leg->SetGrade(-1.0f));
    // This shows the limiting: after 0.3 the grade would read 0.25 even if the call had been
    // ignored, but -0.25 can only come from the bound.
    EXPECT_FLOAT_EQ(leg->m_Grade, -0.25f);

    leg->m_Flags = LEG_KEEP_START_POINT;
    leg->m_Reserved = 3.0f;
    EXPECT_FALSE(leg->SetWind(80.0f));
    EXPECT_FLOAT_EQ(leg->m_Wind, 50.0f);
    EXPECT_TRUE(leg->SetWind(-20.0f));
    EXPECT_EQ(leg->m_Flags, LEG_KEEP_START_POINT) << "the wind keeps the flags";
    EXPECT_EQ(leg->m_Reserved, 3.0f);

    // Not a number becomes 0, an infinity the bound; neither stands as given.
    struct Odd {
        float value, grade, wind;
    };
    for (const Odd& c : {Odd{NAN, 0.0f, 0.0f}, Odd{INFINITY, 0.25f, 50.0f}, Odd{-INFINITY, -0.25f, -50.0f}}) {
        // Fresh values before each odd one, so that a 0 or a bound found afterwards cannot be left
        // from the round before.
        leg->SetGrade(0.1f);
        leg->SetWind(10.0f);
        EXPECT_FALSE(leg->SetGrade(c.value)) << c.value;
        EXPECT_EQ(leg->m_Grade, c.grade) << c.value;
        EXPECT_FALSE(leg->SetWind(c.value)) << c.value;
        EXPECT_EQ(leg->m_Wind, c.wind) << c.value;
    }
}

TEST(CourseLeg, TreeCountIsTheSameForARebuiltLeg)
{
    // The densities are shared by the whole process, so they are put back at the end. The checks
    // in between are EXPECTs, which let the test run on to that line after a failure.
    SceneryValues saved = sceneryValues();
    // Set before the leg is appended, since building a leg settles its tree count. Ten trees per
    // 100 m allow at most 40 on 400 m.
    sceneryValues().treesPer100Max = 10.0f;
    _Course course;
    course.AppendLeg(STREIGHT, 30.0f, 0.0f, 0.0f);
    CourseLeg* leg = course.AppendLeg(STREIGHT, 400.0f, 0.0f, 0.0f);
    const int count = leg->m_TreeCount;
    EXPECT_LE(count, 40);
    EXPECT_GE(count, 0);
    for (int i = 0; i < 3; ++i) {
        // Building again must not draw a new number, or the trees would change with every rebuild.
        leg->Build();
        EXPECT_EQ(leg->m_TreeCount, count);
    }
    // Without densities every leg gets 0 to 4 and never more than its divisions allow.
    sceneryValues() = SceneryValues{};
    for (float start = 0.0f; start < 200.0f; start += 7.0f) {
        _Course c;
        CourseLeg* l = c.AppendLeg(STREIGHT, 30.0f, 0.0f, 0.0f, SEGMENT_ROAD, start);
        EXPECT_GE(l->m_TreeCount, 0);
        EXPECT_LE(l->m_TreeCount, 3) << start;
    }
    sceneryValues() = saved;
}

// A course has at most one current leg. Marking another returns the former one to MARK_NORMAL, and
// giving the current leg a different mark or deleting it leaves the course without one.
TEST(CourseLeg, MarksAndTheCurrentLeg)
{
    _Course course;
    CourseLeg* a = course.AppendLeg(STREIGHT, 30.0f, 0.0f, 0.0f);
    CourseLeg* b = course.AppendLeg(STREIGHT, 30.0f, 0.0f, 0.0f);
    EXPECT_EQ(a->m_LineColour, 0xFFFFFFFFu);
    a->SetMark(MARK_CURRENT);
    EXPECT_EQ(course.CurrentLeg(), a);
    EXPECT_EQ(a->m_FillColour, 0x80989D0Cu);
    b->SetMark(MARK_CURRENT);
    EXPECT_EQ(course.CurrentLeg(), b);
    EXPECT_EQ(a->m_Mark, MARK_NORMAL);
    b->SetMark(MARK_ERROR);
    EXPECT_EQ(course.CurrentLeg(), nullptr);
    EXPECT_EQ(b->m_LineColour, 0xFFFF0000u);
    course.DeleteLeg(a);
    b->SetMark(MARK_CURRENT);
    course.DeleteLeg(b);
    EXPECT_EQ(course.CurrentLeg(), nullptr);
}
