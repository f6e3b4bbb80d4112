// The text course's pictures and figures: its elevation profile on a canvas (points, per-leg
// lines, the fill below, the flat course), the grade and wind under each pixel column, the
// statistics window's figures, lines, picture and saving, the ERGO pre-processing, and reading a
// course without the fatal-error path.
#include "course/_course.h"
#include "course/coursestats.h"
#include "course/regularcourse.h"
#include "platform/text/font.h"
#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

class CourseProfile : public ::testing::Test {
protected:
    void SetUp() override { boxes.install(); }

    std::string write(const std::string& name, const std::string& rows, const std::string& units = "ENGLISH")
    {
        return dir.write(name, "[COURSE HEADER]\nUNITS = " + units +
                                   "\nDESCRIPTION = Test\n[END COURSE HEADER]\n[COURSE DATA]\n" + rows +
                                   "[END COURSE DATA]\n");
    }
    std::unique_ptr<regularCourse> course(const std::string& rows)
    {
        std::string error;
        auto c = regularCourse::read(write("c.crs", rows).c_str(), &error);
        EXPECT_NE(c, nullptr) << error;
        return c;
    }

    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
};

bool near(uint32_t colour, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Three legs of one mile at 0, 10 and -10 percent.
const char* const kHill = "1 0 5\n1 10 6\n1 -10 7\n";

// A 302 x 102 rectangle: the frame takes the outer pixels, the inside is 300 x 100 from (1, 1);
// the lowest elevation lies at 1 + 0.9 x 100 = 91, the highest at 1 + 0.2 x 100 = 21.
const Rect kRect{0, 0, 302, 102};

} // namespace

TEST_F(CourseProfile, PointsAndLinesOfTheProfile)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    Canvas canvas(310, 110);
    const ProfileStyle style;
    ASSERT_EQ(hill->draw(canvas, kRect, style), 1);
    // x: 1 + distance / 3 x 299 rounded; y: 91 at elevation 0, 21 at the peak (four points: too few for
    // the 5-point smoothing to change any).
    const int32_t* x = hill->getX();
    const float* y = hill->getY();
    ASSERT_NE(x, nullptr);
    const int expectedX[] = {1, 101, 200, 300};
    const float expectedY[] = {91, 91, 21, 91};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x[i], expectedX[i]) << i;
        EXPECT_NEAR(y[i], expectedY[i], 1e-3) << i;
    }
    // getYAt follows the per-leg lines; before and beyond the course it holds the end points.
    EXPECT_EQ(hill->getYAt(0.5), 91);
    EXPECT_EQ(hill->getYAt(1.5), 56);
    EXPECT_EQ(hill->getYAt(2.75), 74); // 21 + 0.75 x 70 = 73.5, rounded away from zero
    EXPECT_EQ(hill->getYAt(-1.0), 91);
    EXPECT_EQ(hill->getYAt(9.0), 91);
    int count = 0;
    const int32_t* points = hill->getPoints(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(points[2], 200);
    EXPECT_EQ(points[3], 21);
}

TEST_F(CourseProfile, PixelsOfTheProfile)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    Canvas canvas(310, 110, argbOf(rgb(1, 2, 3)));
    const ProfileStyle style;
    hill->draw(canvas, kRect, style);
    // The frame on the rectangle's outer pixels, nothing beyond it.
    for (auto [px, py] : {std::pair{0, 0}, {301, 0}, {301, 101}, {0, 101}, {150, 0}, {0, 50}})
        EXPECT_EQ(canvas.colourAt(px, py), style.frame) << px << "," << py;
    EXPECT_EQ(canvas.colourAt(302, 50), rgb(1, 2, 3));
    // The sky's gradient from its top colour down the inside (256 bands over 100 rows: the top
    // row shows the second band, one step from the first).
    EXPECT_TRUE(near(canvas.colourAt(150, 1), style.skyTop, 1));
    EXPECT_FALSE(near(canvas.colourAt(150, 30), style.skyTop, 10));
    // The peak: its line, sky above, ground below.
    EXPECT_EQ(canvas.colourAt(200, 21), style.line);
    EXPECT_NE(canvas.colourAt(200, 15), style.ground);
    EXPECT_EQ(canvas.colourAt(200, 60), style.ground);
    // Level ground along 91 on the first leg: line on it, sky just above, ground just below.
    EXPECT_EQ(canvas.colourAt(50, 91), style.line);
    EXPECT_NE(canvas.colourAt(50, 89), style.ground);
    EXPECT_EQ(canvas.colourAt(50, 93), style.ground);
    // The ground reaches down to the bottom row of the inside, across the whole course.
    EXPECT_EQ(canvas.colourAt(5, 99), style.ground);
    EXPECT_EQ(canvas.colourAt(295, 99), style.ground);
}

