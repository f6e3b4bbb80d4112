// The course editor's ".crs" import: any file either gives a complete, continuous course whose
// queries stay finite and which saves in a form its reader takes back, or is refused by the line
// that holds a value no course can hold.
#include "course/_course.h"
#include "crsfuzz.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = crsfuzz::setUp();
    crsfuzz::writeInput(path, data, size);

    _Course course;
    if (!course.ImportCrs(path.c_str())) {
        if (course.Message().find("\": line ") == std::string::npos) {
            std::fprintf(stderr, "a refused import without its line: %s\n", course.Message().c_str());
            std::abort();
        }
        return 0;
    }
    if (!course.IsComplete())
        std::abort(); // every import ends with a finish
    course.CalcStats();
    const float length = course.GetLength();
    for (int k = 0; k <= 20; ++k) {
        CoursePosition at;
        course.PositionAt(length * static_cast<float>(k) / 20.0f, 0, at);
        if (!std::isfinite(at.point.x) || !std::isfinite(at.point.z) || !std::isfinite(at.point.y))
            std::abort();
    }
    std::string saved;
    _Course back;
    if (!course.SaveToMemory("import.3dc", -1, saved) || !back.LoadFromMemory("import.3dc", saved)) {
        std::fprintf(stderr, "an imported course does not save and read back\n");
        std::abort();
    }
    course.ExportCrs("export.crs");
    return 0;
}
