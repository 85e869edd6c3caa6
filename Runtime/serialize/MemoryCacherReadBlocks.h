#pragma once
// Reads a list of equally sized memory blocks (the blocks a BlockMemoryCacheWriter
// filled, for example). Neither the list nor the blocks are owned; they must
// cover the length and outlive the reader.
#include <cstdint>

#include "Runtime/serialize/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t* const* blocks, int32_t length, uint64_t blockSize);
    ~MemoryCacherReadBlocks() override;

    bool Read(void* destination, uint64_t position, uint64_t size) override;
    // A block at or beyond the length is empty (start == end == null).
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Length < 0 ? 0 : static_cast<uint64_t>(m_Length); }
    uint8_t* GetAddressOfMemory() override;

private:
    uint8_t* const* m_Blocks;
    int32_t m_Length;
    uint64_t m_BlockSize;
};
