#pragma once
// The lock of the system-heap allocators: a plain (not recursive) spin lock
// that yields the processor when spinning does not get it soon. Its holders
// only walk a pointer table and update counters, never call out (no log, no
// allocation), so it is never taken twice by one thread and is held for a few
// dozen instructions; the uncontended case is one atomic exchange to take it
// and a plain release store to give it back.
#include <atomic>

class AllocatorLock
{
public:
    AllocatorLock() = default;
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

    void Acquire()
    {
        if (!m_Held.exchange(true, std::memory_order_acquire))
            return;
        AcquireContended();
    }
    void Release() { m_Held.store(false, std::memory_order_release); }

private:
    void AcquireContended();

    std::atomic<bool> m_Held{false};
};

class AllocatorLockScope
{
public:
    explicit AllocatorLockScope(AllocatorLock& lock)
        : m_Lock(&lock)
    {
        m_Lock->Acquire();
    }
    ~AllocatorLockScope() { m_Lock->Release(); }
    AllocatorLockScope(const AllocatorLockScope&) = delete;
    AllocatorLockScope& operator=(const AllocatorLockScope&) = delete;

private:
    AllocatorLock* m_Lock;
};
