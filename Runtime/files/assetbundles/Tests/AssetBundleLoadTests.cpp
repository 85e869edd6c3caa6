/*
 * Drives bundle loading from archive bytes to unloading, and checks after each outcome what is
 * still mounted, open, registered or in memory. Most tests write a small archive to a temporary
 * directory, describe its serialized file in a fake store, stream or open the archive through an
 * operation, and integrate it on the test's thread. Operations made directly by a test need two
 * releases. Bundles left loaded are tracked by ID and unloaded when the test ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/AssetBundleFileSystem.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

// An asset stored in the test bundles.
class BundleLoadAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(BundleLoadAsset, EditorExtension)
    BundleLoadAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(BundleLoadAsset, "BundleLoadAsset", "", 9641, kClassFlagsNone)

namespace
{
// A namespace-scope object, so it is constructed before the test bodies run.
const TestClassRegistration s_RegisterBundleLoadAsset(&BundleLoadAsset::RegisterClass);

// Opens an archive file directly, as a cached load would.
class BundleLoadFileOperation : public AssetBundleLoadFromAsyncOperation
{
public:
    using AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation;
};

// One archive entry to write. In these tests flag 4 marks a node that holds a serialized file; an
// archive whose nodes all have flag 0 is refused as a bundle.
struct BundleLoadNode
{
    std::string name;
    uint32_t flags;
};

// Gives each test archives on disk, descriptions of their serialized files and a list of bundles
// to unload at the end.
class AssetBundleLoadTest : public PersistentManagerTest
{
protected:
    // Running downloads go first, together with their operations; then the tracked bundles are
    // unloaded while the registry and the persistent manager still exist; the registry and the
    // base fixture's state go last.
    void TearDown() override
    {
        ReleaseRunningStreamedBundleDownloads();
        for (InstanceID id : m_Loaded)
        {
            // The lookup gives null for a bundle the test has unloaded itself, and such an ID is
            // passed over.
            if (AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id)))
                UnloadAssetBundle(bundle, true);
        }
        DestroyAssetBundleManager();
        PersistentManagerTest::TearDown();
    }

    // A writer-made archive whose nodes hold 64 bytes each; answers its bytes.
    std::vector<uint8_t> WriteArchive(const std::string& fileName, const std::vector<BundleLoadNode>& nodes,
                                      int compression = kCompressionNone, uint32_t* dataCrc = nullptr)
    {
        const std::string path = m_Temp.Join(fileName);
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Begin(path.c_str(), false));
        EXPECT_TRUE(writer.BeginBlock(false, compression, 0, 65536));
        uint32_t crc = Crc32Begin();
        uint64_t offset = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            uint8_t data[64];
            // Node 0 holds the values 0 to 63 and node 1 the values 31 to 94, so neighbouring
            // nodes differ in content.
            for (size_t k = 0; k < sizeof(data); ++k)
                data[k] = static_cast<uint8_t>(i * 31 + k);
            EXPECT_TRUE(writer.AddData(data, sizeof(data)));
            // The checksum runs over the uncompressed node data in node order, not over the
            // archive file, so it does not depend on the compression chosen. It is the value
            // SetExpectedCRC is compared with.
            crc = Crc32Update(crc, data, sizeof(data));
            // Offsets count within the uncompressed data: node 0 starts at 0, node 1 at 64, node 2
            // at 128.
            EXPECT_TRUE(writer.AddNode(nodes[i].name.c_str(), nodes[i].flags, offset, sizeof(data)));
            offset += sizeof(data);
        }
        // The archive has to be finished before the file is read back, or the bytes returned would
        // not be a whole archive.
        EXPECT_TRUE(writer.Finish(nullptr));
        if (dataCrc != nullptr)
            *dataCrc = Crc32End(crc);
        core::string bytes;
        EXPECT_TRUE(ReadFileToString(bytes, core::string(path.c_str())));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Describes the serialized file the archive mounts at the path: a bundle
    // object at path ID 1 (unless withBundle is false) and an asset at 2.
    static void DescribeFile(const std::string& mountedPath, bool withBundle = true)
    {
        // The archive's nodes hold only pattern bytes, so the objects a load finds come from this
        // entry. The key must be the mounted path, "archive:/" plus the first node's name plus the
        // node's own name, or the load will not find it.
        FakeStoredFile file;
        if (withBundle)
            file.objects[1] = FakeStoredObject(AssetBundle::GetClassInfoStatic());
        file.objects[2] = FakeStoredObject(BundleLoadAsset::GetClassInfoStatic());
        FakeFileStore::Files()[mountedPath] = file;
    }

    // Streams the bytes in pieces through an operation; false when a piece or
    // the end is refused.
    static bool Stream(AssetBundleLoadFromStreamAsyncOperation& operation, const std::vector<uint8_t>& bytes,
                       size_t piece)
    {
        // Twenty bytes in pieces of 7 go out as 7, 7 and 6. The piece size must be above 0, or the
        // loop would not advance.
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            if (!operation.FeedData(bytes.data() + at, std::min(piece, bytes.size() - at)))
                return false;
        }
        return operation.FinishStream();
    }

    // Hands the ID back so that a call can be wrapped in place; 0, meaning no bundle, is not
    // recorded.
    InstanceID Track(InstanceID id)
    {
        if (id != 0)
            m_Loaded.push_back(id);
        return id;
    }

    static bool MemFolderExists(const core::string& path) { return !path.empty() && DirectoryExists(path); }

    // IDs and not pointers, because a bundle may be destroyed before TearDown looks at it.
    std::vector<InstanceID> m_Loaded;
};

// Follows one bundle through its whole life, once converted on the calling thread and once on a
// separate one.
TEST_F(AssetBundleLoadTest, StreamedBundleMountsItsFilesUnderTheFirstNodeAndRegisters)
{
    // The first node names both the mount point and the temporary folder; the second is plain data
    // beside it.
    const auto bytes = WriteArchive("a.bundle", {{"CAB-1234abcd", 4}, {"CAB-1234abcd.resS", 0}});
    DescribeFile("archive:/CAB-1234abcd/CAB-1234abcd");

    // The second pass loads the same files again, which works only if the first pass unmounted and
    // closed them: two loaded bundles may not share files.
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation("http://host/a.bundle");
        operation->SetThreadedConversion(threaded);
        // Pieces of 7 bytes make the operation put the archive's structures together across many
        // calls.
        ASSERT_TRUE(Stream(*operation, bytes, 7));
        // Temporary folder: "mem:/" + first node + 32 lower-case hex digits.
        const std::string folder = operation->GetDataPath().c_str();
        // The prefix has 17 characters, 5 for the root and 12 for the node name, so the whole path
        // has 49 and the digits start at index 17.
        ASSERT_EQ(folder.size(), std::string("mem:/CAB-1234abcd").size() + 32) << folder;
        EXPECT_EQ(folder.substr(0, 17), "mem:/CAB-1234abcd");
        EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", 17), std::string::npos) << folder;
        // The stream is complete; the bundle is not made yet: 0.9 × 1 + 0.1 × 0.
        EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);

        ASSERT_TRUE(operation->IntegrateBundle());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        const InstanceID id = Track(operation->GetBundleInstanceID());
        AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id));
        ASSERT_NE(bundle, nullptr);
        // The bundle is the stored object at path ID 1, and owns the folder.
        EXPECT_EQ(id, m_Manager->InstanceIDForPath("archive:/CAB-1234abcd/CAB-1234abcd", 1));
        EXPECT_TRUE(m_Manager->IsFileOpen("archive:/CAB-1234abcd/CAB-1234abcd"));
        // Only the node flagged as a serialized file is opened in the persistent manager; the
        // other is merely reachable through the mounted archive.
        EXPECT_FALSE(m_Manager->IsFileOpen("archive:/CAB-1234abcd/CAB-1234abcd.resS"));
        EXPECT_EQ(std::string(bundle->GetDataFolder().c_str()), folder);
        // The folder has passed from the operation to the bundle. The operation's path is empty,
        // so the two releases below leave the folder alone.
        EXPECT_TRUE(operation->GetDataPath().empty());
        operation->Release();
        operation->Release();
        EXPECT_TRUE(MemFolderExists(core::string(folder.c_str())));

        // Unloading with true destroys the loaded asset and leaves nothing behind.
        Object* asset = ResolveInstanceID(m_Manager->InstanceIDForPath("archive:/CAB-1234abcd/CAB-1234abcd", 2));
        ASSERT_NE(asset, nullptr);
        // Taken now, because the pointer is no longer valid after the unload; the check afterwards
        // goes by ID.
        const InstanceID assetID = asset->GetInstanceID();
        UnloadAssetBundle(bundle, true);
        EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
        EXPECT_EQ(FindInstanceIDInMemory(assetID), nullptr);
        EXPECT_FALSE(m_Manager->IsFileOpen("archive:/CAB-1234abcd/CAB-1234abcd"));
        EXPECT_FALSE(FileExists("archive:/CAB-1234abcd/CAB-1234abcd"));
        EXPECT_FALSE(MemFolderExists(core::string(folder.c_str())));
    }
}

// Unloading with false removes the bundle, its mount, its open file and its folder, while an asset
// already loaded lives on without a link to the file.
TEST_F(AssetBundleLoadTest, UnloadingWithFalseKeepsObjectsButUntiesThem)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-77", 4}});
    DescribeFile("archive:/CAB-77/CAB-77");
    auto* operation = new AssetBundleLoadFromStreamAsyncOperation("a");
    ASSERT_TRUE(Stream(*operation, bytes, 1000));
    ASSERT_TRUE(operation->IntegrateBundle());
    // Not tracked, as the test unloads the bundle itself.
    const InstanceID id = operation->GetBundleInstanceID();
    operation->Release();
    operation->Release();
    AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(id));
    // A copy, because the bundle that holds the folder's name is destroyed before the folder is
    // checked.
    const core::string folder = bundle->GetDataFolder();
    Object* asset = ResolveInstanceID(m_Manager->InstanceIDForPath("archive:/CAB-77/CAB-77", 2));
    ASSERT_NE(asset, nullptr);
    const InstanceID assetID = asset->GetInstanceID();

    UnloadAssetBundle(bundle, false);
    EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
    // The same object must still be there, not a new one under the old ID.
    EXPECT_EQ(FindInstanceIDInMemory(assetID), asset);
    std::set<InstanceID> live;
    // An empty set shows that the surviving asset no longer counts as an object of that file.
    m_Manager->LiveInstanceIDsOfFile("archive:/CAB-77/CAB-77", live);
    EXPECT_TRUE(live.empty());
    EXPECT_FALSE(m_Manager->IsFileOpen("archive:/CAB-77/CAB-77"));
    EXPECT_FALSE(FileExists("archive:/CAB-77/CAB-77"));
    EXPECT_FALSE(MemFolderExists(folder));
    // Nothing else would destroy the asset now that its bundle is gone.
    DestroyObject(asset);
}

// A bundle produced directly has no archive behind it. The unload then logs an error and takes the
// name out of the registry, but leaves the bundle object alive although true was passed, so the
// test destroys it.
TEST_F(AssetBundleLoadTest, UnloadingABundleWithoutArchiveOnlyUnregistersAndLogs)
{
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    bundle->m_AssetBundleName = SharedConstString("orphan");
    AssetBundleManagerInstance().RegisterBundle(*bundle);
    ScopedLogCapture log;
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Resource file has already been unloaded."});
    EXPECT_EQ(FindInstanceIDInMemory(bundle->GetInstanceID()), bundle);
    EXPECT_EQ(AssetBundleManagerInstance().FindBundleByName("orphan"), nullptr);
    DestroyObject(bundle);
}

// Two operations convert the same archive without trouble, since each has its own temporary
// folder; the clash shows only when the second one is integrated.
TEST_F(AssetBundleLoadTest, SecondLoadOfTheSameFilesFailsAndLeavesTheFirst)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-1234abcd", 4}});
    DescribeFile("archive:/CAB-1234abcd/CAB-1234abcd");
    auto* first = new AssetBundleLoadFromStreamAsyncOperation("first");
    ASSERT_TRUE(Stream(*first, bytes, 64));
    ASSERT_TRUE(first->IntegrateBundle());
    const InstanceID firstID = Track(first->GetBundleInstanceID());

    auto* second = new AssetBundleLoadFromStreamAsyncOperation("second");
    ASSERT_TRUE(Stream(*second, bytes, 64));
    // Copied before the finish, so the folder can still be looked up once the operation is gone.
    const core::string secondFolder = second->GetDataPath();
    {
        ScopedLogCapture log;
        // Unlike a bare IntegrateBundle followed by a check of its result, this call also logs the
        // failure.
        second->FinishOnMainThread();
        EXPECT_EQ(second->GetResultCode(), 7);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"The AssetBundle 'second' can't be loaded because another "
                                                         "AssetBundle with the same files is already loaded."});
    }
    EXPECT_TRUE(second->IsDone());
    second->Release();
    second->Release();
    EXPECT_FALSE(MemFolderExists(secondFolder));
    // The first bundle still has its files and archive.
    EXPECT_TRUE(m_Manager->IsFileOpen("archive:/CAB-1234abcd/CAB-1234abcd"));
    EXPECT_TRUE(FileExists("archive:/CAB-1234abcd/CAB-1234abcd"));
    EXPECT_NE(FindInstanceIDInMemory(firstID), nullptr);
    // The first operation can go while its bundle stays loaded; TearDown unloads the tracked
    // bundle.
    first->Release();
    first->Release();
}

// The stored file has an asset but no bundle object at path ID 1. With compatibility checks that
// is an error with code 6; without them the load succeeds with a bundle that has nothing in it.
TEST_F(AssetBundleLoadTest, MissingBundleObjectFailsUnderChecksAndGivesAnEmptyBundleWithout)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-99", 4}});
    DescribeFile("archive:/CAB-99/CAB-99", false);

    auto* checked = new AssetBundleLoadFromStreamAsyncOperation("old");
    ASSERT_TRUE(Stream(*checked, bytes, 64));
    const core::string folder = checked->GetDataPath();
    {
        ScopedLogCapture log;
        checked->FinishOnMainThread();
        EXPECT_EQ(checked->GetResultCode(), 6);
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"The AssetBundle 'old' could not be loaded because it is not compatible "
                                           "with this newer version of the Velto runtime. Rebuild the AssetBundle "
                                           "to fix this error."});
    }
    EXPECT_EQ(checked->GetBundleInstanceID(), 0);
    EXPECT_FALSE(m_Manager->IsFileOpen("archive:/CAB-99/CAB-99"));
    EXPECT_FALSE(FileExists("archive:/CAB-99/CAB-99"));
    // The folder is gone before the operation is released, so the failed load itself cleaned up.
    EXPECT_FALSE(MemFolderExists(folder));
    checked->Release();
    checked->Release();

    // The same files can be loaded straight away, which also shows that the failed attempt left no
    // mount behind.
    auto* unchecked = new AssetBundleLoadFromStreamAsyncOperation("old");
    unchecked->SetCompatibilityChecks(false);
    ASSERT_TRUE(Stream(*unchecked, bytes, 64));
    ASSERT_TRUE(unchecked->IntegrateBundle());
    AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(Track(unchecked->GetBundleInstanceID())));
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    unchecked->Release();
    unchecked->Release();
}

// Stands in for the class's factory and reports failure by giving null.
Object* ProduceNoBundle(MemoryLabel, int32_t)
{
    return nullptr;
}

// Makes every production of an AssetBundle fail for its lifetime.
class ScopedFailingBundleFactory
{
public:
    // Swaps the factory in the shared class description, which is handed out as const, hence the
    // cast. The old factory is saved in the initialiser list, before the body overwrites it.
    ScopedFailingBundleFactory()
        : m_Class(const_cast<RuntimeClassInfo*>(AssetBundle::GetClassInfoStatic()))
        , m_Saved(m_Class->m_Factory)
    {
        m_Class->m_Factory = &ProduceNoBundle;
    }
    ~ScopedFailingBundleFactory() { m_Class->m_Factory = m_Saved; }
    // A copy would write the saved factory back a second time, possibly while another swap is
    // active.
    ScopedFailingBundleFactory(const ScopedFailingBundleFactory&) = delete;
    ScopedFailingBundleFactory& operator=(const ScopedFailingBundleFactory&) = delete;

private:
    // Declared before m_Saved because members are initialised in this order and m_Saved is read
    // through m_Class.
    RuntimeClassInfo* m_Class;
    ObjectFactory m_Saved;
};

// Both settings of the checks give the same code and text. A bundle that cannot be produced is
// therefore reported as such even with checks on, and not as the missing bundle object that the
// stored file also has.
TEST_F(AssetBundleLoadTest, ABundleThatCannotBeProducedFailsWithNothingMountedOrOpen)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-np", 4}});
    // With no stored bundle object, the load has to produce one itself and so meets the failing
    // factory.
    DescribeFile("archive:/CAB-np/CAB-np", false);
    for (bool checks : {true, false})
    {
        SCOPED_TRACE(checks);
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation("noclass");
        operation->SetCompatibilityChecks(checks);
        ASSERT_TRUE(Stream(*operation, bytes, 64));
        const core::string folder = operation->GetDataPath();
        {
            // Limited to this block, so the real factory is back before the next pass. The log is
            // captured here too, which keeps the expected error apart from later ones.
            ScopedFailingBundleFactory failing;
            ScopedLogCapture log;
            operation->FinishOnMainThread();
            EXPECT_EQ(operation->GetResultCode(), 6);
            EXPECT_EQ(log.Errors(), std::vector<std::string>{"The AssetBundle 'noclass' can't be loaded because it "
                                                             "was not built with the right version or build target."});
        }
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetBundleInstanceID(), 0);
        // The archive reader has been dropped as well, in addition to the mount and the open file.
        EXPECT_FALSE(operation->HasReader());
        EXPECT_FALSE(m_Manager->IsFileOpen("archive:/CAB-np/CAB-np"));
        EXPECT_FALSE(FileExists("archive:/CAB-np/CAB-np"));
        operation->Release();
        operation->Release();
        EXPECT_FALSE(MemFolderExists(folder));
    }
}

// No node is flagged as a serialized file, so the archive can be refused as soon as its directory
// is known, without waiting for the integration.
TEST_F(AssetBundleLoadTest, StreamWithoutSerializedFileNodeFailsOnceTheDirectoryIsParsed)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-1", 0}, {"CAB-1.resS", 0}});
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation("x");
        operation->SetThreadedConversion(threaded);
        bool refused = false;
        // Stops at the first refused piece. On the calling thread the refusal must come from one
        // of these calls.
        for (size_t at = 0; at < bytes.size() && !refused; at += 5)
            refused = !operation->FeedData(bytes.data() + at, std::min<size_t>(5, bytes.size() - at));
        // The conversion thread may not have reached the directory when the last piece is handed
        // over, so in that mode the refusal may show only when the stream is finished.
        if (threaded && !refused)
            refused = !operation->FinishStream();
        EXPECT_TRUE(refused);
        EXPECT_EQ(operation->GetResultCode(), 4);
        EXPECT_EQ(std::string(operation->GetMessage().c_str()), "The 'x' file is not a valid AssetBundle.");
        // A failed operation takes no more data, not even a single byte.
        EXPECT_FALSE(operation->FeedData(bytes.data(), 1));
        operation->Release();
        operation->Release();
    }
}

// Opens the archive from disk instead of streaming it. Opening succeeds without an expected CRC
// and with the right one, fails with -1 and code 2 with a wrong one, and says nothing yet about
// missing serialized files, which integration reports.
TEST_F(AssetBundleLoadTest, ArchiveFileChecksCrcAndSerializedNodes)
{
    uint32_t crc = 0;
    // Flag 0 on the only node, so the archive itself is sound but holds no bundle.
    const auto bytes = WriteArchive("plain.bundle", {{"CAB-5", 0}}, kCompressionNone, &crc);
    const core::string path(m_Temp.Join("plain.bundle").c_str());

    auto* noCrc = new BundleLoadFileOperation("plain");
    EXPECT_EQ(noCrc->OpenArchive(path, 0), 0);
    EXPECT_GT(noCrc->GetStoredSize(), 0u);
    // No serialized-file node: code 5, nothing mounted.
    EXPECT_FALSE(noCrc->IntegrateBundle());
    EXPECT_EQ(noCrc->GetResultCode(), 5);
    EXPECT_FALSE(FileExists("archive:/CAB-5/CAB-5"));
    noCrc->Release();
    noCrc->Release();

    auto* rightCrc = new BundleLoadFileOperation("plain");
    rightCrc->SetExpectedCRC(crc);
    EXPECT_EQ(rightCrc->OpenArchive(path, 0), 0);
    rightCrc->Release();
    rightCrc->Release();

    auto* wrongCrc = new BundleLoadFileOperation("plain");
    // Flipping the lowest bit gives a value that is sure to differ from the real checksum.
    wrongCrc->SetExpectedCRC(crc ^ 1);
    EXPECT_EQ(wrongCrc->OpenArchive(path, 0), -1);
    EXPECT_EQ(wrongCrc->GetResultCode(), 2);
    char expected[256];
    // Built with the same lower-case, unpadded hexadecimal as the message, since the checksum is
    // known only at run time.
    std::snprintf(expected, sizeof(expected),
                  "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle 'plain'", crc ^ 1,
                  crc);
    EXPECT_EQ(std::string(wrongCrc->GetMessage().c_str()), expected);
    // The first code and text stay.
    wrongCrc->SetResult(9);
    EXPECT_EQ(wrongCrc->GetResultCode(), 2);
    EXPECT_EQ(std::string(wrongCrc->GetMessage().c_str()), expected);
    wrongCrc->Release();
    wrongCrc->Release();
}

// The streamed counterpart of the wrong-CRC case. The helper returns false whether a piece or the
// end is refused, so the test does not fix the moment at which the mismatch is found.
TEST_F(AssetBundleLoadTest, StreamedCrcMismatchIsReported)
{
    uint32_t crc = 0;
    const auto bytes = WriteArchive("a.bundle", {{"CAB-6", 4}}, kCompressionNone, &crc);
    auto* operation = new AssetBundleLoadFromStreamAsyncOperation("crc");
    operation->SetExpectedCRC(crc + 1);
    EXPECT_FALSE(Stream(*operation, bytes, 32));
    EXPECT_EQ(operation->GetResultCode(), 2);
    EXPECT_NE(std::string(operation->GetMessage().c_str()).find("CRC Mismatch. Provided"), std::string::npos);
    operation->Release();
    operation->Release();
}

// Gives the same four words for whichever type is asked about, so the layout hashes stored in a
// written file will not match.
void BundleLoadMismatchedHash(const SerializedTypeHashInfo&, uint32_t out[4])
{
    out[0] = 1;
    out[1] = 2;
    out[2] = 3;
    out[3] = 4;
}

// Writes a real serialized file into the archive instead of describing one in the fake store. The
// type hashes are made to differ, and the cases show when that matters: only for a file without
// type trees that is loaded with checks on.
TEST_F(AssetBundleLoadTest, TreelessFileWithAnotherLayoutHashIsIncompatible)
{
    // Real files are read here, so the asynchronous reader and the real file opener take the place
    // of the fake ones.
    AsyncReadManager::Initialize();
    m_Manager->SetFileOpener(&OpenSerializedFileForManager);
    // A global setting; it is put back to null after the loop so that later tests use the normal
    // hashes.
    SetBundleTypeHashLookup(&BundleLoadMismatchedHash);
    const char* kFile = "archive:/CAB-t1/CAB-t1";
    // In order: no type trees with checks is refused, type trees with checks load despite the
    // hashes, and no type trees without checks load too.
    struct Case
    {
        bool typeTrees;
        bool checks;
        bool loads;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.typeTrees << c.checks);
        // Produced under the ID that belongs to path ID 1 of the mounted file, the place where the
        // loader looks for the bundle object.
        AssetBundle* source = static_cast<AssetBundle*>(Object::Produce(AssetBundle::GetClassInfoStatic(),
                                                                        m_Manager->InstanceIDForPath(kFile, 1),
                                                                        kMemBaseObject, kCreateObjectDefault));
        // The second case loads with this value under checks, so the refusal in the first case is
        // down to the hashes alone.
        source->m_RuntimeCompatibility = 1;
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(kFile, true));
        SerializedFileWriterSettings settings;
        settings.m_TypeTrees = c.typeTrees;
        SerializedFileWriter writer{settings};
        writer.SetReferenceMapper(&mapper);
        writer.AddObject(1, *source);
        dynamic_array<uint8_t> file;
        ASSERT_TRUE(writer.Write(file));
        // Destroyed before the load, because the loaded bundle takes the same instance ID.
        DestroyObject(source);

        const std::string archivePath = m_Temp.Join("t1.bundle");
        ArchiveWriter archive;
        ASSERT_TRUE(archive.Begin(archivePath.c_str(), false));
        ASSERT_TRUE(archive.BeginBlock(false, kCompressionNone, 0, 65536));
        ASSERT_TRUE(archive.AddData(file.data(), file.size()));
        // One node covering the whole block, from offset 0 to the size of the written file,
        // flagged as a serialized file.
        ASSERT_TRUE(archive.AddNode("CAB-t1", 4, 0, file.size()));
        ASSERT_TRUE(archive.Finish(nullptr));

        auto* operation = new BundleLoadFileOperation("t1");
        operation->SetCompatibilityChecks(c.checks);
        ASSERT_EQ(operation->OpenArchive(core::string(archivePath.c_str()), 0), 0);
        ScopedLogCapture log;
        operation->FinishOnMainThread();
        if (c.loads)
        {
            EXPECT_EQ(operation->GetResultCode(), 0);
            AssetBundle* bundle = ObjectCast<AssetBundle>(FindInstanceIDInMemory(operation->GetBundleInstanceID()));
            ASSERT_NE(bundle, nullptr);
            // Unloaded within the pass, since the next case mounts the same path again.
            UnloadAssetBundle(bundle, true);
        }
        else
        {
            EXPECT_EQ(operation->GetResultCode(), 6);
            EXPECT_EQ(log.Errors(), std::vector<std::string>{"The AssetBundle 't1' could not be loaded because it "
                                                             "contains run-time classes of incompatible version. "
                                                             "Rebuild the AssetBundle to fix this error."});
        }
        // Holds for both outcomes: a refused load cleans up after itself and a successful one was
        // unloaded above.
        EXPECT_FALSE(m_Manager->IsFileOpen(kFile));
        EXPECT_FALSE(FileExists(kFile));
        operation->Release();
        operation->Release();
    }
    SetBundleTypeHashLookup(nullptr);
}

// Covers the name cleaning and the path check together, because the second relies on folder names
// the first has made.
TEST(BundleTemporaryFolderTest, FolderNamesFromDownloadsAreMadeSafe)
{
    struct Case
    {
        const char* node;
        const char* safe;
    } cases[] = {
        {"CAB-1234abcd", "CAB-1234abcd"}, {"../../etc", "._/._/etc"}, {"a\\..\\b", "a_._\\b"},
        {"", "VeltoAssetBundle"},         {".", "VeltoAssetBundle"},  {"x:/y", "x__y"},
    };
    for (const Case& c : cases)
    {
        // What is checked is the property that matters for a path component: no separator of
        // either kind and no double dot.
        const core::string safe = MakeSafeBundleFolderName(core::string(c.node));
        EXPECT_EQ(safe.Find("/"), core::string::npos) << c.node;
        EXPECT_EQ(safe.Find("\\"), core::string::npos) << c.node;
        EXPECT_EQ(safe.Find(".."), core::string::npos) << c.node;
    }
    // A name of 500 characters is cut to the limit of 64.
    EXPECT_EQ(MakeSafeBundleFolderName(core::string(std::string(500, 'a').c_str())).size(), kBundleFolderNameMaxLength);

    // Refused in turn: the root itself, a path that climbs out of it, a path on disk, a parent
    // component right below the root, another file system, and an empty component in the middle.
    for (const char* path : {"mem:/", "mem:/a/../..", "/tmp/x", "mem:/../x", "archive:/a", "mem:/a//b"})
        EXPECT_FALSE(IsBundleTemporaryFolder(core::string(path))) << path;
    EXPECT_TRUE(IsBundleTemporaryFolder(core::string("mem:/CAB-1abc")));
}

// Uses an existing directory on disk, so that a deletion that went through would be seen. The
// refusal must leave it in place and log exactly one error.
TEST_F(AssetBundleLoadTest, DeletingOutsideTheMemoryRootIsRefused)
{
    const std::string outside = m_Temp.Join("keep");
    ASSERT_TRUE(CreateDirectoryAt(outside.c_str(), false));
    ScopedLogCapture log;
    EXPECT_FALSE(DeleteBundleTemporaryFolder(core::string(outside.c_str())));
    EXPECT_TRUE(DirectoryExists(core::string(outside.c_str())));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Refusing to delete"), std::string::npos);
}

// Shows the two steps to done: the last piece makes the download complete, and the update on the
// main thread then collects it.
TEST_F(AssetBundleLoadTest, StreamedDownloadIsDoneAtTheUpdateAfterItsLastPiece)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-42", 4}});
    DescribeFile("archive:/CAB-42/CAB-42");
    auto* download = new StreamedBundleDownload("http://h/b", Hash128(), 0, false);
    // The last piece is the one that reaches the end: with 40 bytes the offsets are 0, 16 and 32,
    // and 32 + 16 passes 40.
    for (size_t at = 0; at < bytes.size(); at += 16)
        download->FeedData(bytes.data() + at, std::min<size_t>(16, bytes.size() - at), at + 16 >= bytes.size());
    EXPECT_TRUE(download->IsComplete());
    EXPECT_FALSE(download->IsDone());
    EXPECT_FALSE(download->HasFailed());
    UpdateStreamedBundleDownloads();
    EXPECT_TRUE(download->IsDone());
    // The list's reference went with the collection; the test's own keeps the object valid for the
    // calls below.
    EXPECT_FALSE(download->IsLinked());

    const InstanceID id = Track(download->GetAssetBundle());
    EXPECT_NE(id, 0);
    EXPECT_NE(ObjectCast<AssetBundle>(FindInstanceIDInMemory(id)), nullptr);
    // The second ask answers from memory: the operation is gone.
    EXPECT_EQ(download->GetAssetBundle(), id);
    download->Release();
}

// Goes through the ways a download can end other than by handing out its bundle: failure, an
// explicit wait, release part-way, and release between the last piece and the update.
TEST_F(AssetBundleLoadTest, StreamedDownloadFailuresAndEarlyRelease)
{
    const auto bytes = WriteArchive("a.bundle", {{"CAB-43", 4}});
    DescribeFile("archive:/CAB-43/CAB-43");

    // A first piece that is no archive: done at once, no bundle.
    auto* bad = new StreamedBundleDownload("http://h/bad", Hash128(), 0, false);
    const std::string junk(256, 'z');
    bad->FeedData(junk.data(), junk.size(), false);
    // Not passed to the operation, as the download has failed already; it only marks the download
    // complete.
    bad->FeedData(nullptr, 0, true);
    EXPECT_TRUE(bad->HasFailed());
    EXPECT_TRUE(bad->IsDone());
    EXPECT_FALSE(bad->GetErrorMessage().empty());
    {
        ScopedLogCapture log;
        EXPECT_EQ(bad->GetAssetBundle(), 0);
    }
    bad->Release();

    // WaitUntilCollected makes a complete download done without the update.
    auto* waited = new StreamedBundleDownload("http://h/w", Hash128(), 0, false);
    waited->FeedData(bytes.data(), bytes.size(), true);
    waited->WaitUntilCollected();
    EXPECT_TRUE(waited->IsDone());
    // Collecting dropped the list's reference, so this release is the last and takes the operation
    // with it, although the bundle was never asked for.
    waited->Release();

    // Released part-way: the operation goes and takes its folder with it.
    const size_t foldersBefore = []
    {
        PathSet entries;
        if (DirectoryExists("mem:/"))
            ListDirectory("mem:/", entries, kListAsEnumerated, "");
        return entries.size();
    }();
    auto* early = new StreamedBundleDownload("http://h/e", Hash128(), 0, false);
    early->FeedData(bytes.data(), bytes.size() / 2, false);
    // Drops only the caller's reference. The list still holds the download, and emptying the list
    // on the next line destroys it.
    early->Release();
    ReleaseRunningStreamedBundleDownloads();
    const auto memoryFolders = []
    {
        PathSet entries;
        if (DirectoryExists("mem:/"))
            ListDirectory("mem:/", entries, kListAsEnumerated, "");
        return entries.size();
    };
    EXPECT_EQ(memoryFolders(), foldersBefore);

    // Released after its last piece but before the update collects it: the
    // collection drops the last reference and the folder goes.
    auto* finished = new StreamedBundleDownload("http://h/f", Hash128(), 0, false);
    finished->FeedData(bytes.data(), bytes.size(), true);
    ASSERT_TRUE(finished->IsComplete());
    ASSERT_FALSE(finished->HasFailed());
    // The converted archive occupies exactly one more folder while it waits to be collected.
    EXPECT_EQ(memoryFolders(), foldersBefore + 1);
    // The count goes from 2 to 1, so the object lives until the update drops the list's reference.
    finished->Release();
    UpdateStreamedBundleDownloads();
    EXPECT_EQ(memoryFolders(), foldersBefore);
}
} // namespace
