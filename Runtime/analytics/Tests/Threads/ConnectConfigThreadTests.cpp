// The transport's worker hands downloaded configurations to the connect
// client while the main thread steps it: the worker's reads and the step's
// use of the intervals and end points must never touch the same record at
// once (the ThreadSanitizer configuration runs this program).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/memory/AllocationManager.h"

using namespace VeltoEngine::Connect;

namespace
{
// The client without a transport or settings: the tests drive its states.
class ThreadTestClient final : public BaseVeltoConnectClient
{
public:
    ~ThreadTestClient() override { Shutdown(); }
    VeltoEngine::CloudWebService::CloudServiceHandler* CreateServiceHandler() override { return nullptr; }
    void Configure(const char* text)
    {
        GetConfigRegistry().Dispatch(core::string(text));
        ApplyConnectConfig();
    }
};

const char* const kThreadTestConfigs[] = {
    "{\"connect\":{\"app_running_timeout_in_sec\":[30,90,150],\"events_end_point\":\"https://a.invalid\"}}",
    "{\"connect\":{\"app_running_timeout_in_sec\":[45],\"events_end_point\":\"https://b.invalid\"}}",
};
} // namespace

TEST(ConnectConfigThreadTest, ConfigurationsArrivingOnTheWorkerWhileTheMainThreadStepsRaceNothing)
{
    ThreadTestClient client;
    ASSERT_TRUE(client.RequestState(kClientInitialized));
    ASSERT_TRUE(client.RequestState(kClientRunning));
    client.Configure("{}");
    ASSERT_EQ(client.GetState(), kClientRunning);
    client.SetAnalyticsStarted(true);

    constexpr int kArrivals = 400;
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            AllocationManagerInstance().EnsureMainThreadAllocators();
            for (int i = 0; i < kArrivals; ++i)
                client.OnFileRestored(core::string("config"), core::string(kThreadTestConfigs[i % 2]), true);
            done.store(true);
        });
    while (!done.load())
        client.Step();
    worker.join();
    client.Step();
    // The last arrival is the one applied.
    const std::vector<int32_t> expected{45};
    EXPECT_EQ(client.GetConfig().appRunningTimeouts, expected);
    EXPECT_EQ(std::string(client.GetConfig().eventsEndPoint.c_str()), "https://b.invalid");
}
