/*
 * Sets up the base state of a course from its path and moves its header to and from a file. The
 * constructor shortens the path, derives the type from what is left and opens the log, with the
 * statistics starting as empty ranges. The header travels as one 532-byte record, ciphered as a
 * whole and laid out at the same offsets in both directions; a short write or read throws.
 */
#include "course/course.h"

#include "course/crstext.h"
#include "platform/sys/endian.h"

#include <cfloat>
#include <cstring>

namespace le = platform::sys::le;

// The extension is looked for anywhere in the path and the first match wins, so "a.erg.crs" is
// COURSE_ERGO. A null path counts as empty and gives COURSE_OTHER.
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
    // Each minimum starts at the top and each maximum at the bottom, so the first value compared
    // with them replaces both.
    m_MinGrade = m_MinWind = m_MinLegLength = m_MinRunningElevation = FLT_MAX;
    m_MaxGrade = m_MaxWind = m_MaxLegLength = m_MaxRunningElevation = -FLT_MAX;
    m_AverageGrade = m_AveragePositiveGrade = m_AverageWind = m_TotalClimbMeters = 0.0;
}

void Course::writeHeader(std::FILE* file, CRF& cipher, const CourseHeader& header)
{
    unsigned char record[sizeof(CourseHeader)];
    // Packed into a copy because Crypt works in place: the caller's header stays readable.
    std::memcpy(record, header.desc, 256);
    std::memcpy(record + 256, header.fileName, 256);
    std::memcpy(record + 512, header.units, 16);
    le::write<int32_t>(record + 528, header.nlegs);
    cipher.Crypt(record, sizeof record);
    if (std::fwrite(record, 1, sizeof record, file) != sizeof record)
        throw fatalError("course", __LINE__, "Error Writing Course Header");
}

void Course::writeBinary(std::FILE* file, CRF& cipher)
{
    writeHeader(file, cipher, CourseHeader{});
}

void Course::readBinaryHeader(std::FILE* file, CRF& cipher)
{
    unsigned char record[sizeof(CourseHeader)];
    if (std::fread(record, 1, sizeof record, file) != sizeof record)
        throw fatalError("course", __LINE__, "Error Reading Course Header");
    cipher.Crypt(record, sizeof record);
    std::memcpy(header.desc, record, 256);
    std::memcpy(header.fileName, record + 256, 256);
    std::memcpy(header.units, record + 512, 16);
    // The text comes from a file, so each field is ended here before getFileName hands one out as
    // a C string.
    header.desc[255] = header.fileName[255] = header.units[15] = '\0';
    header.nlegs = le::read<int32_t>(record + 528);
}
