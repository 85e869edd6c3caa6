#pragma once
// Transform trees assembled by hand for the dispatch tests: only the chain,
// parents, subtree sizes and masks are filled, no Transform objects. Slots not
// named stay on the free chain, with every mask bit set so that a walk that
// strays off the chain shows.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/transform/TransformTree.h"

struct TestTreeSlot
{
    int32_t slot;
    int32_t parent;
};

struct TestTreeDeleter
{
    void operator()(TransformTree* tree) const
    {
        // The tests queue trees in their own dispatch, never in the engine's.
        tree->m_QueueIndex = -1;
        TransformTree::Destroy(tree);
    }
};
using TestTreePtr = std::unique_ptr<TransformTree, TestTreeDeleter>;

// chain: the used slots in depth-first order with their parent slots (the first
// is the root, parent -1). changed := interest := mask on every used slot.
inline TestTreePtr MakeTestTree(uint32_t capacity, const std::vector<TestTreeSlot>& chain, uint32_t mask)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    TestTreePtr tree(TransformTree::Create(capacity));
    std::vector<bool> used(capacity, false);
    for (const TestTreeSlot& entry : chain)
        used[entry.slot] = true;

    int32_t previousFree = -1;
    tree->m_FirstFree = -1;
    for (int32_t slot = 0; slot < static_cast<int32_t>(capacity); ++slot)
    {
        tree->m_ChangedMasks[slot] = ~0u;
        tree->m_InterestMasks[slot] = ~0u;
        tree->m_HierarchyInterestMasks[slot] = ~0u;
        if (used[slot])
            continue;
        tree->m_Previous[slot] = previousFree;
        tree->m_Next[slot] = -1;
        if (previousFree == -1)
            tree->m_FirstFree = slot;
        else
            tree->m_Next[previousFree] = slot;
        previousFree = slot;
    }

    for (size_t i = 0; i < chain.size(); ++i)
    {
        const int32_t slot = chain[i].slot;
        tree->m_Parents[slot] = chain[i].parent;
        tree->m_SubtreeSizes[slot] = 1;
        tree->m_Previous[slot] = i == 0 ? -1 : chain[i - 1].slot;
        tree->m_Next[slot] = i + 1 < chain.size() ? chain[i + 1].slot : -1;
        tree->m_ChangedMasks[slot] = mask;
        tree->m_InterestMasks[slot] = mask;
        tree->m_HierarchyInterestMasks[slot] = 0;
        tree->m_Transforms[slot] = nullptr;
        tree->m_PendingMessages[slot] = 0;
    }
    // Children follow their parents in the chain, so sizes add up backwards.
    for (size_t i = chain.size(); i-- > 1;)
        tree->m_SubtreeSizes[chain[i].parent] += tree->m_SubtreeSizes[chain[i].slot];
    tree->m_CombinedChanged = 0;
    return tree;
}

// A root in slot 0 with count - 1 children in slots 1, 2, ...
inline TestTreePtr MakeFlatTestTree(uint32_t count, uint32_t mask)
{
    std::vector<TestTreeSlot> chain{{0, -1}};
    for (int32_t slot = 1; slot < static_cast<int32_t>(count); ++slot)
        chain.push_back({slot, 0});
    return MakeTestTree(count, chain, mask);
}
