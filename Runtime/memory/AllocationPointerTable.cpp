/*
 * Keeps a set of block addresses as a sparse four-level bit tree per 4 GB region, with one bit for
 * each 16 bytes of address space. Insert, Remove and Contains all split the address with PathOf,
 * find the region entry and walk down from its root. Nodes exist only while something below them
 * is recorded; emptied ones go to short spare lists that later inserts draw from first. Reserve
 * stocks those lists and a free region entry ahead of time, so that the Insert after it needs no
 * new memory. Nothing here takes a lock, so calls that change a table must not overlap with other
 * calls on it.
 */
#include "Runtime/memory/AllocationPointerTable.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Runtime/memory/MemoryManager.h"

// Address bits: 32-63 region key, 25-31 root slot, 18-24 second-level slot,
// 13-17 third-level slot, 9-12 leaf word, 4-8 bit in the word. A leaf covers
// 8 KB, a third-level node 256 KB, a second-level node 32 MB, a root 4 GB.
struct AllocationPointerTable::LeafNode
{
    // Number of recorded addresses in the leaf, equal to the bits set in words. In the nodes
    // above, count is likewise the number of addresses in the whole subtree, not the number of
    // children.
    uint64_t count;
    uint64_t words[16]; // only the low 32 bits of each word are used
};

struct AllocationPointerTable::ThirdNode
{
    uint64_t count;
    LeafNode* children[32];
};

struct AllocationPointerTable::SecondNode
{
    uint64_t count;
    ThirdNode* children[128];
};

struct AllocationPointerTable::RootNode
{
    uint64_t count;
    SecondNode* children[128];
};

using RootNode = AllocationPointerTable::RootNode;
using SecondNode = AllocationPointerTable::SecondNode;
using ThirdNode = AllocationPointerTable::ThirdNode;
using LeafNode = AllocationPointerTable::LeafNode;

// Ties the class's byte constants to the real layouts, so changing a node means changing its
// constant too. A leaf, for example, is 8 + 16 * 8 = 136 bytes.
static_assert(sizeof(RootNode) == AllocationPointerTable::kRootNodeBytes);
static_assert(sizeof(SecondNode) == AllocationPointerTable::kSecondNodeBytes);
static_assert(sizeof(ThirdNode) == AllocationPointerTable::kThirdNodeBytes);
static_assert(sizeof(LeafNode) == AllocationPointerTable::kLeafNodeBytes);

// Spare nodes form a short list per level, linked through their count field
// (0 again once a node is taken), so a batch of blocks that empties and refills
// a few leaves does not go to the system heap for every leaf.
namespace
{
// One limit shared by all four levels together, not one per level. ReleaseNode honours it; Reserve
// may go a little past it.
constexpr unsigned kMaxSpareNodes = 32;

template <class Node>
Node* SpareNext(const Node* node)
{
    Node* next;
    static_assert(sizeof(next) == sizeof(node->count));
    // The link is a pointer stored in an integer field; copying its bytes avoids reading the field
    // through the wrong type.
    std::memcpy(&next, &node->count, sizeof(next));
    return next;
}

template <class Node>
void SetSpareNext(Node* node, Node* next)
{
    std::memcpy(&node->count, &next, sizeof(next));
}

template <class Node>
void FreeSpareList(Node* node)
{
    while (node != nullptr)
    {
        // The link lies inside the node, so it must be read before the node is freed.
        Node* next = SpareNext(node);
        std::free(node);
        node = next;
    }
}
} // namespace

namespace
{
struct Path
{
    uint32_t key;
    unsigned root;
    unsigned second;
    unsigned third;
    unsigned word;
    uint64_t bit;
};

// Example: 0x7B12345670 gives key 0x7B, root 9, second 13, third 2, word 11 and bit 1 << 7. The
// low 4 address bits are dropped, so two pointers within the same 16 bytes count as one entry.
Path PathOf(const void* pointer)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    Path path;
    path.key = static_cast<uint32_t>(address >> 32);
    path.root = static_cast<unsigned>((address >> 25) & 127);
    path.second = static_cast<unsigned>((address >> 18) & 127);
    path.third = static_cast<unsigned>((address >> 13) & 31);
    path.word = static_cast<unsigned>((address >> 9) & 15);
    path.bit = uint64_t{1} << ((address >> 4) & 31);
    return path;
}

