// Distance queries of the course: lengths, laps, positions, cursors and the distance/grade table.
#include "coursebuild.h"

#include <gtest/gtest.h>

#include <cmath>

using coursetest::buildUTurns;

// Builds small courses in memory and asks them questions by distance, comparing the answers with
// numbers worked out by hand. Most tests call Tidy first, which gives an empty course its lead-in
// and start legs, then append legs whose distances count from 0 at the start line. PositionAt
// takes a cursor index along with the distance, and a cursor remembers its leg between calls, so
// repeated queries with one index are deliberate. The last tests turn to the terrain grid laid
// over the legs.
TEST(CourseQuery, NewCourse)
{
    _Course course;
    EXPECT_EQ(course.GetLength(), 0.0f);
    CoursePosition at;
    EXPECT_FALSE(course.PositionAt(0.0f, 0, at)) << "no legs yet";
    // Even a failed query leaves a unit side vector along x.
    EXPECT_EQ(at.side, (Vector3{1.0f, 0.0f, 0.0f}));

    course.Tidy();
    ASSERT_EQ(course.LegCount(), 2);
    CourseLeg* leadIn = course.FirstLeg();
    CourseLeg* start = course.LastLeg();
    EXPECT_EQ(leadIn->m_Kind, STREIGHT);
    EXPECT_FLOAT_EQ(leadIn->m_StartDistance, -10.0f);
    EXPECT_EQ(start->m_Kind, START);
    EXPECT_EQ(start->m_SegmentType, SEGMENT_START);
    // The lead-in runs from -10 to -4 and the start leg from -4 to 0, so neither adds to the
    // length.
    EXPECT_FLOAT_EQ(start->m_StartDistance, -4.0f);
    EXPECT_EQ(start->m_Divisions, 2);
    EXPECT_EQ(course.GetLength(), 0.0f);
    // With a length of 0 there is nothing to divide by: each distance tried is lap 1, and the lap
    // fraction below is 0.
    for (float d : {-50.0f, -3.0f, 0.0f, 5.0f, 1000.0f})
        EXPECT_EQ(course.GetLap(d), 1) << d;
    EXPECT_FALSE(course.IsComplete());
    EXPECT_EQ(course.FirstLegAtStart(), nullptr);
    EXPECT_EQ(course.CountRealLegs(), 0);
    EXPECT_FALSE(course.HasLegAfterStart());
    EXPECT_EQ(course.GetLapFraction(12.0f), 0.0f);
}

TEST(CourseQuery, LengthsLapsAndClamping)
{
    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 1000.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(course.GetLength(), 1000.0f);
    // An open course is held 10 m short of its end: 1000 - 10 = 990.
    EXPECT_FLOAT_EQ(course.ClampDistance(2000.0f), 990.0f);
    EXPECT_EQ(course.GetLap(-3.0f), 1);
    EXPECT_EQ(course.GetLap(999.0f), 1);
    // A lap begins exactly on the multiple of the length: 1000 / 1000 gives one whole lap done, so
    // lap 2. Distances before the start line stay in lap 1.
    EXPECT_EQ(course.GetLap(1000.0f), 2);
    EXPECT_EQ(course.GetLap(2500.0f), 3);
    EXPECT_EQ(course.GetLap(1.0e30f), 1) << "beyond the int range";
    EXPECT_FLOAT_EQ(course.GetLapFraction(1250.0f), 0.25f);
    // Whole laps are dropped but the sign is kept: 1250 leaves 250 / 1000, and -250 gives -0.25.
    EXPECT_FLOAT_EQ(course.GetLapFraction(-250.0f), -0.25f);

    ASSERT_TRUE(course.AddFinish());
    EXPECT_FLOAT_EQ(course.GetLength(), 1000.0f) << "the run-out does not count";
    EXPECT_FLOAT_EQ(course.GetEndDistance(), 1104.0f);
    EXPECT_TRUE(course.IsComplete());
    EXPECT_EQ(course.FinishMarker(), course.FinishLeg());
    EXPECT_EQ(course.CountRealLegs(), 1);
    course.SetLaps(3);
    // The race length uses the count that was set, 3 x 1000 m, although GetLaps answers 1 while
    // the course is open.
    EXPECT_FLOAT_EQ(course.GetRaceLength(), 3000.0f);
    EXPECT_EQ(course.GetLaps(), 1) << "an open course has one lap";
    course.SetLaps(-2);
    EXPECT_EQ(course.Laps(), 1);
}

