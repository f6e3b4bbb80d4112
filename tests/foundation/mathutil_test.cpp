/*
 * Pins the numeric helpers with small worked inputs whose results can be checked by hand. Many
 * helpers return their result, while others write it through reference arguments: bounds, slope
 * and intercept, or an index cursor with its lo and hi. The road profile selection, the scene
 * bounds and the three-value mean keep state between calls, so the order of calls in their tests
 * matters. Tolerances stand where trigonometry or a byte step rounds; whole-number results are
 * mostly compared exactly.
 */
#include "foundation/mathutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using platform::gfx::Vector3;

namespace {

// A shift of 24 picks the top byte and 16, 8 and 0 the ones below: 0x80989D0C gives 128, 152, 157
// and 12.
int channel(uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

} // namespace

TEST(MathUtil, ApproachValue)
{
    // The third argument is the largest step, in either direction. A target nearer than that is
    // met exactly: 10 towards 12 gives 12, not 15.
    EXPECT_EQ(approachValue(10, 12, 5), 12);
    EXPECT_EQ(approachValue(10, 8, 5), 8);
    EXPECT_EQ(approachValue(10, 10, 5), 10);
    EXPECT_EQ(approachValue(10, 30, 5), 15);
    EXPECT_EQ(approachValue(10, -30, 5), 5);
}

TEST(MathUtil, AnglesWrapAndDifferTheShortWay)
{
    // The result lies within half a turn of zero: 3.5 is past pi, so one turn comes off and about
    // -2.78 remains.
    EXPECT_FLOAT_EQ(wrapAngle(3.5f), 3.5f - kTwoPi);
    EXPECT_FLOAT_EQ(wrapAngle(-3.5f), -3.5f + kTwoPi);
    EXPECT_FLOAT_EQ(wrapAngle(1.0f + 2 * kTwoPi), 1.0f);
    // The difference is first minus second, then wrapped: 3 - (-3) = 6, less one turn is about
    // -0.283. Swapping the arguments flips the sign.
    EXPECT_NEAR(angleDiff(3.0f, -3.0f), 3.0f - kTwoPi + 3.0f, 1e-5);
    EXPECT_NEAR(angleDiff(-3.0f, 3.0f), -3.0f + kTwoPi - 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(angleDiff(0.5f, -0.25f), 0.75f);
    EXPECT_NEAR(angleDiff(3.0f + kTwoPi, 2.0f), 1.0f, 1e-5);
}

TEST(MathUtil, EaseInOut)
{
    // Inputs outside 0..1 clamp to the ends, so callers may overshoot the time.
    EXPECT_FLOAT_EQ(easeInOut(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(easeInOut(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(easeInOut(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easeInOut(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(easeInOut(2.0f), 1.0f);
    EXPECT_LT(easeInOut(0.25f), 0.25f); // slow at the start
}

TEST(MathUtil, DirectionFromYawPitch)
{
    // Yaw 0 looks along +z and a quarter turn along +x; the last argument is the length of the
    // result.
    const Vector3 ahead = directionFromYawPitch(0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(ahead.z, 2.0f, 1e-6);
    const Vector3 right = directionFromYawPitch(kHalfPi, 0.0f, 1.0f);
    EXPECT_NEAR(right.x, 1.0f, 1e-6);
    EXPECT_NEAR(right.z, 0.0f, 1e-6);
    const Vector3 down = directionFromYawPitch(0.0f, kHalfPi, 1.0f); // pitching forward looks down
    EXPECT_NEAR(down.y, -1.0f, 1e-6);
    EXPECT_NEAR(platform::gfx::length(directionFromYawPitch(0.7f, -0.3f, 5.0f)), 5.0f, 1e-5);
}

TEST(MathUtil, AspectCorrectKeepsSquaresSquare)
{
    struct Case {
        float scaleX, scaleY, w, h, expectW, expectH;
    };
    // The axis with the larger scale shrinks by the ratio of the two and the other stays: 128 *
    // 1.5 / 2 = 96 wide, 128 * 1 / 2 = 64 high.
    for (const Case& c : {Case{2.0f, 1.5f, 128, 128, 96, 128},  // wide back buffer: narrower
                          Case{1.0f, 2.0f, 128, 128, 128, 64},  // tall back buffer: lower
                          Case{1.0f, 1.0f, 100, 50, 100, 50}}) {
        // The helper overwrites its first two arguments, so each case works on copies.
        float w = c.w, h = c.h;
        aspectCorrect(w, h, c.scaleX, c.scaleY);
        EXPECT_FLOAT_EQ(w, c.expectW);
        EXPECT_FLOAT_EQ(h, c.expectH);
    }
}

TEST(MathUtil, SegmentsIntersect)
{
    struct Case {
        // x and y of both ends of the first segment, then the same for the second.
        float s[8];
        bool expected;
    };
    for (const Case& c : {
             Case{{0, 0, 2, 2, 0, 2, 2, 0}, true},   // crossing
             Case{{0, 0, 1, 0, 1, 0, 2, 0}, true},   // end to end, collinear
             Case{{0, 0, 1, 0, 2, 0, 3, 0}, false},  // collinear, apart
             Case{{0, 0, 2, 0, 1, 0, 3, 0}, true},   // collinear, overlapping
             Case{{0, 0, 2, 2, 1, 0, 1, -5}, false}, // would meet beyond an end
             Case{{0, 0, 2, 2, 2, 0, 1, 1}, true},   // one end on the other segment
             Case{{0, 0, 2, 0, 0, 1, 2, 1}, false},  // parallel
             Case{{0, 0, 4, 4, 3, 0, 4, 1}, false},  // ranges overlap, no crossing
         }) {
        const float* s = c.s;
        EXPECT_EQ(segmentsIntersect(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.expected)
            << s[0] << "," << s[1] << "-" << s[2] << "," << s[3] << " / " << s[4] << "," << s[5] << "-" << s[6] << "," << s[7];
        // The answer may not depend on which segment comes first, so each case runs both ways.
        EXPECT_EQ(segmentsIntersect(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3]), c.expected) << "swapped";
    }
}

TEST(MathUtil, BoundsGrow)
{
    Vector3 min{0, 0, 0}, max{0, 0, 0};
    // Only x and z count here: the y of 5 leaves both bounds at 0.
    growBoundsXZ(min, max, {-1, 5, 2});
    EXPECT_EQ(min, (Vector3{-1, 0, 0}));
    EXPECT_EQ(max, (Vector3{0, 0, 2}));
    // Now y counts too, and one point may move both corners: 3 raises max.x while -4 lowers min.y.
    growBounds(min, max, {3, -4, -2});
    EXPECT_EQ(min, (Vector3{-1, -4, -2}));
    EXPECT_EQ(max, (Vector3{3, 0, 2}));
}

TEST(MathUtil, FmodPositiveAndLines)
{
    EXPECT_FLOAT_EQ(fmodPositive(7.0f, 3.0f), 1.0f);
    // The C fmod keeps the sign of the dividend and would give -1; this one adds the divisor to
    // land in 0..3.
    EXPECT_FLOAT_EQ(fmodPositive(-1.0f, 3.0f), 2.0f);

    // The arguments run x, x, y, y, not point by point. (2, 5) and (2, 9) share their x, and true
    // reports such a vertical line, with slope 0 and the first y as intercept. Starting at -1
    // shows that both outputs are written.
    float slope = -1, intercept = -1;
    EXPECT_TRUE(lineThrough(2, 2, 5, 9, slope, intercept));
    EXPECT_EQ(slope, 0.0f);
    EXPECT_EQ(intercept, 5.0f);
    // False is the ordinary case: (1, 1) to (3, 5) rises 4 over 2, so the slope is 2 and the
    // intercept 1 - 2 * 1 = -1.
    EXPECT_FALSE(lineThrough(1, 3, 1, 5, slope, intercept));
    EXPECT_FLOAT_EQ(slope, 2.0f);
    EXPECT_FLOAT_EQ(intercept, -1.0f);
    EXPECT_FALSE(slopeIntercept(1, 3, 1, 5, slope, intercept));
    EXPECT_FLOAT_EQ(slope, 2.0f);
    double ds, di;
    EXPECT_FALSE(lineThroughD(0, 4, 1, 2, ds, di));
    EXPECT_DOUBLE_EQ(ds, 0.25);
    EXPECT_DOUBLE_EQ(di, 1.0);
}

TEST(MathUtil, SmoothArray)
{
    std::vector<float> v = {1, 2, 3, 4, 5, 6, 7};
    // With true, ends that lack a whole window take the nearest mean: (1 + 2 + 3) / 3 = 2 also
    // goes into the first place.
    smoothArray(v.data(), 7, 3, true);
    EXPECT_EQ(v, (std::vector<float>{2, 2, 3, 4, 5, 6, 6}));

    v = {1, 2, 3, 4, 5, 6, 7};
    smoothArray(v.data(), 7, 3, false); // the first n + 1 and the last n stay
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
    // A ramp averages to itself, so a spike is needed to see the smoothing. The means must come
    // from the old values: reusing the new 3 at index 2 would give (3 + 9 + 0) / 3 = 4 at index 3.
    v = {0, 0, 0, 9, 0, 0, 0};
    smoothArray(v.data(), 7, 3, false);
    EXPECT_EQ(v, (std::vector<float>{0, 0, 3, 3, 3, 0, 0}));

    // Fewer values than the window, or no window: untouched (and nothing read beyond the end).
    v = {1, 5};
    smoothArray(v.data(), 2, 3, true);
    EXPECT_EQ(v, (std::vector<float>{1, 5}));
    smoothArray(v.data(), 2, 0, true);
    smoothArray(v.data(), 0, 1, true);
    EXPECT_EQ(v, (std::vector<float>{1, 5}));
    // A window as long as the values.
    v = {1, 2, 6};
    // Just the middle value has a whole window, (1 + 2 + 6) / 3 = 3, and the end filling copies it
    // to both sides.
    smoothArray(v.data(), 3, 3, true);
    EXPECT_EQ(v, (std::vector<float>{3, 3, 3}));
}

TEST(MathUtil, GradeColor)
{
    EXPECT_EQ(gradeColor(0.0f), 0x80989D0Cu);
    EXPECT_EQ(gradeColor(50.0f), 0x80C80C0Cu);
    EXPECT_EQ(gradeColor(-50.0f), 0x800C0C9Du);
    const uint32_t half = gradeColor(-25.0f); // halfway to the downhill colour
    EXPECT_EQ(channel(half, 24), 128);
    // The middle of 157 and 12 is 84.5, so a tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(channel(half, 16), (152 + 12) / 2, 1);
    EXPECT_NEAR(channel(half, 8), (157 + 12) / 2.0, 1);
    EXPECT_NEAR(channel(half, 0), (12 + 157) / 2.0, 1);
    // Beyond 50 % the channels clamp.
    const uint32_t steep = gradeColor(150.0f);
    // The blend runs on past 50: 152 + 3 * (200 - 152) = 296 is cut to 255, and 157 - 3 * 145
    // falls below 0.
    EXPECT_EQ(channel(steep, 16), 255);
    EXPECT_EQ(channel(steep, 8), 0);
}

TEST(MathUtil, SetColorBytesOfAColorref)
{
    uint32_t c = 0xFF102030u; // top byte 255, blue 16, green 32, red 48
    // Each setter replaces one byte and also clears the top byte, so 0xFF becomes 0 here.
    setColorGreen(c, 85);
    EXPECT_EQ(c, 0x00105530u);
    setColorRed(c, 1);
    EXPECT_EQ(c, 0x00105501u);
    // Fill the top byte again, so that the blue setter has something to clear as well.
    c |= 0xAB000000u;
    setColorBlue(c, 0xEE);
    EXPECT_EQ(c, 0x00EE5501u);
}

TEST(MathUtil, SelectRoadProfile)
{
    struct Case {
        bool left, right;
        int first, count, centre;
    };
    // A missing left side skips the first 3 of the 10 points and a missing right side drops the
    // last 3. The centre counts from the first point kept, so it moves from 5 to 2 when the left
    // goes.
    for (const Case& c : {Case{true, true, 0, 10, 5}, Case{true, false, 0, 7, 5}, Case{false, true, 3, 7, 2},
                          Case{false, false, 3, 4, 2}}) {
        selectRoadProfile(c.left, c.right);
        EXPECT_EQ(g_roadProfileFirst, c.first);
        EXPECT_EQ(g_roadProfileCount, c.count);
        EXPECT_EQ(g_roadProfileCentre, c.centre);
        EXPECT_EQ(g_roadProfile, &g_roadProfilePoints[c.first]);
    }
    // The selection is global and the loop left it with both sides cut off; the offsets below are
    // read from the full profile.
    selectRoadProfile(true, true);
    // The road edges are 3.5 m apart, just left and right of the centre.
    EXPECT_FLOAT_EQ(g_roadProfile[g_roadProfileCentre - 1].offset, -1.75f);
    EXPECT_FLOAT_EQ(g_roadProfile[g_roadProfileCentre].offset, 1.75f);
    EXPECT_EQ(g_roadProfilePoints[9].treeFlag, 1);
    EXPECT_FLOAT_EQ(g_roadProfilePoints[0].noiseMin, -4.0f);
}

TEST(MathUtil, StripBetweenRows)
{
    uint16_t indices[8] = {};
    uint16_t* cursor = indices;
    int lo = 0, hi = 0;
    // The indices alternate between the rows, starting with the second row given: 6, 12, then 7,
    // 13 and 8, 14. The cursor moves on by the 6 written.
    stripBetweenRows(cursor, lo, hi, 12, 6, 3);
    EXPECT_EQ(cursor, indices + 6);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{6, 12, 7, 13, 8, 14}));
    // The range is overwritten, not merged with the old 0, and hi is one past the largest index,
    // 14 + 1.
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 15);
}

// --- further helpers -----------------------------------------------------------------------------

TEST(MathUtil, BlendAndTurn)
{
    EXPECT_EQ(blendPacked(0xFF000000u, 0x00FF8040u, -1.0f), 0xFF000000u);
    EXPECT_EQ(blendPacked(0xFF000000u, 0x00FF8040u, 2.0f), 0x00FF8040u);
    // Each byte blends on its own, without carrying into its neighbour: halfway from 0xFF to 0 is
    // 127.5, rounded to 0x80.
    EXPECT_EQ(blendPacked(0xFF000000u, 0x00FF8040u, 0.5f), 0x80804020u);

    EXPECT_FLOAT_EQ(turnToward(0.0f, 1.0f, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(turnToward(0.0f, 0.1f, 0.25f), 0.1f);
    // Across pi the gap from 3 to -3 is about 0.283: more than a step of 0.1, less than one of
    // 0.5.
    EXPECT_NEAR(turnToward(3.0f, -3.0f, 0.1f), 3.1f, 1e-5); // the short way, across pi
    EXPECT_NEAR(turnToward(3.0f, -3.0f, 0.5f), -3.0f, 1e-5); // within reach: arrives
    EXPECT_NEAR(turnToward(-3.0f, 3.0f, 0.1f), -3.1f, 1e-5);
}

TEST(MathUtil, LineIntersection)
{
    float x = 0, y = 0;
    ASSERT_TRUE(lineIntersection(0, 0, 2, 2, 0, 2, 2, 0, x, y));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    // The crossing (3, 4) lies outside both pairs of points: these are endless lines, unlike in
    // segmentsIntersect.
    ASSERT_TRUE(lineIntersection(3, 0, 3, 1, 0, 1, 1, 2, x, y)); // vertical x = 3 and y = x + 1
    EXPECT_NEAR(x, 3.0f, 1e-4);
    EXPECT_NEAR(y, 4.0f, 1e-4);
    EXPECT_FALSE(lineIntersection(0, 0, 1, 1, 0, 1, 1, 2, x, y)); // parallel
}

TEST(MathUtil, ValueBytes)
{
    EXPECT_EQ(valueToByte(0.0f, 0.0f, 10.0f, false), 0);
    EXPECT_EQ(valueToByte(10.0f, 0.0f, 10.0f, false), 255);
    EXPECT_EQ(valueToByte(20.0f, 0.0f, 10.0f, false), 255);
    EXPECT_EQ(valueToByte(-5.0f, 0.0f, 10.0f, false), 0);
    // With true the value wraps round the range instead of clamping: 15 in 0..10 counts as 5.
    EXPECT_EQ(valueToByte(15.0f, 0.0f, 10.0f, true), valueToByte(5.0f, 0.0f, 10.0f, false));
    // An empty range gives 0 rather than a division by zero.
    EXPECT_EQ(valueToByte(5.0f, 5.0f, 5.0f, false), 0);
    EXPECT_FLOAT_EQ(byteToValue(255, -1.0f, 1.0f), 1.0f);
    // The round trip may be off by up to one byte step, 10 / 255 or about 0.04.
    EXPECT_NEAR(byteToValue(valueToByte(3.3f, 0.0f, 10.0f, false), 0.0f, 10.0f), 3.3f, 10.0f / 255);
}

TEST(MathUtil, SegmentNearPoint)
{
    const Vector3 p{0, 0, 0}, q{10, 0, 0};
    EXPECT_TRUE(segmentNearPoint(p, q, {0.5f, 0, 0.5f}, 1.0f));   // near the start
    EXPECT_TRUE(segmentNearPoint(p, q, {5, 0, 0.9f}, 1.0f));      // beside the middle
    EXPECT_FALSE(segmentNearPoint(p, q, {5, 0, 1.1f}, 1.0f));
    EXPECT_TRUE(segmentNearPoint(p, q, {10.5f, 0, 0}, 1.0f));     // just past the end, within reach
    // This point lies exactly on the segment's line but 2 past its end, so distance to the endless
    // line is not enough.
    EXPECT_FALSE(segmentNearPoint(p, q, {12, 0, 0}, 1.0f));
    EXPECT_FALSE(segmentNearPoint(p, q, {-3, 0, 0}, 1.0f));       // behind the start
}

TEST(MathUtil, LengthsAndAngles)
{
    EXPECT_FLOAT_EQ(length3(2, 3, 6), 7.0f);
    // The last argument chooses degrees or radians, and the lengths of the vectors do not matter.
    EXPECT_FLOAT_EQ(angleBetween({1, 0, 0}, {0, 0, 2}, true), 90.0f);
    EXPECT_FLOAT_EQ(angleBetween({1, 0, 0}, {-3, 0, 0}, false), kPi);
    // Rounding can lift the cosine of equal vectors just above 1, where acos would return NaN.
    EXPECT_FLOAT_EQ(angleBetween({1, 1, 0}, {1, 1, 0}, false), 0.0f); // cosine clamped
    // A vector without length has no direction; the angle is then 0.
    EXPECT_FLOAT_EQ(angleBetween({0, 0, 0}, {1, 0, 0}, false), 0.0f);
    float x = 1, y = 0;
    // Turns the pair in place, from the x axis towards the y axis.
    rotate2(x, y, kHalfPi);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_NEAR(y, 1.0f, 1e-6);
}

TEST(MathUtil, JoinRows)
{
    uint16_t indices[32];
    uint16_t* cursor = indices;
    int lo = 0, hi = 0;
    // Rows of unequal length are joined by letting triangles advance along one row or the other;
    // the last one, 2, 10, 11, advances along the shorter row.
    joinRows(cursor, lo, hi, 0, 3, 10, 2, false); // rows 0,1,2 and 10,11
    ASSERT_EQ(cursor - indices, 9);               // (3 - 1) + (2 - 1) triangles
    EXPECT_EQ(std::vector<uint16_t>(indices, cursor), (std::vector<uint16_t>{0, 10, 1, 1, 10, 2, 2, 10, 11}));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 12);

    // joinRows moves the cursor on, so it is set back before the buffer is used again.
    cursor = indices;
    // The flag reverses the winding by swapping the last two indices of each triangle.
    joinRows(cursor, lo, hi, 0, 2, 10, 2, true);
    EXPECT_EQ(std::vector<uint16_t>(indices, cursor), (std::vector<uint16_t>{0, 1, 10, 1, 11, 10}));
}

TEST(MathUtil, ResamplePoints)
{
    const PointD polyline[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}};
    PointD out[5];
    // Points are spread evenly along the path, not per leg: its length of 4 over 4 gaps puts one
    // at every 1, with the corner at index 2.
    resamplePoints(out, 5, polyline, 3);
    const double expectedX[] = {0, 1, 2, 2, 2};
    const double expectedZ[] = {0, 0, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(out[k].x, expectedX[k]) << k;
        EXPECT_DOUBLE_EQ(out[k].z, expectedZ[k]) << k;
    }
    PointD one[2];
    resamplePoints(one, 2, polyline, 1);
    EXPECT_EQ(one[1].x, 0.0);
}

TEST(MathUtil, WriteDxfLine)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    writeDxfLine(f, {1, 2, 3}, {4, 5, 6}, 7);
    // C requires a reposition or flush between writing and reading the same stream.
    std::rewind(f);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // DXF pairs a group code with a value, each on its own CRLF line: 62 is the colour, 10/20/30
    // the start and 11/21/31 the end.
    EXPECT_EQ(std::string(buffer, n),
              "0\r\nLINE\r\n62\r\n7\r\n10\r\n1.000000\r\n20\r\n2.000000\r\n30\r\n3.000000\r\n"
              "11\r\n4.000000\r\n21\r\n5.000000\r\n31\r\n6.000000\r\n");
}

TEST(MathUtil, SceneBoundsAndRunningMean3)
{
    resetSceneBounds();
    growSceneBounds({1, 2, 3});
    growSceneBounds({-1, 5, 0});
    // The smallest y is 2, not 0, so after a reset the origin does not count as a point.
    EXPECT_EQ(sceneBoundsMin(), (Vector3{-1, 2, 0}));
    EXPECT_EQ(sceneBoundsMax(), (Vector3{1, 5, 3}));
    resetSceneBounds();

    // Only the last three values count, so two zeros and the next 3 push out whatever earlier
    // calls left: (0 + 0 + 3) / 3 = 1.
    runningMean3(0);
    runningMean3(0);
    EXPECT_EQ(runningMean3(3), 1);
    EXPECT_EQ(runningMean3(3), 2);
    EXPECT_EQ(runningMean3(4), 3); // (3 + 3 + 4) / 3 rounded
    EXPECT_EQ(runningMean3(9), 5); // the first 3 dropped out
}

TEST(MathUtil, RoundingAndMapping)
{
    EXPECT_FLOAT_EQ(roundToDecimals(2.345f, 1), 2.3f);
    EXPECT_FLOAT_EQ(roundToDecimals(2.25f, 1), 2.3f); // halves up
    // Halves go up towards the larger number, also below zero: std::round would give -1.3.
    EXPECT_DOUBLE_EQ(roundToDecimals(-1.25, 1), -1.2);
    // Negative decimals round to tens, hundreds and so on.
    EXPECT_DOUBLE_EQ(roundToDecimals(1234.5, -2), 1200.0);
    EXPECT_FLOAT_EQ(mathutil::lerp(0.25f, 4.0f, 8.0f), 5.0f);
    EXPECT_FLOAT_EQ(linearMap(0, 5, 10, 100, 200), 150.0f);
    // The value is the second argument, between the ends of its range. When those ends are equal
    // the result is 0, not the low output of 100.
    EXPECT_FLOAT_EQ(linearMap(3, 5, 3, 100, 200), 0.0f);
}

TEST(MathUtil, AxisSteps)
{
    // Results are 1, 2, 5 or 10 times a power of ten. True picks a near one, so 140 gives 100;
    // false picks one that is not smaller, so 140 gives 200.
    EXPECT_FLOAT_EQ(niceNumber(0.0334f, true), 0.05f);
    EXPECT_FLOAT_EQ(niceNumber(0.0734f, true), 0.1f);
    EXPECT_FLOAT_EQ(niceNumber(340.0f, true), 500.0f);
    EXPECT_FLOAT_EQ(niceNumber(340.0f, false), 500.0f);
    EXPECT_FLOAT_EQ(niceNumber(140.0f, true), 100.0f);
    EXPECT_FLOAT_EQ(niceNumber(140.0f, false), 200.0f);
    EXPECT_FLOAT_EQ(axisLabels(0.0f, 87.0f), 20.0f);

    struct Case {
        float value, hi;
        int steps;
    };
    // The top is the value raised to a whole tick and steps counts the ticks up to it: 3.3 becomes
    // 3.5 in 7 steps of 0.5, 1.7 becomes 1.8 in 9 steps of 0.2.
    for (const Case& c : {Case{7.0f, 7.0f, 7}, Case{120.0f, 120.0f, 6}, Case{3.3f, 3.5f, 7}, Case{0.9f, 0.9f, 9}, Case{1.7f, 1.8f, 9}}) {
        float lo = -1, hi = 0;
        int steps = 0;
        axisTicks(c.value, lo, hi, steps);
        EXPECT_EQ(lo, 0.0f);
        EXPECT_NEAR(hi, c.hi, 1e-4) << c.value;
        EXPECT_EQ(steps, c.steps) << c.value;
    }
}

TEST(MathUtil, Statistics)
{
    const float v[] = {1, 2, 4, 4, 8};
    EXPECT_FLOAT_EQ(mean(v, 5), 3.8f);
    EXPECT_FLOAT_EQ(meanSquare(v, 5), (1 + 4 + 16 + 16 + 64) / 5.0f);
    EXPECT_FLOAT_EQ(geometricMean(v, 5), std::pow(256.0f, 0.2f));
    EXPECT_FLOAT_EQ(harmonicMean(v, 5), 5.0f / (1 + 0.5f + 0.25f + 0.25f + 0.125f));
    EXPECT_FLOAT_EQ(mode(v, 5), 4.0f);
    const float w[] = {3, -1};
    // These two means need positive values; a negative one gives 0.
    EXPECT_EQ(geometricMean(w, 2), 0.0f);
    EXPECT_EQ(harmonicMean(w, 2), 0.0f);
    EXPECT_EQ(mean(v, 0), 0.0f);

    float d[] = {-1, 1};
    normalDensity(d, 2); // each one standard deviation from the mean
    EXPECT_NEAR(d[0], std::exp(-0.5) / std::sqrt(2 * M_PI), 1e-6);
    EXPECT_FLOAT_EQ(d[0], d[1]);
    float flat[] = {2, 2};
    // Equal values have no spread to divide by, so the array stays as it was.
    normalDensity(flat, 2);
    EXPECT_EQ(flat[0], 2.0f);

    const float x[] = {0, 1, 2, 3};
    const float y[] = {1, 3, 5, 7};
    float slope = 0, intercept = 0;
    ASSERT_TRUE(linearRegression(x, y, 4, slope, intercept));
    EXPECT_FLOAT_EQ(slope, 2.0f);
    EXPECT_FLOAT_EQ(intercept, 1.0f);
    const double xd[] = {1, 1}, yd[] = {0, 5};
    double ds, di;
    // On false the outputs are not read here, as they were never given a value.
    EXPECT_FALSE(linearRegression(xd, yd, 2, ds, di)); // x does not spread
    // The positions 0 to 3 serve as x, so the line matches the one fitted above.
    ASSERT_TRUE(regressionOverIndex(y, slope, intercept));
    EXPECT_FLOAT_EQ(slope, 2.0f);
    EXPECT_FLOAT_EQ(intercept, 1.0f);

    float table[4];
    // The table stops one step before the full span: at quarter turns the last entry is sin(3 pi /
    // 2) = -1, not a second 0.
    sineTable(table, 4, kTwoPi);
    EXPECT_NEAR(table[0], 0.0f, 1e-6);
    EXPECT_NEAR(table[1], 1.0f, 1e-6);
    EXPECT_NEAR(table[3], -1.0f, 1e-6);
}
