#pragma once
// The program's default Data folder in a test's own folder. The build generates it once
// (<build>/test-media/Data, written by tools/mediagen, see tests/CMakeLists.txt) and each test
// copies it: the copy is the test's own to change, the build's stays as generated. Outside CTest
// (no DYNAVOR_BUILD_DIR) or without the build's media the test generates its own. Header only:
// the support library does not link the media library that the test programs do.

#include "mediagen/media/media.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// The build's generated Data folder; empty when there is none (not made, or not made whole).
inline std::string builtMedia()
{
    const char* build = std::getenv("DYNAVOR_BUILD_DIR");
    if (!build || !*build) {
        return {};
    }
    const std::string media = std::string(build) + "/test-media";
    std::error_code ec;
    return std::filesystem::exists(media + "/complete", ec) ? media + "/Data" : std::string();
}

// The default media written into `folder` (created when missing; files of other names in it
// stay), as mediagen --out would write it.
inline bool writeMediaTo(const std::string& folder)
{
    const std::string built = builtMedia();
    if (built.empty()) {
        return mediagen::writeDataFolder(folder);
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy(built, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace testsupport
