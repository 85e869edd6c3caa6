#pragma once
// The byte sink of the binary write back end: a growing stream presented as
// equally sized cache blocks that StreamWriteCursor locks one at a time.
//
// Threading: a writer is used by one thread at a time.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase();

    // The final number of bytes written.
    virtual bool CompleteWriting(uint64_t size) = 0;
    // True once a write could not be stored; the memory writers never fail.
    virtual bool HasWriteError() const { return false; }
    // Makes the block writable, growing the store.
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    // The default logs "GetAddressOfMemory called on CacheWriterBase which does
    // not support it" and returns null.
    virtual uint8_t* GetAddressOfMemory();
};
