#include "Runtime/core/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr uint32_t kDefaultGrowMinimum = 8192;
constexpr uint32_t kDefaultSpinCount = 10000;
constexpr uint32_t kLargeDataMarker = 1234;

bool IsRingMode(int32_t mode)
{
    return mode == kStreamThreadedRing || mode == kStreamCustomRing;
}

// The bytes of [0, size) one side may use, given how far the other side has
// got: distance is the other side's published position minus the start of
// this side's lap (plus a lap for the writer), as a signed difference so that
// the 32-bit counters may wrap.
uint32_t UsableBytes(uint32_t distance, uint32_t size)
{
    const int32_t signedDistance = static_cast<int32_t>(distance);
    if (signedDistance <= 0)
        return 0;
    return std::min(static_cast<uint32_t>(signedDistance), size);
}

void AddSleepTime(std::atomic<double>& total, uint64_t startTicks)
{
    const double slept = static_cast<float>(static_cast<double>(TicksToNanoseconds(GetTicks() - startTicks)) * 1e-9);
    total.store(total.load(std::memory_order_relaxed) + slept, std::memory_order_relaxed);
}
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer()
    : m_Mode(kStreamReadOnlyView)
    , m_Buffer(nullptr)
    , m_InlineCapacity(0)
    , m_ViewLock(0)
    , m_GrowMinimum(kDefaultGrowMinimum)
    , m_SpinCount(kDefaultSpinCount)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
    , m_WriterSleeping(0)
    , m_ReaderSleeping(0)
    , m_ReaderWaitTime(0.0)
    , m_WriterWaitTime(0.0)
    , m_Label(kMemUtility)
    , m_PublishedReadPosition(0)
    , m_PublishedWritePosition(0)
    , m_Reader{0, 0, 0, 0, nullptr}
    , m_Writer{0, 0, 0, 0, nullptr}
{
}

