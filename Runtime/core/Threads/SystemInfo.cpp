#include "Runtime/core/Threads/SystemInfo.h"

#include <atomic>
#include <ctime>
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
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<int32_t>(online) : 1;
    s_ProcessorCount.store(count, std::memory_order_relaxed);
    return count;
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
