#include "Runtime/core/Threads/ThreadIdentity.h"

#include <atomic>
#include <ctime>
#include <sched.h>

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

void SleepSeconds(double seconds)
{
    if (seconds < 0.0)
        return;
    // Whole seconds from the single-precision value, the fraction truncated to
    // whole microseconds.
    const float single = static_cast<float>(seconds);
    const long whole = static_cast<long>(single);
    timespec request;
    request.tv_sec = whole;
    request.tv_nsec = static_cast<long>((seconds - static_cast<double>(whole)) * 1000000.0) * 1000;
    if (request.tv_nsec < 0)
        request.tv_nsec = 0;
    if (request.tv_sec == 0 && request.tv_nsec == 0)
    {
        sched_yield();
        return;
    }
    nanosleep(&request, nullptr);
}

void SpinWaitPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
