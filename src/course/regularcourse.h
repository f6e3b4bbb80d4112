#pragma once
// A course read from a ".crs" text course: its legs in miles and percent, their running
// distances and elevations, grade and wind by distance, the course statistics and its elevation
// profile. Any read error of the constructor is a fatalError that leaves it; regularCourse::read
// reports the same errors as text instead, for callers that go on without the course.

#include "course/course.h"

#include <memory>
#include <vector>

struct TextCourseLeg {
    float length;         // miles
    float grade;          // percent
    float wind;           // miles per hour
    float endDistance;    // running sum of the lengths up to and including this leg, miles
    float startElevation; // miles
    float endElevation;   // miles
    float reserved[3];
};
static_assert(sizeof(TextCourseLeg) == 36, "TextCourseLeg is a 36-byte record");

// The figures of the statistics window: over the legs, and over samples taken along the course
// with the grade and wind look-ups.
struct CourseStatsPass {
    int legs = 0;
    double lengthMeters = 0.0;
    double minGradeLegs = 0.0, maxGradeLegs = 0.0;
    double minWindLegs = 0.0, maxWindLegs = 0.0;
    double minGradeSamples = 0.0, maxGradeSamples = 0.0;
    double minWindSamples = 0.0, maxWindSamples = 0.0;
};

class regularCourse : public Course {
public:
    regularCourse(int unused, const char* path, void* owner);
    ~regularCourse() override;
    // The course of a ".crs" file; null with *error set to what the constructor's fatal error
    // would say.
    static std::unique_ptr<regularCourse> read(const char* path, std::string* error);

    void resetWindCursor() override { m_WindCursor = 0; }
    const int32_t* getX() const override { return m_PointX.empty() ? nullptr : m_PointX.data(); }
    const float* getY() const override { return m_PointY.empty() ? nullptr : m_PointY.data(); }
    int getPointCount() const override { return static_cast<int>(m_Legs.size()) + 1; }
    int getLegCount() const override { return static_cast<int>(m_Legs.size()); }
    const int32_t* getPoints(int* count) override;
    double getLegGrade(int leg) const override;
    double getGradeAt(double miles, int* cursor) override;
    double getWindAt(double miles, int* cursor) override;
    double getLength() const override { return static_cast<float>(m_LengthFeet); }
    double getWattsAt(double, int*) override { return 0.0; }
    double reservedE(double) override { return 0.0; }
    int getYAt(double miles) const override;
    // The profile: a frame, a 256-band gradient inside it, and the elevations from the lowest at
    // 0.9 of the inside's height to the highest at 0.2 of it (a flat course lies along 0.9),
    // smoothed over 5 points, with the ground below filled. It sets the point arrays (pixels)
    // and the per-leg lines that getYAt and getPoints answer from.
    int draw(Canvas& canvas, const Rect& rect, const ProfileStyle& style) override;
    void mapToRect(const Rect& rect) override;
    const Rect& mappedRect() const { return m_Rect; }
    const std::vector<float>& columnGrades() const { return m_ColumnGrades; }
    const std::vector<float>& columnWinds() const { return m_ColumnWinds; }
    // The panel behind a profile: a 128-band gradient from top to bottom and a bevelled frame,
    // light along the top and left, dark along the bottom and right.
    static void drawPanel(Canvas& canvas, const Rect& rect, uint32_t top, uint32_t bottom, uint32_t light,
                          uint32_t dark);
    void writeBinary(std::FILE* file, CRF& cipher) override;
    void printLegs(std::FILE* file) const override;
    void reservedF() override {}
    void resetCursors() override;
    void writeCrs(const char* path) override;
    // writeCrs that reports a file it cannot write as false, with *error set.
    bool writeCrsFile(const char* path, std::string* error);
    void calcStats();
    // The statistics window's figures; samples are taken at k x length / samples.
    CourseStatsPass statisticsPass(int samples = 1000);
    // ERGO courses have no elevations: the log notes the legs' table header and the elevation
    // range is emptied.
    void preprocessErgo();

    const std::vector<TextCourseLeg>& legs() const { return m_Legs; }

private:
    struct NoThrow {};
    regularCourse(NoThrow, const char* path, std::string& error);
    // The reader; false with error set to the text of the read's fatal error.
    bool openCrs(std::string& error);
    bool read_course(const std::vector<std::string>& lines, size_t& next);
    bool READ_COURSE_DATA(const std::vector<std::string>& lines, size_t& next);
    void ce();
    // The leg a forward-only cursor reaches for a distance; false when the distance lies past
    // the last leg's end.
    bool scanTo(double miles, int& cursor) const;

    std::vector<TextCourseLeg> m_Legs;
    std::vector<int32_t> m_PointX;
    std::vector<float> m_PointY;
    std::vector<int32_t> m_Points;
    std::vector<float> m_Slope;
    std::vector<float> m_Intercept;
    Rect m_Rect;
    std::vector<float> m_ColumnGrades;
    std::vector<float> m_ColumnWinds;
};
