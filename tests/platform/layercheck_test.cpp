// The layer check (tools/layercheck) run over small source trees in a temporary folder.
#include "support/tempdir.h"
#include "support/toolprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

// Status keeps -1 unless the tool ends by its own exit, so death by a signal can't be mistaken for
// the 0, 1 or 2 that the tests look for.
struct CheckRun {
    int status = -1;
    std::vector<std::string> lines;
};

// The folder is the tool's single argument. A failed start is recorded with EXPECT because gtest's
// ASSERT macros return without a value and can't be used in a function that returns one.
CheckRun runCheck(const std::string& folder)
{
    testsupport::ToolProcess tool("layercheck", {folder});
    CheckRun run;
    EXPECT_TRUE(tool.started());
    // Output is read to its end before the wait. In the other order a tool with a long report
    // could block on a full pipe while the test waits for it to exit.
    for (std::string line; tool.readLine(line);) run.lines.push_back(line);
    int status = tool.wait();
    // A raw wait status is not the exit code: on Linux an exit with 2 arrives as 512, and
    // WEXITSTATUS means something only after WIFEXITED has said yes.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Compared character for character with the end of the tool's summary line, so any rewording there
// must be repeated here. The "is not a layer" case below spells out its own copy of the first
// part.
constexpr const char* kRules =
    "platform < foundation < ride < course, scene beside ride, app on top; SDL, GL and ImGui inside platform/ only";

using Files = std::vector<std::pair<std::string, std::string>>;

// A tree that keeps every rule, including the cases that look like breaks but are not.
const Files kCleanTree = {
    {"src/platform/window/window.cpp", "#include \"platform/window/window.h\"\n#include <SDL2/SDL.h>\n"},
    {"src/platform/window/window.h", "#pragma once\n#include <string>\n"},
    {"src/platform/ui/imgui/imguihost.cpp", "#include <imgui.h>\n#include <GL/gl.h>\n#include <GL/glu.h>\n"},
    {"src/platform/ui/imgui/imguihost.h", "#pragma once\n"},
    {"src/platform/text/font.cpp", "#include <ft2build.h>\n#include FT_FREETYPE_H\n"},
    {"src/foundation/logger.cpp", "#include \"foundation/logger.h\"\n#include \"platform/window/window.h\"\n"},
    {"src/foundation/logger.h", "#pragma once\n"},
    {"src/ride/bike.cpp", "#include \"ride/bike.h\"\n#include \"foundation/logger.h\"\n"},
    {"src/ride/bike.h", "#pragma once\n#include \"platform/window/window.h\"\n"},
    {"src/scene/tex.cpp", "#include \"scene/tex.h\"\n#include \"foundation/logger.h\"\n"},
    {"src/scene/tex.h", "#pragma once\n"},
    {"src/course/course.cpp", "#include \"ride/bike.h\"\n#include \"scene/tex.h\"\n#include \"local.h\"\n"},
    {"src/course/local.h", "#pragma once\n"},
    // The platform's own ImGui host is a platform header, not ImGui.
    {"src/app/main/main.cpp", "#include \"course/local.h\"\n#include \"platform/ui/imgui/imguihost.h\"\n"},
    {"src/app/dialogs/box.cpp", "#include \"app/main/x.h\"\n#include \"scene/tex.h\"\n#include \"ride/bike.h\"\n"},
    // Commented out: no include at all.
    {"src/app/note.cpp", "// #include <SDL2/SDL.h>\n/* #include \"app/x.h\"\n#include <GL/gl.h>\n*/\nint x;\n"},
};

TEST(LayerCheck, PassesACleanTree)
{
    testsupport::TempDir dir;
    for (const auto& [name, text] : kCleanTree) dir.write(name, text);
    CheckRun run = runCheck(dir.file("src"));
    EXPECT_EQ(run.status, 0);
    // The streamed text is evaluated only when the expectation fails, which is when a first line
    // exists, so front() never runs on an empty vector.
    EXPECT_TRUE(run.lines.empty()) << run.lines.front();
}

TEST(LayerCheck, NamesTheFileTheLineAndTheRuleOfEachBreak)
{
    struct Case {
        const char* file;
        const char* text;
        // Paths start at "src/", not at the temporary folder, so the expected text is the same on
        // each run.
        const char* expected; // the report line
    };
    const Case cases[] = {
        {"src/foundation/utils.cpp", "#include \"foundation/utils.h\"\n\n#include \"ride/bike.h\"\n",
         "src/foundation/utils.cpp:3: includes \"ride/bike.h\": foundation may not include ride (an upper layer)"},
        {"src/platform/sys/files.cpp", "#include <app/pelora.h>\n",
         "src/platform/sys/files.cpp:1: includes <app/pelora.h>: platform may not include app (an upper layer)"},
        {"src/ride/user.cpp", "#include \"course/course.h\"\n",
         "src/ride/user.cpp:1: includes \"course/course.h\": ride may not include course (an upper layer)"},
        {"src/ride/rider.cpp", "#include \"scene/tex.h\"\n",
         "src/ride/rider.cpp:1: includes \"scene/tex.h\": ride may not include scene (they stand beside each other)"},
        {"src/scene/sprite.cpp", "  #  include \"ride/bike.h\"\n",
         "src/scene/sprite.cpp:1: includes \"ride/bike.h\": scene may not include ride (they stand beside each other)"},
        {"src/course/leg.cpp", "#include \"app/pelora.h\"\n",
         "src/course/leg.cpp:1: includes \"app/pelora.h\": course may not include app (an upper layer)"},
        {"src/app/dx7.cpp", "#include \"app/dx7.h\"\n#include <SDL2/SDL.h>\n",
         "src/app/dx7.cpp:2: includes <SDL2/SDL.h>: SDL headers belong in src/platform/ only"},
        {"src/app/audio.cpp", "#include <SDL.h>\n",
         "src/app/audio.cpp:1: includes <SDL.h>: SDL headers belong in src/platform/ only"},
        {"src/course/viewer.cpp", "#include <GL/glu.h>\n",
         "src/course/viewer.cpp:1: includes <GL/glu.h>: OpenGL headers belong in src/platform/ only"},
        {"src/scene/panel.cpp", "#include \"imgui.h\"\n",
         "src/scene/panel.cpp:1: includes \"imgui.h\": ImGui headers belong in src/platform/ only"},
        {"src/tool/x.cpp", "int x;\n",
         "src/tool/x.cpp:1: folder \"tool\" is not a layer (platform < foundation < ride < course, scene beside "
         "ride, app on top)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder for each case; in a shared one the breaks of earlier cases would add up and
        // the count of 1 would be wrong.
        testsupport::TempDir dir;
        // The clean tree comes along to show that it adds no report lines of its own beside a real
        // break. No case reuses one of its paths, so nothing in it is overwritten.
        for (const auto& [name, text] : kCleanTree) dir.write(name, text);
        dir.write(c.file, c.text);
        CheckRun run = runCheck(dir.file("src"));
        EXPECT_EQ(run.status, 1);
        // One break and the summary. ASSERT guards the indexing below, but it also leaves the
        // whole test, so cases after a wrong count don't run.
        ASSERT_EQ(run.lines.size(), 2u);
        EXPECT_EQ(run.lines[0], c.expected);
        // An unknown folder counts here like a bad include: the "tool" case has no include at all
        // and still gives 1.
        EXPECT_EQ(run.lines[1], std::string("layercheck: 1 include(s) break the layer rules (") + kRules + ")");
    }
}

TEST(LayerCheck, AQuotedNameBesideTheFileCountsAsThatFile)
{
    // "bike.h" next to a scene file is the scene's own header; next to nothing it is a library's.
    testsupport::TempDir dir;
    dir.write("src/ride/bike.h", "#pragma once\n");
    // The path is resolved from the file's own folder: src/ride and ../scene/tex.h give
    // src/scene/tex.h, which makes it a scene header.
    dir.write("src/ride/wheel.h", "#pragma once\n#include \"../scene/tex.h\"\n");
    dir.write("src/scene/tex.h", "#pragma once\n");
    // Neither include may be reported. "tex.h" is found beside the file; "bike.h" is not, and the
    // tool must not go looking for it in src/ride, where one does exist.
    dir.write("src/scene/sprite.cpp", "#include \"tex.h\"\n#include \"bike.h\"\n");
    CheckRun run = runCheck(dir.file("src"));
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0], "src/ride/wheel.h:2: includes \"../scene/tex.h\": ride may not include scene "
                            "(they stand beside each other)");
}

