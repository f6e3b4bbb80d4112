// The per-sample values kept beside the samples: in blocks, in order, across block boundaries.

#include "ride/perfpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(SampleColumn, KeepsItsValuesInOrderAcrossBlocksAndCopies)
{
    SampleColumn<uint32_t> column;
    EXPECT_TRUE(column.empty());
    // Two whole blocks and three values of a third.
    const size_t count = 2 * SampleColumn<uint32_t>::kBlock + 3;
    for (size_t i = 0; i < count; ++i) {
        column.push_back(uint32_t(i * 7));
    }
    ASSERT_EQ(column.size(), count);
    EXPECT_EQ(column[SampleColumn<uint32_t>::kBlock - 1], uint32_t((SampleColumn<uint32_t>::kBlock - 1) * 7));
    EXPECT_EQ(column[SampleColumn<uint32_t>::kBlock], uint32_t(SampleColumn<uint32_t>::kBlock * 7));
    EXPECT_EQ(column.back(), uint32_t((count - 1) * 7));

    const std::vector<uint32_t> all = column.toVector();
    ASSERT_EQ(all.size(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(all[i], uint32_t(i * 7)) << i;
    }

    // A copy is its own: the original cleared and refilled leaves it as it was.
    SampleColumn<uint32_t> copy = column;
    column.clear();
    EXPECT_TRUE(column.empty());
    column.push_back(1);
    EXPECT_EQ(column.size(), 1u);
    EXPECT_EQ(copy.size(), count);
    EXPECT_EQ(copy.back(), uint32_t((count - 1) * 7));
    copy = column;
    EXPECT_EQ(copy.toVector(), std::vector<uint32_t>{1});
}
