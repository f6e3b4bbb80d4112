#include "ride/user.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(User, DefaultProfile)
{
    User u;
    EXPECT_STREQ(u.m_Record.name, "N/A");
    EXPECT_STREQ(u.m_Record.sex, "M");
    EXPECT_EQ(u.m_Record.age, 21);
    EXPECT_EQ(u.GetWeightLb(), 150);
    EXPECT_EQ(u.m_Record.weightKg, 0);
    EXPECT_EQ(u.GetLowerHr(), 60);
    EXPECT_EQ(u.GetUpperHr(), 70);
    EXPECT_EQ(u.GetDragFactor(), 1);
    EXPECT_EQ(u.GetAeroDrag(), 8);
    EXPECT_FLOAT_EQ(u.GetTireDrag(), 0.006f);
    EXPECT_EQ(u.GetExtra(), 200);
    EXPECT_EQ(u.GetVersion(), 1);
}

TEST(User, DragFactorFollowsTheRecordsAerodynamicDrag)
{
    UserRecord r;
    std::memset(&r, 0, sizeof r);
    r.aeroDrag = 10;
    r.tireDrag = 0.01f;
    r.weightLb = 180;
    User u(&r);
    EXPECT_FLOAT_EQ(u.GetDragFactor(), 1.25f);
    EXPECT_FLOAT_EQ(u.GetTireDrag(), 0.006f);
    EXPECT_EQ(u.GetWeightLb(), 180);

    r.aeroDrag = 0;
    User zero(&r);
    EXPECT_EQ(zero.GetDragFactor(), 1);
    EXPECT_EQ(zero.GetAeroDrag(), 8);

    User none(nullptr);
    EXPECT_EQ(none.GetDragFactor(), 1);
}

TEST(User, SetDragFactorSetsTheAerodynamicDrag)
{
    User u;
    u.SetDragFactor(0.9f);
    EXPECT_FLOAT_EQ(u.GetDragFactor(), 0.9f);
    EXPECT_FLOAT_EQ(u.GetAeroDrag(), 7.2f);
}
