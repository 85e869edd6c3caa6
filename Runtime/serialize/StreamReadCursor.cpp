#include "Runtime/serialize/StreamReadCursor.h"

#include <algorithm>
#include <utility>

#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/serialize/CacheReaderBase.h"

namespace
{
// Stands in for a block the reader could not supply, so that the cursor's
// pointers always lie in real memory; the fast paths see it as empty.
alignas(16) uint8_t s_EmptyBlock[16];

// start + length, or the last position there is when that would wrap.
uint64_t SaturatingEnd(uint64_t start, uint64_t length)
{
    return length > UINT64_MAX - start ? UINT64_MAX : start + length;
}
} // namespace

StreamReadCursor::StreamReadCursor()
    : m_Current(s_EmptyBlock)
    , m_BlockStart(s_EmptyBlock)
    , m_BlockEnd(s_EmptyBlock)
    , m_Reader(nullptr)
    , m_BlockIndex(-1)
    , m_BlockSize(0)
    , m_FileLength(0)
    , m_RangeStart(0)
    , m_RangeEnd(0)
    , m_RangeFloor(kNoFloor)
    , m_State(kRangeKept)
    , m_BlockPosition(0)
    , m_LockedBytes(0)
    , m_SpanStart(s_EmptyBlock)
    , m_SpanBytes(0)
    , m_FailedBlockEnd(s_EmptyBlock)
{
}

StreamReadCursor::~StreamReadCursor()
{
    if (m_Reader != nullptr && m_BlockIndex != -1)
        m_Reader->UnlockCacheBlock(m_BlockIndex);
}

void StreamReadCursor::LockBlock(int32_t block)
{
    // A range read from the locked block's pointers outlives them in its
    // positions.
    KeepRange();
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Reader->LockCacheBlock(block, &start, &end);
    if (start == nullptr || end < start)
        start = end = s_EmptyBlock;
    SetBlockIndex(block);
    // No fast read sees bytes past the source's length, even from a reader that
    // hands out more; so a position inside the locked bytes is inside the source.
    const uint64_t inSource = m_BlockPosition < m_FileLength ? m_FileLength - m_BlockPosition : 0;
    if (static_cast<uint64_t>(end - start) > inSource)
        end = start + inSource;
    m_BlockStart = start;
    m_BlockEnd = end;
    m_LockedBytes = static_cast<uint64_t>(end - start);
    m_Current = start;
    m_RangeFloor = kNoFloor;
    // A span belongs to the block it was checked against.
    CloseSpan();
}

void StreamReadCursor::Init(CacheReaderBase& reader, uint64_t start, uint64_t length)
{
    if (m_Reader != nullptr && m_BlockIndex != -1)
        m_Reader->UnlockCacheBlock(m_BlockIndex);
    m_Reader = &reader;
    m_BlockSize = reader.GetCacheSize();
    m_FileLength = reader.GetFileLength();
    // Our cache readers use cache sizes that are multiples of 4, so aligned
    // reads never straddle a block.
    VELTO_INTERNAL_ASSERT(m_BlockSize % 4 == 0);
    StartRange(start, length);
}

void StreamReadCursor::MoveToRangeSlow(CacheReaderBase& reader, uint64_t start, uint64_t length)
{
    if (&reader != m_Reader || m_BlockIndex == -1)
    {
        Init(reader, start, length);
        return;
    }
    const uint64_t offset = start - m_BlockPosition;
    if (offset < m_LockedBytes)
    {
        // A range that starts in the locked block and ends past its bytes:
        // what StartRange gives, without a new lock. The locked bytes lie in
        // the source, so the range check StartRange makes on the start passes.
        m_RangeStart = start;
        m_RangeEnd = SaturatingEnd(start, length);
        m_State = kRangeKept;
        const uint64_t inBlock = m_RangeEnd - m_BlockPosition;
        const uint64_t clippedBytes = std::min(inBlock, m_LockedBytes);
        m_BlockEnd = m_BlockStart + clippedBytes;
        m_Current = m_BlockStart + offset;
        m_RangeFloor = reinterpret_cast<uintptr_t>(m_Current);
        CloseSpan();
        return;
    }
    // The same source, another block: the block size and length stay.
    m_Reader->UnlockCacheBlock(m_BlockIndex);
    StartRange(start, length);
}

