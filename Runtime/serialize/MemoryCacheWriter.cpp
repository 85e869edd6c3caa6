/*
 * Lets a caller fill a borrowed array block by block through locked pointers, then trim it with
 * CompleteWriting.
 */
#include "Runtime/serialize/MemoryCacheWriter.h"

#include <algorithm>

MemoryCacheWriter::MemoryCacheWriter(dynamic_array<uint8_t>& array)
    : m_Array(&array)
    , m_LockCount(0)
{
}

MemoryCacheWriter::~MemoryCacheWriter() = default;

bool MemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Array->Resize(size, true);
    if (m_Array->OwnsData())
        m_Array->ShrinkToFit();
    return true;
}

void MemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    const uint64_t needed = (uint64_t(block) + 1) * kBlockSize;
    if (m_Array->size() < needed)
    {
        // With capacity 512, locking block 2 needs 768 bytes and reserves 1024. Growth may move
        // the array, so pointers from earlier locks must not be used after it.
        if (m_Array->capacity() < needed)
            m_Array->Reserve(std::max<uint64_t>(needed, 2 * m_Array->capacity()));
        m_Array->Resize(needed);
    }
    ++m_LockCount;
    *start = m_Array->data() + uint64_t(block) * kBlockSize;
    *end = *start + kBlockSize;
}

void MemoryCacheWriter::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

core::string MemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
