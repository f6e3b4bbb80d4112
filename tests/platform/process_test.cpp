/*
 * Starts real programs to check how runProgram passes arguments and input and reports the end, and
 * feeds a pipe to ConsoleKeys in place of a keyboard. The recorder script leaves what it got in
 * files, and the tests read these back once runProgram has returned. They therefore depend on
 * runProgram waiting for the program to exit.
 */
#include "platform/sys/console.h"
#include "platform/sys/spawn.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace platform::sys;
using testsupport::TempDir;

namespace {

// A program that writes each argument it got, NUL-terminated, to "args" and its standard input
// to "input" in its folder, then exits with the status given in its first argument.
std::string recordingProgram(const TempDir& dir)
{
    std::string path = dir.write("recorder",
                                 "#!/bin/sh\n"
                                 "cd \"$(dirname \"$0\")\"\n"
                                 "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args\n"
                                 "cat > input\n"
                                 "exit \"$1\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// NUL ends each piece, so an empty argument still gives an empty string, and anything after the
// last NUL is dropped.
std::vector<std::string> splitNul(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace

TEST(RunProgram, ArgumentsArriveAsGivenWithoutAShell)
{
    TempDir dir;
    std::string program = recordingProgram(dir);
    // Each of these would be split, expanded or run by a shell.
    std::vector<std::string> args = {program, "3", "two words", "quote's \"here\"", "$(touch injected)",
                                     "a;touch injected2", "*", "line\nbreak", ""};
    ProgramResult result = runProgram(args, "text to print\n\fpage 2\n");
    ASSERT_EQ(result.status, ProgramResult::Status::Exited);
    EXPECT_EQ(result.exitCode, 3);
    // The program's own path is left out, since "$@" starts after it. The "3" is both an argument
    // and the exit code asked for.
    EXPECT_EQ(splitNul(dir.read("args")), std::vector<std::string>(args.begin() + 1, args.end()));
    EXPECT_EQ(dir.read("input"), "text to print\n\fpage 2\n");
    EXPECT_FALSE(dir.exists("injected"));
    EXPECT_FALSE(dir.exists("injected2"));
}

TEST(RunProgram, FoundOnPathOrReportedMissing)
{
    TempDir dir;
    recordingProgram(dir);
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    // Both runs take place while PATH names only the temporary folder; the checks wait until it is
    // restored.
    ProgramResult found = runProgram({"recorder", "0"});
    ProgramResult missing = runProgram({"no-such-program-here", "x"});
    ::setenv("PATH", savedPath.c_str(), 1);

    EXPECT_EQ(found.status, ProgramResult::Status::Exited);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(dir.read("input"), ""); // no input given: an empty one
    EXPECT_EQ(missing.status, ProgramResult::Status::NotFound);
    // With no program name there is nothing to look for, so this is Failed and not NotFound.
    EXPECT_EQ(runProgram({}).status, ProgramResult::Status::Failed);
}

TEST(ConsoleKeys, ReadsBytesAsTheyComeAndSeesTheEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ConsoleKeys keys(fds[0]);
    // -1 means "no key" both while waiting and at the end; ended() tells the two apart.
    EXPECT_EQ(keys.next(0), -1); // nothing typed yet
    EXPECT_FALSE(keys.ended());
    ASSERT_EQ(::write(fds[1], "a\x1b", 2), 2);
    EXPECT_EQ(keys.next(0), 'a');
    EXPECT_EQ(keys.next(0), 27);
    ::close(fds[1]);
    // With the only write end closed, the pipe reports end of file.
    EXPECT_EQ(keys.next(100), -1);
    EXPECT_TRUE(keys.ended());
    ::close(fds[0]);
}