ThreadedStreamBuffer::ThreadedStreamBuffer(int32_t mode, uint32_t size, MemoryLabel label)
    : ThreadedStreamBuffer()
{
    Create(mode, size, label);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

bool ThreadedStreamBuffer::Create(int32_t mode, uint32_t size, MemoryLabel label)
{
    Destroy();
    if (mode != kStreamThreadedRing && mode != kStreamReadOnlyView && mode != kStreamGrowable &&
        mode != kStreamCustomRing)
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::Create(): unknown mode %d", mode);
        return false;
    }
    m_Mode = mode;
    m_Label = label;
    if (size != 0)
    {
        m_Buffer = static_cast<char*>(AllocateLabeled(size, 64, label, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Buffer == nullptr)
        {
            ResetToDefaults();
            return false;
        }
    }
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    m_Reader = Cursor{0, 0, 0, size, m_Buffer};
    m_Writer = Cursor{0, size, 0, size, m_Buffer};
    if (IsRingMode(mode))
    {
        m_WriterSemaphore = VELTO_NEW(EngineSemaphore, label);
        m_ReaderSemaphore = VELTO_NEW(EngineSemaphore, label);
        if (!HasSemaphores())
        {
            Destroy();
            return false;
        }
    }
    return true;
}

void ThreadedStreamBuffer::CreateReadOnly(const void* block, uint32_t size)
{
    Destroy();
    m_Mode = kStreamReadOnlyView;
    // The view only reads the block; the cursor type is shared with the writer.
    char* data = const_cast<char*>(static_cast<const char*>(block));
    m_Reader = Cursor{0, size, 0, size, data};
    m_Writer = Cursor{0, 0, 0, 0, nullptr};
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(size, std::memory_order_relaxed);
}

void ThreadedStreamBuffer::Destroy()
{
    // The storage is always the buffer's own (a view's block never is), and
    // the semaphores exist in both ring modes.
    if (m_Buffer != nullptr)
        FreeLabeled(m_Buffer, m_Label);
    VELTO_DELETE(m_WriterSemaphore, m_Label);
    VELTO_DELETE(m_ReaderSemaphore, m_Label);
    m_Buffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    ThreadedStreamBuffer::ResetToDefaults();
}

void ThreadedStreamBuffer::ResetToDefaults()
{
    m_Mode = kStreamReadOnlyView;
    m_Buffer = nullptr;
    m_InlineCapacity = 0;
    m_ViewLock.store(0, std::memory_order_relaxed);
    m_GrowMinimum = kDefaultGrowMinimum;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterSleeping.store(0, std::memory_order_relaxed);
    m_ReaderSleeping.store(0, std::memory_order_relaxed);
    m_ReaderWaitTime.store(0.0, std::memory_order_relaxed);
    m_WriterWaitTime.store(0.0, std::memory_order_relaxed);
    m_Label = kMemUtility;
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    m_Reader = Cursor{0, 0, 0, 0, nullptr};
    m_Writer = Cursor{0, 0, 0, 0, nullptr};
}

void ThreadedStreamBuffer::HandleOutOfSpace(uint32_t& /*start*/, uint32_t& /*end*/) {}

void ThreadedStreamBuffer::ResetWriter()
{
    m_Reader.position = 0;
    m_Reader.base = 0;
    m_Writer.position = 0;
    m_Writer.base = 0;
    m_Writer.limit = m_Writer.size;
}

uint32_t ThreadedStreamBuffer::GetRecordedSize() const
{
    return m_Mode == kStreamGrowable ? m_Writer.position : m_InlineCapacity;
}

// The published positions and the sleeping flags are only touched with
// sequentially consistent operations, which are full barriers: the data is
// published before the position, and the position before the other side's
// flag is read, so that a side that announced a sleep is always seen.
void ThreadedStreamBuffer::SubmitWrites()
{
    m_PublishedWritePosition.store(m_Writer.base + m_Writer.position, std::memory_order_seq_cst);
    WakeReader();
}

void ThreadedStreamBuffer::ReleaseReads()
{
    m_PublishedReadPosition.store(m_Reader.base + m_Reader.position, std::memory_order_seq_cst);
    WakeWriter();
}

void ThreadedStreamBuffer::WakeReader()
{
    int32_t sleeping = 1;
    if (m_ReaderSleeping.load(std::memory_order_seq_cst) == 1 &&
        m_ReaderSleeping.compare_exchange_strong(sleeping, 0, std::memory_order_seq_cst))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter()
{
    int32_t sleeping = 1;
    if (m_WriterSleeping.load(std::memory_order_seq_cst) == 1 &&
        m_WriterSleeping.compare_exchange_strong(sleeping, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->Signal();
}

bool ThreadedStreamBuffer::GrowForWrite(uint32_t start, uint32_t end)
{
    uint32_t grow = std::max(end - start, m_GrowMinimum);
    // Alignment padding can put the record's start past the old end; the new
    // size must still reach the record's end.
    if (m_Writer.size + grow < end)
        grow = end - m_Writer.size;
    const uint32_t newSize = m_Writer.size + grow;
    if (newSize < m_Writer.size)
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::WriteOverflow(): cannot grow %u bytes by %u", m_Writer.size, grow);
        return false;
    }
    void* grown = ReallocateLabeled(m_Buffer, newSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Buffer = static_cast<char*>(grown);
    m_Writer.buffer = m_Buffer;
    m_Reader.buffer = m_Buffer;
    m_Writer.size = newSize;
    m_Reader.size = newSize;
    m_Writer.limit = newSize;
    return true;
}

bool ThreadedStreamBuffer::WriteFits(uint32_t publishedRead, uint32_t end)
{
    m_Writer.limit = UsableBytes(publishedRead + m_Writer.size - m_Writer.base, m_Writer.size);
    return end <= m_Writer.limit;
}

bool ThreadedStreamBuffer::ReadFits(uint32_t publishedWrite, uint32_t end)
{
    uint32_t available = UsableBytes(publishedWrite - m_Reader.base, m_Reader.size);
    if (m_Mode == kStreamCustomRing)
    {
        uint64_t unlocked = 0;
        while (!m_ViewLock.compare_exchange_weak(unlocked, 1, std::memory_order_acquire))
        {
            unlocked = 0;
            SpinWaitPause();
        }
        if (m_Reader.buffer != m_Writer.buffer)
            available = m_Reader.size;
        m_ViewLock.store(0, std::memory_order_release);
    }
    m_Reader.limit = available;
    return end <= m_Reader.limit;
}

void ThreadedStreamBuffer::SleepWriter(uint32_t lastSeenRead)
{
    m_WriterSleeping.fetch_add(1, std::memory_order_seq_cst);
    // Space freed since the last look: the coming wait must return at once.
    if (m_PublishedReadPosition.load(std::memory_order_seq_cst) != lastSeenRead)
        WakeWriter();
    // A reader asleep must see what is already published before we sleep too.
    WakeReader();
    const uint64_t start = GetTicks();
    m_WriterSemaphore->Wait();
    AddSleepTime(m_WriterWaitTime, start);
}

void ThreadedStreamBuffer::SleepReader(uint32_t lastSeenWrite)
{
    m_ReaderSleeping.fetch_add(1, std::memory_order_seq_cst);
    if (m_PublishedWritePosition.load(std::memory_order_seq_cst) != lastSeenWrite)
        WakeReader();
    WakeWriter();
    const uint64_t start = GetTicks();
    m_ReaderSemaphore->Wait();
    AddSleepTime(m_ReaderWaitTime, start);
}

bool ThreadedStreamBuffer::WriteOverflow(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kStreamGrowable)
        return GrowForWrite(start, end);
    if (m_Mode == kStreamCustomRing)
    {
        HandleOutOfSpace(start, end);
        if (end <= m_Writer.limit)
            return true;
        VELTO_LOG_ERROR("ThreadedStreamBuffer::WriteOverflow(): no room was made for a %u-byte record", end - start);
        return false;
    }
    if (m_Mode != kStreamThreadedRing)
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::WriteOverflow(): a read-only stream takes no writes");
        return false;
    }

    const uint32_t size = m_Writer.size;
    if (end - start > size)
    {
        // It would wait forever for room the ring does not have.
        VELTO_LOG_ERROR("ThreadedStreamBuffer::WriteOverflow(): a %u-byte record does not fit a %u-byte ring",
                        end - start, size);
        return false;
    }
    if (end > size)
    {
        end -= start;
        start = 0;
        m_Writer.position = 0;
        m_Writer.base += size;
    }
    uint32_t seen = m_PublishedReadPosition.load(std::memory_order_seq_cst);
    uint32_t spins = m_SpinCount;
    while (!WriteFits(seen, end))
    {
        if (spins != 0)
            --spins;
        else
            SleepWriter(seen);
        seen = m_PublishedReadPosition.load(std::memory_order_seq_cst);
    }
    return true;
}

bool ThreadedStreamBuffer::ReadUnderflow(uint32_t& start, uint32_t& end)
{
    const uint32_t size = m_Reader.size;
    if (end - start > size && IsRingMode(m_Mode))
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::ReadUnderflow(): a %u-byte record does not fit a %u-byte ring",
                        end - start, size);
        return false;
    }
    if (end > size)
    {
        end -= start;
        start = 0;
        m_Reader.position = 0;
        m_Reader.base += size;
    }
    uint32_t seen = m_PublishedWritePosition.load(std::memory_order_seq_cst);
    if (ReadFits(seen, end))
        return true;
    if (!HasSemaphores())
    {
        // One thread owns both sides here: no writer will ever add the data.
        VELTO_LOG_ERROR("ThreadedStreamBuffer::ReadUnderflow(): read of %u bytes past the %u readable bytes",
                        end - start, m_Reader.limit);
        return false;
    }
    uint32_t spins = m_SpinCount;
    while (!ReadFits(seen, end))
    {
        if (spins != 0)
            --spins;
        else
            SleepReader(seen);
        seen = m_PublishedWritePosition.load(std::memory_order_seq_cst);
    }
    return true;
}

