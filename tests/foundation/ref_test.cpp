/*
 * Counts destructor runs to show that an object starts with one reference and is deleted by the
 * Release that brings the count to 0.
 */
#include "foundation/ref.h"

#include <gtest/gtest.h>

namespace {

class Counted : public Ref {
public:
    explicit Counted(int& destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++m_destroyed; }

private:
    // Refers to the test's own counter, which outlives the object and can be read after its
    // deletion.
    int& m_destroyed;
};

} // namespace

TEST(Ref, LastReleaseDeletesThroughTheVirtualDestructor)
{
    int destroyed = 0;
    Ref* once = new Counted(destroyed);
    EXPECT_EQ(once->Release(), 0);
    EXPECT_EQ(destroyed, 1);

    Ref* shared = new Counted(destroyed);
    shared->AddRef();
    EXPECT_EQ(shared->RefCount(), 2);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_EQ(destroyed, 2);
}
