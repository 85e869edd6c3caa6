#pragma once
// The byte source of every binary transfer: a stream presented as equally sized
// cache blocks. The block cursors (StreamReadCursor) lock one block at a time
// and read bulk runs of whole blocks straight through Read.
//
// A block's readable bytes are [start, end). A block that lies beyond the end of
// the source, or whose bytes could not be read, is handed out empty or zero-filled
// (never with the bytes of an earlier block) and the reader reports it; the
// cursor's range check then reports the damage for the stream as well.
//
// Threading: a reader is used by one thread at a time.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase();

    // Copies bytes from the source directly, bypassing the cache blocks. False
    // when not every byte could be delivered; the missing bytes are zero.
    virtual bool Read(void* destination, uint64_t position, uint64_t size) = 0;
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    // Names the source in messages.
    virtual core::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Start of the whole source when it lies in memory. The default logs
    // "GetAddressOfMemory called on CacheReaderBase which does not support it"
    // and returns null.
    virtual uint8_t* GetAddressOfMemory();
};

// Works on any reader: for every block touched by [position, position + size)
// locks it, copies the overlap and unlocks it. Bytes that no block supplies are
// zero; false then.
bool ReadFromCacheBlocks(CacheReaderBase& reader, void* destination, uint64_t position, uint64_t size);
