/*
 * Checks how transform changes are recorded as bits per system on each tree slot, and how a system
 * later collects its own. Registering gives a system one bit; marking a subtree sets the bits of
 * the systems that follow both the kind of change and the slot; queueing then lists the tree if a
 * system other than the transform code has something to collect. A gather walks the queued trees,
 * hands over the changed slots in batches, clears that system's bits and drops trees nobody else
 * waits for. The order is therefore copy the kind masks, mark, queue, gather. The last test runs
 * the same path through real transforms.
 */
#include "Runtime/transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Tests/DispatchTestTrees.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
using Ref = std::pair<const TransformTree*, int32_t>;

// What a gather handed over, collected from any job thread.
struct GatherLog
{
    // Batches may arrive from several job threads at once, so the lists below are appended to
    // under this lock.
    std::mutex mutex;
    std::vector<uint32_t> batchSizes;
    std::vector<uint32_t> jobIndices;
    std::vector<Ref> refs;
    // The number of refs already logged when completion ran. If it equals the final count, no
    // batch came after completion.
    size_t refsAtCompletion = 0;
    int completions = 0;

    static void Batch(void* userData, uint32_t jobIndex, const TransformTreeRef* items, uint32_t count)
    {
        auto& log = *static_cast<GatherLog*>(userData);
        std::lock_guard<std::mutex> lock(log.mutex);
        log.batchSizes.push_back(count);
        log.jobIndices.push_back(jobIndex);
        // The refs are copied out as tree and slot pairs, so the log does not depend on the items
        // array after the call.
        for (uint32_t i = 0; i < count; ++i)
            log.refs.emplace_back(items[i].m_Tree, items[i].m_Index);
    }
    static void Complete(void* userData)
    {
        auto& log = *static_cast<GatherLog*>(userData);
        log.refsAtCompletion = log.refs.size();
        ++log.completions;
    }
    // Order does not matter in a set, which suits gathers spread over several jobs. It also hides
    // duplicates, so tests compare refs.size() as well.
    std::set<Ref> RefSet() const { return std::set<Ref>(refs.begin(), refs.end()); }
};

// The tests read the log without locking as soon as this returns, so they rely on the gather
// having finished all its batches by then.
void Gather(TransformChangeDispatch& dispatch, int32_t system, GatherLog& log)
{
    dispatch.GatherChanged(system, &GatherLog::Batch, &log, &GatherLog::Complete);
}

TEST(TransformChangeDispatchTest, RegistrationTakesTheLowestIndexAndBuildsTheKindMasks)
{
    TransformChangeDispatch dispatch;
    EXPECT_EQ(dispatch.TransformSystemMask(), 1u); // its own system is index 0, kinds 0-2

    EXPECT_EQ(dispatch.RegisterSystem(kTransformChangeKindPosition), 1);
    EXPECT_EQ(dispatch.RegisterSystem(kTransformChangeKindRotation | kTransformChangeKindScale), 2);
    EXPECT_EQ(dispatch.RegisterSystem(kTransformChangeKind3), 3);
    // A system that follows no kind still uses up an index, but its bit (16) appears in none of
    // the masks below.
    EXPECT_EQ(dispatch.RegisterSystem(0), 4);

    struct Case
    {
        uint32_t kinds;
        uint32_t mask;
    };
    // A mask is the union over the given kinds. Kinds 3 is position and rotation: 0b0011 | 0b0101
    // = 0b0111. Kind 8 lacks bit 0, because the dispatch's own system does not follow it.
    const Case cases[] = {
        {0, 0},      {1, 0b0011}, {2, 0b0101},  {4, 0b0101},
        {8, 0b1000}, {3, 0b0111}, {15, 0b1111}, {16, 0}, // bits above 3 name no kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch.GetKindMask(c.kinds), c.mask) << "kinds " << c.kinds;
}

TEST(TransformChangeDispatchTest, ThirtyThirdRegistrationIsRefusedWithItsMessage)
{
    TransformChangeDispatch dispatch;
    // Index 0 is already taken by the dispatch's own system, so 31 registrations (1 to 31) fill
    // the table.
    for (int32_t expected = 1; expected < 32; ++expected)
        ASSERT_EQ(dispatch.RegisterSystem(kTransformChangeKindPosition), expected);

    ScopedLogCapture capture;
    EXPECT_EQ(dispatch.RegisterSystem(kTransformChangeKindPosition), -1);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"Only up to 32 systems are supported in TransformChangeDispatch"});
    // The refused system changed no mask.
    EXPECT_EQ(dispatch.GetKindMask(kTransformChangeKindRotation), 1u);
}

