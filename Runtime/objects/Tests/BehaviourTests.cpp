/*
 * Checks how behaviours enter, leave and run inside the behaviour managers, through a test
 * behaviour that logs its hook calls. The fixture makes one host GameObject per test, attaches
 * behaviours to it, and compares the log of an update pass with an exact expected order.
 * Attaching, enabling or activating leads to AddToManager, which links one node per manager;
 * disabling or deactivating leads to RemoveFromManager. Most pass tests change the registrations
 * from inside a running Update, through m_OnUpdate, and then run a second pass to see the settled
 * state. The log and the managers are reached through global functions, so each test has to leave
 * them without its own behaviours.
 */
#include "Runtime/objects/Behaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// A behaviour in all three managers, with its execution order, that logs its
// hooks ("<name>.Update") and may run an action from its Update.
class TestOrderedBehaviour : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(TestOrderedBehaviour, Behaviour)

    TestOrderedBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
        , m_UpdateNode(this)
        , m_FixedNode(this)
        , m_LateNode(this)
    {
    }

    // Unlinks before the base cleanup, so that no manager list still reaches the object while it
    // is being torn down. This path does not raise m_RemoveCalls, which counts RemoveFromManager
    // alone.
    void CleanupBeforeDestroy() override
    {
        UnlinkAll();
        Behaviour::CleanupBeforeDestroy();
    }

    void Update() override
    {
        // Logged before the action runs, so this entry precedes whatever the action logs, as in a
        // nested pass.
        Record(".Update");
        // An empty std::function throws when called, hence the test. The call stays last because
        // the action may destroy this behaviour, after which no member may be read.
        if (m_OnUpdate)
            m_OnUpdate();
    }
    void FixedUpdate() override { Record(".FixedUpdate"); }
    void LateUpdate() override { Record(".LateUpdate"); }
    // Counts every hook; logs it too unless silent (logging allocates).
    void Record(const char* hook)
    {
        ++m_HookCalls;
        if (!m_Silent)
            TestCallLog().push_back(m_Label + hook);
    }

    std::string m_Label;
    // Read only in AddToManager. A change made while registered has no effect until the behaviour
    // is removed and added again.
    int32_t m_Order = 0;
    int m_AddCalls = 0;
    int m_RemoveCalls = 0;
    // Sum over Update, FixedUpdate and LateUpdate, so one pass of all three managers adds 3.
    int m_HookCalls = 0;
    bool m_Silent = false;
    std::function<void()> m_OnUpdate;
    // One node for each manager, since the behaviour sits in three lists at once. The nodes are
    // members, so they live exactly as long as the behaviour.
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;

protected:
    void AddToManager() override
    {
        // Counts calls rather than list membership, which lets a test detect a second registration
        // that the lists alone would not show.
        ++m_AddCalls;
        GetBehaviourManager()->AddBehaviour(m_UpdateNode, m_Order);
        GetFixedBehaviourManager()->AddBehaviour(m_FixedNode, m_Order);
        GetLateBehaviourManager()->AddBehaviour(m_LateNode, m_Order);
    }
    void RemoveFromManager() override
    {
        ++m_RemoveCalls;
        UnlinkAll();
    }

private:
    // Shared by removal and destruction, so it can meet nodes that are already out of their lists;
    // RemoveFromList has to accept that.
    void UnlinkAll()
    {
        m_UpdateNode.RemoveFromList();
        m_FixedNode.RemoveFromList();
        m_LateNode.RemoveFromList();
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(TestOrderedBehaviour, "TestOrderedBehaviour", "", 9111, kClassFlagsNone)

namespace
{
// Constructed during static initialisation, so RegisterClass is handed over before SetUp first
// prepares the object model.
const TestClassRegistration s_RegisterOrderedBehaviour(&TestOrderedBehaviour::RegisterClass);

class BehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to be ready before the first test object, the host, is created.
        EnsureObjectModelForTests();
        TestCallLog().clear();
        m_Host = NewTestGameObject("host");
    }
    // Takes the behaviours still on the host with it; any left registered would run in the next
    // test's passes.
    void TearDown() override { DestroyTestGameObject(m_Host); }

    // Attaches a new behaviour to the given host, or to m_Host when none is given. Label and order
    // are set first because attaching to an active host registers at once and reads m_Order.
    TestOrderedBehaviour* AddBehaviour(const char* label, int32_t order, GameObject* host = nullptr)
    {
        auto* behaviour = NewTestObject<TestOrderedBehaviour>();
        behaviour->m_Label = label;
        behaviour->m_Order = order;
        (host != nullptr ? host : m_Host)->AddComponentInternal(behaviour);
        return behaviour;
    }
    // Runs the update manager alone and returns a copy of the log, so entries from setup or an
    // earlier pass never appear and a later clear leaves the result intact.
    static std::vector<std::string> RunUpdatePass()
    {
        TestCallLog().clear();
        GetBehaviourManager()->Update();
        return TestCallLog();
    }

    GameObject* m_Host = nullptr;
};

