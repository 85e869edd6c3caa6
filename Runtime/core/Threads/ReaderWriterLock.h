#pragma once
// A writer-preferring reader-writer lock: one 64-bit atomic word with three
// 21-bit counters (active readers, waiting readers, writers holding or waiting)
// and two semaphores on which readers and writers wait. Once a writer is counted,
// new readers queue behind it; a finishing writer releases all queued readers at
// once. Not recursive. Uncontended, each side costs one compare-and-swap. Every
// update of the word is sequentially consistent.
//
// Users: the class registry's placeholder index and the file-system root's
// mount table.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Threads/EngineSemaphore.h"

class ReaderWriterLock
{
public:
    ReaderWriterLock() = default;
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // The three counters of the lock word, for diagnostics and tests.
    uint32_t GetActiveReaders() const;
    uint32_t GetWaitingReaders() const;
    uint32_t GetWriters() const;

private:
    std::atomic<uint64_t> m_Word{0};
    EngineSemaphore m_ReadersWaiting;
    EngineSemaphore m_WritersWaiting;
};

class ReadLockScope
{
public:
    explicit ReadLockScope(ReaderWriterLock& lock)
        : m_Lock(lock)
    {
        m_Lock.ReadLock();
    }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    ReaderWriterLock& m_Lock;
};

class WriteLockScope
{
public:
    explicit WriteLockScope(ReaderWriterLock& lock)
        : m_Lock(lock)
    {
        m_Lock.WriteLock();
    }
    ~WriteLockScope() { m_Lock.WriteUnlock(); }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;

private:
    ReaderWriterLock& m_Lock;
};
