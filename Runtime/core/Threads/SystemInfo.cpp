#include "Runtime/core/Threads/SystemInfo.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace
{
// Ticks are nanoseconds of CLOCK_MONOTONIC, so the timebase is 1/1; it is still
// kept as a ratio so that the conversion matches clocks with other units.
struct TickTimebase
{
    uint32_t numerator;
    uint32_t denominator;
};

TickTimebase ReadTickTimebase()
{
    return TickTimebase{1, 1};
}

std::atomic<int32_t> s_ProcessorCount{0};
} // namespace

int32_t ProcessorCount()
{
    int32_t count = s_ProcessorCount.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    count = AvailableProcessorCount();
    s_ProcessorCount.store(count, std::memory_order_relaxed);
    return count;
}

int32_t AvailableProcessorCount()
{
    // The affinity mask is what the scheduler lets this process use: a
    // taskset or a container's cpuset narrows it below the processors online,
    // and workers beyond it would only compete with the main thread.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    else if (errno == EINVAL)
    {
        // More processors than the fixed set holds: grow the set until the
        // kernel's mask fits.
        for (int processors = CPU_SETSIZE * 2; processors <= (1 << 20); processors *= 2)
        {
            cpu_set_t* grown = CPU_ALLOC(processors);
            if (grown == nullptr)
                break;
            const size_t size = CPU_ALLOC_SIZE(processors);
            CPU_ZERO_S(size, grown);
            const int result = sched_getaffinity(0, size, grown);
            const int error = errno;
            const int count = result == 0 ? CPU_COUNT_S(size, grown) : 0;
            CPU_FREE(grown);
            if (result == 0 && count > 0)
                return count;
            if (result != 0 && error == EINVAL)
                continue;
            break;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(online) : 1;
}

uint64_t GetTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t ConvertTicksToNanoseconds(uint64_t ticks, uint32_t numerator, uint32_t denominator)
{
    if (denominator == 0)
        return 0;
    return ticks * numerator / denominator;
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    static const TickTimebase s_Timebase = ReadTickTimebase();
    return ConvertTicksToNanoseconds(ticks, s_Timebase.numerator, s_Timebase.denominator);
}