TEST(TransformChangeDispatchTest, SystemIndicesOutsideTheTableAreReportedAndChangeNothing)
{
    // The two values sit just outside the valid range 0 to 31. Neither can be used as a shift
    // count for a 32-bit mask, so the index has to be rejected before a bit is formed from it.
    TransformChangeDispatch dispatch;
    TestTreePtr tree = MakeFlatTestTree(2, dispatch.TransformSystemMask());
    const uint32_t interest = tree->m_InterestMasks[1];
    for (const int32_t system : {-1, TransformChangeDispatch::kMaxSystems})
    {
        SCOPED_TRACE(system);
        ScopedLogCapture log;
        dispatch.SetSystemInterested(*tree, 1, system, true);
        EXPECT_FALSE(dispatch.IsSystemInterested(*tree, 1, system));
        GatherLog gathered;
        Gather(dispatch, system, gathered);
        // Completion runs even for a refused gather, so a caller that waits for it is not left
        // hanging.
        EXPECT_EQ(gathered.completions, 1);
        EXPECT_TRUE(gathered.refs.empty());
        EXPECT_EQ(tree->m_InterestMasks[1], interest);
        const std::string range = "(): system " + std::to_string(system) + " out of range (32 systems)";
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"TransformChangeDispatch::SetSystemInterested" + range,
                                                          "TransformChangeDispatch::IsSystemInterested" + range,
                                                          "TransformChangeDispatch::GatherChanged" + range}));
    }
}

TEST(TransformChangeDispatchTest, InterestOffDropsThePendingChangeAndInterestRefreshesTheTreeMasks)
{
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem(kTransformChangeKindPosition);
    const int32_t b = dispatch.RegisterSystem(kTransformChangeKindScale);
    TestTreePtr tree = MakeFlatTestTree(2, dispatch.TransformSystemMask());
    // With the tree's kind masks emptied, the values expected below can only come from
    // SetSystemInterested refreshing them.
    for (uint32_t& mask : tree->m_KindMasks)
        mask = 0;

    dispatch.SetSystemInterested(*tree, 1, a, true);
    dispatch.SetSystemInterested(*tree, 1, b, true);
    // Bit 0 is the own system, bit 1 is a and bit 2 is b. Position is followed by the own system
    // and a, rotation by the own system alone, scale by the own system and b.
    EXPECT_EQ(tree->m_KindMasks[0], 0b011u);
    EXPECT_EQ(tree->m_KindMasks[1], 0b001u);
    EXPECT_EQ(tree->m_KindMasks[2], 0b101u);
    EXPECT_TRUE(dispatch.IsSystemInterested(*tree, 1, a));
    // Interest is kept per slot: following slot 1 says nothing about its parent.
    EXPECT_FALSE(dispatch.IsSystemInterested(*tree, 0, a));

    TransformChangeDispatch::MarkSubtreeChanged(*tree, 0, kTransformChangeKindsAll);
    EXPECT_EQ(tree->m_ChangedMasks[1], 0b111u);

    dispatch.SetSystemInterested(*tree, 1, a, false);
    EXPECT_FALSE(dispatch.IsSystemInterested(*tree, 1, a));
    // 0b111 without a's bit 0b010 leaves 0b101. Had the bit stayed, a could still be handed a
    // change it no longer follows.
    EXPECT_EQ(tree->m_ChangedMasks[1], 0b101u); // a's change dropped, b's and the own one kept
    EXPECT_EQ(tree->m_InterestMasks[1], 0b101u);
}

