/*
 * Converts an AssetBundle download into a "__data" file that can be read at random, and looks for
 * a copy already in the disk cache. Pieces go through FeedData to the converter, whose callbacks
 * choose the folder once the header is known and refuse an archive without a serialized file.
 * FinishStream then checks the CRC, commits the cache entry and opens the archive. These steps
 * share the data path, the lock file and the result code, of which the first one set stays. The
 * cache variant tries an existing entry before the operation joins the preload queue.
 */
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"

#include <cstdio>
#include <ctime>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"

namespace
{
constexpr uint32_t kBundleStreamChunkSize = 0x20000;
constexpr int kBundleStreamFolderAttempts = 100;
constexpr int32_t kBundleStreamLockExclusive = 2;
constexpr int32_t kBundleStreamLockRelease = 8;

// Surplus arguments are ignored by snprintf, so b and c may stay empty. The text is cut at 2047
// characters.
core::string BundleStreamFormat(const char* format, const core::string& a, const core::string& b = core::string(),
                                const core::string& c = core::string())
{
    char text[2048];
    std::snprintf(text, sizeof(text), format, a.c_str(), b.c_str(), c.c_str());
    return core::string(text);
}

core::string BundleStreamFileIn(const core::string& folder, const char* name)
{
    return AppendPathComponent(folder, core::string(name));
}
} // namespace

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const core::string& bundleName)
    : AssetBundleLoadFromAsyncOperation(bundleName)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // Stops the converter's thread and closes its output before the base
    // class deletes the folder.
    delete m_Converter;
    m_Converter = nullptr;
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
    // An entry that never reached its cache folder is of no use to anyone.
    if (m_WritingCacheEntry && !m_DataPath.empty())
    {
        const BundleCacheHooks& hooks = GetBundleCacheHooks();
        if (hooks.deleteCachePath != nullptr)
            hooks.deleteCachePath(m_DataPath);
        // With the path cleared, the base destructor finds no folder left to delete.
        SetDataPath(core::string(), false);
    }
}

// Streaming fills the first 90 percent and the base operation's progress the rest: half the stream
// with a base value of 0 gives 0.45. Once the bundle's ID is published the answer is 1, whatever
// the two parts say.
float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    if (GetBundleInstanceID() != 0)
        return 1.0f;
    return 0.9f * m_StreamProgress + 0.1f * PreloadManagerOperation::GetProgress();
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority)
{
    PreloadManagerOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetWorkerPriority(priority);
}

