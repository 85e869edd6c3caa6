/*
 * Checks how hierarchy events travel from a tree to registered callbacks. Registration hands out
 * system indices, interest masks kept per slot choose which transforms a system hears of, and a
 * dispatch calls the systems whose kinds meet the event with their interested slots. The callbacks
 * are instances of one template that append the slots they receive to static recorders, which the
 * tests compare with expected lists. The recorders outlive a test, so a test that compares them
 * clears them first.
 */
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/transform/Tests/DispatchTestTrees.h"

namespace
{
// The callbacks take no user data: each recorder number has its own calls.
std::vector<std::vector<int32_t>>& Calls(int recorder)
{
    // One list for each of the four recorder numbers, so recorder must lie in 0 to 3. The contents
    // stay from one test to the next until ClearCalls().
    static std::vector<std::vector<int32_t>> s_Calls[4];
    return s_Calls[recorder];
}

template <int Recorder>
void Record(const TransformTreeRef* items, uint32_t count)
{
    // A whole call becomes one entry, so a test can tell {{5, 2}}, one call with two slots, from
    // {{5}, {2}}, two calls.
    std::vector<int32_t> slots;
    for (uint32_t i = 0; i < count; ++i)
        slots.push_back(items[i].m_Index);
    Calls(Recorder).push_back(slots);
}

void ClearCalls()
{
    for (int recorder = 0; recorder < 4; ++recorder)
        Calls(recorder).clear();
}

using SlotCalls = std::vector<std::vector<int32_t>>;

TEST(TransformHierarchyChangeDispatchTest, RegistrationTakesTheFirstFreeRecordUpTo31)
{
    TransformHierarchyChangeDispatch dispatch;
    for (int32_t expected = 0; expected < 31; ++expected)
        ASSERT_EQ(dispatch.RegisterSystem(kTransformHierarchySlotsMoved, &Record<0>), expected);

    ScopedLogCapture capture;
    // Indices 0 to 30 are taken now, so the 32nd registration gets -1. Using one callback
    // throughout shows that a repeated callback still gets a record of its own.
    EXPECT_EQ(dispatch.RegisterSystem(kTransformHierarchySlotsMoved, &Record<0>), -1);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"TransformHierarchyChangeDispatch only supports up to 31 systems"});
}

TEST(TransformHierarchyChangeDispatchTest, RegistrationWithoutKindsOrCallbackAndOutOfRangeInterestAreRefused)
{
    TransformHierarchyChangeDispatch dispatch;
    TestTreePtr tree = MakeFlatTestTree(2, 0);
    // Starts from a known mask, so the check for 0 below proves that neither refused call set a
    // bit.
    tree->m_HierarchyInterestMasks[1] = 0;
    ScopedLogCapture capture;
    EXPECT_EQ(dispatch.RegisterSystem(0, &Record<0>), -1);
    EXPECT_EQ(dispatch.RegisterSystem(kTransformHierarchySlotsMoved, nullptr), -1);
    dispatch.SetSystemInterested(*tree, 1, -1, true);
    dispatch.SetSystemInterested(*tree, 1, TransformHierarchyChangeDispatch::kMaxSystems, true);
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{
                  "TransformHierarchyChangeDispatch::RegisterSystem(): no change kinds",
                  "TransformHierarchyChangeDispatch::RegisterSystem(): null callback",
                  "TransformHierarchyChangeDispatch::SetSystemInterested(): system -1 out of range (31 systems)",
                  "TransformHierarchyChangeDispatch::SetSystemInterested(): system 31 out of range (31 systems)"}));
    EXPECT_EQ(tree->m_HierarchyInterestMasks[1], 0u);
    // The refusals took no record: the first real system still gets index 0.
    EXPECT_EQ(dispatch.RegisterSystem(kTransformHierarchySlotsMoved, &Record<0>), 0);
}

