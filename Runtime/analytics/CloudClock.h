#pragma once
// The wall clock of the cloud transport: whole seconds since 1970, used to
// stamp sessions and to age archived ones. Tests install a clock of their own;
// null restores the system clock. Any thread may read; install it before the
// transport's threads run.
#include <cstdint>

namespace VeltoEngine::CloudWebService
{
using CloudWallClock = uint64_t (*)();
uint64_t CloudNowSeconds();
void SetCloudWallClock(CloudWallClock clock);
} // namespace VeltoEngine::CloudWebService
