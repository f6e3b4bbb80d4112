// Editing the course at its end: legs added and undone, last-leg changes, finish, loop closing,
// grade splits, random road and the statistics.
#include "coursebuild.h"

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

using coursetest::buildUTurns;
using coursetest::countKind;
using coursetest::expectContinuous;

namespace {

// Fixture for the editing tests. Tidy gives the course its lead-in and start block, two legs in
// all, so the leg counts below are two more than the road legs added.
class CourseEdit : public ::testing::Test {
protected:
    void SetUp() override { course.Tidy(); }
    void TearDown() override { g_metricUnits = true; }

    // The road must end on the start line, heading along it, at the height it started.
    void expectClosedOnTheStart()
    {
        // A failed assertion returns from this helper alone; the test that called it carries on.
        ASSERT_TRUE(course.IsClosed());
        CourseLeg* last = course.LastLeg();
        CourseLeg* first = course.FirstLeg();
        EXPECT_EQ(last->m_Kind, CLOSELOOP);
        EXPECT_EQ(last->m_SegmentType, SEGMENT_START) << "the former start block ends the loop";
        EXPECT_NEAR(last->m_EndPoint.x, first->m_StartPoint.x, 0.15f);
        EXPECT_NEAR(last->m_EndPoint.z, first->m_StartPoint.z, 0.15f);
        EXPECT_NEAR(last->m_EndPoint.y, first->m_StartPoint.y, 0.01f);
        // Headings add up over the lap, so a loop of right turns ends near a full turn of 6.28
        // instead of 0. The remainder removes whole turns in either direction.
        EXPECT_NEAR(std::remainder(last->m_EndHeading, 6.2831855f), 0.0f, 0.01f);
        // Closing takes away the lead-in, which began at -10 m, so the loop now begins at the
        // start line itself.
        EXPECT_FLOAT_EQ(first->m_StartDistance, 0.0f);
        // The start block is still there but has changed its kind to CLOSELOOP, and its segment
        // type is what tells it from the other closing legs. A closed loop has no finish either.
        EXPECT_EQ(countKind(course, START), 0);
        EXPECT_EQ(course.FinishMarker(), nullptr);
        for (CourseLeg* leg = first; leg; leg = course.NextLeg(leg))
            EXPECT_LE(leg->m_Length, _Course::kMaxClosingLeg);
        expectContinuous(course);
    }

    _Course course;
};

} // namespace

TEST_F(CourseEdit, FreshCourseInformation)
{
    const LegEditInfo& info = course.GetLastLegInfo(false);
    EXPECT_EQ(course.LastLeg()->m_Kind, START);
    EXPECT_TRUE(info.flags & LEG_CAN_ADD);
    EXPECT_TRUE(info.flags & LEG_CAN_FINISH);
    EXPECT_FALSE(info.flags & LEG_CAN_UNDO);
    EXPECT_FALSE(info.flags & LEG_CAN_GRADE);
    // The last leg of a fresh course is the start block, which runs from -4 m to the start line at
    // 0.
    EXPECT_FLOAT_EQ(info.start, -4.0f);
    EXPECT_EQ(info.length, 0.0f) << "nothing of the start block can be edited";
    EXPECT_FALSE(course.UndoLastLeg());
    EXPECT_EQ(course.LegCount(), 2);
    // A course without legs tidies itself first.
    _Course empty;
    EXPECT_EQ(empty.GetLastLegInfo(false).flags & LEG_CAN_ADD, LEG_CAN_ADD);
    EXPECT_EQ(empty.LegCount(), 2);
}

