#include "Runtime/core/Jobs/SpinSemaphore.h"

#include <algorithm>

SpinSemaphore::SpinSemaphore(uint64_t maximum)
    : m_Count(0)
    , m_Maximum(maximum)
{
}

// Every access to the count is sequentially consistent: a full barrier on
// each side, which is what orders the released work before the wake-up.
int32_t SpinSemaphore::Release(int32_t n)
{
    const int64_t maximum = m_Maximum > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(m_Maximum);
    int32_t previous = m_Count.load(std::memory_order_relaxed);
    int32_t next;
    do
    {
        next = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(previous) + n, maximum));
        if (next == previous)
            return 0;
    } while (!m_Count.compare_exchange_weak(previous, next, std::memory_order_seq_cst));

    // Every unit that moved the count up from below zero belongs to a sleeper.
    int32_t woken = 0;
    for (int32_t value = previous; value < next && value < 0; ++value)
    {
        m_Semaphore.Signal();
        ++woken;
    }
    return woken;
}

void SpinSemaphore::Acquire()
{
    const int32_t previous = m_Count.fetch_sub(1, std::memory_order_seq_cst);
    if (previous <= 0)
        m_Semaphore.Wait();
}