TEST_F(CourseProfile, SmoothedOverFivePoints)
{
    // Seven points: 0, 0, 0, peak, 0, 0, 0 after one-mile legs up 10 % and down 10 %; the middle
    // point (index 3) becomes the mean of points 1 to 5, the ends stay.
    auto course = this->course("1 0 0\n1 0 0\n1 10 0\n1 -10 0\n1 0 0\n1 0 0\n");
    ASSERT_NE(course, nullptr);
    Canvas canvas(310, 110);
    course->draw(canvas, kRect, ProfileStyle{});
    const float* y = course->getY();
    EXPECT_NEAR(y[0], 91.0f, 1e-3);
    EXPECT_NEAR(y[1], 91.0f, 1e-3);
    EXPECT_NEAR(y[2], 91.0f, 1e-3);
    EXPECT_NEAR(y[3], (91 * 4 + 21) / 5.0f, 1e-3);
    EXPECT_NEAR(y[6], 91.0f, 1e-3);
}

TEST_F(CourseProfile, AFlatCourseLiesAlongTheLowLine)
{
    auto flat = course("1 0 0\n2 0 0\n");
    ASSERT_NE(flat, nullptr);
    Canvas canvas(310, 110);
    const ProfileStyle style;
    ASSERT_EQ(flat->draw(canvas, kRect, style), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(flat->getY()[i]));
        EXPECT_NEAR(flat->getY()[i], 91.0f, 1e-3);
    }
    EXPECT_EQ(flat->getYAt(1.5), 91);
    EXPECT_EQ(canvas.colourAt(150, 91), style.line);
    EXPECT_EQ(canvas.colourAt(150, 95), style.ground);
    EXPECT_NE(canvas.colourAt(150, 85), style.ground);
}

TEST_F(CourseProfile, TheDrawingIsLogged)
{
    {
        auto hill = course(kHill);
        ASSERT_NE(hill, nullptr);
        Canvas canvas(310, 110);
        hill->draw(canvas, kRect, ProfileStyle{});
    }
    const std::string log = dir.read("course.log");
    EXPECT_NE(log.find("draw: minel = 0.000000 miles\n"), std::string::npos) << log;
    EXPECT_NE(log.find("draw: maxel = 0.099504 miles\n"), std::string::npos);
    EXPECT_NE(log.find("draw: myToGDI = -703.49"), std::string::npos) << "-70 pixels over 0.0995 miles";
    EXPECT_NE(log.find("draw: header.nlegs = 3\n"), std::string::npos);
    EXPECT_NE(log.find("\n    I   Y[I]   ELEVATION:\n"), std::string::npos);
    EXPECT_NE(log.find("  2    21   0.099504\n"), std::string::npos);
}

TEST_F(CourseProfile, GradeAndWindUnderEachColumn)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    hill->mapToRect(Rect{0, 0, 302, 10});
    EXPECT_EQ(hill->mappedRect(), (Rect{0, 0, 302, 10}));
    // 300 columns over 3 miles: a mile per 100 columns, each sampled at its middle.
    const std::vector<float>& grades = hill->columnGrades();
    const std::vector<float>& winds = hill->columnWinds();
    ASSERT_EQ(grades.size(), 300u);
    EXPECT_FLOAT_EQ(grades[0], 0.0f);
    EXPECT_FLOAT_EQ(grades[99], 0.0f);
    EXPECT_FLOAT_EQ(grades[100], 10.0f);
    EXPECT_FLOAT_EQ(grades[199], 10.0f);
    EXPECT_FLOAT_EQ(grades[200], -10.0f);
    EXPECT_FLOAT_EQ(grades[299], -10.0f);
    EXPECT_FLOAT_EQ(winds[150], 6.0f);
    EXPECT_EQ(hill->m_GradeCursor, 0) << "the course's own cursors are not moved";
    // Two columns of 1.5 miles: their middles at 0.75 and 2.25 miles.
    hill->mapToRect(Rect{0, 0, 4, 10});
    EXPECT_EQ(hill->columnGrades(), (std::vector<float>{0.0f, -10.0f}));
    hill->mapToRect(Rect{0, 0, 2, 10});
    EXPECT_TRUE(hill->columnGrades().empty());
}