TEST_F(CourseEdit, AddLegCopiesTheLastLegOfItsSort)
{
    // The argument picks the sort of leg: 1 turns right, -1 turns left and 0 runs straight. With
    // no earlier leg to copy, a curve gets 25 m and 22.5 degrees, and a straight 50 m.
    ASSERT_TRUE(course.AddLeg(1));
    EXPECT_EQ(course.LastLeg()->m_Kind, CURVE);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Length, 25.0f);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Bend, 22.5f);
    ASSERT_TRUE(course.AddLeg(-1));
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Length, 25.0f);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Bend, -22.5f);
    ASSERT_TRUE(course.AddLeg(0));
    EXPECT_EQ(course.LastLeg()->m_Kind, STREIGHT);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Length, 50.0f);

    course.SetLastLegLength(80.0f);
    course.SetLastLegGrade(0.03f);
    course.SetLastLegWind(12.0f);
    // The new straight takes its length from the edited one, 80 m and not the 50 m a first
    // straight gets.
    ASSERT_TRUE(course.AddLeg(0));
    CourseLeg* copy = course.LastLeg();
    EXPECT_FLOAT_EQ(copy->m_Length, 80.0f);
    EXPECT_FLOAT_EQ(copy->m_Grade, 0.03f) << "the last leg's grade carries on";
    EXPECT_FLOAT_EQ(copy->m_Wind, 12.0f);
    // Each leg also holds the wind of the leg before it, here the same 12 as its own.
    EXPECT_FLOAT_EQ(copy->m_PrevWind, 12.0f);

    const LegEditInfo& info = course.GetLastLegInfo(false);
    // The mask picks out the flags this test is about; others, such as LEG_CAN_CLOSE, may take
    // either value.
    EXPECT_EQ(info.flags & (LEG_CAN_ADD | LEG_CAN_UNDO | LEG_CAN_BEND | LEG_VALID | LEG_LONGER_THAN_MIN |
                            LEG_CAN_FINISH | LEG_CAN_GRADE | LEG_CAN_LENGTH),
              LEG_CAN_ADD | LEG_CAN_UNDO | LEG_CAN_BEND | LEG_VALID | LEG_LONGER_THAN_MIN | LEG_CAN_FINISH |
                  LEG_CAN_GRADE | LEG_CAN_LENGTH);
    EXPECT_FLOAT_EQ(info.maxLength, 1000.0f);
    EXPECT_FLOAT_EQ(info.maxBend, 270.0f);
    // The legs before it measure 25, 25 and 80 m, so the copy runs from 130 to 210 m.
    EXPECT_FLOAT_EQ(info.start, 130.0f);
    EXPECT_FLOAT_EQ(info.end, 210.0f);
    EXPECT_EQ(course.CurrentLeg(), copy);
    expectContinuous(course);
}

TEST_F(CourseEdit, LastLegChanges)
{
    ASSERT_TRUE(course.AddLeg(1));
    // Longer at the same curvature turns further.
    EXPECT_FLOAT_EQ(course.SetLastLegLength(50.0f).bend, 45.0f);
    // The tightest bend is length / 4 m in radians, and never more than 270 degrees: 50 m would
    // allow 12.5 rad (716.2 degrees); 270 degrees are reached at 18.85 m.
    struct Case {
        float length, maxBend;
    };
    // At 19 m the formula gives 4.75 rad or 272.2 degrees, cut to 270; at 18 m it gives 4.5 rad or
    // 257.8 degrees, which is below the cap.
    for (const Case& c : {Case{50.0f, 270.0f}, Case{19.0f, 270.0f}, Case{18.0f, 257.8310f}, Case{10.0f, 143.2394f}}) {
        course.SetLastLegLength(c.length);
        EXPECT_NEAR(course.GetLastLegInfo(false).maxBend, c.maxBend, 1e-3f) << c.length;
    }
    const float tight = course.GetLastLegInfo(false).maxBend;
    // The length changes kept 0.9 degrees per metre, so the 10 m leg turns 9 degrees, and that
    // value stays when a bend is refused.
    EXPECT_FLOAT_EQ(course.SetLastLegBend(tight + 1.0f).bend, 9.0f) << "beyond the tightest bend: ignored";
    EXPECT_FLOAT_EQ(course.SetLastLegBend(-60.0f).bend, -60.0f);
    EXPECT_FLOAT_EQ(course.SetLastLegLength(4.0f).length, 10.0f) << "shorter than 5 m is refused";
    EXPECT_FLOAT_EQ(course.SetLastLegGrade(0.1f).grade, 0.1f);
    // Grade and wind are cut to their limits, 0.25 and 50, whereas a length or bend out of range
    // is ignored and the old value kept.
    EXPECT_FLOAT_EQ(course.SetLastLegGrade(0.4f).grade, 0.25f);
    EXPECT_FLOAT_EQ(course.SetLastLegWind(70.0f).wind, 50.0f);
    EXPECT_FLOAT_EQ(course.SetLastLegWind(-5.0f).wind, -5.0f);
}

