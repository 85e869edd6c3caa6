/*
 * Tests the local disk handler by calling it directly. Entry() binds a path to the fixture's own
 * handler, so the choice made by the file system root plays no part in most tests. The outcome of
 * a call is carried by the entry: m_File holds the open stream and m_Error the reason of a
 * failure, and both are checked along with the result. What really happened on disk is mostly
 * verified by plain system calls and helpers rather than by the handler itself. Tests that change
 * environment variables or the current directory set them back, as these belong to the whole
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/LocalFileSystemiPhone.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
class LocalFileSystemTest : public VfsTest
{
protected:
    LocalFileSystemPosix& Local() { return m_Handler; }

    // An entry bound straight to the handler under test.
    FileEntry Entry(const std::string& path)
    {
        // SetPathText stores the text and Attach binds the handler. Building the entry from a path
        // would bind it to the root's local handler instead of m_Handler.
        FileEntry entry;
        entry.SetPathText(path.c_str());
        m_Handler.Attach(entry);
        return entry;
    }

    // Cuts the folder and the separator after it, the + 1, from each path. The names are sorted
    // because a directory returns its entries in no fixed order.
    std::vector<std::string> Names(const dynamic_array<FileEntryInfo>& infos)
    {
        std::vector<std::string> names;
        for (const FileEntryInfo& info : infos)
            names.push_back(std::string(info.m_Path).substr(m_Temp.Path().size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    }

    LocalFileSystemiPhone m_Handler;
};

TEST_F(LocalFileSystemTest, OpenMissingFileForReadingIsNotFound)
{
    FileEntry entry = Entry(m_Temp.Join("missing"));
    EXPECT_FALSE(m_Handler.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(entry.m_Error, kFileErrorNotFound);
    EXPECT_EQ(entry.m_File, nullptr);
    EXPECT_EQ(entry.m_Handler, &m_Handler);
    EXPECT_TRUE(m_Handler.Close(entry)) << "a failed open leaves nothing to close";

    FileEntry bad = Entry(m_Temp.Join("x"));
    // A mode the handler does not know is refused before any file is touched, and counts as
    // "other" rather than "not found".
    EXPECT_FALSE(m_Handler.Open(bad, 4, 0));
    EXPECT_EQ(bad.m_Error, kFileErrorOther);
}

TEST_F(LocalFileSystemTest, SystemErrorsTranslateThroughOneTable)
{
    // Two system codes share "access denied", and codes with no counterpart end as "other". EXDEV,
    // the system's answer to a rename between devices, becomes the same error as a move between
    // handlers, so callers have one case to handle.
    const std::pair<int, FileError> cases[] = {
        {0, kFileErrorNone},          {EPERM, kFileErrorAccessDenied},     {EACCES, kFileErrorAccessDenied},
        {ENOENT, kFileErrorNotFound}, {EXDEV, kFileErrorDifferentHandler}, {EISDIR, kFileErrorOther},
        {ENOSPC, kFileErrorOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateSystemError(c.first), c.second) << c.first;

    // A directory cannot be opened for writing: EISDIR is "other".
    ::mkdir(m_Temp.Join("dir").c_str(), 0755);
    FileEntry dir = Entry(m_Temp.Join("dir"));
    EXPECT_FALSE(m_Handler.Open(dir, kFileModeWrite, 0));
    EXPECT_EQ(dir.m_Error, kFileErrorOther);
}

// The tests run as root, who may open any file; a child process that has given
// up root meets the file's mode as any player does.
TEST_F(LocalFileSystemTest, OpeningAnotherUsersPrivateFileIsAccessDenied)
{
    const std::string path = m_Temp.Join("private");
    WriteTextFile(path, "secret");
    // Readable by the owner alone, so any other user except root is refused.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(m_Temp.Path().c_str(), 0755), 0); // the folder itself stays open to all

    // Giving up root cannot be undone within the process, so it is done in a child and the parent
    // keeps its rights. Each way through the child ends in _exit, which skips destructors and exit
    // handlers; otherwise the child would run the fixture's cleanup on the folder the parent still
    // uses.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Exit codes: 0 refused with error 9, 2 privileges not dropped, 3 the open
        // succeeded, 4 another error.
        constexpr uid_t kNobody = 65534;
        // The group has to be changed first: once the user is no longer root, setgid would be
        // refused. When the tests run as an ordinary user nothing is dropped, and the child, still
        // the file's owner, ends with code 2 at the access check.
        if (::getuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        if (::access(path.c_str(), R_OK) == 0)
            ::_exit(2); // still allowed to read: not a test of anything
        FileEntry entry = Entry(path);
        if (m_Handler.Open(entry, kFileModeRead, 0))
            ::_exit(3);
        ::_exit(entry.m_Error == kFileErrorAccessDenied && entry.m_File == nullptr ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LocalFileSystemTest, ReadAtEndAnswersFalseWithoutErrorAndReadAtPastEndAnswersTrue)
{
    WriteTextFile(m_Temp.Join("f"), "abc");
    FileEntry entry = Entry(m_Temp.Join("f"));
    ASSERT_TRUE(m_Handler.Open(entry, kFileModeRead, 0));
    char buffer[8];
    uint64_t read = 0;
    // A short read is a success: 8 bytes are asked for and the 3 that exist are delivered.
    ASSERT_TRUE(m_Handler.Read(entry, 8, buffer, &read));
    EXPECT_EQ(read, 3u);
    // At the end of the file Read answers false but leaves the error at none. A caller has to look
    // at m_Error to tell the end from a failure.
    EXPECT_FALSE(m_Handler.Read(entry, 8, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(entry.m_Error, kFileErrorNone);

    // ReadAt differs from Read here: starting past the end is a success with 0 bytes, so a loop
    // built on it must stop on the count and not on the result.
    EXPECT_TRUE(m_Handler.ReadAt(entry, 100, 8, buffer, &read));
    EXPECT_EQ(read, 0u);
    // From offset 1 only 2 of the 8 requested bytes exist, and the string is built from that count
    // because the buffer has no terminator.
    EXPECT_TRUE(m_Handler.ReadAt(entry, 1, 8, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "bc");
    EXPECT_TRUE(m_Handler.Close(entry));
}

TEST_F(LocalFileSystemTest, ReadWriteModeCreatesAndAppendModeAppends)
{
    const std::string path = m_Temp.Join("new");
    FileEntry entry = Entry(path);
    // The file does not exist yet; the read and write mode creates it instead of failing.
    ASSERT_TRUE(m_Handler.Open(entry, kFileModeReadWrite, 0));
    uint64_t written = 0;
    EXPECT_TRUE(m_Handler.Write(entry, 3, "one", &written));
    EXPECT_EQ(m_Handler.Size(entry), 3u) << "the size includes bytes still buffered";
    EXPECT_TRUE(m_Handler.Close(entry));

    ASSERT_TRUE(m_Handler.Open(entry, kFileModeAppend, 0));
    // Append mode stands at the end as soon as the file is open, before the first write. The same
    // entry is opened again after each close, so a close leaves it ready for use.
    EXPECT_EQ(m_Handler.Position(entry), 3u);
    EXPECT_TRUE(m_Handler.Write(entry, 3, "two", &written));
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(ReadTextFile(path), "onetwo");

    // Opening in write mode empties the file even if nothing is written afterwards.
    ASSERT_TRUE(m_Handler.Open(entry, kFileModeWrite, 0));
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(ReadTextFile(path), "");
}

TEST_F(LocalFileSystemTest, SeekOriginsAndSetLength)
{
    WriteTextFile(m_Temp.Join("f"), "0123456789");
    FileEntry entry = Entry(m_Temp.Join("f"));
    ASSERT_TRUE(m_Handler.Open(entry, kFileModeReadWrite, 0));
    // The file has 10 bytes, so 3 back from the end is 7, and 2 back from there is 5.
    EXPECT_TRUE(m_Handler.Seek(entry, -3, kSeekFromEnd));
    EXPECT_EQ(m_Handler.Position(entry), 7u);
    EXPECT_TRUE(m_Handler.Seek(entry, -2, kSeekFromCurrent));
    EXPECT_EQ(m_Handler.Position(entry), 5u);
    // An origin that is not known counts from the start of the file, so the position becomes 4 and
    // not 9.
    EXPECT_TRUE(m_Handler.Seek(entry, 4, 99));
    EXPECT_EQ(m_Handler.Position(entry), 4u);
    // The file is cut from 10 bytes to its first 4.
    EXPECT_TRUE(m_Handler.SetLength(entry, 4));
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("f")), "0123");
}

TEST_F(LocalFileSystemTest, EnumerateFiltersSystemNamesAndTemporaryFiles)
{
    for (const char* name : {".x", "CVS", "a~", "keep", "A.TMP"})
        WriteTextFile(m_Temp.Join(name), "");
    ::mkdir(m_Temp.Join("d.tmp").c_str(), 0755);
    FileEntry folder = Entry(m_Temp.Path());

    dynamic_array<FileEntryInfo> all;
    ASSERT_TRUE(m_Handler.Enumerate(folder, all, false, nullptr, 0));
    EXPECT_EQ(Names(all), (std::vector<std::string>{".x", "A.TMP", "CVS", "a~", "d.tmp", "keep"}));

    dynamic_array<FileEntryInfo> system;
    ASSERT_TRUE(m_Handler.Enumerate(folder, system, false, nullptr, 0x20));
    // With 0x20 the name with a leading dot, "CVS" and the name ending in a tilde disappear, while
    // names with a "tmp" ending stay.
    EXPECT_EQ(Names(system), (std::vector<std::string>{"A.TMP", "d.tmp", "keep"}));

    dynamic_array<FileEntryInfo> temporary;
    ASSERT_TRUE(m_Handler.Enumerate(folder, temporary, false, nullptr, 0x40));
    // With 0x40 only "A.TMP" is missing. The ending is matched whatever its case, and the
    // directory "d.tmp" stays, so the rule is for files.
    EXPECT_EQ(Names(temporary), (std::vector<std::string>{".x", "CVS", "a~", "d.tmp", "keep"}));

    // Hidden means that the last part of the path begins with a dot.
    for (const FileEntryInfo& info : all)
        EXPECT_EQ(info.m_IsHidden, GetFileNameOfText(info.m_Path)[0] == '.');
}

TEST_F(LocalFileSystemTest, RecursiveEnumerateListsChildrenAfterTheirDirectoryAndSurvivesLinkCycles)
{
    ::mkdir(m_Temp.Join("a").c_str(), 0755);
    ::mkdir(m_Temp.Join("a/b").c_str(), 0755);
    WriteTextFile(m_Temp.Join("a/b/f"), "x");
    // The link points to its own grandparent, so a walk that entered it would go through
    // a/b/loop/b/loop until paths ran out of room.
    ASSERT_EQ(::symlink(m_Temp.Join("a").c_str(), m_Temp.Join("a/b/loop").c_str()), 0);

    FileEntry folder = Entry(m_Temp.Path());
    dynamic_array<FileEntryInfo> infos;
    ASSERT_TRUE(m_Handler.Enumerate(folder, infos, true, nullptr, 0));
    std::vector<std::string> ordered;
    for (const FileEntryInfo& info : infos)
        ordered.push_back(std::string(info.m_Path).substr(m_Temp.Path().size() + 1));
    // The link is listed (as a directory: the status follows it) but not entered.
    std::vector<std::string> sorted = ordered;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "a/b", "a/b/f", "a/b/loop"}));
    // The order among siblings is left open; what callers can rely on is that a directory comes
    // before its content, so a tree can be created in the order listed.
    EXPECT_LT(std::find(ordered.begin(), ordered.end(), "a") - ordered.begin(),
              std::find(ordered.begin(), ordered.end(), "a/b/f") - ordered.begin());
    for (const FileEntryInfo& info : infos)
        EXPECT_FALSE(info.m_IsSymbolicLink) << "the kind comes from the followed status";
}

TEST_F(LocalFileSystemTest, ParentDirectoryAndFileName)
{
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    };
    // A separator at the end is dropped before the last part is cut, so "a/b/" gives "a".
    // Backslashes split like slashes and come out as slashes. "/top" does have a parent, the empty
    // text, while a bare name has none.
    const Case cases[] = {
        {"a/b/", true, "a"}, {"a/b", true, "a"},           {"a\\b\\c", true, "a/b"},
        {"/top", true, ""},  {"name", false, "unchanged"},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, since a path without a parent must leave the output as it was.
        core::string parent("unchanged");
        EXPECT_EQ(m_Handler.GetParentDirectory(c.path, parent), c.found) << c.path;
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
    }
    EXPECT_STREQ(m_Handler.GetFileName("plain"), "plain");
    EXPECT_STREQ(m_Handler.GetFileName("a/b.c"), "b.c");
}

TEST_F(LocalFileSystemTest, ToAbsolutePathUsesHomeAndCurrentDirectory)
{
    const char* home = std::getenv("HOME");
    LocalFileSystemPosix fresh; // its home cache is empty
    if (home != nullptr)
    {
        EXPECT_STREQ(fresh.ToAbsolutePath("~/name").c_str(), (std::string(home) + "/name").c_str());
    }
    EXPECT_STREQ(fresh.ToAbsolutePath("/abs/x").c_str(), "/abs/x");

    // The directory ends in a slash and the result still has a single one before the name. The
    // folder need not exist, as only text is joined.
    const core::string previous = FileSystemRoot::SetCurrentDirectory("/data/");
    EXPECT_STREQ(fresh.ToAbsolutePath("name").c_str(), "/data/name");
    FileSystemRoot::SetCurrentDirectory(previous.c_str());
}

TEST_F(LocalFileSystemTest, DeleteKeepsNonEmptyDirectoriesUnlessRecursive)
{
    ::mkdir(m_Temp.Join("t").c_str(), 0755);
    ::mkdir(m_Temp.Join("t/sub").c_str(), 0755);
    WriteTextFile(m_Temp.Join("t/sub/f"), "x");
    FileEntry tree = Entry(m_Temp.Join("t"));
    // The refusal must come without side effects: the file deep in the tree is still there
    // afterwards.
    EXPECT_FALSE(m_Handler.Delete(tree, false));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("t/sub/f")));
    EXPECT_TRUE(m_Handler.Delete(tree, true));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("t")));

    FileEntry missing = Entry(m_Temp.Join("none"));
    EXPECT_FALSE(m_Handler.Delete(missing, true));
    EXPECT_TRUE(m_Handler.DeleteRecursive(missing)) << "DeleteRecursive answers true whatever happened";
}

TEST_F(LocalFileSystemTest, DeletingALinkToADirectoryKeepsTheTarget)
{
    ::mkdir(m_Temp.Join("target").c_str(), 0755);
    WriteTextFile(m_Temp.Join("target/keep"), "x");
    ASSERT_EQ(::symlink(m_Temp.Join("target").c_str(), m_Temp.Join("link").c_str()), 0);
    FileEntry link = Entry(m_Temp.Join("link"));
    EXPECT_TRUE(m_Handler.IsSymbolicLink(link));
    // Even a recursive delete removes just the link. Following it would empty a directory that
    // lies outside the deleted path.
    EXPECT_TRUE(m_Handler.Delete(link, true));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("link")));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("target/keep")));
}

TEST_F(LocalFileSystemTest, CopyAndMove)
{
    WriteTextFile(m_Temp.Join("empty"), "");
    FileEntry empty(m_Temp.Join("empty").c_str());
    FileEntry emptyCopy(m_Temp.Join("empty2").c_str());
    // There are no bytes to transfer, but the target file must still come into being.
    EXPECT_TRUE(m_Handler.Copy(empty, emptyCopy));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("empty2")));

    // Long enough that a copy which stopped after a first small block would be noticed.
    const std::string big(150000, 'q');
    WriteTextFile(m_Temp.Join("big"), big);
    FileEntry source(m_Temp.Join("big").c_str());
    FileEntry target(m_Temp.Join("big2").c_str());
    EXPECT_TRUE(m_Handler.Copy(source, target));
    EXPECT_EQ(ReadTextFile(m_Temp.Join("big2")), big);

    FileEntry moved(m_Temp.Join("big3").c_str());
    EXPECT_TRUE(m_Handler.Move(target, moved));
    // The outcome of a move is recorded in the source entry, for a success here and for a failure
    // below.
    EXPECT_EQ(target.m_Error, kFileErrorNone);
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("big2")));

    FileEntry gone(m_Temp.Join("nothing").c_str());
    EXPECT_FALSE(m_Handler.Move(gone, moved));
    EXPECT_EQ(gone.m_Error, kFileErrorNotFound);
}

TEST_F(LocalFileSystemTest, MoveAcrossDevicesReportsDifferentHandler)
{
    struct stat tmpStatus;
    struct stat shmStatus;
    // The system refuses a rename only between different devices, so the test has no meaning where
    // both folders lie on one.
    if (::stat("/dev/shm", &shmStatus) != 0 || ::stat(m_Temp.Path().c_str(), &tmpStatus) != 0 ||
        shmStatus.st_dev == tmpStatus.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than /tmp";
    WriteTextFile(m_Temp.Join("f"), "x");
    // The process id keeps test runs going on at the same time from using the same name.
    const std::string other = "/dev/shm/velto-vfs-move-" + std::to_string(::getpid());
    FileEntry source = Entry(m_Temp.Join("f"));
    FileEntry target = Entry(other);
    EXPECT_FALSE(m_Handler.Move(source, target));
    // The handler does not fall back to a copy of its own; it reports the error and leaves that
    // choice to the caller.
    EXPECT_EQ(source.m_Error, kFileErrorDifferentHandler);
    ::unlink(other.c_str());
}

TEST_F(LocalFileSystemTest, LocksAreSeenByOtherHolders)
{
    ::mkdir(m_Temp.Join("d").c_str(), 0755);
    WriteTextFile(m_Temp.Join("d/f"), "x");
    // Three separate entries: one takes the lock, one looks at the same file and one at the folder
    // around it.
    FileEntry holder = Entry(m_Temp.Join("d/f"));
    FileEntry observer = Entry(m_Temp.Join("d/f"));
    FileEntry folder = Entry(m_Temp.Join("d"));
    EXPECT_FALSE(m_Handler.IsLocked(observer));

    ASSERT_TRUE(m_Handler.Lock(holder, kFileLockExclusive));
    // Lock opens the file itself; the entry was never opened before, and the stream stays in it as
    // long as the lock is held.
    EXPECT_NE(holder.m_File, nullptr);
    EXPECT_TRUE(m_Handler.IsLocked(observer));
    // A folder counts as locked while a file inside it is.
    EXPECT_TRUE(m_Handler.IsLocked(folder));
    // The exclusive lock shuts out even a shared one.
    EXPECT_FALSE(m_Handler.Lock(observer, kFileLockShared));
    EXPECT_EQ(observer.m_File, nullptr) << "a refused lock closes the entry again";

    EXPECT_TRUE(m_Handler.Lock(holder, kFileLockRelease));
    // Releasing also closes the stream that Lock opened, so a second release finds nothing to work
    // on.
    EXPECT_EQ(holder.m_File, nullptr);
    EXPECT_FALSE(m_Handler.IsLocked(folder));
    EXPECT_FALSE(m_Handler.Lock(holder, kFileLockRelease)) << "nothing left to release";

    // LockInto hands the locked stream to an accessor without marking it open.
    FileEntry locker(m_Temp.Join("d/f").c_str());
    FileAccessor accessor;
    ASSERT_TRUE(locker.LockInto(kFileLockExclusive, &accessor));
    // Both entries now refer to the same stream. The release through locker closes it at the end,
    // so reads through the accessor have to come before that.
    EXPECT_EQ(accessor.GetEntry().m_File, locker.m_File);
    EXPECT_FALSE(accessor.IsOpen());
    char byte = 0;
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(1, &byte, &read));
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(m_Handler.IsLocked(observer));
    EXPECT_TRUE(locker.m_Handler->Lock(locker, kFileLockRelease));
}

TEST_F(LocalFileSystemTest, FreeDiskSpace)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(m_Handler.GetFreeDiskSpace(m_Temp.Path().c_str(), &bytes));
    EXPECT_GT(bytes, 0u);

    ScopedLogCapture log;
    const std::string missing = m_Temp.Join("missing/deeper");
    EXPECT_FALSE(m_Handler.GetFreeDiskSpace(missing.c_str(), &bytes));
    // The error is printed as a number, so the expected text is built from ENOENT rather than from
    // a description.
    EXPECT_EQ(log.ConsoleText(),
              "statvfs failed with errno=" + std::to_string(ENOENT) + "; path was " + missing + "\n");
}

// Operations that change storage refuse a path that was cut: acting on the
// shortened text would touch some other file.
TEST_F(LocalFileSystemTest, CutPathsAreRefusedForWritesDeletesAndMoves)
{
    const std::string base = m_Temp.Path() + "/";
    // The fill is computed from the length of the folder, so the whole path is 10 characters over
    // the limit wherever the temporary folder lies.
    const std::string longPath = base + std::string(kMaxFilePathLength + 10 - base.size(), 'n');
    FileEntry cut = Entry(longPath);
    ASSERT_TRUE(cut.IsPathTruncated());
    FileEntry plain = Entry(m_Temp.Join("plain"));
    WriteTextFile(m_Temp.Join("plain"), "x");

    ScopedLogCapture log;
    EXPECT_FALSE(m_Handler.Open(cut, kFileModeWrite, 0));
    EXPECT_EQ(cut.m_Error, kFileErrorOther);
    EXPECT_FALSE(m_Handler.CreateFile(cut));
    EXPECT_FALSE(m_Handler.CreateDirectory(cut));
    EXPECT_FALSE(m_Handler.Delete(cut, true));
    // The source path is fine and the target is the one that was cut. The source must stay in
    // place and not end up under the shortened name.
    EXPECT_FALSE(m_Handler.Move(plain, cut));
    EXPECT_TRUE(PathIsPresent(m_Temp.Join("plain")));
    // Each of the five refused calls reports once. The message quotes only the first 120
    // characters of the path, which keeps the log readable.
    ASSERT_EQ(log.Errors().size(), 5u);
    EXPECT_EQ(log.Errors()[0],
              "Cannot open for writing '" + longPath.substr(0, 120) + "...': the path is longer than 1039 characters");
}

TEST_F(LocalFileSystemTest, BackupFlagsSetAndClearTheExclusionAttribute)
{
    const std::string path = m_Temp.Join("f");
    WriteTextFile(path, "x");
    const unsigned char one = 1;
    // Some file systems take no user attributes at all. The probe finds that out first, so the
    // test is skipped there instead of blaming the handler.
    if (::setxattr(path.c_str(), "user.velto3d.probe", &one, 1, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system refuses user attributes";
    FileEntry entry = Entry(path);
    // With a null buffer and size 0, getxattr returns the length of the value, or -1 when the
    // attribute is absent. A result of 1 therefore means that the one-byte mark is there.
    auto marked = [&] { return ::getxattr(path.c_str(), kBackupExclusionAttribute, nullptr, 0) == 1; };

    // The first argument selects the flags to change and the second gives their new values. Flag 2
    // on its own does not mark the file; in the next call flag 8 comes with it and the mark
    // appears.
    EXPECT_TRUE(m_Handler.SetFileFlags(entry, kFileFlag2, kFileFlag2));
    EXPECT_FALSE(marked());
    EXPECT_TRUE(m_Handler.SetFileFlags(entry, kFileFlag8 | kFileFlag2, kFileFlag8 | kFileFlag2));
    EXPECT_TRUE(marked());
    EXPECT_TRUE(m_Handler.SetFileFlags(entry, kFileFlag1, 0)) << "flag 1 alone cleared leaves the mark";
    EXPECT_TRUE(marked());
    // Flag 8 is selected and its new value is off, which removes the mark.
    EXPECT_TRUE(m_Handler.SetFileFlags(entry, kFileFlag8, 0));
    EXPECT_FALSE(marked());
    EXPECT_TRUE(m_Handler.SetFileFlags(entry, kFileFlag8, 0)) << "clearing an absent mark";

    FileEntry missing = Entry(m_Temp.Join("missing"));
    EXPECT_FALSE(m_Handler.SetFileFlags(missing, kFileFlag1, kFileFlag1));
}

TEST_F(LocalFileSystemTest, FolderQueriesComeFromThePlatformFolders)
{
    const std::string library = m_Temp.Join("lib/deep");
    ::setenv("VELTO_LIBRARY_PATH", library.c_str(), 1);
    ::setenv("VELTO_CACHES_PATH", m_Temp.Join("caches").c_str(), 1);
    ::setenv("VELTO_BUNDLE_PATH", "/opt/bundle", 1);
    // Folders worked out earlier have to be dropped, or the variables set above would not be seen.
    ResetPlatformFoldersForTests();

    EXPECT_STREQ(m_Handler.GetUserAppDataFolder().c_str(), library.c_str());
    // Asking for the folder also creates it, including the missing parent "lib".
    EXPECT_TRUE(PathIsPresent(library));
    EXPECT_STREQ(m_Handler.GetCachesFolder().c_str(), m_Temp.Join("caches").c_str());
    EXPECT_STREQ(m_Handler.GetApplicationContentsPath().c_str(), "/opt/bundle");
    // The data and managed folders are derived from the bundle path by adding text; "/opt/bundle"
    // is not expected to exist.
    EXPECT_STREQ(m_Handler.GetDataFolder().c_str(), "/opt/bundle/Data");
    EXPECT_STREQ(m_Handler.GetManagedFolder().c_str(), "/opt/bundle/Data/Managed");
    EXPECT_STREQ(GetPlatformDocumentsPath().c_str(), (library + "/Documents").c_str());

    ::unsetenv("VELTO_LIBRARY_PATH");
    ::unsetenv("VELTO_CACHES_PATH");
    ::unsetenv("VELTO_BUNDLE_PATH");
    // Dropped a second time, so that later tests do not get paths inside this test's temporary
    // folder.
    ResetPlatformFoldersForTests();
    EXPECT_FALSE(GetPlatformBundlePath().empty()) << "the executable's folder";
}

TEST_F(LocalFileSystemTest, UserConfigFolderIsCreatedOnceWithAMessage)
{
    const char* previous = std::getenv("HOME");
    // Copied at once, because setenv may invalidate the text that getenv returned.
    const std::string savedHome = previous != nullptr ? previous : "";
    ::mkdir(m_Temp.Join(".config").c_str(), 0755);
    ::setenv("HOME", m_Temp.Path().c_str(), 1);
    // A new object is used because the shared one may already remember folders below the real
    // home.
    LocalFileSystemPosix posix;
    const std::string expected = m_Temp.Join(".config/velto3d");
    {
        ScopedLogCapture log;
        EXPECT_STREQ(posix.GetUserConfigFolder().c_str(), expected.c_str());
        EXPECT_EQ(log.ConsoleText(), "Creating user config folder: " + expected + "\n");
        EXPECT_STREQ(posix.GetCachesFolder().c_str(), (expected + "/Caches").c_str());
        // The caches folder is created by the query as well, inside the configuration folder.
        EXPECT_TRUE(PathIsPresent(expected + "/Caches"));
    }
    {
        // The folder exists by now, so asking again must not repeat the message.
        ScopedLogCapture log;
        posix.GetUserConfigFolder();
        EXPECT_EQ(log.ConsoleText(), "");
    }
    struct stat status;
    ASSERT_EQ(::stat(expected.c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type. The folder is open to its owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::setenv("HOME", savedHome.c_str(), 1);
}
} // namespace
