#pragma once
// The GI runtime's sets of 128-bit system and probe-set hashes. A set is kept
// lazily sorted: insertions append, and the set is sorted (unsigned, first
// word then second) and made unique before any lookup or walk. Its content
// hash, chained over the sorted elements, answers "did the set change" in one
// comparison; two sets are equal when their content hashes are. Main thread.
#include <cstddef>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Hashing/Hash128.h"

class SortedHashSet
{
public:
    SortedHashSet()
        : m_Elements(kMemDefault)
    {
    }

    void Insert(const Hash128& hash);
    // Moves the last element into the removed one's place.
    bool Erase(const Hash128& hash);
    bool Contains(const Hash128& hash) const;
    void Clear();
    // Appends every element of the other set.
    void InsertAll(const SortedHashSet& other);
    // Marks the set changed, so its order and content hash are worked out
    // again on the next use.
    void MarkChanged()
    {
        m_NeedsSort = true;
        m_HashStale = true;
    }

    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    // The sorted, unique elements.
    const Hash128* begin() const;
    const Hash128* end() const;
    const Hash128& operator[](size_t index) const;
    Hash128 GetContentHash() const;

private:
    void MakeCanonical() const;

    mutable dynamic_array<Hash128> m_Elements;
    mutable bool m_NeedsSort = false;
    mutable Hash128 m_ContentHash;
    mutable bool m_HashStale = true;
};

// The elements of `wanted` that `present` lacks (toAdd) and those of
// `present` that `wanted` lacks (toRemove), both ascending. Nothing when the
// two content hashes are equal. Answers the total count.
size_t ComputeSetDifference(const SortedHashSet& present, const SortedHashSet& wanted, dynamic_array<Hash128>& toAdd,
                            dynamic_array<Hash128>& toRemove);