TEST_F(CourseEdit, EnglishUnits)
{
    ASSERT_TRUE(course.AddLeg(0));
    // Switching after the leg was added shows that legs stay metric inside and that the unit flag
    // changes only what the edit information reports and the setters accept.
    g_metricUnits = false;
    const LegEditInfo& info = course.GetLastLegInfo(true);
    EXPECT_NEAR(info.length, 50.0f * 3.281f, 1e-3f);
    EXPECT_NEAR(info.minLength, 5.0f * 3.281f, 1e-3f);
    EXPECT_NEAR(info.maxLength, 1000.0f * 3.281f, 1e-2f);
    course.SetLastLegLength(100.0f); // feet
    // 100 ft must be taken at 0.3048 m each. Dividing by the 3.281 used for display would give
    // 30.4785 m, which misses this tolerance.
    EXPECT_NEAR(course.LastLeg()->m_Length, 30.48f, 1e-3f);
    course.SetLastLegWind(10.0f); // mph
    // The wind is kept in km/h, and 10 mph are 16.09344 km/h.
    EXPECT_NEAR(course.LastLeg()->m_Wind, 16.09344f, 1e-3f);
    EXPECT_NEAR(course.GetLastLegInfo(false).wind, 10.0f, 1e-3f);
}

TEST_F(CourseEdit, ALegCrossingAnEarlierLegIsMarkedRed)
{
    ASSERT_TRUE(course.AddLeg(0));
    ASSERT_TRUE(course.AddLeg(1));
    // 270 degrees over 25 m make a radius of about 5.3 m. The curve ends about 5.3 m short of the
    // top of the first straight and heads across it, so the curve itself is still valid and the
    // next straight cuts through.
    course.SetLastLegBend(270.0f);
    EXPECT_TRUE(course.GetLastLegInfo(false).flags & LEG_VALID);
    ASSERT_TRUE(course.AddLeg(0));
    const LegEditInfo& info = course.GetLastLegInfo(false);
    EXPECT_EQ(course.LastLeg()->m_Mark, MARK_ERROR);
    EXPECT_EQ(course.LastLeg()->m_LineColour, 0xFFFF0000u);
    EXPECT_FALSE(info.flags & LEG_CAN_ADD);
    EXPECT_FALSE(info.flags & LEG_VALID);
    EXPECT_TRUE(info.flags & LEG_CAN_UNDO);
    // An invalid last leg blocks further legs but can be undone, and undoing it makes the course
    // editable again.
    EXPECT_FALSE(course.AddLeg(0));
    ASSERT_TRUE(course.UndoLastLeg());
    EXPECT_TRUE(course.GetLastLegInfo(false).flags & LEG_CAN_ADD);
}

TEST_F(CourseEdit, FinishAndUndo)
{
    ASSERT_TRUE(course.AddLeg(0));
    course.SetLastLegGrade(0.02f);
    // One call adds two legs, the finish and a 100 m run-out behind it. The course length still
    // ends at the finish, 50 m, and the finish carries on the grade of the last road leg.
    ASSERT_TRUE(course.AddFinish());
    EXPECT_FALSE(course.AddFinish()) << "one finish only";
    ASSERT_EQ(course.LegCount(), 5);
    EXPECT_EQ(course.LastLeg()->m_Kind, EXTRA);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Length, 100.0f);
    CourseLeg* finish = course.FinishMarker();
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->m_SegmentType, SEGMENT_FINISH);
    EXPECT_FLOAT_EQ(finish->m_Grade, 0.02f);
    EXPECT_FLOAT_EQ(course.GetLength(), 50.0f);

    ASSERT_TRUE(course.UndoLastLeg());
    EXPECT_EQ(course.LegCount(), 3) << "the finish goes with its run-out";
    EXPECT_EQ(course.FinishMarker(), nullptr);
    EXPECT_EQ(course.FinishLeg(), nullptr);
    EXPECT_FALSE(course.IsComplete());
    EXPECT_TRUE(course.GetLastLegInfo(false).flags & LEG_CAN_FINISH);
    // The next undo takes the 50 m road leg; the lead-in and start block that remain cannot be
    // undone.
    ASSERT_TRUE(course.UndoLastLeg());
    EXPECT_EQ(course.LegCount(), 2);
    EXPECT_FALSE(course.UndoLastLeg());
}

