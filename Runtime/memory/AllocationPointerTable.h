#pragma once
// A sparse bitmap of live block addresses: one bit per 16-byte granule, so an
// allocator can answer "is this one of mine?" for any pointer in four table
// steps without touching the block itself.
//
// The address space is cut into 4 GB regions (keyed by the upper 32 bits of an
// address); each region is a four-level tree built on demand. Every node counts
// the live blocks recorded below it and is freed as soon as that count drops to
// 0. Nodes come zero-filled from the system heap (CallocChecked).
//
// Not thread-safe: the owning allocator holds its own lock around every call.
#include <cstddef>
#include <cstdint>

class AllocationPointerTable
{
public:
    // Node sizes, which the owner counts as bookkeeping overhead.
    static constexpr size_t kRootNodeBytes = 1032;
    static constexpr size_t kSecondNodeBytes = 1032;
    static constexpr size_t kThirdNodeBytes = 264;
    static constexpr size_t kLeafNodeBytes = 136;
    // Regions kept inline; more are kept in a table grown on the system heap.
    static constexpr int kInlineRegions = 5;

    AllocationPointerTable();
    ~AllocationPointerTable();
    AllocationPointerTable(const AllocationPointerTable&) = delete;
    AllocationPointerTable& operator=(const AllocationPointerTable&) = delete;

    // Records the pointer. False when a node or the region table could not be
    // allocated; the table is then unchanged.
    bool Insert(const void* pointer);
    // Makes sure the next Insert cannot fail: one spare node of each level and
    // a free region entry. False when they could not be allocated.
    bool Reserve();
    // Removes the pointer; false when it was not recorded (nothing changes).
    bool Remove(const void* pointer);
    // True when the pointer is recorded. Changes nothing.
    bool Contains(const void* pointer) const;

    // Bytes of all live nodes.
    size_t NodeBytes() const { return m_NodeBytes; }
    // The 4 GB regions that hold recorded pointers.
    size_t LiveRegionCount() const { return m_LiveRegions; }
    // True exactly once: after the first insertion that needed more regions
    // than the inline ones.
    bool TakeRegionOverflowNotice();

    struct RootNode;
    struct SecondNode;
    struct ThirdNode;
    struct LeafNode;

private:
    struct Region
    {
        uint32_t key;
        RootNode* root;
    };

    Region* FindRegion(uint32_t key) const;
    Region* FindOrAddRegion(uint32_t key);
    bool GrowExtraRegions();
    template <class Node>
    Node* TakeNode(Node*& spare);
    template <class Node>
    void ReleaseNode(Node* node, Node*& spare);

    Region m_Regions[kInlineRegions];
    Region* m_ExtraRegions;
    size_t m_ExtraRegionCount;
    size_t m_NodeBytes;
    size_t m_LiveRegions;
    // Nodes whose count dropped to 0 are kept (already zero) for the next
    // insertions instead of going back to the system at once: a few per
    // level, in one list per level.
    RootNode* m_SpareRoot;
    SecondNode* m_SpareSecond;
    ThirdNode* m_SpareThird;
    LeafNode* m_SpareLeaf;
    unsigned m_SpareNodeCount;
    bool m_RegionOverflowSeen;
    bool m_RegionOverflowPending;
};
