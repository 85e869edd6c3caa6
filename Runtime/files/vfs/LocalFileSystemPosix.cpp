/*
 * Turns file operations into C stream and POSIX calls on the path or stream kept in a FileEntry.
 * Open stores a FILE* in entry.m_File, the reading, writing and seeking methods fetch it through
 * StreamOf, and Close takes it out again. SetLength, Size and the queries about a path work from
 * entry.m_Path, so they need no open stream. Opening, stream transfers, Close and Move leave a
 * translated error in m_Error. The two directory walks, IsTreeLocked and EnumerateInto, share a
 * stack of device and inode pairs that stops them from following links in circles.
 */
#include "Runtime/files/vfs/LocalFileSystemPosix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemRoot.h"

namespace
{
// Indexed by the open mode, so the order must match the mode constants; the range check in Open
// keeps the index inside the table.
const char* const kOpenModeTexts[] = {"rb", "wb", "r+b", "ab"};

FILE* StreamOf(const FileEntry& entry)
{
    return static_cast<FILE*>(entry.m_File);
}

// The stream's error indicator (0, or 1 when set) goes through the same table
// as a system error number, so a set indicator reads as access denied.
FileError StreamError(FILE* stream)
{
    return TranslateSystemError(std::ferror(stream) != 0 ? 1 : 0);
}

// Follows symbolic links: a link reports its target's status, and a link whose target is gone
// fails.
bool StatPath(const char* path, struct stat& status)
{
    return ::stat(path, &status) == 0;
}

// Device and inode of the directories on the current recursion path; a link
// back to one of them would make the walk endless.
bool IsOnPath(const dynamic_array<uint64_t>& visited, const struct stat& status)
{
    // Entries come in pairs, device at even indexes and inode after it. An inode number is unique
    // only within one device, so both must match.
    for (size_t i = 0; i + 1 < visited.size(); i += 2)
    {
        if (visited[i] == static_cast<uint64_t>(status.st_dev) &&
            visited[i + 1] == static_cast<uint64_t>(status.st_ino))
            return true;
    }
    return false;
}

// Device first, then inode, the order IsOnPath reads. Each push needs one PopPath when the walk
// leaves that directory.
void PushPath(dynamic_array<uint64_t>& visited, const struct stat& status)
{
    visited.PushBack(static_cast<uint64_t>(status.st_dev));
    visited.PushBack(static_cast<uint64_t>(status.st_ino));
}

void PopPath(dynamic_array<uint64_t>& visited)
{
    visited.PopBack();
    visited.PopBack();
}

// Whether an exclusive lock on the file would be refused because another
// holder keeps one. A file that cannot be opened counts as locked.
bool IsFileLocked(const char* path)
{
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return true;
    // A flock lock belongs to the open file, not to the process, so a lock held through another
    // stream of this same process is noticed too. A shared holder also refuses the exclusive
    // request made here.
    const int descriptor = fileno(stream);
    bool locked = false;
    // LOCK_NB makes the probe answer at once instead of waiting for the holder. A lock won by the
    // probe is given back immediately.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        ::flock(descriptor, LOCK_UN);
    else
        locked = true;
    std::fclose(stream);
    return locked;
}

// Depth-first search that ends at the first locked file. A path without a status and a directory
// that cannot be listed count as unlocked, whereas a plain file that cannot be opened counts as
// locked.
bool IsTreeLocked(const char* path, dynamic_array<uint64_t>& visited)
{
    struct stat status;
    if (!StatPath(path, status))
        return false;
    if (!S_ISDIR(status.st_mode))
        return IsFileLocked(path);
    if (IsOnPath(visited, status))
        return false;
    DIR* directory = ::opendir(path);
    if (directory == nullptr)
        return false;
    PushPath(visited, status);
    core::string base(path);
    // Adds a separator only where one is missing: "/" and "a" give "/a", and "/x" and "a" give
    // "/x/a".
    if (base.empty() || base[base.size() - 1] != '/')
        base += "/";
    bool locked = false;
    while (dirent* item = ::readdir(directory))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        core::string child = base + item->d_name;
        if (IsTreeLocked(child.c_str(), visited))
        {
            locked = true;
            // Leaves by break rather than return, so that the pair is popped and the directory
            // closed on this way out as well.
            break;
        }
    }
    PopPath(visited);
    ::closedir(directory);
    return locked;
}
} // namespace

