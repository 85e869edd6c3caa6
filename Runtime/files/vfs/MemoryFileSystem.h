#pragma once
// A FileSystemHandler whose files and directories live in memory under a path
// prefix ("mem:" for the root's instance, mounted while any holder needs it).
//
// Names are case-insensitive and case-preserving: a path's key is the text after
// the prefix (which must start the path), without the "/" characters after the
// prefix and without one trailing "/", lowered; the original spelling is kept for
// listings. The root directory has the empty key and always exists.
//
// Every node operation holds the file system's recursive lock; reads and writes
// through an open MemoryFile go to the data, which has its own lock. Several
// readers may have a node open at once; one writer excludes further opens, but a
// writer may open a node that readers hold. After Copy two nodes share data
// until the target is next opened for writing (copy on write).
#include <cstdint>
#include <functional>
#include <map>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/files/vfs/FileSystemHandler.h"

class MemoryFileData;

// One file (with data) or directory (no data); File label.
struct MemoryFileNode
{
    static constexpr int32_t kNotOpen = 8;
    static constexpr int32_t kOpenForReading = 1;
    static constexpr int32_t kOpenForWriting = 2;

    MemoryFileData* m_Data = nullptr; // one reference; null for a directory
    FileTime m_ModificationTime = {0, 0};
    int32_t m_OpenState = kNotOpen;
    uint32_t m_Flags = 0;
    uint64_t m_SharesData = 0;  // next open for writing takes a private copy
    core::string m_DisplayPath; // the created spelling when it differs from the key
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    // Stores the prefix without one trailing "/".
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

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

    // The path starts with the prefix (and the prefix is not empty).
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

    const core::string& GetPrefix() const { return m_Prefix; }
    // The key of a path (see the header comment).
    core::string MakeKey(const char* path) const;

private:
    using NodeMap = std::map<core::string, MemoryFileNode*, std::less<core::string>,
                             StlAllocator<std::pair<const core::string, MemoryFileNode*>, kMemFile>>;

    MemoryFileNode* FindNode(const char* path);
    // Returns the existing node of the path unchanged, else a new file or
    // directory node.
    MemoryFileNode* CreateNode(const char* path, bool directory);
    void DestroyNode(NodeMap::iterator it);
    bool EnumerateLocked(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive, uint32_t filter);

    NodeMap m_Nodes;
    RecursiveLock m_Lock;
    core::string m_Prefix;
};
