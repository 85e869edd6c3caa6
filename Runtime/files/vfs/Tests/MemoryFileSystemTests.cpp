/*
 * Drives the memory file system through "mem:/" paths, partly the way ordinary callers do, with
 * FileAccessor and FileEntry, and partly by calling the handler directly for copying, moving and
 * listing. The fixture acquires the file system from Root(), empties it after each test and then
 * releases it, so tests can reuse names such as mem:/f. Put, Get and List reduce files and
 * listings to strings that can be compared at a glance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
class MemoryFileSystemTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_Memory = Root().AcquireMemoryFileSystem();
    }
    void TearDown() override
    {
        // The root itself refuses deletion, so its entries are listed first and deleted one by
        // one. Deletes are recursive, so an entry later in the list may already be gone, and the
        // results are therefore ignored.
        FileEntry root("mem:/");
        dynamic_array<FileEntryInfo> all;
        m_Memory->Enumerate(root, all, true, nullptr, 0);
        for (const FileEntryInfo& info : all)
        {
            FileEntry entry(info.m_Path);
            m_Memory->Delete(entry, true);
        }
        Root().ReleaseMemoryFileSystem();
    }

    // Write mode empties an existing file, so Put replaces rather than appends. The accessor goes
    // out of scope on return, which ends the write lock. A failed ASSERT leaves just this helper,
    // and the calling test goes on.
    void Put(const char* path, const std::string& text)
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(path, kFileModeWrite, 0)) << path;
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(text.size(), text.data(), &written));
    }

    // "<missing>" stands for any failed open, so a file that a writer still holds gives the same
    // answer as one that does not exist.
    std::string Get(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileModeRead, 0))
            return "<missing>";
        std::string text(file.Size(), '\0');
        uint64_t read = 0;
        file.Read(text.size(), text.data(), &read);
        return text.substr(0, read);
    }

    // Returns paths in the order Enumerate gives them; a test that does not care about order has
    // to sort them itself.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntry entry(path);
        dynamic_array<FileEntryInfo> infos;
        EXPECT_TRUE(m_Memory->Enumerate(entry, infos, recursive, nullptr, filter));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : infos)
            names.push_back(info.m_Path);
        return names;
    }

    MemoryFileSystem* m_Memory = nullptr;
};

TEST_F(MemoryFileSystemTest, NamesAreCaseInsensitiveAndListedAsCreated)
{
    Put("mem:/Dir/ReadMe.TXT", "hi");
    FileEntry dir("mem:/Dir");
    EXPECT_FALSE(dir.Exists()) << "no directory node was made for the parent";
    EXPECT_EQ(Get("mem:/dir/readme.txt"), "hi");
    EXPECT_EQ(Get("MEM:/DIR/README.TXT"), "<missing>") << "the prefix itself is matched exactly";
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/Dir/ReadMe.TXT"}));
    // The key drops the prefix and the slashes at both ends and is lower-cased, which is why the
    // lookups above ignore case.
    EXPECT_EQ(m_Memory->MakeKey("mem://A/B/"), core::string("a/b"));
}

TEST_F(MemoryFileSystemTest, WriterExcludesOtherOpensButReadersShare)
{
    Put("mem:/f", "data");
    FileAccessor reader1;
    FileAccessor reader2;
    ASSERT_TRUE(reader1.OpenPath("mem:/f", kFileModeRead, 0));
    ASSERT_TRUE(reader2.OpenPath("mem:/f", kFileModeRead, 0));

    FileAccessor writer;
    // The lock depends on order: a writer may come in after readers, but while it is open every
    // later open below is refused.
    ASSERT_TRUE(writer.OpenPath("mem:/f", kFileModeReadWrite, 0)) << "a writer may join readers";
    FileEntry entry("mem:/f");
    // This entry is separate from the accessors that opened the file and still sees the lock, so
    // the state belongs to the file and not to an accessor.
    EXPECT_TRUE(entry.IsLocked());

    FileAccessor secondWriter;
    EXPECT_FALSE(secondWriter.OpenPath("mem:/f", kFileModeWrite, 0));
    FileAccessor lateReader;
    EXPECT_FALSE(lateReader.OpenPath("mem:/f", kFileModeRead, 0));
    // The refusal shows only in the return value; the entry carries no error code for it.
    EXPECT_EQ(lateReader.GetEntry().m_Error, kFileErrorNone);

    writer.Close();
    reader1.Close();
    reader2.Close();
    EXPECT_FALSE(entry.IsLocked());
    FileAccessor again;
    EXPECT_TRUE(again.OpenPath("mem:/f", kFileModeWrite, 0));
}

TEST_F(MemoryFileSystemTest, OpenModes)
{
    FileAccessor missing;
    EXPECT_FALSE(missing.OpenPath("mem:/none", kFileModeRead, 0));
    EXPECT_EQ(missing.GetEntry().m_Error, kFileErrorNone);

    Put("mem:/f", "hello");
    {
        // The inner scope closes the appender before Get runs; with the writer still open, Get
        // would be refused and return "<missing>".
        FileAccessor append;
        ASSERT_TRUE(append.OpenPath("mem:/f", kFileModeAppend, 0));
        uint64_t written = 0;
        append.Write(6, " world", &written);
    }
    EXPECT_EQ(Get("mem:/f"), "hello world");
    Put("mem:/f", "x");
    EXPECT_EQ(Get("mem:/f"), "x") << "mode 1 empties the file first";

    FileAccessor readOnly;
    ASSERT_TRUE(readOnly.OpenPath("mem:/f", kFileModeRead, 0));
    uint64_t written = 0;
    // The file exists and is open, yet Write fails, because the mode given at open decides what
    // the accessor may do.
    EXPECT_FALSE(readOnly.Write(1, "y", &written));

    FileEntry dir("mem:/d");
    ASSERT_TRUE(dir.CreateDirectory());
    FileAccessor dirWriter;
    EXPECT_FALSE(dirWriter.OpenPath("mem:/d", kFileModeWrite, 0));
    FileAccessor dirReader;
    ASSERT_TRUE(dirReader.OpenPath("mem:/d", kFileModeRead, 0)) << "a directory opens as an empty file";
    EXPECT_EQ(dirReader.Size(), 0u);
}

TEST_F(MemoryFileSystemTest, SeekCountsBackFromTheEnd)
{
    Put("mem:/f", std::string(100, 'a'));
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/f", kFileModeRead, 0));
    // The offset is subtracted from the size: 100 - 10 = 90. This differs from fseek, where a
    // positive offset from the end points past it.
    EXPECT_TRUE(file.Seek(10, kSeekFromEnd));
    EXPECT_EQ(file.Position(), 90u);
    EXPECT_TRUE(file.Seek(5, kSeekFromCurrent));
    EXPECT_EQ(file.Position(), 95u);
    // Targets outside 0 to 100 are refused, and the position stays at 95 as checked below.
    EXPECT_FALSE(file.Seek(101, kSeekFromStart));
    EXPECT_FALSE(file.Seek(-1, kSeekFromStart));
    EXPECT_EQ(file.Position(), 95u);
    char byte;
    // Starts at 9 so that the 0 below must have been written by ReadAt.
    uint64_t read = 9;
    // Reading at the very end succeeds with zero bytes, so callers have to look at the count and
    // not just at the result.
    EXPECT_TRUE(file.ReadAt(100, 1, &byte, &read));
    EXPECT_EQ(read, 0u);
}

TEST_F(MemoryFileSystemTest, DeleteDirectoryPassesOverSiblingsSharingItsName)
{
    FileEntry dir("mem:/dir");
    ASSERT_TRUE(dir.CreateDirectory());
    // In ASCII '.', '/' and '0' are neighbours, so these two names sort directly before and after
    // the children of "dir/". A check on the bare prefix "dir" would take both for children.
    Put("mem:/dir.x", "sibling");
    Put("mem:/dir0", "sibling");
    EXPECT_TRUE(dir.Delete(false)) << "siblings are not children";
    EXPECT_EQ(Get("mem:/dir.x"), "sibling");

    ASSERT_TRUE(dir.CreateDirectory());
    Put("mem:/dir/child", "c");
    // A directory with content refuses a plain delete and must leave the child untouched; only the
    // recursive form below removes both.
    EXPECT_FALSE(dir.Delete(false));
    EXPECT_EQ(Get("mem:/dir/child"), "c");
    EXPECT_TRUE(dir.Delete(true));
    EXPECT_EQ(Get("mem:/dir/child"), "<missing>");
    EXPECT_EQ(Get("mem:/dir0"), "sibling");

    FileEntry root("mem:/");
    EXPECT_FALSE(root.Delete(true));
    EXPECT_FALSE(m_Memory->DeleteRecursive(root));
}

TEST_F(MemoryFileSystemTest, CopySharesDataUntilTheCopyIsWritten)
{
    Put("mem:/src", "original");
    FileEntry source("mem:/src");
    FileEntry target("mem:/dst");
    ASSERT_TRUE(m_Memory->Copy(source, target));
    EXPECT_EQ(Get("mem:/dst"), "original");

    // Put empties mem:/dst before writing. If the two files still shared storage at that moment,
    // the source would lose its bytes too.
    Put("mem:/dst", "changed");
    EXPECT_EQ(Get("mem:/src"), "original");
    EXPECT_EQ(Get("mem:/dst"), "changed");

    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/src", kFileModeAppend, 0));
    FileEntry third("mem:/third");
    EXPECT_FALSE(m_Memory->Copy(source, third)) << "a source open for writing is not copied";
}

TEST_F(MemoryFileSystemTest, MoveCarriesADirectoryTree)
{
    Put("mem:/a/One", "1");
    // No directory node is ever made for mem:/a/sub. The move has to find this file by its path
    // prefix, turning a/sub/two into b/sub/two.
    Put("mem:/a/sub/two", "2");
    FileEntry a("mem:/a");
    ASSERT_TRUE(a.CreateDirectory());
    FileEntry b("mem:/b");
    ASSERT_TRUE(m_Memory->Move(a, b));
    EXPECT_EQ(Get("mem:/b/one"), "1");
    EXPECT_EQ(Get("mem:/b/sub/two"), "2");
    EXPECT_FALSE(a.Exists());
    EXPECT_EQ(Get("mem:/a/one"), "<missing>");
    EXPECT_TRUE(b.IsDirectory());

    FileEntry file("mem:/b/one");
    FileEntry onto("mem:/b/sub/two");
    EXPECT_TRUE(m_Memory->Move(file, onto)) << "a file replaces another";
    EXPECT_EQ(Get("mem:/b/sub/two"), "1");
    FileEntry dirTarget("mem:/b");
    // The target is a directory, so the move is refused even though the same call replaced a plain
    // file above.
    EXPECT_FALSE(m_Memory->Move(onto, dirTarget)) << "never onto a directory";
}

TEST_F(MemoryFileSystemTest, EnumerateRootAndDirectories)
{
    Put("mem:/top", "");
    Put("mem:/d/x", "");
    Put("mem:/d/y/z", "");
    // Shares the leading "d" with the directory but is not inside it, so it must stay out of the
    // listings of mem:/d.
    Put("mem:/d.tmp", "");
    FileEntry d("mem:/d");
    ASSERT_TRUE(d.CreateDirectory());

    std::vector<std::string> root = List("mem:/", false);
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (std::vector<std::string>{"mem:/d", "mem:/d.tmp", "mem:/top"}));
    // mem:/d/y has no node of its own, so the flat listing does not show it; its file z turns up
    // only in the recursive one.
    EXPECT_EQ(List("mem:/d", false), (std::vector<std::string>{"mem:/d/x"}));
    EXPECT_EQ(List("mem:/d", true), (std::vector<std::string>{"mem:/d/x", "mem:/d/y/z"}));
    EXPECT_EQ(List("d", true), (std::vector<std::string>{"d/x", "d/y/z"})) << "relative listings stay relative";
    // The filter drops mem:/d.tmp and keeps the other two entries of the unfiltered listing.
    EXPECT_EQ(List("mem:/", false, 0x40), (std::vector<std::string>{"mem:/d", "mem:/top"}));
    FileEntry missing("mem:/nowhere");
    dynamic_array<FileEntryInfo> none;
    // Listing a path that does not exist fails, which sets it apart from an empty directory.
    EXPECT_FALSE(m_Memory->Enumerate(missing, none, false, nullptr, 0));
}

TEST_F(MemoryFileSystemTest, ClaimsPathsByPrefixOnly)
{
    EXPECT_TRUE(m_Memory->HandlesPath("mem:/x"));
    EXPECT_FALSE(m_Memory->HandlesPath("/tmp/mem:/x"));
    FileEntry local("/tmp/mem:/x");
    EXPECT_NE(local.m_Handler, static_cast<FileSystemHandler*>(m_Memory));

    MemoryFileSystem unnamed("");
    EXPECT_FALSE(unnamed.HandlesPath("anything"));
    EXPECT_FALSE(unnamed.IsAbsolutePath("anything"));
}

TEST_F(MemoryFileSystemTest, FlagsAndSizes)
{
    Put("mem:/f", "12345");
    FileEntry entry("mem:/f");
    EXPECT_EQ(entry.Size(), 5u);
    // The first argument selects the flags to change and the second gives their new values, so
    // this call sets flag 4 and clears flag 1. With 0 as the second argument, the next call clears
    // flag 4.
    EXPECT_TRUE(entry.SetFileFlags(kFileFlag4 | kFileFlag1, kFileFlag4));
    EXPECT_TRUE(m_Memory->IsFlag4Set(entry));
    EXPECT_TRUE(entry.SetFileFlags(kFileFlag4, 0));
    EXPECT_FALSE(m_Memory->IsFlag4Set(entry));
    FileEntry missing("mem:/none");
    EXPECT_FALSE(missing.SetFileFlags(1, 1));
    EXPECT_FALSE(m_Memory->ReservedEntryCheck(missing));
    // Here the entry does receive an error code, unlike the refused opens in the tests above.
    EXPECT_EQ(missing.m_Error, kFileErrorNotSupported);
}
} // namespace

// An empty buffer has no memory at all; a read of nothing from it must not
// hand a null pointer to the copy.
TEST_F(MemoryFileSystemTest, ZeroByteReadReturnsAtOnce)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    FileEntry entry = MakeMemoryFileEntry(kMemTempAlloc, kFileModeRead, bytes, sizeof(bytes), false);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileModeRead, 0));
    uint64_t read = 7;
    // A null buffer is acceptable because no byte is wanted. The position still moves to the given
    // offset, 1, as checked below.
    EXPECT_TRUE(accessor.ReadAt(1, 0, nullptr, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(accessor.Position(), 1u);
    EXPECT_TRUE(accessor.Close());
}