// Frees a whole tree without updating m_NodeBytes or the spare lists, which suits only the
// destructor. Null leaf slots need no test because free accepts null.
void FreeRoot(RootNode* root)
{
    if (root == nullptr)
        return;
    for (SecondNode* second : root->children)
    {
        if (second == nullptr)
            continue;
        for (ThirdNode* third : second->children)
        {
            if (third == nullptr)
                continue;
            for (LeafNode* leaf : third->children)
                std::free(leaf);
            std::free(third);
        }
        std::free(second);
    }
    std::free(root);
}
} // namespace

AllocationPointerTable::AllocationPointerTable()
    : m_Regions{}
    , m_ExtraRegions(nullptr)
    , m_ExtraRegionCount(0)
    , m_NodeBytes(0)
    , m_LiveRegions(0)
    , m_SpareRoot(nullptr)
    , m_SpareSecond(nullptr)
    , m_SpareThird(nullptr)
    , m_SpareLeaf(nullptr)
    , m_SpareNodeCount(0)
    , m_RegionOverflowSeen(false)
    , m_RegionOverflowPending(false)
{
}

AllocationPointerTable::~AllocationPointerTable()
{
    for (Region& region : m_Regions)
        FreeRoot(region.root);
    for (size_t i = 0; i < m_ExtraRegionCount; ++i)
        FreeRoot(m_ExtraRegions[i].root);
    std::free(m_ExtraRegions);
    FreeSpareList(m_SpareRoot);
    FreeSpareList(m_SpareSecond);
    FreeSpareList(m_SpareThird);
    FreeSpareList(m_SpareLeaf);
}

template <class Node>
Node* AllocationPointerTable::TakeNode(Node*& spare)
{
    Node* node = spare;
    if (node != nullptr)
    {
        spare = SpareNext(node);
        // The field still holds the link to the next spare; it must be 0 before the node starts
        // counting addresses.
        node->count = 0;
        --m_SpareNodeCount;
    }
    else
    {
        node = static_cast<Node*>(CallocChecked(1, sizeof(Node)));
    }
    // m_NodeBytes covers nodes taken for a tree; spares are not included.
    if (node != nullptr)
        m_NodeBytes += sizeof(Node);
    return node;
}

template <class Node>
void AllocationPointerTable::ReleaseNode(Node* node, Node*& spare)
{
    // A node is released only once its count is 0, so it is all zero again
    // apart from the link.
    m_NodeBytes -= sizeof(Node);
    if (m_SpareNodeCount < kMaxSpareNodes)
    {
        SetSpareNext(node, spare);
        spare = node;
        ++m_SpareNodeCount;
    }
    else
    {
        std::free(node);
    }
}

// The result may point into m_ExtraRegions, so it is valid only until GrowExtraRegions moves that
// array.
AllocationPointerTable::Region* AllocationPointerTable::FindRegion(uint32_t key) const
{
    // A region entry is in use while it has a root; the key alone says nothing,
    // since key 0 (addresses below 4 GB) is as valid as any other.
    for (const Region& region : m_Regions)
    {
        if (region.root != nullptr && region.key == key)
            return const_cast<Region*>(&region);
    }
    for (size_t i = 0; i < m_ExtraRegionCount; ++i)
    {
        if (m_ExtraRegions[i].root != nullptr && m_ExtraRegions[i].key == key)
            return &m_ExtraRegions[i];
    }
    return nullptr;
}