TEST(TransformChangeDispatchTest, MarkingReachesTheInterestedSystemsOfTheKindsOnTheSubtreeOnly)
{
    TransformChangeDispatch dispatch;
    const uint32_t own = dispatch.TransformSystemMask();
    const uint32_t a = 1u << dispatch.RegisterSystem(kTransformChangeKindPosition);
    const uint32_t b = 1u << dispatch.RegisterSystem(kTransformChangeKindRotation);
    const uint32_t c = 1u << dispatch.RegisterSystem(kTransformChangeKindScale);
    const uint32_t d = 1u << dispatch.RegisterSystem(kTransformChangeKind3);
    const uint32_t all = own | a | b | c | d;

    struct Case
    {
        uint32_t kinds;
        uint32_t marked;
    };
    // The own system follows the first three kinds, so its bit is in each of those rows. Kind 3
    // gives 0 although d is registered for it and follows the slots.
    const Case cases[] = {
        {kTransformChangeKindPosition, own | a},
        {kTransformChangeKindRotation, own | b},
        {kTransformChangeKindScale, own | c},
        {kTransformChangeKindPosition | kTransformChangeKindRotation, own | a | b},
        {kTransformChangeKindsAll, own | a | b | c},
        {kTransformChangeKind3, 0}, // never marked by the transform code
    };
    for (const Case& k : cases)
    {
        // Chain 0, 5, 2, 7 with 5 -> 2 under the root: the subtree of 5 is {5, 2}
        // although slot 7 lies between them by number.
        TestTreePtr tree = MakeTestTree(8, {{0, -1}, {5, 0}, {2, 5}, {7, 0}}, 0);
        // MarkSubtreeChanged is static and sees no dispatch, so it works from the tree's copy of
        // the masks. The copy has to be made after the last registration and before marking.
        dispatch.CopyKindMasksTo(*tree);
        for (int32_t slot : {0, 5, 2, 7})
            tree->m_InterestMasks[slot] = all;
        // For a position change, slot 5 gets own and a while slot 2 gets own alone: the kind
        // selects the systems, then each slot's interest narrows them.
        tree->m_InterestMasks[2] = all & ~a; // a does not follow slot 2

        TransformChangeDispatch::MarkSubtreeChanged(*tree, 5, k.kinds);
        EXPECT_EQ(tree->m_ChangedMasks[5], k.marked) << "kinds " << k.kinds;
        EXPECT_EQ(tree->m_ChangedMasks[2], k.marked & ~a) << "kinds " << k.kinds;
        EXPECT_EQ(tree->m_ChangedMasks[0], 0u) << "kinds " << k.kinds;
        EXPECT_EQ(tree->m_ChangedMasks[7], 0u) << "kinds " << k.kinds;
        EXPECT_EQ(tree->m_ChangedMasks[3], ~0u) << "free slots are not touched";
        // The combined mask gathers the bits set on any slot, so a's bit is in it although slot 2
        // did not take it.
        EXPECT_EQ(tree->m_CombinedChanged, k.marked) << "kinds " << k.kinds;
    }
}

