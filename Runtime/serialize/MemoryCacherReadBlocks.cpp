/*
 * Presents separately allocated memory blocks as one continuous source, with a position's block
 * found by dividing by the block size. Locks are not counted, so the blocks must simply stay in
 * place.
 */
#include "Runtime/serialize/MemoryCacherReadBlocks.h"

#include <algorithm>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, int32_t length, uint64_t blockSize)
    : m_Blocks(blocks)
    , m_Length(length)
    , m_BlockSize(blockSize)
{
}

MemoryCacherReadBlocks::~MemoryCacherReadBlocks() = default;

bool MemoryCacherReadBlocks::Read(void* destination, uint64_t position, uint64_t size)
{
    return ReadFromCacheBlocks(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    const uint64_t length = GetFileLength();
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    // For length 600 and block size 256, block 2 starts at 512 and ends after 88 bytes; block 3 is
    // empty.
    if (block < 0 || m_BlockSize == 0 || offset >= length)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, length - offset);
}

void MemoryCacherReadBlocks::UnlockCacheBlock(int32_t) {}

core::string MemoryCacherReadBlocks::GetPathName() const
{
    return core::string("none");
}

uint8_t* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    // Only the first block is reachable from this address, as the blocks need not be adjacent.
    return m_Length > 0 ? m_Blocks[0] : nullptr;
}
