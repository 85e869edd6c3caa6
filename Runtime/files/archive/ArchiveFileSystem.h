#pragma once
// ArchiveFileSystem: a FileSystemHandler that makes the nodes of mounted
// archives look like read-only files under a path root. Each open node is an
// ArchiveReadFile. Two owners use it: the player data archive install (root =
// the data folder, in front of the local file system) and the asset-bundle
// redirect handler (root "archive:/").
//
// A node's key is its reader's mount prefix followed directly by the node path.
// A path reaches a node when it begins with the root, or with the folder of a
// mounted archive, as whole path components (never by a substring elsewhere in
// the path, never through an empty folder); relative paths under neither are
// looked up as they are, absolute ones reach no node. Nodes whose path is
// absolute or holds a ".." component are refused when published.
//
// Threading: one lock guards the readers, the mounted archives and the node
// table; every lookup and mount change takes it. Reads through an open
// ArchiveReadFile take no file-system lock. Any thread may open and read.
#include <cstdint>
#include <map>
#include <mutex>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/files/vfs/FileSystemHandler.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystem : public FileSystemHandler
{
public:
    // The root is stored without one trailing '/'.
    explicit ArchiveFileSystem(const char* root);
    // Drops the reference of every archive it mounted.
    ~ArchiveFileSystem() override;

    // Opens the archive and publishes its nodes under prefix (null: none). False
    // when the archive cannot be opened (the reader logs why) or when the same
    // path is already mounted.
    bool MountArchive(const char* archivePath, const char* prefix);
    // Publish or withdraw a reader that the caller opened and owns.
    bool AddReader(ArchiveStorageReader* reader);
    void RemoveReader(ArchiveStorageReader* reader);
    bool HasReaders();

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
    const char* GetName() override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlag4Set(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    FileTime GetLastModified(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileEntry& entry) override;
    bool GetRealPath(FileEntry& entry, FileEntry& realPath) override;
    bool Lock(FileEntry& entry, int32_t lockType) override;
    bool Copy(FileEntry& source, FileEntry& target) override;
    bool Move(FileEntry& source, FileEntry& target) override;
    bool ExistsForRead(FileEntry& entry, bool write) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                   uint32_t filter) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    const core::string& GetRoot() const { return m_Root; }

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    using NodeTable = std::map<core::string, NodeRef, std::less<core::string>,
                               StlAllocator<std::pair<const core::string, NodeRef>, kMemFile>>;
    using MountTable = std::map<core::string, ArchiveStorageReader*, std::less<core::string>,
                                StlAllocator<std::pair<const core::string, ArchiveStorageReader*>, kMemFile>>;

    // The node key of a path: the root or a mounted archive's folder stripped,
    // then one leading '/'. Expects the lock held.
    // The node-table key of a path; false for an absolute path under neither
    // the root nor a mounted archive's folder, which no node answers.
    bool NodeKey(const char* path, core::string& key) const;
    // Expects the lock held; null when the path is not a node.
    const NodeRef* FindNode(const char* path) const;
    void RegisterNodes(ArchiveStorageReader* reader);
    bool IsAbsolutePathLocked(const char* path) const;

    core::string m_Root;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    MountTable m_MountedArchives;
    std::mutex m_Lock;
    NodeTable m_NodeTable;
};