void StreamReadCursor::Swap(StreamReadCursor& other)
{
    std::swap(m_Current, other.m_Current);
    std::swap(m_BlockStart, other.m_BlockStart);
    std::swap(m_BlockEnd, other.m_BlockEnd);
    std::swap(m_Reader, other.m_Reader);
    std::swap(m_BlockIndex, other.m_BlockIndex);
    std::swap(m_BlockSize, other.m_BlockSize);
    std::swap(m_FileLength, other.m_FileLength);
    std::swap(m_RangeStart, other.m_RangeStart);
    std::swap(m_RangeEnd, other.m_RangeEnd);
    std::swap(m_RangeFloor, other.m_RangeFloor);
    std::swap(m_State, other.m_State);
    std::swap(m_BlockPosition, other.m_BlockPosition);
    std::swap(m_LockedBytes, other.m_LockedBytes);
    std::swap(m_FailedBlockEnd, other.m_FailedBlockEnd);
    // A span stands for its reader's position in its own cursor's block:
    // neither holds after the trade.
    CloseSpan();
    other.CloseSpan();
}

void StreamReadCursor::StartRange(uint64_t start, uint64_t length)
{
    m_RangeStart = start;
    m_RangeEnd = SaturatingEnd(start, length);
    m_State = kRangeKept;
    LockBlock(m_BlockSize != 0 ? static_cast<int32_t>(start / m_BlockSize) : 0);
    // The first block never shows bytes past the range end to the fast paths.
    const uint64_t blockPosition = BlockPosition();
    if (m_RangeEnd >= blockPosition)
    {
        const uint64_t inBlock = m_RangeEnd - blockPosition;
        if (inBlock < static_cast<uint64_t>(m_BlockEnd - m_BlockStart))
            m_BlockEnd = m_BlockStart + inBlock;
    }
    else
    {
        m_BlockEnd = m_BlockStart;
    }
    // The start's block is the one just locked; a start outside the source stays
    // at the block start, as SetPosition leaves it (and its cursor has failed).
    if (CheckRange(start, 0))
    {
        m_Current = m_BlockStart + (start - blockPosition);
        // (A short block may end before the start: then nothing passes
        // unchecked, as the end lies below the floor.)
        m_RangeFloor = reinterpret_cast<uintptr_t>(m_Current);
    }
}

void StreamReadCursor::SetPosition(uint64_t position)
{
    CheckRange(position, 0);
    if (HasFailed())
        return;
    const int32_t block = m_BlockSize != 0 ? static_cast<int32_t>(position / m_BlockSize) : 0;
    if (block != m_BlockIndex)
    {
        m_Reader->UnlockCacheBlock(m_BlockIndex);
        LockBlock(block);
    }
    m_Current = m_BlockStart + (position - BlockPosition());
}

uint64_t StreamReadCursor::Finish()
{
    const uint64_t position = GetPosition();
    if (m_Reader == nullptr || m_BlockIndex == -1)
        return position;
    CheckRange(position, 0);
    KeepRange();
    m_Reader->UnlockCacheBlock(m_BlockIndex);
    SetBlockIndex(-1);
    m_Current = m_BlockStart = m_BlockEnd = m_FailedBlockEnd = s_EmptyBlock;
    m_LockedBytes = 0;
    CloseSpan();
    return position;
}

void StreamReadCursor::ReportReadFailure()
{
    if (HasFailed())
        return;
    const core::string path = m_Reader->GetPathName();
    EngineLogFormat(__FILE__, __LINE__, kCorruptedLogMode,
                    "The file '%s' is corrupted! Remove it and launch velto again!\n[Read failed!]", path.c_str());
    MarkFailed();
}

void StreamReadCursor::MarkFailed()
{
    if (HasFailed())
        return;
    // The range must not follow the hidden end (see RangeEnd).
    KeepRange();
    m_State |= kFailed;
    m_FailedBlockEnd = m_BlockEnd;
    m_BlockEnd = m_BlockStart;
    CloseSpan();
}

void StreamReadCursor::MoveOverFailedRead(uint64_t position, uint64_t count, bool fresh)
{
    const uint64_t blockPosition = BlockPosition();
    const uint64_t visible = static_cast<uint64_t>(m_FailedBlockEnd - m_BlockStart);
    if (position < blockPosition || position - blockPosition > visible)
        return;
    const uint64_t at = position - blockPosition;
    m_Current = m_BlockStart + at + (!fresh && count <= visible - at ? count : 0);
}

void StreamReadCursor::ReportCorrupted()
{
    const core::string path = m_Reader->GetPathName();
    EngineLogFormat(__FILE__, __LINE__, kCorruptedLogMode,
                    "The file '%s' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]",
                    path.c_str());
    MarkFailed();
}

