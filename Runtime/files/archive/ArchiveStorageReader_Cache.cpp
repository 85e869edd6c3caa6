// Reads of the uncompressed stream: stored blocks straight from the file,
// compressed blocks through the cache of decoded blocks and stream windows.
#include <algorithm>
#include <cstring>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/archive/ArchiveBlockCacheEntry.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
enum BlockReadResult : int
{
    kBlockReadError = -2, // the file could not be read
    kBlockDecodeError = -1,
    kBlockComplete = 0,
    kBlockEndedEarly = 1, // fewer bytes than the block records
};

// A waiter for another reader's decode looks again after this long.
constexpr double kDecodeWaitSeconds = 0.010;

// The web format's 8-byte size field follows the 5 property bytes.
constexpr uint64_t kWebPropertiesSize = 5;
constexpr uint64_t kWebSizeFieldSize = 8;

bool TryTake(std::atomic<uint32_t>& flag)
{
    uint32_t expected = 0;
    return flag.compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
}
} // namespace

bool ArchiveStorageReader::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_Blocks.empty() || offset >= GetTotalUncompressedSize())
        return false;
    // The last block whose start is at or before offset.
    const uint64_t* first = m_UncompressedOffsets.data();
    const uint64_t* found = std::upper_bound(first, first + m_Blocks.size(), offset);
    uint32_t block = static_cast<uint32_t>(found - first - 1);

    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    for (; block < m_Blocks.size() && copied < size; ++block)
    {
        const uint64_t position = copied == 0 ? offset - m_UncompressedOffsets[block] : 0;
        const uint64_t left = m_Blocks[block].uncompressedSize - position;
        const uint64_t piece = std::min(size - copied, left);
        if (piece == 0)
            continue; // an empty block
        uint64_t got = 0;
        if (!ReadBlock(block, position, piece, destination + copied, got))
            return false;
        copied += got;
        // A block that ended early leaves a gap: the next block's bytes must not
        // be placed where this block's missing bytes belong.
        if (got < piece)
            break;
    }
    if (copied > 0 && !IsDirectoryKnown())
        FeedDirectory(offset, destination, copied);
    if (read != nullptr)
        *read = copied;
    return true;
}

bool ArchiveStorageReader::ReadBlock(uint32_t block, uint64_t position, uint64_t size, uint8_t* destination,
                                     uint64_t& got)
{
    got = 0;
    const ArchiveBlockInfo& info = m_Blocks[block];
    if (info.GetCompressionType() == kCompressionNone)
    {
        if (!ReadStored(m_CompressedOffsets[block] + position, size, destination, got))
            return false;
        return true;
    }

    int result = kBlockComplete;
    BlockCacheEntry* entry = FindCachedEntry(block, position);
    if (entry == nullptr)
    {
        if (m_MissHook != nullptr)
            m_MissHook(block, m_MissHookData);
        entry = LoadCacheEntry(block, result);
    }
    if (entry == nullptr)
        return result >= 0;

    uint64_t copied = 0;
    while (copied < size)
    {
        const uint64_t wanted = position + copied;
        const uint64_t windowEnd = entry->windowStart + entry->data.size();
        if (wanted >= entry->windowStart && wanted < windowEnd)
        {
            const uint64_t count = std::min(size - copied, windowEnd - wanted);
            std::memcpy(destination + copied, entry->data.data() + (wanted - entry->windowStart), count);
            copied += count;
            continue;
        }
        if (!info.IsStreamed())
            break; // a whole block holds every byte; nothing more can come
        result = AdvanceStreamedWindow(*entry);
        if (result != kBlockComplete)
            break;
    }

    entry->users.fetch_sub(1, std::memory_order_seq_cst);
    if (info.IsStreamed())
        entry->busy.store(0, std::memory_order_seq_cst);
    got = copied;
    return result >= 0;
}

