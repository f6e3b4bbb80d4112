#include "foundation/tlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Item : TList<Item>::Node {
    explicit Item(char n) : name(n) { setOwner(this); }
    char name;
};

using List = TList<Item>;

// The owners' names from head to tail, walking the links (marker links show as '|').
std::string names(const List& list)
{
    std::string out;
    for (List::Node* n = list.firstNode(); n; n = n->nextNode()) out += n->owner() ? n->owner()->name : '|';
    return out;
}

} // namespace

TEST(TList, ThreeWordLayoutWithTheEndMarkerInside)
{
    static_assert(sizeof(List) == 3 * sizeof(void*));
    static_assert(sizeof(List::Node) == 3 * sizeof(void*));

    List list;
    void* words[3];
    std::memcpy(words, &list, sizeof words);
    void* const* base = reinterpret_cast<void* const*>(&list);
    EXPECT_EQ(words[0], &base[1]); // head points at the tail word
    EXPECT_EQ(words[1], nullptr);  // tail
    EXPECT_EQ(words[2], &base[0]); // tailPred points at the head word
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.firstNode(), nullptr);
}

TEST(TList, AddAtBothEndsAndWalk)
{
    List list;
    Item a('a'), b('b'), c('c');
    list.addTail(b);
    list.addHead(a);
    list.addTail(c);
    EXPECT_EQ(names(list), "abc");
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(a.nextOwner(), &b);
    EXPECT_EQ(c.nextOwner(), nullptr);
    EXPECT_TRUE(b.isLinked());

    // Adding a member again moves it.
    list.addTail(a);
    EXPECT_EQ(names(list), "bca");
    list.addHead(c);
    EXPECT_EQ(names(list), "cba");
}

TEST(TList, RemovingIsSafeTwiceOrWhenNeverAdded)
{
    List list;
    Item a('a'), b('b'), never('n');
    list.addTail(a);
    list.addTail(b);
    a.remove();
    EXPECT_FALSE(a.isLinked());
    a.remove();
    never.remove();
    EXPECT_EQ(names(list), "b");
    b.remove();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.first(), nullptr);
    list.addHead(a); // an emptied list works as a new one
    EXPECT_EQ(names(list), "a");
}

TEST(TList, InsertAfterTakesTheLinkFromItsOldList)
{
    List first, second;
    Item a('a'), b('b'), x('x'), y('y');
    first.addTail(a);
    first.addTail(b);
    second.addTail(x);
    second.addTail(y);

    x.insertAfter(a);
    EXPECT_EQ(names(first), "axb");
    EXPECT_EQ(names(second), "y");
    y.insertAfter(b); // after the last link
    EXPECT_EQ(names(first), "axby");
    EXPECT_TRUE(second.isEmpty());
    b.insertAfter(a); // within the same list
    EXPECT_EQ(names(first), "abxy");

    Item loose('l');
    x.insertAfter(loose); // not in a list: nothing to insert after
    EXPECT_EQ(names(first), "abxy");
}

TEST(TList, MarkerLinksWithoutOwners)
{
    // Group markers are bare links; members are inserted directly after them.
    List list;
    List::Node marker0, marker1;
    list.addTail(marker0);
    list.addTail(marker1);
    Item a('a'), b('b'), c('c');
    a.insertAfter(marker0);
    b.insertAfter(marker1);
    c.insertAfter(marker1);
    EXPECT_EQ(names(list), "|a|cb");
    EXPECT_EQ(list.first(), nullptr); // the first link is a marker
    EXPECT_EQ(marker0.nextOwner(), &a);
}

TEST(TList, DestroyingTheListOrAMemberLeavesNoDanglingLinks)
{
    Item a('a'), b('b');
    {
        List list;
        list.addTail(a);
        list.addTail(b);
    }
    EXPECT_FALSE(a.isLinked());
    EXPECT_FALSE(b.isLinked());
    a.remove(); // does not touch the dead list

    List list;
    list.addTail(a);
    {
        Item temporary('t');
        list.addTail(temporary);
        list.addTail(b);
        EXPECT_EQ(names(list), "atb");
    }
    EXPECT_EQ(names(list), "ab");
}
