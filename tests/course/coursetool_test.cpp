// The coursetool program: each command run in a temporary folder.
#include "perffiles.h"

#include "course/_course.h"
#include "support/pngread.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// inherits the test's own environment.
extern char** environ;

namespace {

// The status keeps its -1 when the program could not be started or was ended by a signal, so no
// exit code (0 to 255) can be mistaken for either.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CourseTool : public ::testing::Test {
protected:
    // Runs the program to its end and returns its exit code with all it wrote. The arguments are
    // taken by value because the program's path is inserted before them as argv[0].
    ToolRun run(std::vector<std::string> args)
    {
        const char* build = std::getenv("DYNAVOR_BUILD_DIR");
        // An ASSERT needs a void function, so this one only records the failure. The "." below
        // then keeps a null pointer out of the string.
        EXPECT_NE(build, nullptr) << "DYNAVOR_BUILD_DIR unset";
        const std::string program = std::string(build ? build : ".") + "/tools/coursetool";
        args.insert(args.begin(), program);
        // These pointers lead into the strings of args, which must not change or move until the
        // spawn is done.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child, in the order added, so the test process keeps its own
        // folder. The program is looked up after them: a relative build folder would be sought
        // inside the temporary one.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        // Files rather than pipes: however much the child prints, it cannot block while the parent
        // sits in waitpid. O_TRUNC drops the output of the previous run in the same test.
        posix_spawn_file_actions_addopen(&actions, 1, dir.file(".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, dir.file(".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ToolRun result;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // WEXITSTATUS means something only after a normal exit, hence the test before it.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = dir.read(".out");
        result.err = dir.read(".err");
        return result;
    }

    // Fresh for each test, as the fixture is, but shared by the runs within one: a file written by
    // one command can be read by the next.
    testsupport::TempDir dir;
};

} // namespace

TEST_F(CourseTool, NewWritesTheDefaultCourseAndInfoDescribesIt)
{
    ToolRun r = run({"new", "plain.3dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = dir.read("plain.3dc");
    EXPECT_EQ(file.size(), 136u);
    EXPECT_EQ(perffiles::topTags(file), (std::vector<std::string>{"R_LG", "LAPS", "Wind", "OFST"}));
    EXPECT_FALSE(dir.exists("Rider Performance")); // no empty folder left behind

    r = run({"info", "plain.3dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "version: 6\nlegs: 2\nlength: 0.00 m\nlaps: 1\nclosed: no\nperformance points: 0\n");

    r = run({"dump", "plain.3dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(r.out.rfind("dump of plain.3dc\nversion = 6\n", 0), 0u);
    EXPECT_NE(r.out.find("START (lead in)\n"), std::string::npos);
}

TEST_F(CourseTool, TextCoursesConvertBothWays)
{
    dir.write("hill.crs", "[COURSE HEADER]\nUNITS = METRIC\n[END COURSE HEADER]\n"
                          "[COURSE DATA]\n0.500\t2.00\t0\n0.250\t-1.50\t0\n[END COURSE DATA]\n");
    ToolRun r = run({"import-crs", "hill.crs", "hill.3dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"info", "hill.3dc"});
    // Metric distances are in kilometres: 0.500 + 0.250 = 0.750, which is 750 m.
    EXPECT_NE(r.out.find("length: 750.00 m\n"), std::string::npos) << r.out;

    r = run({"export-crs", "hill.3dc", "back.crs"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("back.crs").find("[COURSE DATA]\n"), std::string::npos);
    EXPECT_NE(dir.read("back.crs").find("\t-1.50\t0\n[END COURSE DATA]\n"), std::string::npos);
}

TEST_F(CourseTool, InfoCountsTheSamplesOfAPerformance)
{
    _Course course;
    course.Tidy();
    course.AppendLeg(STREIGHT, 100.0f, 0.0f, 0.0f);
    ASSERT_TRUE(course.AddFinish());
    // The bare name goes by the test process's current folder, while dir.read looks in the
    // temporary one, so both must be the same folder here.
    ASSERT_TRUE(course.Save("c.3dc", -1));
    dir.write("ride.3dp", perffiles::withSections(dir.read("c.3dc"),
                                                  perffiles::perfSection(perffiles::sampleHeader(7),
                                                                         perffiles::samplePoints(7))));
    const ToolRun r = run({"info", "ride.3dp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("length: 100.00 m\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("performance points: 7\n"), std::string::npos) << r.out;
}

TEST_F(CourseTool, ErrorsGoToStandardErrorWithAFailingStatus)
{
    ToolRun r = run({"info", "missing.3dc"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Cannot open"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // The length is given because the text holds zero bytes, and a plain C string would end at the
    // first. The data stops right after the 0x40 that follows the tag.
    dir.write("junk.3dc", std::string("\x06\x00\x00\x00R_LG\x40\x00\x00\x00", 12));
    r = run({"info", "junk.3dc"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Cannot read"), std::string::npos) << r.err;

    r = run({"import-crs", "missing.crs", "x.3dc"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(dir.exists("x.3dc"));

    r = run({"frobnicate", "x"});
    // A command it does not know gives 2 and the usage text, apart from the 1 of a file it cannot
    // use.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
}

TEST_F(CourseTool, ViewAndStatsDrawToPictures)
{
    dir.write("line.csv", "0, 0, 0, 0\n1000, 0, 50, 50\n");
    ToolRun r = run({"view", "line.csv", "--png", "line.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto frame = testsupport::readPng(dir.file("line.png"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 800);
    EXPECT_EQ(frame->height, 600);
    // The clear colour (blue 255) at a corner; the road across the middle, grey from black at its
    // low end: a third of the way along it is darker than 0x60.
    EXPECT_EQ(frame->at(5, 5) & 0xFFF0F0F0u, 0xFF8080F0u) << std::hex << frame->at(5, 5);
    // Eleven rows around the middle, 300, leave room for where the line is drawn exactly. The low
    // byte is blue, 255 in the background, so only the road can be below 0x60.
    bool road = false;
    for (int y = 295; y <= 305; ++y)
        road |= (frame->at(300, y) & 0xFFu) < 0x60u;
    EXPECT_TRUE(road);

    dir.write("hill.crs", "[COURSE HEADER]\n[END COURSE HEADER]\n[COURSE DATA]\n1 0 5\n1 10 6\n1 -10 7\n"
                          "[END COURSE DATA]\n");
    r = run({"stats", "hill.crs"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a UNITS line the distances are miles: 1 + 1 + 1 = 3, times 1.609344 gives 4.83 km.
    EXPECT_EQ(r.out.rfind("Overall Course Length = 3.00 Miles ( 4.83 KM )\nNumber of Legs = 3\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Difficulty = Very Hard\n"), std::string::npos);
    r = run({"stats", "hill.crs", "--png", "stats.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto picture = testsupport::readPng(dir.file("stats.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 560);

    // Files it cannot show: a message and a failing status, no picture.
    dir.write("bad.crs", "[COURSE HEADER]\nUNITS = FURLONGS\n[END COURSE HEADER]\n");
    for (const char* command : {"view", "stats"}) {
        r = run({command, "bad.crs", "--png", "bad.png"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("Bad Units"), std::string::npos) << r.err;
        // Checked inside the loop, as both commands are given the same picture name.
        EXPECT_FALSE(dir.exists("bad.png"));
    }
    r = run({"view", "line.csv", "--jpg", "x"});
    EXPECT_EQ(r.status, 2);
}

TEST_F(CourseTool, BadFilesAreRefusedWithoutTheFatalErrorPath)
{
    // A negative version word: a refusal with the file's message, no fatal-error report.
    dir.write("negative.3dc", std::string("\xFF\xFF\xFF\xFF", 4) + "LAPS" + std::string("\x04\0\0\0\x01\0\0\0", 8));
    ToolRun r = run({"info", "negative.3dc"});
    EXPECT_EQ(r.status, 1);
    // Four 0xFF bytes read as a signed 32-bit number are -1. The message has the full path
    // although a bare name was passed.
    EXPECT_EQ(r.err, "coursetool: Unknown version -1 of \"" + dir.file("negative.3dc") + "\".\n");
    EXPECT_FALSE(dir.exists("fatal.log"));

    // A grade that is infinite once stored: refused by its line, the good output file kept.
    r = run({"new", "out.3dc"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Kept to compare byte for byte after the failed import, which names this same file as its
    // output.
    const std::string good = dir.read("out.3dc");
    dir.write("steep.crs", "[COURSE DATA]\n0.5 2\n0.5 1e300\n[END COURSE DATA]\n");
    r = run({"import-crs", "steep.crs", "out.3dc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "coursetool: Cannot read \"steep.crs\": line 3: a grade steeper than 1000 %.\n");
    EXPECT_EQ(dir.read("out.3dc"), good);
    r = run({"info", "out.3dc"});
    EXPECT_EQ(r.status, 0) << r.err;
}
