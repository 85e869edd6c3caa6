#pragma once
// SpinSemaphore: the sleeping place of a queue's idle workers. The count is
// positive while permits are banked (at most the maximum, the worker count) and
// negative by the number of sleepers; the kernel semaphore is signalled only
// for a sleeper, so waking costs nothing while every worker is busy.
//
// Any thread may release; only the queue's workers acquire.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Threads/EngineSemaphore.h"

class SpinSemaphore
{
public:
    explicit SpinSemaphore(uint64_t maximum);
    SpinSemaphore(const SpinSemaphore&) = delete;
    SpinSemaphore& operator=(const SpinSemaphore&) = delete;

    // Adds n permits, never beyond the maximum, and wakes one sleeper per
    // permit while there are sleepers. Returns the number woken.
    int32_t Release(int32_t n);
    // Takes a permit, sleeping when none is banked.
    void Acquire();

    int32_t GetCount() const { return m_Count.load(std::memory_order_seq_cst); }
    uint64_t GetMaximum() const { return m_Maximum; }

private:
    friend struct JobTestAccess;

    std::atomic<int32_t> m_Count;
    uint64_t m_Maximum;
    EngineSemaphore m_Semaphore;
};
