#pragma once
// StreamReadCursor: walks a CacheReaderBase one locked block at a time for the
// binary read back ends. A typed read is a bounds comparison and a copy inside
// the locked block; a value that crosses a block boundary goes through ReadSlow.
//
// The cursor polices the byte range its caller gave it: a read outside
// [range start, range end) or past the end of the source logs (once per cursor,
// mode 0x8011) "The file '<path>' is corrupted! Remove it and launch velto
// again!\n[Position out of bounds!]" and marks the cursor failed; from then on
// every slow or bulk read yields zeros and SetPosition no longer moves, so a
// damaged file reads as default-looking data instead of crashing. A read the
// source cannot serve (a block shorter than its share of the source, a failed
// bulk read) logs "...\n[Read failed!]" once and marks the cursor failed the
// same way, so the object's read reports the failure. Reads inside
// an already locked block take the fast path without a range test; the locked
// block is clipped to the range end at Init so the first block cannot leak
// bytes past the range.
//
// Exactly one block is locked between Init and Finish. Not synchronised; a
// cursor belongs to one object read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CacheReaderBase;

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
    uint64_t GetPosition() const;
    // Checks the final position, unlocks the block and returns the position, which
    // callers compare with the expected end of the object.
    uint64_t Finish();

    // Count at most one block.
    void ReadSlow(void* destination, uint64_t count);
    // Any count; whole blocks go straight from the reader into the destination.
    void ReadBlock(void* destination, uint64_t count);
    void Skip(uint64_t count);
    // To the next multiple of 4 of the position; no range check.
    void AlignTo4();
    // False (after logging) when the span violates the source or the range; does
    // nothing once the cursor has failed. The source's length is read once, at
    // Init: a cursor serves one object read, during which the source does not
    // change.
    bool CheckRange(uint64_t position, uint64_t count)
    {
        if (!m_Failed && m_Reader != nullptr && position >= m_RangeStart && position <= m_RangeEnd &&
            count <= m_RangeEnd - position && position <= m_FileLength && count <= m_FileLength - position)
            return true;
        return CheckRangeSlow(position, count);
    }

    template <typename T>
    void Read(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16, "plain values only");
        if (m_BlockEnd - m_Current >= static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            ReadSlow(&value, sizeof(T));
        }
    }

    // Positioned reads: move to the absolute position, then read as Read does.
    template <typename T>
    void ReadAt(uint64_t position, T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16, "plain values only");
        const uint64_t blockPosition = BlockPosition();
        const uint64_t available = static_cast<uint64_t>(m_BlockEnd - m_BlockStart);
        if (position >= blockPosition && position - blockPosition <= available &&
            available - (position - blockPosition) >= sizeof(T))
        {
            m_Current = m_BlockStart + (position - blockPosition);
            std::memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            ReadSlowAt(position, &value, sizeof(T));
        }
    }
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

    bool HasFailed() const { return m_Failed; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    int32_t GetBlockIndex() const { return m_BlockIndex; }

private:
    uint64_t BlockPosition() const { return static_cast<uint64_t>(m_BlockIndex) * m_BlockSize; }
    void LockBlock(int32_t block);
    void ReadSlowAt(uint64_t position, void* destination, uint64_t count);
    bool CheckRangeSlow(uint64_t position, uint64_t count);
    void ReportCorrupted();
    void ReportReadFailure();

    uint8_t* m_Current;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Reader;
    int32_t m_BlockIndex;
    uint64_t m_BlockSize;
    uint64_t m_FileLength;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    bool m_Failed;
};
