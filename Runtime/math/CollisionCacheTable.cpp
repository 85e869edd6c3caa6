#include "Runtime/math/CollisionCacheTable.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr float kShrinkFactor = 0.2f;
constexpr float kEnlargeFactor = 0.5f;

// floor() of a cell coordinate, saturated: a huge or infinite coordinate (or a
// zero cell size) must not turn into an undefined conversion.
int32_t CellIndex(float coordinate)
{
    const float cell = std::floor(coordinate);
    if (cell != cell)
        return 0;
    if (cell <= static_cast<float>(INT32_MIN))
        return INT32_MIN;
    if (cell >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(cell);
}

uint64_t HashCell(const int32_t cell[3])
{
    char bytes[12];
    std::memcpy(bytes, cell, sizeof(bytes));
    return std::hash<std::string_view>{}(std::string_view(bytes, sizeof(bytes)));
}

// The deleted-bucket key is the hash of the cell (0, 0, 0), which is also what
// a result for that cell moving towards +x would hash to.
uint64_t DeletedKey()
{
    static const int32_t kZeroCell[3] = {0, 0, 0};
    static const uint64_t key = HashCell(kZeroCell);
    return key;
}

// Flipping a bit above the direction code moves a key off a reserved value;
// the result merely shares its entry with one other key, like any collision.
constexpr uint64_t kReservedKeyRemap = 0x10;
} // namespace

int CollisionDirectionCode(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // Cells are four times taller than wide.
    const int32_t cell[3] = {
        CellIndex(position.x / cellSize),
        CellIndex(position.y / (4.0f * cellSize)),
        CellIndex(position.z / cellSize),
    };
    return CombineCollisionCacheKey(HashCell(cell), CollisionDirectionCode(direction));
}

uint64_t CombineCollisionCacheKey(uint64_t cellHash, int directionCode)
{
    uint64_t key = cellHash ^ static_cast<uint64_t>(directionCode);
    // The table's two marker keys must never be real keys: a result stored
    // under the empty key would read as an empty bucket (and an empty bucket
    // as a hit), and one stored under the deleted key would be dropped when
    // the table is rebuilt.
    if (key == kCollisionCacheEmptyKey || key == DeletedKey())
        key ^= kReservedKeyRemap;
    return key;
}

CollisionCacheTable::CollisionCacheTable()
    : m_DeletedCount(0)
    , m_UseDeletedKey(true)
    , m_UseEmptyKey(true)
    , m_DeletedEntry{DeletedKey(), {0, 0, 0}, {0, 0, 0}, 0, 0}
    , m_EmptyEntry{kCollisionCacheEmptyKey, {0, 0, 0}, {0, 0, 0}, 0, 0}
    , m_Buckets(nullptr)
    , m_BucketCount(0)
    , m_ElementCount(0)
    , m_ShrinkThreshold(0)
    , m_EnlargeThreshold(0)
    , m_ConsiderShrink(false)
{
    m_Buckets = NewBuckets(kMinBuckets);
    m_BucketCount = m_Buckets != nullptr ? kMinBuckets : 0;
    SetThresholds();
}

CollisionCacheTable::~CollisionCacheTable()
{
    FreeLabeled(m_Buckets, kMemSTL);
}

bool CollisionCacheTable::Store(const Vector3f& position, const Vector3f& direction, const Vector3f& hitPosition,
                                const Vector3f& hitNormal, int32_t value0, int32_t value1, float cellSize)
{
    if (!ResizeIfNeeded(1, 0))
        return false;
    const uint64_t key = CollisionCacheKey(position, direction, cellSize);
    bool found = false;
    Entry& entry = m_Buckets[FindPosition(key, found)];
    if (!found)
    {
        if (m_UseDeletedKey && m_DeletedCount > 0 && entry.key == m_DeletedEntry.key)
            --m_DeletedCount;
        else
            ++m_ElementCount;
        entry.key = key;
    }
    std::memcpy(entry.hitPosition, &hitPosition.x, sizeof(entry.hitPosition));
    std::memcpy(entry.hitNormal, &hitNormal.x, sizeof(entry.hitNormal));
    entry.value0 = value0;
    entry.value1 = value1;
    return true;
}

bool CollisionCacheTable::Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& hitPosition,
                                 Vector3f& hitNormal, int32_t& value0, int32_t& value1, float cellSize) const
{
    if (GetEntryCount() == 0)
        return false;
    bool found = false;
    const Entry& entry = m_Buckets[FindPosition(CollisionCacheKey(position, direction, cellSize), found)];
    if (!found)
        return false;
    hitPosition = Vector3f(entry.hitPosition[0], entry.hitPosition[1], entry.hitPosition[2]);
    hitNormal = Vector3f(entry.hitNormal[0], entry.hitNormal[1], entry.hitNormal[2]);
    value0 = entry.value0;
    value1 = entry.value1;
    return true;
}

