// mediagen: writes the program's default Data folder (see media/media.h for what it holds).

#include "mediagen/media/media.h"
#include "mediagen/media/reportlogos.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: mediagen --out DIR [--reports DIR]\n"
    "Writes the program's default Data folder into DIR: the landscape \"standard\" (road,\n"
    "verges, fields, trees, sky and its preview), the start and finish banners and signs, the\n"
    "riders and their shadows, the mouse pointer, the editor's camera knob, the ride's countdown,\n"
    "the intro's video, texture and music, and the title screen's pictures and model. Files of\n"
    "other names in DIR are left alone.\n"
    "Writes the performance report's three logos into the reports folder (--reports; by default\n"
    "\"reports\" beside DIR, where the program writes its reports), each only when missing.\n";

// The start folder's "reports" for a Data folder: its sibling.
std::string reportsBeside(std::string data)
{
    // Trailing slashes go first, so "game/Data/" gives "game/reports" and not "game/Data/reports".
    // Stopping at one character keeps a lone "/" whole, which then gives "/reports".
    while (data.size() > 1 && data.back() == '/') {
        data.pop_back();
    }
    const size_t slash = data.rfind('/');
    // A bare name such as "Data" has no slash, so its sibling is "reports" relative to the current
    // directory.
    return slash == std::string::npos ? std::string("reports") : data.substr(0, slash + 1) + "reports";
}

} // namespace

int main(int argc, char** argv)
{
    std::string out, reports;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last without its value fails the i + 1 < argc test and ends in the
        // unknown-argument branch. When an option is repeated, the last value wins.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--reports") == 0 && i + 1 < argc) {
            reports = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "mediagen: unknown argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<std::string> written;
    std::string error;
    // The || makes the order matter: the logos are tried only once the Data folder has been
    // written, and the first failure leaves its message in error. The paths gathered so far are
    // then not printed. Exit status 1 means writing failed, 2 a bad command line.
    if (!mediagen::writeDataFolder(out, &written, &error) ||
        !mediagen::writeReportLogos(reports.empty() ? reportsBeside(out) : reports, &written, &error)) {
        std::fprintf(stderr, "mediagen: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& path : written) {
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