TEST(TransformHierarchyChangeDispatchTest, EventReachesTheSystemsWhoseKindsMeetIt)
{
    TransformHierarchyChangeDispatch dispatch;
    dispatch.RegisterSystem(kTransformHierarchySlotsMoved, &Record<0>);
    dispatch.RegisterSystem(kTransformHierarchyChildrenChanged, &Record<1>);
    dispatch.RegisterSystem(kTransformHierarchyParentChanged, &Record<2>);
    dispatch.RegisterSystem(kTransformHierarchyDestroyed, &Record<3>);
    TestTreePtr tree = MakeFlatTestTree(2, 0);
    // The dispatch is new, so the registrations above got indices 0 to 3 and a system index is
    // also its recorder number.
    for (int32_t system = 0; system < 4; ++system)
        dispatch.SetSystemInterested(*tree, 1, system, true);

    struct Case
    {
        int32_t kind;
        std::vector<bool> called; // per recorder
    };
    const Case cases[] = {
        {kTransformHierarchySlotsMoved, {true, false, false, false}},
        {kTransformHierarchyChildrenChanged, {false, true, false, false}},
        {kTransformHierarchyParentChanged, {false, false, true, false}},
        // Moved to another tree: both the slot and the parent listeners hear it.
        {kTransformHierarchyParentAndSlotsChanged, {true, false, true, false}},
        {kTransformHierarchyDestroyed, {false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        ClearCalls();
        // Dispatches from the root although interest was set on slot 1 alone, so the expected
        // {{1}} also shows that slot 0 is filtered out.
        dispatch.DispatchSelfAndAllChildren(*tree, 0, c.kind);
        for (int recorder = 0; recorder < 4; ++recorder)
        {
            const SlotCalls expected = c.called[recorder] ? SlotCalls{{1}} : SlotCalls{};
            EXPECT_EQ(Calls(recorder), expected) << "kind " << c.kind << ", system " << recorder;
        }
    }
}

TEST(TransformHierarchyChangeDispatchTest, EachSystemGetsItsInterestedSlotsInChainOrderOrNoCall)
{
    TransformHierarchyChangeDispatch dispatch;
    const int32_t x = dispatch.RegisterSystem(kTransformHierarchyParentChanged, &Record<0>);
    const int32_t y = dispatch.RegisterSystem(kTransformHierarchyParentChanged, &Record<1>);
    // Chain 0, 5, 2, 7: slot 2 under 5, both 5 and 7 under the root.
    TestTreePtr tree = MakeTestTree(8, {{0, -1}, {5, 0}, {2, 5}, {7, 0}}, 0);
    for (int32_t slot : {0, 2, 5, 7})
        dispatch.SetSystemInterested(*tree, slot, x, true);
    dispatch.SetSystemInterested(*tree, 0, y, true);
    dispatch.SetSystemInterested(*tree, 7, y, true);
    // Interest given and withdrawn again must leave y with slot 0 alone.
    dispatch.SetSystemInterested(*tree, 7, y, false);

    ClearCalls();
    // The subtree of slot 5 is 5 and 2. Slot 7 follows it in the chain and has to be left out.
    dispatch.DispatchSelfAndAllChildren(*tree, 5, kTransformHierarchyParentChanged);
    EXPECT_EQ(Calls(0), (SlotCalls{{5, 2}}));
    EXPECT_EQ(Calls(1), SlotCalls{}); // nothing of the subtree interests y

    ClearCalls();
    dispatch.DispatchSelfAndAllChildren(*tree, 0, kTransformHierarchyParentChanged);
    EXPECT_EQ(Calls(0), (SlotCalls{{0, 5, 2, 7}}));
    EXPECT_EQ(Calls(1), (SlotCalls{{0}}));

    ClearCalls();
    // Going upwards, the order is the walk from the start slot to the root, 2 to 5 to 0, and not
    // the chain order.
    dispatch.DispatchSelfAndParents(*tree, 2, kTransformHierarchyParentChanged);
    EXPECT_EQ(Calls(0), (SlotCalls{{2, 5, 0}}));
    EXPECT_EQ(Calls(1), (SlotCalls{{0}}));

    ClearCalls();
    // Index -1 means no transform, as it does for the parent of a root, and must produce no call.
    dispatch.DispatchSelfAndParents(*tree, -1, kTransformHierarchyParentChanged);
    EXPECT_EQ(Calls(0), SlotCalls{});
}

TEST(TransformHierarchyChangeDispatchTest, EventsOnMoreTransformsThanTheStackBufferHoldsReachEveryOne)
{
    TransformHierarchyChangeDispatch dispatch;
    const int32_t x = dispatch.RegisterSystem(kTransformHierarchyDestroyed, &Record<0>);
    // More than two stack buffers' worth. The event must still arrive as a single call with all
    // the slots, not as one call per buffer.
    const uint32_t count = TransformHierarchyChangeDispatch::kStackBufferCount * 2 + 3;
    TestTreePtr tree = MakeFlatTestTree(count, 0);
    std::vector<int32_t> expected;
    for (int32_t slot = 0; slot < static_cast<int32_t>(count); ++slot)
    {
        dispatch.SetSystemInterested(*tree, slot, x, true);
        expected.push_back(slot);
    }

    ClearCalls();
    dispatch.DispatchSelfAndAllChildren(*tree, 0, kTransformHierarchyDestroyed);
    EXPECT_EQ(Calls(0), SlotCalls{expected});
}
TEST(TransformHierarchyChangeDispatchTest, EventDroppedForWantOfABufferIsLoggedWithItsKind)
{
    TransformHierarchyChangeDispatch dispatch;
    dispatch.RegisterSystem(kTransformHierarchyDestroyed, &Record<0>);
    // More transforms than the stack buffer holds, so the event needs the heap.
    TestTreePtr tree = MakeFlatTestTree(200, 0);
    // Interest in slot 7 alone does not make the event small: the buffer has to cover the 200
    // transforms of the subtree, as the logged count shows.
    dispatch.SetSystemInterested(*tree, 7, 0, true);
    ClearCalls();

    ScopedLogCapture capture;
    {
        // Allocations under this label fail until the block ends. One counted failure means that
        // the dispatch asks once and then gives up on the event.
        ScopedAllocationFailure failure(kMemTempAlloc);
        dispatch.DispatchSelfAndAllChildren(*tree, 0, kTransformHierarchyDestroyed);
        EXPECT_EQ(failure.Failures(), 1u);
    }
    EXPECT_TRUE(Calls(0).empty());
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"TransformHierarchyChangeDispatch: hierarchy event of kind 8 "
                                                         "for 200 transforms dropped: its buffer could not be "
                                                         "allocated"});

    // With memory back the same event arrives.
    dispatch.DispatchSelfAndAllChildren(*tree, 0, kTransformHierarchyDestroyed);
    EXPECT_EQ(Calls(0), (SlotCalls{{7}}));
}
} // namespace
