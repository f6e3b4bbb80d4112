#pragma once
// Set-up shared by the ".crs" fuzz targets: a private working folder, a still clock and message
// boxes that answer at once without keeping a record.
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace crsfuzz {

class QuietBoxes : public platform::ui::MessageBoxService {
public:
    platform::ui::Answer show(const platform::ui::MessageBoxRequest& request) override
    {
        return platform::ui::defaultAnswer(request);
    }
};

// Installs everything once; answers the path the input is written to.
inline const std::string& setUp()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz_crs_XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        platform::sys::setCurrentFolder(folder);
        static QuietBoxes boxes;
        platform::ui::setMessageBoxService(&boxes);
        static platform::sys::FakeClock clock(4321);
        platform::sys::setClock(&clock);
        return std::string(folder) + "/input.crs";
    }();
    return path;
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    platform::sys::writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace crsfuzz
