#pragma once
// The two handler interfaces of the virtual file system.
//
// FileAccessorHandler: operations on an open entry (entry.m_File holds the
// handler's open-file handle). FileSystemHandler adds the path operations. Every
// operation takes the entry first and reports failure by answering false (or 0),
// leaving the reason in entry.m_Error where the handler knows it. Nothing throws.
//
// Threading: handlers are shared by every thread that builds entries; each
// handler guards its own state. Attach and Detach may run on any thread and
// touch no shared state.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/files/vfs/FileEntry.h"

class FileAccessorHandler : public NonCopyable
{
public:
    FileAccessorHandler() = default;
    virtual ~FileAccessorHandler();

    // Modes: FileOpenMode. Flags are handler-specific.
    virtual bool Open(FileEntry& entry, int32_t mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) = 0;
    virtual bool Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written) = 0;
    virtual bool Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written) = 0;
    virtual bool Close(FileEntry& entry) = 0;
    // Origins: FileSeekOrigin; any other value counts from the start.
    virtual bool Seek(FileEntry& entry, int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position(FileEntry& entry) = 0;
    virtual bool SetLength(FileEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileEntry& entry) = 0;

    // Called when an entry that names this handler as its accessor is copied
    // (retain) or rebound or destroyed (release). Long-lived handlers ignore
    // them; an IFileAdapter counts its entries so that it outlives every copy.
    virtual void RetainEntryReference() {}
    virtual void ReleaseEntryReference() {}
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Ordinary handlers bind the entry to themselves (handler and accessor); a
    // redirecting handler may rewrite the path and hand the entry on.
    virtual void Attach(FileEntry& entry) = 0;
    virtual void Detach(FileEntry& entry) = 0;
    // "Local", "Chain", "Memory", "Archive", "ArchiveRedirect".
    virtual const char* GetName() = 0;

    // The defaults below are the answers of a handler that does not implement
    // the operation: plain false, or false with entry.m_Error = 15 where noted.
    virtual bool GetParentDirectory(const char* path, core::string& parent);
    // Pointer into path after its last "/"; null by default.
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& entry) = 0;
    virtual bool IsFlag4Set(FileEntry& entry);          // 15
    virtual bool IsSymbolicLink(FileEntry& entry);      // 15
    virtual FileTime GetLastModified(FileEntry& entry); // 15, zero time
    // Another holder keeps an exclusive lock on the file (or on a file below a
    // directory).
    virtual bool IsLocked(FileEntry& entry); // 15
    virtual bool ReservedEntryQuery(FileEntry& entry, uint64_t value);
    // Flags under mask take the values.
    virtual bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values);
    virtual bool CreateFile(FileEntry& entry);
    // One level.
    virtual bool CreateDirectory(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    // Delete(entry, true), answering true whatever it returned. Callers that
    // need to know whether the tree is gone call Delete(entry, true) instead.
    virtual bool DeleteRecursive(FileEntry& entry);
    virtual bool GetRealPath(FileEntry& entry, FileEntry& realPath); // 15
    // Lock types: FileLockType.
    virtual bool Lock(FileEntry& entry, int32_t lockType);   // 15
    virtual bool Copy(FileEntry& source, FileEntry& target); // 15
    // Only within one handler.
    virtual bool Move(FileEntry& source, FileEntry& target); // 15
    virtual FileEntryReservedInfo ReservedEntryInfo(FileEntry& entry);
    // False when write access is asked, else Exists.
    virtual bool ExistsForRead(FileEntry& entry, bool write); // 15
    // Appends the directory's elements to out; filter: FileEnumerationFilter.
    virtual bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                           uint32_t filter);
    // Sets the modification time to now.
    virtual bool Touch(FileEntry& entry); // 15
    virtual bool Exists(FileEntry& entry) = 0;
    virtual bool ReservedEntryCheck(FileEntry& entry); // 15

protected:
    // Sets entry.m_Error to 15 and answers false.
    static bool NotSupported(FileEntry& entry);
    // For handlers that change storage: true (after setting error 14 and logging)
    // when the entry's path was cut, so that the shortened path is never written,
    // created, deleted or moved. operation names the refused step in the message.
    static bool RefuseTruncatedPath(FileEntry& entry, const char* operation);
};