FileError TranslateSystemError(int systemError)
{
    switch (systemError)
    {
    case 0:
        return kFileErrorNone;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case ENOENT:
        return kFileErrorNotFound;
    // rename reports EXDEV when the two paths lie on different file systems; Move passes this on
    // so that the caller can tell it from other failures.
    case EXDEV:
        return kFileErrorDifferentHandler;
    default:
        return kFileErrorOther;
    }
}

LocalFileSystemPosix::LocalFileSystemPosix()
    : m_HomeCache(kMemString)
{
}

// Binds the entry to this handler before trying anything, so a failed open still leaves it
// attached, with m_File null.
bool LocalFileSystemPosix::Open(FileEntry& entry, int32_t mode, uint32_t)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
    entry.m_File = nullptr;
    if (mode < kFileModeRead || mode > kFileModeAppend)
    {
        entry.m_Error = kFileErrorOther;
        return false;
    }
    // Modes that can change the file must pass the truncated-path check; plain reading goes ahead
    // without it.
    if (mode != kFileModeRead && RefuseTruncatedPath(entry, "open for writing"))
        return false;

    FILE* stream = std::fopen(entry.m_Path, kOpenModeTexts[mode]);
    int error = stream == nullptr ? errno : 0;
    // "r+b" keeps existing contents but needs an existing file. Only after it fails is "w+b"
    // tried, which creates the file; trying that one first would empty an existing file.
    if (stream == nullptr && mode == kFileModeReadWrite)
    {
        stream = std::fopen(entry.m_Path, "w+b");
        error = stream == nullptr ? errno : 0;
    }
    // The initial position of an append stream is not the same on all C libraries; seeking makes
    // Position start at the end of the file.
    if (stream != nullptr && mode == kFileModeAppend)
        fseeko(stream, 0, SEEK_END);
    entry.m_File = stream;
    entry.m_Error = TranslateSystemError(error);
    return entry.m_Error == kFileErrorNone;
}

// Moves the stream's position, so a following Read continues after these bytes. Coming up short at
// the end is still a success: 20 bytes asked at offset 90 of a 100-byte file set *read to 10 and
// answer true.
bool LocalFileSystemPosix::ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // The indicators stay set until cleared, so without this an earlier failure would be reported
    // again for this read.
    std::clearerr(stream);
    size_t count = 0;
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0)
        count = std::fread(buffer, 1, length, stream);
    if (read != nullptr)
        *read = count;
    entry.m_Error = StreamError(stream);
    return entry.m_Error == kFileErrorNone;
}

// Unlike ReadAt, answers false when no byte was read. At the end of the file that is false with
// m_Error at kFileErrorNone, which tells the end from a failure; a partial read answers true.
bool LocalFileSystemPosix::Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    std::clearerr(stream);
    const size_t count = std::fread(buffer, 1, length, stream);
    if (read != nullptr)
        *read = count;
    entry.m_Error = StreamError(stream);
    if (entry.m_Error != kFileErrorNone)
        return false;
    return count > 0;
}

bool LocalFileSystemPosix::WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data,
                                   uint64_t* written)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // On a failed seek nothing is written and *written becomes 0. Otherwise Write continues from
    // the new position and sets the error and the count.
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    {
        entry.m_Error = TranslateSystemError(errno);
        if (written != nullptr)
            *written = 0;
        return false;
    }
    return Write(entry, length, data, written);
}

bool LocalFileSystemPosix::Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    std::clearerr(stream);
    // The bytes may still sit in the stream's buffer when this returns, so a full disk can show up
    // only at a later flush or in Close.
    const size_t count = std::fwrite(data, 1, length, stream);
    if (written != nullptr)
        *written = count;
    entry.m_Error = StreamError(stream);
    return entry.m_Error == kFileErrorNone;
}

