#pragma once
// AssetCatalogFileSystemHandler: the application's named data assets, read
// through the engine's virtual file system. Every path that begins with the
// root ("res:") names an asset: the rest, without leading "/", is its name, so
// "res:x", "res:/x" and "res://x" are one asset. The assets are the files of
// the bundle's "AssetCatalog" folder; a name holding ".." or a NUL is a
// missing asset, so no path can leave that folder. Read-only. An open file
// keeps its asset's bytes for itself; the engine's file layer serialises the
// operations on one entry.
#include <string>

#include "Runtime/files/vfs/FileSystemHandler.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    AssetCatalogFileSystemHandler(const char* root, std::string catalogFolder);

    bool Open(FileEntry& entry, int32_t mode, uint32_t flags) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t Size(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void Attach(FileEntry& entry) override;
    void Detach(FileEntry&) override {}
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Lock(FileEntry&, int32_t) override { return true; }
    bool Enumerate(FileEntry&, dynamic_array<FileEntryInfo>&, bool, void*, uint32_t) override { return false; }
    bool Exists(FileEntry& entry) override;

    // The asset's file, or empty when the path names no asset.
    std::string AssetFile(const char* path) const;

private:
    std::string m_Root;
    std::string m_Folder;
};