bool AllocationPointerTable::GrowExtraRegions()
{
    const size_t grown = m_ExtraRegionCount == 0 ? 4 : m_ExtraRegionCount * 2;
    auto* regions = static_cast<Region*>(std::realloc(m_ExtraRegions, grown * sizeof(Region)));
    // When realloc fails the old array is still valid and the members still describe it, so
    // nothing is lost.
    if (regions == nullptr)
        return false;
    // A null root marks an entry as free, so the new part must be zeroed: growing from 4 to 8
    // clears entries 4 to 7.
    std::memset(static_cast<void*>(regions + m_ExtraRegionCount), 0, (grown - m_ExtraRegionCount) * sizeof(Region));
    m_ExtraRegions = regions;
    m_ExtraRegionCount = grown;
    return true;
}

// A new entry gets only its key here and stays free until Insert stores a root in it. An Insert
// that fails afterwards therefore leaves no entry in use.
AllocationPointerTable::Region* AllocationPointerTable::FindOrAddRegion(uint32_t key)
{
    if (Region* found = FindRegion(key))
        return found;
    for (Region& region : m_Regions)
    {
        if (region.root == nullptr)
        {
            region.key = key;
            return &region;
        }
    }
    // Past the inline entries every region is still recorded, so that every
    // block handed out stays findable and freeable.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (size_t i = 0; i < m_ExtraRegionCount; ++i)
        {
            if (m_ExtraRegions[i].root == nullptr)
            {
                // The notice is raised only for the first region placed outside the inline
                // entries; m_RegionOverflowSeen is never cleared here, so later ones stay silent.
                if (!m_RegionOverflowSeen)
                {
                    m_RegionOverflowSeen = true;
                    m_RegionOverflowPending = true;
                }
                m_ExtraRegions[i].key = key;
                return &m_ExtraRegions[i];
            }
        }
        // The first pass grows the array when it finds no free entry, and the second pass then
        // finds one. With no extra entries yet, pass one grows to 4 and pass two takes entry 0.
        if (attempt == 0 && !GrowExtraRegions())
            return nullptr;
    }
    return nullptr;
}

// True means the next Insert cannot fail for want of memory, since an insert uses at most one node
// per level and one region entry. The promise covers a single new address, so call it again before
// each insert that must succeed. On false, spares already obtained stay on their lists.
bool AllocationPointerTable::Reserve()
{
    auto reserveOne = [this](auto*& spare)
    {
        using Node = std::remove_reference_t<decltype(*spare)>;
        if (spare != nullptr)
            return true;
        spare = static_cast<Node*>(CallocChecked(1, sizeof(Node)));
        if (spare == nullptr)
            return false;
        // The node becomes a list of one: its zeroed count reads as a null link.
        ++m_SpareNodeCount;
        return true;
    };
    if (!reserveOne(m_SpareRoot) || !reserveOne(m_SpareSecond) || !reserveOne(m_SpareThird) || !reserveOne(m_SpareLeaf))
        return false;
    for (const Region& region : m_Regions)
    {
        if (region.root == nullptr)
            return true;
    }
    for (size_t i = 0; i < m_ExtraRegionCount; ++i)
    {
        if (m_ExtraRegions[i].root == nullptr)
            return true;
    }
    return GrowExtraRegions();
}