// The first call creates the converter, even for a size of 0. A refused piece sets
// kResultDecompressFailed, but a callback may already have set a more exact code, and SetResult
// keeps that one.
bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* data, size_t size)
{
    if (GetResultCode() != kResultNone || m_Reader != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = new ArchiveStorageConverter(this, m_ThreadedConversion);
        m_Converter->SetWorkerPriority(GetPriority());
    }
    if (size != 0 && m_Converter->Feed(data, size) < 0)
    {
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_StreamProgress = m_Converter->Progress();
    // Without a thread the directory check runs inside Feed.
    return GetResultCode() == kResultNone;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetExpectedArchiveSize()
{
    return m_Converter != nullptr ? m_Converter->ArchiveSize() : 0;
}

// A false return sends PrepareStorage to the memory folder, so a full or unusable cache does not
// fail the download and no result code is set here.
bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheFolder(ArchiveStorageConverter& converter)
{
    if (m_CacheFolderName.empty() || !IsBundleCacheAvailable())
        return false;
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    const core::string finalFolder = hooks.getEntryPath(m_CacheFolderName, false);
    if (finalFolder.empty())
        return false;
    // An old entry has to go first, since CommitToCache moves the new folder to this very path.
    if (DirectoryExists(finalFolder) && !hooks.deleteCachePath(finalFolder))
    {
        VELTO_LOG_WARNING("Couldn't remove existing cached file '%s'.", finalFolder.c_str());
        return false;
    }
    const uint64_t needed = converter.ExpectedOutputSize();
    // Eviction runs only when space is short and is asked for the whole size: with 30 MB free and
    // 50 MB needed, evictForBytes gets 50 MB, not the missing 20.
    if (hooks.getAvailableSpace() < needed && !hooks.evictForBytes(needed))
    {
        VELTO_LOG_WARNING("Not enough space in cache to write file.");
        return false;
    }
    const core::string folder = hooks.getCacheTempFolder();
    if (folder.empty() || !DirectoryExists(folder))
    {
        VELTO_LOG_WARNING("Couldn't create temporary cache directory '%s'!", folder.c_str());
        return false;
    }
    SetDataPath(folder, true);
    // From here on this operation owns the temporary folder: DropCacheEntry or the destructor
    // deletes it unless CommitToCache moves it away.
    m_WritingCacheEntry = true;
    return true;
}

// Turns the temporary folder into a cache entry: write the info, drop the lock file, move the
// folder, register it. Data that went to memory has nothing to commit and counts as success. On a
// failure m_WritingCacheEntry stays set, so the destructor removes the folder.
bool AssetBundleLoadFromStreamAsyncOperation::CommitToCache()
{
    if (m_CacheFolderName.empty() || !m_WritingCacheEntry)
        return true;
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    const core::string& name = GetBundleName();
    dynamic_array<core::string> files(kMemTempAlloc);
    files.PushBack(core::string("__data"));
    const uint32_t infoSize = hooks.writeEntryInfo != nullptr
                                  ? hooks.writeEntryInfo(m_DataPath, files, static_cast<int64_t>(std::time(nullptr)))
                                  : 0;
    if (infoSize == 0)
    {
        SetResult(kResultCacheFailed,
                  BundleStreamFormat("Couldn't write cache header file when caching AssetBundle '%s'.", name).c_str());
        return false;
    }
    const core::string dataFile = BundleStreamFileIn(m_DataPath, "__data");
    const uint64_t dataSize = GetFileSize(dataFile);
    // The lock is released and its file deleted before the move, or the entry would carry a
    // "__lock" into the cache.
    if (m_LockFile.IsOpen())
    {
        m_LockFile.Lock(kBundleStreamLockRelease);
        m_LockFile.Close();
    }
    DeletePathIfExists(BundleStreamFileIn(m_DataPath, "__lock").c_str(), false);

    if (hooks.getEntryPath(core::string(), true).empty())
    {
        SetResult(
            kResultCacheFailed,
            BundleStreamFormat("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataPath, name)
                .c_str());
        return false;
    }
    const core::string finalFolder = hooks.getEntryPath(m_CacheFolderName, false);
    if (finalFolder.empty() || !hooks.moveCacheFolder(m_DataPath, finalFolder))
    {
        SetResult(kResultCacheFailed,
                  BundleStreamFormat("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                                     m_DataPath, finalFolder, name)
                      .c_str());
        return false;
    }
    // Must be cleared once the move has succeeded: m_DataPath is about to name the final folder,
    // which the destructor would otherwise delete.
    m_WritingCacheEntry = false;
    ApplyFileAttributes(BundleStreamFileIn(finalFolder, "__data"), 1, 1);
    hooks.markInUse(finalFolder);
    // The registered size counts both files: an info of 100 bytes and data of 5000 make 5100.
    hooks.registerEntry(finalFolder, static_cast<int64_t>(infoSize + dataSize));
    SetDataPath(finalFolder, true);
    return true;
}

// Clearing the cache folder name makes CommitToCache do nothing for this data. The folder is named
// after the archive's first node when the converter already lists one, else by the default. The
// memory file system is acquired before the folder is made and released again if that fails.
bool AssetBundleLoadFromStreamAsyncOperation::PrepareTemporaryFolder()
{
    m_CacheFolderName = core::string();
    FileSystemInstance()->AcquireMemoryFileSystem();
    core::string name("VeltoAssetBundle");
    if (m_Converter != nullptr)
    {
        const ArchiveNodeArray* nodes = m_Converter->Nodes();
        if (nodes != nullptr && !nodes->empty())
            name = MakeSafeBundleFolderName(core::string((*nodes)[0].path));
    }
    const core::string folder =
        CreateTemporaryCacheDirectory(AppendPathComponent(core::string("mem:/"), name), kBundleStreamFolderAttempts);
    if (folder.empty())
    {
        FileSystemInstance()->ReleaseMemoryFileSystem();
        return false;
    }
    SetDataPath(folder, false);
    return true;
}

AssetBundleLoadFromAsyncOperation::ResultCode
AssetBundleLoadFromStreamAsyncOperation::OpenStorageFiles(ArchiveStorageConverter& converter)
{
    ApplyFileAttributes(m_DataPath, 3, 3);
    if (!m_LockFile.Open(AppendPathComponent(m_DataPath, core::string("__lock")), 1, 1))
        return kResultCacheFailed;
    m_LockFile.Lock(kBundleStreamLockExclusive);
    const core::string dataFile = AppendPathComponent(m_DataPath, core::string("__data"));
    // Compression is on unless a disk cache says otherwise.
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    const bool compress = hooks.isCompressionEnabled == nullptr || hooks.isCompressionEnabled();
    if (!converter.OpenOutput(dataFile.c_str(), compress ? kCompressionLz4 : kCompressionNone, kBundleStreamChunkSize))
        return kResultDecompressFailed;
    return kResultNone;
}

// The lock file must be closed here because OpenStorageFiles opens the same m_LockFile again in
// the memory folder. Clearing the flag and the path keeps the destructor from deleting the entry a
// second time.
void AssetBundleLoadFromStreamAsyncOperation::DropCacheEntry()
{
    if (m_LockFile.IsOpen())
    {
        m_LockFile.Lock(kBundleStreamLockRelease);
        m_LockFile.Close();
    }
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    if (hooks.deleteCachePath != nullptr)
        hooks.deleteCachePath(m_DataPath);
    m_WritingCacheEntry = false;
    SetDataPath(core::string(), false);
}

bool AssetBundleLoadFromStreamAsyncOperation::OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    return PrepareStorage(converter);
}

bool AssetBundleLoadFromStreamAsyncOperation::OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader)
{
    return CheckDirectory(reader);
}

// Makes at most two tries, the cache entry and then the memory folder. Only a failure of the
// second sets a result code.
bool AssetBundleLoadFromStreamAsyncOperation::PrepareStorage(ArchiveStorageConverter& converter)
{
    if (PrepareCacheFolder(converter))
    {
        if (OpenStorageFiles(converter) == kResultNone)
            return true;
        // The entry's folder was made, yet its files cannot be (no space or
        // inodes left, a read-only cache): the download is not lost for that,
        // it loads from memory and is not cached.
        VELTO_LOG_WARNING("Couldn't write the cache entry '%s'; the AssetBundle '%s' is loaded without caching it.",
                          m_DataPath.c_str(), GetBundleName().c_str());
        DropCacheEntry();
    }
    if (!PrepareTemporaryFolder())
    {
        SetResult(kResultCacheFailed);
        return false;
    }
    const ResultCode result = OpenStorageFiles(converter);
    if (result != kResultNone)
    {
        SetResult(result);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::CheckDirectory(const ArchiveStorageReader& reader)
{
    for (const ArchiveNode& node : reader.GetNodes())
    {
        // The bit of value 4 marks a serialized file: flags of 5 pass (5 & 4 = 4), flags of 3 do
        // not. One such node is enough, and an empty directory is refused.
        if ((node.flags & 4) != 0)
            return true;
    }
    SetResult(kResultNotABundle);
    return false;
}

// Deleting the converter closes its output, which has to happen before the file is opened for
// reading or its folder is moved. Steps that know the cause of a failure set a code; plain false
// returns leave that to FinishStream.
bool AssetBundleLoadFromStreamAsyncOperation::FinishConversion()
{
    uint32_t crc = 0;
    const bool finished = m_Converter->Finish(&crc);
    delete m_Converter;
    m_Converter = nullptr;
    if (!finished || m_DataPath.empty())
        return false;
    const core::string dataFile = AppendPathComponent(m_DataPath, core::string("__data"));
    if (m_ExpectedCRC != 0)
    {
        // A zero from the converter is not compared; OpenArchive checks the file against
        // m_ExpectedCRC instead. That reader is deleted again because the folder may still be
        // moved.
        if (crc == 0)
        {
            if (OpenArchive(dataFile, 0) != 0)
                return false;
            DeleteReader();
        }
        else if (crc != m_ExpectedCRC)
        {
            char text[512];
            std::snprintf(text, sizeof(text),
                          "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                          m_ExpectedCRC, crc, GetBundleName().c_str());
            SetResult(kResultInvalidCrc, text);
            return false;
        }
        // The check is done, and zero keeps the last OpenArchive from repeating it.
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
    // The path is built anew because a commit changes m_DataPath. Only 0 is success, so an archive
    // that cannot be read at random fails too.
    return OpenArchive(BundleStreamFileIn(m_DataPath, "__data"), 0) == 0;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinishStream()
{
    if (GetResultCode() != kResultNone || m_Reader != nullptr)
        return false;
    // With a converter thread the folder is chosen on that thread: only the
    // finished conversion tells whether there is one.
    if (m_Converter == nullptr || !FinishConversion())
    {
        // Only a fallback: when a step has already set a code, such as kResultInvalidCrc,
        // SetResult leaves it in place.
        SetResult(kResultDecompressFailed);
        return false;
    }
    m_StreamProgress = 1.0f;
    return true;
}

AssetBundleLoadFromCacheAsyncOperation::AssetBundleLoadFromCacheAsyncOperation(const core::string& url,
                                                                               const Hash128& versionHash)
    : AssetBundleLoadFromStreamAsyncOperation(url)
    , m_VersionHash(versionHash)
    , m_URL(url)
{
    SetThreadedConversion(true);
}

void AssetBundleLoadFromCacheAsyncOperation::Start()
{
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    if (hooks.folderNameForURL != nullptr)
        m_CacheFolderName = hooks.folderNameForURL(m_URL, m_VersionHash);
    // The lookup job adds this operation from a worker thread: the queue must
    // exist before that.
    PreloadQueue::Instance();
    // Once scheduled, the job may finish and drop its reference at any moment, so the operation is
    // not touched here afterwards.
    if (BackgroundWorker* worker = BackgroundWorkerInstance())
        worker->ScheduleJob(&AssetBundleLoadFromCacheAsyncOperation::RunCachedLookup, this, JobSyncPoint());
    else
        RunCachedLookup(this);
}

void AssetBundleLoadFromCacheAsyncOperation::RunCachedLookup(void* data)
{
    auto* operation = static_cast<AssetBundleLoadFromCacheAsyncOperation*>(data);
    if (operation->GetResultCode() != kResultCancelled)
        operation->TryCachedCopy();
    // The job's reference must last until the queue has the operation, so Release comes after Add.
    // A cancelled operation or a failed lookup is queued as well.
    PreloadQueue::Instance().Add(*operation);
    operation->Release();
}

// The entry's time is renewed before its archive is opened. A missing entry is an ordinary false,
// while an OpenArchive answer other than 0 has the whole folder deleted.
bool AssetBundleLoadFromCacheAsyncOperation::TryCachedCopy()
{
    if (m_CacheFolderName.empty() || !IsBundleCacheAvailable())
        return false;
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    const core::string folder = hooks.getEntryPath(m_CacheFolderName, false);
    if (folder.empty())
        return false;
    dynamic_array<core::string> files(kMemTempAlloc);
    if (hooks.readEntryInfo(folder, nullptr, &files))
    {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        hooks.writeEntryInfo(folder, files, now);
        hooks.touchEntry(folder, now);
        if (OpenArchive(BundleStreamFileIn(folder, "__data"), 0) == 0)
        {
            hooks.markInUse(folder);
            SetDataPath(folder, true);
            return true;
        }
    }
    // Unreadable, incomplete or damaged: make room for a fresh download.
    if (DirectoryExists(folder))
        hooks.deleteCachePath(folder);
    return false;
}
