#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// How many threads of this process carry the name.
int32_t ThreadsNamed(const std::string& name)
{
    int32_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name)
            ++count;
    }
    closedir(tasks);
    return count;
}

// Counts how often each item ran and on which threads.
struct WorkRecord
{
    explicit WorkRecord(int32_t items)
        : runs(static_cast<size_t>(items))
    {
    }
    std::vector<std::atomic<int32_t>> runs;
    std::mutex mutex;
    std::set<ThreadId> threads;

    static void Run(void* user, int32_t item, int32_t)
    {
        auto* record = static_cast<WorkRecord*>(user);
        record->runs[static_cast<size_t>(item)].fetch_add(1);
        std::lock_guard<std::mutex> lock(record->mutex);
        record->threads.insert(CurrentThreadId());
    }
};

struct StopAfter : Enlighten::IStopQuery
{
    bool IsStopRequested() const override { return true; }
};

std::vector<Enlighten::ThreadTask> TasksFor(Enlighten::ParallelWorkContext& context, int32_t threads,
                                            const Enlighten::IStopQuery* stop = nullptr)
{
    std::vector<Enlighten::ThreadTask> tasks(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i)
        tasks[static_cast<size_t>(i)] = {&context, stop, i};
    return tasks;
}

class GIThreadGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};
} // namespace

TEST(GIWorkerCount, FollowsTheTiersCpuShare)
{
    const struct
    {
        int32_t processors;
        int32_t usage;
        int32_t workers;
    } cases[] = {{4, 25, 1}, {4, 50, 2}, {4, 100, 4}, {4, 0, 1}, {4, -10, 1}, {4, 250, 4}, {8, 99, 7}, {1, 10, 1}};
    for (const auto& row : cases)
        EXPECT_EQ(ComputeWorkerCountForUsage(row.processors, row.usage), row.workers)
            << row.processors << " processors at " << row.usage << "%";
    // No graphics settings: no share, one worker.
    EXPECT_EQ(ComputeWorkerCount(16), 1);
}

TEST_F(GIThreadGroupTest, UnstartedGroupRunsTasksInPlaceAndStopsHarmlessly)
{
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(3);
    ASSERT_NE(group, nullptr);
    group->StopThreads();
    EXPECT_FALSE(group->AreThreadsRunning());

    WorkRecord record(50);
    Enlighten::ParallelWorkContext context;
    context.count = 50;
    context.work = &WorkRecord::Run;
    context.user = &record;
    std::vector<Enlighten::ThreadTask> tasks = TasksFor(context, 3);
    group->RunTasks(tasks.data());
    for (const std::atomic<int32_t>& runs : record.runs)
        EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(record.threads, std::set<ThreadId>({CurrentThreadId()}));
    group->Release();
}

TEST_F(GIThreadGroupTest, WorkersRunEveryItemOnceAndStopCleanly)
{
    ScopedLogCapture log;
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(3);
    ASSERT_NE(group, nullptr);
    group->StartThreads();
    EXPECT_NE(log.ConsoleText().find("Setting up 3 worker threads for Enlighten.\n"), std::string::npos);

    for (int32_t round = 0; round < 3; ++round)
    {
        WorkRecord record(2000);
        Enlighten::ParallelWorkContext context;
        context.count = 2000;
        context.work = &WorkRecord::Run;
        context.user = &record;
        std::vector<Enlighten::ThreadTask> tasks = TasksFor(context, 3);
        group->RunTasks(tasks.data());
        // RunTasks returns only when every record is finished.
        for (const std::atomic<int32_t>& runs : record.runs)
            ASSERT_EQ(runs.load(), 1);
        EXPECT_EQ(record.threads.count(CurrentThreadId()), 0u);
    }
    // Each thread names itself when it starts; all of them have run a record.
    // (Threads joined a moment ago may still be listed.)
    EXPECT_GE(ThreadsNamed("EnlightenWorker"), 3);

    // A stop query that answers true ends each record after one item.
    WorkRecord stopped(100);
    Enlighten::ParallelWorkContext context;
    context.count = 100;
    context.work = &WorkRecord::Run;
    context.user = &stopped;
    StopAfter stop;
    std::vector<Enlighten::ThreadTask> tasks = TasksFor(context, 3, &stop);
    group->RunTasks(tasks.data());
    int32_t ran = 0;
    for (const std::atomic<int32_t>& runs : stopped.runs)
        ran += runs.load();
    EXPECT_EQ(ran, 3);

    // Starting again stops the running threads first; the new ones take the
    // records. (A joined thread's entry can linger in /proc for a moment, so
    // the names are counted only while the threads run.)
    group->StartThreads();
    WorkRecord restarted(300);
    Enlighten::ParallelWorkContext again;
    again.count = 300;
    again.work = &WorkRecord::Run;
    again.user = &restarted;
    std::vector<Enlighten::ThreadTask> againTasks = TasksFor(again, 3);
    group->RunTasks(againTasks.data());
    for (const std::atomic<int32_t>& runs : restarted.runs)
        ASSERT_EQ(runs.load(), 1);
    EXPECT_EQ(restarted.threads.count(CurrentThreadId()), 0u);
    EXPECT_LE(restarted.threads.size(), 3u);
    group->StopThreads();
    EXPECT_FALSE(group->AreThreadsRunning());
    group->Release();
}