void CollisionCacheTable::Clear()
{
    FreeLabeled(m_Buckets, kMemSTL);
    m_Buckets = NewBuckets(kMinBuckets);
    m_BucketCount = m_Buckets != nullptr ? kMinBuckets : 0;
    m_ElementCount = 0;
    m_DeletedCount = 0;
    m_ConsiderShrink = false;
    SetThresholds();
}

// Triangular probing: steps of 1, 2, 3, ... from the key's upper half, which
// visits every bucket of a power-of-two array. The array is never more than
// half full, so the walk always reaches an empty bucket.
uint64_t CollisionCacheTable::FindPosition(uint64_t key, bool& found) const
{
    const uint64_t mask = m_BucketCount - 1;
    const bool deletedExist = m_UseDeletedKey && m_DeletedCount > 0;
    uint64_t index = (key >> 32) & mask;
    uint64_t insertAt = UINT64_MAX;
    for (uint64_t step = 1;; ++step)
    {
        const uint64_t bucketKey = m_Buckets[index].key;
        if (bucketKey == m_EmptyEntry.key)
        {
            found = false;
            return insertAt != UINT64_MAX ? insertAt : index;
        }
        if (deletedExist && bucketKey == m_DeletedEntry.key)
        {
            if (insertAt == UINT64_MAX)
                insertAt = index;
        }
        else if (bucketKey == key)
        {
            found = true;
            return index;
        }
        index = (index + step) & mask;
    }
}

bool CollisionCacheTable::ResizeIfNeeded(uint64_t delta, uint64_t minimumBuckets)
{
    if (m_ConsiderShrink)
        MaybeShrink();
    if (m_BucketCount > minimumBuckets && m_ElementCount + delta <= m_EnlargeThreshold)
        return true;
    if (SizeFor(m_ElementCount + delta, minimumBuckets) <= m_BucketCount)
        return true;
    // Deleted entries are not carried over, so the new size is for the rest.
    return Rebuild(SizeFor(m_ElementCount + delta - m_DeletedCount, minimumBuckets));
}

void CollisionCacheTable::MaybeShrink()
{
    const uint64_t live = GetEntryCount();
    if (live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
    {
        uint64_t size = m_BucketCount;
        while (size > 65 && static_cast<float>(live) < static_cast<float>(size / 2) * kShrinkFactor)
            size /= 2;
        Rebuild(size);
    }
    m_ConsiderShrink = false;
}

uint64_t CollisionCacheTable::SizeFor(uint64_t elements, uint64_t minimumBuckets) const
{
    uint64_t size = kMinBuckets;
    while (size < minimumBuckets || !(static_cast<float>(elements) < static_cast<float>(size) * kEnlargeFactor))
        size *= 2;
    return size;
}

bool CollisionCacheTable::Rebuild(uint64_t bucketCount)
{
    Entry* buckets = NewBuckets(bucketCount);
    if (buckets == nullptr)
        return false;
    const uint64_t mask = bucketCount - 1;
    uint64_t live = 0;
    for (uint64_t i = 0; i < m_BucketCount; ++i)
    {
        const Entry& entry = m_Buckets[i];
        if (!IsLive(entry))
            continue;
        uint64_t index = (entry.key >> 32) & mask;
        for (uint64_t step = 1; buckets[index].key != m_EmptyEntry.key; ++step)
            index = (index + step) & mask;
        buckets[index] = entry;
        ++live;
    }
    FreeLabeled(m_Buckets, kMemSTL);
    m_Buckets = buckets;
    m_BucketCount = bucketCount;
    m_ElementCount = live;
    m_DeletedCount = 0;
    SetThresholds();
    return true;
}

CollisionCacheTable::Entry* CollisionCacheTable::NewBuckets(uint64_t bucketCount) const
{
    Entry* buckets = static_cast<Entry*>(
        AllocateLabeled(bucketCount * sizeof(Entry), 16, kMemSTL, kAllocateOptionNone, __FILE__, __LINE__));
    if (buckets == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < bucketCount; ++i)
        buckets[i] = m_EmptyEntry;
    return buckets;
}

void CollisionCacheTable::SetThresholds()
{
    m_ShrinkThreshold = static_cast<uint64_t>(static_cast<float>(m_BucketCount) * kShrinkFactor);
    m_EnlargeThreshold = static_cast<uint64_t>(static_cast<float>(m_BucketCount) * kEnlargeFactor);
}

bool CollisionCacheTable::IsLive(const Entry& entry) const
{
    if (m_UseEmptyKey && entry.key == m_EmptyEntry.key)
        return false;
    return !(m_UseDeletedKey && entry.key == m_DeletedEntry.key);
}
