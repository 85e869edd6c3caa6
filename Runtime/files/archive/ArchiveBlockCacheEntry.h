#pragma once
// One decoded block, or one window of a streamed block, in the cache of an
// ArchiveStorageReader. Internal to the reader's two source files.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"

struct ArchiveStorageReader::BlockCacheEntry
{
    BlockCacheEntry()
        : blockIndex(kNoBlock)
        , windowStart(0)
        , data()
        , users(0)
        , busy(0)
        , lastUse(0)
        , streamContext(nullptr)
        , contextType(0)
        , input(kMemFile)
        , inputPos(0)
        , inputTotal(0)
        , dictionaryLimit(kStreamDictionaryStart)
    {
    }

    uint32_t blockIndex;  // kNoBlock when the entry holds nothing
    uint32_t windowStart; // position inside the block's uncompressed bytes of data[0]
    dynamic_array<uint8_t> data;
    std::atomic<uint32_t> users; // readers currently using the entry
    // 1 while a whole block is being decoded, and for the whole time one reader
    // uses a streamed entry.
    std::atomic<uint32_t> busy;
    uint64_t lastUse;
    void* streamContext;
    int contextType;              // the compression type whose decoder made streamContext
    dynamic_array<uint8_t> input; // compressed input of a streamed block
    uint32_t inputPos;            // next unread byte of input
    uint32_t inputTotal;          // compressed bytes of the block read from the file so far
    uint64_t dictionaryLimit;     // the stream decoder's dictionary cap; grows when the data needs it
};
