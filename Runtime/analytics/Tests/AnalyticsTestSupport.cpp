/*
 * Keeps the analytics tests on the local machine and lets them wait for the worker. While an
 * AnalyticsLoopbackOnlyRequests object exists, new requests go through a function that passes
 * loopback hosts on to iPhoneWWW and fails the test for others.
 */
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <future>

#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/platform/web/WWW.h"
#include "Runtime/platform/web/iPhoneWWW.h"

namespace
{
WWW* AnalyticsLoopbackCreateWWW(const char* url, const void* postData, size_t postLength,
                                const WWWRequestHeaders& headers, bool useCache, const Hash128& versionHash,
                                uint32_t expectedCRC, const WWWRequestOptions& options)
{
    // A null url becomes empty text, whose empty host is refused like a remote one.
    const std::string host = AnalyticsLoopbackOnlyRequests::HostOf(url != nullptr ? url : "");
    if (host != "127.0.0.1" && host != "::1" && host != "localhost")
    {
        ADD_FAILURE() << "a request left the machine: " << (url != nullptr ? url : "(null)");
        return nullptr;
    }
    return iPhoneWWW::Create(url, postData, postLength, headers, useCache, versionHash, expectedCRC, options);
}
} // namespace

AnalyticsLoopbackOnlyRequests::AnalyticsLoopbackOnlyRequests()
{
    SetCreateWWWFunction(AnalyticsLoopbackCreateWWW);
}

AnalyticsLoopbackOnlyRequests::~AnalyticsLoopbackOnlyRequests()
{
    SetCreateWWWFunction(nullptr);
}

std::string AnalyticsLoopbackOnlyRequests::HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string();
    size_t start = scheme + 3;
    // The authority is cut out first, so an '@' or ':' in the path or query cannot be mistaken for
    // part of it.
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Text before the last '@' is user information; left in, it would be compared as the host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    // Bracketed hosts contain colons, so they are handled before the port is cut: "[::1]:80" gives
    // "::1".
    if (!authority.empty() && authority[0] == '[')
        return authority.substr(1, authority.find(']') - 1);
    return authority.substr(0, authority.find(':'));
}

void AnalyticsDrainWorker(VeltoEngine::CloudWebService::ICloudJobScheduler& scheduler)
{
    // The promise lives on this stack, so the function must wait until the job has set it. When
    // the job is refused nothing would set it, hence the early return.
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    if (!scheduler.QueueJob([](void* data) { static_cast<std::promise<void>*>(data)->set_value(); }, &reached))
        return;
    done.wait();
}
