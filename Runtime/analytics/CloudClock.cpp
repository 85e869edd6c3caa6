#include "Runtime/analytics/CloudClock.h"

#include <atomic>
#include <ctime>

namespace VeltoEngine::CloudWebService
{
namespace
{
std::atomic<CloudWallClock> s_CloudWallClock{nullptr};
}

uint64_t CloudNowSeconds()
{
    if (CloudWallClock clock = s_CloudWallClock.load(std::memory_order_acquire))
        return clock();
    const std::time_t now = std::time(nullptr);
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

void SetCloudWallClock(CloudWallClock clock)
{
    s_CloudWallClock.store(clock, std::memory_order_release);
}
} // namespace VeltoEngine::CloudWebService
