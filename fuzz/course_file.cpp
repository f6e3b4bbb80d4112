// The course and performance file reader, in memory: any input either reads, is refused, or ends
// in a fatalError, never in a crash or a runaway allocation. A course that read is dumped, saved
// and read back: what the program saves, its reader takes. The chunk-file diagnostics scan the
// same bytes.
#include "course/_course.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"
#include "ride/chunkfile.h"

#include <cstdint>
#include <cstdio>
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

// A private working folder, a still clock and silent boxes, installed once. The folder is in
// memory where the machine has one: a fatal error writes "fatal.log" there on every such input.
const std::string& setUp()
{
    static const std::string folder = [] {
        char inMemory[] = "/dev/shm/fuzz_course_file_XXXXXX";
        char onDisk[] = "/tmp/fuzz_course_file_XXXXXX";
        const char* name = mkdtemp(inMemory);
        if (!name)
            name = mkdtemp(onDisk);
        if (!name)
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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    scanChunkContents("input.3dp", bytes);
    try {
        _Course course;
        if (course.LoadFromMemory("input.3dp", bytes)) {
            course.DumpText(false);
            std::string copy;
            if (!course.SaveToMemory("copy.3dp", 1, copy)) {
                std::fprintf(stderr, "a course that read cannot be saved\n");
                std::abort();
            }
            _Course again;
            if (!again.LoadFromMemory("copy.3dp", copy)) {
                std::fprintf(stderr, "a saved course does not read back: %s\n", again.Message().c_str());
                std::abort();
            }
        }
    } catch (const fatalError&) {
    }
    return 0;
}