bool ArchiveStorageReader::ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& got)
{
    got = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (m_WebSizeFieldSkip && position < kWebPropertiesSize)
    {
        const uint64_t head = std::min(size, kWebPropertiesSize - position);
        uint64_t read = 0;
        if (!m_File.ReadAt(m_DataStart + position, head, out, &read))
            return false;
        got = read;
        if (read < head || head == size)
            return true;
        position += head;
        out += head;
        size -= head;
    }
    const uint64_t skip = m_WebSizeFieldSkip ? kWebSizeFieldSize : 0;
    uint64_t read = 0;
    if (!m_File.ReadAt(m_DataStart + position + skip, size, out, &read))
        return false;
    got += read;
    return true;
}

bool ArchiveStorageReader::StoredBytesPresent(uint64_t position, uint64_t size)
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    const uint64_t skip = m_WebSizeFieldSkip && position + size > kWebPropertiesSize ? kWebSizeFieldSize : 0;
    const auto within = [&](uint64_t fileSize)
    {
        return m_DataStart <= fileSize && position <= fileSize - m_DataStart &&
               size + skip <= fileSize - m_DataStart - position;
    };
    // Asking the file costs a system call (and a flush of the stream) for
    // every block; a size seen already answers for the bytes within it.
    if (within(m_KnownFileSize))
        return true;
    m_KnownFileSize = m_File.Size();
    return within(m_KnownFileSize);
}

uint64_t ArchiveStorageReader::StreamOutputLimit(uint32_t block)
{
    const ArchiveBlockInfo& info = m_Blocks[block];
    IDecompressor* decoder = GetDecoder(info.GetCompressionType());
    uint64_t fileSize;
    {
        std::lock_guard<std::mutex> lock(m_FileLock);
        fileSize = m_File.Size();
    }
    // A stream still arriving will hold what its header records.
    if (m_StreamGrows && m_Header.totalSize > fileSize)
        fileSize = m_Header.totalSize;
    const uint64_t start = m_DataStart + m_CompressedOffsets[block];
    const uint64_t present = fileSize > start ? fileSize - start : 0;
    const uint64_t stored = present < info.compressedSize ? present : info.compressedSize;
    const uint64_t limit = decoder != nullptr ? decoder->GetMaxDecodedSize(stored) : 0;
    return limit < info.uncompressedSize ? limit : info.uncompressedSize;
}

void ArchiveStorageReader::Stamp(BlockCacheEntry& entry)
{
    entry.lastUse = m_UseStamp++;
}

ArchiveStorageReader::BlockCacheEntry* ArchiveStorageReader::FindCachedEntry(uint32_t block, uint64_t position)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    std::unique_lock<std::mutex> lock(m_CacheLock);
    for (BlockCacheEntry* entry : m_Cache)
    {
        if (entry->blockIndex != block)
            continue;
        if (!streamed)
            return ShareDecodedEntry(*entry, block, lock);
        if (!TryTake(entry->busy))
            continue;
        if (entry->windowStart <= position && position <= entry->windowStart + entry->data.size())
        {
            entry->users.fetch_add(1, std::memory_order_seq_cst);
            Stamp(*entry);
            return entry; // busy stays taken while this reader uses the window
        }
        entry->busy.store(0, std::memory_order_seq_cst);
    }
    return nullptr;
}

// Another reader holds or is decoding the whole block: wait for its decode
// (busy clears) and share the entry. Expects the cache lock held; it is
// released while waiting and held again on return.
ArchiveStorageReader::BlockCacheEntry* ArchiveStorageReader::ShareDecodedEntry(BlockCacheEntry& entry, uint32_t block,
                                                                               std::unique_lock<std::mutex>& lock)
{
    entry.users.fetch_add(1, std::memory_order_seq_cst);
    lock.unlock();
    while (entry.busy.load(std::memory_order_seq_cst) != 0)
        SleepSeconds(kDecodeWaitSeconds);
    lock.lock();
    if (entry.blockIndex != block)
    {
        // Its decode failed; the caller tries again itself.
        entry.users.fetch_sub(1, std::memory_order_seq_cst);
        return nullptr;
    }
    Stamp(entry);
    return &entry;
}

