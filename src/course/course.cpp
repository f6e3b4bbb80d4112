#include "course/course.h"

#include "course/crstext.h"

#include <cfloat>

CourseType courseTypeOf(const char* path)
{
    const std::string_view p = path ? path : "";
    if (crstext::containsNoCase(p, ".erg") || crstext::containsNoCase(p, ".mrc"))
        return COURSE_ERGO;
    if (crstext::containsNoCase(p, ".crs"))
        return COURSE_TEXT;
    if (crstext::containsNoCase(p, ".3dc"))
        return COURSE_3D;
    return COURSE_OTHER;
}

Course::Course(void* owner, const char* path) : m_Path(path ? path : ""), m_Owner(owner)
{
    if (m_Path.size() > 255)
        m_Path.resize(255);
    clearStatistics();
    m_Type = courseTypeOf(m_Path.c_str());
    m_Log = std::make_unique<Logger>("course.log");
    m_Status = 1;
}

Course::~Course() = default;

const int32_t* Course::getPoints(int* count)
{
    if (count)
        *count = 0;
    return nullptr;
}

void Course::clearStatistics()
{
    m_MinGrade = m_MinWind = m_MinLegLength = m_MinRunningElevation = FLT_MAX;
    m_MaxGrade = m_MaxWind = m_MaxLegLength = m_MaxRunningElevation = -FLT_MAX;
    m_AverageGrade = m_AveragePositiveGrade = m_AverageWind = m_TotalClimbMeters = 0.0;
}
