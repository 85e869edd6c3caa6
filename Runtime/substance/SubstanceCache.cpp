/*
 * Stores generated outputs on disk so that a later job with the same hash can load them. An entry
 * is a folder holding one LZ4-compressed file per output, a hash file that proves whose entry it
 * is, and a list of output names. ReadSubstanceCache fills the results and the set of stored UIDs
 * it found, and WriteSubstanceCache takes that set to skip outputs that came from disk. Both leave
 * the cache alone for jobs with changed inputs or a loading behavior that does not use it.
 */
#include "Runtime/substance/SubstanceCache.h"

#include <lz4.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/services/DiskCache.h"
#include "Runtime/substance/SubstanceSystem.h"

namespace
{
// Not added to the entry's name list, so an empty list means that no outputs are left even if this
// file exists.
constexpr const char* kHashFileName = "__hash";

// Assembled byte by byte, little-endian, so neither host byte order nor the alignment of p
// matters. PutU32 is its inverse.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// An empty file returns true with no bytes, and a read error simply ends the loop early. Callers
// therefore have to check the length of what they get.
bool ReadWholeFile(const core::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

bool FileExists(const core::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void DeleteFile(const core::string& path)
{
    DeleteCachePath(path);
}

core::string OutputFileName(const SubstanceOutputRecord& output)
{
    // The longest name, 4294967295.cache, is 16 characters and fits with room to spare.
    char name[32];
    std::snprintf(name, sizeof(name), "%u.cache", output.storedUID);
    return core::string(name);
}

bool UsesCache(const SubstanceJob& job)
{
    return job.loadingBehavior == 4 || job.loadingBehavior == 5;
}

// The size of the chain an output expects; 0 for sizes that cannot be.
int64_t ExpectedChainSize(int32_t width, int32_t height, int32_t engineFormat, int32_t mips)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A 4x4 output with a count of 0 is taken as three levels, which is 84 bytes at four bytes per
    // pixel.
    const int32_t count = mips == 0 ? ComputeMipCount(width, height, 1) : mips;
    return ComputeMipChainSize(width, height, static_cast<TextureFormat>(engineFormat), count);
}

// The entry holds this material's outputs: its hash file matches.
bool EntryBelongsTo(const core::string& entry, const Hash128& hash)
{
    std::vector<uint8_t> stored;
    return ReadWholeFile(entry + "/" + kHashFileName, stored) && stored.size() == sizeof(Hash128) &&
           std::memcmp(stored.data(), &hash, sizeof(Hash128)) == 0;
}

// An empty path means there is no cache or no current folder, and callers then go on as if nothing
// were cached.
core::string EntryPath(const Hash128& hash)
{
    DiskCache* cache = DiskCacheInstance();
    CacheFolder* folder = cache != nullptr ? cache->GetCurrentFolder() : nullptr;
    return folder != nullptr ? folder->GetEntryPath(SubstanceCacheEntryName(hash), true) : core::string();
}

void RemoveName(dynamic_array<core::string>& names, const core::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
        {
            names.Erase(i);
            return;
        }
}
} // namespace

// The decimal bytes are joined without separators, so different hashes can share a name: bytes 1,
// 23 and bytes 12, 3 both print as 123. That is why EntryBelongsTo compares the full hash.
// Changing this form would leave existing entries unreachable.
core::string SubstanceCacheEntryName(const Hash128& hash)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &hash, sizeof(bytes));
    core::string name;
    char digits[8];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(byte));
        name += digits;
    }
    return name;
}

// The header holds the signature at 0, width at 4, height at 6, format, unread and mip count at 8
// to 10, then the compressed and uncompressed sizes at 12 and 16. The result is assigned only on
// success, and the caller then owns its pixels and releases them with FreeSubstanceMemory.
bool DecodeSubstanceCacheFile(const uint8_t* data, size_t size, int32_t engineFormat, SubstanceTextureResult& result)
{
    if (data == nullptr || size < kSubstanceCacheHeaderSize || ReadU32(data) != kSubstanceCacheSignature)
        return false;
    const uint32_t compressed = ReadU32(data + 12);
    const uint32_t uncompressed = ReadU32(data + 16);
    // The file is exactly its header and block.
    if (uint64_t(compressed) + kSubstanceCacheHeaderSize != size || compressed == 0 || uncompressed == 0)
        return false;
    SubstanceTextureResult read;
    read.width = static_cast<uint16_t>(data[4] | data[5] << 8);
    read.height = static_cast<uint16_t>(data[6] | data[7] << 8);
    read.format = data[8];
    read.unread = data[9];
    read.mipCount = data[10];
    // The stored size must be the chain this output expects, so a damaged
    // header can neither size the allocation nor leave pixels unwritten.
    const int64_t expected = ExpectedChainSize(read.width, read.height, engineFormat, read.mipCount);
    // LZ4 takes its sizes as int, so both must fit before the casts below.
    if (expected <= 0 || expected != int64_t(uncompressed) || uncompressed > uint32_t(INT32_MAX) ||
        compressed > uint32_t(INT32_MAX))
        return false;
    void* pixels = OnMalloc(uncompressed, 16);
    if (pixels == nullptr)
        return false;
    const int produced =
        LZ4_decompress_safe(reinterpret_cast<const char*>(data + kSubstanceCacheHeaderSize), static_cast<char*>(pixels),
                            static_cast<int>(compressed), static_cast<int>(uncompressed));
    // LZ4 returns a negative value for a malformed block and the byte count otherwise. A shorter
    // count is refused too, since it would leave the end of the chain unwritten.
    if (produced != static_cast<int>(uncompressed))
    {
        FreeSubstanceMemory(pixels);
        return false;
    }
    read.pixels = pixels;
    result = read;
    return true;
}

