/*
 * Streams bytes from a writer to a reader through blocks that are recycled. A block goes from the
 * free list or the allocator to m_WriteBlock, then to m_Filled, and ReleaseBefore returns it to
 * m_FreeBlocks. m_QueueLock guards the filled queue with m_ReadBase and m_Available, m_PoolLock
 * guards the free list and the block counts, and the two are not held together. The semaphores
 * only wake a waiter; AcquireBlock and Read look at the real state again after each wake.
 */
#include "Runtime/files/vfs/RingBufferMemoryFileData.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

namespace
{
uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}

// Takes every pending signal so that later waits start from an empty count.
void Drain(std::counting_semaphore<>& semaphore)
{
    while (semaphore.try_acquire())
    {
    }
}
} // namespace

RingBufferMemoryFileData::RingBufferMemoryFileData(MemoryLabel label)
    : MemoryFileData(label)
    , m_BlocksAllocated(0)
    , m_MaxBlocks(4)
    , m_WriteUsed(0)
    , m_WriteBlock(nullptr)
    , m_ReadBase(0)
    , m_Available(0)
    , m_Filled(label)
    , m_FreeBlocks(label)
    , m_Unlimited(true)
    , m_WriteFinished(false)
    , m_PoolDestroyed(false)
    , m_PoolNoWait(false)
    , m_DataDestroyed(false)
    , m_DataNoWait(false)
{
    m_Filled.Reserve(4);
    m_FreeBlocks.Reserve(4);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    // The destroyed flags keep a later SetWaitMode(true) from turning waiting back on. They and
    // the no-wait flags are set before the signals, so a woken thread finds them.
    m_PoolDestroyed = true;
    m_PoolNoWait = true;
    m_DataDestroyed = true;
    m_DataNoWait = true;
    m_BlockFreed.release();
    m_DataReady.release();
    // A block is in just one of these three places at a time, so each is freed once.
    if (m_WriteBlock != nullptr)
        FreeLabeled(m_WriteBlock, GetLabel());
    for (uint8_t* block : m_Filled)
        FreeLabeled(block, GetLabel());
    for (uint8_t* block : m_FreeBlocks)
        FreeLabeled(block, GetLabel());
}

bool RingBufferMemoryFileData::LockData(void** data)
{
    *data = nullptr;
    return false;
}

void RingBufferMemoryFileData::UnlockData(void*) {}

// Does nothing: the length follows only from what was written.
void RingBufferMemoryFileData::SetLength(uint64_t) {}

MemoryFileData* RingBufferMemoryFileData::Clone()
{
    return nullptr;
}

uint64_t RingBufferMemoryFileData::Size()
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // Bytes in the block being written are left out. After writing 40000 bytes this gives 32768,
    // and 40000 once FinishWriting has queued the rest.
    return m_ReadBase + m_Available;
}

void RingBufferMemoryFileData::SetUnlimited(bool unlimited)
{
    m_Unlimited = unlimited;
}

void RingBufferMemoryFileData::SetMaxBlocks(uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    if (count > m_MaxBlocks)
        m_MaxBlocks = count;
}

uint64_t RingBufferMemoryFileData::GetMaxBlocks()
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    return m_MaxBlocks;
}

uint64_t RingBufferMemoryFileData::GetBlocksAllocated()
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    return m_BlocksAllocated;
}

void RingBufferMemoryFileData::SetWaitMode(bool wait)
{
    if (!wait)
    {
        // The flags must be set before the signals; a waiter woken earlier would find nothing
        // changed and wait again.
        m_PoolNoWait = true;
        m_DataNoWait = true;
        m_BlockFreed.release();
        m_DataReady.release();
        return;
    }
    Drain(m_BlockFreed);
    Drain(m_DataReady);
    if (!m_PoolDestroyed)
        m_PoolNoWait = false;
    if (!m_DataDestroyed)
        m_DataNoWait = false;
}

void RingBufferMemoryFileData::ReleaseBefore(uint64_t offset)
{
    // Collects the blocks so that the pool lock is taken only after the queue lock is dropped.
    dynamic_array<uint8_t*> released(kMemDynamicArray);
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Nothing to do unless the offset is at least one whole block past the first held byte.
        // With base 0, three full blocks and offset 70000, two blocks go back, leaving the base at
        // 65536 and 32768 bytes available.
        if (offset < m_ReadBase + kBlockSize)
            return;
        size_t count = 0;
        // Only whole blocks: the partial last block queued by FinishWriting
        // holds fewer than kBlockSize bytes and stays until the data goes.
        while (count < m_Filled.size() && m_Available >= kBlockSize && offset >= m_ReadBase + kBlockSize)
        {
            released.PushBack(m_Filled[count]);
            ++count;
            m_ReadBase += kBlockSize;
            m_Available -= kBlockSize;
        }
        // Done under the same lock as the base change, because Read relies on m_Filled[0] starting
        // at m_ReadBase.
        if (count != 0)
            m_Filled.Erase(0, count);
    }
    if (released.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        for (uint8_t* block : released)
            m_FreeBlocks.PushBack(block);
    }
    // One signal covers several blocks, since AcquireBlock empties the free list before it waits.
    if (!m_PoolNoWait)
        m_BlockFreed.release();
}

