#pragma once
// ThreadedStreamBuffer: a stream of variable-size records from one producer
// thread to one consumer thread, without locks.
//
// Modes: 0 = ring buffer between two threads (each side sleeps on its own
// semaphore when the other side is behind); 1 = read-only view over a block
// the buffer does not own; 2 = growable recording buffer for one thread;
// 4 = ring whose out-of-space case belongs to a subclass (HandleOutOfSpace).
//
// Records: every record takes a multiple of 4 bytes and starts at a multiple
// of 4, or of its alignment when larger. A record never straddles the end of
// a ring: one that does not fit before the end starts the next lap at offset
// 0, and the reader, reading the same sizes, follows. The reader must read
// exactly the sizes and alignments the writer wrote. Writes become visible
// with SubmitWrites; space becomes reusable with ReleaseReads. Blocks larger
// than the ring travel with WriteLargeData / ReadLargeData in chunks.
//
// Threading: the writer owns the writer cursor and the published write
// position, the reader the reader cursor and the published read position;
// each reads only the other side's published position. Publication: data, a
// full barrier, the position, a full barrier, then a wake-up of the other side
// when it announced a sleep.
//
// Ownership: everything the buffer creates (its storage and, in the ring modes,
// its two semaphores) is taken under the buffer's memory label and released by
// Destroy, whatever the mode. A read-only view never frees its block.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/memory/MemoryLabels.h"

class EngineSemaphore;

enum ThreadedStreamMode : int32_t
{
    kStreamThreadedRing = 0,
    kStreamReadOnlyView = 1,
    kStreamGrowable = 2,
    kStreamCustomRing = 4,
};

class ThreadedStreamBuffer : public NonCopyable
{
public:
    // Mode 1 with no storage.
    ThreadedStreamBuffer();
    ThreadedStreamBuffer(int32_t mode, uint32_t size, MemoryLabel label);
    virtual ~ThreadedStreamBuffer();

    // Releases what the buffer held, then sets up the mode with size bytes of
    // storage (none for size 0). False, with the buffer left empty, when the
    // mode is unknown or memory ran out.
    bool Create(int32_t mode, uint32_t size, MemoryLabel label);
    // A view over size bytes recorded earlier, all of them readable.
    void CreateReadOnly(const void* block, uint32_t size);
    // Releases what the buffer created and returns it to the constructed state.
    void Destroy();

    virtual void ResetToDefaults();
    // Mode 4: make room for the record [start, end) of the writer; the write
    // goes ahead only when end then lies within the write limit. The base
    // class makes no room.
    virtual void HandleOutOfSpace(uint32_t& start, uint32_t& end);

    // Re-recording from the start: positions and bases 0, the whole buffer
    // writable again.
    void ResetWriter();
    // Mode 2: bytes recorded; other modes: the inline capacity (0).
    uint32_t GetRecordedSize() const;
    const void* GetReadBuffer() const { return m_Reader.buffer; }
    void* GetBuffer() const { return m_Buffer; }
    // Always 0: every data block travels through WriteLargeData.
    uint32_t GetMaxInlineDataSize() const { return m_InlineCapacity / 2; }
    int32_t GetMode() const { return m_Mode; }
    uint32_t GetBufferSize() const { return m_Writer.size; }
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetReadPosition() const { return m_Reader.position; }

    void SubmitWrites();
    void ReleaseReads();
    void WakeReader();
    void WakeWriter();

    // Called when the record [start, end) passes the write limit: grows,
    // wraps or waits for the reader. False (logged) when the record can never
    // be written: a read-only view, a record larger than the ring, or out of
    // memory.
    bool WriteOverflow(uint32_t& start, uint32_t& end);
    // Called when the record [start, end) passes the read limit: wraps and
    // waits for the writer. False (logged) when the data can never arrive: a
    // read past what a single-thread buffer holds, or a record larger than the
    // ring.
    bool ReadUnderflow(uint32_t& start, uint32_t& end);