// Closing an entry without a stream succeeds, so a second Close does no harm. A lock taken through
// Lock ends with the stream.
bool LocalFileSystemPosix::Close(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    entry.m_Error = kFileErrorNone;
    // Cleared before fclose, because the FILE* is unusable afterwards even when fclose fails, as
    // it can while flushing the last writes.
    entry.m_File = nullptr;
    if (std::fclose(stream) != 0)
        entry.m_Error = TranslateSystemError(errno);
    return entry.m_Error == kFileErrorNone;
}

bool LocalFileSystemPosix::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    // An origin other than current or end is taken as the start of the file.
    int whence = SEEK_SET;
    if (origin == kSeekFromCurrent)
        whence = SEEK_CUR;
    else if (origin == kSeekFromEnd)
        whence = SEEK_END;
    return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::Position(FileEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool LocalFileSystemPosix::SetLength(FileEntry& entry, uint64_t length)
{
    if (RefuseTruncatedPath(entry, "set the length of"))
        return false;
    // Bytes still buffered in the stream would land after the new end.
    if (FILE* stream = StreamOf(entry))
        std::fflush(stream);
    // Works on the path, so the file need not be open but must exist. A larger length extends the
    // file with zero bytes.
    return ::truncate(entry.m_Path, static_cast<off_t>(length)) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileEntry& entry)
{
    // The size is read from the file's status, which lags behind bytes still
    // buffered in this entry's own stream.
    if (FILE* stream = StreamOf(entry))
        std::fflush(stream);
    struct stat status;
    if (!StatPath(entry.m_Path, status))
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

// Accepts every path, null included, so a lookup that asks handlers in turn must ask this one
// last.
bool LocalFileSystemPosix::HandlesPath(const char*)
{
    return true;
}

// An absolute path comes back unchanged, "~/x" becomes the home folder followed by "/x", and other
// text is joined to the engine's current directory. Null is treated as an empty relative path.
core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path != nullptr && path[0] == '~')
        return GetHomeFolder() + (path + 1);
    return AppendPathComponent(FileSystemRoot::GetCurrentDirectory(), core::string(path != nullptr ? path : ""));
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::Attach(FileEntry& entry)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
}

// Nothing is kept per entry beyond the stream, and ending that is left to Close.
void LocalFileSystemPosix::Detach(FileEntry&) {}

const char* LocalFileSystemPosix::GetName()
{
    return "Local";
}

