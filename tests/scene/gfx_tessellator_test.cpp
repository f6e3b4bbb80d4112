// The polygon tessellator: contours in, separate triangles out, holes cut by inner contours,
// crossings combined into new vertices, bad positions refused.

#include "platform/gfx/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using platform::gfx::Tessellator;

namespace {

struct Point {
    double x, z;
};

// Collects the triangles; vertices in the ground plane (x, 0, z), new ones appended.
class Collector : public Tessellator::Sink {
public:
    std::vector<Point> points;
    std::vector<uint32_t> corners;
    std::vector<uint32_t> errors;
    int combines = 0;
    float lastWeightSum = 0.0f;

    void Corner(uint32_t vertex) override { corners.push_back(vertex); }
    uint32_t Combine(double x, double, double z, const uint32_t sources[4], const float weights[4]) override
    {
        ++combines;
        lastWeightSum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(sources[i] != Tessellator::kNoVertex || weights[i] == 0.0f);
            lastWeightSum += weights[i];
        }
        points.push_back({x, z});
        return uint32_t(points.size() - 1);
    }
    void Error(uint32_t code) override { errors.push_back(code); }

    // Twice the signed area of triangle t in the (x, z) plane.
    double signedArea(size_t t) const
    {
        const Point &a = points[corners[3 * t]], &b = points[corners[3 * t + 1]], &c = points[corners[3 * t + 2]];
        return (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
    }
    size_t triangles() const { return corners.size() / 3; }
    double totalArea() const
    {
        double sum = 0;
        for (size_t t = 0; t < triangles(); ++t) {
            sum += std::fabs(signedArea(t)) / 2;
        }
        return sum;
    }
};

// Adds the contours' points to the collector and tessellates them as one polygon, about the
// normal (0, ny, 0) when ny is not 0.
void tessellate(Collector& sink, const std::vector<std::vector<Point>>& contours, double ny = 0.0)
{
    auto tess = Tessellator::create(sink);
    ASSERT_NE(tess, nullptr);
    if (ny != 0.0) {
        tess->setNormal(0.0, ny, 0.0);
    }
    tess->beginPolygon();
    for (const auto& contour : contours) {
        tess->beginContour();
        for (const Point& p : contour) {
            sink.points.push_back(p);
            tess->vertex(p.x, 0.0, p.z, uint32_t(sink.points.size() - 1));
        }
        tess->endContour();
    }
    tess->endPolygon();
}

const std::vector<Point> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

TEST(Tessellator, ASquareBecomesTwoSeparateTrianglesOfItsCorners)
{
    for (bool reversed : {false, true}) {
        Collector sink;
        std::vector<Point> square = kSquare;
        if (reversed) {
            square.assign(kSquare.rbegin(), kSquare.rend());
        }
        tessellate(sink, {square});
        EXPECT_TRUE(sink.errors.empty());
        ASSERT_EQ(sink.corners.size(), 6u) << "two triangles, no fan or strip";
        for (uint32_t c : sink.corners) {
            EXPECT_LT(c, 4u);
        }
        EXPECT_DOUBLE_EQ(sink.totalArea(), 100.0);
        // The normal is worked out from the contour, so the triangles wind as the contour runs.
        for (size_t t = 0; t < 2; ++t) {
            EXPECT_EQ(sink.signedArea(t) > 0.0, !reversed) << t << (reversed ? " reversed" : " as given");
        }
    }
}

TEST(Tessellator, AFixedNormalGivesOneWindingHoweverTheContourRuns)
{
    for (double ny : {1.0, -1.0}) {
        for (bool reversed : {false, true}) {
            Collector sink;
            std::vector<Point> square = kSquare;
            if (reversed) {
                square.assign(kSquare.rbegin(), kSquare.rend());
            }
            tessellate(sink, {square}, ny);
            ASSERT_EQ(sink.corners.size(), 6u);
            for (size_t t = 0; t < 2; ++t) {
                // (b - a) x (c - a) points along the normal: for (0, 1, 0) a negative area in (x, z).
                EXPECT_EQ(sink.signedArea(t) < 0.0, ny > 0) << "normal " << ny << (reversed ? " reversed" : "");
            }
        }
    }
}

TEST(Tessellator, AnInnerContourCutsAHole)
{
    Collector sink;
    tessellate(sink, {kSquare, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_EQ(sink.corners.size() % 3, 0u);
    EXPECT_DOUBLE_EQ(sink.totalArea(), 100.0 - 16.0);
    for (size_t t = 0; t < sink.triangles(); ++t) {
        const Point &a = sink.points[sink.corners[3 * t]], &b = sink.points[sink.corners[3 * t + 1]],
                    &c = sink.points[sink.corners[3 * t + 2]];
        const double cx = (a.x + b.x + c.x) / 3, cz = (a.z + b.z + c.z) / 3;
        EXPECT_FALSE(cx > 3 && cx < 7 && cz > 3 && cz < 7) << "triangle " << t << " lies in the hole";
    }
}

TEST(Tessellator, CrossingContoursAreJoinedByACombinedVertex)
{
    // A bow tie: its two edges cross at (5, 5).
    Collector sink;
    tessellate(sink, {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
    EXPECT_TRUE(sink.errors.empty());
    ASSERT_GE(sink.combines, 1);
    EXPECT_FLOAT_EQ(sink.lastWeightSum, 1.0f);
    EXPECT_DOUBLE_EQ(sink.points[4].x, 5.0);
    EXPECT_DOUBLE_EQ(sink.points[4].z, 5.0);
    EXPECT_NE(std::find(sink.corners.begin(), sink.corners.end(), 4u), sink.corners.end()) << "the new vertex is used";
    EXPECT_DOUBLE_EQ(sink.totalArea(), 50.0);
}

TEST(Tessellator, PositionsThatAreNotFiniteAreRefused)
{
    Collector sink;
    tessellate(sink, {{{0, 0}, {10, 0}, {NAN, 5}, {10, 10}, {0, 10}, {INFINITY, 1}}});
    EXPECT_EQ(sink.errors, (std::vector<uint32_t>{Tessellator::kBadCoordinate, Tessellator::kBadCoordinate}));
    EXPECT_DOUBLE_EQ(sink.totalArea(), 100.0) << "the square of the finite points";
    for (uint32_t c : sink.corners) {
        EXPECT_TRUE(c != 2 && c != 5);
    }
}

TEST(Tessellator, GluReportsAPolygonLeftOpen)
{
    Collector sink;
    auto tess = Tessellator::create(sink);
    ASSERT_NE(tess, nullptr);
    tess->beginPolygon();
    tess->beginPolygon(); // a second begin before the end
    EXPECT_FALSE(sink.errors.empty());
    tess->endPolygon();
}
