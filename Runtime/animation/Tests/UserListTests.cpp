#include "Runtime/animation/UserList.h"

#include <gtest/gtest.h>

namespace
{
TEST(UserListTest, LinkingALinkedNodeMovesItAndRepairsTheOldList)
{
    UserList first;
    UserList second;
    UserListNode a;
    UserListNode b;
    UserListNode c;
    first.AddUser(a);
    first.AddUser(b);
    first.AddUser(c);
    second.AddUser(a); // c moves into a's old slot 0
    EXPECT_EQ(first.GetCount(), 2u);
    EXPECT_EQ(second.GetCount(), 1u);
    c.Clear(); // must remove slot 0, not a stale index
    EXPECT_EQ(first.GetCount(), 1u);
    b.Clear();
    EXPECT_EQ(first.GetCount(), 0u);
    EXPECT_TRUE(a.IsLinked());
}

TEST(UserListTest, ClearingAMutualListUnlinksEveryPartner)
{
    UserList hub;
    UserList partners[3];
    for (UserList& partner : partners)
        hub.AddMutual(partner);
    UserList extra;
    partners[0].AddMutual(extra);
    hub.Clear();
    EXPECT_EQ(hub.GetCount(), 0u);
    EXPECT_EQ(partners[0].GetCount(), 1u);
    EXPECT_EQ(partners[1].GetCount(), 0u);
    EXPECT_EQ(partners[2].GetCount(), 0u);
    // The back index of the entry that moved down is still right.
    extra.Clear();
    EXPECT_EQ(partners[0].GetCount(), 0u);
}
} // namespace