TEST_F(CourseProfile, StatisticsPassAndLines)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    const CourseStatsPass pass = hill->statisticsPass();
    EXPECT_EQ(pass.legs, 3);
    EXPECT_NEAR(pass.lengthMeters, 4828.032, 1e-6);
    EXPECT_DOUBLE_EQ(pass.minGradeLegs, -10.0);
    EXPECT_DOUBLE_EQ(pass.maxGradeLegs, 10.0);
    EXPECT_DOUBLE_EQ(pass.minWindLegs, 5.0);
    EXPECT_DOUBLE_EQ(pass.maxWindLegs, 7.0);
    EXPECT_DOUBLE_EQ(pass.minGradeSamples, -10.0);
    EXPECT_DOUBLE_EQ(pass.maxWindSamples, 7.0);
    // A short leg that no sample lands on counts for the legs only.
    auto spike = course("0.3 0 0\n0.0001 20 9\n1.7 0 0\n");
    const CourseStatsPass sampled = spike->statisticsPass(10);
    EXPECT_DOUBLE_EQ(sampled.maxGradeLegs, 20.0);
    EXPECT_DOUBLE_EQ(sampled.maxGradeSamples, 0.0);

    // Climb: 1609.344 x sin(atan(0.1)) = 160.14 m (525 ft) over 4.83 km: 33 m a kilometre.
    const std::vector<std::string> expected = {
        "Overall Course Length = 3.00 Miles ( 4.83 KM )",
        "Number of Legs = 3",
        "Minimum Grade = -10.0 %",
        "Maximum Grade = 10.0 %",
        "Average Grade = 0.00 %",
        "Average Climbing Grade = 10.00 %",
        "Minimum Wind = 5.0 MPH",
        "Maximum Wind = 7.0 MPH",
        "Average Wind = 6.0 MPH",
        "Total Climb = 160 Meters ( 525 Feet )",
        "Difficulty = Very Hard",
    };
    EXPECT_EQ(courseStatisticsLines(*hill), expected);
}

TEST(CourseDifficulty, ByClimbPerKilometre)
{
    struct Case {
        double climb, length;
        const char* word;
    };
    const Case cases[] = {
        {0, 10000, "Easy"},       {49.99, 10000, "Easy"},   {50, 10000, "Medium"},    {99.99, 10000, "Medium"},
        {100, 10000, "Hard"},     {199.99, 10000, "Hard"},  {200, 10000, "Very Hard"}, {5000, 10000, "Very Hard"},
        {100, 0, "Easy"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(courseDifficulty(c.climb, c.length), c.word) << c.climb << " m over " << c.length;
}

TEST_F(CourseProfile, StatisticsPicture)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    const auto font = platform::text::Font::open("Arial", 16, false, false);
    ASSERT_NE(font, nullptr);
    const Canvas picture = courseStatisticsPicture(*hill, 560, 480, font.get());
    ASSERT_EQ(picture.width(), 560);
    // White text in the upper part, the profile's ground in the lower part, and the bevel.
    int white = 0, ground = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 560; ++x) {
            white += y < 260 && picture.colourAt(x, y) == rgb(255, 255, 255);
            ground += y > 260 && picture.colourAt(x, y) == ProfileStyle{}.ground;
        }
    }
    EXPECT_GT(white, 500);
    EXPECT_GT(ground, 5000);
    EXPECT_EQ(picture.colourAt(0, 240), rgb(170, 190, 230)) << "light left edge";
    EXPECT_EQ(picture.colourAt(559, 240), rgb(5, 5, 20)) << "dark right edge";
    EXPECT_EQ(picture.colourAt(280, 0), rgb(170, 190, 230)) << "light top edge";
    EXPECT_EQ(picture.colourAt(280, 479), rgb(5, 5, 20)) << "dark bottom edge";
}

