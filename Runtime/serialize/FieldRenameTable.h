#pragma once
// The global table of former field names: under the key (class or structure
// name, current field name) the set of names the field was stored under
// before. The tolerant reader and the JSON reader look a field up under those
// names when its current name is not stored.
//
// Filled during class registration on the main thread (writes from other
// threads are refused) and read without locks afterwards. Names are held by reference: register static strings only.
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

struct FieldNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct FieldRenameKeyLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        if (first != 0)
            return first < 0;
        return std::strcmp(a.second, b.second) < 0;
    }
};

using FieldRenameSet = std::set<const char*, FieldNameLess, StlAllocator<const char*, kMemSerialization>>;
using FieldRenameTable =
    std::map<std::pair<const char*, const char*>, FieldRenameSet, FieldRenameKeyLess,
             StlAllocator<std::pair<const std::pair<const char*, const char*>, FieldRenameSet>, kMemSerialization>>;

// Adds oldName to the set of (className, newName); creates the table on first
// use. Main thread only: a call from another thread is refused and logged.
void RegisterFieldRename(const char* className, const char* oldName, const char* newName);
// The table, or null before the first registration and after the clean-up.
FieldRenameTable* GetFieldRenameTable();
// The former names of (className, newName), or null when the table is null or
// has no such key.
const FieldRenameSet* FindFieldRenames(const FieldRenameTable* table, const char* className, const char* newName);
// Destroys the table (shutdown).
void CleanupFieldRenameTable();
// Registers the renames of the engine's classes (a fixed list, so later
// subsystems' classes find their former names even before they exist). Runs
// with the runtime initialisation callbacks; registering twice adds nothing.
void RegisterEngineFieldRenames();
