#pragma once
// The command lists of one script class, one per transfer key, built together
// the first time a transfer of the class needs one: keys 1, 3, 6, 0x107 and 5
// in that order, then whatever the registered extra builders add (the JSON
// module: 9 and 8). Hangs off the class's MonoScriptCache and lives as long.
//
// Publishing: the cache is built outside any lock and put in the script cache
// with a compare-and-swap from empty; a thread that loses the race frees its
// own and uses the winner's. A published cache is only read.
#include <cstdint>

#include "Runtime/Mono/serialize/ManagedTransferTable.h"

struct ScriptClassSerializationCache
{
    static constexpr int32_t kCapacity = 9;

    struct Entry
    {
        uint16_t key = 0;
        ManagedCommandList list;
    };

    Entry entries[kCapacity];
    int32_t count = 0;

    // The list of the key (both bytes compared), or null.
    const ManagedCommandList* Find(uint16_t key) const;
};

// Adds a list under the key; a full cache (or a key already present) refuses
// it with a logged error and answers null.
ManagedCommandList* AddCommandListToCache(ScriptClassSerializationCache& cache, uint16_t key);

// Builds a class's cache (not published).
ScriptClassSerializationCache* BuildScriptClassSerializationCache(ScriptingClassPtr klass);
void DeleteScriptClassSerializationCache(ScriptClassSerializationCache* cache);
// The published cache of the script cache, built and published on first use.
const ScriptClassSerializationCache* GetScriptClassSerializationCache(MonoScriptCache& scriptCache);
