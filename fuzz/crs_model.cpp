// The text-course model's reader: a file either reads or ends in a fatalError, never in a crash,
// and look-ups anywhere on a course that read are safe.
#include "course/regularcourse.h"
#include "crsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = crsfuzz::setUp();
    crsfuzz::writeInput(path, data, size);
    try {
        regularCourse course(0, path.c_str(), nullptr);
        const double length = course.m_LengthMiles;
        int cursor = 0;
        for (int k = -1; k <= 11; ++k) {
            course.getGradeAt(length * k / 10.0, &cursor);
            course.getWindAt(length * k / 10.0, nullptr);
        }
        course.getGradeAt(length, nullptr);
        int count = 0;
        course.getPoints(&count);
        course.getYAt(length / 2.0);
    } catch (const fatalError&) {
    }
    return 0;
}
