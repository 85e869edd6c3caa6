#include "Runtime/objects/UserList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
ScriptMessageId kUserListTestPing("UserListTestPing", kMessageSendToScripts);
} // namespace

// An owner that records the pings it receives and may unlink itself (or
// another owner's node) while it handles one.
class UserListTestOwner : public Object
{
    VELTO_DECLARE_OBJECT_CLASS(UserListTestOwner, Object)

    UserListTestOwner(MemoryLabel label, ObjectCreationMode)
        : Object(label)
        , m_Node(this)
    {
    }
    static void InitializeClass();

    UserListNode m_Node;
    UserListNode* m_UnlinkOnPing = nullptr;
    UserList* m_ClearOnPing = nullptr;
    static std::vector<UserListTestOwner*> s_Pinged;
};

std::vector<UserListTestOwner*> UserListTestOwner::s_Pinged;

namespace
{
void UserListTestOwnerPinged(Object* receiver, int32_t, MessageData&)
{
    auto* owner = static_cast<UserListTestOwner*>(receiver);
    UserListTestOwner::s_Pinged.push_back(owner);
    if (owner->m_UnlinkOnPing != nullptr)
        owner->m_UnlinkOnPing->Clear();
    if (owner->m_ClearOnPing != nullptr)
        owner->m_ClearOnPing->Clear();
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(UserListTestOwner, "UserListTestOwner", "", 9477, kClassFlagsNone,
                                            &UserListTestOwner::InitializeClass, nullptr, nullptr)

void UserListTestOwner::InitializeClass()
{
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kUserListTestPing, &UserListTestOwnerPinged,
                                         kUserListTestPing.GetParameterClass());
}

namespace
{
const TestClassRegistration s_RegisterUserListTestOwner(&UserListTestOwner::RegisterClass);

// Every entry of the list and its far end point at each other.
void ExpectConsistent(const UserList& list)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        if (const UserListNode* node = list.GetOtherNode(i))
        {
            EXPECT_EQ(node->GetList(), &list);
            EXPECT_EQ(node->GetIndex(), static_cast<int32_t>(i));
            continue;
        }
        const UserList* other = list.GetOtherList(i);
        ASSERT_NE(other, nullptr);
        const auto back = static_cast<size_t>(list.GetBackIndex(i));
        ASSERT_LT(back, other->GetCount());
        EXPECT_EQ(other->GetOtherList(back), &list);
        EXPECT_EQ(other->GetBackIndex(back), static_cast<int32_t>(i));
    }
}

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
    EXPECT_EQ(c.GetIndex(), 0);
    ExpectConsistent(first);
    ExpectConsistent(second);
    c.Clear(); // must remove slot 0, not a stale index
    EXPECT_EQ(first.GetCount(), 1u);
    EXPECT_EQ(b.GetIndex(), 0);
    b.Clear();
    EXPECT_EQ(first.GetCount(), 0u);
    EXPECT_TRUE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(b.GetIndex(), -1);
}

TEST(UserListTest, AListRefusesToBecomeItsOwnPartner)
{
    UserList list;
    ScopedLogCapture log;
    list.AddMutual(list);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"UserList::AddMutual(): a list cannot refer to itself"});
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(UserListTest, ClearingAListWithThreeMutualPartnersLeavesEachConsistent)
{
    UserList partners[3];
    // Each partner holds other links before and after the hub's, so removing
    // the hub's entry moves another mutual entry down.
    UserList before[3];
    UserList after[3];
    UserList hub;
    UserListNode node;
    hub.AddUser(node);
    for (int i = 0; i < 3; ++i)
    {
        partners[i].AddMutual(before[i]);
        hub.AddMutual(partners[i]);
        partners[i].AddMutual(after[i]);
    }
    ExpectConsistent(hub);
    hub.Clear();
    EXPECT_EQ(hub.GetCount(), 0u);
    EXPECT_EQ(hub.GetCapacity(), 0u);
    EXPECT_FALSE(node.IsLinked());
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(partners[i].GetCount(), 2u);
        for (size_t e = 0; e < partners[i].GetCount(); ++e)
            EXPECT_NE(partners[i].GetOtherList(e), &hub);
        ExpectConsistent(partners[i]);
        ExpectConsistent(after[i]);
        // The moved entry's far end still finds it.
        after[i].Clear();
        EXPECT_EQ(partners[i].GetCount(), 1u);
        ExpectConsistent(partners[i]);
        ExpectConsistent(before[i]);
    }
}