TEST_F(BehaviourTest, RegistersOnlyWhileEnabledAndActive)
{
    m_Host->SetActive(false);
    TestOrderedBehaviour* behaviour = AddBehaviour("b", 0);
    EXPECT_FALSE(behaviour->IsAddedToManager());

    // Toggling under an inactive host changes the enabled flag but must not reach AddToManager.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(behaviour->m_AddCalls, 0);

    m_Host->SetActive(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ(RunUpdatePass(), std::vector<std::string>{"b.Update"});

    // Setting the current value again changes nothing.
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->m_AddCalls, 1);
    EXPECT_EQ(behaviour->m_RemoveCalls, 0);

    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    EXPECT_EQ(behaviour->m_RemoveCalls, 1);
    EXPECT_TRUE(RunUpdatePass().empty());

    behaviour->SetEnabled(true);
    m_Host->SetActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // One removal came from SetEnabled(false) and the second from deactivating the host; the
    // repeated disable added none.
    EXPECT_EQ(behaviour->m_RemoveCalls, 2);
    EXPECT_TRUE(RunUpdatePass().empty());
}

// A stored enabled byte of 2 is enabled, and a second update of the state does
// not register the behaviour twice.
TEST_F(BehaviourTest, AStoredEnabledByteOtherThanOneRegistersOnce)
{
    TestOrderedBehaviour* source = NewTestObject<TestOrderedBehaviour>();
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Behaviour::TransferFields(t); });
    DestroyObject(source);
    // Guards the index below: size() is unsigned, so with fewer than 4 bytes the subtraction would
    // wrap round.
    ASSERT_GE(bytes.size(), 4u);
    bytes[bytes.size() - 4] = 2; // the enabled byte, before the alignment
    TestOrderedBehaviour* behaviour = NewTestObject<TestOrderedBehaviour>();
    ASSERT_TRUE(
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { behaviour->Behaviour::TransferFields(t); }));
    m_Host->AddComponentInternal(behaviour);
    ASSERT_TRUE(behaviour->IsAddedToManager());
    // The behaviour is already registered, so the count must stay at 1 even though the stored byte
    // is 2 and not 1.
    behaviour->UpdateEnabledState(true);
    EXPECT_EQ(behaviour->m_AddCalls, 1);
    behaviour->UpdateEnabledState(false);
    EXPECT_EQ(behaviour->m_RemoveCalls, 1);
    EXPECT_FALSE(behaviour->IsAddedToManager());
}

TEST_F(BehaviourTest, BucketsRunInExecutionOrderAndKeepRegistrationOrderWithin)
{
    // Added out of order on purpose: 50, 0, -100, 0 must run as -100, 0, 0, 50, with zeroA ahead
    // of zeroB because it registered first.
    AddBehaviour("fifty", 50);
    AddBehaviour("zeroA", 0);
    AddBehaviour("minusHundred", -100);
    AddBehaviour("zeroB", 0);

    const std::vector<std::string> expected{"minusHundred.Update", "zeroA.Update", "zeroB.Update", "fifty.Update"};
    EXPECT_EQ(RunUpdatePass(), expected);
    EXPECT_EQ(RunUpdatePass(), expected);

    TestCallLog().clear();
    GetFixedBehaviourManager()->Update();
    GetLateBehaviourManager()->Update();
    EXPECT_EQ(TestCallLog(),
              (std::vector<std::string>{"minusHundred.FixedUpdate", "zeroA.FixedUpdate", "zeroB.FixedUpdate",
                                        "fifty.FixedUpdate", "minusHundred.LateUpdate", "zeroA.LateUpdate",
                                        "zeroB.LateUpdate", "fifty.LateUpdate"}));
}

TEST_F(BehaviourTest, DisablingTheNextBehaviourDuringAPassSkipsIt)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    TestOrderedBehaviour* second = AddBehaviour("second", 0);
    AddBehaviour("third", 0);
    // The hook runs before second has had its turn in the same bucket. The third behaviour shows
    // that the walk carries on past the gap.
    first->m_OnUpdate = [second] { second->SetEnabled(false); };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "third.Update"}));
    first->m_OnUpdate = nullptr;
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "third.Update"}));
}