bool AllocationPointerTable::Insert(const void* pointer)
{
    const Path path = PathOf(pointer);
    Region* region = FindOrAddRegion(path.key);
    if (region == nullptr)
        return false;

    RootNode* root = region->root;
    SecondNode* second = root != nullptr ? root->children[path.root] : nullptr;
    ThirdNode* third = second != nullptr ? second->children[path.second] : nullptr;
    LeafNode* leaf = third != nullptr ? third->children[path.third] : nullptr;
    // A duplicate succeeds without touching the counts; counting it twice would keep the nodes
    // alive after the single Remove that clears the bit.
    if (leaf != nullptr && (leaf->words[path.word] & path.bit) != 0)
        return true;

    // Take every missing node first, so that a failure leaves the table as it was.
    RootNode* newRoot = root == nullptr ? TakeNode(m_SpareRoot) : nullptr;
    SecondNode* newSecond = second == nullptr ? TakeNode(m_SpareSecond) : nullptr;
    ThirdNode* newThird = third == nullptr ? TakeNode(m_SpareThird) : nullptr;
    LeafNode* newLeaf = leaf == nullptr ? TakeNode(m_SpareLeaf) : nullptr;
    if ((root == nullptr && newRoot == nullptr) || (second == nullptr && newSecond == nullptr) ||
        (third == nullptr && newThird == nullptr) || (leaf == nullptr && newLeaf == nullptr))
    {
        // None of the new nodes is linked into the tree yet, so they can simply be handed back.
        if (newRoot != nullptr)
            ReleaseNode(newRoot, m_SpareRoot);
        if (newSecond != nullptr)
            ReleaseNode(newSecond, m_SpareSecond);
        if (newThird != nullptr)
            ReleaseNode(newThird, m_SpareThird);
        if (newLeaf != nullptr)
            ReleaseNode(newLeaf, m_SpareLeaf);
        return false;
    }

    // Linking runs from the top down because each step stores into the parent that the step before
    // may just have supplied.
    if (newRoot != nullptr)
    {
        root = region->root = newRoot;
        ++m_LiveRegions;
    }
    if (newSecond != nullptr)
        second = root->children[path.root] = newSecond;
    if (newThird != nullptr)
        third = second->children[path.second] = newThird;
    if (newLeaf != nullptr)
        leaf = third->children[path.third] = newLeaf;
    leaf->words[path.word] |= path.bit;
    ++leaf->count;
    ++third->count;
    ++second->count;
    ++root->count;
    return true;
}

// Returns false and changes nothing when the address is not recorded, for instance on a second
// removal.
bool AllocationPointerTable::Remove(const void* pointer)
{
    const Path path = PathOf(pointer);
    Region* region = FindRegion(path.key);
    if (region == nullptr)
        return false;
    // FindRegion returns only entries with a root, so this needs no null test.
    RootNode* root = region->root;
    SecondNode* second = root->children[path.root];
    ThirdNode* third = second != nullptr ? second->children[path.second] : nullptr;
    LeafNode* leaf = third != nullptr ? third->children[path.third] : nullptr;
    if (leaf == nullptr || (leaf->words[path.word] & path.bit) == 0)
        return false;

    leaf->words[path.word] &= ~path.bit;
    // Works upwards, since a parent can reach 0 only when its child on this path has. Removing a
    // region's sole address takes all four counts from 1 to 0 and releases four nodes. Each node
    // is unlinked before its release, because ReleaseNode may free it or overwrite its count.
    if (--leaf->count == 0)
    {
        third->children[path.third] = nullptr;
        ReleaseNode(leaf, m_SpareLeaf);
    }
    if (--third->count == 0)
    {
        second->children[path.second] = nullptr;
        ReleaseNode(third, m_SpareThird);
    }
    if (--second->count == 0)
    {
        root->children[path.root] = nullptr;
        ReleaseNode(second, m_SpareSecond);
    }
    if (--root->count == 0)
    {
        // The region entry becomes free for another 4 GB region.
        region->root = nullptr;
        --m_LiveRegions;
        ReleaseNode(root, m_SpareRoot);
    }
    return true;
}

bool AllocationPointerTable::Contains(const void* pointer) const
{
    const Path path = PathOf(pointer);
    const Region* region = FindRegion(path.key);
    if (region == nullptr)
        return false;
    const SecondNode* second = region->root->children[path.root];
    const ThirdNode* third = second != nullptr ? second->children[path.second] : nullptr;
    const LeafNode* leaf = third != nullptr ? third->children[path.third] : nullptr;
    return leaf != nullptr && (leaf->words[path.word] & path.bit) != 0;
}

// Reading the notice clears it, so over a table's life at most one call returns true.
bool AllocationPointerTable::TakeRegionOverflowNotice()
{
    const bool pending = m_RegionOverflowPending;
    m_RegionOverflowPending = false;
    return pending;
}
