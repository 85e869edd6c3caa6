/*
 * Reads CLOCK_MONOTONIC as seconds, whole seconds plus nanoseconds, and shares one such clock
 * across the process.
 */
#include "Platform/kit/Clock.h"

#include <ctime>

namespace kit
{
double MonotonicClock::Now() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

Clock& SystemClock()
{
    static MonotonicClock clock;
    return clock;
}
} // namespace kit
