// Two handlers' workers stamp sessions at the same moment of the same second:
// the process-wide session counter must give every session its own id, and
// so its own folder.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/memory/AllocationManager.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// Returns the same second on every call, so the time gives both threads' ids nothing to differ by.
uint64_t SessionCounterTestClock()
{
    return 1700000900;
}

// Appends to names without a lock, so each thread needs its own vector, and both arguments must
// live until the thread is joined.
void SessionCounterStampMany(std::atomic<bool>& go, std::vector<std::string>& names, size_t count)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Holds both workers at the start line; otherwise the first could finish while the second is
    // still being created.
    while (!go.load())
        std::this_thread::yield();
    // The header is the same in both threads, which leaves the session id as the one input of the
    // folder name that can differ.
    const core::string header("{\"h\":1}");
    for (size_t i = 0; i < count; ++i)
    {
        SessionContainer container;
        SerializedEvent* event = SerializedEvent::Create("{}", 2, 0, 0, nullptr);
        container.AddEvent(event);
        event->Release();
        names.emplace_back(SessionContainer::MakeFolderName(container.sessionId, header).c_str());
    }
}
} // namespace

TEST(SessionCounterThreadTest, SessionsStampedAtOnceGetDifferentFolders)
{
    SetCloudWallClock(SessionCounterTestClock);
    constexpr size_t kPerThread = 20000;
    std::atomic<bool> go{false};
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::thread a([&] { SessionCounterStampMany(go, first, kPerThread); });
    std::thread b([&] { SessionCounterStampMany(go, second, kPerThread); });
    go.store(true);
    a.join();
    b.join();
    SetCloudWallClock(nullptr);

    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    // The set merges equal names: a single shared folder would leave 39,999 entries instead of
    // 40,000.
    EXPECT_EQ(all.size(), 2 * kPerThread);
}