ArchiveStorageReader::BlockCacheEntry* ArchiveStorageReader::LoadCacheEntry(uint32_t block, int& result)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    BlockCacheEntry* entry = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_CacheLock);
        // Another first reader of this block may have claimed an entry for it
        // since this one looked: share that decode instead of starting another.
        if (!streamed)
        {
            for (BlockCacheEntry* existing : m_Cache)
            {
                if (existing->blockIndex != block)
                    continue;
                BlockCacheEntry* shared = ShareDecodedEntry(*existing, block, lock);
                if (shared != nullptr)
                    return shared;
                break; // that decode failed: decode it here (the cache may have changed meanwhile)
            }
        }
        // The least recently used entry that nobody uses becomes the victim.
        for (BlockCacheEntry* candidate : m_Cache)
        {
            if (candidate->users.load(std::memory_order_seq_cst) != 0 || !TryTake(candidate->busy))
                continue;
            if (entry == nullptr || candidate->lastUse < entry->lastUse)
            {
                if (entry != nullptr)
                    entry->busy.store(0, std::memory_order_seq_cst);
                entry = candidate;
            }
            else
            {
                candidate->busy.store(0, std::memory_order_seq_cst);
            }
        }
        if (entry == nullptr)
        {
            entry = VELTO_NEW(BlockCacheEntry, kMemFile);
            if (entry == nullptr)
            {
                result = kBlockDecodeError;
                return nullptr;
            }
            entry->data.SetLabel(kMemDynamicArray);
            entry->busy.store(1, std::memory_order_seq_cst);
            Stamp(*entry);
            m_Cache.PushBack(entry);
        }
        ResetCacheEntry(*entry, block);
        entry->users.store(1, std::memory_order_seq_cst);
    }

    result = streamed ? AdvanceStreamedWindow(*entry) : DecodeWholeBlock(*entry);
    if (result == kBlockComplete || (result == kBlockEndedEarly && streamed))
    {
        if (!streamed)
            entry->busy.store(0, std::memory_order_seq_cst);
        return entry;
    }
    std::lock_guard<std::mutex> lock(m_CacheLock);
    ResetCacheEntry(*entry, kNoBlock);
    entry->users.fetch_sub(1, std::memory_order_seq_cst);
    entry->busy.store(0, std::memory_order_seq_cst);
    return nullptr;
}

void ArchiveStorageReader::ResetCacheEntry(BlockCacheEntry& entry, uint32_t block)
{
    const bool holdsBlock = block != kNoBlock;
    const int type = holdsBlock ? m_Blocks[block].GetCompressionType() : 0;
    const bool streamedCompressed = holdsBlock && m_Blocks[block].IsStreamed() && type != kCompressionNone;
    // A kept context is reused only by a streamed block of the same type; an
    // emptied entry keeps it until the entry is reused or destroyed.
    if (entry.streamContext != nullptr && holdsBlock && (!streamedCompressed || type != entry.contextType))
    {
        GetDecoder(entry.contextType)->ReleaseStreamContext(entry.streamContext);
        entry.streamContext = nullptr;
    }
    entry.blockIndex = block;
    entry.windowStart = 0;
    entry.data.Clear();
    if (streamedCompressed)
    {
        IDecompressor* decoder = GetDecoder(type);
        if (decoder != nullptr && decoder->CreateStreamContext(entry.streamContext))
            entry.contextType = type;
    }
    entry.input.Clear();
    entry.inputPos = 0;
    entry.inputTotal = 0;
    entry.dictionaryLimit = kStreamDictionaryStart;
    Stamp(entry);
}

void ArchiveStorageReader::DestroyCacheEntry(BlockCacheEntry* entry)
{
    if (entry->streamContext != nullptr)
        GetDecoder(entry->contextType)->ReleaseStreamContext(entry->streamContext);
    VELTO_DELETE(entry, kMemFile);
}

void ArchiveStorageReader::DestroyCache()
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    for (BlockCacheEntry* entry : m_Cache)
        DestroyCacheEntry(entry);
    m_Cache.FreeStorage();
}

