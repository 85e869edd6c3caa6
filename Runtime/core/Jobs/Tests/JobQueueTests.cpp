#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobRecords.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

// The queue's narrow test hook: the semaphore count and the dependents a
// running group has collected.
struct JobTestAccess
{
    static void SetCount(SpinSemaphore& semaphore, int32_t count) { semaphore.m_Count.store(count); }

    // Worker threads that exist (started and not yet joined).
    static int32_t RunningWorkers(const JobWorkerQueue& queue)
    {
        int32_t running = 0;
        for (int32_t i = 0; queue.m_Threads != nullptr && i < queue.m_WorkerCount; ++i)
            running += queue.m_Threads[i].IsRunning() ? 1 : 0;
        return running;
    }

    // Only for a group that cannot finish meanwhile (one of its jobs is held).
    static bool HasWaiter(const JobGroupRecord* group)
    {
        for (auto* record = static_cast<JobRecord*>(LoadGroupHead(group).pointer); record != nullptr;
             record = NextJob(record))
        {
            if (record->group == nullptr && record->function.plain == SignalJobWaiter)
                return true;
        }
        return false;
    }
};

namespace
{
TEST(SpinSemaphoreTest, ReleaseWakesOneSleeperPerPermitAndBanksTheRestUpToTheMaximum)
{
    struct Case
    {
        int32_t count; // negative: that many sleepers
        int32_t release;
        int32_t expectedCount;
        int32_t expectedWoken;
    };
    const Case cases[] = {
        {-4, 2, -2, 2}, // four sleepers, two permits: exactly two wake
        {-2, 10, 4, 2}, // more permits than sleepers: the rest is banked, capped at 4
        {3, 5, 4, 0},   // nobody asleep
        {4, 1, 4, 0},   // already at the maximum
        {-1, 0, -1, 0},
    };
    for (const Case& c : cases)
    {
        SpinSemaphore semaphore(4);
        JobTestAccess::SetCount(semaphore, c.count);
        EXPECT_EQ(semaphore.Release(c.release), c.expectedWoken) << "count " << c.count << " release " << c.release;
        EXPECT_EQ(semaphore.GetCount(), c.expectedCount) << "count " << c.count << " release " << c.release;
    }
}

TEST(SpinSemaphoreTest, SleepersWakeOnlyForReleasedPermits)
{
    SpinSemaphore semaphore(4);
    std::atomic<int> returned{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 4; ++i)
        sleepers.emplace_back(
            [&]
            {
                semaphore.Acquire();
                returned.fetch_add(1);
            });
    while (semaphore.GetCount() != -4)
        SleepSeconds(0.0);

    EXPECT_EQ(semaphore.Release(2), 2);
    while (returned.load() != 2)
        SleepSeconds(0.0);
    EXPECT_EQ(semaphore.GetCount(), -2);

    EXPECT_EQ(semaphore.Release(2), 2);
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    EXPECT_EQ(returned.load(), 4);
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(JobWorkerCountTest, OneFewerThanTheProcessorsWithinOneTo128)
{
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 1}, {8, 7}, {129, 128}, {200, 128}, {0, 1}};
    for (const auto& [processors, workers] : cases)
        EXPECT_EQ(DefaultJobWorkerCount(processors), workers) << processors << " processors";
}

// Every queue test runs with no worker (the waiting main thread does all the
// work), one worker and three workers.
class JobQueueTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override { m_Queue = new JobWorkerQueue(GetParam(), 65536, -1, 0, "Test Jobs", "Test Worker"); }
    void TearDown() override { delete m_Queue; }

    JobWorkerQueue* m_Queue = nullptr;
};

struct ParallelRecord
{
    std::atomic<int> calls[3] = {};
    std::atomic<int> finishedJobs{0};
    std::atomic<int> combineCalls{0};
    std::atomic<int> jobsFinishedAtCombine{-1};
    std::atomic<int> badIndex{0};
};

void CountIndexedCall(void* data, uint32_t index)
{
    auto* record = static_cast<ParallelRecord*>(data);
    if (index < 3)
        record->calls[index].fetch_add(1);
    else
        record->badIndex.fetch_add(1);
    record->finishedJobs.fetch_add(1);
}

void CountCombine(void* data)
{
    auto* record = static_cast<ParallelRecord*>(data);
    record->jobsFinishedAtCombine.store(record->finishedJobs.load());
    record->combineCalls.fetch_add(1);
}

