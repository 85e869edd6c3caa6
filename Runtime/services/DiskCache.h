#pragma once
// The disk cache of downloaded content. Its root is "VeltoCache" in the
// application's Library directory; the one cache, "Shared", holds a directory
// per cached item (named by CacheFolderNameForURL) with the item's files and an
// "__info" text file, and the root's "Temp" area holds entries being written.
// An index of the entries (oldest first) is read by the "ReadCacheIndex" thread
// when the cache opens; entries unused for 150 days are deleted then, and the
// oldest entries not in use and not locked are evicted when space is needed.
//
// Threading: every change of the counters, the index and the in-use set happens
// under the cache's recursive lock, so any thread may call the operations. The
// index thread reads the disk without the lock and takes it to insert.
//
// Safety: the "__info" files are outside data; their numbers are bounded and
// names with "/" or ".." make an entry incomplete. Deleting is confined to the
// cache root and never follows a symbolic link.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/RecursiveLock.h"

struct CacheEntryRecord
{
    core::string path;
    int64_t size = 0;
    int32_t number = 0; // the decimal number after the last "@" of the directory name
    int64_t time = 0;
};

class CacheFolder
{
public:
    static constexpr int32_t kExpirationDelay = 12960000; // 150 days

    // cacheRoot: the "VeltoCache" directory (empty when there is no Library
    // directory; every path is empty then).
    explicit CacheFolder(const core::string& cacheRoot);
    // Ends an unfinished indexing pass and joins the thread; nothing on disk changes.
    ~CacheFolder();
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    void Open(const core::string& name, bool reindex);
    // The cache directory joined with the name; with create the directory and
    // its parents are made (empty on failure). An empty name: the cache directory.
    core::string GetEntryPath(const core::string& name, bool create);
    void RegisterEntry(const core::string& path, int64_t size);
    void TouchEntry(const core::string& path, int64_t time);
    // Counted: a path marked twice stays in use until released twice.
    void MarkInUse(const core::string& path);
    void ReleaseInUse(const core::string& path);
    bool IsInUse(const core::string& path);
    uint64_t GetAvailableSpace();
    bool EvictForBytes(uint64_t bytes);
    bool EvictUntilFree(uint64_t bytes);
    void WriteRootInfo(bool renew);

    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // Returns once the indexing pass has ended.
    void WaitForIndex();
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    // Drops the path's record (its directory was deleted).
    void ForgetEntry(const core::string& path);
    int64_t GetUsedBytes();
    int64_t GetMaximumBytes();
    void SetMaximumBytes(int64_t bytes);
    int64_t GetExpirationTime();
    // A copy of the index, oldest first.
    dynamic_array<CacheEntryRecord> GetEntries();

private:
    static void* ReadCacheIndexThread(void* userData);
    // Under the lock: deletes the oldest qualifying entries while the amount
    // (starting at start) is below bytes; the amount reached.
    uint64_t EvictLocked(uint64_t start, uint64_t bytes, bool countFromUsed);
    bool MayEvict(const CacheEntryRecord& entry);

    core::string m_Root;
    core::string m_Name;
    int64_t m_ExpirationTime;
    int64_t m_UsedBytes = 0;
    int64_t m_MaximumBytes;
    EngineThread m_Thread;
    bool m_ThreadStarted = false;
    RecursiveLock m_Lock;
    std::atomic<bool> m_Ready{false};
    std::multimap<int64_t, CacheEntryRecord> m_Entries;
    std::map<core::string, int32_t> m_InUse;
};

class DiskCache
{
public:
    // libraryDirectory: the application's Library directory (may be empty).
    explicit DiskCache(const core::string& libraryDirectory);
    ~DiskCache();
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    // Opens "Shared" without a size limit, cleans the temporary area, marks ready.
    void Init();
    void OpenCache(const core::string& name, int64_t maximumBytes);

    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    CacheFolder* GetCurrentFolder() const { return m_Current; }
    const core::string& GetLibraryDirectory() const { return m_LibraryDirectory; }
    // The "VeltoCache" directory, or empty.
    core::string GetCacheRoot() const;
    bool IsCompressionEnabled() const { return m_CompressionEnabled.load(std::memory_order_relaxed); }
    void SetCompressionEnabled(bool on) { m_CompressionEnabled.store(on, std::memory_order_relaxed); }

private:
    core::string m_LibraryDirectory;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_CompressionEnabled{true};
    CacheFolder* m_Current = nullptr;
};

// The engine's cache, made (over the shell's Library directory) and initialised
// on first use; it lives until DestroyDiskCache.
DiskCache* DiskCacheInstance();
// Replaces the engine's cache by one over the given Library directory (tests).
DiskCache* RecreateDiskCache(const core::string& libraryDirectory);
void DestroyDiskCache();

// The cache root joined with the name; see CacheFolder::GetEntryPath for create.
core::string ResolveCachePath(const core::string& name, bool create);
bool ReadEntryInfo(const core::string& entryPath, int64_t* time, dynamic_array<core::string>* files);
uint32_t WriteEntryInfo(const core::string& entryPath, const dynamic_array<core::string>& files, int64_t time);
core::string GetCacheTempFolder();
void CleanCacheTempFolder();
bool MoveCacheFolder(const core::string& from, const core::string& to);
core::string CacheFolderNameForURL(const core::string& url, const Hash128& versionHash);
bool IsVersionCached(const core::string& url, const Hash128& versionHash);
// Deletes a file or directory tree strictly below the cache root without
// following symbolic links; anything else is refused with a logged error.
bool DeleteCachePath(const core::string& path);

// Fills the bundle loaders' cache table with this cache (done at runtime start).
void InstallDiskCacheHooks();