TEST_F(CourseEdit, ClosingLoops)
{
    struct Piece {
        float length;
        float bend;
    };
    // Eight legs of 22.5 degrees make a half turn. With 25 m legs the radius is about 63.7 m, with
    // 20 m legs about 50.9 m, so two unequal half turns end about 25 m off the axis.
    auto uTurn = [](float length, float sign) {
        return std::vector<Piece>(8, Piece{length, 22.5f * sign});
    };
    auto join = [](std::initializer_list<std::vector<Piece>> parts) {
        std::vector<Piece> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<Piece> out{{50.0f, 0.0f}};
    // 50 m out and 150 m back leave the road 100 m behind the start line, which gives the closing
    // legs room to work in.
    const std::vector<Piece> back{{50.0f, 0.0f}, {50.0f, 0.0f}, {50.0f, 0.0f}};
    const struct Case {
        const char* name;
        std::vector<Piece> legs;
    } cases[] = {
        // Two right U-turns: back on the start line's axis heading the start.
        {"on the axis", join({out, uTurn(25.0f, 1.0f), back, uTurn(25.0f, 1.0f)})},
        // The second U-turn is narrower: the road comes back 25 m right of the axis.
        {"beside the axis", join({out, uTurn(25.0f, 1.0f), back, uTurn(20.0f, 1.0f)})},
        // ... or 25 m left of it.
        {"beside the axis, left", join({out, uTurn(20.0f, 1.0f), back, uTurn(25.0f, 1.0f)})},
        // Heading across the axis toward it: an arc turns onto it.
        {"across the axis", join({out, uTurn(25.0f, 1.0f), back, {{25.0f, 22.5f}, {25.0f, 22.5f}}})},
        // Left turns the other way round.
        {"left-handed", join({out, uTurn(25.0f, -1.0f), back, uTurn(25.0f, -1.0f)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _Course loop;
        loop.Tidy();
        for (const Piece& p : c.legs)
            loop.AppendLeg(p.bend != 0.0f ? CURVE : STREIGHT, p.length, 0.0f, p.bend);
        const int before = loop.LegCount();
        // This flag is found by a trial closing, so the leg count is compared before and after to
        // show that the trial legs are taken out again.
        ASSERT_TRUE(loop.GetLastLegInfo(false).flags & LEG_CAN_CLOSE);
        EXPECT_EQ(loop.LegCount(), before) << "the test leaves no leg behind";
        ASSERT_TRUE(loop.CloseLoop(true, false));
        course.Clear();
        // Check on the loop itself.
        ASSERT_TRUE(loop.IsClosed());
        CourseLeg* last = loop.LastLeg();
        EXPECT_NEAR(last->m_EndPoint.x, loop.FirstLeg()->m_StartPoint.x, 0.15f);
        EXPECT_NEAR(last->m_EndPoint.z, loop.FirstLeg()->m_StartPoint.z, 0.15f);
        EXPECT_NEAR(last->m_EndPoint.y, 0.0f, 0.01f);
        EXPECT_NEAR(std::remainder(last->m_EndHeading, 6.2831855f), 0.0f, 0.01f);
        EXPECT_EQ(last->m_SegmentType, SEGMENT_START);
        expectContinuous(loop);
        const LegEditInfo& info = loop.GetLastLegInfo(false);
        EXPECT_FALSE(info.flags & LEG_CAN_ADD);
        EXPECT_FALSE(info.flags & LEG_CAN_FINISH);
        EXPECT_TRUE(info.flags & LEG_CAN_UNDO);
        // A closed loop refuses each edit that would add or split legs; only undo is left. It
        // counts as complete although it has no finish.
        EXPECT_FALSE(loop.CloseLoop(true, false)) << "closed already";
        EXPECT_FALSE(loop.AddLeg(0));
        EXPECT_FALSE(loop.AddFinish());
        EXPECT_FALSE(loop.SplitGradeChanges());
        EXPECT_TRUE(loop.IsComplete());
    }
}

TEST_F(CourseEdit, ClosingAHillyLoopFindsTheGradeBackDown)
{
    buildUTurns(course);
    // Climb on the way out, level on the way back.
    for (CourseLeg* leg = course.FirstLegAtStart(); leg; leg = course.NextLeg(leg)) {
        // A 1 % grade over these 200 m lifts the road by about 2 m, which the closing legs must
        // lose again before the start line.
        if (leg->m_StartDistance >= 50.0f && leg->m_StartDistance < 250.0f)
            leg->SetGrade(0.01f);
        else
            leg->SetGrade(0.0f);
    }
    // Different winds at the two ends make the check below meaningful: the closing legs have to
    // lead from 20 back to 0.
    course.LastLeg()->SetWind(20.0f);
    course.FirstLeg()->SetWind(0.0f);
    ASSERT_GT(course.LastLeg()->m_EndPoint.y, 1.0f);
    course.GetLastLegInfo(true);
    ASSERT_TRUE(course.CloseLoop(true, false));
    expectClosedOnTheStart();
    // The closing legs bring the wind back to the first leg's.
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Wind, course.FirstLeg()->m_Wind);
    // In a loop the leg before the first one is the last one, so the first leg's previous wind
    // comes from there.
    EXPECT_FLOAT_EQ(course.FirstLeg()->m_PrevWind, course.LastLeg()->m_Wind);
}

TEST_F(CourseEdit, LoopsThatCannotBeClosed)
{
    // 300 m straight ahead, heading away from the start.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(course.AddLeg(0));
    EXPECT_FALSE(course.GetLastLegInfo(false).flags & LEG_CAN_CLOSE);
    EXPECT_FALSE(course.CloseLoop(true, false));
    // The second argument makes no difference to the outcome here: the loop is refused either way
    // and no closing leg stays behind, so the course keeps its 2 + 6 legs.
    EXPECT_FALSE(course.CloseLoop(true, true));
    EXPECT_EQ(course.LegCount(), 8);
    EXPECT_EQ(countKind(course, CLOSELOOP), 0);
    EXPECT_FALSE(course.IsClosed());

    // A loop whose end lies far above the start: no grade brings it down in time.
    _Course high;
    buildUTurns(high);
    for (CourseLeg* leg = high.FirstLegAtStart(); leg; leg = high.NextLeg(leg))
        leg->SetGrade(0.2f);
    high.GetLastLegInfo(true);
    const int legs = high.LegCount();
    EXPECT_FALSE(high.GetLastLegInfo(false).flags & LEG_CAN_CLOSE);
    EXPECT_FALSE(high.CloseLoop(true, true));
    EXPECT_EQ(high.LegCount(), legs);

    // Back on the axis but only 3 m before the start.
    _Course close;
    close.Tidy();
    close.AppendLeg(STREIGHT, 20.0f, 0.0f, 0.0f);
    // A half circle of 10 m radius is 31.4 m long. The road goes out 20 m and back 27 m, so it
    // ends at -7 m, 3 m short of the start block that begins at -4 m.
    close.AppendLeg(CURVE, 10.0f * 3.14159265f, 0.0f, 180.0f);
    close.AppendLeg(STREIGHT, 27.0f, 0.0f, 0.0f);
    close.AppendLeg(CURVE, 10.0f * 3.14159265f, 0.0f, 180.0f);
    close.GetLastLegInfo(true);
    EXPECT_FALSE(close.CloseLoop(true, true));
    EXPECT_EQ(countKind(close, CLOSELOOP), 0);
}

TEST_F(CourseEdit, UndoOnAClosedLoopReopensIt)
{
    buildUTurns(course);
    const int legs = course.LegCount();
    const float lastEnd = course.GetEndDistance();
    ASSERT_TRUE(course.CloseLoop(true, false));
    // One undo takes away all the closing legs together and puts the lead-in and the start block
    // back in front of the first road leg, at -10 m and -4 m.
    ASSERT_TRUE(course.UndoLastLeg());
    EXPECT_FALSE(course.IsClosed());
    EXPECT_EQ(countKind(course, CLOSELOOP), 0);
    EXPECT_EQ(course.LegCount(), legs);
    EXPECT_EQ(course.FirstLeg()->m_Kind, STREIGHT);
    EXPECT_FLOAT_EQ(course.FirstLeg()->m_StartDistance, -10.0f);
    CourseLeg* start = course.NextLeg(course.FirstLeg());
    EXPECT_EQ(start->m_Kind, START);
    EXPECT_FLOAT_EQ(start->m_StartDistance, -4.0f);
    EXPECT_FLOAT_EQ(course.GetEndDistance(), lastEnd);
    expectContinuous(course);
    EXPECT_TRUE(course.GetLastLegInfo(false).flags & LEG_CAN_CLOSE);
    // And it closes again the same way.
    ASSERT_TRUE(course.CloseLoop(true, false));
    expectClosedOnTheStart();
}

TEST_F(CourseEdit, SplitGradeChanges)
{
    course.AppendLeg(STREIGHT, 50.0f, 0.0f, 0.0f);
    // The grade jumps by 5 % here, so the leg is split into two halves of 75 m and 15 degrees. The
    // first takes up the change and the second holds the new grade.
    course.AppendLeg(CURVE, 150.0f, 0.05f, 30.0f);
    course.AppendLeg(STREIGHT, 100.0f, 0.053f, 0.0f); // a change of 0.3 %: kept whole
    ASSERT_TRUE(course.SplitGradeChanges());
    // Lead-in, start block and three legs would be five; the one split makes six.
    ASSERT_EQ(course.LegCount(), 6);
    CourseLeg* ramp = course.NextLeg(course.FirstLegAtStart());
    CourseLeg* rest = course.NextLeg(ramp);
    EXPECT_EQ(ramp->m_Kind, CURVE);
    EXPECT_FLOAT_EQ(ramp->m_Length, 75.0f);
    EXPECT_FLOAT_EQ(ramp->m_Grade, 0.05f);
    EXPECT_FLOAT_EQ(ramp->m_Bend, 15.0f);
    EXPECT_FLOAT_EQ(rest->m_Length, 75.0f);
    EXPECT_FLOAT_EQ(rest->m_Bend, 15.0f);
    // The rest runs at its full grade from its first division.
    EXPECT_FLOAT_EQ(rest->m_GradeAt[0], 0.05f);
    EXPECT_FLOAT_EQ(rest->m_GradeAt.back(), 0.05f);
    EXPECT_FLOAT_EQ(course.LastLeg()->m_Length, 100.0f);
    expectContinuous(course);
}

TEST_F(CourseEdit, RandomSectionsSumToTheirLength)
{
    // The random road is seeded from the clock, and this fixture has none of its own, so the test
    // installs one and sets it before each road.
    platform::sys::FakeClock clock;
    platform::sys::ScopedClock scoped(clock);
    for (uint32_t seed : {1u, 77u, 4242u, 123456u}) {
        SCOPED_TRACE(seed);
        clock.set(seed);
        _Course c;
        c.Tidy();
        const int before = c.LegCount();
        ASSERT_TRUE(c.AddRandomSection(1000.0f, 0.0f, 0.0f));
        float total = 0.0f;
        int pieces = 0;
        for (CourseLeg* leg = c.FirstLegAtStart(); leg; leg = c.NextLeg(leg), ++pieces) {
            total += leg->m_Length;
            EXPECT_EQ(leg->m_Kind, CURVE);
            EXPECT_EQ(leg->m_Grade, 0.0f);
            EXPECT_EQ(leg->m_Wind, 0.0f);
            const bool last = c.NextLeg(leg) == nullptr;
            // Straight and turning pieces alternate, beginning with a straight one, and both have
            // the kind CURVE. The last piece is cut to make the sum come out at 1000 m, so it is
            // exempt from the length limits.
            if (pieces % 2 == 0) {
                EXPECT_EQ(leg->m_Bend, 0.0f);
                if (!last) {
                    EXPECT_GE(leg->m_Length, 50.0f);
                    EXPECT_LE(leg->m_Length, 150.0f);
                }
            } else {
                EXPECT_NE(leg->m_Bend, 0.0f);
                EXPECT_LE(std::fabs(leg->m_Bend), 35.0f);
                if (!last) {
                    EXPECT_GE(leg->m_Length, 20.0f);
                    EXPECT_LE(leg->m_Length, 50.0f);
                }
            }
            // The road keeps within 80 degrees of where it headed.
            EXPECT_LE(std::fabs(leg->m_EndHeading * 57.2958f), 80.0f + 1e-3f);
        }
        EXPECT_EQ(c.LegCount(), before + pieces);
        EXPECT_NEAR(total, 1000.0f, 1e-2f);
        expectContinuous(c);
    }
    // The same clock gives the same road.
    clock.set(99);
    _Course a;
    a.Tidy();
    // The second argument limits the grade in percent and the third the wind: 5 becomes the 0.05
    // checked below and 20 stays 20.
    a.AddRandomSection(2000.0f, 5.0f, 20.0f);
    clock.set(99);
    _Course b;
    b.Tidy();
    b.AddRandomSection(2000.0f, 5.0f, 20.0f);
    ASSERT_EQ(a.LegCount(), b.LegCount());
    // Both roads are walked side by side with x alone ending the loop. That is why the leg counts
    // are asserted first: with fewer legs in b, y would be null.
    for (CourseLeg *x = a.FirstLeg(), *y = b.FirstLeg(); x; x = a.NextLeg(x), y = b.NextLeg(y)) {
        EXPECT_EQ(x->m_Length, y->m_Length);
        EXPECT_EQ(x->m_Grade, y->m_Grade);
        EXPECT_EQ(x->m_Wind, y->m_Wind);
        EXPECT_LE(std::fabs(x->m_Grade), 0.05f);
        EXPECT_LE(std::fabs(x->m_Wind), 20.0f);
    }
    EXPECT_EQ(a.FirstLegAtStart()->m_PrevWind, a.FirstLegAtStart()->m_Wind) << "the start block takes the wind";
}

TEST_F(CourseEdit, Statistics)
{
    course.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    course.AppendLeg(CURVE, 50.0f, -0.01f, 20.0f)->SetWind(10.0f);
    ASSERT_TRUE(course.AddFinish());
    course.CalcStats();
    const CourseStats& s = course.Stats();
    // Only the road legs count, so lead-in, start block, finish and run-out do not show up here or
    // in the length.
    EXPECT_EQ(s.legs, 2);
    EXPECT_FALSE(s.closed);
    EXPECT_FLOAT_EQ(s.length, 150.0f);
    EXPECT_FLOAT_EQ(s.length2, 150.0f);
    EXPECT_FLOAT_EQ(s.minLength, 50.0f);
    EXPECT_FLOAT_EQ(s.maxLength, 100.0f);
    EXPECT_FLOAT_EQ(s.minBend, 0.0f);
    EXPECT_FLOAT_EQ(s.maxBend, 20.0f);
    EXPECT_FLOAT_EQ(s.minWind, 0.0f);
    EXPECT_FLOAT_EQ(s.maxWind, 10.0f);
    // A grade is rise over horizontal distance while the leg length runs along the slope, hence
    // the sine of the arctangent: about 1.9996 m instead of 2 m.
    const float up = std::sin(std::atan(0.02f)) * 100.0f;
    EXPECT_NEAR(s.climb, up, 1e-4f);
    EXPECT_NEAR(s.maxElevation, up, 1e-4f);
    EXPECT_FLOAT_EQ(s.minElevation, 0.0f);
    // Grade extremes come from samples of the ramped road: 0 % at the start line, 2 % where the
    // second leg begins, then down 0.3 % per division of the 10-point curve.
    EXPECT_NEAR(s.minGrade, -0.69f, 0.01f);
    EXPECT_NEAR(s.maxGrade, 2.0f, 0.02f);
    EXPECT_GT(s.meanGrade, 0.0f);
    // The downhill samples lower the overall mean but are left out of the positive one.
    EXPECT_GT(s.meanPositiveGrade, s.meanGrade);
    // Samples on the second leg see the wind of the leg before.
    EXPECT_FLOAT_EQ(s.meanWind, 0.0f);
}

TEST(CourseStats, SamplesAreWhatPositionQueriesAnswer)
{
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    // An open course with a wind and a finish, a closed loop with three laps, the lead-in alone
    // (every sample held 10 m short of its end), and a road that starts 50 m after the start line
    // (the samples before it held at its start).
    _Course open, loop, leadIn, late;
    leadIn.Tidy();
    // This course is not tidied, so it has neither lead-in nor start block and its first leg sets
    // where the road begins.
    late.AppendLeg(STREIGHT, 100.0f, 0.03f, 0.0f, SEGMENT_ROAD, 50.0f);
    late.AppendLeg(STREIGHT, 100.0f, -0.02f, 0.0f)->SetWind(3.0f);
    open.Tidy();
    open.AppendLeg(STREIGHT, 100.0f, 0.02f, 0.0f);
    open.AppendLeg(CURVE, 50.0f, -0.01f, 20.0f)->SetWind(10.0f);
    open.AppendLeg(STREIGHT, 73.0f, 0.05f, 0.0f)->SetWind(-4.0f);
    ASSERT_TRUE(open.AddFinish());
    coursetest::buildUTurns(loop);
    ASSERT_TRUE(loop.CloseLoop(true, false));
    loop.SetLaps(3);
    for (_Course* course : {&open, &loop, &leadIn, &late}) {
        SCOPED_TRACE(course == &open ? "open" : course == &loop ? "closed" : course == &leadIn ? "lead-in" : "late");
        course->CalcStats();
        float minGrade = FLT_MAX, maxGrade = -FLT_MAX, gradeSum = 0.0f, positiveSum = 0.0f, windSum = 0.0f;
        int positives = 0;
        const float length = course->GetLength();
        for (int k = 0; k < 1000; ++k) {
            CoursePosition at;
            // The k-th of 1000 samples lies at k thousandths of the length, so the first is on the
            // start line and the last one step short of the end.
            ASSERT_TRUE(course->PositionAt(static_cast<float>(k) * length / 1000.0f, 9, at));
            const float grade = at.grade * 100.0f;
            minGrade = std::min(minGrade, grade);
            maxGrade = std::max(maxGrade, grade);
            gradeSum += grade;
            positiveSum += grade > 0.0f ? grade : 0.0f;
            positives += grade > 0.0f;
            windSum += at.prevWind;
        }
        const CourseStats& s = course->Stats();
        // The floats are compared exactly, so the loop above must convert to percent per sample
        // and sum in the same order as the statistics do. Reordering it could change the last
        // digits.
        EXPECT_EQ(s.minGrade, minGrade);
        EXPECT_EQ(s.maxGrade, maxGrade);
        EXPECT_EQ(s.meanGrade, gradeSum / 1000.0f);
        // A road without an uphill sample has a positive mean of 0 instead of a division by zero.
        EXPECT_EQ(s.meanPositiveGrade, positives ? positiveSum / static_cast<float>(positives) : 0.0f);
        EXPECT_EQ(s.meanWind, windSum / 1000.0f);
    }
    // The 73 m leg sees the wind of 10 from the curve before it, so the wind means were not
    // compared as zeros alone.
    EXPECT_NE(open.Stats().meanWind, 0.0f);
}

TEST(CourseStats, WithoutLegsIsFatal)
{
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    boxes.install();
    _Course course;
    // Unlike the edit information, the statistics do not tidy an empty course first: they show one
    // message box and throw.
    EXPECT_THROW(course.CalcStats(), fatalError);
    EXPECT_EQ(boxes.count(), 1u);
}
