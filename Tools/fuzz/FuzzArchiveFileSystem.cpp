// The archive file system as the player data archive install mounts it: the
// input is an archive, published under a data folder root. Every node (up to
// 64) is asked for by its own path, under the root, under the archive's
// folder and as an absolute path outside both (which must reach no node),
// opened and read whole and in pieces; the root and each node are listed.
// Nothing here touches the real file system: the reader reads the input in
// place and the root names a folder that does not exist.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/files/archive/ArchiveFileSystem.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/memory/MemoryManager.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
constexpr const char* kMountedRoot = "/velto-fuzz-data";
constexpr const char* kMountedArchiveFolder = "/velto-fuzz-data/archives";
constexpr size_t kMountedMaxNodes = 64;
constexpr uint64_t kMountedMaxBytes = 1u << 20;
constexpr uint64_t kMountedMaxPieces = 2048;

FileEntry MountedEntryFor(ArchiveFileSystem& fileSystem, const std::string& path)
{
    FileEntry entry;
    entry.SetPathText(path.c_str());
    fileSystem.Attach(entry);
    return entry;
}

void ReadMountedNode(ArchiveFileSystem& fileSystem, const std::string& path, std::vector<uint8_t>& buffer)
{
    FileEntry entry = MountedEntryFor(fileSystem, path);
    fileSystem.Exists(entry);
    fileSystem.IsDirectory(entry);
    const uint64_t size = std::min(fileSystem.Size(entry), kMountedMaxBytes);
    FileAccessor file;
    if (!file.Open(entry, kFileModeRead, 0))
        return;
    for (uint64_t piece : {kMountedMaxBytes, uint64_t(7)})
    {
        buffer.resize(static_cast<size_t>(std::min(size, piece)) + 1);
        uint64_t done = 0;
        for (uint64_t count = 0; done < size && count < kMountedMaxPieces; ++count)
        {
            uint64_t read = 0;
            if (!file.ReadAt(done, std::min(piece, size - done), buffer.data(), &read) || read == 0)
                break;
            done += read;
        }
    }
    file.Seek(0, kSeekFromEnd);
    file.Close();
}

void ListMounted(ArchiveFileSystem& fileSystem, const std::string& path, bool recursive)
{
    FileEntry entry = MountedEntryFor(fileSystem, path);
    dynamic_array<FileEntryInfo> listing(kMemTempAlloc);
    fileSystem.Enumerate(entry, listing, recursive, nullptr, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FileEntry input = MakeMemoryFileEntry(kMemFile, kFileModeRead, const_cast<uint8_t*>(data), size, false);
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    if (reader->OpenEntry(input, 0) != kArchiveReadOk)
    {
        reader->Release();
        return 0;
    }
    reader->SetArchiveDirectory(core::string(kMountedArchiveFolder));
    {
        ArchiveFileSystem fileSystem(kMountedRoot);
        fileSystem.AddReader(reader);
        std::vector<uint8_t> buffer;
        const ArchiveNodeArray& nodes = reader->GetNodes();
        const size_t count = reader->IsDirectoryKnown() ? std::min(nodes.size(), kMountedMaxNodes) : 0;
        for (size_t i = 0; i < count; ++i)
        {
            const std::string path = nodes[i].path.c_str();
            ReadMountedNode(fileSystem, path, buffer);
            ReadMountedNode(fileSystem, std::string(kMountedRoot) + "/" + path, buffer);
            ReadMountedNode(fileSystem, std::string(kMountedArchiveFolder) + "/" + path, buffer);
            // Outside the root and the archive's folder: never a node.
            const std::string absolute = "/" + path;
            FileEntry outside = MountedEntryFor(fileSystem, absolute);
            if (path[0] != '/' && absolute.rfind(kMountedRoot, 0) != 0 && fileSystem.Exists(outside))
                std::abort();
            ListMounted(fileSystem, path, false);
        }
        ListMounted(fileSystem, kMountedRoot, false);
        ListMounted(fileSystem, kMountedRoot, true);
        fileSystem.RemoveReader(reader);
    }
    reader->ReleaseFile();
    reader->Release();
    return 0;
}
