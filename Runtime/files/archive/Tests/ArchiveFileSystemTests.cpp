/*
 * Checks that the nodes of a mounted archive behave as read-only files and directories below the
 * folder or prefix the archive is mounted at. Tests on the "tree" archive call MountTree first,
 * because EntryFor binds its entries to the file system created there. Other tests open
 * ArchiveStorageReader objects themselves, hand them to a file system, and remove them from it
 * before giving up their own hold. Expected contents are cut from the fixture generator's stream,
 * so they don't depend on the reads being tested.
 */
#include "Runtime/files/archive/ArchiveFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/AssetBundleFileSystem.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"
#include "Runtime/files/vfs/FileAccessor.h"

namespace
{
// Keeps the order of the listing, so comparing the result with a vector checks the order of the
// entries as well as their paths.
std::vector<std::string> Paths(const dynamic_array<FileEntryInfo>& infos)
{
    std::vector<std::string> paths;
    for (const FileEntryInfo& info : infos)
        paths.push_back(info.m_Path);
    return paths;
}

// A node's bytes in the generator's stream.
std::vector<uint8_t> NodeBytes(const std::string& fixture, uint64_t offset, uint64_t size)
{
    // The range must lie inside the stream, as the iterator arithmetic checks nothing. For d/a,
    // offset 300 and size 4000 give bytes 300 to 4299.
    const std::vector<uint8_t> stream = ArchiveFixtureStream(fixture);
    return std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(offset),
                                stream.begin() + static_cast<ptrdiff_t>(offset + size));
}

class ArchiveFileSystemTest : public ArchiveTest
{
protected:
    // The "tree" fixture copied into the temporary folder and mounted with the
    // folder as root. Nodes: d (directory), d.x (300 bytes), d/a, d/b/c, dx.
    void MountTree()
    {
        m_ArchivePath = m_Temp.Join("tree.velto");
        WriteWholeFile(m_ArchivePath, ReadWholeFile(ArchiveFixturePath("tree")));
        m_FileSystem = std::make_unique<ArchiveFileSystem>(m_Temp.Path().c_str());
        // A failed ASSERT leaves only this helper, which has to return void for it; the calling
        // test carries on.
        ASSERT_TRUE(m_FileSystem->MountArchive(m_ArchivePath.c_str(), nullptr));
    }

    // An entry bound to the file system under test, as the root would bind it.
    FileEntry EntryFor(const std::string& path)
    {
        FileEntry entry;
        entry.SetPathText(path.c_str());
        m_FileSystem->Attach(entry);
        return entry;
    }

    std::string m_ArchivePath;
    std::unique_ptr<ArchiveFileSystem> m_FileSystem;
};

TEST_F(ArchiveFileSystemTest, OpensNodesByRelativeAndAbsolutePathAsReadOnlyFiles)
{
    MountTree();
    const std::vector<uint8_t> expected = NodeBytes("tree", 300, 4000); // d/a
    // A relative path, an absolute one and one with a doubled slash must all reach the same node.
    for (const std::string& path : {std::string("d/a"), m_Temp.Join("d/a"), m_Temp.Path() + "//d/a"})
    {
        FileEntry entry = EntryFor(path);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileModeRead, 0)) << path;
        // Larger than the 4000 bytes of d/a, so the read has to stop at the end of the node and
        // not run on into the archive's stream.
        std::vector<uint8_t> bytes(5000);
        uint64_t read = 0;
        ASSERT_TRUE(file.Read(bytes.size(), bytes.data(), &read));
        bytes.resize(read);
        EXPECT_TRUE(bytes == expected) << path;
        EXPECT_TRUE(file.Close());
    }
    FileEntry entry = EntryFor("d/a");
    EXPECT_TRUE(m_FileSystem->Exists(entry));
    EXPECT_FALSE(m_FileSystem->IsDirectory(entry));
    EXPECT_EQ(m_FileSystem->Size(entry), 4000u);
    FileEntry directory = EntryFor("d");
    EXPECT_TRUE(m_FileSystem->IsDirectory(directory));

    FileAccessor writer;
    EXPECT_FALSE(writer.Open(entry, kFileModeWrite, 0));
    FileEntry missing = EntryFor("d/none");
    EXPECT_FALSE(m_FileSystem->Exists(missing));
    EXPECT_EQ(m_FileSystem->Size(missing), 0u);
    FileEntry target = EntryFor("d/moved");
    // The refused move reports its reason in the source entry, which is why the error is read from
    // entry and not from target.
    EXPECT_FALSE(m_FileSystem->Move(entry, target));
    EXPECT_EQ(entry.m_Error, kFileErrorNotSupported);
}