TEST(TransformChangeDispatchTest, QueueHoldsTreesWithChangesForOtherSystemsOnceAndRemovalFillsTheGap)
{
    TransformChangeDispatch dispatch;
    const uint32_t own = dispatch.TransformSystemMask();
    const uint32_t a = 1u << dispatch.RegisterSystem(kTransformChangeKindPosition);
    // This tree is marked like the others, but only the own system follows it. Its combined mask
    // is then just the own bit, which is no reason to queue it.
    TestTreePtr ownOnly = MakeFlatTestTree(3, own);
    TestTreePtr first = MakeFlatTestTree(3, own | a);
    TestTreePtr second = MakeFlatTestTree(3, own | a);
    TestTreePtr third = MakeFlatTestTree(3, own | a);
    for (TransformTree* tree : {ownOnly.get(), first.get(), second.get(), third.get()})
    {
        dispatch.CopyKindMasksTo(*tree);
        TransformChangeDispatch::MarkSubtreeChanged(*tree, 0, kTransformChangeKindsAll);
        dispatch.QueueTree(*tree);
    }
    // Queueing a tree twice must not add a second entry; the size stays 3 and its index 0.
    dispatch.QueueTree(*first);

    EXPECT_EQ(ownOnly->m_CombinedChanged, own);
    EXPECT_EQ(ownOnly->m_QueueIndex, -1);
    ASSERT_EQ(dispatch.GetQueueSize(), 3u);
    EXPECT_EQ(first->m_QueueIndex, 0);
    EXPECT_EQ(second->m_QueueIndex, 1);
    EXPECT_EQ(third->m_QueueIndex, 2);

    // The last tree moves into the gap, so the queue goes from first, second, third to third,
    // second. The moved tree's stored index must follow, or its own removal would hit the wrong
    // entry.
    dispatch.RemoveTreeFromQueue(*first);
    EXPECT_EQ(first->m_QueueIndex, -1);
    ASSERT_EQ(dispatch.GetQueueSize(), 2u);
    EXPECT_EQ(dispatch.GetQueuedTree(0), third.get());
    EXPECT_EQ(third->m_QueueIndex, 0);
    EXPECT_EQ(dispatch.GetQueuedTree(1), second.get());

    dispatch.RemoveTreeFromQueue(*first);  // no longer queued: nothing
    dispatch.RemoveTreeFromQueue(*second); // the last one
    ASSERT_EQ(dispatch.GetQueueSize(), 1u);
    EXPECT_EQ(dispatch.GetQueuedTree(0), third.get());
}

// Gathers run with no job system, and on queues of one and of three workers
// (several ranges, so the queue compaction moves trees between them).
class TransformChangeGatherTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        if (GetParam() >= 0)
        {
            // A parameter below zero means no queue is created, so the gather has to manage
            // without workers.
            ASSERT_TRUE(CreateJobSystemQueue(GetParam()));
        }
        m_Own = m_Dispatch.TransformSystemMask();
        m_A = m_Dispatch.RegisterSystem(kTransformChangeKindPosition);
        // Both systems follow position, so one position change can be pending for both and
        // gathering for one must leave the other's bit alone.
        m_B = m_Dispatch.RegisterSystem(kTransformChangeKindPosition);
    }
    void TearDown() override
    {
        if (GetParam() >= 0)
            DestroyJobSystemQueue();
    }
    void MarkAndQueue(TransformTree& tree)
    {
        // The order matters: marking reads the copied masks, and queueing decides by the combined
        // mask that marking has set.
        m_Dispatch.CopyKindMasksTo(tree);
        TransformChangeDispatch::MarkSubtreeChanged(tree, 0, kTransformChangeKindPosition);
        m_Dispatch.QueueTree(tree);
    }

    TransformChangeDispatch m_Dispatch;
    uint32_t m_Own = 0;
    int32_t m_A = -1;
    int32_t m_B = -1;
};

TEST_P(TransformChangeGatherTest, SeventyChangesOfOneTreeComeInBatchesOf32_32_6InChainOrder)
{
    // 70 slots split into 32 + 32 + 6. This is the only queued tree, so the chain order can be
    // expected whatever the number of workers.
    TestTreePtr tree = MakeFlatTestTree(70, m_Own | (1u << m_A));
    MarkAndQueue(*tree);

    GatherLog log;
    Gather(m_Dispatch, m_A, log);
    EXPECT_EQ(log.batchSizes, (std::vector<uint32_t>{32, 32, 6}));
    ASSERT_EQ(log.refs.size(), 70u);
    for (int32_t slot = 0; slot < 70; ++slot)
        EXPECT_EQ(log.refs[slot], Ref(tree.get(), slot));
    EXPECT_EQ(log.completions, 1);
    EXPECT_EQ(log.refsAtCompletion, 70u);

    // The gather clears a's bit only. The own bits stay on the slots, yet they neither count in
    // the combined mask nor keep the tree queued.
    for (int32_t slot = 0; slot < 70; ++slot)
        EXPECT_EQ(tree->m_ChangedMasks[slot], m_Own) << slot;
    EXPECT_EQ(tree->m_CombinedChanged, 0u);
    EXPECT_EQ(tree->m_QueueIndex, -1);
    EXPECT_EQ(m_Dispatch.GetQueueSize(), 0u);

    GatherLog again;
    Gather(m_Dispatch, m_A, again);
    EXPECT_TRUE(again.refs.empty());
    EXPECT_EQ(again.completions, 1);
}

