/*
 * Serves a borrowed byte array as a block source. Read copies bytes out, while LockCacheBlock
 * hands out pointers into the array itself, so unlocking has only a count to lower. Both clip to
 * the array's current size.
 */
#include "Runtime/serialize/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/Assert.h"

MemoryCacheReader::MemoryCacheReader(const dynamic_array<uint8_t>& array)
    : MemoryCacheReader(array, kBlockSize)
{
}

MemoryCacheReader::MemoryCacheReader(const dynamic_array<uint8_t>& array, uint64_t blockSize)
    : m_Array(&array)
    , m_BlockSize(blockSize)
    , m_LockCount(0)
{
    // The cursors keep aligned values inside one block.
    if (!VELTO_ASSERT(blockSize != 0 && blockSize % 4 == 0,
                      "MemoryCacheReader::MemoryCacheReader(): block size %llu is not a nonzero multiple of 4",
                      static_cast<unsigned long long>(blockSize)))
        m_BlockSize = kBlockSize;
}

MemoryCacheReader::~MemoryCacheReader() = default;

bool MemoryCacheReader::Read(void* destination, uint64_t position, uint64_t size)
{
    // Bytes outside the array read as zero instead of whatever lies beyond it.
    const uint64_t length = m_Array->size();
    // Testing the position first keeps the subtraction from wrapping, and position + size is never
    // formed. With 10 bytes, a read of 4 at position 8 copies 2, zeroes 2 and returns false.
    const uint64_t copied = position < length ? std::min(size, length - position) : 0;
    if (copied != 0)
        std::memcpy(destination, m_Array->data() + position, copied);
    if (copied != size)
        std::memset(static_cast<uint8_t*>(destination) + copied, 0, size - copied);
    return copied == size;
}

void MemoryCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // Counted even when the block turns out empty, so each lock is paired with one unlock.
    ++m_LockCount;
    const uint64_t length = m_Array->size();
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    // A negative index would turn into a huge unsigned offset that may wrap back into range, hence
    // its own test.
    if (block < 0 || offset >= length)
    {
        *start = *end = nullptr;
        return;
    }
    // The reader never writes through these pointers.
    uint8_t* data = const_cast<uint8_t*>(m_Array->data());
    *start = data + offset;
    *end = *start + std::min(m_BlockSize, length - offset);
}

void MemoryCacheReader::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

core::string MemoryCacheReader::GetPathName() const
{
    return core::string("MemoryStream");
}

uint8_t* MemoryCacheReader::GetAddressOfMemory()
{
    return const_cast<uint8_t*>(m_Array->data());
}
