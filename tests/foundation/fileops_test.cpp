// Deleting folders, hiding files and the line rewriters.

#include "foundation/fileops.h"

#include "platform/sys/files.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using testsupport::TempDir;
namespace sys = platform::sys;

namespace {

// Installs a home folder for the test's lifetime.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home)
    {
        const char* old = std::getenv("HOME");
        m_had = old != nullptr;
        if (old) m_old = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (m_had) ::setenv("HOME", m_old.c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(DeleteFolder, AnswersDoneNotAFolderOrFailure)
{
    TempDir dir;
    dir.write("outside/keep.txt", "kept");
    dir.write("Tree/a.txt", "a");
    dir.write("Tree/sub/b.txt", "b");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("Tree/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("folder-link").c_str()), 0);
    dir.write("file.txt", "f");

    EXPECT_EQ(deleteFolder("tree"), 0);
    EXPECT_FALSE(dir.exists("Tree"));
    EXPECT_EQ(dir.read("outside/keep.txt"), "kept"); // the link inside went, not its target

    EXPECT_EQ(deleteFolder("missing"), 1);
    EXPECT_EQ(deleteFolder("file.txt"), 1);
    EXPECT_EQ(deleteFolder("folder-link"), 1); // a link to a folder is not the folder
    EXPECT_EQ(deleteFolder("folder-link/"), 1);
    EXPECT_EQ(dir.read("outside/keep.txt"), "kept");
    EXPECT_TRUE(dir.exists("file.txt"));
}

TEST(DeleteFolder, RefusesTheHomeFolderAndWhatHoldsIt)
{
    TempDir dir;
    dir.write("users/me/notes.txt", "mine");
    dir.write("users/other/x.txt", "x");
    ScopedHome home(dir.file("users/me"));

    EXPECT_EQ(deleteFolder(dir.file("users/me")), 2);
    EXPECT_EQ(deleteFolder(dir.file("users/other/../me/.")), 2); // the same folder spelled otherwise
    EXPECT_EQ(deleteFolder(dir.file("users")), 2);
    EXPECT_EQ(deleteFolder(dir.path()), 2);
    EXPECT_EQ(dir.read("users/me/notes.txt"), "mine");
    EXPECT_EQ(deleteFolder(dir.file("users/other")), 0); // a sibling is fair game
}

TEST(DeleteFolderDeathTest, RefusesTheRoot)
{
    // Run where nothing of the machine could be deleted even if the refusal failed: a child that
    // has given up root.
    EXPECT_EXIT(
        {
            if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(99);
            std::_Exit(deleteFolder("/"));
        },
        ::testing::ExitedWithCode(2), "");
}

TEST(HideFile, ListsTheNameInTheFoldersHiddenFile)
{
    TempDir dir;
    dir.write("sub/a.txt", "a");
    dir.write("sub/b.txt", "b");

    EXPECT_TRUE(hideFile("SUB\\A.TXT")); // spelled as the program's files spell paths
    EXPECT_TRUE(hideFile("sub/b.txt"));
    EXPECT_TRUE(hideFile("sub/a.txt")); // twice: listed once
    EXPECT_EQ(dir.read("sub/.hidden"), "a.txt\nb.txt\n");
    EXPECT_EQ(dir.read("sub/a.txt"), "a"); // the file keeps its name and place
    EXPECT_FALSE(hideFile("sub/missing.txt"));

    EXPECT_TRUE(unhideFile("sub/a.txt"));
    EXPECT_EQ(dir.read("sub/.hidden"), "b.txt\n");
    EXPECT_TRUE(unhideFile("sub/a.txt")); // not listed: nothing to do
    EXPECT_TRUE(unhideFile("sub/b.txt"));
    EXPECT_FALSE(dir.exists("sub/.hidden")); // the last name gone, the list goes too
}

TEST(HideFile, KeepsOtherEntriesOfAnExistingList)
{
    TempDir dir;
    dir.write(".hidden", "from-the-user\r\n\nother\n");
    dir.write("mine.txt", "m");
    EXPECT_TRUE(hideFile("mine.txt"));
    EXPECT_EQ(dir.read(".hidden"), "from-the-user\nother\nmine.txt\n");
    EXPECT_TRUE(unhideFile("mine.txt"));
    EXPECT_EQ(dir.read(".hidden"), "from-the-user\nother\n");
}

TEST(LineRewriters, RewriteInPlace)
{
    struct Case {
        const char* name;
        bool (*rewrite)(std::string_view);
        const char* before;
        const char* after;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"toCrLf", toCrLf, "one\ntwo\r\n\nlast", "one\r\ntwo\r\n\r\nlast\r\n"},
             {"toCrLf", toCrLf, "", ""},
             {"toCrLf", toCrLf, "a\rb\n", "a\rb\r\n"}, // a lone CR is not a line end
             {"toCrLf", toCrLf, "cut\r", "cut\r\n"},      // a line end cut short is completed
             {"reverseLines", reverseLines, "1\n2\r\n3", "3\n2\n1\n"},
             {"reverseLines", reverseLines, "only\n", "only\n"},
             {"reverseLines", reverseLines, "a\n\nb\n", "b\n\na\n"},
             {"dropEmptyLines", dropEmptyLines, "\na\n\r\n\nb \n\n", "a\nb \n"},
             {"dropEmptyLines", dropEmptyLines, "\n\n", ""},
         }) {
        TempDir dir;
        dir.write("text.txt", c.before);
        ASSERT_TRUE(c.rewrite("Text.TXT")) << c.name << " of " << c.before;
        EXPECT_EQ(dir.read("text.txt"), c.after) << c.name << " of " << c.before;
        EXPECT_EQ(sys::listFiles(dir.path(), "*"), std::vector<std::string>{"text.txt"}) << c.name;
    }
}

TEST(LineRewriters, FailuresLeaveTheFileAndNoTemporary)
{
    TempDir dir;
    std::string text;
    for (int n = 0; n < 2000; ++n) text += "line " + std::to_string(n) + "\n\n";
    dir.write("big.txt", text);
    for (auto rewrite : {toCrLf, reverseLines, dropEmptyLines}) {
        {
            testsupport::FileSizeLimit full(1024);
            EXPECT_FALSE(rewrite("big.txt"));
        }
        EXPECT_EQ(dir.read("big.txt"), text);
        EXPECT_EQ(sys::listFiles(dir.path(), "*"), std::vector<std::string>{"big.txt"});
        EXPECT_FALSE(rewrite("missing.txt"));
    }
    EXPECT_EQ(sys::listFiles(dir.path(), "*"), std::vector<std::string>{"big.txt"});
}