TEST(LayerCheck, ReportsEveryBreakInPathOrder)
{
    testsupport::TempDir dir;
    // Written in the reverse of path order, so the sorted report can't come from the order of
    // creation. The headers named here don't exist; the layer is taken from the include's path
    // alone.
    dir.write("src/scene/b.cpp", "#include <SDL2/SDL_video.h>\n#include \"ride/x.h\"\n");
    dir.write("src/foundation/a.cpp", "#include \"course/c.h\"\n");
    CheckRun run = runCheck(dir.file("src"));
    EXPECT_EQ(run.status, 1);
    // Three breaks, two of them in one file, and the summary.
    ASSERT_EQ(run.lines.size(), 4u);
    // The prefix lengths cover path, line number and the closing colon and space: 24 characters
    // here, 19 for the shorter scene path.
    EXPECT_EQ(run.lines[0].substr(0, 24), "src/foundation/a.cpp:1: ");
    EXPECT_EQ(run.lines[1].substr(0, 19), "src/scene/b.cpp:1: ");
    EXPECT_EQ(run.lines[2].substr(0, 19), "src/scene/b.cpp:2: ");
    EXPECT_EQ(run.lines[3], std::string("layercheck: 3 include(s) break the layer rules (") + kRules + ")");
}

TEST(LayerCheck, AMissingFolderIsAnErrorNotAPass)
{
    testsupport::TempDir dir;
    CheckRun run = runCheck(dir.file("nothing-here"));
    // A status apart from 1 tells "could not check" from "found breaks". With 0 a mistyped folder
    // would pass as a clean tree.
    EXPECT_EQ(run.status, 2);
}

} // namespace
