// The report's three logos: real JPEG pictures of the sizes the report shows, written by the tool
// where the program's reports are (the "reports" folder beside Data), a rider's own kept.

#include "mediagen/media/reportlogos.h"
#include "platform/sys/files.h"
#include "support/tempdir.h"
#include "support/toolprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <optional>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int r(int x, int y) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    int g(int x, int y) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + 1]; }
    int b(int x, int y) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + 2]; }
};

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure*>(info->err)->back, 1);
}

// Decodes with libjpeg, as any reader of the page would; false for anything that is not a whole
// JPEG picture.
bool decodeInto(const std::string& bytes, Decoded& out)
{
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::optional<Decoded> decode(const std::string& bytes)
{
    Decoded d;
    if (!decodeInto(bytes, d)) {
        return std::nullopt;
    }
    return d;
}

} // namespace

TEST(ReportLogos, AreJpegPicturesOfTheirSizes)
{
    struct Case {
        const char* name;
        int width, height;
    };
    TempDir dir;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(mediagen::writeReportLogos(dir.file("reports"), &written, &error)) << error;
    ASSERT_EQ(written.size(), 3u);
    // The upper left one is shown at 200 x 90; the lower ones at their own size.
    for (const Case& c : {Case{"tourlogosmall.jpg", 200, 90}, Case{"aboutyou.jpg", 160, 60},
                          Case{"URLlogosmall.jpg", 160, 60}}) {
        const auto picture = decode(dir.read(std::string("reports/") + c.name));
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->width, c.width) << c.name;
        EXPECT_EQ(picture->height, c.height) << c.name;
        // A coloured band at the top over a white panel: a picture, not a blank.
        EXPECT_GT(picture->r(c.width - 4, c.height / 2), 235) << c.name;
        EXPECT_GT(picture->b(c.width - 4, c.height / 2), 235) << c.name;
        EXPECT_LT(picture->g(c.width / 2, 2), 160) << c.name;
    }
    // What each shows, by a pixel of it: the tour logo's grey road, the heart's red, the wheel's
    // green rim.
    const auto tour = decode(dir.read("reports/tourlogosmall.jpg"));
    EXPECT_NEAR(tour->r(150, 73), 95, 20);
    EXPECT_NEAR(tour->b(150, 73), 100, 20);
    const auto about = decode(dir.read("reports/aboutyou.jpg"));
    EXPECT_GT(about->r(20, 20), 180);
    EXPECT_LT(about->g(20, 20), 90);
    const auto url = decode(dir.read("reports/URLlogosmall.jpg"));
    EXPECT_GT(url->g(28, 13), 100);
    EXPECT_LT(url->r(28, 13), 90);
}

TEST(ReportLogos, ARidersOwnLogoIsKept)
{
    TempDir dir;
    dir.write("reports/aboutyou.jpg", "my club");
    std::vector<std::string> written;
    ASSERT_TRUE(mediagen::writeReportLogos(dir.file("reports"), &written));
    EXPECT_EQ(written, (std::vector<std::string>{dir.file("reports/tourlogosmall.jpg"),
                                                 dir.file("reports/URLlogosmall.jpg")}));
    EXPECT_EQ(dir.read("reports/aboutyou.jpg"), "my club");
    // A file where the folder should be: an error, not a crash.
    TempDir other;
    other.write("reports", "not a folder");
    std::string error;
    EXPECT_FALSE(mediagen::writeReportLogos(other.file("reports"), nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ReportLogos, TheToolWritesThemBesideTheDataFolder)
{
    TempDir dir;
    testsupport::ToolProcess tool("mediagen", {"--out", dir.file("start/Data")});
    ASSERT_TRUE(tool.started()) << "no mediagen (DYNAVOR_BUILD_DIR)";
    std::string line;
    std::vector<std::string> lines;
    while (tool.readLine(line, 60000)) {
        lines.push_back(line);
    }
    EXPECT_EQ(tool.wait(), 0);
    for (const char* name : {"tourlogosmall.jpg", "aboutyou.jpg", "URLlogosmall.jpg"}) {
        const std::string path = dir.file(std::string("start/reports/") + name);
        EXPECT_TRUE(decode(dir.read(std::string("start/reports/") + name))) << name;
        EXPECT_NE(std::find(lines.begin(), lines.end(), path), lines.end()) << path;
    }
    EXPECT_FALSE(dir.exists("start/Data/tourlogosmall.jpg"));
}
