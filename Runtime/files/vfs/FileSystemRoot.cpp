/*
 * Owns the file system handlers and picks the one that serves a path. Mounted handlers are asked
 * from the newest to the oldest, and the root handler takes what none of them claims. m_MountLock
 * guards the list of mounts, while a separate mutex guards the count that keeps the memory file
 * system mounted. CreateFileSystemRoot must run before entries can be bound, because
 * FileEntry::SetPath finds its handler through FileSystemInstance.
 */
#include "Runtime/files/vfs/FileSystemRoot.h"

#include <cstring>

#include "Runtime/files/vfs/LocalFileSystemiPhone.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"

// Defined with the player data archive install, the one place that knows the
// archive handler's full type.
void DestroyPlayerDataArchive(ArchiveFileSystem* archive);

namespace
{
FileSystemRoot* s_Root = nullptr;

// The current directory changes only at engine start and shutdown; the mutex
// keeps a concurrent reader from seeing half a text anyway.
std::mutex s_CurrentDirectoryLock;
char s_CurrentDirectory[kFilePathCapacity] = {};
} // namespace

FileSystemRoot::FileSystemRoot()
    : m_RootHandler(nullptr)
    , m_LocalHandler(nullptr)
    , m_PlayerDataArchive(nullptr)
    , m_PlayerDataChain(nullptr)
    , m_MemoryFileSystem(nullptr)
    , m_Mounted(kMemFile)
    , m_MemoryMountCount(0)
{
    m_LocalHandler = VELTO_NEW(LocalFileSystemiPhone, kMemFile);
    // Both pointers name the same object, and the destructor frees it through m_LocalHandler only.
    m_RootHandler = m_LocalHandler;
    m_MemoryFileSystem = VELTO_NEW(MemoryFileSystem, kMemFile, "mem:/");
}

FileSystemRoot::~FileSystemRoot()
{
    VELTO_DELETE(m_MemoryFileSystem, kMemFile);
    DestroyPlayerDataArchive(m_PlayerDataArchive);
    VELTO_DELETE(m_PlayerDataChain, kMemFile);
    VELTO_DELETE(m_LocalHandler, kMemFile);
}

FileSystemHandler* FileSystemRoot::FindHandler(const char* path)
{
    ReadLockScope lock(m_MountLock);
    // Counting down lets a later mount override an earlier one. With two mounts the indices are 1
    // and then 0; with none the loop is skipped. The read lock is held during HandlesPath, so a
    // handler must not mount or unmount from there.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->HandlesPath(path))
            return m_Mounted[i];
    }
    return m_RootHandler;
}

bool FileSystemRoot::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    // The search and the insertion share one write lock, so two threads cannot both add the same
    // handler. A repeated mount answers false and keeps the handler's place in the order.
    WriteLockScope lock(m_MountLock);
    for (FileSystemHandler* mounted : m_Mounted)
    {
        if (mounted == handler)
            return false;
    }
    m_Mounted.PushBack(handler);
    return true;
}

bool FileSystemRoot::Unmount(FileSystemHandler* handler)
{
    WriteLockScope lock(m_MountLock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            // This only stops new lookups from finding the handler. Entries already bound keep
            // their pointer, so the handler must outlive them.
            m_Mounted.Erase(i);
            return true;
        }
    }
    return false;
}

MemoryFileSystem* FileSystemRoot::AcquireMemoryFileSystem()
{
    std::lock_guard<std::mutex> lock(m_MemoryMountLock);
    // The first acquire finds 0, mounts and leaves 1; a second only raises the count to 2. Mount
    // takes m_MountLock while m_MemoryMountLock is held, so code needing both must take them in
    // this order.
    if (m_MemoryMountCount++ <= 0)
        Mount(m_MemoryFileSystem);
    return m_MemoryFileSystem;
}

void FileSystemRoot::ReleaseMemoryFileSystem()
{
    std::lock_guard<std::mutex> lock(m_MemoryMountLock);
    // Going from 2 to 1 keeps the mount, and going from 1 to 0 removes it, so each acquire needs
    // one release.
    if (m_MemoryMountCount-- == 1)
        Unmount(m_MemoryFileSystem);
}

core::string FileSystemRoot::ToAbsolutePath(const char* path)
{
    {
        ReadLockScope lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            // A path that a mounted handler regards as absolute is returned unchanged; otherwise
            // the local handler resolves it.
            if (m_Mounted[i]->IsAbsolutePath(path))
                return core::string(path);
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystemRoot::IsAbsolutePath(const char* path)
{
    {
        ReadLockScope lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
        }
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystemRoot::DeletePath(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.m_Handler != nullptr && entry.m_Handler->Delete(entry, recursive);
}

bool FileSystemRoot::EnumeratePath(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter)
{
    FileEntry entry(path);
    if (entry.m_Handler == nullptr)
        return false;
    // The handler gets a pointer to this zeroed word, which lives only until the call returns and
    // must not be kept.
    uint64_t context = 0;
    return entry.m_Handler->Enumerate(entry, out, recursive, &context, filter);
}

core::string FileSystemRoot::SetCurrentDirectory(const char* path)
{
    std::lock_guard<std::mutex> lock(s_CurrentDirectoryLock);
    // The old text is copied out before it is overwritten, so a caller can restore it later.
    core::string previous(s_CurrentDirectory);
    const char* text = path != nullptr ? path : "";
    // The length is capped at 1039, which leaves room for the terminator; a null path stores an
    // empty text.
    const size_t length = strnlen(text, kMaxFilePathLength);
    std::memcpy(s_CurrentDirectory, text, length);
    s_CurrentDirectory[length] = '\0';
    return previous;
}

core::string FileSystemRoot::GetCurrentDirectory()
{
    std::lock_guard<std::mutex> lock(s_CurrentDirectoryLock);
    return core::string(s_CurrentDirectory);
}

core::string FileSystemRoot::GetApplicationContentsPath()
{
    return m_LocalHandler->GetApplicationContentsPath();
}

core::string FileSystemRoot::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

bool FileSystemRoot::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    return m_LocalHandler->GetFreeDiskSpace(path, bytes);
}

void CreateFileSystemRoot()
{
    // A second call keeps the existing root, with its mounts and the entries bound to its
    // handlers.
    if (s_Root != nullptr)
        return;
    s_Root = VELTO_NEW(FileSystemRoot, kMemFile);
}

void DestroyFileSystemRoot()
{
    FileSystemRoot* root = s_Root;
    // The global is cleared before the deletion, so a lookup made while the handlers are being
    // destroyed gets null instead of a half-destroyed root.
    s_Root = nullptr;
    VELTO_DELETE(root, kMemFile);
}

FileSystemRoot* FileSystemInstance()
{
    // Null before creation and after destruction, so callers must test the result as
    // FileEntry::SetPath does.
    return s_Root;
}
