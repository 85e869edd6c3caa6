/*
 * Serves the files of one folder, read-only, to the engine's file layer. Opening turns a virtual
 * path into a real file, reads it whole into a heap record and hangs that record on the entry's
 * m_File. Reads, seeks and the position then work on those bytes without going back to the disk.
 * Closing deletes the record, so each successful Open needs its Close. Existence, and the size of
 * an entry that is not open, come from a fresh path lookup instead.
 */
#include "Runtime/platform/AssetCatalogFileSystem.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/core/Strings/PathUtilities.h"

namespace
{
struct AssetCatalogOpenFile
{
    std::vector<char> data;
    uint64_t position = 0;
};

AssetCatalogOpenFile* OpenRecord(FileEntry& entry)
{
    return static_cast<AssetCatalogOpenFile*>(entry.m_File);
}

// Copies what is available and leaves the cursor just after it; a read at or past the end succeeds
// with a count of 0. With 10 bytes held, asking for 8 at position 6 copies 4 and leaves the cursor
// at 10.
bool ReadFromRecord(AssetCatalogOpenFile* file, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (file == nullptr)
        return false;
    const uint64_t length = file->data.size();
    // Both values are unsigned, so position is compared first; otherwise length - position would
    // wrap to a huge count.
    const uint64_t count = position > length ? 0 : std::min(size, length - position);
    if (count > 0)
        std::memcpy(buffer, file->data.data() + position, count);
    if (read != nullptr)
        *read = count;
    file->position = position + count;
    return true;
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* root, std::string catalogFolder)
    : m_Root(root != nullptr ? root : "")
    , m_Folder(std::move(catalogFolder))
{
}

std::string AssetCatalogFileSystemHandler::AssetFile(const char* path) const
{
    if (path == nullptr)
        return std::string();
    // Characters are dropped while they match the root's, then every leading "/".
    size_t i = 0;
    while (i < m_Root.size() && path[i] != '\0' && path[i] == m_Root[i])
        ++i;
    while (path[i] == '/')
        ++i;
    const std::string name(path + i);
    // A name that could climb out of the catalog folder names no asset.
    if (name.empty() || name.find("..") != std::string::npos)
        return std::string();
    const std::string file = m_Folder + "/" + name;
    struct stat info;
    // Only a regular file counts, so the name of a subfolder resolves to nothing and Exists
    // answers false for it.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    return file;
}

bool AssetCatalogFileSystemHandler::Open(FileEntry& entry, int32_t mode, uint32_t)
{
    if (mode != kFileModeRead)
        return false;
    const std::string file = AssetFile(entry.m_Path);
    if (file.empty())
        return false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return false;
    // The record is made only after the mode, the lookup and the stream have passed, so a failed
    // open leaves the entry untouched.
    auto* record = new AssetCatalogOpenFile();
    record->data.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    entry.m_File = record;
    Attach(entry);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer,
                                           uint64_t* read)
{
    // An explicit offset still moves the shared cursor: after ReadAt of 4 bytes at 0, the next
    // Read starts at 4.
    return ReadFromRecord(OpenRecord(entry), offset, length, buffer, read);
}

bool AssetCatalogFileSystemHandler::Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read)
{
    AssetCatalogOpenFile* file = OpenRecord(entry);
    // The null test must come first because file->position is read to build the call.
    return file != nullptr && ReadFromRecord(file, file->position, length, buffer, read);
}

bool AssetCatalogFileSystemHandler::Close(FileEntry& entry)
{
    AssetCatalogOpenFile* file = OpenRecord(entry);
    if (file == nullptr)
        return false;
    delete file;
    // With the pointer cleared, a second Close answers false instead of deleting the record twice.
    entry.m_File = nullptr;
    entry.m_Error = 0;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    AssetCatalogOpenFile* file = OpenRecord(entry);
    if (file == nullptr)
        return false;
    const int64_t length = static_cast<int64_t>(file->data.size());
    int64_t target;
    switch (origin)
    {
    case kSeekFromStart:
        target = offset;
        break;
    case kSeekFromCurrent:
        target = static_cast<int64_t>(file->position) + offset;
        break;
    case kSeekFromEnd:
        // The offset counts backwards from the end: with 100 bytes, 10 lands on 90, and a negative
        // offset lands past the end and is refused.
        target = length - offset;
        break;
    default:
        // An unknown origin rewinds to the start and counts as success.
        file->position = 0;
        return true;
    }
    // Before the start is as far out of the asset as past its end.
    if (target > length || target < 0)
        return false;
    // A target equal to the length is allowed and reads 0 bytes from there; a refused seek leaves
    // the cursor where it was.
    file->position = static_cast<uint64_t>(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileEntry& entry)
{
    const AssetCatalogOpenFile* file = OpenRecord(entry);
    return file != nullptr ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntry& entry)
{
    if (const AssetCatalogOpenFile* file = OpenRecord(entry))
        return file->data.size();
    const std::string path = AssetFile(entry.m_Path);
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    // An empty root is ruled out first, since comparing zero characters would match every path.
    return path != nullptr && !m_Root.empty() && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(core::string(m_Root.c_str()), core::string(path != nullptr ? path : ""));
}

void AssetCatalogFileSystemHandler::Attach(FileEntry& entry)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntry& entry)
{
    return !AssetFile(entry.m_Path).empty();
}
