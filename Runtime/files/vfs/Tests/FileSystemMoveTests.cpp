/*
 * Exercises SafeMove and CopyRecursive between two places: the local disk below m_Temp and a
 * memory file system that claims paths starting with "rec:". The fixture mounts the memory handler
 * before each test, so the text of a path decides which handler a FileEntry is bound to. Within
 * one handler a move is expected to be a plain rename; between handlers it is a copy followed by
 * removal of the source. The recorded moves, the files left on both sides and the captured log
 * together show which steps ran. The failing cases check that the target is put back as it was and
 * that the source survives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemMove.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
// A memory file system under "rec:" that records the moves asked of it.
class RecordingMemoryFileSystem : public MemoryFileSystem
{
public:
    RecordingMemoryFileSystem()
        : MemoryFileSystem("rec:")
    {
    }
    bool Move(FileEntry& source, FileEntry& target) override
    {
        // Noted before the base class runs, so a move that fails is recorded too.
        moves.push_back(std::string(source.m_Path) + " -> " + target.m_Path);
        return MemoryFileSystem::Move(source, target);
    }
    std::vector<std::string> moves;
};

class SafeMoveTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs with "rec:" paths
        // going to some other handler.
        ASSERT_TRUE(Root().Mount(&m_Memory));
    }
    // The root holds a bare pointer to m_Memory, which dies with the fixture, so it has to be
    // unmounted first.
    void TearDown() override { Root().Unmount(&m_Memory); }

    // A failed ASSERT returns from this helper alone; the calling test goes on and fails at a
    // later check.
    void PutMemory(const std::string& path, const std::string& text)
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeWrite, 0)) << path;
        uint64_t written = 0;
        ASSERT_TRUE(file.Write(text.size(), text.data(), &written));
    }

    bool MemoryExists(const std::string& path)
    {
        // A fresh entry for each query keeps state left in an entry used by the move out of the
        // answer.
        FileEntry entry(path.c_str());
        return entry.Exists();
    }

    void MakeLocalTree(const std::string& root)
    {
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "/sub").c_str(), 0755);
        WriteTextFile(root + "/a", "alpha");
        WriteTextFile(root + "/sub/b", "beta");
    }

    RecordingMemoryFileSystem m_Memory;
};

TEST_F(SafeMoveTest, DirectoryWithinTheLocalHandlerIsOneRename)
{
    MakeLocalTree(m_Temp.Join("src"));
    struct stat before;
    // A rename on one file system keeps the inode number, while a copy gets a new one, so the
    // number is taken before the move to compare with that of "dst".
    ASSERT_EQ(::stat(m_Temp.Join("src").c_str(), &before), 0);
    FileEntry from(m_Temp.Join("src").c_str());
    FileEntry to(m_Temp.Join("dst").c_str());
    ASSERT_TRUE(SafeMove(from, to, 0));
    struct stat after;
    ASSERT_EQ(::stat(m_Temp.Join("dst").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("src")));
}

TEST_F(SafeMoveTest, DirectoryAcrossHandlersIsCopiedThenRenamedAsideAndDeleted)
{
    PutMemory("rec:/src/a", "alpha");
    PutMemory("rec:/src/sub/b", "beta");
    // The memory file system accepted the files above before their folders existed, so both
    // directories are added afterwards as entries of their own.
    FileEntry srcDir("rec:/src");
    ASSERT_TRUE(srcDir.CreateDirectory());
    FileEntry subDir("rec:/src/sub");
    ASSERT_TRUE(subDir.CreateDirectory());

    FileEntry from("rec:/src");
    FileEntry to(m_Temp.Join("dst").c_str());
    ScopedLogCapture log;
    ASSERT_TRUE(SafeMove(from, to, 0));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("dst/a")), "alpha");
    EXPECT_EQ(ReadTextFile(m_Temp.Join("dst/sub/b")), "beta");
    // The source is renamed to a ".tmp" sibling before it is deleted, so "rec:/src" vanishes in
    // one step and is never seen half emptied. Comparing the whole list also shows that the
    // handler was not asked to move "rec:/src" onto the local target.
    EXPECT_EQ(m_Memory.moves, (std::vector<std::string>{"rec:/src -> rec:/src.tmp"}));
    EXPECT_FALSE(MemoryExists("rec:/src"));
    EXPECT_FALSE(MemoryExists("rec:/src.tmp"));
    // A file can exist here without its folder, so a missing directory entry does not prove that
    // its children went with it.
    EXPECT_FALSE(MemoryExists("rec:/src.tmp/a"));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SafeMoveTest, FileAcrossHandlersIsDeletedDirectly)
{
    PutMemory("rec:/f", "data");
    FileEntry from("rec:/f");
    FileEntry to(m_Temp.Join("f").c_str());
    ASSERT_TRUE(SafeMove(from, to, 0));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("f")), "data");
    // A single file goes away in one delete, so the step through a ".tmp" name is left out.
    EXPECT_TRUE(m_Memory.moves.empty());
    EXPECT_FALSE(MemoryExists("rec:/f"));
}

TEST_F(SafeMoveTest, FailedCopyRemovesThePartialCopyAndKeepsTheSource)
{
    MakeLocalTree(m_Temp.Join("src"));
    // Only the child "sub" makes the target path too long to be written, so
    // whatever was copied before it must be taken away again.
    const std::string target = "rec:/" + std::string(kMaxFilePathLength - 5 - 4, 'x');
    FileEntry from(m_Temp.Join("src").c_str());
    FileEntry to(target.c_str());
    // The target is kMaxFilePathLength - 4 characters long and must itself fit, or the move would
    // be refused before anything was copied. Adding "/a" gives the limit less 2, while "/sub/b"
    // ends 2 over the limit, so the tree cannot be copied whole.
    ASSERT_FALSE(to.IsPathTruncated());

    ScopedLogCapture log;
    EXPECT_FALSE(SafeMove(from, to, 0));
    // The caller learns why a plain move was impossible, not which path stopped the copy.
    EXPECT_EQ(from.m_Error, kFileErrorDifferentHandler);
    EXPECT_FALSE(MemoryExists(target));
    EXPECT_FALSE(MemoryExists(target + "/a"));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("src/a")), "alpha");
    EXPECT_EQ(ReadTextFile(m_Temp.Join("src/sub/b")), "beta");
    // Only the refusals of the cut path are reported; the cleanup succeeded.
    ASSERT_FALSE(log.Errors().empty());
    // rfind with position 0 can match only at the start, so this is a "starts with" test.
    for (const std::string& error : log.Errors())
        EXPECT_EQ(error.rfind("Cannot ", 0), 0u) << error;
}

TEST_F(SafeMoveTest, BackupOfAnExistingTargetIsDeletedAfterAGoodMove)
{
    PutMemory("rec:/f", "new");
    WriteTextFile(m_Temp.Join("t"), "old");
    FileEntry from("rec:/f");
    FileEntry to(m_Temp.Join("t").c_str());
    ScopedLogCapture log;
    ASSERT_TRUE(SafeMove(from, to, kMoveBackupTarget));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("t")), "new");
    // A leftover "t.bak" would show that the old target was set aside and then forgotten.
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("t.bak")));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SafeMoveTest, BackupIsPutBackWhenTheCopyFails)
{
    PutMemory("rec:/f", "new");
    FileAccessor writer; // an open writer makes the source unreadable
    // The writer stays in scope to the end of the test, so the source is still unreadable when
    // SafeMove tries to copy it.
    ASSERT_TRUE(writer.OpenPath("rec:/f", kFileModeAppend, 0));
    WriteTextFile(m_Temp.Join("t"), "old");
    FileEntry from("rec:/f");
    FileEntry to(m_Temp.Join("t").c_str());
    ScopedLogCapture log;
    EXPECT_FALSE(SafeMove(from, to, kMoveBackupTarget));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("t")), "old");
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("t.bak")));
    EXPECT_TRUE(MemoryExists("rec:/f"));
    EXPECT_TRUE(log.Entries().empty()) << "nothing is left to report";
}

TEST_F(SafeMoveTest, CopyRecursiveOfEmptyDirectoryAndReplacingATree)
{
    ::mkdir(m_Temp.Join("empty").c_str(), 0755);
    FileEntry empty(m_Temp.Join("empty").c_str());
    FileEntry emptyCopy("rec:/emptycopy");
    // There are no children to copy, so the target exists only if the directory itself is created.
    ASSERT_TRUE(CopyRecursive(empty, emptyCopy, 0));
    EXPECT_TRUE(emptyCopy.DirectoryExists());

    MakeLocalTree(m_Temp.Join("src"));
    ::mkdir(m_Temp.Join("dst").c_str(), 0755);
    // This file has no counterpart in the source, so its presence afterwards tells a merge from a
    // replacement.
    WriteTextFile(m_Temp.Join("dst/stale"), "s");
    FileEntry source(m_Temp.Join("src").c_str());
    FileEntry merged(m_Temp.Join("dst").c_str());
    ASSERT_TRUE(CopyRecursive(source, merged, 0));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("dst/stale"))) << "without flag 1 the trees merge";
    ASSERT_TRUE(CopyRecursive(source, merged, kCopyDeleteTargetFirst));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("dst/stale")));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("dst/sub/b")), "beta");
}

TEST_F(SafeMoveTest, CopyRecursiveDoesNotFollowALinkBackIntoItsOwnTree)
{
    MakeLocalTree(m_Temp.Join("src"));
    // The link leads from src/sub/up back to src; following it would give sub/up/sub/up and so on
    // without end.
    ASSERT_EQ(::symlink(m_Temp.Join("src").c_str(), m_Temp.Join("src/sub/up").c_str()), 0);
    FileEntry source(m_Temp.Join("src").c_str());
    FileEntry target("rec:/copy");
    ASSERT_TRUE(CopyRecursive(source, target, 0));
    EXPECT_TRUE(MemoryExists("rec:/copy/sub/b"));
    FileEntry up("rec:/copy/sub/up");
    EXPECT_TRUE(up.DirectoryExists());
    EXPECT_FALSE(MemoryExists("rec:/copy/sub/up/a")) << "the loop is created but not entered";
}
} // namespace
