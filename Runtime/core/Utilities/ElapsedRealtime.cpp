/*
 * Measures time against an origin that the first reading sets, taking the mutex only while no
 * origin is published.
 */
#include "Runtime/core/Utilities/ElapsedRealtime.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace
{
double BootTimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::atomic<ElapsedRealtimeClock> g_Clock{nullptr};
// The origin is stored once under the lock; later calls read it without one.
std::atomic<bool> g_HasStart{false};
// A plain double, published through g_HasStart: it is written before the flag's release store, so
// a thread that sees the flag set also sees the value.
double g_Start = 0.0;
std::mutex g_StartMutex;

double ReadClock()
{
    ElapsedRealtimeClock clock = g_Clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : BootTimeSeconds();
}
} // namespace

double ElapsedRealtime()
{
    const double now = ReadClock();
    if (!g_HasStart.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(g_StartMutex);
        // Checked again under the lock, because another thread may have stored the origin while
        // this one waited; a second store would move the zero.
        if (!g_HasStart.load(std::memory_order_relaxed))
        {
            g_Start = now;
            g_HasStart.store(true, std::memory_order_release);
            return 0.0;
        }
    }
    return now - g_Start;
}

void SetElapsedRealtimeClock(ElapsedRealtimeClock clock)
{
    std::lock_guard<std::mutex> lock(g_StartMutex);
    g_Clock.store(clock, std::memory_order_release);
    g_HasStart.store(false, std::memory_order_release);
}
