#pragma once
// ArchiveStorageReader: opens one archive file, parses its header, blocks info
// and directory, and serves reads of any byte range of the archive's
// uncompressed stream.
//
// Ownership: reference counted (ThreadSharedObject, created with VELTO_NEW under
// the File label and dropped with Release). The creator holds the first
// reference; every open archive file adds one.
//
// The file is open only while somebody holds it (AcquireFile/ReleaseFile), so
// many mounted archives pin no file handles. Every reader of the data holds an
// acquisition while it reads; the last ReleaseFile closes the file and drops the
// cache of decoded blocks.
//
// Threading: ReadAt, AcquireFile and ReleaseFile may be called from any thread.
// File access is serialised under the file lock; the cache of decoded blocks is
// guarded by the cache lock, taken while holding nothing else except when the
// last release empties the cache (file lock, then cache lock). Decoding runs
// with neither lock held, the entry being protected by its busy flag. A decoded
// whole block is shared by any number of readers; a streamed block's window is
// used by one reader at a time.
//
// Outside input: every size and offset of the header, block table and
// directory is checked before use. A block decoded as a whole may not exceed
// kMaxBlockSize, the blocks-info record kMaxBlocksInfoSize, and every node must
// lie inside the uncompressed stream; such an archive is refused as a format
// error.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/files/archive/ArchiveFormat.h"
#include "Runtime/files/archive/LegacyDirectoryScanner.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileEntry.h"

class IDecompressor;
class MemoryFile;

class ArchiveStorageReader : public ThreadSharedObject
{
public:
    static constexpr uint32_t kStreamWindowSize = 65536;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxBlockSize = 0x40000000u;     // 1 GiB, decoded as a whole
    static constexpr uint32_t kMaxBlocksInfoSize = 0x1000000u; // 16 MiB
    static constexpr uint32_t kDecoderSlots = 5;
    // A stream decoder's first dictionary; it grows fourfold, decoding again
    // from the block's start, each time the data refers further back (which
    // needs at least that much output first).
    static constexpr uint64_t kStreamDictionaryStart = 1u << 20;

    ArchiveStorageReader();

    // Drops one reference; the last destroys the reader (File label).
    void Release() { Unref(kMemFile); }

    // 0 opened (the file is then acquired once; the caller releases it when its
    // own reads are done), -1 format error or the file cannot be opened, 1 read
    // failure. On failure the reader is not usable and its owner drops it.
    int Open(const char* path, uint64_t startOffset);
    int OpenEntry(const FileEntry& entry, uint64_t startOffset);

    // Opens the file on the first acquisition. On failure logs, answers false and
    // leaves the count unchanged: the caller then holds nothing to release.
    bool AcquireFile();
    void ReleaseFile();

    // Copies size bytes of the uncompressed stream from offset; read tells how
    // many arrived (fewer at the end of the data or when a block ended early).
    // False at or beyond the end of the data, without blocks, or on a decode or
    // read error.
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read);

    // Some block is compressed and streamed.
    bool HasStreamedCompressedBlock() const;

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockArray& GetBlocks() const { return m_Blocks; }
    // Complete only once IsDirectoryKnown answers true.
    const ArchiveNodeArray& GetNodes() const { return m_Nodes; }
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    // All uncompressed bytes (the last entry of the uncompressed offsets).
    uint64_t GetTotalUncompressedSize() const;
    // Input size estimate for the converter: the largest stored non-streamed
    // block, scaled by the best compression ratio.
    uint32_t GetMaxReadChunk() const { return m_MaxReadChunk; }
    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix != nullptr ? prefix : ""; }
    const core::string& GetArchiveDirectory() const { return m_ArchiveDirectory; }
    void SetArchiveDirectory(const core::string& directory) { m_ArchiveDirectory = directory; }
    const char* GetPath() const { return m_FileEntry.GetPath(); }

    // The file is a stream still arriving (the archive converter): bytes past
    // its current end up to the header's recorded total size count as present
    // when a streamed block's memory is sized. Set before OpenEntry.
    void SetStreamGrows(bool grows) { m_StreamGrows = grows; }

    // Test observers: a hook called right before a block is decoded as a whole
    // (on the decoding thread), the number of such decodes, the readers using
    // the cached entries of a block and the number of cache entries.
    using BlockDecodeHook = void (*)(uint32_t block, void* userData);
    void SetBlockDecodeHook(BlockDecodeHook hook, void* userData);
    // Called on the reading thread when a read found no cached entry for a
    // compressed block, before it claims one.
    void SetCacheMissHook(BlockDecodeHook hook, void* userData);
    uint32_t GetBlockDecodeCount() const { return m_BlockDecodeCount.load(); }
    uint32_t GetCacheEntryUsers(uint32_t block);
    size_t GetCacheEntryCount();