bool ThreadedStreamBuffer::CanCarryLargeData(const char* function, uint32_t alignment) const
{
    if (m_Mode != kStreamThreadedRing)
        return true;
    // Below this size some ring position leaves room for no chunk at all.
    const uint64_t roundTo = std::max<uint32_t>(4, alignment);
    if (m_Writer.size >= 3 * roundTo + sizeof(uint32_t))
        return true;
    VELTO_LOG_ERROR("ThreadedStreamBuffer::%s(): a %u-byte ring cannot carry data aligned to %u bytes", function,
                    m_Writer.size, alignment);
    return false;
}

// In a two-thread ring the reader releases a chunk only once it has read the
// marker behind it, and the writer publishes the chunk only with that marker.
// So the padding before the chunk, the chunk and its marker must fit in one
// ring's worth of bytes counted from the last published position; otherwise
// the writer would wait for room that only the unpublished chunk could free.
// Both sides cut a chunk that does not fit to the largest one that does,
// from the same position, so they agree on every chunk.
uint32_t ThreadedStreamBuffer::LargeDataChunkLength(const char* function, uint32_t position, uint32_t wanted,
                                                    uint32_t alignment) const
{
    if (m_Mode != kStreamThreadedRing)
        return wanted;
    const uint32_t ring = m_Writer.size != 0 ? m_Writer.size : m_Reader.size;
    const uint32_t roundTo = std::max<uint32_t>(4, alignment);
    const uint64_t marker = sizeof(uint32_t);
    const uint64_t start = AlignPosition(position, alignment);
    const uint64_t rounded = (static_cast<uint64_t>(wanted) + roundTo - 1) / roundTo * roundTo;
    // The marker may start the next lap when what the reader has released
    // already covers it.
    const uint64_t markerRoom = position >= marker ? 0 : marker;
    const bool fitsInLap = start + rounded <= ring && start + rounded + markerRoom <= ring;
    const bool fitsNextLap = start + rounded > ring && rounded + marker <= position;
    if (fitsInLap || fitsNextLap)
        return wanted;

    const uint64_t inLap = start + markerRoom <= ring ? (ring - start - markerRoom) / roundTo * roundTo : 0;
    if (inLap != 0)
        return static_cast<uint32_t>(inLap);
    // Nothing fits before the end: the chunk starts the next lap, in the space
    // already released before this position.
    const uint64_t nextLap = position >= marker ? (position - marker) / roundTo * roundTo : 0;
    if (nextLap == 0) // CanCarryLargeData rules this out; kept against a hang
        VELTO_LOG_ERROR("ThreadedStreamBuffer::%s(): no room for a chunk in a %u-byte ring", function, ring);
    return static_cast<uint32_t>(nextLap);
}