TEST_F(BehaviourTest, BehaviourEnabledDuringAPassStartsNextPassAfterItsBucket)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    AddBehaviour("second", 0);
    TestOrderedBehaviour* late = AddBehaviour("late", 0);
    // Registered and then removed, so that the hook below adds it back while its own bucket is
    // being walked.
    late->SetEnabled(false);
    first->m_OnUpdate = [late] { late->SetEnabled(true); };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update"}));
    first->m_OnUpdate = nullptr;
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update", "late.Update"}));
}

TEST_F(BehaviourTest, BehaviourThatReRegistersItselfRunsOnceAndMovesToTheEnd)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    AddBehaviour("second", 0);
    first->m_OnUpdate = [first]
    {
        // Leaving and rejoining in its own hook puts first behind second. The running pass must
        // not reach it again there, and the next pass shows the new order.
        first->SetEnabled(false);
        first->SetEnabled(true);
    };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update"}));
    first->m_OnUpdate = nullptr;
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"second.Update", "first.Update"}));
}

TEST_F(BehaviourTest, BehaviourDestroyedByAnEarlierHookIsNotCalled)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    TestOrderedBehaviour* second = AddBehaviour("second", 0);
    AddBehaviour("third", 0);
    first->m_OnUpdate = [this, second]
    {
        // Detached before it is destroyed, so the host keeps no pointer to it when TearDown
        // destroys the host.
        m_Host->RemoveComponentAtIndex(static_cast<size_t>(m_Host->GetComponentIndex(second)));
        DestroyObject(second);
    };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "third.Update"}));
    // The action captured second, which no longer exists, so it must not run again.
    first->m_OnUpdate = nullptr;
}

TEST_F(BehaviourTest, BehaviourThatDisablesItselfIsCalledOnceAndTheRestStillRun)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    TestOrderedBehaviour* second = AddBehaviour("second", 0);
    AddBehaviour("third", 0);
    second->m_OnUpdate = [second] { second->SetEnabled(false); };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update", "third.Update"}));
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "third.Update"}));
    // Its slot is reused cleanly: re-enabled, it joins the end of the bucket.
    second->m_OnUpdate = nullptr;
    second->SetEnabled(true);
    first->SetEnabled(false);
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"third.Update", "second.Update"}));
}

TEST_F(BehaviourTest, ManyBehavioursAddedToTheBucketBeingRunWaitForTheNextPass)
{
    // Enough joiners to make the bucket's arrays grow while it is being walked.
    constexpr int kJoiners = 100;
    TestOrderedBehaviour* first = AddBehaviour("first", 5);
    AddBehaviour("second", 5);
    std::vector<TestOrderedBehaviour*> joiners;
    first->m_OnUpdate = [this, &joiners]
    {
        for (int i = 0; i < kJoiners; ++i)
            joiners.push_back(AddBehaviour("joiner", 5));
        // Silent joiners keep 100 entries out of the expected logs; m_HookCalls still shows
        // whether each one ran.
        for (TestOrderedBehaviour* joiner : joiners)
            joiner->m_Silent = true;
    };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update"}));
    first->m_OnUpdate = nullptr;
    ASSERT_EQ(joiners.size(), static_cast<size_t>(kJoiners));
    for (TestOrderedBehaviour* joiner : joiners)
        EXPECT_EQ(joiner->m_HookCalls, 0);

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update"}));
    for (TestOrderedBehaviour* joiner : joiners)
        EXPECT_EQ(joiner->m_HookCalls, 1);
    // Joiners run after the bucket's earlier behaviours.
    joiners.front()->m_Silent = false;
    // Only the front joiner logs again, so a single entry stands for the whole group, though all
    // 100 are called.
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "second.Update", "joiner.Update"}));
}

TEST_F(BehaviourTest, BehaviourThatDestroysItsOwnGameObjectEndsCleanly)
{
    // A separate host, because TearDown destroys m_Host itself. Its behaviours cover three cases:
    // the one running, one later in the same bucket and one in a later bucket.
    GameObject* doomed = NewTestGameObject("doomed");
    AddBehaviour("before", 0);
    TestOrderedBehaviour* killer = AddBehaviour("killer", 0, doomed);
    AddBehaviour("sibling", 0, doomed);
    AddBehaviour("after", 0);
    AddBehaviour("laterBucket", 10, doomed);
    killer->m_OnUpdate = [doomed] { DestroyTestGameObject(doomed); };

    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"before.Update", "killer.Update", "after.Update"}));
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"before.Update", "after.Update"}));
}

