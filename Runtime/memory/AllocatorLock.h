#pragma once
// The lock of the system-heap allocators: a plain (not recursive) mutex that
// spins briefly and then sleeps on a futex. Its holders only walk a pointer
// table and update counters, never call out (no log, no allocation), so it is
// never taken twice by one thread and the common case is one atomic exchange
// to take it and one to give it back.
#include <atomic>
#include <cstdint>

class AllocatorLock
{
public:
    AllocatorLock() = default;
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

    void Acquire()
    {
        uint32_t expected = kFree;
        if (m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        AcquireContended();
    }
    void Release()
    {
        if (m_State.exchange(kFree, std::memory_order_release) == kLockedWithWaiters)
            WakeOne();
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kLocked = 1;
    static constexpr uint32_t kLockedWithWaiters = 2;

    void AcquireContended();
    void WakeOne();

    std::atomic<uint32_t> m_State{kFree};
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