TEST_F(ArchiveFileSystemTest, SeeksAndReadsStayInsideTheNode)
{
    MountTree();
    FileEntry entry = EntryFor("d.x"); // 300 bytes
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeRead, 0));
    // A position equal to the size is already refused, so 299 is the last valid one in 300 bytes.
    // An offset from the end counts backwards: 10 gives 300 - 10 = 290.
    EXPECT_FALSE(file.Seek(300, kSeekFromStart));
    EXPECT_TRUE(file.Seek(299, kSeekFromStart));
    EXPECT_TRUE(file.Seek(10, kSeekFromEnd));
    EXPECT_EQ(file.Position(), 290u);

    std::vector<uint8_t> bytes(50);
    uint64_t read = 0;
    // A read that starts inside the node is shortened and still succeeds: from 280, only 20 of the
    // 50 bytes asked for are left. One that starts past the end, at 301, fails and sets the count
    // to 0.
    ASSERT_TRUE(file.ReadAt(280, bytes.size(), bytes.data(), &read));
    EXPECT_EQ(read, 20u);
    const std::vector<uint8_t> expected = NodeBytes("tree", 280, 20);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_FALSE(file.ReadAt(301, bytes.size(), bytes.data(), &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.Write(1, bytes.data(), &read));
}

// Keys such as "d.x" sort between "d" and "d/a"; the listing of d must still
// find d's children and nothing else.
TEST_F(ArchiveFileSystemTest, EnumeratesDirectChildrenOrTheWholeTree)
{
    MountTree();
    FileEntry directory = EntryFor("d");
    dynamic_array<FileEntryInfo> listing(kMemTempAlloc);
    // d/b has no node of its own, only d/b/c below it, so the direct listing holds d/a alone and
    // the nested file appears only in the recursive one.
    ASSERT_TRUE(m_FileSystem->Enumerate(directory, listing, false, nullptr, 0));
    EXPECT_EQ(Paths(listing), std::vector<std::string>{"d/a"});

    listing.Clear();
    ASSERT_TRUE(m_FileSystem->Enumerate(directory, listing, true, nullptr, 0));
    EXPECT_EQ(Paths(listing), (std::vector<std::string>{"d/a", "d/b/c"}));

    listing.Clear();
    FileEntry absolute = EntryFor(m_Temp.Path());
    // Listed paths take the form of the path asked for: an absolute directory gives absolute
    // paths, while "d" above gave relative ones.
    ASSERT_TRUE(m_FileSystem->Enumerate(absolute, listing, false, nullptr, 0));
    EXPECT_EQ(Paths(listing), (std::vector<std::string>{m_Temp.Join("d"), m_Temp.Join("d.x"), m_Temp.Join("dx")}));

    FileEntry missing = EntryFor("nothing");
    EXPECT_FALSE(m_FileSystem->Enumerate(missing, listing, false, nullptr, 0));
}

TEST_F(ArchiveFileSystemTest, ClaimsPathsByWholePrefixOnly)
{
    MountTree();
    EXPECT_TRUE(m_FileSystem->HandlesPath(m_Temp.Join("d/a").c_str()));
    EXPECT_TRUE(m_FileSystem->HandlesPath(m_Temp.Path().c_str()));
    // The folder's text must match from the first character and end at a path separator. Here it
    // stands in the middle of the path, and in the next case it runs on into "-sibling".
    EXPECT_FALSE(m_FileSystem->HandlesPath(("/elsewhere" + m_Temp.Path()).c_str()));
    EXPECT_FALSE(m_FileSystem->HandlesPath((m_Temp.Path() + "-sibling/d/a").c_str()));
    EXPECT_FALSE(m_FileSystem->HandlesPath("d/a"));

    // An archive named without a folder has an empty folder, which claims
    // nothing.
    ArchiveFileSystem bare("archive:/");
    // The archive can be mounted by its bare name only while its folder is the current directory,
    // so the old directory is kept to go back to.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(::chdir(m_Temp.Path().c_str()), 0);
    const bool mounted = bare.MountArchive("tree.velto", "t/");
    // The directory is restored before the mount result is asserted; otherwise a failed mount
    // would leave later tests running in the temporary folder.
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(mounted);
    // An empty folder taken as a plain prefix would match every path. Only the "archive:/" root
    // remains, and it too counts only at the start of a path.
    EXPECT_FALSE(bare.HandlesPath("anything/at/all"));
    EXPECT_TRUE(bare.HandlesPath("archive:/t/d/a"));
    EXPECT_FALSE(bare.HandlesPath("x/archive:/t/d/a"));
}