TEST(CourseQuery, PositionAtLegEndsAndCourseEnd)
{
    _Course course;
    course.Tidy();
    CourseLeg* a = course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    CourseLeg* b = course.AppendLeg(CURVE, 50.0f, 0.0f, 45.0f);
    CoursePosition at;
    // Exactly at a leg's end: the next leg's start, and the cursor stays on that leg.
    ASSERT_TRUE(course.PositionAt(100.0f, 0, at));
    EXPECT_NEAR(at.point.z, b->m_StartPoint.z, 1e-4f);
    // Both legs share the point at 100 m, so only the bend tells that the curve answered and not
    // the straight before it.
    EXPECT_FLOAT_EQ(at.bend, b->m_BendRad);
    // At the end of an open course: 10 m before it.
    ASSERT_TRUE(course.PositionAt(150.0f, 0, at));
    CoursePosition ten;
    // Asked of the leg itself, so the expected point does not pass through the course's clamping.
    b->PositionAt(nullptr, 140.0f, ten);
    EXPECT_NEAR(at.point.x, ten.point.x, 1e-4f);
    EXPECT_NEAR(at.point.z, ten.point.z, 1e-4f);
    // Before the first leg: held at its start; the caller's bend is kept and the cursor restarts.
    at.bend = 123.0f;
    ASSERT_TRUE(course.PositionAt(-50.0f, 1, at));
    EXPECT_EQ(at.point, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(at.bend, 123.0f);
    // The same index as the query before the first leg, to show that the cursor recovers from it.
    ASSERT_TRUE(course.PositionAt(50.0f, 1, at));
    EXPECT_NEAR(at.point.z, a->m_StartPoint.z + 50.0f, 1e-4f);
}

TEST(CourseQuery, CursorsWalkBothWaysAndAnyIndexWorks)
{
    _Course course;
    course.Tidy();
    // Twenty legs of 30 m make 600 m, so 590 is the farthest distance not clamped. Kinds alternate
    // and grades cycle through 0, 0.01 and 0.02, so an answer from a neighbouring leg shows up.
    for (int i = 0; i < 20; ++i)
        course.AppendLeg(i % 2 ? CURVE : STREIGHT, 30.0f, 0.01f * (i % 3), i % 2 ? 10.0f : 0.0f);
    // The same answers from remembered cursors, from no cursor, and from indexes out of range.
    for (float d : {5.0f, 250.0f, 17.0f, 590.0f, 300.0f, 0.0f, 420.5f}) {
        CoursePosition ref;
        ASSERT_TRUE(course.PositionAt(d, 100, ref));
        for (int index : {0, 2, 11, 12, -1, 1 << 30}) {
            CoursePosition at;
            ASSERT_TRUE(course.PositionAt(d, index, at)) << index;
            // Exact equality is meant: whichever way the leg is found, the same sum must follow.
            EXPECT_EQ(at.point, ref.point) << d << " " << index;
            EXPECT_EQ(at.grade, ref.grade);
            EXPECT_EQ(at.heading, ref.heading);
        }
    }
}

TEST(CourseQuery, DeletingACursorsLegEmptiesTheCursor)
{
    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    CourseLeg* last = course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    CoursePosition at;
    // Leaves cursor 0 on the middle leg, 100..200, which is deleted next. A cursor that kept it
    // would point at a leg no longer in the course.
    ASSERT_TRUE(course.PositionAt(150.0f, 0, at));
    course.DeleteLeg(last);
    course.RebuildLegs();
    ASSERT_TRUE(course.PositionAt(150.0f, 0, at));
    EXPECT_NEAR(at.point.z, 160.0f, 1e-3f) << "the last leg now runs 100..200 from z 110";
}

TEST(CourseQuery, ClosedLoopWraps)
{
    _Course course;
    buildUTurns(course);
    ASSERT_TRUE(course.CloseLoop(true, false));
    ASSERT_TRUE(course.IsClosed());
    const float E = course.GetEndDistance();
    EXPECT_FLOAT_EQ(course.GetLength(), E);
    CoursePosition a, b;
    ASSERT_TRUE(course.PositionAt(-1.0f, 0, a));
    // Another index, so this answer cannot lean on the cursor used just before.
    ASSERT_TRUE(course.PositionAt(E - 1.0f, 1, b));
    EXPECT_EQ(a.point, b.point);
    ASSERT_TRUE(course.PositionAt(2.0f * E + 5.0f, 0, a));
    ASSERT_TRUE(course.PositionAt(5.0f, 3, b));
    // Looser than the exact match above, because taking two laps off a large float distance loses
    // some precision.
    EXPECT_NEAR(a.point.x, b.point.x, 1e-2f);
    EXPECT_NEAR(a.point.z, b.point.z, 1e-2f);
    // Around the loop the road is continuous across the start line.
    CoursePosition before, after;
    course.PositionAt(E - 0.001f, 4, before);
    course.PositionAt(0.0f, 4, after);
    EXPECT_NEAR(before.point.x, after.point.x, 0.05f);
    EXPECT_NEAR(before.point.z, after.point.z, 0.05f);
    // A closed course has no end to stop at, so the distance comes back unchanged.
    EXPECT_FLOAT_EQ(course.ClampDistance(5.0f * E), 5.0f * E);
    course.SetLaps(3);
    EXPECT_EQ(course.GetLaps(), 3);
    EXPECT_EQ(course.GetLap(2.5f * E), 3);
}

TEST(CourseQuery, CrsTable)
{
    _Course course;
    EXPECT_EQ(course.CrsGradeAt(10.0f), 0.0f);
    course.SetCrsTable({});
    EXPECT_EQ(course.CrsGradeAt(10.0f), 0.0f) << "a table without rows";
    // Each row starts with its own length, not a distance from the start: the rows end at 100,
    // 150, 160, 200 and 400. A boundary belongs to the next row, so 100 gives 0.02. Distances
    // before 0 take the first row, and those from 400 on the last.
    course.SetCrsTable({{100.0f, 0.01f, 0.0f}, {50.0f, 0.02f, 0.0f}, {10.0f, -0.03f, 0.0f},
                        {40.0f, 0.04f, 0.0f}, {200.0f, 0.05f, 0.0f}});
    EXPECT_TRUE(course.HasCrsTable());
    const struct {
        float d;
        float grade;
    } cases[] = {{-5.0f, 0.01f}, {0.0f, 0.01f}, {99.9f, 0.01f}, {100.0f, 0.02f}, {155.0f, -0.03f},
                 {160.0f, 0.04f}, {399.0f, 0.05f}, {400.0f, 0.05f}, {1.0e9f, 0.05f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(course.CrsGradeAt(c.d), c.grade) << c.d;
}

TEST(CourseQuery, SmallQueries)
{
    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    course.AppendLeg(CURVE, 50.0f, 0.0f, 90.0f);
    EXPECT_TRUE(course.HasLegAfterStart());
    EXPECT_FLOAT_EQ(course.LastLegStart(), 100.0f);
    // Halfway round the 90 degree curve: 25 / 50 x 90 = 45. Past the end at 150 the heading is 0,
    // not the last one held.
    EXPECT_FLOAT_EQ(course.HeadingAt(125.0f), 45.0f);
    EXPECT_FLOAT_EQ(course.HeadingAt(500.0f), 0.0f);
    // Lead-in, start and the two added legs make four, numbered from 0.
    EXPECT_EQ(course.NumberLegs(), 4);
    EXPECT_EQ(course.LastLeg()->m_Number, 3);
    course.LastLeg()->m_Flags |= LEG_KEEP_START_POINT;
    EXPECT_TRUE(course.ClearStartPoints());
    EXPECT_EQ(course.LastLeg()->m_Flags, 0u);
    EXPECT_EQ(course.PrevLeg(course.FirstLeg()), nullptr);
}

TEST(CourseQuery, TerrainGrid)
{
    _Course course;
    EXPECT_EQ(course.GridColumns(), 1);
    EXPECT_EQ(course.GridRows(), 1);
    course.Tidy();
    course.AppendLeg(STREIGHT, 1000.0f, 0.0f, 0.0f);
    course.BuildTerrainGrid(50.0f);
    // Legs from z 0 to 1010 and x -4..4 after their outlines: snapped outward by a cell.
    EXPECT_FLOAT_EQ(course.GridMin().z, -50.0f);
    EXPECT_FLOAT_EQ(course.GridMax().z, 1050.0f);
    EXPECT_EQ(course.GridRows(), 23);
    int col = -1, row = -1;
    course.CellOf(0.0f, 0.0f, &col, &row);
    EXPECT_EQ(row, 1);
    course.CellOf(-1.0e9f, 1.0e9f, &col, &row);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, course.GridRows() - 1);
    // NaN has no defined conversion to int, so it needs an answer of its own, the first cell.
    course.CellOf(NAN, NAN, &col, &row);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 0);

    course.SetTerrainExtents(100.0f, 500.0f);
    // Here the extent is exactly the count times the cell size, without the extra end cell that
    // BuildTerrainGrid counts.
    EXPECT_FLOAT_EQ(course.GridMax().x - course.GridMin().x, course.GridColumns() * 100.0f);
    EXPECT_FLOAT_EQ(course.GridMax().z - course.GridMin().z, course.GridRows() * 100.0f);
    EXPECT_EQ(course.GridRows(), 20);
    EXPECT_EQ(course.GridColumns(), 10);
}

TEST(CourseQuery, TerrainGridOfRoadsAtAndBeyondTheFarthestPoint)
{
    struct Case {
        const char* what;
        float x;
        float gridMinX;
        int columns;
    };
    // At this limit a span across both sides, about 2^30 cells, still fits an int.
    constexpr float kCellLimit = 536870912.0f; // 2^29 cells either way
    const Case cases[] = {
        // A road 4 m either side of x -1e7: -10000004 m is cell -200000, one more cell out.
        {"at the farthest point", -1.0e7f, -10000050.0f, 200003},
        // Cell numbers far beyond an int are held at 2^29 cells: no overflow on the way.
        {"far beyond", -3.0e38f, -kCellLimit * 50.0f, 536870914},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _Course course;
        course.Tidy();
        CourseLeg* far = course.AppendLeg(STREIGHT, 10.0f, 0.0f, 0.0f);
        // Set before Build, so that the far start point written next is kept.
        far->m_Flags |= LEG_KEEP_START_POINT;
        far->m_StartPoint = {c.x, 0.0f, 0.0f};
        far->Build();
        course.BuildTerrainGrid(50.0f);
        EXPECT_FLOAT_EQ(course.GridMin().x, c.gridMinX);
        EXPECT_FLOAT_EQ(course.GridMax().x, 50.0f); // the lead-in at x 4
        // Counts both end cells: -200001 to 1 is 200003. At the limit the first cell is not moved
        // further out, so -536870912 to 1 is 536870914.
        EXPECT_EQ(course.GridColumns(), c.columns);
        EXPECT_EQ(course.GridRows(), 3);
        // The limit itself is still within reach.
        EXPECT_EQ(course.WithinReach(), c.x >= -_Course::kFarthestPoint);
    }
}