TEST_P(TransformChangeGatherTest, GatherWalksTheChainOnlyAndSkipsFreeSlots)
{
    TestTreePtr tree = MakeTestTree(8, {{0, -1}, {5, 0}, {2, 5}, {7, 0}}, m_Own | (1u << m_A));
    MarkAndQueue(*tree);

    GatherLog log;
    Gather(m_Dispatch, m_A, log);
    EXPECT_EQ(log.refs, (std::vector<Ref>{{tree.get(), 0}, {tree.get(), 5}, {tree.get(), 2}, {tree.get(), 7}}));
    // Slot 3 is free and has all bits set, a's included. A walk by slot number would have handed
    // it over and cleared that bit.
    EXPECT_EQ(tree->m_ChangedMasks[3], ~0u);
}

TEST_P(TransformChangeGatherTest, TreesWithChangesLeftForAnotherSystemStayQueuedDensely)
{
    // 40 trees of three slots; a follows every slot, b the roots of a scattered
    // few and of the last trees, so that kept trees sit in late ranges.
    const uint32_t a = 1u << m_A;
    const uint32_t b = 1u << m_B;
    std::vector<TestTreePtr> trees;
    std::set<const TransformTree*> keptForB;
    std::set<Ref> expectedA;
    std::set<Ref> expectedB;
    for (int32_t i = 0; i < 40; ++i)
    {
        trees.push_back(MakeTestTree(3, {{0, -1}, {1, 0}, {2, 1}}, m_Own | a));
        TransformTree* tree = trees.back().get();
        // This picks trees 3, 10, 17, 24 and 31 plus 35 to 39, ten in all (38 meets both
        // conditions). So a expects 120 refs and b expects 10.
        if (i % 7 == 3 || i >= 35)
        {
            tree->m_InterestMasks[0] |= b;
            keptForB.insert(tree);
            expectedB.insert({tree, 0});
        }
        for (int32_t slot = 0; slot < 3; ++slot)
            expectedA.insert({tree, slot});
        MarkAndQueue(*tree);
    }
    ASSERT_EQ(m_Dispatch.GetQueueSize(), 40u);

    GatherLog logA;
    Gather(m_Dispatch, m_A, logA);
    EXPECT_EQ(logA.refs.size(), expectedA.size()); // each change handed over once
    EXPECT_EQ(logA.RefSet(), expectedA);
    EXPECT_EQ(logA.refsAtCompletion, expectedA.size());
    for (uint32_t size : logA.batchSizes)
        EXPECT_LE(size, 32u);
    for (uint32_t jobIndex : logA.jobIndices)
        EXPECT_LT(jobIndex, 16u);

    // The ten trees that b still waits for must close up to positions 0 to 9. Their order is left
    // open, so they are compared as a set.
    ASSERT_EQ(m_Dispatch.GetQueueSize(), keptForB.size());
    std::set<const TransformTree*> queued;
    for (size_t position = 0; position < m_Dispatch.GetQueueSize(); ++position)
    {
        TransformTree* tree = m_Dispatch.GetQueuedTree(position);
        queued.insert(tree);
        EXPECT_EQ(tree->m_QueueIndex, static_cast<int32_t>(position));
        // Only b's bit is left: a's was gathered, and the own bit is left out of the combined mask
        // here.
        EXPECT_EQ(tree->m_CombinedChanged, b);
    }
    EXPECT_EQ(queued, keptForB);
    for (const TestTreePtr& tree : trees)
    {
        if (keptForB.count(tree.get()) == 0)
        {
            EXPECT_EQ(tree->m_QueueIndex, -1);
        }
        for (int32_t slot = 0; slot < 3; ++slot)
            EXPECT_EQ(tree->m_ChangedMasks[slot] & a, 0u);
    }

    GatherLog logB;
    Gather(m_Dispatch, m_B, logB);
    // Gathering for a must not have used up b's changes, and b gets the roots alone, not the other
    // two slots of each tree.
    EXPECT_EQ(logB.RefSet(), expectedB);
    EXPECT_EQ(logB.refs.size(), expectedB.size());
    EXPECT_EQ(m_Dispatch.GetQueueSize(), 0u);
    for (const TestTreePtr& tree : trees)
        EXPECT_EQ(tree->m_QueueIndex, -1);
}

