// The course and performance file reader: any input either reads, is refused, or ends in a
// fatalError, never in a crash or a runaway allocation; a course that read is saved and read back,
// dumped, and scanned by the chunk-file diagnostics.
#include "course/_course.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/chunkfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class QuietBoxes : public platform::ui::MessageBoxService {
public:
    platform::ui::Answer show(const platform::ui::MessageBoxRequest& request) override
    {
        return platform::ui::defaultAnswer(request);
    }
};

// A private working folder, a still clock and silent boxes, installed once.
const std::string& setUp()
{
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz_course_file_XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        platform::sys::setCurrentFolder(name);
        static QuietBoxes boxes;
        platform::ui::setMessageBoxService(&boxes);
        static platform::sys::FakeClock clock(4321);
        platform::sys::setClock(&clock);
        return std::string(name);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    platform::sys::writeFileAtomic("input.3dp", std::string_view(reinterpret_cast<const char*>(data), size));
    scanChunkFile("input.3dp");
    try {
        _Course course;
        if (course.Load("input.3dp")) {
            course.DumpText(false);
            if (course.Save("copy.3dp", 1)) {
                _Course again;
                again.Load("copy.3dp");
            }
        }
    } catch (const fatalError&) {
    }
    g_courseHasPerformance = false;
    return 0;
}