int ArchiveStorageReader::DecodeWholeBlock(BlockCacheEntry& entry)
{
    const uint32_t block = entry.blockIndex;
    const ArchiveBlockInfo& info = m_Blocks[block];
    IDecompressor* decoder = GetDecoder(info.GetCompressionType());
    if (decoder == nullptr)
        return kBlockDecodeError;
    if (m_DecodeHook != nullptr)
        m_DecodeHook(block, m_DecodeHookData);
    m_BlockDecodeCount.fetch_add(1);

    // Nothing is reserved for stored bytes that the file does not hold (yet: a
    // converter's stream may still be arriving).
    if (!StoredBytesPresent(m_CompressedOffsets[block], info.compressedSize))
        return kBlockEndedEarly;
    entry.data.Resize(info.uncompressedSize, true);
    if (entry.data.size() != info.uncompressedSize)
        return kBlockDecodeError;
    uint64_t got = 0;
    if (info.compressedSize == info.uncompressedSize)
    {
        // Stored bytes are the data.
        if (!ReadStored(m_CompressedOffsets[block], info.compressedSize, entry.data.data(), got))
            return kBlockReadError;
        return got == info.compressedSize ? kBlockComplete : kBlockEndedEarly;
    }
    dynamic_array<uint8_t> packed(kMemFile);
    packed.Resize(info.compressedSize, true);
    if (packed.size() != info.compressedSize)
        return kBlockDecodeError;
    if (!ReadStored(m_CompressedOffsets[block], info.compressedSize, packed.data(), got))
        return kBlockReadError;
    if (got != info.compressedSize)
        return kBlockEndedEarly;
    if (info.GetCompressionType() == kCompressionLzma)
        return DecodeWholeByStream(entry, *decoder, packed.data());
    uint64_t sourceSize = info.compressedSize;
    uint64_t produced = info.uncompressedSize;
    if (!decoder->Decompress(packed.data(), sourceSize, entry.data.data(), produced) ||
        produced != info.uncompressedSize)
        return kBlockDecodeError;
    entry.windowStart = 0;
    return kBlockComplete;
}

// LZMA can make far more output than input, and its dictionary size comes from
// the data: a whole block is decoded as a stream into a buffer that grows with
// the output actually produced, under a dictionary cap that grows only when
// the data proves it needs more. Memory follows what the bytes decode to, not
// what the block records.
int ArchiveStorageReader::DecodeWholeByStream(BlockCacheEntry& entry, IDecompressor& decoder, const uint8_t* packed)
{
    const ArchiveBlockInfo& info = m_Blocks[entry.blockIndex];
    const uint64_t total = info.uncompressedSize;
    constexpr uint64_t kFirstRoom = 65536;
    for (uint64_t dictionaryLimit = kStreamDictionaryStart;; dictionaryLimit *= 4)
    {
        void* context = nullptr;
        if (!decoder.CreateStreamContext(context))
            return kBlockDecodeError;
        decoder.SetStreamOutputSize(context, total);
        decoder.SetStreamDictionaryLimit(context, dictionaryLimit);
        entry.data.Clear();
        uint64_t consumed = 0;
        uint64_t produced = 0;
        bool failed = false;
        while (produced < total)
        {
            uint64_t room = produced > kFirstRoom ? produced : kFirstRoom;
            if (room > total - produced)
                room = total - produced;
            entry.data.Resize(static_cast<size_t>(produced + room));
            if (entry.data.size() != produced + room)
            {
                failed = true;
                break;
            }
            uint64_t in = info.compressedSize - consumed;
            uint64_t out = room;
            if (!decoder.DecompressStream(context, packed + consumed, in, entry.data.data() + produced, out,
                                          produced + room == total))
            {
                failed = true;
                break;
            }
            if (in == 0 && out == 0)
                break;
            consumed += in;
            produced += out;
        }
        const bool retry = failed && decoder.StreamNeedsLargerDictionary(context);
        decoder.ReleaseStreamContext(context);
        if (retry)
            continue;
        if (failed || produced != total)
        {
            entry.data.Clear();
            return kBlockDecodeError;
        }
        entry.windowStart = 0;
        return kBlockComplete;
    }
}