TEST_P(TransformChangeGatherTest, EmptyQueueOnlyCallsCompletion)
{
    GatherLog log;
    Gather(m_Dispatch, m_A, log);
    EXPECT_EQ(log.completions, 1);
    EXPECT_TRUE(log.batchSizes.empty());
    // The completion callback may be null. The count stays at 1, as nothing was there to raise it.
    m_Dispatch.GatherChanged(m_A, &GatherLog::Batch, &log, nullptr); // no completion given
    EXPECT_EQ(log.completions, 1);
}

std::string WorkerSetupName(const testing::TestParamInfo<int32_t>& param)
{
    // GoogleTest allows only letters, digits and underscores in these names, so -1 cannot be
    // printed as it is.
    return param.param < 0 ? std::string("NoJobSystem") : std::to_string(param.param) + "Workers";
}

INSTANTIATE_TEST_SUITE_P(Workers, TransformChangeGatherTest, testing::Values(-1, 1, 3), WorkerSetupName);
// The engine's dispatch with real transforms: what the setters mark and queue
// is what a registered system gathers.
TEST(TransformChangeDispatchEngineTest, SystemGathersTheTransformsMovedThroughTheirAncestors)
{
    EnsureTransformTestEnvironment();
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    // Being static, the system is registered once per process. Repeated runs of the test reuse its
    // index instead of using up more of the 32.
    static const int32_t s_System = dispatch.RegisterSystem(kTransformChangeKindPosition);
    ASSERT_GE(s_System, 0);

    GameObject* parent = NewTransformObject("parent");
    GameObject* child = NewTransformObject("child");
    Transform& parentTransform = *parent->GetTransform();
    Transform& childTransform = *child->GetTransform();
    ASSERT_TRUE(childTransform.SetParent(&parentTransform, 0));
    // Read after SetParent, because the child's index used below is an index into the tree it now
    // shares with its parent.
    TransformTree& tree = *parentTransform.GetTransformTree();
    // Changes that only the transform code follows leave the tree unqueued.
    EXPECT_EQ(tree.m_QueueIndex, -1);

    // Only the child is followed, so moving the parent must report the child and not the parent
    // itself.
    dispatch.SetSystemInterested(tree, childTransform.GetTransformIndex(), s_System, true);
    const Ref expected(&tree, childTransform.GetTransformIndex());

    parentTransform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    GatherLog moved;
    Gather(dispatch, s_System, moved);
    EXPECT_EQ(moved.refs, std::vector<Ref>{expected});

    // Without notification the change is marked but the tree is not queued
    // until a notifying write.
    parentTransform.SetLocalPositionNoNotify(Vector3f(2.0f, 0.0f, 0.0f));
    GatherLog silent;
    Gather(dispatch, s_System, silent);
    EXPECT_TRUE(silent.refs.empty());
    // This notifying write queues the tree, and the gather then finds the change left by the
    // silent one. The child comes back once despite two writes, since a pending change is a bit,
    // not a count.
    parentTransform.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.7071068f, 0.7071068f));
    GatherLog later;
    Gather(dispatch, s_System, later);
    EXPECT_EQ(later.refs, std::vector<Ref>{expected});

    // The registration outlives this test, so its interest is withdrawn while the tree still
    // exists.
    dispatch.SetSystemInterested(tree, childTransform.GetTransformIndex(), s_System, false);
    DestroyTransformObject(parent);
}
} // namespace
