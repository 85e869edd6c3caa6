/*
 * Supplies the fallbacks of the cache reader and writer bases, which log an error and return null
 * when a source or sink has no single memory address. It also assembles an arbitrary byte range
 * from a reader's blocks, locking one at a time and zeroing what they lack.
 */
#include "Runtime/serialize/CacheReaderBase.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/serialize/CacheWriterBase.h"

CacheReaderBase::~CacheReaderBase() = default;

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

CacheWriterBase::~CacheWriterBase() = default;

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

bool ReadFromCacheBlocks(CacheReaderBase& reader, void* destination, uint64_t position, uint64_t size)
{
    // Must come first: with position 0 and size 0, end - 1 below would wrap around.
    if (size == 0)
        return true;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t blockSize = reader.GetCacheSize();
    if (blockSize == 0 || size > UINT64_MAX - position)
    {
        std::memset(out, 0, size);
        return false;
    }
    const uint64_t end = position + size;
    bool complete = true;
    // With 256-byte blocks, position 250 and size 20 visit blocks 0 and 1: 6 bytes come from the
    // first, 14 from the second.
    for (uint64_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        const uint64_t blockStart = block * blockSize;
        const uint64_t from = std::max(position, blockStart);
        const uint64_t to = std::min(end, blockStart + blockSize);
        uint8_t* start = nullptr;
        uint8_t* stop = nullptr;
        reader.LockCacheBlock(static_cast<int32_t>(block), &start, &stop);
        // Only the bytes the block really holds are copied; the rest of the span
        // reads as zero.
        const uint64_t available = start != nullptr && stop > start ? static_cast<uint64_t>(stop - start) : 0;
        const uint64_t offset = from - blockStart;
        // If block 0 holds only 252 bytes in that example, offset 250 leaves 2 to copy and the
        // other 4 become zero. An offset at or past the held bytes copies nothing, which also
        // covers a null start.
        const uint64_t copied = offset < available ? std::min(to - from, available - offset) : 0;
        if (copied != 0)
            std::memcpy(out + (from - position), start + offset, copied);
        if (copied != to - from)
        {
            std::memset(out + (from - position) + copied, 0, (to - from) - copied);
            complete = false;
        }
        reader.UnlockCacheBlock(static_cast<int32_t>(block));
    }
    return complete;
}