bool EncodeSubstanceCacheFile(const SubstanceTextureResult& result, int32_t engineFormat, std::vector<uint8_t>& encoded)
{
    encoded.clear();
    const int64_t size = ExpectedChainSize(result.width, result.height, engineFormat, result.mipCount);
    if (size <= 0 || size > INT32_MAX || result.pixels == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Error while writing compressed cache data");
        return false;
    }
    // With this much room LZ4 cannot run out of output space, even for pixels that do not
    // compress.
    const int bound = LZ4_compressBound(static_cast<int>(size));
    char* block = static_cast<char*>(
        AllocateLabeled(static_cast<size_t>(bound), 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (block == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not allocate %d bytes for cache data compression",
                        bound);
        return false;
    }
    const int compressed =
        LZ4_compress_default(static_cast<const char*>(result.pixels), block, static_cast<int>(size), bound);
    if (compressed <= 0)
    {
        FreeLabeled(block, kMemTempAlloc);
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "LZ4 compression failure during cache data compression");
        return false;
    }
    PutU32(encoded, kSubstanceCacheSignature);
    // Low byte first, as the decoder expects: a width of 512 is written as 0, 2.
    encoded.push_back(uint8_t(result.width));
    encoded.push_back(uint8_t(result.width >> 8));
    encoded.push_back(uint8_t(result.height));
    encoded.push_back(uint8_t(result.height >> 8));
    encoded.push_back(result.format);
    encoded.push_back(result.unread);
    encoded.push_back(result.mipCount);
    // Fills byte 11 so that the two sizes begin at 12 and 16, where the decoder reads them. The
    // decoder ignores its value.
    encoded.push_back(0);
    PutU32(encoded, static_cast<uint32_t>(compressed));
    PutU32(encoded, static_cast<uint32_t>(size));
    encoded.insert(encoded.end(), block, block + compressed);
    FreeLabeled(block, kMemTempAlloc);
    return true;
}

bool ReadSubstanceCacheFile(const SubstanceJob&, core::string& path, std::map<int32_t, SubstanceTextureResult>& results,
                            const core::string& entry, const SubstanceOutputRecord& output)
{
    // Set before anything can fail, because the caller deletes the file at this path when the read
    // is refused.
    path = entry + "/" + OutputFileName(output);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    SubstanceTextureResult result;
    if (!DecodeSubstanceCacheFile(bytes.data(), bytes.size(), output.engineFormat, result))
        return false;
    SubstanceTextureResult& slot = results[output.textureID];
    // An earlier result for the same texture gives up its pixels before the slot is overwritten;
    // otherwise they would leak.
    FreeSubstanceMemory(slot.pixels);
    slot = result;
    return true;
}

// Returns true only if every output that has a texture was loaded. If two of three decode, it
// returns false, but those two are already in results and cached, so only the third is still
// needed.
bool ReadSubstanceCache(const SubstanceJob& job, std::map<int32_t, SubstanceTextureResult>& results,
                        std::set<uint32_t>& cached)
{
    if (!UsesCache(job) || (job.flags & kSubstanceInputsChanged) != 0)
        return false;
    const core::string entry = EntryPath(job.hash);
    if (entry.empty())
        return false;
    dynamic_array<core::string> names;
    if (!ReadEntryInfo(entry, nullptr, &names) || names.empty())
        return false;
    if (!EntryBelongsTo(entry, job.hash))
        return false;
    bool all = true;
    for (const SubstanceOutputRecord& output : job.outputs)
    {
        if (output.textureID == 0)
            continue;
        core::string path;
        if (ReadSubstanceCacheFile(job, path, results, entry, output))
            cached.insert(output.storedUID);
        else
        {
            // The file has to go as well as its name: WriteSubstanceCacheFile may keep a file that
            // already exists, and a bad one would then never be replaced.
            DeleteFile(path);
            RemoveName(names, OutputFileName(output));
            all = false;
        }
    }
    // With no outputs left the entry is worthless, so the folder is deleted and its record dropped
    // as well.
    if (names.empty())
    {
        DeleteCachePath(entry);
        if (DiskCache* cache = DiskCacheInstance())
            if (CacheFolder* folder = cache->GetCurrentFolder())
                folder->ForgetEntry(entry);
        return false;
    }
    // One time value serves both the entry's own info and the folder's record, so the two agree on
    // when it was last used.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    WriteEntryInfo(entry, names, now);
    if (DiskCache* cache = DiskCacheInstance())
        if (CacheFolder* folder = cache->GetCurrentFolder())
            folder->TouchEntry(entry, now);
    return all;
}

