#pragma once
// The per-path record of the virtual file system. Every file operation receives a
// FileEntry: its path, the handler that owns the path, the handler that serves the
// open file, the open-file handle and the FileError of the last operation.
//
// Rules:
// - A plain value object kept on the stack and copied freely; never shared
//   between threads. Building one allocates nothing: the path is a fixed buffer.
// - Setting the path asks the file system root for the owning handler and lets
//   that handler's Attach bind the entry. A copy is bound to the same handler
//   but is never open (file null, error 0).
// - A path longer than kMaxPathLength characters is cut to fit; the entry
//   remembers that it was cut, and every handler that changes storage (writes,
//   creates, deletes, moves) refuses such an entry instead of acting on the
//   shortened path.
// - Entries made over an IFile (MakeFileEntryForFile) have no handler; their
//   accessor is an adapter that every copy of the entry keeps alive, so a copy
//   never points at a freed adapter (see IFileAdapter).
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/memory/MemoryLabels.h"

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;
class IFile;

// Written into FileEntry::m_Error by handler operations.
enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,          // ENOENT
    kFileErrorAccessDenied = 9,      // EPERM, EACCES, or a stream error flag
    kFileErrorDifferentHandler = 10, // entries on two handlers, or EXDEV
    kFileErrorOther = 14,            // any other system error; a memory file that did not open
    kFileErrorNotSupported = 15,     // the handler does not implement the operation
};

// FileAccessorHandler::Open modes.
enum FileOpenMode : int32_t
{
    kFileModeRead = 0,
    kFileModeWrite = 1,     // create or truncate
    kFileModeReadWrite = 2, // create when missing
    kFileModeAppend = 3,
};

// Seek origins; any other value counts from the start.
enum FileSeekOrigin : int32_t
{
    kSeekFromStart = 1,
    kSeekFromCurrent = 2,
    kSeekFromEnd = 3,
};

// FileSystemHandler::Lock types.
enum FileLockType : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8, // release the lock and close the entry
};

// File flags set with SetFileFlags (mask, values). Flags 1 and 8 carry the
// exclude-from-backup mark on the device's local storage; flag 4 is reported by
// IsFlag4Set; the memory file system stores all four.
enum FileFlagBits : uint32_t
{
    kFileFlag1 = 1,
    kFileFlag2 = 2,
    kFileFlag4 = 4,
    kFileFlag8 = 8,
};

// Enumeration filter bits: an element matching any requested rule is removed.
// 0x20 and 0x40 test the last path component.
enum FileEnumerationFilter : uint32_t
{
    kEnumerateRemoveHiddenFiles = 2,
    kEnumerateRemoveHiddenDirectories = 4,
    kEnumerateRemoveFiles = 8,             // files that are not hidden
    kEnumerateRemoveDirectories = 16,      // directories that are not hidden
    kEnumerateRemoveSystemNames = 0x20,    // ".name", "cvs" (any case), "name~"
    kEnumerateRemoveTemporaryFiles = 0x40, // non-directories ending in ".tmp" (any case)
};

// FileTime (the modification time in two words; both zero: no time) comes from
// the core string utilities, with ClearFileTime and FileTimeFromSeconds.
inline FileTime MakeFileTime(int64_t seconds)
{
    FileTime time;
    FileTimeFromSeconds(seconds, time);
    return time;
}

constexpr size_t kFilePathCapacity = 1040;
constexpr size_t kMaxFilePathLength = kFilePathCapacity - 1;

// One element of the array that FileSystemHandler::Enumerate fills.
struct FileEntryInfo
{
    char m_Path[kFilePathCapacity] = {};
    FileTime m_ModificationTime = {0, 0};
    bool m_IsDirectory = false;
    bool m_IsSymbolicLink = false;
    bool m_IsHidden = false;

    // Copies the text cut at kMaxFilePathLength characters.
    void SetPath(const char* path);
};

// Whether the filter removes the element (tested right after it was added).
bool FileEnumerationFilterRemoves(const FileEntryInfo& info, uint32_t filter);

// The four words every handler answers from ReservedEntryInfo.
struct FileEntryReservedInfo
{
    uint32_t m_Words[4] = {0, 0, 0, 0};
};

class FileEntry
{
public:
    FileEntry();
    explicit FileEntry(const char* path);
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Releases the current binding, stores the text (cut at kMaxFilePathLength,
    // backslashes turned into "/"), and binds the entry to the handler that the
    // file system root chooses for the text as given.
    void SetPath(const char* path);
    // Stores the text without looking up a handler (handlers that redirect an
    // entry or bind it themselves). Cuts and converts like SetPath.
    void SetPathText(const char* path);

    const char* GetPath() const { return m_Path; }
    // True when the text given to SetPath/SetPathText was longer than fits.
    bool IsPathTruncated() const { return m_PathTruncated; }
    FileError GetError() const { return static_cast<FileError>(m_Error); }

    // Forwarders to the owning handler: false or 0 without one.
    bool Exists();
    bool IsDirectory();
    bool DirectoryExists(); // IsDirectory and Exists
    bool CreateFile();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetFileFlags(uint32_t mask, uint32_t values);
    bool IsLocked();
    // Through the accessor handler's Size.
    uint64_t Size();
    // The handler's Lock; on success an accessor given here gets a copy of this
    // entry with this entry's file handle (its open flag is not changed).
    bool LockInto(int32_t lockType, FileAccessor* accessor);

    // Fields, in the record's order. Handlers read and write them directly.
    char m_Path[kFilePathCapacity];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_Accessor;
    uint64_t m_Reserved;
    void* m_File; // the serving handler's open-file handle: a stdio stream or an IFile
    int32_t m_Error;
    bool m_PathTruncated;

private:
    void CopyBindingFrom(const FileEntry& other);
    void ReleaseBinding();
};

// The text after the last "/", or after the last backslash when there is no "/";
// the text itself when neither occurs.
const char* GetFileNameOfText(const char* text);

// An entry with no path and no handler whose accessor is a new IFileAdapter
// serving the file (allocated under label). With ownsFile the adapter destroys
// and frees the file under the same label when the entry is closed.
FileEntry MakeFileEntryForFile(MemoryLabel label, IFile* file, bool ownsFile);
