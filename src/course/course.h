#pragma once
// A course as a text course file describes it: legs of length, grade (percent) and wind, with
// running distance and elevation. Course is the base the ergometer link talks to (grade, wind,
// length and file name by distance); regularCourse reads it from a ".crs" file. Distances and
// lengths are in miles, winds in miles per hour. The course that is ridden and edited in 3-D is
// _Course; this model is separate from it.

#include "foundation/canvas.h"
#include "foundation/crf.h"
#include "foundation/logger.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The header of a course (as stored by the binary writer).
struct CourseHeader {
    char desc[256];
    char fileName[256];
    char units[16]; // "ENGLISH", "METRIC", or empty when the file names none
    int32_t nlegs;
};
static_assert(sizeof(CourseHeader) == 532, "CourseHeader is a 532-byte record");

// The colours of a course's elevation profile (COLORREFs).
struct ProfileStyle {
    uint32_t frame = rgb(0, 0, 0);
    uint32_t skyTop = rgb(90, 140, 230);     // the background's gradient, top
    uint32_t skyBottom = rgb(225, 235, 250); // and bottom
    uint32_t line = rgb(0, 80, 0);          // the profile
    uint32_t ground = rgb(70, 150, 60);      // below it
};

// The kind of course a path names.
enum CourseType : int32_t {
    COURSE_TEXT = 1,  // ".crs"
    COURSE_ERGO = 2,  // ".erg" or ".mrc"
    COURSE_3D = 3,    // ".3dc"
    COURSE_OTHER = 5,
};
CourseType courseTypeOf(const char* path);

class Course {
public:
    Course(void* owner, const char* path);
    virtual ~Course();
    Course(const Course&) = delete;
    Course& operator=(const Course&) = delete;

    virtual void resetWindCursor() {}
    virtual double reservedA() { return 0.0; }
    virtual double reservedB() { return 0.0; }
    virtual double reservedC() { return 0.0; }
    virtual double reservedD() { return 0.0; }
    virtual const int32_t* getX() const { return nullptr; }
    virtual const float* getY() const { return nullptr; }
    virtual int getPointCount() const { return 0; }
    virtual int getLegCount() const { return 0; }
    // Pairs of (x, y); count 0 and null when there are none.
    virtual const int32_t* getPoints(int* count);
    // The elevation profile into the rectangle of the canvas; 0 when there is nothing to draw.
    virtual int draw(Canvas& /*canvas*/, const Rect& /*rect*/, const ProfileStyle& /*style*/) { return 0; }
    // Keeps the rectangle and samples grade and wind under each pixel column of its inside.
    virtual void mapToRect(const Rect& /*rect*/) {}
    virtual double getLegGrade(int /*leg*/) const { return 0.0; }
    // Grade (percent) and wind at a distance in miles, looked up with the caller's leg cursor or,
    // without one, the course's own.
    virtual double getGradeAt(double /*miles*/, int* /*cursor*/) { return 0.0; }
    virtual double getWindAt(double /*miles*/, int* /*cursor*/) { return 0.0; }
    virtual double getLength() const { return 0.0; }
    virtual double getWattsAt(double /*minutes*/, int* /*cursor*/) { return 0.0; }
    virtual double reservedE(double) { return 0.0; }
    virtual int getYAt(double /*miles*/) const { return 0; }
    // The header and the legs as 532- and 36-byte records, each passed through the cipher.
    virtual void writeBinary(std::FILE* file, CRF& cipher);
    virtual void printLegs(std::FILE* /*file*/) const {}
    virtual void reservedF() {}
    virtual double reservedG() { return 0.0; }
    virtual void resetCursors() { m_Status = 1; }
    virtual void writeCrs(const char* /*path*/) {}

    const char* getFileName() const { return header.fileName; }
    // Reads a header written by writeBinary into `header`.
    void readBinaryHeader(std::FILE* file, CRF& cipher);

    CourseHeader header{};
    CourseType m_Type = COURSE_OTHER;
    std::string m_Path;
    void* m_Owner = nullptr;
    std::unique_ptr<Logger> m_Log;
    std::string m_Message;
    int m_GradeCursor = 0;
    int m_WindCursor = 0;
    int m_YCursor = 1;
    uint8_t m_Status = 0;
    bool m_Metric = false;
    bool m_GradeWarned = false;
    double m_LengthMiles = 0.0;
    double m_LengthFeet = 0.0;
    double m_LengthMeters = 0.0;
    float m_MinElevation = 0.0f; // miles
    float m_MaxElevation = 0.0f;
    float m_MinElevationFeet = 0.0f;
    float m_MaxElevationFeet = 0.0f;

    // Statistics.
    double m_MinGrade, m_MaxGrade;
    double m_MinWind, m_MaxWind;
    double m_MinLegLength, m_MaxLegLength;
    double m_MinRunningElevation, m_MaxRunningElevation;
    double m_AverageGrade = 0.0;
    double m_AveragePositiveGrade = 0.0;
    double m_AverageWind = 0.0;
    double m_TotalClimbMeters = 0.0;

protected:
    void clearStatistics();
    static void writeHeader(std::FILE* file, CRF& cipher, const CourseHeader& header);
};