TEST_F(CourseProfile, ErgoPreProcessing)
{
    {
        auto hill = course(kHill);
        ASSERT_NE(hill, nullptr);
        hill->preprocessErgo();
        EXPECT_EQ(hill->m_MinElevation, FLT_MAX);
        EXPECT_EQ(hill->m_MaxElevation, -FLT_MAX);
    }
    const std::string log = dir.read("course.log");
    EXPECT_NE(log.find("\npre-processing: ERGO course legs:\n\n  minutes  load\n\n"), std::string::npos);
}

TEST_F(CourseProfile, ReadingReportsErrorsWithoutAFatalError)
{
    struct Case {
        std::string name, contents, error;
    };
    const Case cases[] = {
        {"units.crs", "[COURSE HEADER]\nUNITS = FURLONGS\n[END COURSE HEADER]\n", "Bad Units\n"},
        {"short.crs", "[COURSE HEADER]\n[END COURSE HEADER]\n[COURSE DATA]\n1 2\n", "Error Reading Course Data"},
        {"x.txt", "", "Not A .CRS File"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(regularCourse::read(dir.write(c.name, c.contents).c_str(), &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    std::string error;
    EXPECT_EQ(regularCourse::read(dir.file("gone.crs").c_str(), &error), nullptr);
    EXPECT_EQ(error.rfind("Can't Open ", 0), 0u) << error;
    EXPECT_EQ(boxes.count(), 0u) << "no fatal-error box";
    EXPECT_FALSE(dir.exists("fatal.log"));

    auto hill = course(kHill);
    EXPECT_FALSE(hill->writeCrsFile(dir.file("no folder/x.crs").c_str(), &error));
    EXPECT_EQ(error, "Can't Open Course File For Writing");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CourseProfile, SavingFromTheStatisticsWindow)
{
    auto hill = course(kHill);
    ASSERT_NE(hill, nullptr);
    std::vector<FileRequest> asked;
    std::optional<std::string> answer;
    const FileChooser chooser = [&](const FileRequest& request) {
        asked.push_back(request);
        return answer;
    };

    // No: nothing is asked or written.
    boxes.push(platform::ui::Answer::No);
    EXPECT_FALSE(offerToSaveCourse(*hill, chooser));
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Save Changes?");
    EXPECT_EQ(boxes.shown()[0].caption, "Course Statistics");

    // Yes, then a cancelled save box.
    boxes.push(platform::ui::Answer::Yes);
    EXPECT_FALSE(offerToSaveCourse(*hill, chooser));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].filter, "Text Courses^*.crs^3D Courses^*.3dc^");
    EXPECT_EQ(asked[0].folder, dir.path()) << "the course's folder";

    // Yes, a text course.
    answer = dir.file("copy.crs");
    boxes.push(platform::ui::Answer::Yes);
    EXPECT_TRUE(offerToSaveCourse(*hill, chooser));
    auto copy = regularCourse::read(dir.file("copy.crs").c_str(), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLegCount(), 3);
    EXPECT_FLOAT_EQ(copy->legs()[1].grade, 10.0f);

    // Yes, a course file: it loads as a course.
    answer = dir.file("copy.3dc");
    boxes.push(platform::ui::Answer::Yes);
    EXPECT_TRUE(offerToSaveCourse(*hill, chooser));
    EXPECT_FALSE(dir.exists("copy.3dc.crs.tmp"));
    _Course built;
    ASSERT_TRUE(built.Load(dir.file("copy.3dc").c_str())) << built.Message();
    EXPECT_NEAR(built.GetLength(), 3 * 1609.344f, 5.0f);

    // Yes, somewhere that cannot be written: a box says so.
    answer = dir.file("no folder/x.crs");
    boxes.push(platform::ui::Answer::Yes);
    const size_t before = boxes.count();
    EXPECT_FALSE(offerToSaveCourse(*hill, chooser));
    ASSERT_EQ(boxes.count(), before + 2);
    EXPECT_EQ(boxes.shown().back().text, "Can't Open Course File For Writing");
}
