#pragma once
// A bounded producer-consumer stream of 32 KiB blocks: one writer thread appends,
// one reader thread reads, each waiting for the other. Bytes become readable when
// their block is full or FinishWriting runs; the reader gives consumed blocks back
// with ReleaseBefore, which is what lets a bounded writer continue. Waiting is
// unbounded: readers bound their reads by the known total size, and SetWaitMode
// (false) or destruction wakes every waiter.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>

#include "Runtime/files/vfs/MemoryFileData.h"

class RingBufferMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kBlockSize = 32768;

    explicit RingBufferMemoryFileData(MemoryLabel label);
    ~RingBufferMemoryFileData() override;

    // No contiguous view: LockData answers false.
    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    // Waits until length bytes at offset are readable (or no-wait mode); 0 for
    // bytes already released.
    uint64_t Read(uint64_t offset, uint64_t length, void* buffer) override;
    // Appends (offset ignored); waits for a free block when bounded.
    uint64_t Write(uint64_t offset, uint64_t length, const void* data) override;
    void SetLength(uint64_t length) override;
    // Stream offset of the first held byte plus the bytes held in full blocks.
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    // Unlimited: the writer may allocate blocks beyond the bound.
    void SetUnlimited(bool unlimited);
    // Raises the bound; it never shrinks.
    void SetMaxBlocks(uint64_t count);
    // false: every waiter wakes and returns what it has, and nobody waits again;
    // true: waiting resumes (unless the data is being destroyed).
    void SetWaitMode(bool wait);
    // Gives back every full block that lies wholly before the stream offset.
    void ReleaseBefore(uint64_t offset);
    // Queues the partial block and marks the end of the stream.
    void FinishWriting();

    uint64_t GetMaxBlocks();
    uint64_t GetBlocksAllocated();

private:
    uint8_t* AcquireBlock();

    uint64_t m_BlocksAllocated;
    uint64_t m_MaxBlocks;
    uint64_t m_WriteUsed;
    uint8_t* m_WriteBlock;
    uint64_t m_ReadBase;
    uint64_t m_Available;
    dynamic_array<uint8_t*> m_Filled;
    std::mutex m_QueueLock;
    dynamic_array<uint8_t*> m_FreeBlocks;
    std::mutex m_PoolLock;
    std::atomic<bool> m_Unlimited;
    std::atomic<bool> m_WriteFinished;
    std::atomic<bool> m_PoolDestroyed;
    std::atomic<bool> m_PoolNoWait;
    std::counting_semaphore<> m_BlockFreed{0};
    std::atomic<bool> m_DataDestroyed;
    std::atomic<bool> m_DataNoWait;
    std::counting_semaphore<> m_DataReady{0};
};