TEST_F(ArchiveFileSystemTest, MountingTheSamePathTwiceKeepsTheFirstMount)
{
    MountTree();
    ScopedLogCapture log;
    // The repeated mount returns false without logging an error, and its "other/" prefix must not
    // become a second way to the nodes.
    EXPECT_FALSE(m_FileSystem->MountArchive(m_ArchivePath.c_str(), "other/"));
    EXPECT_TRUE(log.Errors().empty());
    FileEntry entry = EntryFor("d/a");
    EXPECT_TRUE(m_FileSystem->Exists(entry));
    FileEntry prefixed = EntryFor("other/d/a");
    EXPECT_FALSE(m_FileSystem->Exists(prefixed));
}

TEST_F(ArchiveFileSystemTest, MountingADamagedArchiveFails)
{
    ArchiveFileSystem fileSystem("archive:/");
    const std::string path = ArchiveFixturePath("bad_version7");
    ScopedLogCapture log;
    EXPECT_FALSE(fileSystem.MountArchive(path.c_str(), nullptr));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unable to read header from archive file: " + path});
    EXPECT_FALSE(fileSystem.HasReaders());
}

TEST_F(ArchiveFileSystemTest, RemovedReaderTakesOnlyItsOwnNodes)
{
    ArchiveStorageReader* mixed = OpenArchiveReader(ArchiveFixturePath("mixed"));
    ArchiveStorageReader* tree = OpenArchiveReader(ArchiveFixturePath("tree"));
    ASSERT_TRUE(mixed != nullptr && tree != nullptr);
    // Both readers share one prefix, so removing a reader has to pick out its nodes by owner;
    // going by the prefix would take the other archive's nodes too.
    mixed->SetMountPrefix("x/");
    tree->SetMountPrefix("x/");
    ArchiveFileSystem fileSystem("archive:/");
    m_FileSystem.reset();
    ASSERT_TRUE(fileSystem.AddReader(mixed));
    ASSERT_TRUE(fileSystem.AddReader(tree));

    auto exists = [&](const char* path)
    {
        FileEntry entry;
        entry.SetPathText(path);
        fileSystem.Attach(entry);
        return fileSystem.Exists(entry);
    };
    EXPECT_TRUE(exists("archive:/x/readme.txt"));
    EXPECT_TRUE(exists("archive:/x/d/a"));
    fileSystem.RemoveReader(mixed);
    EXPECT_FALSE(exists("archive:/x/readme.txt"));
    EXPECT_TRUE(exists("archive:/x/d/a"));
    EXPECT_TRUE(fileSystem.HasReaders());
    fileSystem.RemoveReader(tree);
    EXPECT_FALSE(fileSystem.HasReaders());

    // The test still holds both readers after the file system has let go of them, so it closes
    // their files and drops its references last.
    for (ArchiveStorageReader* reader : {mixed, tree})
    {
        reader->ReleaseFile();
        reader->Release();
    }
}

// The redirect handler is mounted in the root while it has bundle readers, and
// the root hands "archive:/" paths to it.
TEST_F(ArchiveFileSystemTest, BundleNodesOpenThroughTheRootUnderArchivePaths)
{
    ArchiveStorageReader* reader = OpenArchiveReader(ArchiveFixturePath("webfs")); // one node "B"
    ASSERT_NE(reader, nullptr);
    // The prefix is put before the node's own name, so node "B" is reached as "archive:/B/B".
    reader->SetMountPrefix("B/");
    AssetBundleFileSystem* bundles = AssetBundleFileSystem::Instance();
    ASSERT_TRUE(bundles->MountReader(reader));
    EXPECT_TRUE(bundles->IsRegistered());
    EXPECT_EQ(Root().FindHandler("archive:/B/B"), bundles);

    const std::vector<uint8_t> expected = ArchiveFixtureStream("webfs");
    for (const char* path : {"archive:/B/B", "archive://B/B"})
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(path, kFileModeRead, 0)) << path;
        EXPECT_STREQ(file.GetEntry().m_Handler->GetName(), "Archive");
        std::vector<uint8_t> bytes(expected.size());
        uint64_t read = 0;
        ASSERT_TRUE(file.Read(bytes.size(), bytes.data(), &read));
        EXPECT_EQ(read, expected.size());
        EXPECT_TRUE(bytes == expected);
    }

    // Taking out the only reader also takes the handler out of the root, so the same path no
    // longer opens. The reader is released only after the handler has been destroyed.
    bundles->UnmountReader(reader);
    EXPECT_FALSE(bundles->IsRegistered());
    FileAccessor gone;
    EXPECT_FALSE(gone.OpenPath("archive:/B/B", kFileModeRead, 0));
    AssetBundleFileSystem::DestroyInstance();
    reader->ReleaseFile();
    reader->Release();
}

} // namespace