void ThreadedStreamBuffer::WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::WriteLargeData(): chunk size 0");
        return;
    }
    if (!CanCarryLargeData("WriteLargeData", alignment))
        return;
    void* sizeRecord = GetWriteData(sizeof(uint32_t));
    if (sizeRecord == nullptr)
        return;
    std::memcpy(sizeRecord, &size, sizeof(size));
    // Published before the first chunk, so that every chunk starts with all
    // that precedes it visible to the reader.
    SubmitWrites();
    const uint32_t roundTo = std::max<uint32_t>(4, alignment);
    const char* source = static_cast<const char*>(data);
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t length =
            LargeDataChunkLength("WriteLargeData", m_Writer.position, std::min(chunkSize, size - done), alignment);
        if (length == 0)
            return;
        uint32_t start = AlignPosition(m_Writer.position, alignment);
        uint32_t end = start + (length + roundTo - 1) / roundTo * roundTo;
        if (end > m_Writer.limit && !WriteOverflow(start, end))
            return;
        m_Writer.position = end;
        std::memcpy(m_Writer.buffer + start, source + done, length);
        WriteValueType<uint32_t>(kLargeDataMarker);
        // Each chunk is published at once, so the reader drains the ring while
        // the writer goes on.
        SubmitWrites();
        done += length;
    }
    SubmitWrites();
}

void ThreadedStreamBuffer::ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        VELTO_LOG_ERROR("ThreadedStreamBuffer::ReadLargeData(): chunk size 0");
        return;
    }
    if (!CanCarryLargeData("ReadLargeData", alignment))
        return;
    // The size record is skipped: the caller passes the size. Its space is
    // released at once, as the writer published it on its own.
    if (GetReadData(sizeof(uint32_t)) == nullptr)
        return;
    ReleaseReads();
    const uint32_t roundTo = std::max<uint32_t>(4, alignment);
    char* target = static_cast<char*>(destination);
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t length =
            LargeDataChunkLength("ReadLargeData", m_Reader.position, std::min(chunkSize, size - done), alignment);
        if (length == 0)
            return;
        uint32_t start = AlignPosition(m_Reader.position, alignment);
        uint32_t end = start + (length + roundTo - 1) / roundTo * roundTo;
        if (end > m_Reader.limit && !ReadUnderflow(start, end))
            return;
        m_Reader.position = end;
        if (target != nullptr)
            std::memcpy(target + done, m_Reader.buffer + start, length);
        GetReadData(sizeof(uint32_t));
        ReleaseReads();
        done += length;
    }
}
