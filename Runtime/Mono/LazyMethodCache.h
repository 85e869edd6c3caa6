#pragma once
// LazyMethodCache: the process-wide memo of script methods found by name. An
// open-addressing table from (class, 32-bit hash of the method name) to the
// method found (or none: misses are stored too), so that a name lookup costs
// one hash of the name and one probe sequence after its first call. Names are
// not stored: two names of one class with the same hash share an entry.
//
// Buckets are a power of two, at least 32; probing moves k buckets further
// after the k-th probe. The table grows before it would be more than half
// full and only shrinks when cleared. Entries are never removed one by one.
//
// Main thread only; no locks.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

class LazyMethodCache
{
public:
    struct Entry
    {
        ScriptingMethodPtr method = nullptr;
        uint8_t flag = 0;
    };

    static constexpr size_t kMinimumBuckets = 32;

    LazyMethodCache();
    ~LazyMethodCache();
    LazyMethodCache(const LazyMethodCache&) = delete;
    LazyMethodCache& operator=(const LazyMethodCache&) = delete;

    // False when the pair has no entry.
    bool Find(ScriptingClassPtr klass, uint32_t nameHash, Entry& out) const;
    // Stores (or replaces) the pair's entry.
    void Insert(ScriptingClassPtr klass, uint32_t nameHash, const Entry& entry);
    // Back to 32 empty buckets.
    void Clear();

    size_t GetBucketCount() const { return m_BucketCount; }
    size_t GetLiveCount() const { return m_LiveCount; }

private:
    struct Key
    {
        ScriptingClassPtr klass;
        uint64_t hash; // the name hash; 0 and 1 with no class mark empty and deleted buckets
    };
    struct Bucket
    {
        Key key;
        Entry value;
    };

    static bool IsEmpty(const Key& key) { return key.klass == nullptr && key.hash == 0; }
    static bool IsDeleted(const Key& key) { return key.klass == nullptr && key.hash == 1; }
    size_t StartBucket(const Key& key) const;
    void Rebuild(size_t bucketCount);
    void Allocate(size_t bucketCount);

    Bucket* m_Buckets;
    size_t m_BucketCount;
    size_t m_LiveCount;
    size_t m_DeletedCount;
};

// The hash the table files a name under.
uint32_t ScriptMethodNameHash(const char* name);

// The process-wide table: made by CreateLazyMethodCache at engine start (which
// also puts its clear on the scripts-loaded event list), freed by
// DestroyLazyMethodCache. Null outside that span.
void CreateLazyMethodCache();
void DestroyLazyMethodCache();
LazyMethodCache* GetLazyMethodCache();

// The method of that name on the class or its bases (any parameter count),
// remembered in the table; null for none. Without the table it searches
// every time.
ScriptingMethodPtr FindMethodByNameCached(ScriptingClassPtr klass, const char* name);
