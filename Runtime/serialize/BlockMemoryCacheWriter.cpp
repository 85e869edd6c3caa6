/*
 * Stores written bytes in separately allocated blocks, reached by block index. Locking extends the
 * list to the requested block, completing resizes it to the final size and destruction empties it,
 * all through SetBlockCount.
 */
#include "Runtime/serialize/BlockMemoryCacheWriter.h"

#include "Runtime/memory/MemoryManager.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label)
    : m_Label(label)
    , m_Blocks(label)
    , m_WrittenSize(0)
    , m_LockCount(0)
{
    m_Blocks.Reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    SetBlockCount(0);
}

void BlockMemoryCacheWriter::SetBlockCount(uint32_t count)
{
    while (m_Blocks.size() > count)
    {
        FreeLabeled(m_Blocks.back(), m_Label);
        m_Blocks.PopBack();
    }
    // At least doubling spares one-by-one growth a new pointer list each time: from capacity 256,
    // a count of 257 reserves 512, a count of 600 reserves 600.
    if (count > m_Blocks.capacity())
        m_Blocks.Reserve(count > 2 * m_Blocks.capacity() ? count : 2 * m_Blocks.capacity());
    while (m_Blocks.size() < count)
    {
        void* block = AllocateLabeled(kBlockSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            return; // reported by the allocator
        m_Blocks.PushBack(static_cast<uint8_t*>(block));
    }
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_WrittenSize = size;
    // 600 bytes give 2 + 1 = 3 blocks; 512 bytes also give 3, the last holding no data.
    SetBlockCount(static_cast<uint32_t>(size / kBlockSize + 1));
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    if (uint32_t(block) + 1 > m_Blocks.size())
        SetBlockCount(uint32_t(block) + 1);
    // Counted before the null exit below, so a failed lock still pairs with an unlock.
    ++m_LockCount;
    if (uint32_t(block) >= m_Blocks.size())
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

core::string BlockMemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
