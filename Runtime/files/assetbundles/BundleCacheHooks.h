#pragma once
// The disk cache as the bundle loaders need it. The cache belongs to the engine
// services, a later module, which installs this table when the runtime starts.
// Without a table (or with one whose entries are missing) there is no cache:
// nothing is looked up, every download is converted into a "mem:/" folder.
//
// Entries may be called from any thread (the converter's thread, the background
// worker); the cache guards itself.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"

struct BundleCacheHooks
{
    // The cache has been opened (its index may still be read).
    bool (*isReady)() = nullptr;
    // The index of the cache's entries has been read: storing may begin.
    bool (*isIndexReady)() = nullptr;
    // Whether cached bundles are re-compressed (LZ4) or stored uncompressed.
    bool (*isCompressionEnabled)() = nullptr;
    core::string (*folderNameForURL)(const core::string& url, const Hash128& versionHash) = nullptr;
    // The entry directory of a name (the cache directory for an empty name);
    // with create the directory is made. Empty on failure.
    core::string (*getEntryPath)(const core::string& name, bool create) = nullptr;
    // True when the entry's "__info" is complete; the time and names when asked.
    bool (*readEntryInfo)(const core::string& entryPath, int64_t* time, dynamic_array<core::string>* files) = nullptr;
    // The bytes written, 0 on failure.
    uint32_t (*writeEntryInfo)(const core::string& entryPath, const dynamic_array<core::string>& files,
                               int64_t time) = nullptr;
    void (*touchEntry)(const core::string& entryPath, int64_t time) = nullptr;
    void (*markInUse)(const core::string& entryPath) = nullptr;
    void (*releaseInUse)(const core::string& entryPath) = nullptr;
    void (*registerEntry)(const core::string& entryPath, int64_t size) = nullptr;
    uint64_t (*getAvailableSpace)() = nullptr;
    bool (*evictForBytes)(uint64_t bytes) = nullptr;
    // A new empty directory in the cache's temporary area; empty on failure.
    core::string (*getCacheTempFolder)() = nullptr;
    bool (*moveCacheFolder)(const core::string& from, const core::string& to) = nullptr;
    // Deletes a directory below the cache root with its contents; anything
    // outside the root is refused.
    bool (*deleteCachePath)(const core::string& path) = nullptr;
};

void SetBundleCacheHooks(const BundleCacheHooks& hooks);
void ResetBundleCacheHooks();
const BundleCacheHooks& GetBundleCacheHooks();
// Every entry is installed and the cache is open.
bool IsBundleCacheAvailable();
