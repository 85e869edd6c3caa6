/*
 * Tests a hash table that maps a class and a method-name hash to a method, first alone with
 * made-up keys and then through the name lookup that fills the shared cache. A failed lookup is
 * stored too, as an entry with a null method, so a successful find does not by itself mean that
 * the method exists.
 */
#include "Runtime/Mono/LazyMethodCache.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
ScriptingClassPtr FakeClass(uintptr_t n)
{
    // These are invented addresses that serve as keys only, so they must not be dereferenced.
    return reinterpret_cast<ScriptingClassPtr>(n * 64);
}

TEST(LazyMethodCacheTest, GrowsPastHalfFullAndClearsBackTo32Buckets)
{
    LazyMethodCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    LazyMethodCache::Entry entry;
    EXPECT_FALSE(cache.Find(FakeClass(1), 5, entry));
    for (uint32_t i = 0; i < 16; ++i)
        cache.Insert(FakeClass(1), i, LazyMethodCache::Entry{reinterpret_cast<ScriptingMethodPtr>((i + 1) * 16), 0});
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    // Sixteen entries are exactly half of 32 buckets and fit; one more passes half and doubles the
    // table to 64.
    cache.Insert(FakeClass(2), 99, LazyMethodCache::Entry{}); // the 17th entry, a stored miss
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    for (uint32_t i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(cache.Find(FakeClass(1), i, entry)) << i;
        EXPECT_EQ(entry.method, reinterpret_cast<ScriptingMethodPtr>((i + 1) * 16));
    }
    ASSERT_TRUE(cache.Find(FakeClass(2), 99, entry));
    EXPECT_EQ(entry.method, nullptr);
    // Hash 99 is stored for class 2 only, so the class must be part of the key.
    EXPECT_FALSE(cache.Find(FakeClass(3), 99, entry));

    cache.Clear();
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetLiveCount(), 0u);
    EXPECT_FALSE(cache.Find(FakeClass(1), 0, entry));
}

TEST(LazyMethodCacheTest, NameLookupsStoreHitsAndMisses)
{
    EnsureScriptComponentWorld();
    LazyMethodCache* cache = GetLazyMethodCache();
    ASSERT_NE(cache, nullptr);
    // The cache is shared between tests, so it is emptied to make the live counts below exact.
    cache->Clear();
    ScriptingClassPtr klass = ambrel::ClassOf<GameScripts::Receiver>();
    ScriptingMethodPtr hit = FindMethodByNameCached(klass, "Hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(FindMethodByNameCached(klass, "NoSuchMethod"), nullptr);
    EXPECT_EQ(cache->GetLiveCount(), 2u);
    LazyMethodCache::Entry entry;
    ASSERT_TRUE(cache->Find(klass, ScriptMethodNameHash("NoSuchMethod"), entry));
    EXPECT_EQ(entry.method, nullptr);
    // A base-class method is found through the class.
    EXPECT_NE(FindMethodByNameCached(klass, "get_enabled"), nullptr);
    EXPECT_EQ(FindMethodByNameCached(klass, "Hit"), hit);
    // Only get_enabled added an entry; the repeated "Hit" was answered from the existing one.
    EXPECT_EQ(cache->GetLiveCount(), 3u);
}
} // namespace
