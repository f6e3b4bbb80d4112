// The course reader's allocations follow the bytes it reads: a count in a file that claims
// gigabytes is checked against what the file really holds before anything is allocated.
#include "perffiles.h"

#include "course/_course.h"
#include "platform/ui/messagebox.h"
#include "support/allocations.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace perffiles;

// What one load allocated.
struct Allocations {
    size_t largest = 0;
    size_t total = 0;
};

// Loads the bytes as a course file with every allocation counted and none above the cap.
Allocations countLoad(const std::string& bytes, size_t cap)
{
    _Course course;
    testsupport::AllocationCount count(cap);
    try {
        course.LoadFromMemory("crafted.3dp", bytes);
    } catch (const std::bad_alloc&) {
    }
    EXPECT_FALSE(count.refused()) << "an allocation above " << cap << " bytes was asked for";
    return {count.largest(), count.total()};
}

// Files of 40 bytes whose counts claim about 2 GB: the version word, one section header whose
// length claims nearly 2 GB, a count and 24 bytes of what would be its records.
std::string crafted(const char* tag, int32_t count)
{
    const std::string file = ints({6}) + tag + ints({0x7FFFFFF0, count}) + std::string(24, '\x01');
    EXPECT_EQ(file.size(), 40u);
    return file;
}

struct Crafted {
    const char* what;
    std::string bytes;
};

std::vector<Crafted> craftedFiles()
{
    return {
        {"gearing words", crafted("GEAR", 0x1FFFFFF0)},
        {"calorie words", crafted("CALS", 0x1FFFFFF0)},
        {"text-course rows", crafted("_CRS", 0x0AAAAAA0)},
        {"winds", crafted("Wind", 0x1FFFFFF0)},
        {"samples", ints({6}) + "perf" + ints({0x7FFFFFF0, 2}) + std::string(28, '\x01')},
        {"legs", crafted("R_LG", 0x7FFFFFF0)},
        // The same counts inside sections that are whole: the count still meets the bytes left.
        {"whole gearing section", ints({6}) + section("GEAR", ints({0x1FFFFFF0}) + std::string(24, '\x01'))},
        {"whole text-course section", ints({6}) + section("_CRS", ints({0x0AAAAAA0}) + std::string(24, '\x01'))},
        {"a profile of 2^28 points",
         ints({6}) + section("RLG2", ints({1}) + section("sec2", legRecord(2, 5, 0, 0, 0, 0) + ints({2, 0x10000000}) +
                                                                 floats({0, 0, 0})))},
        {"legacy samples", ints({3, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFF0}) },
    };
}

class CourseReaderMemory : public ::testing::Test {
protected:
    void SetUp() override { boxes.install(); }
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
};

} // namespace

TEST_F(CourseReaderMemory, CraftedCountsAllocateNoMoreThanTheFileCouldHold)
{
    // What reading the smallest good file takes: the default course it makes.
    _Course plain;
    plain.Tidy();
    std::string good;
    ASSERT_TRUE(plain.SaveToMemory("plain.3dc", -1, good));
    const Allocations base = countLoad(good, 1u << 20);
    ASSERT_GT(base.total, 0u);

    for (const Crafted& c : craftedFiles()) {
        SCOPED_TRACE(c.what);
        const Allocations used = countLoad(c.bytes, 1u << 20);
        // Beyond the legs every course gets (the lead-in, a finish), a small multiple of the file.
        EXPECT_LE(used.largest, std::max(base.largest, 16 * c.bytes.size()));
        EXPECT_LE(used.total, 4096 + 64 * c.bytes.size());
    }
}

TEST_F(CourseReaderMemory, CraftedFilesLoadUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any useful limit";
#else
    // The limit: what the test program already maps, and 64 MB more.
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);

    for (const Crafted& c : craftedFiles()) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit as{limit, limit};
            if (setrlimit(RLIMIT_AS, &as) != 0)
                _exit(3);
            try {
                _Course course;
                _exit(course.LoadFromMemory("crafted.3dp", c.bytes) ? 1 : 0);
            } catch (const std::bad_alloc&) {
                _exit(2);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded, 2: out of memory, 3: no limit";
    }
#endif
}

TEST_F(CourseReaderMemory, TheRoadOfAFileIsBoundedByWhatACourseCanHold)
{
    // A thousand legs of 1000 km in 32 KB: each asks for 100,000 division points. The legs of a
    // course reach no farther than 10,000 km, so the reader stops at the eleventh.
    std::string legs = ints({1000});
    for (int i = 0; i < 1000; ++i)
        legs += section("sec ", legRecord(STREIGHT, 1.0e6f, 0.0f, 0.0f, 0, 0.0f));
    const Allocations used = countLoad(ints({6}) + section("R_LG", legs), 1u << 20);
    // Ten such legs: two arrays of 100,000 floats each, and their outlines.
    EXPECT_LE(used.total, 10u * 2 * 100000 * sizeof(float) * 2);
}
