#include "Runtime/memory/AllocatorLock.h"

#include <sched.h>

namespace
{
// Long enough to outlast a table walk on another core; past it the holder has
// probably been preempted, and spinning would only keep it from running.
constexpr int kSpinRounds = 64;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

void AllocatorLock::AcquireContended()
{
    for (;;)
    {
        for (int round = 0; round < kSpinRounds; ++round)
        {
            if (!m_Held.load(std::memory_order_relaxed) && !m_Held.exchange(true, std::memory_order_acquire))
                return;
            CpuRelax();
        }
        sched_yield();
    }
}
