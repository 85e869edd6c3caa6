#pragma once
// For tests of how much of an answer a web request holds: while it lives, it
// records the largest block asked of the allocation manager under the
// web-request label. A request's body is held in one such block, so this is
// the most of an answer it held at once, counted by the manager rather than
// sampled from the process.
#include <atomic>
#include <cstddef>

#include "Runtime/memory/AllocationManager.h"

class WebRequestBlockRecorder final : public IAllocationObserver
{
public:
    WebRequestBlockRecorder() { m_Previous = SetAllocationObserver(this); }
    ~WebRequestBlockRecorder() { SetAllocationObserver(m_Previous); }
    WebRequestBlockRecorder(const WebRequestBlockRecorder&) = delete;
    WebRequestBlockRecorder& operator=(const WebRequestBlockRecorder&) = delete;

    bool OnAllocationRequest(MemoryLabel label, size_t size) override
    {
        if (label != kMemWebRequest)
            return true;
        size_t seen = m_Largest.load(std::memory_order_relaxed);
        while (size > seen && !m_Largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
        return true;
    }
    size_t Largest() const { return m_Largest.load(std::memory_order_relaxed); }

private:
    IAllocationObserver* m_Previous = nullptr;
    std::atomic<size_t> m_Largest{0};
};