    // In a two-thread ring a chunk is cut where it would not fit together
    // with its padding and marker (the reader cuts it the same way); a ring
    // too small for the alignment is refused, logged, before anything is
    // written or read.
    void WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // A null destination consumes the data and drops it.
    void ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Reserves a record and returns where to store it; null when
    // WriteOverflow failed.
    void* GetWriteData(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = AlignPosition(m_Writer.position, alignment);
        uint32_t end = start + RoundToRecordSize(size);
        if (end > m_Writer.limit && !WriteOverflow(start, end))
            return nullptr;
        m_Writer.position = end;
        return m_Writer.buffer + start;
    }
    // The next record; null when ReadUnderflow failed.
    const void* GetReadData(uint32_t size, uint32_t alignment = 4)
    {
        uint32_t start = AlignPosition(m_Reader.position, alignment);
        uint32_t end = start + RoundToRecordSize(size);
        if (end > m_Reader.limit && !ReadUnderflow(start, end))
            return nullptr;
        m_Reader.position = end;
        return m_Reader.buffer + start;
    }
    template <typename T>
    void WriteValueType(const T& value)
    {
        if (void* target = GetWriteData(sizeof(T), alignof(T)))
            __builtin_memcpy(target, &value, sizeof(T));
    }
    // A value-initialised T when the record cannot be read.
    template <typename T>
    T ReadValueType()
    {
        T value{};
        if (const void* source = GetReadData(sizeof(T), alignof(T)))
            __builtin_memcpy(&value, source, sizeof(T));
        return value;
    }

    // Seconds each side spent asleep, accumulated; the writer side reads the
    // reader's for frame statistics.
    double GetReaderWaitTime() const { return m_ReaderWaitTime.load(std::memory_order_relaxed); }
    double GetWriterWaitTime() const { return m_WriterWaitTime.load(std::memory_order_relaxed); }
    void ResetReaderWaitTime() { m_ReaderWaitTime.store(0.0, std::memory_order_relaxed); }
    void ResetWriterWaitTime() { m_WriterWaitTime.store(0.0, std::memory_order_relaxed); }

private:
    friend struct StreamBufferTestAccess;

    struct Cursor
    {
        uint32_t position;
        uint32_t limit;
        uint32_t base; // bytes of all completed laps
        uint32_t size;
        char* buffer;
    };

    static uint32_t AlignPosition(uint32_t position, uint32_t alignment)
    {
        return alignment > 4 ? (position + alignment - 1) & ~(alignment - 1) : position;
    }
    static uint32_t RoundToRecordSize(uint32_t size) { return (size + 3) & ~3u; }

    bool CanCarryLargeData(const char* function, uint32_t alignment) const;
    uint32_t LargeDataChunkLength(const char* function, uint32_t position, uint32_t wanted, uint32_t alignment) const;
    bool HasSemaphores() const { return m_WriterSemaphore != nullptr && m_ReaderSemaphore != nullptr; }
    bool GrowForWrite(uint32_t start, uint32_t end);
    bool WriteFits(uint32_t publishedRead, uint32_t end);
    bool ReadFits(uint32_t publishedWrite, uint32_t end);
    void SleepWriter(uint32_t lastSeenRead);
    void SleepReader(uint32_t lastSeenWrite);

    int32_t m_Mode;
    char* m_Buffer; // owned storage
    uint32_t m_InlineCapacity;
    std::atomic<uint64_t> m_ViewLock;
    uint32_t m_GrowMinimum;
    uint32_t m_SpinCount;
    EngineSemaphore* m_WriterSemaphore;
    EngineSemaphore* m_ReaderSemaphore;
    std::atomic<int32_t> m_WriterSleeping;
    std::atomic<int32_t> m_ReaderSleeping;
    std::atomic<double> m_ReaderWaitTime;
    std::atomic<double> m_WriterWaitTime;
    MemoryLabel m_Label;

    alignas(64) std::atomic<uint32_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint32_t> m_PublishedWritePosition;
    alignas(64) Cursor m_Reader;
    alignas(64) Cursor m_Writer;
};
