/*
 * Turns a run of writes into copies through raw pointers into one locked block of a
 * CacheWriterBase. Writes that reach the block's end go through WriteSlow, whose SetPosition
 * trades the lock for the block holding the new position. The position isn't stored but derived
 * from block index and pointer offset, so LockBlock sets them together. Init must precede any
 * write, and again after Finish, which gives the block up.
 */
#include "Runtime/serialize/StreamWriteCursor.h"

#include <algorithm>

#include "Runtime/core/Assert.h"
#include "Runtime/serialize/CacheWriterBase.h"

StreamWriteCursor::StreamWriteCursor()
    : m_Current(nullptr)
    , m_BlockStart(nullptr)
    , m_BlockEnd(nullptr)
    , m_BlockIndex(-1)
    , m_Writer(nullptr)
{
}

StreamWriteCursor::~StreamWriteCursor()
{
    // Only releases the lock; without Finish the writer is never completed from here.
    if (m_Writer != nullptr && m_BlockIndex != -1)
        m_Writer->UnlockCacheBlock(m_BlockIndex);
}

uint64_t StreamWriteCursor::BlockSize() const
{
    return m_Writer->GetCacheSize();
}

void StreamWriteCursor::LockBlock(int32_t block)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Writer->LockCacheBlock(block, &start, &end);
    // Our cache writers always hand out a block of their cache size.
    VELTO_INTERNAL_ASSERT(start != nullptr && end > start);
    m_BlockStart = start;
    m_BlockEnd = end;
    m_Current = start;
    m_BlockIndex = block;
}

void StreamWriteCursor::Init(CacheWriterBase& writer)
{
    if (m_Writer != nullptr && m_BlockIndex != -1)
        m_Writer->UnlockCacheBlock(m_BlockIndex);
    m_Writer = &writer;
    VELTO_INTERNAL_ASSERT(writer.GetCacheSize() != 0);
    LockBlock(0);
}

void StreamWriteCursor::SetPosition(uint64_t position)
{
    const uint64_t blockSize = BlockSize();
    const int32_t block = static_cast<int32_t>(position / blockSize);
    if (block != m_BlockIndex)
    {
        m_Writer->UnlockCacheBlock(m_BlockIndex);
        LockBlock(block);
    }
    m_Current = m_BlockStart + (position - uint64_t(block) * blockSize);
}

uint64_t StreamWriteCursor::GetPosition() const
{
    return static_cast<uint64_t>(m_Current - m_BlockStart) + uint64_t(m_BlockIndex) * BlockSize();
}

void StreamWriteCursor::WriteSlow(const void* source, uint64_t count)
{
    // Write splits larger copies into blocks before it gets here.
    VELTO_INTERNAL_ASSERT(count <= BlockSize());
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    const uint64_t room = static_cast<uint64_t>(std::max<ptrdiff_t>(m_BlockEnd - m_Current, 0));
    const uint64_t first = std::min(count, room);
    if (first != 0)
        std::memcpy(m_Current, in, first);
    // The head must be copied before this, as the old block gets unlocked. With 16-byte blocks, 4
    // bytes at position 14 put 2 here, then position 18 locks block 1 and the other 2 go to its
    // start. A write ending exactly at 16 also locks block 1, with nothing left to copy.
    SetPosition(position + count);
    if (first != count)
        std::memcpy(m_BlockStart, in + first, count - first);
}

void StreamWriteCursor::WriteBlock(const void* source, uint64_t count)
{
    if (m_BlockEnd - m_Current > static_cast<ptrdiff_t>(count))
    {
        std::memcpy(m_Current, source, count);
        m_Current += count;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint64_t blockSize = BlockSize();
    while (count != 0)
    {
        // Capped at one block so that a piece touches at most two blocks, as WriteSlow requires.
        const uint64_t piece = std::min(count, blockSize);
        WriteSlow(in, piece);
        in += piece;
        count -= piece;
    }
}

void StreamWriteCursor::AlignTo4()
{
    // Offset 5 gives 3 bytes, offset 8 none.
    const uint64_t padding = (0 - static_cast<uint64_t>(m_Current - m_BlockStart)) & 3;
    const uint8_t zero = 0;
    for (uint64_t i = 0; i < padding; ++i)
        Write(zero);
}

bool StreamWriteCursor::Finish()
{
    if (m_Writer == nullptr || m_BlockIndex == -1)
        return false;
    // Taken first, since GetPosition needs the block index cleared below; that -1 makes a second
    // Finish return false.
    const uint64_t position = GetPosition();
    m_Writer->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    return m_Writer->CompleteWriting(position);
}