// Trailing separators are skipped first, so "/a/b/" gives "/a". "/a" gives an empty parent and
// true, while "name" and "/" have no separator left to cut at and answer false with parent
// untouched.
bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& parent)
{
    core::string text(path);
    ConvertBackslashesInPlace(text.MutableData());
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\'))
        --length;
    size_t slash = length;
    while (slash > 0 && text[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    parent = text.substr(0, slash - 1);
    return true;
}

const char* LocalFileSystemPosix::GetFileName(const char* path)
{
    return GetFileNameOfText(path);
}

// Follows links, so for a link to a directory both this and IsSymbolicLink are true; Delete relies
// on asking both.
bool LocalFileSystemPosix::IsDirectory(FileEntry& entry)
{
    struct stat status;
    return StatPath(entry.m_Path, status) && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::IsFlag4Set(FileEntry&)
{
    return false;
}

bool LocalFileSystemPosix::IsSymbolicLink(FileEntry& entry)
{
    struct stat status;
    return ::lstat(entry.m_Path, &status) == 0 && S_ISLNK(status.st_mode);
}

FileTime LocalFileSystemPosix::GetLastModified(FileEntry& entry)
{
    struct stat status;
    if (!StatPath(entry.m_Path, status))
        return FileTime();
    return MakeFileTime(static_cast<int64_t>(status.st_mtime));
}

// For a directory, true when a file anywhere below it is locked. The walk pushes the starting
// directory itself, so the stack begins empty.
bool LocalFileSystemPosix::IsLocked(FileEntry& entry)
{
    dynamic_array<uint64_t> visited(kMemDynamicArray);
    return IsTreeLocked(entry.m_Path, visited);
}

bool LocalFileSystemPosix::ReservedEntryQuery(FileEntry&, uint64_t)
{
    return false;
}

// Accepts the flags without storing them; LocalFileSystemiPhone overrides this to act on some of
// them.
bool LocalFileSystemPosix::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    return true;
}

bool LocalFileSystemPosix::CreateFile(FileEntry& entry)
{
    if (RefuseTruncatedPath(entry, "create the file"))
        return false;
    // Mode "w" empties a file that already exists. The stream is closed at once and entry.m_File
    // is not touched.
    FILE* stream = std::fopen(entry.m_Path, "w");
    if (stream == nullptr)
        return false;
    std::fclose(stream);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileEntry& entry)
{
    if (RefuseTruncatedPath(entry, "create the directory"))
        return false;
    // Creates one level only: the parent must exist, and a directory that is already there makes
    // this false. The process's umask may narrow the mode.
    return ::mkdir(entry.m_Path, 0755) == 0;
}

// Without recursive, a directory goes only if it is empty, because rmdir refuses others.
bool LocalFileSystemPosix::Delete(FileEntry& entry, bool recursive)
{
    if (RefuseTruncatedPath(entry, "delete"))
        return false;
    // A link to a directory is removed itself; its target is never descended.
    if (IsDirectory(entry) && !IsSymbolicLink(entry))
    {
        if (recursive)
        {
            dynamic_array<FileEntryInfo> children(kMemDynamicArray);
            // Lists one level only; each child's own Delete handles what lies below it. Failed
            // children are not counted here, but a child left behind makes the rmdir below fail.
            Enumerate(entry, children, false, nullptr, 0);
            for (const FileEntryInfo& info : children)
            {
                FileEntry child(info.m_Path);
                if (child.m_Handler != nullptr)
                    child.m_Handler->Delete(child, true);
            }
        }
        return ::rmdir(entry.m_Path) == 0;
    }
    return ::unlink(entry.m_Path) == 0;
}

bool LocalFileSystemPosix::DeleteRecursive(FileEntry& entry)
{
    Delete(entry, true);
    return true;
}

// Resolves links and dot components, which needs an existing path; on failure realPath stays as it
// was.
bool LocalFileSystemPosix::GetRealPath(FileEntry& entry, FileEntry& realPath)
{
    char resolved[PATH_MAX];
    if (::realpath(entry.m_Path, resolved) == nullptr)
        return false;
    realPath.SetPath(resolved);
    return true;
}

// The lock lives on the entry's stream, so taking it opens the entry if needed, creating a missing
// file, and releasing it also closes the stream.
bool LocalFileSystemPosix::Lock(FileEntry& entry, int32_t lockType)
{
    if (lockType == kFileLockRelease)
    {
        FILE* stream = StreamOf(entry);
        if (stream == nullptr)
            return false;
        if (::flock(fileno(stream), LOCK_UN) != 0)
            return false;
        return Close(entry);
    }
    if (lockType != kFileLockShared && lockType != kFileLockExclusive)
        return false;
    if (StreamOf(entry) == nullptr && !Open(entry, kFileModeReadWrite, 0))
        return false;
    // Never waits: if another holder is in the way, flock fails at once and the entry is closed,
    // even if it was open before the call.
    const int operation = (lockType == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fileno(StreamOf(entry)), operation) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::Copy(FileEntry& source, FileEntry& target)
{
    if (RefuseTruncatedPath(target, "copy onto"))
        return false;
    FileAccessor reader;
    FileAccessor writer;
    // The source is opened first, and a failure there skips the second open, so a missing source
    // does not empty the target.
    if (!reader.OpenPath(source.m_Path, kFileModeRead, 0) || !writer.OpenPath(target.m_Path, kFileModeWrite, 0))
        return false;
    return CopyFileContents(reader, writer);
}

bool LocalFileSystemPosix::Move(FileEntry& source, FileEntry& target)
{
    if (RefuseTruncatedPath(source, "move") || RefuseTruncatedPath(target, "move onto"))
    {
        source.m_Error = kFileErrorOther;
        return false;
    }
    // rename resolves relative paths against the process's working directory, so both are made
    // absolute against the engine's current directory first.
    const core::string from = ToAbsolutePath(source.m_Path);
    const core::string to = ToAbsolutePath(target.m_Path);
    const int error = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    source.m_Error = TranslateSystemError(error);
    return source.m_Error == kFileErrorNone;
}

FileEntryReservedInfo LocalFileSystemPosix::ReservedEntryInfo(FileEntry&)
{
    return FileEntryReservedInfo();
}

bool LocalFileSystemPosix::ExistsForRead(FileEntry& entry, bool write)
{
    return !write && Exists(entry);
}

bool LocalFileSystemPosix::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void*,
                                     uint32_t filter)
{
    dynamic_array<uint64_t> visited(kMemDynamicArray);
    struct stat status;
    // EnumerateInto pushes only the directories it descends into, so the starting one is pushed
    // here; otherwise a link back to it would be entered once more.
    if (StatPath(directory.m_Path, status))
        PushPath(visited, status);
    return EnumerateInto(directory.m_Path, out, recursive, filter, visited);
}

// Appends to out without clearing it, each directory before its contents. On failure the elements
// gathered so far remain.
bool LocalFileSystemPosix::EnumerateInto(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive,
                                         uint32_t filter, dynamic_array<uint64_t>& visited)
{
    DIR* directory = ::opendir(path);
    if (directory == nullptr)
        return false;
    core::string base(path);
    if (base.empty() || base[base.size() - 1] != '/')
        base += "/";

    while (dirent* item = ::readdir(directory))
    {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        out.Resize(out.size() + 1);
        FileEntryInfo& info = out[out.size() - 1];
        info = FileEntryInfo();
        const core::string childPath = base + item->d_name;
        info.SetPath(childPath.c_str());
        struct stat status;
        // An item without a status, such as a link whose target is gone, is still listed, with the
        // defaults for type and time.
        const bool haveStatus = StatPath(info.m_Path, status);
        if (haveStatus)
        {
            info.m_IsDirectory = S_ISDIR(status.st_mode);
            info.m_IsSymbolicLink = S_ISLNK(status.st_mode);
            info.m_ModificationTime = MakeFileTime(static_cast<int64_t>(status.st_mtime));
        }
        info.m_IsHidden = item->d_name[0] == '.';

        // Comes before the descent, so removing a directory also leaves out everything below it.
        if (FileEnumerationFilterRemoves(info, filter))
        {
            out.PopBack();
            continue;
        }
        // The status follows links, so a link to a directory is descended; one
        // that leads back to a directory being listed is listed but not entered.
        if (recursive && info.m_IsDirectory && haveStatus && !IsOnPath(visited, status))
        {
            // The element may move when the array grows: copy its path first.
            const core::string nested(info.m_Path);
            PushPath(visited, status);
            const bool ok = EnumerateInto(nested.c_str(), out, true, filter, visited);
            // Popped after the visit, so the stack holds ancestors only: two sibling links to one
            // directory are both entered, a link to an ancestor is not.
            PopPath(visited);
            // One subdirectory that cannot be listed ends the whole walk with false.
            if (!ok)
            {
                ::closedir(directory);
                return false;
            }
        }
    }
    ::closedir(directory);
    return true;
}

bool LocalFileSystemPosix::Touch(FileEntry& entry)
{
    if (RefuseTruncatedPath(entry, "touch"))
        return false;
    // Null times mean the current time. A missing file is not created; the call fails.
    return ::utimes(entry.m_Path, nullptr) == 0;
}

bool LocalFileSystemPosix::Exists(FileEntry& entry)
{
    // access follows links, so a link whose target is gone counts as absent.
    return ::access(entry.m_Path, F_OK) == 0;
}

bool LocalFileSystemPosix::ReservedEntryCheck(FileEntry& entry)
{
    return NotSupported(entry);
}
