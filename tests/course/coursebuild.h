#pragma once
// Courses the tests build the way the editor does.
#include "course/_course.h"

#include <gtest/gtest.h>

namespace coursetest {

// 50 m straight, a right U-turn of eight 22.5 degree curves, two straights back past the start,
// and a second U-turn that ends heading the start line, 46 m behind it on its axis.
inline void buildUTurns(_Course& course)
{
    course.Tidy();
    ASSERT_TRUE(course.AddLeg(0));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(course.AddLeg(1)) << i;
    ASSERT_TRUE(course.AddLeg(0));
    ASSERT_TRUE(course.AddLeg(0));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(course.AddLeg(1)) << i;
}

inline int countKind(const _Course& course, int32_t kind)
{
    int n = 0;
    for (CourseLeg* leg = course.FirstLeg(); leg; leg = course.NextLeg(leg))
        n += leg->m_Kind == kind;
    return n;
}

// The invariants every edit must keep: continuous distances, points, headings and grades.
inline void expectContinuous(const _Course& course)
{
    for (CourseLeg* leg = course.FirstLeg(); leg && course.NextLeg(leg); leg = course.NextLeg(leg)) {
        CourseLeg* next = course.NextLeg(leg);
        EXPECT_NEAR(next->m_StartDistance, leg->m_StartDistance + leg->m_Length, 1e-3f);
        EXPECT_NEAR(next->m_StartPoint.x, leg->m_EndPoint.x, 1e-3f);
        EXPECT_NEAR(next->m_StartPoint.y, leg->m_EndPoint.y, 1e-3f);
        EXPECT_NEAR(next->m_StartPoint.z, leg->m_EndPoint.z, 1e-3f);
        EXPECT_FLOAT_EQ(next->m_StartHeading, leg->m_EndHeading);
        EXPECT_FLOAT_EQ(next->m_PrevGrade, leg->m_Grade);
    }
}

} // namespace coursetest
