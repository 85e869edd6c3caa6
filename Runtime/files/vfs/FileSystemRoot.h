#pragma once
// FileSystemRoot: the one global object that decides which FileSystemHandler
// serves a path. Mounted handlers (newest first) claim paths by prefix; every
// other path goes to the root handler: the local handler, or after the player
// data archive install a HandlerChain that asks the archive first.
//
// Lifetime: CreateFileSystemRoot at runtime start, before any file is opened;
// DestroyFileSystemRoot at shutdown after the cleanup callbacks ran. Between the
// two FileSystemInstance never answers null.
//
// Threading: any thread may build entries, so FindHandler, ToAbsolutePath and
// IsAbsolutePath run under the read side of the mount lock; Mount and Unmount
// take the write side. The lock is not recursive: HandlesPath and
// IsAbsolutePath of a handler must not mount or unmount. A handler returned by
// FindHandler is used after the lock is released; the owner of a mounted
// handler keeps it alive while entries bound to it exist.
#include <cstdint>
#include <mutex>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Threads/ReaderWriterLock.h"
#include "Runtime/files/vfs/FileEntry.h"

class FileSystemHandler;
class LocalFileSystemHandler;
class MemoryFileSystem;
class ArchiveFileSystem;

class FileSystemRoot
{
public:
    FileSystemRoot();
    ~FileSystemRoot();
    FileSystemRoot(const FileSystemRoot&) = delete;
    FileSystemRoot& operator=(const FileSystemRoot&) = delete;

    // The newest mounted handler whose HandlesPath answers true, else the root
    // handler. Never null.
    FileSystemHandler* FindHandler(const char* path);
    // False for null or an already mounted handler.
    bool Mount(FileSystemHandler* handler);
    // Removes the first occurrence, keeping the order of the rest; false when the
    // handler is not mounted.
    bool Unmount(FileSystemHandler* handler);

    // The "mem:/" file system is mounted from the first Acquire to the matching
    // last Release.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    // The path unchanged when a mounted handler calls it absolute; otherwise the
    // local handler's absolute form.
    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    // The owning handler's Delete; false without a handler.
    bool DeletePath(const char* path, bool recursive);
    bool EnumeratePath(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter);

    // The process-wide current directory ("data folder") that relative local
    // paths resolve against; empty at start. Set returns the previous text and
    // stores at most kMaxFilePathLength characters. These work with or without
    // a root instance.
    static core::string SetCurrentDirectory(const char* path);
    static core::string GetCurrentDirectory();

    // Folder queries of the local handler.
    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes);

    // Puts an archive handler for the archive file in front of the local file
    // system (once; a later call mounts another archive file into it).
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);

    LocalFileSystemHandler* GetLocalHandler() const { return m_LocalHandler; }
    FileSystemHandler* GetRootHandler() const { return m_RootHandler; }
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    ArchiveFileSystem* GetPlayerDataArchive() const { return m_PlayerDataArchive; }

private:
    FileSystemHandler* m_RootHandler;
    LocalFileSystemHandler* m_LocalHandler;
    ArchiveFileSystem* m_PlayerDataArchive;
    FileSystemHandler* m_PlayerDataChain; // the chain made by the install (owned)
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReaderWriterLock m_MountLock;
    std::mutex m_MemoryMountLock;
    int32_t m_MemoryMountCount;
};

// Allocates the root under the File label and makes it the global. A second
// call while a root exists does nothing.
void CreateFileSystemRoot();
// Destroys the memory file system, the player data archive handler and the local
// handler, frees the root and clears the global.
void DestroyFileSystemRoot();
FileSystemRoot* FileSystemInstance();
