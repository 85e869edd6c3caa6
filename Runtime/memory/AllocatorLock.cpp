#include "Runtime/memory/AllocatorLock.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Long enough to outlast a table walk on another core, short enough that a
// preempted holder costs little before the waiter sleeps.
constexpr int kSpinRounds = 100;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
} // namespace

void AllocatorLock::AcquireContended()
{
    for (int round = 0; round < kSpinRounds; ++round)
    {
        CpuRelax();
        uint32_t expected = kFree;
        if (m_State.load(std::memory_order_relaxed) == kFree &&
            m_State.compare_exchange_weak(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Mark the lock as having sleepers; whoever takes it this way keeps the mark,
    // so the holder's release always wakes the next sleeper.
    while (m_State.exchange(kLockedWithWaiters, std::memory_order_acquire) != kFree)
        FutexWait(m_State, kLockedWithWaiters);
}

void AllocatorLock::WakeOne()
{
    FutexWake(m_State, 1);
}
