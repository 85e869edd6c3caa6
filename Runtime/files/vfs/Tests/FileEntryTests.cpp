/*
 * Exercises file entries, the accessor that opens them, the enumeration filter and the default
 * answers of the handler base class. Entries reach a file either through a handler bound from
 * their path or through an adapter made by MakeMemoryFileEntry. Several tests follow what copies
 * of an entry see before and after the accessor closes. The fixture supplies the temporary folder
 * and the file system root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/files/vfs/FileSystemHandler.h"
#include "Runtime/files/vfs/LocalFileSystemHandler.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
using FileEntryTest = VfsTest;

TEST_F(FileEntryTest, PathIsCutAt1039CharactersAndRemembersTheCut)
{
    const std::string exact(kMaxFilePathLength, 'a');
    // The slash replaces the first letter, so the path has exactly the maximum length and must not
    // count as cut.
    FileEntry whole(("/" + exact.substr(1)).c_str());
    EXPECT_EQ(std::strlen(whole.GetPath()), kMaxFilePathLength);
    EXPECT_FALSE(whole.IsPathTruncated());

    // The slash and the 50 extra letters put this path 51 characters over the limit.
    const std::string longer = "/" + std::string(kMaxFilePathLength + 50, 'b');
    FileEntry cut(longer.c_str());
    EXPECT_EQ(std::string(cut.GetPath()), longer.substr(0, kMaxFilePathLength));
    EXPECT_TRUE(cut.IsPathTruncated());
    // The binding still happens: the cut path belongs to the local handler.
    EXPECT_EQ(cut.m_Handler, static_cast<FileSystemHandler*>(Root().GetLocalHandler()));
}

TEST_F(FileEntryTest, BackslashesBecomeSlashes)
{
    // Each doubled backslash in the literal is one character, so the input is as long as the
    // expected path.
    FileEntry entry("\\tmp\\a\\b.txt");
    EXPECT_STREQ(entry.GetPath(), "/tmp/a/b.txt");
}

TEST_F(FileEntryTest, CopyIsBoundButNotOpenAndSelfAssignmentKeepsTheOpenState)
{
    const std::string path = m_Temp.Join("f.txt");
    WriteTextFile(path, "abc");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(path.c_str(), kFileModeRead, 0));
    FileEntry& open = accessor.GetEntry();
    ASSERT_NE(open.m_File, nullptr);

    // The copy takes the binding but not the stream; open.m_File stays with the entry inside the
    // accessor.
    FileEntry copy(open);
    EXPECT_EQ(copy.m_Handler, open.m_Handler);
    EXPECT_EQ(copy.m_File, nullptr);
    EXPECT_EQ(copy.m_Error, kFileErrorNone);

    FileEntry& alias = open;
    // Source and target are the same object here, so an assignment that reset the target first
    // would lose the stream.
    open = alias;
    EXPECT_NE(open.m_File, nullptr) << "self-assignment must not clear the open stream";
    // A successful close shows that the stream was still usable after the assignment.
    EXPECT_TRUE(accessor.Close());
}

TEST_F(FileEntryTest, EnumerationFilterRules)
{
    struct Case
    {
        const char* path;
        bool directory;
        bool hidden;
        uint32_t filter;
        bool removed;
    };
    // In these rows 0x20 removes .x, CvS in mixed case and a name ending in ~, but not cvsx, which
    // merely begins with cvs. 0x40 removes A.TMP but neither a directory named d.tmp nor x.tmpl.
    // Bits 2 and 4 act on hidden files and hidden directories, 8 and 16 on files and directories
    // in general, and 0 removes nothing.
    const Case cases[] = {
        {"d/.x", false, true, 0x20, true},       {"d/CvS", true, false, 0x20, true},
        {"d/a~", false, false, 0x20, true},      {"d/cvsx", false, false, 0x20, false},
        {"d/A.TMP", false, false, 0x40, true},   {"d/d.tmp", true, false, 0x40, false},
        {"d/x.tmpl", false, false, 0x40, false}, {"d/.h", false, true, 2, true},
        {"d/.h", true, true, 2, false},          {"d/.h", true, true, 4, true},
        {"d/f", false, false, 8, true},          {"d/f", true, false, 16, true},
        {"d/f", true, false, 8, false},          {"d/.x", false, true, 0, false},
    };
    for (const Case& c : cases)
    {
        FileEntryInfo info;
        info.SetPath(c.path);
        info.m_IsDirectory = c.directory;
        info.m_IsHidden = c.hidden;
        // All rows share this line, so the message is what tells which one failed.
        EXPECT_EQ(FileEnumerationFilterRemoves(info, c.filter), c.removed)
            << c.path << " dir=" << c.directory << " filter=" << c.filter;
    }
}

TEST_F(FileEntryTest, FileNameOfText)
{
    EXPECT_STREQ(GetFileNameOfText("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(GetFileNameOfText("a\\b"), "b");
    EXPECT_STREQ(GetFileNameOfText("plain"), "plain");
    // A trailing separator gives an empty name, not the name of the directory before it.
    EXPECT_STREQ(GetFileNameOfText("dir/"), "");
}

TEST_F(FileEntryTest, AccessorNeverOpenedClosesTrueAndHasNoSize)
{
    FileAccessor accessor;
    // Closing an accessor that was never opened succeeds; the next test shows the other answer
    // after a failed Open.
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ(accessor.Size(), 0u);
    uint64_t read = 7;
    char byte;
    EXPECT_FALSE(accessor.Read(1, &byte, &read));
}

TEST_F(FileEntryTest, EntryWithoutHandlerAnswersFalse)
{
    // A default entry is bound to nothing, so path operations must answer false or 0 instead of
    // calling a handler.
    FileEntry entry;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_EQ(entry.Size(), 0u);
    FileAccessor accessor;
    // Open fails, yet the accessor no longer counts as never opened, which is why the Close below
    // is false.
    EXPECT_FALSE(accessor.Open(entry, kFileModeRead, 0));
    EXPECT_FALSE(accessor.Close()) << "opened without an accessor handler";
}

TEST_F(FileEntryTest, AdapterWritesAtOffsetsAndIsClosedOnce)
{
    // The test never frees this block and passes true as the last argument below, while the tests
    // with a stack array or no buffer pass false.
    uint8_t* buffer = static_cast<uint8_t*>(VELTO_MALLOC(kMemFile, 16));
    std::memset(buffer, '.', 16);
    FileEntry entry = MakeMemoryFileEntry(kMemFile, kFileModeReadWrite, buffer, 16, true);
    ASSERT_NE(entry.m_Accessor, nullptr);
    // An adapter entry is reached through m_Accessor alone; it has no path handler.
    EXPECT_EQ(entry.m_Handler, nullptr);

    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileModeReadWrite, 0));
    uint64_t written = 0;
    EXPECT_TRUE(accessor.WriteAt(4, 3, "xyz", &written));
    EXPECT_EQ(written, 3u);
    // Bytes 4 to 6 change and the other 13 keep their dots. The buffer is looked at before Close
    // and not afterwards.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16), "....xyz.........");

    EXPECT_TRUE(accessor.Close());
    char byte;
    uint64_t read = 0;
    // After the close, reads fail and the size is 0, because the accessor's own entry has dropped
    // its adapter.
    EXPECT_FALSE(accessor.ReadAt(0, 1, &byte, &read));
    EXPECT_EQ(accessor.Size(), 0u);
    EXPECT_EQ(accessor.GetEntry().m_Accessor, nullptr);
}

// A copy made before the close (here: the caller's entry, which the accessor
// copied) must not reach the freed adapter or file.
TEST_F(FileEntryTest, CopyOfAdapterEntryOutlivesTheClose)
{
    char text[] = "hello";
    // The size 5 leaves out the terminator of the array, so the file holds just the letters.
    FileEntry original = MakeMemoryFileEntry(kMemFile, kFileModeRead, text, 5, false);
    // Copied before the open, so this entry has to learn of the close through state it shares with
    // the original.
    FileEntry copy = original;
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(original, kFileModeRead, 0));
        char out[5];
        uint64_t read = 0;
        ASSERT_TRUE(accessor.Read(5, out, &read));
        EXPECT_EQ(read, 5u);
    } // the destructor closes: the file is gone

    FileAccessor late;
    // Both older entries still exist here, but the file behind them is closed: opening fails and
    // sizes read 0.
    EXPECT_FALSE(late.Open(copy, kFileModeRead, 0));
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_EQ(original.Size(), 0u);
}

TEST_F(FileEntryTest, UnclosedAdapterEntryFreesItsFileWithTheLastCopy)
{
    // Run under the sanitizer build: nothing may leak or be freed twice.
    FileEntry entry = MakeMemoryFileEntry(kMemFile, kFileModeWrite, nullptr, 0, false);
    // Declared after entry and therefore destroyed before it, so entry is the last of the two to
    // let go of the file.
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileModeWrite, 0));
    uint64_t written = 0;
    EXPECT_TRUE(accessor.Write(4, "data", &written));
    // The file starts with no buffer and size 0 and grows to 4. The caller's entry sees that
    // although the write went through the accessor's copy.
    EXPECT_EQ(entry.Size(), 4u);
}

TEST_F(FileEntryTest, DefaultPathOperationsReportNotSupported)
{
    // A minimal handler that implements only what every handler must.
    class BareHandler : public FileSystemHandler
    {
    public:
        // The overrides give fixed answers and set no error, so an error code seen below comes
        // from the base class.
        bool Open(FileEntry&, int32_t, uint32_t) override { return false; }
        bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
        bool Read(FileEntry&, uint64_t, void*, uint64_t*) override { return false; }
        bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
        bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
        bool Close(FileEntry&) override { return true; }
        bool Seek(FileEntry&, int64_t, int32_t) override { return false; }
        uint64_t Position(FileEntry&) override { return 0; }
        bool SetLength(FileEntry&, uint64_t) override { return false; }
        uint64_t Size(FileEntry&) override { return 0; }
        bool HandlesPath(const char*) override { return false; }
        core::string ToAbsolutePath(const char* path) override { return core::string(path); }
        bool IsAbsolutePath(const char*) override { return false; }
        void Attach(FileEntry& entry) override
        {
            // Both pointers are set by hand, since this handler is not mounted and no path would
            // bind to it.
            entry.m_Handler = this;
            entry.m_Accessor = this;
        }
        void Detach(FileEntry&) override {}
        const char* GetName() override { return "Bare"; }
        bool IsDirectory(FileEntry&) override { return false; }
        bool CreateDirectory(FileEntry&) override { return false; }
        bool Delete(FileEntry&, bool) override
        {
            // Counts the calls so that the test can see DeleteRecursive falling back on Delete.
            ++deletes;
            return false;
        }
        bool Exists(FileEntry&) override { return false; }
        int deletes = 0;
    };
    BareHandler handler;
    FileEntry entry;
    handler.Attach(entry);
    FileEntry other;

    EXPECT_FALSE(handler.Move(entry, other));
    EXPECT_EQ(entry.m_Error, kFileErrorNotSupported);
    // Cleared so that the next check proves Lock reported the error itself and did not inherit it
    // from Move.
    entry.m_Error = 0;
    EXPECT_FALSE(handler.Lock(entry, kFileLockExclusive));
    EXPECT_EQ(entry.m_Error, kFileErrorNotSupported);
    entry.m_Error = 0;
    EXPECT_FALSE(handler.SetFileFlags(entry, 1, 1));
    EXPECT_EQ(entry.m_Error, 0) << "flags default to plain false";
    // The default calls Delete once and answers true, although Delete here returns false.
    EXPECT_TRUE(handler.DeleteRecursive(entry));
    EXPECT_EQ(handler.deletes, 1);
}
} // namespace