TEST_P(JobQueueTest, CombineRunsOnceAfterEveryIndexedJobAndBeforeTheWaitReturns)
{
    for (uint32_t mode : {0u, static_cast<uint32_t>(kJobSubmitReadyNow)})
    {
        ParallelRecord record;
        const JobSyncPoint syncPoint =
            m_Queue->ScheduleParallel(CountIndexedCall, &record, 3, CountCombine, JobSyncPoint{}, mode);
        m_Queue->Wait(syncPoint);

        EXPECT_TRUE(IsJobSyncPointDone(syncPoint));
        EXPECT_EQ(record.combineCalls.load(), 1) << "mode " << mode;
        EXPECT_EQ(record.jobsFinishedAtCombine.load(), 3) << "mode " << mode;
        for (const std::atomic<int>& calls : record.calls)
            EXPECT_EQ(calls.load(), 1) << "mode " << mode;
        EXPECT_EQ(record.badIndex.load(), 0);
    }
}

// One indexed job still gets its index, not whatever the call happens to leave
// in the second argument.
TEST_P(JobQueueTest, SingleIndexedJobIsCalledWithIndexZero)
{
    ParallelRecord record;
    const JobSyncPoint syncPoint =
        m_Queue->ScheduleParallel(CountIndexedCall, &record, 1, nullptr, JobSyncPoint{}, kJobSubmitReadyNow);
    m_Queue->Wait(syncPoint);
    EXPECT_EQ(record.calls[0].load(), 1);
    EXPECT_EQ(record.badIndex.load(), 0);
}

// Chains of groups, each depending on the one before, scheduled alternately
// through the FIFO and straight onto the ready stack: no job starts before
// every job of its dependency has finished.
struct ChainStage
{
    std::atomic<int> finished{0};
    ChainStage* previous = nullptr;
    std::atomic<int>* violations = nullptr;
};

void RunChainStage(void* data, uint32_t)
{
    auto* stage = static_cast<ChainStage*>(data);
    if (stage->previous != nullptr && stage->previous->finished.load() != 4)
        stage->violations->fetch_add(1);
    stage->finished.fetch_add(1);
}

TEST_P(JobQueueTest, NoJobStartsBeforeItsDependencyHasFinished)
{
    constexpr int kStages = 300;
    std::vector<ChainStage> stages(kStages);
    std::atomic<int> violations{0};
    JobSyncPoint previous;
    for (int i = 0; i < kStages; ++i)
    {
        stages[i].previous = i > 0 ? &stages[i - 1] : nullptr;
        stages[i].violations = &violations;
        const uint32_t mode = i % 3 == 1 ? static_cast<uint32_t>(kJobSubmitReadyNow) : 0u;
        previous = m_Queue->ScheduleParallel(RunChainStage, &stages[i], 4, nullptr, previous, mode);
    }
    m_Queue->Wait(previous);

    EXPECT_EQ(violations.load(), 0);
    for (int i = 0; i < kStages; ++i)
        ASSERT_EQ(stages[i].finished.load(), 4) << "stage " << i;
}

// Several threads schedule and wait at once, so that groups, jobs and waiter
// records are recycled under contention.
TEST_P(JobQueueTest, ConcurrentSchedulersAllSeeTheirWorkDone)
{
    constexpr int kThreads = 3;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    ParallelRecord record;
                    const uint32_t mode = (round + t) % 2 == 0 ? static_cast<uint32_t>(kJobSubmitReadyNow) : 0u;
                    const JobSyncPoint syncPoint =
                        m_Queue->ScheduleParallel(CountIndexedCall, &record, 3, CountCombine, JobSyncPoint{}, mode);
                    m_Queue->Wait(syncPoint);
                    if (record.combineCalls.load() != 1 || record.finishedJobs.load() != 3)
                        failures.fetch_add(1);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobQueueTest, testing::Values(0, 1, 3),
                         [](const testing::TestParamInfo<int32_t>& paramInfo)
                         { return std::to_string(paramInfo.param) + "Workers"; });