bool StreamReadCursor::CheckRangeSlow(uint64_t position, uint64_t count)
{
    if (HasFailed())
        return false;
    if (m_Reader == nullptr)
    {
        MarkFailed();
        return false;
    }
    // Sums saturate: a count from damaged data may be near 2^64.
    const uint64_t last = SaturatingEnd(position, count);
    bool ok = true;
    if (last > m_FileLength)
    {
        ReportCorrupted();
        ok = false;
    }
    if (last > RangeEnd())
    {
        ReportCorrupted();
        ok = false;
    }
    if (position < RangeStart())
    {
        ReportCorrupted();
        ok = false;
    }
    return ok;
}

void StreamReadCursor::ReadSlow(void* destination, uint64_t count)
{
    ReadSlowAt(GetPosition(), destination, count);
}

void StreamReadCursor::ReadSlowAt(uint64_t position, void* destination, uint64_t count)
{
    // Read splits larger copies into blocks before it gets here.
    VELTO_INTERNAL_ASSERT(m_BlockSize == 0 || count <= m_BlockSize);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const bool failedBefore = HasFailed();
    if (!CheckRange(position, count))
    {
        // A positioned read still moves the cursor, so that Finish reports where
        // the read went; only within the locked bytes, so that later fast reads
        // never leave the block.
        MoveOverFailedRead(position, count, !failedBefore);
        std::memset(out, 0, count);
        return;
    }
    SetPosition(position);
    // The range check passed, so every byte of the span lies in the source. A
    // block that holds less than its share (a failed file read) reads as zeros,
    // never as stale bytes, and marks the stream failed like a damaged one.
    const uint64_t inBlock = position - BlockPosition();
    const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
    const uint64_t first = inBlock < available ? std::min(count, available - inBlock) : 0;
    if (first != 0)
        std::memcpy(out, m_BlockStart + inBlock, first);
    if (first == count)
    {
        m_Current = m_BlockStart + inBlock + count;
        return;
    }
    std::memset(out + first, 0, count - first);
    const uint64_t nextBlock = BlockPosition() + m_BlockSize;
    if (m_BlockSize == 0 || first < std::min(count, nextBlock - position))
    {
        ReportReadFailure();
        return;
    }
    SetPosition(position + count);
    if (position + count > nextBlock)
    {
        const uint64_t tail = position + count - nextBlock;
        const uint64_t copied = std::min(tail, static_cast<uint64_t>(m_BlockEnd - m_BlockStart));
        std::memcpy(out + (nextBlock - position), m_BlockStart, copied);
        if (copied < tail)
            ReportReadFailure();
    }
}

void StreamReadCursor::ReadBlock(void* destination, uint64_t count)
{
    if (static_cast<uint64_t>(std::max<ptrdiff_t>(m_BlockEnd - m_Current, 0)) >= count)
    {
        if (count != 0)
            std::memcpy(destination, m_Current, count);
        m_Current += count;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetPosition();
    if (HasFailed())
    {
        MoveOverFailedRead(position, count, false);
        std::memset(out, 0, count);
        return;
    }
    if (!CheckRange(position, count))
    {
        std::memset(out, 0, count);
        return;
    }
    const uint64_t end = position + count;
    if (m_BlockSize == 0)
    {
        std::memset(out, 0, count);
        return;
    }
    if (position % m_BlockSize != 0)
    {
        const uint64_t head = std::min(count, m_BlockSize - position % m_BlockSize);
        ReadSlowAt(position, out, head);
        out += head;
        position += head;
        // The bytes after a failed piece read as zeros, never from the reader.
        if (HasFailed())
        {
            std::memset(out, 0, end - position);
            return;
        }
    }
    const uint64_t wholeBlocks = (std::min(m_FileLength, end) - position) / m_BlockSize;
    if (wholeBlocks != 0)
    {
        const uint64_t bytes = wholeBlocks * m_BlockSize;
        if (!m_Reader->Read(out, position, bytes))
        {
            // The reader zero-filled what it could not deliver; the object must
            // not read as complete data.
            ReportReadFailure();
            std::memset(out + bytes, 0, end - position - bytes);
            return;
        }
        out += bytes;
        position += bytes;
    }
    while (position < end)
    {
        const uint64_t piece = std::min(end - position, m_BlockSize);
        ReadSlowAt(position, out, piece);
        out += piece;
        position += piece;
    }
    SetPosition(end);
}

void StreamReadCursor::Skip(uint64_t count)
{
    if (static_cast<uint64_t>(std::max<ptrdiff_t>(m_BlockEnd - m_Current, 0)) >= count)
        m_Current += count;
    else if (HasFailed())
        MoveOverFailedRead(GetPosition(), count, false);
    else
        SetPosition(GetPosition() + count);
}

void StreamReadCursor::AlignTo4()
{
    const uint64_t offset = static_cast<uint64_t>(m_Current - m_BlockStart);
    m_Current = m_BlockStart + ((offset + 3) & ~uint64_t(3));
}