void RingBufferMemoryFileData::FinishWriting()
{
    // m_WriteUsed and m_WriteBlock are used without a lock, so this must run on the writer's side,
    // not alongside Write.
    if (m_WriteUsed > 0)
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Filled.PushBack(m_WriteBlock);
        m_Available += m_WriteUsed;
    }
    else if (m_WriteBlock != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        m_FreeBlocks.PushBack(m_WriteBlock);
    }
    m_WriteUsed = 0;
    m_WriteBlock = nullptr;
    // Set after the last block is queued, so a reader that sees the flag also finds those bytes.
    m_WriteFinished = true;
    if (!m_DataNoWait)
        m_DataReady.release();
}

// Prefers a free block, then allocates within the bound, then waits. Null means that allocation
// failed or that waiting is switched off.
uint8_t* RingBufferMemoryFileData::AcquireBlock()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_PoolLock);
            if (!m_FreeBlocks.empty())
            {
                uint8_t* block = m_FreeBlocks[m_FreeBlocks.size() - 1];
                m_FreeBlocks.PopBack();
                return block;
            }
            // The bound counts allocated blocks, wherever they are now. With the initial 4 and
            // unlimited off, at most 128 KiB are held.
            if (m_Unlimited || m_BlocksAllocated < m_MaxBlocks)
            {
                uint8_t* block = static_cast<uint8_t*>(VELTO_MALLOC(GetLabel(), kBlockSize));
                if (block != nullptr)
                    ++m_BlocksAllocated;
                return block;
            }
        }
        if (m_PoolNoWait)
            return nullptr;
        m_BlockFreed.acquire();
    }
}

// Returns the bytes accepted, which is fewer than length when no block could be had. A partly
// filled block is kept for the next call.
uint64_t RingBufferMemoryFileData::Write(uint64_t, uint64_t length, const void* data)
{
    if (m_WriteFinished || length == 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < length)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = AcquireBlock();
            if (m_WriteBlock == nullptr)
                break;
            m_WriteUsed = 0;
        }
        const uint64_t count = Min(kBlockSize - m_WriteUsed, length - done);
        std::memcpy(m_WriteBlock + m_WriteUsed, in + done, count);
        m_WriteUsed += count;
        done += count;
        if (m_WriteUsed == kBlockSize)
        {
            {
                std::lock_guard<std::mutex> lock(m_QueueLock);
                m_Filled.PushBack(m_WriteBlock);
                m_Available += kBlockSize;
            }
            m_WriteBlock = nullptr;
            m_WriteUsed = 0;
            // Signalled after the queue lock is released, so the woken reader can take it at once.
            if (!m_DataNoWait)
                m_DataReady.release();
        }
    }
    return done;
}

// Offsets count from the start of the stream, and reading consumes nothing: the same bytes can be
// read again until ReleaseBefore drops them.
uint64_t RingBufferMemoryFileData::Read(uint64_t offset, uint64_t length, void* buffer)
{
    if (length == 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (;;)
    {
        const uint8_t* block = nullptr;
        uint64_t count = 0;
        uint64_t inBlock = 0;
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            const uint64_t position = offset + done;
            if (position < m_ReadBase)
                return done; // released bytes are gone
            const uint64_t end = m_ReadBase + m_Available;
            if (position < end)
            {
                // With base 32768 and position 70000, the distance 37232 gives index 1 and 4464
                // bytes into that block.
                const uint64_t index = (position - m_ReadBase) / kBlockSize;
                inBlock = (position - m_ReadBase) % kBlockSize;
                block = m_Filled[index];
                // The limit by end matters for the partial last block, whose tail holds no stream
                // bytes.
                count = Min(Min(kBlockSize - inBlock, end - position), length - done);
            }
        }
        if (block != nullptr)
        {
            // The reader owns the queued block until it releases it itself, so
            // the copy runs outside the lock.
            std::memcpy(out + done, block + inBlock, count);
            done += count;
            if (done == length)
                return done;
            continue;
        }
        if (m_DataNoWait || m_WriteFinished)
        {
            // After FinishWriting nothing more will come; the check is repeated
            // once under the lock above before giving up.
            std::lock_guard<std::mutex> lock(m_QueueLock);
            // If the writer queued a block between the first look and the flag test, the loop goes
            // round to copy it.
            if (offset + done >= m_ReadBase + m_Available)
                return done;
            continue;
        }
        // The count may hold signals for blocks already read without waiting, so a return here
        // does not prove new data.
        m_DataReady.acquire();
    }
}
