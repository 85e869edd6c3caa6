/*
 * Declares the handler that acts as both m_Handler and m_Accessor of the entries it serves, so
 * path queries and stream operations reach the same object. Folder queries build on one another
 * through virtual calls, and a derived handler that replaces one changes the answers of those that
 * depend on it.
 */
#pragma once
// Serves paths on local storage through C standard I/O streams (entry.m_File is
// a FILE*) and POSIX calls. System errors become FileErrors through one table
// (see TranslateSystemError). Holds no lock: streams are per entry, and the
// home-folder cache is filled on first use during start-up.
#include "Runtime/files/vfs/LocalFileSystemHandler.h"

// 0 -> 0, EPERM/EACCES -> 9, ENOENT -> 1, EXDEV -> 10, anything else -> 14.
FileError TranslateSystemError(int systemError);

// The only state of its own is the home-folder cache; what belongs to an open file lives in the
// FileEntry. One instance can therefore serve many entries at once.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();

    // On success entry.m_File owns a stream that must go back through Close.
    bool Open(FileEntry& entry, int32_t mode, uint32_t flags) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    // False with no error in the entry means the end of the file, not a failure.
    bool Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    // Takes effect on the file at the entry's path, as Size does, whether or not a stream is open.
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
    // Release closes the entry as well, so it cannot be read or written afterwards without a new
    // Open.
    bool Lock(FileEntry& entry, int32_t lockType) override;
    bool Copy(FileEntry& source, FileEntry& target) override;
    bool Move(FileEntry& source, FileEntry& target) override;
    FileEntryReservedInfo ReservedEntryInfo(FileEntry& entry) override;
    bool ExistsForRead(FileEntry& entry, bool write) override;
    // The context argument is ignored here. Results are added after whatever out already holds.
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                   uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    bool ReservedEntryCheck(FileEntry& entry) override;

    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetCachesFolder() override;
    core::string GetUserAppDataFolder() override;
    core::string GetUserConfigFolder() override;
    core::string GetLastErrorText() override;
    uint64_t ReservedFolderQuery() override;
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes) override;

    // HOME, else the user database's home folder; cached after the first answer.
    core::string GetHomeFolder();

private:
    // The recursive part of Enumerate. The caller must have pushed the directory at path onto
    // visited, and visited comes back as it was passed in.
    bool EnumerateInto(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter,
                       dynamic_array<uint64_t>& visited);

    // Empty means not yet known, so an empty answer is looked up again on the next call.
    core::string m_HomeCache;
};
