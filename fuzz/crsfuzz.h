#pragma once
// Set-up shared by the ".crs" fuzz targets: a private working folder, a still clock and message
// boxes that answer at once without keeping a record.
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"

#include <cstdint>
#include <cstdio>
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

// Installs everything once; answers the path the input is written to. The folder is in memory
// where the machine has one, so that writing each input costs no disk.
inline const std::string& setUp()
{
    static const std::string path = [] {
        char inMemory[] = "/dev/shm/fuzz_crs_XXXXXX";
        char onDisk[] = "/tmp/fuzz_crs_XXXXXX";
        const char* folder = mkdtemp(inMemory);
        if (!folder)
            folder = mkdtemp(onDisk);
        if (!folder)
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

// The input, written in place: the readers take a path, and a safe replacement (flushed to disk
// and renamed) would only slow each run down.
inline void writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace crsfuzz
