// Reads arbitrary bytes as a sectioned container the way the course reader does: every section,
// the nested ones entered (after a counted string or at once), strings and numbers read. The
// reader must end every loop and never read outside its buffers.

#include "foundation/secfile.h"

#include "platform/ui/messagebox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

class SilentBoxes : public platform::ui::MessageBoxService {
public:
    platform::ui::Answer show(const platform::ui::MessageBoxRequest&) override { return platform::ui::Answer::Ok; }
};

constexpr int kMaxDepth = 16;

void walk(SecFile& reader, int depth)
{
    do {
        const SectionHeader& current = reader.Current();
        if (current.length == 0) continue;
        char text[kSecFileMaxString];
        // Some sections hold data before their nested sections, some start with them.
        if (current.tag[0] & 1) {
            reader.ReadString(text);
            // Whatever the file held, the text is terminated within the buffer.
            if (std::strlen(text) >= sizeof text) __builtin_trap();
        } else if (current.tag[0] & 2) {
            int32_t count = 0;
            reader.Read(&count, 4);
        }
        if (depth < kMaxDepth && current.length >= 8) {
            if (reader.EnterSection()) walk(reader, depth + 1);
            reader.LeaveSection();
        }
    } while (reader.NextSection());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SilentBoxes boxes;
    static const bool installed = (platform::ui::setMessageBoxService(&boxes), true);
    (void)installed;
    if (size == 0) return 0;

    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        SecFile reader(file);
        walk(reader, 0);
        char small[6];
        reader.ReadString(small);
        if (std::strlen(small) >= sizeof small) __builtin_trap();
    }
    std::fclose(file);
    return 0;
}
