#pragma once
// A cache of collision-query results keyed by a coarse cell of space and a
// movement direction, so that particles passing through the same small region
// in the same general direction share one query. Open addressing with
// triangular probing over a power-of-two bucket array (at least 32 buckets,
// label STL) that doubles when more than half full.
//
// Rules:
// - Keys: the cell (floor(x / s), floor(y / 4s), floor(z / s)) is hashed and
//   the dominant axis and sign of the direction (0 to 5) is mixed in. Equal keys
//   are treated as the same entry: a hash collision between cells returns the
//   other cell's result, which a cache of approximate queries accepts.
// - The empty-bucket key is the fixed value kCollisionCacheEmptyKey; the key
//   function never produces it, so a stored result can never be mistaken for
//   an empty bucket or the reverse.
// - A failed bucket allocation (already reported by the allocator) leaves the
//   table as it was; Store then returns false.
// - Not synchronised; the owner clears and destroys it.
#include <cstdint>

#include "Runtime/math/Vector3.h"

constexpr uint64_t kCollisionCacheEmptyKey = 0xFFFFFFFFFFFFFFFFull;

// 0/1: +x/-x, 2/3: +y/-y, 4/5: +z/-z, by the largest component (x wins ties,
// then y); a zero direction gives 1.
int CollisionDirectionCode(const Vector3f& direction);
uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize);
// The last step of CollisionCacheKey: the cell's hash with the direction code
// mixed in, moved off the two reserved marker keys.
uint64_t CombineCollisionCacheKey(uint64_t cellHash, int directionCode);

class CollisionCacheTable
{
public:
    static constexpr uint64_t kMinBuckets = 32;

    CollisionCacheTable();
    ~CollisionCacheTable();
    CollisionCacheTable(const CollisionCacheTable&) = delete;
    CollisionCacheTable& operator=(const CollisionCacheTable&) = delete;

    // Inserts the result for the key of (position, direction), or overwrites the
    // stored one.
    bool Store(const Vector3f& position, const Vector3f& direction, const Vector3f& hitPosition,
               const Vector3f& hitNormal, int32_t value0, int32_t value1, float cellSize);
    bool Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& hitPosition, Vector3f& hitNormal,
                int32_t& value0, int32_t& value1, float cellSize) const;
    // Back to 32 empty buckets.
    void Clear();

    uint64_t GetBucketCount() const { return m_BucketCount; }
    // Live entries (no entry is ever erased, so this equals the element count).
    uint64_t GetEntryCount() const { return m_ElementCount - m_DeletedCount; }

private:
    struct Entry
    {
        uint64_t key;
        float hitPosition[3];
        float hitNormal[3];
        int32_t value0;
        int32_t value1;
    };
    static_assert(sizeof(Entry) == 40, "a bucket is 40 bytes");

    // Where the probe for key ends: the bucket holding the key (found = true),
    // else the bucket an insert would use.
    uint64_t FindPosition(uint64_t key, bool& found) const;
    bool ResizeIfNeeded(uint64_t delta, uint64_t minimumBuckets);
    void MaybeShrink();
    uint64_t SizeFor(uint64_t elements, uint64_t minimumBuckets) const;
    bool Rebuild(uint64_t bucketCount);
    Entry* NewBuckets(uint64_t bucketCount) const;
    void SetThresholds();
    bool IsLive(const Entry& entry) const;

    uint64_t m_DeletedCount;
    bool m_UseDeletedKey;
    bool m_UseEmptyKey;
    Entry m_DeletedEntry;
    Entry m_EmptyEntry;
    Entry* m_Buckets;
    uint64_t m_BucketCount;
    uint64_t m_ElementCount; // live plus deleted
    uint64_t m_ShrinkThreshold;
    uint64_t m_EnlargeThreshold;
    bool m_ConsiderShrink;
};
