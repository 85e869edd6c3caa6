/*
 * Gives the answers of a handler that does not override an optional operation, so a concrete
 * handler implements only what it supports. Some defaults set error 15 and others just answer
 * false. Callers act on the difference: SafeMove takes error 15 from Move as a sign to copy
 * instead of giving up.
 */
#include "Runtime/files/vfs/FileSystemHandler.h"

#include "Runtime/core/EngineLog.h"

FileAccessorHandler::~FileAccessorHandler() = default;

bool FileSystemHandler::NotSupported(FileEntry& entry)
{
    entry.m_Error = kFileErrorNotSupported;
    return false;
}

// The answer is reversed from most operations here: true means refused, and the calling operation
// should then stop and report failure. The message shows at most 120 characters of the path.
bool FileSystemHandler::RefuseTruncatedPath(FileEntry& entry, const char* operation)
{
    if (!entry.IsPathTruncated())
        return false;
    // Acting on the shortened text would write, create or delete some other
    // path than the caller named.
    entry.m_Error = kFileErrorOther;
    VELTO_LOG_ERROR("Cannot %s '%.120s...': the path is longer than %d characters", operation, entry.m_Path,
                    static_cast<int>(kMaxFilePathLength));
    return true;
}

bool FileSystemHandler::GetParentDirectory(const char*, core::string&)
{
    return false;
}

const char* FileSystemHandler::GetFileName(const char*)
{
    return nullptr;
}

bool FileSystemHandler::IsFlag4Set(FileEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::IsSymbolicLink(FileEntry& entry)
{
    return NotSupported(entry);
}

FileTime FileSystemHandler::GetLastModified(FileEntry& entry)
{
    NotSupported(entry);
    return FileTime();
}

bool FileSystemHandler::IsLocked(FileEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::ReservedEntryQuery(FileEntry&, uint64_t)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    // entry.m_Error is left alone, so it may still hold the result of an earlier operation.
    return false;
}

bool FileSystemHandler::CreateFile(FileEntry&)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(FileEntry& entry)
{
    // The result is dropped, so a failure can show only in entry.m_Error.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::GetRealPath(FileEntry& entry, FileEntry&)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Lock(FileEntry& entry, int32_t)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Copy(FileEntry& source, FileEntry&)
{
    return NotSupported(source);
}

bool FileSystemHandler::Move(FileEntry& source, FileEntry&)
{
    // The error goes into the source entry, which is where SafeMove and CopyThenDelete look for it
    // after a failed Move.
    return NotSupported(source);
}

FileEntryReservedInfo FileSystemHandler::ReservedEntryInfo(FileEntry&)
{
    return FileEntryReservedInfo();
}

bool FileSystemHandler::ExistsForRead(FileEntry& entry, bool)
{
    return NotSupported(entry);
}

bool FileSystemHandler::Enumerate(FileEntry&, dynamic_array<FileEntryInfo>&, bool, void*, uint32_t)
{
    return false;
}

bool FileSystemHandler::Touch(FileEntry& entry)
{
    return NotSupported(entry);
}

bool FileSystemHandler::ReservedEntryCheck(FileEntry& entry)
{
    return NotSupported(entry);
}
