#pragma once
// Shared by the transport tests: requests may reach this machine only, and a
// way to wait until a handler's worker has run everything queued so far.
#include <string>

namespace VeltoEngine::CloudWebService
{
class ICloudJobScheduler;
}

// Installs a CreateWWW function that fails the running test for any host but
// 127.0.0.1, ::1 and localhost, and hands loopback requests to the platform
// request. The destructor removes it.
class AnalyticsLoopbackOnlyRequests
{
public:
    AnalyticsLoopbackOnlyRequests();
    ~AnalyticsLoopbackOnlyRequests();
    AnalyticsLoopbackOnlyRequests(const AnalyticsLoopbackOnlyRequests&) = delete;
    AnalyticsLoopbackOnlyRequests& operator=(const AnalyticsLoopbackOnlyRequests&) = delete;

    // The host of an http or https URL ("" when it has none).
    static std::string HostOf(const std::string& url);
};

// Returns once every job queued on the scheduler before the call has run.
void AnalyticsDrainWorker(VeltoEngine::CloudWebService::ICloudJobScheduler& scheduler);
