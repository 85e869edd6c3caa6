#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/core/Threads/SystemInfo.h"

namespace
{
class EngineJobQueueTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override { ASSERT_TRUE(CreateJobSystemQueue(GetParam())); }
    void TearDown() override { DestroyJobSystemQueue(); }
};

struct Sequence
{
    std::atomic<int> next{0};
    std::atomic<int> outOfOrder{0};
};

struct SequencedJob
{
    Sequence* sequence;
    int position;
};

void RunInSequence(void* data)
{
    auto* job = static_cast<SequencedJob*>(data);
    if (job->sequence->next.fetch_add(1) != job->position)
        job->sequence->outOfOrder.fetch_add(1);
}

void CountCall(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void CountIndexedCall(void* data, uint32_t)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Submitting into a sync point that still holds work finishes that work
// first, so jobs submitted one after another into one handle run in order.
TEST_P(EngineJobQueueTest, SubmitIntoABusySyncPointWaitsForItsWorkFirst)
{
    Sequence sequence;
    std::vector<SequencedJob> jobs;
    for (int i = 0; i < 50; ++i)
        jobs.push_back(SequencedJob{&sequence, i});
    JobSyncPoint syncPoint;
    for (SequencedJob& job : jobs)
        SubmitJob(syncPoint, RunInSequence, &job,
                  job.position % 2 == 0 ? static_cast<uint32_t>(kJobSubmitReadyNow) : 0u);
    WaitJobSyncPoint(syncPoint);

    EXPECT_EQ(syncPoint.group, nullptr);
    EXPECT_EQ(sequence.next.load(), 50);
    EXPECT_EQ(sequence.outOfOrder.load(), 0);
}

TEST_P(EngineJobQueueTest, SubmitAfterADependencyRunsBehindIt)
{
    Sequence sequence;
    SequencedJob first{&sequence, 0};
    SequencedJob second{&sequence, 1};
    JobSyncPoint firstPoint;
    JobSyncPoint secondPoint;
    SubmitJob(firstPoint, RunInSequence, &first, 0);
    SubmitJobAfter(secondPoint, RunInSequence, &second, firstPoint, kJobSubmitReadyNow);
    WaitJobSyncPoint(secondPoint);

    EXPECT_TRUE(IsJobSyncPointDone(firstPoint));
    EXPECT_EQ(sequence.next.load(), 2);
    EXPECT_EQ(sequence.outOfOrder.load(), 0);
    WaitJobSyncPoint(firstPoint);
}

TEST_P(EngineJobQueueTest, JobListRunsEveryEntryAndAnEmptyListLeavesTheSyncPointAlone)
{
    std::atomic<int> calls{0};
    const JobListEntry entries[] = {{CountCall, &calls}, {CountCall, &calls}, {CountCall, &calls}};
    JobSyncPoint syncPoint;
    SubmitJobList(syncPoint, entries, 3, 0);
    const JobSyncPoint held = syncPoint;

    SubmitJobListAfter(syncPoint, entries, 0, JobSyncPoint{}, 0);
    EXPECT_EQ(syncPoint.group, held.group);
    EXPECT_EQ(syncPoint.version, held.version);

    WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(calls.load(), 3);
}

TEST_P(EngineJobQueueTest, KeepWaitLeavesTheHandleAndResetForgetsItWithoutWaiting)
{
    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    SubmitParallelJob(syncPoint, CountIndexedCall, &calls, 8, nullptr, 0);
    WaitJobSyncPointKeep(syncPoint);
    EXPECT_NE(syncPoint.group, nullptr);
    EXPECT_TRUE(IsJobSyncPointDone(syncPoint));
    EXPECT_EQ(calls.load(), 8);

    SubmitJob(syncPoint, CountCall, &calls, 0);
    JobSyncPoint copy = syncPoint;
    ResetJobSyncPoint(syncPoint);
    EXPECT_EQ(syncPoint.group, nullptr);
    WaitJobSyncPoint(copy); // the work itself still runs
    EXPECT_EQ(calls.load(), 9);
}

TEST_P(EngineJobQueueTest, HelpRunOneJobRunsQueuedWork)
{
    EXPECT_EQ(GetJobWorkerCount(), GetParam());
    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    SubmitJob(syncPoint, CountCall, &calls, 0);
    while (!IsJobSyncPointDone(syncPoint))
        HelpRunOneJob();
    EXPECT_EQ(calls.load(), 1);
    WaitJobSyncPoint(syncPoint);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, EngineJobQueueTest, testing::Values(0, 2),
                         [](const testing::TestParamInfo<int32_t>& paramInfo)
                         { return std::to_string(paramInfo.param) + "Workers"; });

TEST(JobSystemTest, WithoutAJobSystemJobsRunAtOnceOnTheCaller)
{
    ASSERT_FALSE(JobSystemExists());
    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    SubmitJob(syncPoint, CountCall, &calls, 0);
    EXPECT_EQ(calls.load(), 1);
    SubmitParallelJob(syncPoint, CountIndexedCall, &calls, 4, CountCall, 0);
    EXPECT_EQ(calls.load(), 6);
    const JobListEntry entries[] = {{CountCall, &calls}};
    SubmitJobList(syncPoint, entries, 1, 0);
    EXPECT_EQ(calls.load(), 7);

    EXPECT_EQ(syncPoint.group, nullptr);
    EXPECT_TRUE(IsJobSyncPointDone(syncPoint));
    EXPECT_FALSE(HelpRunOneJob());
    EXPECT_EQ(GetJobWorkerCount(), 0);
}

TEST(JobSystemTest, StartAndStopBringUpAndTearDownBothQueues)
{
    StartJobSystem();
    ASSERT_TRUE(JobSystemExists());
    ASSERT_NE(BackgroundWorkerInstance(), nullptr);
    EXPECT_EQ(GetJobWorkerCount(), DefaultJobWorkerCount(ProcessorCount()));
    EXPECT_STREQ(JobWorkerQueueInstance()->GetQueueName(), "Velto Job System");
    EXPECT_STREQ(JobWorkerQueueInstance()->GetThreadName(), "Worker Thread");
    EXPECT_EQ(BackgroundWorkerInstance()->GetQueue()->GetWorkerCount(), 16);

    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    SubmitParallelJob(syncPoint, CountIndexedCall, &calls, 100, nullptr, 0);
    WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(calls.load(), 100);

    StopJobSystem();
    EXPECT_FALSE(JobSystemExists());
    EXPECT_EQ(BackgroundWorkerInstance(), nullptr);
}
} // namespace