// Two links to one partner: the partner's first removal moves its last entry
// and repairs the back index of this list's second entry, which the clearing
// walk must then use.
TEST(UserListTest, ClearingAListWithTwoLinksToOnePartnerRemovesBoth)
{
    UserList list;
    UserList partner;
    UserList other;
    list.AddMutual(partner);
    partner.AddMutual(other);
    list.AddMutual(partner);
    list.Clear();
    ASSERT_EQ(partner.GetCount(), 1u);
    EXPECT_EQ(partner.GetOtherList(0), &other);
    ExpectConsistent(partner);
    ExpectConsistent(other);
}

// Many random links, moves and removals against the invariant.
TEST(UserListTest, BackIndicesHoldThroughMixedOperations)
{
    UserList lists[4];
    UserListNode nodes[6];
    uint32_t state = 12345;
    auto next = [&state](uint32_t range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    for (int step = 0; step < 400; ++step)
    {
        UserList& list = lists[next(4)];
        switch (next(5))
        {
        case 0:
            list.AddUser(nodes[next(6)]);
            break;
        case 1:
        {
            UserList& other = lists[next(4)];
            if (&other != &list)
                list.AddMutual(other);
            break;
        }
        case 2:
            nodes[next(6)].Clear();
            break;
        case 3:
            if (list.GetCount() != 0)
            {
                const auto index = static_cast<int32_t>(next(static_cast<uint32_t>(list.GetCount())));
                // Removing one end of a mutual link also removes the other.
                if (UserList* other = list.GetOtherList(static_cast<size_t>(index)))
                {
                    const int32_t back = list.GetBackIndex(static_cast<size_t>(index));
                    list.RemoveAt(index);
                    other->RemoveAt(back);
                }
                else
                {
                    list.GetOtherNode(static_cast<size_t>(index))->Clear();
                }
            }
            break;
        default:
            if (next(8) == 0)
                list.Clear();
            break;
        }
        for (const UserList& each : lists)
            ExpectConsistent(each);
    }
}

TEST(UserListTest, GrowthDoublesFromOne)
{
    UserList list;
    UserListNode nodes[5];
    std::vector<size_t> capacities;
    for (UserListNode& node : nodes)
    {
        list.AddUser(node);
        capacities.push_back(list.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
}

class UserListMessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        UserListTestOwner::s_Pinged.clear();
        for (auto*& owner : m_Owners)
            owner = static_cast<UserListTestOwner*>(
                Object::Produce(UserListTestOwner::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        for (UserListTestOwner* owner : m_Owners)
            DestroyObject(owner);
    }

    UserListTestOwner* m_Owners[4] = {};
};

// A receiver that unlinks itself moves the last (already visited) entry into
// its place: the walk goes on below it, skipping and repeating no one.
TEST_F(UserListMessageTest, ReceiversThatUnlinkThemselvesAreVisitedOnceEach)
{
    UserList list;
    for (UserListTestOwner* owner : m_Owners)
        list.AddUser(owner->m_Node);
    m_Owners[1]->m_UnlinkOnPing = &m_Owners[1]->m_Node;
    m_Owners[2]->m_UnlinkOnPing = &m_Owners[2]->m_Node;
    list.SendMessage(kUserListTestPing);
    const std::vector<UserListTestOwner*> expected = {m_Owners[3], m_Owners[2], m_Owners[1], m_Owners[0]};
    EXPECT_EQ(UserListTestOwner::s_Pinged, expected);
    EXPECT_EQ(list.GetCount(), 2u);
    ExpectConsistent(list);
}

// A receiver that clears the list ends the walk: it never reads past the
// current count.
TEST_F(UserListMessageTest, AReceiverThatClearsTheListEndsTheWalk)
{
    UserList list;
    for (UserListTestOwner* owner : m_Owners)
        list.AddUser(owner->m_Node);
    UserList partner(m_Owners[0]);
    list.AddMutual(partner); // the last entry: a list end, reached first
    m_Owners[0]->m_ClearOnPing = &list;
    list.SendMessage(kUserListTestPing);
    EXPECT_EQ(UserListTestOwner::s_Pinged, std::vector<UserListTestOwner*>{m_Owners[0]});
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(partner.GetCount(), 0u);
    EXPECT_FALSE(m_Owners[3]->m_Node.IsLinked());
}
} // namespace
