/*
 * Tests the helpers that take plain path strings, and the File handle, on top of the handlers. The
 * fixture makes the temporary folder the data folder, so a relative name such as "file" resolves
 * inside it, and puts the old setting back afterwards. Faults that a healthy disk would not
 * produce on demand come from two small handlers, one refusing opens and one failing closes,
 * mounted under prefixes of their own for a single test. Log captures check what is reported and
 * also what must stay silent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/File.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/LocalFileSystemPosix.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
// The conversion goes through c_str(), so a text with an embedded null would end there.
core::string Text(const std::string& text)
{
    return core::string(text.c_str());
}

class FileUtilitiesTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The data folder is saved and put back through the current directory, as both name the
        // same setting. It has to be read before the next line replaces it.
        m_PreviousDataFolder = FileSystemRoot::GetCurrentDirectory();
        SetDataFolder(Text(m_Temp.Path()));
    }
    // The setting outlives the fixture, and later tests would otherwise resolve names against a
    // folder that belonged to this one.
    void TearDown() override { SetDataFolder(m_PreviousDataFolder); }

    core::string m_PreviousDataFolder;
};

TEST_F(FileUtilitiesTest, ExistenceQueriesResolveAgainstTheDataFolder)
{
    WriteTextFile(m_Temp.Join("file"), "12345");
    ::mkdir(m_Temp.Join("dir").c_str(), 0755);
    EXPECT_TRUE(PathExists(Text("file")));
    // Joined to the data folder, an empty name would mean the folder itself, which exists; the
    // query answers false all the same.
    EXPECT_FALSE(PathExists(Text("")));
    EXPECT_TRUE(FileExists(Text("file")));
    EXPECT_FALSE(FileExists(Text("dir")));
    EXPECT_TRUE(DirectoryExists(Text("dir")));
    EXPECT_FALSE(DirectoryExists(Text("file")));
    EXPECT_EQ(GetFileSize(Text("file")), 5u);
    EXPECT_TRUE(IsAbsoluteFilePath(Text("/x")));
    EXPECT_FALSE(IsAbsoluteFilePath(Text("x")));
}

TEST_F(FileUtilitiesTest, MakeDirectoryWithParentsCreatesEachMissingLevel)
{
    ::mkdir(m_Temp.Join("a").c_str(), 0755);
    EXPECT_TRUE(MakeDirectoryWithParents(Text(m_Temp.Join("a/b/c"))));
    EXPECT_TRUE(DirectoryExists(Text(m_Temp.Join("a/b/c"))));
    // A directory that is already there counts as success, so the call can be repeated.
    EXPECT_TRUE(MakeDirectoryWithParents(Text(m_Temp.Join("a/b/c"))));

    // A regular file blocks the way twice: as a parent on the path, and as the wanted directory
    // itself. Merely finding something at the path is not enough for success.
    WriteTextFile(m_Temp.Join("a/file"), "");
    ScopedLogCapture log;
    EXPECT_FALSE(MakeDirectoryWithParents(Text(m_Temp.Join("a/file/c"))));
    EXPECT_FALSE(MakeDirectoryWithParents(Text(m_Temp.Join("a/file"))));

    // With no data folder a bare relative name has no parent to create; the
    // call must end rather than retry for ever.
    SetDataFolder(Text(""));
    EXPECT_FALSE(MakeDirectoryWithParents(Text("rel-none/child")));
}

TEST_F(FileUtilitiesTest, CreateDirectoryVariants)
{
    WriteTextFile(m_Temp.Join("file"), "");
    {
        ScopedLogCapture log;
        // This variant reports failure by its result alone; the logging is left to
        // CreateDirectoryLogged below.
        EXPECT_FALSE(CreateDirectoryAt(m_Temp.Join("file").c_str(), false));
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(log.ConsoleText(), "");
    }
    // With true the missing parent "x" is created along with "y".
    EXPECT_TRUE(CreateDirectoryAt(m_Temp.Join("x/y").c_str(), true));
    EXPECT_TRUE(CreateDirectoryLogged(Text("made")));
    EXPECT_TRUE(DirectoryExists(Text(m_Temp.Join("made"))));

    ScopedLogCapture log;
    EXPECT_FALSE(CreateDirectoryLogged(Text("missing/child")));
    // The message names the resolved path, not the relative one passed in. Nothing stands between
    // "failed:" and the bracket, hence the two spaces.
    EXPECT_EQ(log.ConsoleText(),
              "CreateDirectory '" + m_Temp.Join("missing/child") + "' failed:  (current dir: " + m_Temp.Path() + ")\n");
}

TEST_F(FileUtilitiesTest, FilesAndDeletion)
{
    EXPECT_TRUE(EnsureFileExists("made"));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("made")));
    ::mkdir(m_Temp.Join("dir").c_str(), 0755);
    // Something exists under that name, but it is a directory, so the answer is false.
    EXPECT_FALSE(EnsureFileExists("dir"));

    WriteTextFile(m_Temp.Join("dir/inner"), "x");
    // Without the recursive flag a folder with content is kept. False also comes back for a path
    // that never existed, so it does not tell a caller whether something is still there.
    EXPECT_FALSE(DeletePathIfExists("dir", false));
    EXPECT_FALSE(DeletePathIfExists("nothing", true));
    EXPECT_TRUE(DeletePathRecursive(Text("dir")));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("dir")));
    EXPECT_FALSE(DeletePathRecursive(Text("dir"))) << "nothing was deleted";
}

TEST_F(FileUtilitiesTest, ReadAndWriteWholeFilesAndRanges)
{
    const std::string bytes = "0123456789";
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), Text("data")));
    core::string text;
    ASSERT_TRUE(ReadFileToString(text, Text("data")));
    EXPECT_STREQ(text.c_str(), "0123456789");

    char range[4] = {};
    // Offset 3 and length 4 select the digits at indexes 3 to 6. No terminator is added, so the
    // text below is built with an explicit length.
    ASSERT_TRUE(ReadFileRange(Text(m_Temp.Join("data")), range, 3, 4));
    EXPECT_EQ(std::string(range, 4), "3456");

    WriteTextFile(m_Temp.Join("empty"), "");
    EXPECT_TRUE(ReadFileToString(text, Text("empty")));
    EXPECT_TRUE(text.empty());

    // The previous read left the text empty, so it is filled first to make the clearing visible.
    // An empty file and a missing one both give an empty text; only the result tells them apart.
    text = "stale";
    EXPECT_FALSE(ReadFileToString(text, Text("missing")));
    EXPECT_TRUE(text.empty());
}

TEST_F(FileUtilitiesTest, ListDirectoryNameModes)
{
    ::mkdir(m_Temp.Join("d").c_str(), 0755);
    WriteTextFile(m_Temp.Join("d/one"), "");
    PathSet relative;
    // Relative to the data folder, the file keeps the name of its directory: "d/one".
    EXPECT_TRUE(ListDirectory(Text("d"), relative, kListRelativeToDataFolder, Text("")));
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_STREQ(relative.begin()->c_str(), "d/one");

    PathSet toBase;
    // The base is the listed directory itself, so just "one" remains.
    ListDirectory(Text("d"), toBase, kListRelativeToBase, Text(m_Temp.Join("d")));
    EXPECT_STREQ(toBase.begin()->c_str(), "one");

    PathSet asIs;
    // The entries arrive with resolved paths even though the directory was given as a relative
    // name.
    ListDirectory(Text("d"), asIs, kListAsEnumerated, Text(""));
    EXPECT_STREQ(asIs.begin()->c_str(), m_Temp.Join("d/one").c_str());

    // A folder whose name only begins like the base is not inside it.
    PathSet sibling;
    // Cutting by text alone would take "d/on" off "d/one" and leave "e". The base must end where a
    // path component ends, otherwise the full path is kept.
    ListDirectory(Text("d"), sibling, kListRelativeToBase, Text(m_Temp.Join("d/on")));
    EXPECT_STREQ(sibling.begin()->c_str(), m_Temp.Join("d/one").c_str());
}

TEST_F(FileUtilitiesTest, TemporaryCacheDirectoriesAreUniqueUuidNames)
{
    const core::string base = Text(m_Temp.Join("tmp-"));
    const core::string first = CreateTemporaryCacheDirectory(base, 100);
    const core::string second = CreateTemporaryCacheDirectory(base, 100);
    // The base is a bare text prefix and the name is appended to it directly. A UUID's 16 bytes as
    // two hex digits each make the 32 characters, so there are no dashes.
    ASSERT_EQ(first.size(), base.size() + 32);
    EXPECT_TRUE(DirectoryExists(first));
    EXPECT_FALSE(first == second);

    ScopedLogCapture log;
    // A base that cannot hold a new folder fails at once, not once per attempt.
    EXPECT_TRUE(CreateTemporaryCacheDirectory(Text(m_Temp.Join("missing/")), 100).empty());
    ASSERT_EQ(log.Warnings().size(), 1u);
    // The rest of the message holds a random name, so only its beginning can be compared.
    EXPECT_EQ(log.Warnings()[0].rfind("Failed to create temporary cache directory '" + m_Temp.Join("missing/"), 0), 0u);

    uint8_t uuid[16];
    CreateUuid(uuid);
    // The high half of byte 6 holds version 4 and the top two bits of byte 8 hold the variant,
    // binary 10. For instance 0x4B masks to 0x40 and 0xA7 to 0x80; the other bits are random.
    EXPECT_EQ(uuid[6] & 0xF0, 0x40);
    EXPECT_EQ(uuid[8] & 0xC0, 0x80);
}

TEST_F(FileUtilitiesTest, FileHandleReadsWritesAndLocks)
{
    File writer;
    ASSERT_TRUE(writer.Open(Text("f"), kFileModeWrite, 0));
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_TRUE(writer.Write("abcdef", 6));
    EXPECT_EQ(writer.GetPosition(), 6u);
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.IsOpen());

    File reader;
    ASSERT_TRUE(reader.Open(Text("f"), kFileModeRead, 0));
    EXPECT_EQ(reader.GetSize(), 6u);
    char buffer[8];
    // ReadAt moves the position: 3 bytes from offset 2 leave it at 5. The next read asks for 8
    // bytes and gets the one that is left, the 'f' at index 5.
    EXPECT_EQ(reader.ReadAt(2, buffer, 3), 3u);
    EXPECT_EQ(reader.GetPosition(), 5u);
    EXPECT_EQ(reader.Read(buffer, 8), 1u);
    EXPECT_EQ(buffer[0], 'f');

    ASSERT_TRUE(reader.Lock(kFileLockExclusive));
    EXPECT_TRUE(IsPathLocked(Text(m_Temp.Join("f"))));
    EXPECT_TRUE(reader.Lock(kFileLockRelease));
    EXPECT_FALSE(IsPathLocked(Text(m_Temp.Join("f"))));
    EXPECT_TRUE(reader.Close());

    File missing;
    EXPECT_FALSE(missing.Open(Text("nothing"), kFileModeRead, 0));
    EXPECT_FALSE(missing.IsOpen());
}

// Counts the opens asked of it and refuses them all.
class RefusingHandler : public LocalFileSystemPosix
{
public:
    bool HandlesPath(const char* path) override { return std::string(path).rfind("refuse:", 0) == 0; }
    // Paths with the prefix count as absolute, so no data folder is put before "refuse:x" and it
    // keeps the text that routes it here.
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    bool Open(FileEntry& entry, int32_t, uint32_t) override
    {
        ++opens;
        entry.m_Error = kFileErrorAccessDenied;
        return false;
    }
    std::atomic<int> opens{0};
};

TEST_F(FileUtilitiesTest, OpenRetriesFiveTimesOnlyWhenAsked)
{
    RefusingHandler handler;
    ASSERT_TRUE(Root().Mount(&handler));
    File file;
    EXPECT_FALSE(file.Open(Text("refuse:x"), kFileModeRead, 0));
    EXPECT_EQ(handler.opens.load(), 1);
    EXPECT_FALSE(file.Open(Text("refuse:x"), kFileModeRead, kFileRetryOpen));
    // The counter is not reset in between: 1 open from the first call plus 5 tries from the second
    // make 6.
    EXPECT_EQ(handler.opens.load(), 6);
    EXPECT_FALSE(file.IsOpen());
    Root().Unmount(&handler);
}

// A memory file system whose closes report failure.
class FailingCloseHandler : public MemoryFileSystem
{
public:
    FailingCloseHandler()
        : MemoryFileSystem("failclose:")
    {
    }
    bool Close(FileEntry& entry) override
    {
        // Read before the base class closes the file, because that call ends the open state. The
        // file really is closed; only the answer is false. Closing an entry that is not open still
        // succeeds.
        const bool wasOpen = entry.m_File != nullptr;
        MemoryFileSystem::Close(entry);
        return !wasOpen;
    }
};

TEST_F(FileUtilitiesTest, FailedCloseIsLoggedWithThePath)
{
    FailingCloseHandler handler;
    ASSERT_TRUE(Root().Mount(&handler));
    File file;
    ASSERT_TRUE(file.Open(Text("failclose:/x"), kFileModeWrite, 0));
    ScopedLogCapture log;
    EXPECT_FALSE(file.Close());
    // The handle counts as closed even though the close failed, so the caller has nothing to try
    // again.
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Closing file failclose:/x");
    EXPECT_FALSE(WriteBytesToFile("y", 1, Text("failclose:/x"))) << "bytes that may not have landed";
    Root().Unmount(&handler);
}

TEST_F(FileUtilitiesTest, ApplyFileAttributesGoesThroughTheHandler)
{
    FileSystemRoot& root = Root();
    // "mem:" paths reach the memory file system only while it is held, so it is acquired before
    // the first one is used and released after the last.
    MemoryFileSystem* memory = root.AcquireMemoryFileSystem();
    ASSERT_TRUE(WriteBytesToFile("x", 1, Text("mem:/attr")));
    EXPECT_TRUE(ApplyFileAttributes(Text("mem:/attr"), kFileFlag4, kFileFlag4 | kFileFlag1));
    FileEntry entry("mem:/attr");
    EXPECT_TRUE(entry.m_Handler->IsFlag4Set(entry));
    entry.Delete(false);
    (void)memory;
    root.ReleaseMemoryFileSystem();
}
} // namespace