TEST_F(BehaviourTest, HookThatRunsTheManagerAgainLeavesTheOuterPassSound)
{
    TestOrderedBehaviour* first = AddBehaviour("first", 0);
    TestOrderedBehaviour* second = AddBehaviour("second", 0);
    AddBehaviour("third", 0);
    bool nested = false;
    first->m_OnUpdate = [&nested, second]
    {
        if (nested)
            return;
        // Set before the inner pass, which may call this same hook again; without the flag the
        // hook would recurse without end.
        nested = true;
        second->SetEnabled(false);
        GetBehaviourManager()->Update();
        // Enabled again while the outer pass is still walking the bucket, so second waits for the
        // next pass and then runs last.
        second->SetEnabled(true);
    };

    // Whatever the nested pass calls, the outer one skips the behaviour taken
    // out before its turn and calls no stale slot.
    const std::vector<std::string> log = RunUpdatePass();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "first.Update");
    EXPECT_EQ(std::count(log.begin(), log.end(), "second.Update"), 0);
    EXPECT_EQ(log.back(), "third.Update");

    first->m_OnUpdate = nullptr;
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"first.Update", "third.Update", "second.Update"}));
}

TEST_F(BehaviourTest, TogglingOftenBetweenPassesKeepsOneRegistration)
{
    TestOrderedBehaviour* toggled = AddBehaviour("toggled", 0);
    AddBehaviour("other", 0);
    // No pass runs between the toggles, so a registration left over from any of the 1000 rounds
    // would show up as an extra entry.
    for (int i = 0; i < 1000; ++i)
    {
        toggled->SetEnabled(false);
        toggled->SetEnabled(true);
    }
    EXPECT_EQ(RunUpdatePass(), (std::vector<std::string>{"other.Update", "toggled.Update"}));
}

TEST_F(BehaviourTest, WarmUpdatePassAllocatesNothing)
{
    // The counter must see allocations at all, or a zero below would prove nothing.
    const uint64_t probe = AllocationCallsOnThisThread();
    VELTO_FREE(kMemDefault, VELTO_MALLOC(kMemDefault, 16));
    // A call, not a new-expression, which the optimiser may drop with its delete.
    ::operator delete(::operator new(sizeof(int)));
    // Two calls are expected: one from VELTO_MALLOC and one from operator new. The matching frees
    // do not count.
    ASSERT_EQ(AllocationCallsOnThisThread() - probe, 2u);

    std::vector<TestOrderedBehaviour*> behaviours;
    // The orders cycle through -10, 0 and 10, giving three buckets. The toggled behaviour uses 0,
    // so its bucket already exists when it rejoins.
    for (int i = 0; i < 8; ++i)
        behaviours.push_back(AddBehaviour("b", (i % 3) * 10 - 10));
    TestOrderedBehaviour* toggled = AddBehaviour("toggled", 0);
    behaviours.push_back(toggled);
    // Logging builds strings and grows the log vector, which would show up in the measured count.
    for (TestOrderedBehaviour* behaviour : behaviours)
        behaviour->m_Silent = true;
    GetBehaviourManager()->Update(); // integrates the pending lists
    toggled->SetEnabled(false);
    toggled->SetEnabled(true); // back in a pending list of an existing bucket

    const uint64_t before = AllocationCallsOnThisThread();
    GetBehaviourManager()->Update();
    GetFixedBehaviourManager()->Update();
    GetLateBehaviourManager()->Update();
    EXPECT_EQ(AllocationCallsOnThisThread() - before, 0u);
    // One call from the warming pass plus one from each of the three measured passes, which shows
    // the toggled behaviour really ran.
    EXPECT_EQ(toggled->m_HookCalls, 1 + 3);
}

TEST(BehaviourManagerTest, EmptyManagerDoesNothingAndADyingManagerDetachesItsNodes)
{
    BehaviourManager empty;
    empty.Update();
    EXPECT_EQ(empty.GetBucketCount(), 0u);

    // Nodes left behind must not point at the freed list heads.
    BehaviourListNode node;
    // Allocated on the heap so that it can be deleted while the node is still alive, the reverse
    // of the usual order of destruction.
    auto* dying = new BehaviourManager();
    dying->AddBehaviour(node, 3);
    EXPECT_TRUE(node.IsInList());
    delete dying;
    EXPECT_FALSE(node.IsInList());
}
} // namespace
