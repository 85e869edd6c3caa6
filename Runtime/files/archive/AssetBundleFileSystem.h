#pragma once
// AssetBundleFileSystem ("ArchiveRedirect"): the handler of "archive:/" paths.
// It holds one ArchiveFileSystem into which every loaded asset bundle's reader
// is published, and hands each entry over to it on Attach, so the entry's
// handler becomes that file system. It is mounted in the file system root while
// it has bundle readers and unmounted when the last one goes.
//
// One instance, created on first use (File label) and destroyed by a runtime
// clean-up callback. Mounting and unmounting happen on the main thread; Attach
// may run on any thread.
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/vfs/FileSystemHandler.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    static AssetBundleFileSystem* Instance();
    // Unmounts and destroys the instance (the runtime clean-up callback).
    static void DestroyInstance();

    AssetBundleFileSystem();
    ~AssetBundleFileSystem() override;

    // Publishes an opened reader (owned by the caller) under "archive:/".
    bool MountReader(ArchiveStorageReader* reader);
    void UnmountReader(ArchiveStorageReader* reader);
    bool IsRegistered() const { return m_Registered; }
    ArchiveFileSystem* GetInner() const { return m_Inner; }

    // This handler never holds an open file: Attach hands the entry over.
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
    const char* GetName() override { return "ArchiveRedirect"; }
    bool IsDirectory(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool ExistsForRead(FileEntry& entry, bool write) override;
    bool Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                   uint32_t filter) override;
    bool Exists(FileEntry& entry) override;

private:
    void Register();
    void UnregisterIfEmpty();

    ArchiveFileSystem* m_Inner;
    core::string m_Root;
    bool m_Registered;
};