bool WriteSubstanceCacheFile(const SubstanceJob&, core::string& path, const core::string& entry,
                             const SubstanceOutputRecord& output, const SubstanceTextureResult& result)
{
    path = entry + "/" + OutputFileName(output);
    // An existing file is kept when the texture's upload state is baked (3) or generated (4). In
    // other states it is written again, and the rename replaces it.
    if (FileExists(path) && (output.uploadState == 3 || output.uploadState == 4))
        return true;
    std::vector<uint8_t> encoded;
    if (!EncodeSubstanceCacheFile(result, output.engineFormat, encoded))
        return false;
    DiskCache* cache = DiskCacheInstance();
    CacheFolder* folder = cache != nullptr ? cache->GetCurrentFolder() : nullptr;
    // Space is requested for the compressed size before anything is written; if it cannot be
    // freed, the output stays uncached.
    if (folder == nullptr || !folder->EvictUntilFree(encoded.size()))
        return false;
    // Written beside and renamed, so a reader never sees half a file.
    const core::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    // Buffered bytes may reach the disk only at close, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Error while writing compressed cache data");
        std::remove(temporary.c_str());
        return false;
    }
    SetExcludedFromBackup(path.c_str(), true);
    return true;
}

void WriteSubstanceCache(SubstanceJob& job, const std::map<int32_t, SubstanceTextureResult>& results,
                         const std::set<uint32_t>& cached)
{
    // The written flag limits a job to one completed pass, even if this is called again.
    if (!UsesCache(job) || (job.flags & (kSubstanceCacheWritten | kSubstanceInputsChanged)) != 0)
        return;
    const core::string entry = EntryPath(job.hash);
    if (entry.empty())
        return;
    dynamic_array<core::string> names;
    // A new entry has no info to read, and names then stays empty. For an existing entry the list
    // carries over the outputs that are not written again.
    ReadEntryInfo(entry, nullptr, &names);
    // An entry of another material whose hash prints the same is left alone.
    if (!names.empty() && !EntryBelongsTo(entry, job.hash))
        return;
    for (const auto& [textureID, result] : results)
    {
        const SubstanceOutputRecord* output = nullptr;
        for (const SubstanceOutputRecord& candidate : job.outputs)
            if (candidate.textureID == textureID)
            {
                output = &candidate;
                break;
            }
        if (output == nullptr || cached.count(output->storedUID) != 0)
            continue;
        core::string path;
        const core::string name = OutputFileName(*output);
        if (WriteSubstanceCacheFile(job, path, entry, *output, result))
        {
            bool listed = false;
            for (const core::string& existing : names)
                listed = listed || existing == name;
            if (!listed)
                names.PushBack(name);
        }
        else
        {
            // Removes the file and its name together, so the list does not promise an output that
            // could not be stored.
            DeleteFile(path);
            RemoveName(names, name);
        }
    }
    DiskCache* cache = DiskCacheInstance();
    CacheFolder* folder = cache != nullptr ? cache->GetCurrentFolder() : nullptr;
    if (names.empty())
    {
        DeleteCachePath(entry);
        if (folder != nullptr)
            folder->ForgetEntry(entry);
        return;
    }
    // Written after the outputs and before the name list. A reader needs both the list and a
    // matching hash, so a new entry interrupted before this point counts as a miss.
    std::FILE* hashFile = std::fopen((entry + "/" + kHashFileName).c_str(), "wb");
    if (hashFile != nullptr)
    {
        std::fwrite(&job.hash, 1, sizeof(Hash128), hashFile);
        std::fclose(hashFile);
    }
    // Measured from the files on disk, so it counts compressed sizes and includes outputs kept
    // from earlier. A file that cannot be examined adds nothing.
    int64_t total = 0;
    for (const core::string& name : names)
    {
        struct stat info;
        if (::stat((entry + "/" + name).c_str(), &info) == 0)
            total += info.st_size;
    }
    if (folder != nullptr)
        folder->RegisterEntry(entry, total);
    WriteEntryInfo(entry, names, static_cast<int64_t>(std::time(nullptr)));
    // Set only at the end, so a job that returned early can try again.
    job.flags |= kSubstanceCacheWritten;
}