private:
    struct BlockCacheEntry;

    ~ArchiveStorageReader() override;

    int ParseArchive(uint64_t startOffset);
    int ParseBlocksInfo(uint64_t startOffset);
    int ValidateLayout();
    void BuildOffsets();
    void ComputeMaxReadChunk();

    IDecompressor* GetDecoder(int type);
    bool ReadBlock(uint32_t block, uint64_t position, uint64_t size, uint8_t* destination, uint64_t& got);
    bool ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& got);
    // The file holds the stored bytes [position, position + size) of the data.
    bool StoredBytesPresent(uint64_t position, uint64_t size);
    // The most a streamed block can produce: its recorded size, bounded by what
    // its stored bytes in the file can decode to.
    uint64_t StreamOutputLimit(uint32_t block);
    BlockCacheEntry* FindCachedEntry(uint32_t block, uint64_t position);
    BlockCacheEntry* LoadCacheEntry(uint32_t block, int& result);
    BlockCacheEntry* ShareDecodedEntry(BlockCacheEntry& entry, uint32_t block, std::unique_lock<std::mutex>& lock);
    void ResetCacheEntry(BlockCacheEntry& entry, uint32_t block);
    void DestroyCacheEntry(BlockCacheEntry* entry);
    void DestroyCache();
    int DecodeWholeBlock(BlockCacheEntry& entry);
    int AdvanceStreamedWindow(BlockCacheEntry& entry);
    int DecodeStreamedWindow(BlockCacheEntry& entry, IDecompressor& decoder);
    int DecodeWholeByStream(BlockCacheEntry& entry, IDecompressor& decoder, const uint8_t* packed);
    void Stamp(BlockCacheEntry& entry);

    void FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size);
    bool ParseDirectoryFrom(MemoryFile* file);
    void DestroyAccumulator();

    ArchiveHeader m_Header;
    uint8_t m_Hash[kArchiveHashSize];
    ArchiveBlockArray m_Blocks;
    ArchiveNodeArray m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    uint32_t m_MaxReadChunk;
    MemoryFile* m_DirectoryAccumulator;
    LegacyDirectoryScanner m_DirectoryScanner; // over the accumulated bytes
    std::atomic<bool> m_DirectoryKnown;
    bool m_DirectoryFailed; // the streamed directory proved unreadable; stop collecting
    std::mutex m_DirectoryLock;
    FileEntry m_FileEntry;
    FileAccessor m_File;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    // The file's size when it was last asked for (under the file lock; 0
    // until then and after every open): the file only grows while it is
    // open (a stream still arriving), so bytes within it need not ask again.
    uint64_t m_KnownFileSize;
    std::mutex m_FileLock;
    core::string m_MountPrefix;
    core::string m_ArchiveDirectory;
    bool m_WebSizeFieldSkip;
    bool m_StreamGrows;
    dynamic_array<BlockCacheEntry*> m_Cache;
    std::mutex m_CacheLock;
    uint64_t m_UseStamp;
    std::atomic<IDecompressor*> m_Decoders[kDecoderSlots];

    BlockDecodeHook m_DecodeHook;
    void* m_DecodeHookData;
    BlockDecodeHook m_MissHook;
    void* m_MissHookData;
    std::atomic<uint32_t> m_BlockDecodeCount;
};