int ArchiveStorageReader::AdvanceStreamedWindow(BlockCacheEntry& entry)
{
    const uint32_t block = entry.blockIndex;
    IDecompressor* decoder = GetDecoder(m_Blocks[block].GetCompressionType());
    if (decoder == nullptr)
        return kBlockDecodeError;
    // The start of the window wanted: the end of the current one.
    const uint64_t target = entry.windowStart + entry.data.size();
    for (;;)
    {
        if (entry.windowStart == 0 && entry.data.empty() && entry.inputTotal == 0)
        {
            // A fresh stream: its decoder sizes its memory by what the block can
            // produce and by the cap that the data has needed so far, not by
            // what the block's own properties ask for.
            decoder->SetStreamOutputSize(entry.streamContext, StreamOutputLimit(block));
            decoder->SetStreamDictionaryLimit(entry.streamContext, entry.dictionaryLimit);
        }
        const int result = DecodeStreamedWindow(entry, *decoder);
        if (result == kBlockDecodeError && decoder->StreamNeedsLargerDictionary(entry.streamContext))
        {
            // Decode again from the block's start with a larger dictionary, then
            // run forward to the window wanted.
            entry.dictionaryLimit *= 4;
            if (!decoder->CreateStreamContext(entry.streamContext))
                return kBlockDecodeError;
            entry.windowStart = 0;
            entry.data.Clear();
            entry.input.Clear();
            entry.inputPos = 0;
            entry.inputTotal = 0;
            continue;
        }
        if (result != kBlockComplete || entry.windowStart >= target)
            return result;
    }
}

int ArchiveStorageReader::DecodeStreamedWindow(BlockCacheEntry& entry, IDecompressor& decoder)
{
    const ArchiveBlockInfo& info = m_Blocks[entry.blockIndex];
    const uint32_t block = entry.blockIndex;
    entry.windowStart += static_cast<uint32_t>(entry.data.size());
    const uint32_t windowSize = std::min(info.uncompressedSize - entry.windowStart, kStreamWindowSize);
    entry.data.Resize(windowSize);
    if (entry.data.size() != windowSize)
        return kBlockDecodeError;
    if (windowSize == 0)
        return kBlockEndedEarly; // the block has no bytes past this window

    uint32_t produced = 0;
    int result = kBlockComplete;
    while (produced < windowSize)
    {
        if (entry.inputPos == entry.input.size() && entry.inputTotal < info.compressedSize)
        {
            const uint32_t count = std::min(info.compressedSize - entry.inputTotal, kStreamWindowSize);
            entry.input.Resize(count);
            uint64_t got = 0;
            if (entry.input.size() != count ||
                !ReadStored(m_CompressedOffsets[block] + entry.inputTotal, count, entry.input.data(), got))
            {
                result = kBlockReadError;
                break;
            }
            entry.input.Resize(static_cast<size_t>(got));
            entry.inputPos = 0;
            entry.inputTotal += static_cast<uint32_t>(got);
        }
        const uint32_t unread = static_cast<uint32_t>(entry.input.size()) - entry.inputPos;
        const bool final =
            entry.inputTotal == info.compressedSize && entry.windowStart + windowSize == info.uncompressedSize;
        if (unread == 0 && !final)
        {
            result = kBlockEndedEarly;
            break;
        }
        uint64_t consumed = unread;
        uint64_t written = windowSize - produced;
        if (!decoder.DecompressStream(entry.streamContext, entry.input.data() + entry.inputPos, consumed,
                                      entry.data.data() + produced, written, final))
        {
            result = kBlockDecodeError;
            break;
        }
        if (consumed == 0 && written == 0)
        {
            result = kBlockEndedEarly;
            break;
        }
        entry.inputPos += static_cast<uint32_t>(consumed);
        produced += static_cast<uint32_t>(written);
    }
    entry.data.Resize(produced);
    return result;
}

uint32_t ArchiveStorageReader::GetCacheEntryUsers(uint32_t block)
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    uint32_t users = 0;
    for (BlockCacheEntry* entry : m_Cache)
    {
        if (entry->blockIndex == block)
            users += entry->users.load();
    }
    return users;
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    return m_Cache.size();
}
