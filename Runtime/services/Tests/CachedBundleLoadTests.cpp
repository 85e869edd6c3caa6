/*
 * Tests how asset bundles pass through the disk cache, from streamed bytes to a committed entry
 * and back to a loaded bundle. The first fixture writes a small archive and feeds it to a stream
 * operation by hand: the entry is written in a temporary area, moved into place when the stream
 * finishes, and then integrated as a bundle that keeps its folder in use until it is unloaded. The
 * second fixture runs the same path behind a web request to a loopback server. Both rely on the
 * cache and its hooks being installed before an operation starts and outliving the bundles.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/platform/web/WWWBundles.h"
#include "Runtime/platform/web/WWWCached.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Runtime/services/DiskCache.h"

// An asset stored in the cached test bundles.
class CachedBundleAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(CachedBundleAsset, EditorExtension)
    CachedBundleAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(CachedBundleAsset, "CachedBundleAsset", "", 9643, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterCachedBundleAsset(&CachedBundleAsset::RegisterClass);
// The bundle class comes from the engine's own registration, as in the player.
const TestClassRegistration s_RegisterCachedBundleClass(&RegisterAssetBundleClasses);

// Nothing is fetched from this address: the tests that use it feed the bytes themselves. Together
// with the hash it determines the name of the cache folder.
const char kCachedBundleURL[] = "http://127.0.0.1/bundles/level.velto?v=3";

// Answers an empty set both for an empty folder and for one that cannot be opened, so tests that
// care whether a folder exists ask PathIsPresent instead.
std::set<std::string> CachedBundleListFolder(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* directory = ::opendir(path.c_str()))
    {
        while (dirent* item = ::readdir(directory))
        {
            // The name is copied at once because the next readdir call may overwrite the entry.
            const std::string name = item->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(directory);
    }
    return names;
}

class CachedBundleLoadTest : public PersistentManagerTest
{
protected:
    // Builds a cache under the test's own temporary folder and waits for its index, so no test
    // races the initial scan. The hooks are what connect bundle loading to this cache; without
    // them streams stay in memory.
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        m_Library = m_Temp.Join("Library");
        RecreateDiskCache(core::string(m_Library.c_str()))->GetCurrentFolder()->WaitForIndex();
        InstallDiskCacheHooks();
        m_Hash.hash1 = 0x0123456789abcdefULL;
        m_Hash.hash2 = 42;
        m_Bytes = WriteArchive({"CAB-cache01", "CAB-cache01.resS"}, &m_DataCrc);
        // The path names the mounted archive and then the file inside it, which here share the
        // name CAB-cache01.
        DescribeFile("archive:/CAB-cache01/CAB-cache01");
    }
    // The order matters: the loading queue and the running downloads stop first, then bundles are
    // unloaded while the cache still exists, because unloading hands their folders back to it. The
    // hooks and the cache go after that.
    void TearDown() override
    {
        PreloadQueue::Shutdown();
        ReleaseRunningStreamedBundleDownloads();
        for (InstanceID id : m_Loaded)
        {
            // IDs are looked up again here because a tracked bundle may already be gone.
            if (AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id)))
                UnloadAssetBundle(bundle, true);
        }
        DestroyAssetBundleManager();
        ResetBundleCacheHooks();
        DestroyDiskCache();
        PersistentManagerTest::TearDown();
    }

    // A writer-made archive with a serialized file first; answers its bytes
    // and the CRC of the data its nodes hold.
    std::vector<uint8_t> WriteArchive(const std::vector<std::string>& names, uint32_t* dataCrc)
    {
        const std::string path = m_Temp.Join("source.bundle");
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Begin(path.c_str(), false));
        // The source is uncompressed, so an LZ4 block found in the cached copy shows that caching
        // recompressed the data.
        EXPECT_TRUE(writer.BeginBlock(false, kCompressionNone, 0, 65536));
        // The CRC covers the node contents in order and not the archive's own header, which lets
        // it stay the same when the cache stores the data with another compression.
        uint32_t crc = Crc32Begin();
        uint64_t offset = 0;
        for (size_t i = 0; i < names.size(); ++i)
        {
            uint8_t data[4096];
            // Byte k of node i is i * 31 + k / 7, cut to eight bits: byte 14 of the second node is
            // 31 + 2 = 33. The runs of seven equal bytes compress well, and the nodes start
            // differently.
            for (size_t k = 0; k < sizeof(data); ++k)
                data[k] = static_cast<uint8_t>(i * 31 + k / 7);
            EXPECT_TRUE(writer.AddData(data, sizeof(data)));
            crc = Crc32Update(crc, data, sizeof(data));
            // The offset is advanced after the call, so the nodes are recorded as starting at 0
            // and 4096 of the joined data.
            EXPECT_TRUE(writer.AddNode(names[i].c_str(), i == 0 ? 4 : 0, offset, sizeof(data)));
            offset += sizeof(data);
        }
        // The archive has to be finished before its bytes are read back below.
        EXPECT_TRUE(writer.Finish(nullptr));
        *dataCrc = Crc32End(crc);
        core::string bytes;
        EXPECT_TRUE(ReadFileToString(bytes, core::string(path.c_str())));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The archive's nodes hold just a byte pattern, so the objects come from the fake file store
    // under the mounted path: the bundle as object 1 and an asset as object 2.
    static void DescribeFile(const std::string& mountedPath)
    {
        FakeStoredFile file;
        file.objects[1] = FakeStoredObject(AssetBundle::GetClassInfoStatic());
        file.objects[2] = FakeStoredObject(CachedBundleAsset::GetClassInfoStatic());
        FakeFileStore::Files()[mountedPath] = file;
    }

    // A stream operation as a caching download makes it.
    AssetBundleLoadFromStreamAsyncOperation* MakeStreamOperation(uint32_t crc, bool threaded = true)
    {
        // An operation driven by hand, without Start, takes two Release calls in these tests. One
        // that went through Start and the queue's Drain takes one.
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation(core::string(kCachedBundleURL));
        operation->SetExpectedCRC(crc);
        operation->SetThreadedConversion(threaded);
        // A folder name marks the stream for caching. The operation clears it when it falls back
        // to memory, which the tests use as a sign that nothing was stored.
        operation->SetCacheFolderName(CacheFolderNameForURL(core::string(kCachedBundleURL), m_Hash));
        return operation;
    }

    // Feeds the archive in pieces, the last one cut to what is left, and stops at the first piece
    // refused. The nodes alone make 8192 bytes, so pieces of 1000 mean at least nine calls. The
    // piece size must be above zero or the loop would not advance.
    bool Stream(AssetBundleLoadFromStreamAsyncOperation& operation, size_t piece = 1000)
    {
        for (size_t at = 0; at < m_Bytes.size(); at += piece)
        {
            if (!operation.FeedData(m_Bytes.data() + at, std::min(piece, m_Bytes.size() - at)))
                return false;
        }
        return operation.FinishStream();
    }

    // Streams, caches and unloads the bundle; answers the cache folder.
    std::string CacheOnce()
    {
        auto* operation = MakeStreamOperation(m_DataCrc);
        EXPECT_TRUE(Stream(*operation));
        EXPECT_TRUE(operation->IntegrateBundle());
        // The ID is taken before the releases, since the operation may not be used after them.
        const InstanceID id = operation->GetBundleInstanceID();
        operation->Release();
        operation->Release();
        if (AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id)))
            UnloadAssetBundle(bundle, true);
        return EntryFolder();
    }

    // The final place of the entry, computed independently of the operation so that tests can
    // compare the two.
    std::string EntryFolder() const
    {
        return m_Library + "/VeltoCache/Shared/" +
               CacheFolderNameForURL(core::string(kCachedBundleURL), m_Hash).c_str();
    }
    // Entries under construction live here. An empty area after a test step means that nothing
    // half-written was left behind.
    std::string TempArea() const { return m_Library + "/VeltoCache/Temp"; }

    // Reads the stored file's block list rather than trusting a setting. The answer is -1 when the
    // file does not open or has no blocks, and the reader is released in either case.
    static int32_t FirstBlockCompression(const std::string& dataFile)
    {
        ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
        int32_t type = -1;
        if (reader->Open(dataFile.c_str(), 0) == 0 && !reader->GetBlocks().empty())
            type = reader->GetBlocks()[0].GetCompressionType();
        reader->Release();
        return type;
    }

    // Remembers a bundle for TearDown to unload and passes the ID through. Zero stands for no
    // bundle and is not recorded.
    InstanceID Track(InstanceID id)
    {
        if (id != 0)
            m_Loaded.push_back(id);
        return id;
    }

    std::string m_Library;
    Hash128 m_Hash;
    std::vector<uint8_t> m_Bytes;
    uint32_t m_DataCrc = 0;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(CachedBundleLoadTest, CachedStreamCommitsExactlyDataAndInfoIntoTheEntryFolder)
{
    CacheFolder& folder = *DiskCacheInstance()->GetCurrentFolder();
    // The second pass writes the same URL and hash again over the entry of the first, so it also
    // covers replacing an existing entry.
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        auto* operation = MakeStreamOperation(m_DataCrc, threaded);
        // Pieces of 333 bytes do not line up with the 4096-byte nodes, so data has to be joined
        // across calls.
        ASSERT_TRUE(Stream(*operation, 333));
        const std::string entry = EntryFolder();
        EXPECT_EQ(std::string(operation->GetDataPath().c_str()), entry);
        EXPECT_EQ(CachedBundleListFolder(entry), (std::set<std::string>{"__data", "__info"}));
        EXPECT_TRUE(CachedBundleListFolder(TempArea()).empty());
        // The folder is already in use before integration, which keeps the cache from treating a
        // freshly committed entry as free.
        EXPECT_TRUE(folder.IsInUse(core::string(entry.c_str())));
        // Compression is on by default: the cached copy is LZ4.
        EXPECT_EQ(FirstBlockCompression(entry + "/__data"), kCompressionLz4);
        const dynamic_array<CacheEntryRecord> entries = folder.GetEntries();
        ASSERT_EQ(entries.size(), 1u) << "writing the entry again replaces its record";
        // The recorded size counts both files of the entry, not the bundle data alone.
        EXPECT_EQ(entries[0].size, static_cast<int64_t>(GetFileSize(core::string((entry + "/__data").c_str())) +
                                                        GetFileSize(core::string((entry + "/__info").c_str()))));
        EXPECT_TRUE(IsVersionCached(core::string(kCachedBundleURL), m_Hash));

        ASSERT_TRUE(operation->IntegrateBundle());
        AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(operation->GetBundleInstanceID()));
        ASSERT_NE(bundle, nullptr);
        EXPECT_TRUE(bundle->IsDataFolderCached());
        // Both references are dropped while the bundle lives on, so the check that follows sees
        // the bundle's own hold on the folder.
        operation->Release();
        operation->Release();
        // The bundle holds the folder; unloading hands it back to the cache.
        EXPECT_TRUE(folder.IsInUse(core::string(entry.c_str())));
        UnloadAssetBundle(bundle, true);
        EXPECT_FALSE(folder.IsInUse(core::string(entry.c_str())));
        // Unloading gives up the use of the folder but leaves its files, so a later load can still
        // find them.
        EXPECT_EQ(CachedBundleListFolder(entry), (std::set<std::string>{"__data", "__info"}));
    }
}

TEST_F(CachedBundleLoadTest, TooLittleSpaceLoadsFromMemoryWithAWarning)
{
    // A limit of 100 is far below the 8192 bytes of node data, so the entry cannot fit even when
    // the cache is empty.
    DiskCacheInstance()->OpenCache(core::string("Shared"), 100);
    // Opening the cache again brings a folder whose index has to be waited for as in SetUp.
    DiskCacheInstance()->GetCurrentFolder()->WaitForIndex();
    ScopedLogCapture log;
    auto* operation = MakeStreamOperation(m_DataCrc);
    ASSERT_TRUE(Stream(*operation));
    EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
    // The "mem:/" prefix shows that the stream went on in memory: lack of space costs the caching,
    // not the bundle.
    EXPECT_EQ(std::string(operation->GetDataPath().c_str()).substr(0, 5), "mem:/");
    EXPECT_TRUE(operation->GetCacheFolderName().empty());
    ASSERT_TRUE(operation->IntegrateBundle());
    Track(operation->GetBundleInstanceID());
    operation->Release();
    operation->Release();
    EXPECT_FALSE(PathIsPresent(EntryFolder()));
    EXPECT_TRUE(CachedBundleListFolder(TempArea()).empty());
}

// The cache's own temporary folder, in which one of the entry's files cannot be
// made (a folder holds its name): what a disk out of inodes or space, or a
// cache made read-only, does to the entry once its folder exists. The way
// works for every user, the superuser included.
BundleCacheHooks s_RealCacheHooks;
// The hook is a plain function pointer and cannot carry state, so the file to block and the real
// hooks are kept in globals.
const char* s_BlockedCacheFile = nullptr;
// Calls the saved hooks, not the installed ones, which would lead back to this function. An empty
// folder name is passed on untouched. Otherwise the directory made under the blocked name keeps a
// file of that name from being created.
core::string BlockedCacheTempFolder()
{
    const core::string folder = s_RealCacheHooks.getCacheTempFolder();
    if (!folder.empty())
        ::mkdir((std::string(folder.c_str()) + "/" + s_BlockedCacheFile).c_str(), 0700);
    return folder;
}

TEST_F(CachedBundleLoadTest, AnEntryWhoseFilesCannotBeMadeLoadsFromMemoryAndStoresNothing)
{
    // The real hooks are saved before the replacement goes in. TearDown resets the hooks, so the
    // replacement does not reach the next test.
    s_RealCacheHooks = GetBundleCacheHooks();
    BundleCacheHooks hooks = s_RealCacheHooks;
    hooks.getCacheTempFolder = &BlockedCacheTempFolder;
    SetBundleCacheHooks(hooks);
    // Blocking "__lock" and "__data" makes the entry fail at two different files. With the two
    // conversion modes that gives four passes.
    for (const char* blocked : {"__lock", "__data"})
    {
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(std::string(blocked) + (threaded ? " threaded" : ""));
            s_BlockedCacheFile = blocked;
            // The capture is made anew in each pass, so exactly one warning is expected every
            // time.
            ScopedLogCapture log;
            auto* operation = MakeStreamOperation(m_DataCrc, threaded);
            ASSERT_TRUE(Stream(*operation));
            EXPECT_EQ(std::string(operation->GetDataPath().c_str()).substr(0, 5), "mem:/");
            EXPECT_TRUE(operation->GetCacheFolderName().empty());
            ASSERT_EQ(log.Warnings().size(), 1u);
            EXPECT_NE(log.Warnings()[0].find("is loaded without caching it."), std::string::npos);
            ASSERT_TRUE(operation->IntegrateBundle());
            AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(operation->GetBundleInstanceID()));
            EXPECT_NE(bundle, nullptr);
            operation->Release();
            operation->Release();
            // Unloaded within the pass rather than tracked, because the next pass loads the same
            // bundle again.
            if (bundle != nullptr)
                UnloadAssetBundle(bundle, true);
            EXPECT_FALSE(PathIsPresent(EntryFolder()));
            EXPECT_TRUE(CachedBundleListFolder(TempArea()).empty());
            EXPECT_FALSE(IsVersionCached(core::string(kCachedBundleURL), m_Hash));
        }
    }
}

TEST_F(CachedBundleLoadTest, CompressionOffStoresUncompressedAndChecksTheCrcFromTheData)
{
    DiskCacheInstance()->SetCompressionEnabled(false);
    auto* good = MakeStreamOperation(m_DataCrc);
    ASSERT_TRUE(Stream(*good));
    EXPECT_EQ(FirstBlockCompression(EntryFolder() + "/__data"), kCompressionNone);
    // The first operation ends without integrating a bundle; its entry is then deleted, so a
    // folder found at the end could only come from the failing stream.
    good->Release();
    good->Release();

    // A wrong CRC is caught by reading "__data" back; nothing is committed and
    // the half-written entry is removed.
    ASSERT_TRUE(DeleteCachePath(core::string(EntryFolder().c_str())));
    // Flipping the lowest bit gives a value that surely differs from the right one, whatever the
    // CRC is.
    auto* bad = MakeStreamOperation(m_DataCrc ^ 1);
    EXPECT_FALSE(Stream(*bad));
    EXPECT_EQ(bad->GetResultCode(), AssetBundleLoadFromAsyncOperation::kResultInvalidCrc);
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", m_DataCrc ^ 1,
                  m_DataCrc, kCachedBundleURL);
    // The message names the provided value first and the calculated one second, both in
    // hexadecimal without leading zeros.
    EXPECT_EQ(std::string(bad->GetMessage().c_str()), expected);
    bad->Release();
    bad->Release();
    EXPECT_FALSE(PathIsPresent(EntryFolder()));
    EXPECT_TRUE(CachedBundleListFolder(TempArea()).empty());
    DiskCacheInstance()->SetCompressionEnabled(true);
}

TEST_F(CachedBundleLoadTest, AnEntryThatAppearsWhileWritingFailsTheCommit)
{
    auto* operation = MakeStreamOperation(m_DataCrc, false);
    // Converted on this thread: once fed, the entry is being written.
    EXPECT_TRUE(operation->FeedData(m_Bytes.data(), m_Bytes.size()));
    // Until the stream finishes, the data path names the temporary folder; after a commit it would
    // name the entry.
    const std::string temp = operation->GetDataPath().c_str();
    // rfind with position 0 matches only at the start, so this checks the prefix.
    EXPECT_EQ(temp.rfind(TempArea() + "/", 0), 0u) << temp;
    EXPECT_TRUE(PathIsPresent(temp + "/__lock"));
    // Another writer commits the same entry first.
    ::mkdir((m_Library + "/VeltoCache/Shared").c_str(), 0700);
    ::mkdir(EntryFolder().c_str(), 0700);

    ScopedLogCapture log;
    // The refusal shows up in FinishStream, because the move into place is the last step. The
    // bundle data itself was fine, hence the cache error code and not a CRC one.
    EXPECT_FALSE(operation->FinishStream());
    EXPECT_EQ(operation->GetResultCode(), AssetBundleLoadFromAsyncOperation::kResultCacheFailed);
    EXPECT_EQ(std::string(operation->GetMessage().c_str()), "Couldn't move cache data '" + temp + "' into place '" +
                                                                EntryFolder() + "' when caching AssetBundle '" +
                                                                kCachedBundleURL + "'.");
    EXPECT_TRUE(
        log.Contains("Unable to move cache folder '" + temp + "' to '" + EntryFolder() + "': destination exists"));
    // The lock was given up before the move; the unfinished entry goes with the operation.
    EXPECT_FALSE(PathIsPresent(temp + "/__lock"));
    operation->Release();
    operation->Release();
    EXPECT_FALSE(PathIsPresent(temp));
    // The other writer's folder must survive the cleanup of the losing operation.
    EXPECT_TRUE(PathIsPresent(EntryFolder()));
}

TEST_F(CachedBundleLoadTest, ASecondCachedLoadOpensWithoutDownloadAndMarksTheFolderInUse)
{
    const std::string entry = CacheOnce();
    CacheFolder& folder = *DiskCacheInstance()->GetCurrentFolder();
    ASSERT_FALSE(folder.IsInUse(core::string(entry.c_str())));
    // Make the stored time old, so that the lookup's touch shows.
    dynamic_array<core::string> files(kMemTempAlloc);
    files.PushBack(core::string("__data"));
    // The time 1000 lies far in the past, so the check for a later time after the load can only
    // pass if the lookup rewrote it.
    ASSERT_NE(WriteEntryInfo(core::string(entry.c_str()), files, 1000), 0u);

    // True only when no worker existed and this test created one, so the end of the test does not
    // destroy a worker it doesn't own.
    const bool ownWorker = BackgroundWorkerInstance() == nullptr && CreateBackgroundWorker();
    auto* operation = new AssetBundleLoadFromCacheAsyncOperation(core::string(kCachedBundleURL), m_Hash);
    operation->SetExpectedCRC(m_DataCrc);
    operation->Start();
    // The lookup job queues the operation; the drain integrates it.
    while (!PreloadQueue::Instance().HasWork())
        std::this_thread::yield();
    PreloadQueue::Instance().Drain();
    const InstanceID id = Track(operation->GetBundleInstanceID());
    EXPECT_NE(id, 0);
    EXPECT_EQ(operation->GetResultCode(), 0);
    EXPECT_TRUE(folder.IsInUse(core::string(entry.c_str())));
    int64_t time = 0;
    ASSERT_TRUE(ReadEntryInfo(core::string(entry.c_str()), &time, nullptr));
    EXPECT_GT(time, 1000);
    AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(bundle->GetDataFolder().c_str()), entry);
    // The bundle stays loaded and tracked; TearDown unloads it before the cache goes.
    operation->Release();
    if (ownWorker)
        DestroyBackgroundWorker();
}

TEST_F(CachedBundleLoadTest, AMissingOrDamagedCachedCopyFinishesWithoutABundle)
{
    // A crc of 0 asks for the right value and anything else is XORed into it. A code of 0 together
    // with no bundle means a plain miss.
    struct Case
    {
        const char* name;
        bool cacheFirst;
        const char* info; // replaces "__info" when set
        uint32_t crc;
        int32_t code;
        bool folderKept;
    };
    const Case cases[] = {
        {"Missing", false, nullptr, 0, 0, false},
        {"IncompleteInfo", true, "-1\n1700000000\n2\n__data\n", 0, 0, false},
        {"WrongCrc", true, nullptr, 1, AssetBundleLoadFromAsyncOperation::kResultInvalidCrc, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScopedLogCapture log;
        if (test.cacheFirst)
            CacheOnce();
        if (test.info != nullptr)
            WriteTextFile(EntryFolder() + "/__info", test.info);
        auto* operation = new AssetBundleLoadFromCacheAsyncOperation(core::string(kCachedBundleURL), m_Hash);
        operation->SetExpectedCRC(test.crc == 0 ? m_DataCrc : m_DataCrc ^ test.crc);
        operation->Start();
        // Even a miss queues the operation, so the wait ends in the cases without a cached copy
        // too.
        while (!PreloadQueue::Instance().HasWork())
            std::this_thread::yield();
        PreloadQueue::Instance().Drain();
        EXPECT_EQ(operation->GetBundleInstanceID(), 0);
        EXPECT_EQ(operation->GetResultCode(), test.code);
        // In these three cases no entry folder is left: a copy that is incomplete or has the wrong
        // CRC is removed, so it cannot be found again.
        EXPECT_EQ(PathIsPresent(EntryFolder()), test.folderKept);
        // Only a failure with a code is reported; a miss is left to the downloader.
        const std::vector<std::string> errors = log.Errors();
        // An ASSERT, because the next check reads the first error and needs it to exist.
        ASSERT_EQ(errors.size(), test.code != 0 ? 1u : 0u);
        if (test.code != 0)
        {
            EXPECT_EQ(errors[0].rfind("CRC Mismatch.", 0), 0u) << errors[0];
        }
        operation->Release();
    }
}

TEST_F(CachedBundleLoadTest, WithoutTheCacheTableBundlesLoadFromMemory)
{
    // The operation below still gets a cache folder name. Without hooks that name alone does not
    // lead to caching.
    ResetBundleCacheHooks();
    auto* operation = MakeStreamOperation(m_DataCrc);
    ASSERT_TRUE(Stream(*operation));
    EXPECT_EQ(std::string(operation->GetDataPath().c_str()).substr(0, 5), "mem:/");
    EXPECT_FALSE(PathIsPresent(EntryFolder()));
    ASSERT_TRUE(operation->IntegrateBundle());
    Track(operation->GetBundleInstanceID());
    operation->Release();
    operation->Release();

    // A cached load without a cache finds nothing and sets no error.
    auto* cached = new AssetBundleLoadFromCacheAsyncOperation(core::string(kCachedBundleURL), m_Hash);
    // Called directly instead of through Start, so no queue takes part and the operation needs
    // both releases.
    EXPECT_FALSE(cached->TryCachedCopy());
    EXPECT_EQ(cached->GetResultCode(), 0);
    cached->Release();
    cached->Release();
}

// The cached web request over a loopback server serving the test archive.
class WWWCachedTest : public CachedBundleLoadTest
{
protected:
    // The base fixture comes first because the response body is its archive. The query string is
    // part of the served path and has to match the requested one.
    void SetUp() override
    {
        CachedBundleLoadTest::SetUp();
        ASSERT_TRUE(m_Server.IsRunning());
        LoopbackResponse response;
        response.body.assign(m_Bytes.begin(), m_Bytes.end());
        m_Server.Serve("/bundles/level.velto?v=3", response);
        // The server's own address differs from the fixed URL of the base fixture, so the cache
        // folder differs as well; these tests use Entry() and not EntryFolder().
        m_URL = m_Server.Url("/bundles/level.velto?v=3");
        InstallPlatformWebRequests();
        InstallStreamedBundleDownloads();
    }
    // The factories are removed before the base fixture takes down the downloads and the cache
    // they work with.
    void TearDown() override
    {
        SetCreateWWWFunction(nullptr);
        SetWWWBundleDownloadFactory(nullptr);
        CachedBundleLoadTest::TearDown();
    }

    WWWCached* Make() { return static_cast<WWWCached*>(CreateWWWCached(m_URL.c_str(), m_Hash, m_DataCrc)); }
    std::string Entry() const
    {
        return m_Library + "/VeltoCache/Shared/" + CacheFolderNameForURL(core::string(m_URL.c_str()), m_Hash).c_str();
    }
    // Downloads through the cache once and unloads the bundle again.
    void DownloadIntoCache()
    {
        // GetAssetBundle finishes the request itself, so no wait is needed before it. The bundle
        // is not owned by the request and has to be unloaded separately after the release.
        WWWCached* www = Make();
        AssetBundle* bundle = www->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        www->Release();
        UnloadAssetBundle(bundle, true);
    }

    LoopbackHttpServer m_Server;
    std::string m_URL;
};

TEST_F(WWWCachedTest, AMissingBundleIsDownloadedIntoTheCacheThenLoadedFromIt)
{
    ScopedLogCapture log;
    WWWCached* www = Make();
    www->WaitUntilDone();
    EXPECT_EQ(std::string(www->GetError().c_str()), "");
    // Even the first request counts as loaded from the cache: the download fills the entry and the
    // bundle is then opened from there. The server still sees a single request.
    EXPECT_TRUE(www->IsLoadedFromCache());
    EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
    const std::string console = log.ConsoleText();
    EXPECT_NE(console.find("starting www download: " + m_URL + "\n"), std::string::npos) << console;
    EXPECT_NE(console.find("loading from cache: " + m_URL + "\n"), std::string::npos) << console;
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_EQ(CachedBundleListFolder(Entry()), (std::set<std::string>{"__data", "__info"}));

    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(bundle->GetDataFolder().c_str()), Entry());
    EXPECT_TRUE(DiskCacheInstance()->GetCurrentFolder()->IsInUse(core::string(Entry().c_str())));

    // Its bytes are not for reading.
    log.Clear();
    // The request refuses raw bytes even after success, with null and an error that points to the
    // bundle property.
    EXPECT_EQ(www->GetData(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"WWWCached data can only be accessed using the assetBundle property!"});
    www->Release();
    UnloadAssetBundle(bundle, true);
}

TEST_F(WWWCachedTest, DataIsAvailableUnlessTheRequestCarriesAnErrorOfItsOwn)
{
    WWWCached* www = Make();
    www->WaitUntilDone();
    ScopedLogCapture log;
    EXPECT_TRUE(www->EnsureDataAvailable());
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    // The error is set after a successful load, so the change in the answer comes from the
    // request's own error and not from missing data.
    www->SetError("connection reset");
    EXPECT_FALSE(www->EnsureDataAvailable());
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"You are trying to load data from a www stream which had the "
                                                     "following error when downloading.\nconnection reset"});
    AssetBundle* bundle = www->GetAssetBundle();
    www->Release();
    if (bundle != nullptr)
        UnloadAssetBundle(bundle, true);
}

TEST_F(WWWCachedTest, ACachedBundleLoadsWithoutARequest)
{
    DownloadIntoCache();
    // The download that filled the cache is the one request so far; the same count at the end
    // proves that the second load did not touch the server.
    ASSERT_EQ(m_Server.Requests().size(), 1u);

    ScopedLogCapture log;
    WWWCached* www = Make();
    // Nothing has pumped the loading queue yet: the cache load is not done.
    EXPECT_FALSE(www->IsDone());
    // No inner request exists because a download is started only after the cache lookup misses.
    EXPECT_EQ(www->GetInnerRequest(), nullptr);
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(www->IsDone());
    EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
    EXPECT_GT(www->GetSize(), 0u);
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_EQ(log.ConsoleText().find("starting www download"), std::string::npos);
    www->Release();
    UnloadAssetBundle(bundle, true);
}

TEST_F(WWWCachedTest, AFailedCacheWriteDownloadsAgainWithoutStoring)
{
    // The cache directory cannot be made: the entry is written but not committed.
    ::mkdir(m_Library.c_str(), 0700);
    ::mkdir((m_Library + "/VeltoCache").c_str(), 0700);
    // A plain file takes the name of the cache directory, so entries can be written in the
    // temporary area but not moved below it.
    WriteTextFile(m_Library + "/VeltoCache/Shared", "not a directory");
    ASSERT_TRUE(PathIsPresent(m_Library + "/VeltoCache/Shared"));
    // SetUp already opened a cache, so it is created again to start from the blocked directory.
    RecreateDiskCache(core::string(m_Library.c_str()))->GetCurrentFolder()->WaitForIndex();

    ScopedLogCapture log;
    WWWCached* www = Make();
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(www->GetError().c_str()), "");
    EXPECT_FALSE(www->IsLoadedFromCache());
    // The first download fails at the commit and the second goes to memory. The caller sees a
    // bundle and no error, just the warning.
    EXPECT_EQ(m_Server.Requests().size(), 2u);
    // Dropped as an entry whose files cannot be made is: with the same warning.
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"Couldn't write the cache entry '" + Entry() + "'; the AssetBundle '" + m_URL +
                                       "' is loaded without caching it."});
    EXPECT_EQ(std::string(bundle->GetDataFolder().c_str()).substr(0, 5), "mem:/");
    EXPECT_FALSE(bundle->IsDataFolderCached());
    // The failed download stays in the list of running downloads; its
    // unfinished entry goes with it.
    ReleaseRunningStreamedBundleDownloads();
    EXPECT_TRUE(CachedBundleListFolder(TempArea()).empty());
    www->Release();
    UnloadAssetBundle(bundle, true);
}

TEST_F(WWWCachedTest, CancellingWithAnUntakenBundleUnloadsIt)
{
    DownloadIntoCache();
    WWWCached* www = Make();
    www->WaitUntilDone();
    ASSERT_TRUE(www->IsDone());
    const dynamic_array<InstanceID> before = []
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(AssetBundle::GetClassInfoStatic(), ids, false);
        return ids;
    }();
    // Exactly one bundle exists although the test never asked for it: the finished request is
    // holding it.
    ASSERT_EQ(before.size(), 1u);
    // GetAssetBundle was not called, so the bundle still belongs to the request and cancelling has
    // to unload it. That also hands its cache folder back.
    www->Cancel();
    EXPECT_EQ(FindInstanceIDInMemory(before[0]), nullptr);
    EXPECT_FALSE(DiskCacheInstance()->GetCurrentFolder()->IsInUse(core::string(Entry().c_str())));
    www->Release();
}
} // namespace
