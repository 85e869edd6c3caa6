#pragma once
// StreamReadCursor: walks a CacheReaderBase one locked block at a time for the
// binary read back ends. A typed read is a bounds comparison and a copy inside
// the locked block; a value that crosses a block boundary goes through ReadSlow.
//
// The cursor polices the byte range its caller gave it: a read outside
// [range start, range end) or past the end of the source logs (once per cursor,
// mode 0x8011) "The file '<path>' is corrupted! Remove it and launch velto
// again!\n[Position out of bounds!]" and marks the cursor failed; from then on
// every read yields zeros and SetPosition no longer moves, so a damaged file
// reads as default-looking data instead of crashing. A read the source cannot
// serve (a block shorter than its share of the source, a failed bulk read)
// logs "...\n[Read failed!]" once and marks the cursor failed the same way,
// so the object's read reports the failure. Reads inside an already locked
// block take the fast path without a range test; the locked block is clipped
// to the range end at Init so the first block cannot leak bytes past the
// range, and every block to the source's length. A failed cursor shows the
// fast paths an empty block, so that a read inside the block it holds yields
// zeros like every other (two readers of one damaged object, holding
// different blocks, then read the same values); its position still moves
// over such a read as it moved before the failure, so that the end an object
// read reports does not depend on it.
//
// Exactly one block is locked between Init and Finish. Not synchronised; a
// cursor belongs to one object read at a time.
//
// A reader of many objects of one source (the objects of a serialized file)
// keeps one cursor for all of them: FinishRange ends an object and keeps its
// block locked, MoveToRange starts the next one with the block size and the
// source length taken by Init, and without a new lock when the object starts
// inside the locked block. Only for sources whose bytes stay unchanged while a
// block is locked (every cache reader promises that).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CacheReaderBase;

// Copies a value's bytes into a local as loads of 8, 4, 2 and 1 bytes. One copy
// of a size that is no power of two (a 12-byte vector) leaves the local in
// memory, so that each such value would make a round trip through the stack on
// its way to the destination.
template <typename T>
inline void LoadBytes(T& local, const uint8_t* source)
{
    constexpr size_t kSize = sizeof(T);
    if constexpr ((kSize & (kSize - 1)) == 0 || kSize > 32)
    {
        std::memcpy(&local, source, kSize);
    }
    else
    {
        uint8_t* out = reinterpret_cast<uint8_t*>(&local);
        size_t at = 0;
        for (; at + 8 <= kSize; at += 8)
        {
            uint64_t piece;
            std::memcpy(&piece, source + at, 8);
            std::memcpy(out + at, &piece, 8);
        }
        if constexpr (kSize % 8 >= 4)
        {
            uint32_t piece;
            std::memcpy(&piece, source + at, 4);
            std::memcpy(out + at, &piece, 4);
            at += 4;
        }
        if constexpr (kSize % 4 >= 2)
        {
            uint16_t piece;
            std::memcpy(&piece, source + at, 2);
            std::memcpy(out + at, &piece, 2);
            at += 2;
        }
        if constexpr (kSize % 2 == 1)
            out[at] = source[at];
    }
}

class StreamReadCursor
{
public:
    static constexpr uint32_t kCorruptedLogMode = 0x8011;

    StreamReadCursor();
    ~StreamReadCursor();
    StreamReadCursor(const StreamReadCursor&) = delete;
    StreamReadCursor& operator=(const StreamReadCursor&) = delete;

