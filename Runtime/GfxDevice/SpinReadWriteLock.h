#pragma once
// A readers-writer spin lock in one 64-bit word: 0 free, the writer marker while
// a writer is inside, otherwise the number of readers. Held only for short
// lookups and inserts; nothing else is locked while it is held.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Threads/ThreadIdentity.h"

template <int64_t kWriterMarker>
class SpinReadWriteLock
{
public:
    void LockRead()
    {
        int64_t expected = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (expected == kWriterMarker)
            {
                SpinWaitPause();
                expected = 0;
            }
            if (m_Word.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return;
        }
    }
    void UnlockRead() { m_Word.fetch_sub(1, std::memory_order_release); }
    void LockWrite()
    {
        int64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriterMarker, std::memory_order_acquire,
                                             std::memory_order_relaxed))
        {
            expected = 0;
            SpinWaitPause();
        }
    }
    void UnlockWrite() { m_Word.store(0, std::memory_order_release); }

private:
    std::atomic<int64_t> m_Word{0};
};

template <typename Lock>
class SpinReadScope
{
public:
    explicit SpinReadScope(Lock& lock)
        : m_Lock(lock)
    {
        m_Lock.LockRead();
    }
    ~SpinReadScope() { m_Lock.UnlockRead(); }
    SpinReadScope(const SpinReadScope&) = delete;
    SpinReadScope& operator=(const SpinReadScope&) = delete;

private:
    Lock& m_Lock;
};

template <typename Lock>
class SpinWriteScope
{
public:
    explicit SpinWriteScope(Lock& lock)
        : m_Lock(lock)
    {
        m_Lock.LockWrite();
    }
    ~SpinWriteScope() { m_Lock.UnlockWrite(); }
    SpinWriteScope(const SpinWriteScope&) = delete;
    SpinWriteScope& operator=(const SpinWriteScope&) = delete;

private:
    Lock& m_Lock;
};
