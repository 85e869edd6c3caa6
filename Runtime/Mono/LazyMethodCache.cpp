/*
 * Remembers which script method a class has for a name, so that repeated lookups skip the search
 * of the class. FindMethodByNameCached hashes the name, asks the table, and on a miss searches and
 * stores the answer before returning it. Create must run before the table takes part and Destroy
 * ends its life; outside that span lookups search directly. While the table lives, the
 * scripts-loaded event empties it, because its entries hold raw class and method pointers.
 */
#include "Runtime/Mono/LazyMethodCache.h"

#include <cstring>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr uint32_t kLazyMethodCacheSeed = 0x8f37154bu;

LazyMethodCache* s_LazyMethodCache = nullptr;

void ClearLazyMethodCacheCallback()
{
    if (s_LazyMethodCache != nullptr)
        s_LazyMethodCache->Clear();
}
} // namespace

uint32_t ScriptMethodNameHash(const char* name)
{
    // A null name is hashed with length 0, so strlen never receives null.
    return ComputeXxHash32(name, name != nullptr ? std::strlen(name) : 0, kLazyMethodCacheSeed);
}

LazyMethodCache::LazyMethodCache()
    : m_Buckets(nullptr)
    , m_BucketCount(0)
    , m_LiveCount(0)
    , m_DeletedCount(0)
{
    Allocate(kMinimumBuckets);
}

LazyMethodCache::~LazyMethodCache()
{
    VELTO_FREE(kMemLazyScriptCache, m_Buckets);
}

void LazyMethodCache::Allocate(size_t bucketCount)
{
    m_Buckets = static_cast<Bucket*>(VELTO_MALLOC_ALIGNED(kMemLazyScriptCache, bucketCount * sizeof(Bucket), 16));
    // Zeroed memory is what IsEmpty tests for (no class, hash 0), so this fill alone makes each
    // bucket empty.
    std::memset(static_cast<void*>(m_Buckets), 0, bucketCount * sizeof(Bucket));
    m_BucketCount = bucketCount;
    m_LiveCount = 0;
    m_DeletedCount = 0;
}

size_t LazyMethodCache::StartBucket(const Key& key) const
{
    // The mask replaces a modulo and is right only while the bucket count is a power of two: with
    // 32 buckets it keeps the low 5 bits.
    return ComputeXxHash32(&key, sizeof(key), kLazyMethodCacheSeed) & (m_BucketCount - 1);
}

bool LazyMethodCache::Find(ScriptingClassPtr klass, uint32_t nameHash, Entry& out) const
{
    if (m_LiveCount == 0)
        return false;
    const Key key{klass, nameHash};
    size_t index = StartBucket(key);
    // Steps of 1, 2, 3 give offsets 0, 1, 3, 6, 10 from the start; in a power-of-two table this
    // reaches every bucket once within m_BucketCount probes.
    for (size_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        // Insert would have used this empty bucket, so the key cannot lie further along. A deleted
        // bucket does not end the search.
        if (IsEmpty(bucket.key))
            return false;
        if (bucket.key.klass == klass && bucket.key.hash == nameHash && !IsDeleted(bucket.key))
        {
            out = bucket.value;
            return true;
        }
        index = (index + step) & (m_BucketCount - 1);
    }
    return false;
}

void LazyMethodCache::Insert(ScriptingClassPtr klass, uint32_t nameHash, const Entry& entry)
{
    // Deleted buckets count as used because they lengthen probes too. With 32 buckets and 16 live
    // entries, 17 > 16 triggers a rebuild; the loop below then stops at 64, since 17 < 32.
    if (m_LiveCount + m_DeletedCount + 1 > m_BucketCount / 2)
    {
        size_t bucketCount = kMinimumBuckets;
        while (m_LiveCount + 1 >= bucketCount / 2)
            bucketCount *= 2;
        Rebuild(bucketCount);
    }
    const Key key{klass, nameHash};
    size_t index = StartBucket(key);
    Bucket* firstDeleted = nullptr;
    for (size_t step = 1; step <= m_BucketCount; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (IsEmpty(bucket.key))
            break;
        if (IsDeleted(bucket.key))
        {
            // Only remembered for now: the same key may still follow, and writing here at once
            // would store it twice.
            if (firstDeleted == nullptr)
                firstDeleted = &bucket;
        }
        else if (bucket.key.klass == klass && bucket.key.hash == nameHash)
        {
            bucket.value = entry;
            return;
        }
        index = (index + step) & (m_BucketCount - 1);
    }
    Bucket* target = firstDeleted != nullptr ? firstDeleted : &m_Buckets[index];
    if (firstDeleted != nullptr)
        --m_DeletedCount;
    target->key = key;
    target->value = entry;
    ++m_LiveCount;
}

void LazyMethodCache::Rebuild(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    // Allocate overwrites m_Buckets and zeroes both counts, so the old array is saved first and
    // the live count is built up again below.
    Allocate(bucketCount);
    for (size_t i = 0; i < oldCount; ++i)
    {
        const Bucket& bucket = old[i];
        if (IsEmpty(bucket.key) || IsDeleted(bucket.key))
            continue;
        size_t index = StartBucket(bucket.key);
        // Keys in the old array are distinct, so finding an empty bucket is enough and no keys are
        // compared.
        for (size_t step = 1; !IsEmpty(m_Buckets[index].key); ++step)
            index = (index + step) & (m_BucketCount - 1);
        m_Buckets[index] = bucket;
        ++m_LiveCount;
    }
    VELTO_FREE(kMemLazyScriptCache, old);
}

void LazyMethodCache::Clear()
{
    VELTO_FREE(kMemLazyScriptCache, m_Buckets);
    Allocate(kMinimumBuckets);
}

void CreateLazyMethodCache()
{
    if (s_LazyMethodCache != nullptr)
        return;
    s_LazyMethodCache = VELTO_NEW(LazyMethodCache, kMemLazyScriptCache);
    GetEngineCallbacks().ScriptsLoaded.Register(&ClearLazyMethodCacheCallback);
}

void DestroyLazyMethodCache()
{
    if (s_LazyMethodCache == nullptr)
        return;
    // Unregistered before the delete, so the event list keeps no callback for a table that is
    // gone.
    GetEngineCallbacks().ScriptsLoaded.Unregister(&ClearLazyMethodCacheCallback);
    VELTO_DELETE(s_LazyMethodCache, kMemLazyScriptCache);
    s_LazyMethodCache = nullptr;
}

LazyMethodCache* GetLazyMethodCache()
{
    return s_LazyMethodCache;
}

ScriptingMethodPtr FindMethodByNameCached(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    if (s_LazyMethodCache == nullptr)
        return FindMethodWithFlags(klass, name, 0);
    const uint32_t hash = ScriptMethodNameHash(name);
    LazyMethodCache::Entry entry;
    // A stored null method counts as found, so a name known to be absent returns null without
    // another search.
    if (s_LazyMethodCache->Find(klass, hash, entry))
        return entry.method;
    entry.method = FindMethodWithFlags(klass, name, 0);
    entry.flag = 0;
    s_LazyMethodCache->Insert(klass, hash, entry);
    return entry.method;
}