    // Expects a reader whose cache size is a multiple of 4.
    void Init(CacheReaderBase& reader, uint64_t start, uint64_t length);
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return static_cast<uint64_t>(m_Current - m_BlockStart) + m_BlockPosition; }
    // Checks the final position, unlocks the block and returns the position, which
    // callers compare with the expected end of the object.
    uint64_t Finish();

    // Init for the next object of the source the cursor was initialised on: the
    // range, the clipped first block and the failed state are those Init gives,
    // but the block size and length are not asked again, and the locked block
    // is kept when start lies in it. Any other reader, or a cursor that holds no
    // block, takes the full Init.
    void MoveToRange(CacheReaderBase& reader, uint64_t start, uint64_t length)
    {
        // The common case, a range wholly inside the locked bytes: its end's
        // distance from the block start, computed without a wrap, lies in
        // them (a start before the block wraps to more than they hold; a
        // cursor that holds no block has none: Finish and a failed lock leave
        // the empty block). An empty range at the block start takes the slow
        // path. Such a range lies in the source, so the checks StartRange
        // makes pass, its end needs no saturation, the block clipped to the
        // range ends at the range end, and the range itself is kept as the
        // floor and that end (see RangeStart).
        const uint64_t offset = start - m_BlockPosition;
        uint64_t endOffset;
        if (&reader != m_Reader || __builtin_add_overflow(offset, length, &endOffset) || endOffset - 1 >= m_LockedBytes)
        {
            MoveToRangeSlow(reader, start, length);
            return;
        }
        uint8_t* const at = m_BlockStart + offset;
        m_State = 0;
        m_Current = at;
        m_BlockEnd = m_BlockStart + endOffset;
        m_RangeFloor = reinterpret_cast<uintptr_t>(at);
        // The block's clipped end moved.
        CloseSpan();
    }
    // Finish for a cursor that serves the next object through MoveToRange: the
    // final position is checked and returned, the block stays locked.
    uint64_t FinishRange()
    {
        // Between the range start and the clipped end of the block the range
        // started in, the check has nothing to say (that end lies in the range
        // and the source), and a failed cursor says nothing more. Once another
        // block is locked the floor lies above every address, so that every
        // position is checked.
        const uintptr_t current = reinterpret_cast<uintptr_t>(m_Current);
        if ((current < m_RangeFloor || current > reinterpret_cast<uintptr_t>(m_BlockEnd)) && HoldsBlock())
            CheckRange(GetPosition(), 0);
        return GetPosition();
    }
    // Trades the whole state, locked block included, with another cursor.
    void Swap(StreamReadCursor& other);
    // True while a block is locked (between Init and Finish).
    bool HoldsBlock() const { return m_Reader != nullptr && m_BlockIndex != -1; }

    // Count at most one block.
    void ReadSlow(void* destination, uint64_t count);
    // Any count; whole blocks go straight from the reader into the destination.
    void ReadBlock(void* destination, uint64_t count);
    void Skip(uint64_t count);
    // To the next multiple of 4 of the position; no range check.
    void AlignTo4();
    // False (after logging) when the span violates the source or the range; does
    // nothing once the cursor has failed. The source's length is read once, at
    // Init: the source's length does not change while a cursor reads it,
    // whether for one object or, through MoveToRange, for many.
    bool CheckRange(uint64_t position, uint64_t count)
    {
        const uint64_t rangeEnd = RangeEnd();
        if (!HasFailed() && m_Reader != nullptr && position >= RangeStart() && position <= rangeEnd &&
            count <= rangeEnd - position && position <= m_FileLength && count <= m_FileLength - position)
            return true;
        return CheckRangeSlow(position, count);
    }

    template <typename T>
    void Read(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16, "plain values only");
        if (FitsInBlock(sizeof(T)))
        {
            // Copied through a local and stored as a T: a byte copy into the
            // destination could alias the cursor's own pointers for the
            // compiler, which would then reload them after every value.
            T loaded;
            LoadBytes(loaded, m_Current);
            value = loaded;
            m_Current += sizeof(T);
        }
        else
        {
            ReadSlow(&value, sizeof(T));
        }
    }

    // The fast path of Read alone: false, with nothing read, when the value
    // does not lie wholly in the locked block.
    template <typename T>
    bool TryRead(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        if (!FitsInBlock(sizeof(T)))
            return false;
        T loaded;
        LoadBytes(loaded, m_Current);
        value = loaded;
        m_Current += sizeof(T);
        return true;
    }

    // A fixed run: the position, when bound bytes from it lie wholly in the
    // locked block (checked here, once), else null with nothing moved. The
    // caller reads at most bound bytes from it without further checks, then
    // hands the position after them to CloseRun.
    uint8_t* OpenRun(uint64_t bound) const
    {
        const uintptr_t current = reinterpret_cast<uintptr_t>(m_Current);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_BlockEnd);
        return current <= end && bound <= end - current ? m_Current : nullptr;
    }
    void CloseRun(uint8_t* end) { m_Current = end; }
    // The locked block's first byte: stream positions and offsets into the
    // block agree modulo 4 (a block size is a multiple of 4), as AlignTo4 uses.
    const uint8_t* GetBlockStart() const { return m_BlockStart; }

    // Positioned reads: move to the absolute position, then read as Read does.
    template <typename T>
    void ReadAt(uint64_t position, T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16, "plain values only");
        const uint64_t blockPosition = m_BlockPosition;
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        if (position >= blockPosition && position - blockPosition <= available &&
            available - (position - blockPosition) >= sizeof(T))
        {
            uint8_t* const at = m_BlockStart + (position - blockPosition);
            T loaded;
            LoadBytes(loaded, at);
            value = loaded;
            m_Current = at + sizeof(T);
        }
        else
        {
            ReadSlowAt(position, &value, sizeof(T));
        }
    }
    // The fast path of ReadAt alone, for a value of any size: false, with
    // nothing read, when the value does not lie wholly in the locked block.
    template <typename T>
    bool TryReadAt(uint64_t position, T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        const uint64_t blockPosition = m_BlockPosition;
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        if (position < blockPosition || position - blockPosition > available ||
            available - (position - blockPosition) < sizeof(T))
            return false;
        uint8_t* const at = m_BlockStart + (position - blockPosition);
        T loaded;
        std::memcpy(&loaded, at, sizeof(T));
        value = loaded;
        m_Current = at + sizeof(T);
        return true;
    }
    // The same for count bytes into destination.
    bool TryReadBytesAt(uint64_t position, void* destination, size_t count)
    {
        const uint64_t blockPosition = m_BlockPosition;
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        if (position < blockPosition || position - blockPosition > available ||
            available - (position - blockPosition) < count)
            return false;
        m_Current = m_BlockStart + (position - blockPosition);
        std::memcpy(destination, m_Current, count);
        m_Current += count;
        return true;
    }
    // A checked span: one position of the locked block, checked once, from
    // which a reader reads several values at known distances with one
    // compare each (TryReadInSpan) instead of a positioned read's three. The
    // span reaches from the position to the locked block's end as clipped to
    // the range, so a value read in it is one ReadAt would read in the block.
    // Every change of the locked block or of its clipped end (Init,
    // MoveToRange, SetPosition or a read that locks another block, Finish,
    // Swap) and every failure closes the span: it never outlives the block
    // it was checked against, and a failed cursor reads only through the
    // checked paths. False, with the span closed, when the position is not in
    // the locked block or the cursor has failed.
    bool OpenSpan(uint64_t position)
    {
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        // A position before the block wraps to more than the block holds.
        const uint64_t inBlock = position - m_BlockPosition;
        if (HasFailed() || inBlock > available)
        {
            m_SpanBytes = 0;
            return false;
        }
        m_SpanStart = m_BlockStart + inBlock;
        m_SpanBytes = available - inBlock;
        return true;
    }
    void CloseSpan() { m_SpanBytes = 0; }
    // The value offset bytes past the span's position, as ReadAt reads it:
    // false, with nothing read, when it does not lie wholly in the open span
    // (or no span is open). offset: a distance inside one object, far below
    // 2^63, so that offset + sizeof(T) cannot wrap.
    template <typename T>
    bool TryReadInSpan(uint64_t offset, T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        if (offset + sizeof(T) > m_SpanBytes)
            return false;
        uint8_t* const at = m_SpanStart + offset;
        T loaded;
        LoadBytes(loaded, at);
        value = loaded;
        m_Current = at + sizeof(T);
        return true;
    }
    // The address offset bytes past the span's position when bound bytes
    // (at least one) from there lie wholly in the open span; null otherwise.
    // The caller reads them without further checks (see OpenRun).
    uint8_t* SpanAt(uint64_t offset, uint64_t bound) const
    {
        return bound != 0 && offset + bound <= m_SpanBytes ? m_SpanStart + offset : nullptr;
    }
    // The address of position in the locked block when bound bytes (at least
    // one) from there lie wholly in it as clipped to the range, where ReadAt's
    // fast path reads them; null otherwise.
    uint8_t* BlockAt(uint64_t position, uint64_t bound) const
    {
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        const uint64_t inBlock = position - m_BlockPosition;
        return bound != 0 && position >= m_BlockPosition && inBlock <= available && available - inBlock >= bound
                   ? m_BlockStart + inBlock
                   : nullptr;
    }
    // Whether a span is open (for tests of what closes it).
    bool HasOpenSpan() const { return m_SpanBytes != 0; }

    uint8_t ReadUInt8At(uint64_t position)
    {
        uint8_t value;
        ReadAt(position, value);
        return value;
    }
    uint16_t ReadUInt16At(uint64_t position)
    {
        uint16_t value;
        ReadAt(position, value);
        return value;
    }
    uint32_t ReadUInt32At(uint64_t position)
    {
        uint32_t value;
        ReadAt(position, value);
        return value;
    }
    uint64_t ReadUInt64At(uint64_t position)
    {
        uint64_t value;
        ReadAt(position, value);
        return value;
    }

    bool HasFailed() const { return (m_State & kFailed) != 0; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    uint64_t GetRangeStart() const { return RangeStart(); }
    uint64_t GetRangeEnd() const { return RangeEnd(); }
    int32_t GetBlockIndex() const { return m_BlockIndex; }

private:
    // Whether count bytes from the position lie in the locked block (never when
    // the position has moved past the block's end). Compared as addresses: the
    // end of the value is then the next position, computed once.
    bool FitsInBlock(size_t count) const
    {
        return reinterpret_cast<uintptr_t>(m_Current) + count <= reinterpret_cast<uintptr_t>(m_BlockEnd);
    }
    uint64_t BlockPosition() const { return m_BlockPosition; }
    void SetBlockIndex(int32_t block)
    {
        m_BlockIndex = block;
        m_BlockPosition = static_cast<uint64_t>(block) * m_BlockSize;
    }
    void LockBlock(int32_t block);
    // The range: kept in m_RangeStart and m_RangeEnd (kRangeKept), or, for a
    // range MoveToRange set inside the locked block, the positions of its
    // floor and of the clipped block end, which stay until the block is
    // unlocked (LockBlock and Finish keep the range first).
    uint64_t RangeStart() const
    {
        return (m_State & kRangeKept) != 0
                   ? m_RangeStart
                   : m_BlockPosition + static_cast<uint64_t>(m_RangeFloor - reinterpret_cast<uintptr_t>(m_BlockStart));
    }
    uint64_t RangeEnd() const
    {
        return (m_State & kRangeKept) != 0 ? m_RangeEnd
                                           : m_BlockPosition + static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
    }
    void KeepRange()
    {
        m_RangeStart = RangeStart();
        m_RangeEnd = RangeEnd();
        m_State |= kRangeKept;
    }
    // Above every address a block's bytes can have.
    static constexpr uintptr_t kNoFloor = UINTPTR_MAX;
    void MoveToRangeSlow(CacheReaderBase& reader, uint64_t start, uint64_t length);
    // Init after the reader was asked for its block size and length.
    void StartRange(uint64_t start, uint64_t length);
    void ReadSlowAt(uint64_t position, void* destination, uint64_t count);
    bool CheckRangeSlow(uint64_t position, uint64_t count);
    void ReportCorrupted();
    void ReportReadFailure();
    // Marks the cursor failed: keeps the range, hides the locked bytes from the
    // fast paths (m_BlockEnd to the block start) and closes the span.
    void MarkFailed();
    // For a failed cursor: moves the position over count bytes from position
    // as a read of them did before the failure (past them when they lay in
    // the block as it was then clipped, to position when only it lay there,
    // else nowhere); fresh: whether the read that failed the cursor is the
    // one being moved over (then the fast path never had it).
    void MoveOverFailedRead(uint64_t position, uint64_t count, bool fresh);

    uint8_t* m_Current;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Reader;
    int32_t m_BlockIndex;
    uint64_t m_BlockSize;
    uint64_t m_FileLength;
    // The range's positions while kRangeKept is set (see RangeStart).
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    // The range start's address in the block the range started in: from there
    // to that block's end as clipped to the range (m_BlockEnd) lie the
    // positions FinishRange passes without a check. kNoFloor once another
    // block is locked, so that every position is checked then.
    uintptr_t m_RangeFloor;
    // kFailed: see HasFailed; kRangeKept: see RangeStart.
    static constexpr uint8_t kFailed = 1;
    static constexpr uint8_t kRangeKept = 2;
    uint8_t m_State;
    // Block index × block size, kept with the index.
    uint64_t m_BlockPosition;
    // The bytes of the locked block as the reader gave them (within the
    // source's length); m_BlockEnd may be clipped to the range below their end.
    uint64_t m_LockedBytes;
    // The open span (see OpenSpan): its position's address in the locked
    // block and the bytes from there to m_BlockEnd; 0 bytes when closed.
    uint8_t* m_SpanStart;
    uint64_t m_SpanBytes;
    // While failed: where m_BlockEnd was when the cursor failed.
    uint8_t* m_FailedBlockEnd;
};