void SetFlag(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void AppendIndex(void* data, uint32_t index)
{
    static_cast<std::vector<uint32_t>*>(data)->push_back(index);
}

// Without workers nothing runs behind the test's back, so the order of work
// and the state of each group can be checked step by step. A batch that is
// not kicked yet holds a pending group marked queued, as the FIFO would.
TEST(JobQueueStepTest, ReadyNowGroupStartsItsQueuedDependencyFirst)
{
    ASSERT_TRUE(CreateJobSystemQueue(0));
    JobWorkerQueue& queue = *JobWorkerQueueInstance();
    std::vector<uint32_t> order;
    {
        JobBatcher batcher(0, kJobBatchNeverKick);
        JobSyncPoint dependency;
        batcher.SubmitParallel(dependency, AppendIndex, &order, 2, nullptr, JobSyncPoint{});
        ASSERT_TRUE(IsGroupPendingFor(GroupVersion(dependency.group), dependency.version));

        const JobSyncPoint dependent =
            queue.ScheduleParallel(AppendIndex, &order, 1, nullptr, dependency, kJobSubmitReadyNow);
        // Chaining took the dependency's jobs at once, though it is still queued.
        EXPECT_TRUE(IsGroupRunningFor(GroupVersion(dependency.group), dependency.version));

        int steps = 0;
        while (queue.RunOneJob())
            ++steps;
        EXPECT_EQ(steps, 3); // two jobs of the dependency, then the dependent
        ASSERT_EQ(order.size(), 3u);
        EXPECT_TRUE(std::is_permutation(order.begin(), order.begin() + 2, std::vector<uint32_t>{0, 1}.begin()));
        EXPECT_EQ(order[2], 0u); // the dependent's only job
        EXPECT_TRUE(IsJobSyncPointDone(dependency));
        EXPECT_TRUE(IsJobSyncPointDone(dependent));
        // Kicking the started group only clears its queued mark.
    }
    EXPECT_FALSE(queue.RunOneJob());
    EXPECT_EQ(order.size(), 3u);
    DestroyJobSystemQueue();
}

// Nobody takes groups out of the FIFO of a queue without workers: a waited
// group whose node stayed there would never return to the pool (a record per
// group, without bound). Such a queue makes every group ready at once, so the
// waiter's group, and a kicked batch, go back to the pool when they finish.
TEST(JobQueueStepTest, WithoutWorkersAWaitedGroupGoesBackToThePool)
{
    JobWorkerQueue queue(0, 65536, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> ran{0};
    for (uint32_t mode : {0u, static_cast<uint32_t>(kJobSubmitReadyNow)})
    {
        const JobSyncPoint first = queue.ScheduleJob(SetFlag, &ran, JobSyncPoint{}, mode);
        EXPECT_FALSE(IsJobSyncPointDone(first));
        queue.Wait(first);
        EXPECT_FALSE(queue.RunOneJob()) << "mode " << mode;

        const JobSyncPoint second = queue.ScheduleParallel(AppendIndex, nullptr, 0, nullptr, JobSyncPoint{}, mode);
        EXPECT_EQ(second.group, nullptr);
        const JobSyncPoint third = queue.ScheduleJob(SetFlag, &ran, JobSyncPoint{}, mode);
        EXPECT_EQ(third.group, first.group) << "mode " << mode << ": the waited record is reused first";
        queue.Wait(third);
    }
    EXPECT_EQ(ran.load(), 4);
}

TEST(JobQueueStepTest, WithoutWorkersAKickedBatchGoesBackToThePool)
{
    ASSERT_TRUE(CreateJobSystemQueue(0));
    std::atomic<int> ran{0};
    JobSyncPoint waited;
    JobSyncPoint kicked;
    const JobGroupRecord* waitedGroup = nullptr;
    {
        JobBatcher batcher(0, kJobBatchNeverKick);
        batcher.Submit(waited, SetFlag, &ran, JobSyncPoint{});
        batcher.Submit(kicked, SetFlag, &ran, JobSyncPoint{});
        waitedGroup = waited.group;
        WaitJobSyncPoint(waited); // started by the waiter before the kick
    }
    const JobGroupRecord* kickedGroup = kicked.group;
    WaitJobSyncPoint(kicked);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_FALSE(HelpRunOneJob());

    // Both records are back in the pool: the next two groups reuse them.
    JobSyncPoint again[2];
    SubmitJob(again[0], SetFlag, &ran, 0);
    SubmitJob(again[1], SetFlag, &ran, 0);
    EXPECT_TRUE((again[0].group == kickedGroup && again[1].group == waitedGroup) ||
                (again[0].group == waitedGroup && again[1].group == kickedGroup));
    WaitJobSyncPoint(again[0]);
    WaitJobSyncPoint(again[1]);
    EXPECT_EQ(ran.load(), 4);
    DestroyJobSystemQueue();
}

// The default dependency is an empty group that never starts; it counts as no
// dependency, so it reads done and a wait on it returns at once. Checked
// before any wait, so that a regression fails rather than spins.
TEST(JobQueueStepTest, DefaultDependencyReadsDoneAndItsWaitReturns)
{
    for (int32_t workers : {0, 2})
    {
        ASSERT_TRUE(CreateJobSystemQueue(workers));
        JobSyncPoint defaultDependency = JobWorkerQueueInstance()->GetDefaultDependency();
        ASSERT_NE(defaultDependency.group, nullptr);
        ASSERT_TRUE(IsJobSyncPointDone(defaultDependency)) << workers << " workers";
        WaitJobSyncPointKeep(defaultDependency);
        JobWorkerQueueInstance()->Wait(defaultDependency);

        std::atomic<int> ran{0};
        JobSyncPoint job;
        SubmitJobAfter(job, SetFlag, &ran, defaultDependency, 0);
        WaitJobSyncPoint(job);
        EXPECT_EQ(ran.load(), 1);
        WaitJobSyncPoint(defaultDependency);
        EXPECT_EQ(defaultDependency.group, nullptr);
        DestroyJobSystemQueue();
    }
}

TEST(JobQueueStepTest, FinishedSyncPointStaysDoneWhenItsRecordServesNewWork)
{
    JobWorkerQueue queue(0, 65536, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> ran{0};
    const JobSyncPoint first = queue.ScheduleJob(SetFlag, &ran, JobSyncPoint{}, kJobSubmitReadyNow);
    queue.Wait(first);

    const JobSyncPoint second = queue.ScheduleJob(SetFlag, &ran, JobSyncPoint{}, 0);
    ASSERT_EQ(second.group, first.group) << "the finished record is reused first";
    EXPECT_TRUE(IsJobSyncPointDone(first));
    EXPECT_FALSE(IsJobSyncPointDone(second));

    queue.Wait(second);
    EXPECT_TRUE(IsJobSyncPointDone(first));
    EXPECT_TRUE(IsJobSyncPointDone(second));
    EXPECT_EQ(ran.load(), 2);
}

TEST(JobQueueStepTest, EmptyParallelGroupSchedulesNothing)
{
    JobWorkerQueue queue(0, 65536, -1, 0, "Test Jobs", "Test Worker");
    ParallelRecord record;
    const JobSyncPoint syncPoint = queue.ScheduleParallel(CountIndexedCall, &record, 0, CountCombine, {}, 0);
    EXPECT_EQ(syncPoint.group, nullptr);
    EXPECT_FALSE(queue.RunOneJob());
    EXPECT_EQ(record.combineCalls.load(), 0);
}

// The job holds its group running until the main thread has parked a waiter
// record on it; a main thread that spun instead would never let it finish.
struct HeldJob
{
    std::atomic<JobGroupRecord*> group{nullptr};
    std::atomic<int> started{0};
    std::atomic<int> sawWaiter{0};
};

void HoldUntilAWaiterArrives(void* data)
{
    auto* held = static_cast<HeldJob*>(data);
    held->started.store(1);
    JobGroupRecord* group;
    while ((group = held->group.load()) == nullptr)
        SleepSeconds(0.0);
    while (!JobTestAccess::HasWaiter(group))
        SleepSeconds(0.0);
    held->sawWaiter.store(1);
}

TEST(JobQueueSleepTest, MainThreadSleepsOnAGroupAWorkerRunsAndWakesWhenItFinishes)
{
    ASSERT_TRUE(IsMainThread());
    JobWorkerQueue queue(1, 65536, -1, 0, "Test Jobs", "Test Worker");
    HeldJob held;
    const JobSyncPoint syncPoint = queue.ScheduleJob(HoldUntilAWaiterArrives, &held, {}, kJobSubmitReadyNow);
    held.group.store(syncPoint.group);
    // The worker must hold the job: a waiting main thread would run it itself.
    while (held.started.load() == 0)
        SleepSeconds(0.0);

    queue.Wait(syncPoint);
    EXPECT_EQ(held.sawWaiter.load(), 1);
    EXPECT_TRUE(IsJobSyncPointDone(syncPoint));
}

void RecordWorkerIndex(void* data)
{
    static_cast<std::atomic<int32_t>*>(data)->store(CurrentJobWorkerIndex());
}

// A queue that starts its workers on demand has its worker count from the
// start but no threads until work arrives, through a schedule or a kicked
// batch; then all of them start and take the work without anyone waiting for
// it. Shut down before any work, it joins nothing.
TEST(JobQueueOnDemandTest, WorkersStartWithTheFirstWorkAndNotBefore)
{
    for (const bool kicked : {false, true})
    {
        JobWorkerQueue queue(3, 65536, -1, 0, "Test Jobs", "Test Worker", kJobWorkersStartOnDemand);
        EXPECT_EQ(queue.GetWorkerCount(), 3);
        EXPECT_FALSE(queue.AreWorkersStarted());
        EXPECT_EQ(JobTestAccess::RunningWorkers(queue), 0);

        std::atomic<int32_t> index{-2};
        JobGroupRecord* group = CreateSingleJobGroup(RecordWorkerIndex, &index, JobSyncPoint{});
        ASSERT_NE(group, nullptr);
        const JobSyncPoint syncPoint{group, static_cast<uint32_t>(LoadGroupHead(group).version + 2)};
        if (kicked)
        {
            group->pending.fetch_or(kGroupQueuedBit);
            queue.KickBatch(group, group);
        }
        else
        {
            queue.Schedule(group, 0);
        }
        EXPECT_TRUE(queue.AreWorkersStarted()) << (kicked ? "kicked" : "scheduled");
        // Not waited for: only a worker can run it.
        while (index.load() == -2)
            SleepSeconds(0.0);
        EXPECT_GE(index.load(), 0) << (kicked ? "kicked" : "scheduled");
        EXPECT_LT(index.load(), 3);
        queue.Wait(syncPoint);
        EXPECT_EQ(JobTestAccess::RunningWorkers(queue), 3);
    }

    JobWorkerQueue unused(3, 65536, -1, 0, "Test Jobs", "Test Worker", kJobWorkersStartOnDemand);
    unused.Shutdown(kJobQueueQuitWhenIdle);
    EXPECT_FALSE(unused.AreWorkersStarted());
    EXPECT_EQ(JobTestAccess::RunningWorkers(unused), 0);
}

// The record pools are shared by every queue. A queue that stops while
// another still runs must leave them alone: the pooled records, and the sync
// points that name them, stay valid. Without workers the main thread finishes
// and recycles each group before its wait returns.
TEST(JobRecordPoolTest, PoolsOutliveAQueueThatStopsWhileAnotherRuns)
{
    ASSERT_FALSE(JobRecordPoolsExist()) << "no queue may be left over from another test";
    auto* running = new JobWorkerQueue(0, 65536, -1, 0, "Running", "Running Worker");
    auto* stopping = new JobWorkerQueue(1, 65536, -1, 0, "Stopping", "Stopping Worker");

    std::atomic<int> ran{0};
    const JobSyncPoint finished = running->ScheduleJob(SetFlag, &ran, JobSyncPoint{}, kJobSubmitReadyNow);
    running->Wait(finished); // its record is back in the pool

    delete stopping;
    EXPECT_TRUE(JobRecordPoolsExist());
    EXPECT_TRUE(IsJobSyncPointDone(finished)); // reads the pooled record

    // The pooled record serves new groups again, its version history intact
    // (a record allocated afresh would start again from version 0). The stopped
    // queue's default group went back to the pool too, so look at two groups.
    const JobSyncPoint first = running->ScheduleJob(SetFlag, &ran, JobSyncPoint{}, 0);
    const JobSyncPoint second = running->ScheduleJob(SetFlag, &ran, JobSyncPoint{}, 0);
    const JobSyncPoint& reused = first.group == finished.group ? first : second;
    EXPECT_EQ(reused.group, finished.group);
    EXPECT_EQ(reused.version, finished.version + 2);
    running->Wait(first);
    running->Wait(second);
    EXPECT_EQ(ran.load(), 3);

    delete running;
    EXPECT_FALSE(JobRecordPoolsExist());
}
} // namespace
