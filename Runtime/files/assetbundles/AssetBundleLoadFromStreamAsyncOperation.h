#pragma once
// AssetBundleLoadFromStreamAsyncOperation: receives a bundle archive as a byte
// stream and has the archive converter rewrite it, as it arrives, into a
// "__data" file that can be read at random. With a cache folder name and a disk
// cache the file is written into the cache's temporary area and, once the CRC
// is checked, moved into the named cache folder with its "__info"; otherwise it
// lives in a temporary "mem:/" folder named after the archive's first node. The
// base class makes the bundle.
//
// AssetBundleLoadFromCacheAsyncOperation opens a cached copy of a URL and
// version without a download, or finishes without a bundle so that its maker
// downloads it.
//
// Threading: FeedData and FinishStream run on the thread that receives the
// data; with threaded conversion the converter's callbacks run on its thread.
// The cached lookup runs on the background worker before the operation enters
// the preload queue.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/files/archive/ArchiveStorageConverter.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/files/vfs/File.h"

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    explicit AssetBundleLoadFromStreamAsyncOperation(const core::string& bundleName);

    float GetProgress() override;
    void SetPriority(int32_t priority) override;

    // False once a result is set or the archive is open, or when the converter
    // refuses the piece.
    bool FeedData(const void* data, size_t size);
    // After the last piece: finishes the conversion, checks the CRC and opens the
    // archive.
    bool FinishStream();
    uint64_t GetExpectedArchiveSize();
    void SetThreadedConversion(bool threaded) { m_ThreadedConversion = threaded; }
    // Empty: not cached. Set by the maker; cleared when the data goes to "mem:/".
    const core::string& GetCacheFolderName() const { return m_CacheFolderName; }
    void SetCacheFolderName(const core::string& name) { m_CacheFolderName = name; }

    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

protected:
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    core::string m_CacheFolderName;

private:
    // The header is read: make the cache entry's folder (or, failing that, a
    // temporary one) and open the storage's files in it.
    bool PrepareStorage(ArchiveStorageConverter& converter);
    // The directory is read: an asset bundle holds at least one serialized file.
    bool CheckDirectory(const ArchiveStorageReader& reader);

    bool PrepareCacheFolder(ArchiveStorageConverter& converter);
    bool PrepareTemporaryFolder();
    // Marks the data folder, opens its "__lock" and the converter's "__data";
    // answers kResultNone or the result code of the step that failed.
    ResultCode OpenStorageFiles(ArchiveStorageConverter& converter);
    // Gives up the cache entry being written: its lock and folder go.
    void DropCacheEntry();
    bool FinishConversion();
    bool CommitToCache();

    ArchiveStorageConverter* m_Converter = nullptr;
    std::atomic<float> m_StreamProgress{0.0f}; // written while feeding, read by the main thread
    File m_LockFile;
    bool m_ThreadedConversion = false;
    // The data folder is a cache entry being written in the temporary area.
    bool m_WritingCacheEntry = false;
};

class AssetBundleLoadFromCacheAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    AssetBundleLoadFromCacheAsyncOperation(const core::string& url, const Hash128& versionHash);

    // Names the cache folder and schedules the lookup on the background worker
    // (inline without one); the job adds the operation to the preload queue and
    // drops the reference the maker handed to it.
    void Start();
    // True when the cached copy was opened (background worker).
    bool TryCachedCopy();

private:
    static void RunCachedLookup(void* operation);

    Hash128 m_VersionHash;
    core::string m_URL;
};
