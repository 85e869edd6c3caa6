/*
 * Builds the command lists of a script class, looks them up by key and publishes them once per
 * script cache. GetScriptClassSerializationCache is the way in: it answers the stored pointer or
 * builds a cache and offers it by compare-and-swap. A build fills the built-in lists first, then
 * calls the registered builders, which get the same cache to add to. The builder set is shared by
 * all classes and guarded by its own mutex; it is consulted only during a build, so a builder
 * registered later adds nothing to caches already built.
 */
#include "Runtime/Mono/serialize/ScriptClassSerializationCache.h"

#include <algorithm>
#include <mutex>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
struct ManagedBuilderSet
{
    std::mutex mutex;
    dynamic_array<ManagedCommandListBuilder> builders{kMemSerialization};
};

// The function-local static is constructed on the first call, so a builder can register during
// static initialization whatever the order of the translation units.
ManagedBuilderSet& ManagedCommandListBuilders()
{
    static ManagedBuilderSet s_Set;
    return s_Set;
}

// The keys every class cache holds, in build order.
constexpr uint16_t kScriptCacheBuiltInKeys[] = {kManagedKeyDirectRead, kManagedKeyWrite, kManagedKeyTypeTree,
                                                kManagedKeyRemap, kManagedKeyTolerantRead};
} // namespace

const ManagedCommandList* ScriptClassSerializationCache::Find(uint16_t key) const
{
    // Stops at count because unused entries have key 0: scanning the whole array would make
    // Find(0) match an empty slot.
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].key == key)
            return &entries[i].list;
    return nullptr;
}

ManagedCommandList* AddCommandListToCache(ScriptClassSerializationCache& cache, uint16_t key)
{
    // Find answers the first match, so a second list under the same key could never be reached.
    if (cache.Find(key) != nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Script class serialization cache already holds a list for key 0x%x", key);
        return nullptr;
    }
    if (cache.count >= ScriptClassSerializationCache::kCapacity)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Script class serialization cache is full (%d lists); the list for key 0x%x is not kept",
                        ScriptClassSerializationCache::kCapacity, key);
        return nullptr;
    }
    // Entries sit in a fixed array, so the returned pointer stays valid while later lists are
    // added. The list is still empty here; the caller fills it.
    ScriptClassSerializationCache::Entry& entry = cache.entries[cache.count++];
    entry.key = key;
    return &entry.list;
}

void RegisterCommandListBuilder(ManagedCommandListBuilder builder)
{
    ManagedBuilderSet& set = ManagedCommandListBuilders();
    std::lock_guard<std::mutex> lock(set.mutex);
    // Null and repeated builders are ignored without a log, so one unregister undoes any number of
    // registrations.
    if (builder != nullptr && std::find(set.builders.begin(), set.builders.end(), builder) == set.builders.end())
        set.builders.PushBack(builder);
}

void UnregisterCommandListBuilder(ManagedCommandListBuilder builder)
{
    ManagedBuilderSet& set = ManagedCommandListBuilders();
    std::lock_guard<std::mutex> lock(set.mutex);
    auto found = std::find(set.builders.begin(), set.builders.end(), builder);
    if (found != set.builders.end())
        set.builders.Erase(static_cast<size_t>(found - set.builders.begin()));
}

ScriptClassSerializationCache* BuildScriptClassSerializationCache(ScriptingClassPtr klass)
{
    auto* cache = VELTO_NEW(ScriptClassSerializationCache, kMemMono);
    // Handed into each list and read back after it, so a depth warning given for one key is known
    // to the keys that follow.
    bool depthLimitReported = false;
    // Every key's list walks the same fields, so a list starts with room for
    // as many commands as the one before it took instead of doubling from one.
    size_t previousCount = 0;
    for (uint16_t key : kScriptCacheBuiltInKeys)
    {
        // A key without a table gets no entry, and Find answers null for it in this cache from
        // then on.
        const ManagedTransferTable* table = ManagedTransferTableFor(key);
        if (table == nullptr)
            continue;
        ManagedCommandList* list = AddCommandListToCache(*cache, key);
        if (list == nullptr)
            continue;
        if (previousCount != 0)
            list->commands.Reserve(previousCount);
        list->depthLimitReported = depthLimitReported;
        ManagedWalkState walk;
        walk.klass = klass;
        walk.key = key;
        walk.table = table;
        walk.depth = 0;
        BuildManagedCommandList(walk, *list, nullptr);
        depthLimitReported = list->depthLimitReported;
        previousCount = list->commands.size();
    }
    // The builders are copied under the lock and called after it is released; the mutex is not
    // recursive, so a builder that registers another would otherwise deadlock.
    dynamic_array<ManagedCommandListBuilder> builders(kMemTempAlloc);
    {
        ManagedBuilderSet& set = ManagedCommandListBuilders();
        std::lock_guard<std::mutex> lock(set.mutex);
        for (ManagedCommandListBuilder builder : set.builders)
            builders.PushBack(builder);
    }
    // With all five built-in lists present, four of the nine slots are left for these builders.
    for (ManagedCommandListBuilder builder : builders)
        builder(klass, *cache, depthLimitReported);
    return cache;
}

void DeleteScriptClassSerializationCache(ScriptClassSerializationCache* cache)
{
    if (cache != nullptr)
        VELTO_DELETE(cache, kMemMono);
}

const ScriptClassSerializationCache* GetScriptClassSerializationCache(MonoScriptCache& scriptCache)
{
    // Acquire pairs with the release half of the swap below, so a thread that sees the pointer
    // also sees the finished lists.
    ScriptClassSerializationCache* published = scriptCache.serializationCache.load(std::memory_order_acquire);
    if (published != nullptr)
        return published;
    ScriptClassSerializationCache* built = BuildScriptClassSerializationCache(scriptCache.klass);
    ScriptClassSerializationCache* expected = nullptr;
    // On failure the swap stores the winner's pointer in expected. The strong form cannot fail
    // spuriously, which would leave expected null and return null.
    if (scriptCache.serializationCache.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
        return built;
    DeleteScriptClassSerializationCache(built);
    return expected;
}
