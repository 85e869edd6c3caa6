#pragma once
// A hash map keyed by InstanceID: sparsehash's dense_hash_map with Robert
// Jenkins' integer hash, empty key -1 and erased key -2 (neither is ever a valid
// ID: run-time IDs are even, persistent IDs positive), at least 32 buckets, and
// dense_hash_map's own load limits (shrink below 0.2, grow above 0.5). Bucket
// storage is taken under the label given (STL by default).
//
// InstanceIDMap, the map of live objects, is the instance for Object pointers.
// Not synchronised: the object registry lock guards InstanceIDMap.
#include <cstdint>
#include <functional>
#include <utility>

#include <sparsehash/dense_hash_map>

#include "Runtime/objects/DenseHashSupport.h"

template <typename T, MemoryLabel kLabel = kMemSTL>
class InstanceIDHashMap : public google::dense_hash_map<int32_t, T, JenkinsIntHash, std::equal_to<int32_t>,
                                                        DenseHashAllocator<std::pair<const int32_t, T>, kLabel>>
{
    using Base = google::dense_hash_map<int32_t, T, JenkinsIntHash, std::equal_to<int32_t>,
                                        DenseHashAllocator<std::pair<const int32_t, T>, kLabel>>;

public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kErasedKey = -2;
    static constexpr size_t kMinimumBuckets = 32;

    InstanceIDHashMap()
    {
        this->set_empty_key(kEmptyKey);
        this->set_deleted_key(kErasedKey);
    }
    // Room for at least that many buckets (rounded up to a power of two) before
    // the first growth.
    explicit InstanceIDHashMap(size_t bucketCount)
        : Base(ItemsForBuckets(bucketCount))
    {
        this->set_empty_key(kEmptyKey);
        this->set_deleted_key(kErasedKey);
    }

    // The mapped value, or the fallback when the key is absent.
    T Find(int32_t key, T fallback = T()) const
    {
        auto it = this->find(key);
        return it != this->end() ? it->second : fallback;
    }

    // The bucket a lookup or insertion of the key probes first. The bucket
    // array is not exposed, but end() points one past it.
    const typename Base::value_type* FirstProbe(int32_t key) const
    {
        const size_t buckets = this->bucket_count();
        return this->end().pos - buckets + (this->hash_funct()(key) & (buckets - 1));
    }
    // A hint for a key about to be inserted (or looked up): with keys spread
    // over a table larger than the caches, asking for the first probe a few
    // keys ahead overlaps the misses that would otherwise come one by one.
    void PrefetchFirstProbe(int32_t key) const { __builtin_prefetch(FirstProbe(key), 1); }

private:
    // dense_hash_map sizes for an expected element count and grows once that
    // count reaches half the buckets: one element fewer than half keeps the
    // requested bucket count.
    static size_t ItemsForBuckets(size_t bucketCount)
    {
        return bucketCount / 2 > kMinimumBuckets / 2 ? bucketCount / 2 - 1 : kMinimumBuckets / 2 - 1;
    }
};

class Object;
using InstanceIDMap = InstanceIDHashMap<Object*>;

// The map of live objects (null before the object model's runtime
// initialisation and after its clean-up). Change it only under the object
// registry lock.
InstanceIDMap* GetInstanceIDMap();
