// The course editor's ".crs" import: any file gives a complete, continuous course whose queries
// stay finite.
#include "course/_course.h"
#include "crsfuzz.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = crsfuzz::setUp();
    crsfuzz::writeInput(path, data, size);

    _Course course;
    if (!course.ImportCrs(path.c_str()))
        std::abort(); // every import ends with a finish
    course.CalcStats();
    const float length = course.GetLength();
    for (int k = 0; k <= 20; ++k) {
        CoursePosition at;
        course.PositionAt(length * static_cast<float>(k) / 20.0f, 0, at);
        if (!std::isfinite(at.point.x) || !std::isfinite(at.point.z))
            std::abort();
    }
    course.ExportCrs("export.crs");
    return 0;
}
