#include "Runtime/core/Threads/ThreadIdentity.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <sched.h>

namespace
{
std::atomic<pthread_t> s_MainThreadId{pthread_self()};

constexpr int64_t kMicrosecondsPerSecond = 1000000;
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

SleepInterval SleepIntervalForSeconds(double seconds)
{
    // Whole seconds come from the single-precision value, the fraction from the
    // double one. Far from zero the float may land a little above or below the
    // double, leaving a fraction outside [0, 1); carrying it into the seconds
    // keeps the interval valid for nanosleep instead of failing with EINVAL.
    const double whole = std::floor(static_cast<double>(static_cast<float>(seconds)));
    const int64_t microseconds = static_cast<int64_t>((seconds - whole) * 1000000.0);
    int64_t carry = microseconds / kMicrosecondsPerSecond;
    int64_t rest = microseconds % kMicrosecondsPerSecond;
    if (rest < 0)
    {
        rest += kMicrosecondsPerSecond;
        carry -= 1;
    }
    SleepInterval interval;
    interval.seconds = static_cast<int64_t>(whole) + carry;
    interval.nanoseconds = rest * 1000;
    return interval;
}

void SleepSeconds(double seconds)
{
    // The negated test also turns NaN away.
    if (!(seconds >= 0.0))
        return;
    const SleepInterval interval = SleepIntervalForSeconds(seconds);
    if (interval.seconds == 0 && interval.nanoseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec request;
    request.tv_sec = static_cast<time_t>(interval.seconds);
    request.tv_nsec = static_cast<long>(interval.nanoseconds);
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

bool QueryPlatformFlag()
{
    return false;
}
