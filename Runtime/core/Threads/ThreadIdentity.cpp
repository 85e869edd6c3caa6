#include "Runtime/core/Threads/ThreadIdentity.h"

#include <atomic>

namespace
{
std::atomic<pthread_t> s_MainThreadId{pthread_self()};
} // namespace

ThreadId CurrentThreadId()
{
    return pthread_self();
}

void RecordMainThreadId()
{
    s_MainThreadId.store(pthread_self(), std::memory_order_release);
}

ThreadId MainThreadId()
{
    return s_MainThreadId.load(std::memory_order_acquire);
}

bool IsMainThread()
{
    return pthread_equal(pthread_self(), MainThreadId()) != 0;
}
