/*
 * Checks the conversion of packed ARGB colours to hue, saturation, value and alpha and back, and
 * the arithmetic on hues. Hue is counted in sixths of the circle, so 6 is a full turn, and -1
 * marks a grey, which has none. The other three run from 0 to 1.
 */
#include "foundation/hsvcolor.h"

#include <gtest/gtest.h>

TEST(HsvColor, PrimariesGreyAndBack)
{
    struct Case {
        uint32_t argb;
        float hue, saturation, value, alpha;
    };
    for (const Case& c : {
             Case{0xFFFF0000u, 6.0f, 1.0f, 1.0f, 1.0f}, // green and blue both the minimum: green is tested first
             Case{0xFF00FF00u, 2.0f, 1.0f, 1.0f, 1.0f},
             Case{0xFF0000FFu, 4.0f, 1.0f, 1.0f, 1.0f},
             Case{0xFF808080u, -1.0f, 0.0f, 128 / 255.0f, 1.0f},
             Case{0x80FFFF00u, 1.0f, 1.0f, 1.0f, 128 / 255.0f}, // yellow, half transparent
             Case{0xFFFF00FFu, 5.0f, 1.0f, 1.0f, 1.0f},         // magenta
         }) {
        HsvColor hsv(c.argb);
        EXPECT_FLOAT_EQ(hsv.Hue(), c.hue) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(hsv.Saturation(), c.saturation) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(hsv.Value(), c.value) << std::hex << c.argb;
        EXPECT_FLOAT_EQ(hsv.Alpha(), c.alpha) << std::hex << c.argb;
        EXPECT_EQ(hsv.ToArgb(), c.argb) << std::hex << c.argb;
    }
    HsvColor opaque;
    // The alpha byte given is 0, and it is replaced by full opacity.
    opaque.SetArgbOpaque(0x00FF0000u);
    EXPECT_FLOAT_EQ(opaque.Alpha(), 1.0f);
    EXPECT_EQ(opaque.ToArgb(), 0xFFFF0000u);
}

TEST(HsvColor, EverySectorConvertsBack)
{
    // One colour in each sixth of the circle, away from the channel edges.
    for (uint32_t argb : {0xFFC83214u, 0xFF96C814u, 0xFF14C85Au, 0xFF1478C8u, 0xFF7814C8u, 0xFFC81478u}) {
        HsvColor hsv(argb);
        ASSERT_TRUE(hsv.HasHue());
        const uint32_t back = hsv.ToArgb();
        // Compares channel by channel, since rounding may move each one by a single step.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((argb >> shift) & 0xFF), 1) << std::hex << argb;
    }
}

TEST(HsvColor, HueArithmetic)
{
    HsvColor c(0xFFFF00FFu); // hue 5
    // The result is stored, so the calls build on each other: 5 + 4 = 9 wraps to 3, then 3 - 5 =
    // -2 wraps to 4.
    EXPECT_FLOAT_EQ(c.RotateHue(4.0f), 3.0f);
    EXPECT_FLOAT_EQ(c.RotateHue(-5.0f), 4.0f);
    // Huge turns end at once. Floats step by 256 up there, so 1 + 3000000512 is 3000000512 =
    // 500000085 x 6 + 2, and 1 - 3000000512 is -3000000512 = -500000086 x 6 + 4.
    c.SetHue(1.0f);
    EXPECT_FLOAT_EQ(c.RotateHue(3000000512.0f), 2.0f);
    c.SetHue(1.0f);
    EXPECT_FLOAT_EQ(c.RotateHue(-3000000512.0f), 4.0f);
    EXPECT_FLOAT_EQ(c.SetHue(-1.0f), 5.0f);
    EXPECT_FLOAT_EQ(c.SetHue(13.0f), 1.0f);

    HsvColor a, b, grey(0xFF404040u);
    a.SetHue(0.5f);
    b.SetHue(5.5f);
    // The shorter way round counts: 0.5 and 5.5 are 5 apart directly but 1 apart across the zero
    // point.
    EXPECT_FLOAT_EQ(a.HueDistance(b), 1.0f);
    EXPECT_FLOAT_EQ(b.HueDistance(a), 1.0f);
    b.SetHue(2.0f);
    EXPECT_FLOAT_EQ(a.HueDistance(b), 1.5f);
    EXPECT_FALSE(grey.HasHue());
    // A grey has no hue to compare, so it gets 3, half the circle and the largest distance two
    // hues can have.
    EXPECT_FLOAT_EQ(a.HueDistance(grey), 3.0f);
    EXPECT_FLOAT_EQ(grey.HueDistance(a), 3.0f);
}
