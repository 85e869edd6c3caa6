#pragma once
// A FileSystemHandler that answers path operations by asking an ordered list of
// handlers, the last added first. The root handler becomes a chain [local,
// player data archive] at the archive install, so archive files shadow local
// files of the same name. The chain never keeps an open file: the member whose
// Open succeeds binds the entry to itself. The list is filled before the chain
// is used and never changes afterwards; the members are not owned.
#include "Runtime/files/vfs/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain();
    void Add(FileSystemHandler* handler);
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileEntry& entry, int32_t mode, uint32_t flags) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void Attach(FileEntry& entry) override;
    void Detach(FileEntry& entry) override;
    const char* GetName() override;
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlag4Set(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    FileTime GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool ReservedEntryQuery(FileEntry& entry, uint64_t value) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool GetRealPath(FileEntry& entry, FileEntry& realPath) override;
    bool Lock(FileEntry& entry, int32_t lockType) override;
    bool Copy(FileEntry& source, FileEntry& target) override;
    bool Move(FileEntry& source, FileEntry& target) override;
    FileEntryReservedInfo ReservedEntryInfo(FileEntry& entry) override;
    bool ExistsForRead(FileEntry& entry, bool write) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                   uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    bool ReservedEntryCheck(FileEntry& entry) override;

private:
    // The member that answers Exists for the entry, newest first; null if none.
    FileSystemHandler* OwnerByExistence(FileEntry& entry);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
