#include "foundation/printfile.h"

#include "platform/ui/messagebox.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

using platform::ui::Answer;
using platform::ui::ScriptedMessageBoxes;
using testsupport::TempDir;

namespace {

// A folder on PATH (alone) with a stand-in print command that records its arguments (each
// NUL-terminated) and the text it was given, and exits with the status in the file "status".
class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string lp = bin.write("lp",
                                   "#!/bin/sh\n"
                                   "cd \"$(dirname \"$0\")\"\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args\n"
                                   "cat > printed\n"
                                   "exit \"$(cat status 2>/dev/null || echo 0)\"\n");
        ::chmod(lp.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        // The stand-in calls cat, dirname and printf of the machine.
        ::setenv("PATH", (bin.path() + ":/usr/bin:/bin").c_str(), 1);
        boxes.install();
    }
    void TearDown() override { ::setenv("PATH", m_savedPath.c_str(), 1); }

    std::vector<std::string> args() const
    {
        std::vector<std::string> out;
        std::string text = bin.read("args");
        size_t start = 0;
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }

    TempDir bin;
    ScriptedMessageBoxes boxes;

private:
    std::string m_savedPath;
};

} // namespace

TEST_F(PrintCommand, GetsAnArgumentListAndTheTextWithoutAShell)
{
    TempDir files;
    // A name a shell would split and run; it never reaches one.
    std::string name = files.write("it's $(touch injected); a report.txt", "first\nsecond\n");
    ASSERT_TRUE(printTextFile(name, 2, false, true, 0));
    EXPECT_EQ(args(), (std::vector<std::string>{"-n", "2", "-t", "Printing Report", "-o", "landscape"}));
    EXPECT_EQ(bin.read("printed"), "first\nsecond\n");
    EXPECT_FALSE(files.exists("injected"));
    EXPECT_FALSE(bin.exists("injected"));
    EXPECT_EQ(boxes.count(), 0u);

    ASSERT_TRUE(printTextFile(name, 0, false, false, 0)); // portrait; at least one copy
    EXPECT_EQ(args(), (std::vector<std::string>{"-n", "1", "-t", "Printing Report"}));
}

TEST_F(PrintCommand, PagesEndAfterTheirLinesOrAtAFormFeed)
{
    TempDir files;
    struct Case {
        const char* text;
        int linesPerPage;
        const char* printed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"1\n2\n3\n4\n5\n", 2, "1\n2\n\f3\n4\n\f5\n"},
             {"1\n2\n3\n4\n", 2, "1\n2\n\f3\n4\n"},  // no empty page at the end
             {"1\n\f2\n3\n4\n", 2, "1\n\f2\n3\n\f4\n"}, // a form feed starts the count again
             {"1\n2\n\f3\n", 2, "1\n2\n\f3\n"},       // the text's own form feed is the page end
             {"1\n2\n3\n", 0, "1\n2\n3\n"},
         }) {
        std::string name = files.write("page.txt", c.text);
        ASSERT_TRUE(printTextFile(name, 1, false, false, c.linesPerPage));
        EXPECT_EQ(bin.read("printed"), c.printed) << c.text;
    }
}

TEST_F(PrintCommand, AskingFirstAndFailuresShown)
{
    TempDir files;
    std::string name = files.write("r.txt", "x\n");

    boxes.push(Answer::Cancel);
    EXPECT_FALSE(printTextFile(name, 1, true, false, 0));
    EXPECT_FALSE(bin.exists("args")); // cancelled: nothing printed
    boxes.push(Answer::Ok);
    EXPECT_TRUE(printTextFile(name, 1, true, false, 0));
    EXPECT_TRUE(bin.exists("args"));
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].buttons, platform::ui::Buttons::OkCancel);

    bin.write("status", "1\n");
    EXPECT_FALSE(printTextFile(name, 1, false, false, 0));
    ASSERT_EQ(boxes.count(), 3u);
    EXPECT_NE(boxes.shown()[2].text.find("ended with status 1"), std::string::npos);

    EXPECT_FALSE(printTextFile(files.file("missing.txt"), 1, false, false, 0));
    ASSERT_EQ(boxes.count(), 4u);
    EXPECT_NE(boxes.shown()[3].text.find("cannot be read"), std::string::npos);

    ::setenv("PATH", files.path().c_str(), 1); // no print command anywhere on it
    EXPECT_FALSE(printTextFile(name, 1, false, false, 0));
    ASSERT_EQ(boxes.count(), 5u);
    EXPECT_NE(boxes.shown()[4].text.find("no print command (lp)"), std::string::npos);
    EXPECT_EQ(boxes.shown()[4].caption, "Chart");
}
