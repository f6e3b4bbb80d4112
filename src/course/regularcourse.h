#pragma once
// A course read from a ".crs" text course: its legs in miles and percent, their running
// distances and elevations, grade and wind by distance, and the course statistics. Any read
// error is a fatalError that leaves the constructor.

#include "course/course.h"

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

class regularCourse : public Course {
public:
    regularCourse(int unused, const char* path, void* owner);
    ~regularCourse() override;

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
    void writeBinary(std::FILE* file, CRF& cipher) override;
    void printLegs(std::FILE* file) const override;
    void reservedF() override {}
    void resetCursors() override;
    void writeCrs(const char* path) override;
    void calcStats();

    const std::vector<TextCourseLeg>& legs() const { return m_Legs; }

private:
    void openCrs();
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
};
