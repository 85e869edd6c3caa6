/*
 * These tests drive the job layer from the outside, from splitting items into ranges and blocks,
 * through batches and sync-point lists, to background completions and contract breaks. Queues
 * without workers make results exact, because jobs then run only when the test thread helps or
 * waits; queues with workers check totals alone. The engine queue and the background worker are
 * shared by the whole process, so a test that creates one destroys it before the next test starts.
 * Job data mostly lives in the test's own locals and has to outlive the jobs that use it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobRecords.h"
#include "Runtime/core/Jobs/JobSyncPointList.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
TEST(JobRangeTest, RangeCountFollowsWorkersAndItemsAndNeverPassesSixteen)
{
    struct Case
    {
        int32_t workers;
        uint64_t items;
        uint64_t minimum;
        uint64_t expected;
    };
    // The smallest bound wins. With 3 workers, 1000 items at a minimum of 10 would allow 100
    // ranges, but the workers allow 8; 100 workers would allow 202, which the cap brings down to
    // 16.
    const Case cases[] = {
        {3, 1000, 10, 8},                       // 2 x 3 + 2
        {3, 30, 10, 3},                         // by the items
        {100, 100000, 1, 16}, {0, 1000, 10, 1}, // no workers: one range
        {3, 0, 10, 0},        {3, 5, 0, 5},     // a minimum of 0 counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseJobRangeCountForWorkers(c.workers, c.items, c.minimum), c.expected)
            << c.workers << " workers, " << c.items << " items, minimum " << c.minimum;
}

TEST(JobRangeTest, EngineQueueWorkersDecideTheSplit)
{
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(SplitIntoJobRanges(ranges, 1000, 10), 1u); // no job system
    ASSERT_TRUE(CreateJobSystemQueue(3));
    EXPECT_EQ(ChooseJobRangeCount(1000, 10), 8u);
    EXPECT_EQ(SplitIntoJobRanges(ranges, 1000, 10), 8u);
    // The last range has to end exactly at the item count: 8 ranges of 125 items start at 0, 125
    // and so on up to 875, and 875 + 125 = 1000.
    EXPECT_EQ(ranges[7].startIndex + ranges[7].itemCount, 1000u);
    DestroyJobSystemQueue();
}

TEST(JobRangeTest, SplitGivesEqualRangesAndTheRemainderToTheLast)
{
    struct Case
    {
        uint64_t items;
        uint64_t wanted;
        std::vector<std::pair<uint64_t, uint64_t>> expected; // {start, count}
    };
    // The range size is rounded up, so fewer ranges than wanted may come out. 10 items in 4 give a
    // size of 3 and a last range of 1; 9 items in 4 also give 3, which uses up the items after
    // three ranges.
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {9, 4, {{0, 3}, {3, 3}, {6, 3}}},
        {3, 8, {{0, 1}, {1, 1}, {2, 1}}},
        {0, 4, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases)
    {
        JobRange ranges[kMaxJobRanges] = {};
        const uint64_t count = SplitIntoRanges(ranges, c.items, c.wanted);
        ASSERT_EQ(count, c.expected.size()) << c.items << " items in " << c.wanted;
        for (uint64_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].startIndex, c.expected[i].first);
            EXPECT_EQ(ranges[i].itemCount, c.expected[i].second);
            // Each range carries the number of ranges really made, not the number wanted: 3 for 9
            // items in 4.
            EXPECT_EQ(ranges[i].rangeCount, count);
        }
    }
}

TEST(JobBlockTest, ItemGroupsFillBlocksInOrderAndEmptyBlocksAreSkippedAtTheEnd)
{
    JobBlockEntry blocks[4] = {};
    // The last value is the capacity of one block, 4 items; it only happens to equal the number of
    // blocks.
    JobBlockState state{0, 0, 0, blocks, 4};
    dynamic_array<JobItemRange> ranges;
    dynamic_array<int32_t> groups;

    // Six items fill block 0 with 4 and put 2 into block 1. The group of 3 then tops block 1 up
    // with 2 and leaves 1 for block 2, so a group may span blocks and a block may hold ranges of
    // several groups.
    const JobRangeSpan first = AddItemsToJobBlocks(state, 6, ranges, groups);
    const JobRangeSpan empty = AddItemsToJobBlocks(state, 0, ranges, groups);
    const JobRangeSpan third = AddItemsToJobBlocks(state, 3, ranges, groups);

    EXPECT_EQ(first.firstRange, 0);
    EXPECT_EQ(first.rangeCount, 2);
    EXPECT_EQ(empty.rangeCount, 0);
    EXPECT_EQ(third.firstRange, 2);
    EXPECT_EQ(third.rangeCount, 2);

    const std::vector<std::pair<uint64_t, uint64_t>> expectedRanges = {{0, 4}, {4, 2}, {0, 2}, {2, 1}};
    const std::vector<int32_t> expectedGroups = {0, 0, 2, 2}; // group 1 had no items
    ASSERT_EQ(ranges.size(), expectedRanges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        EXPECT_EQ(ranges[i].startInGroup, expectedRanges[i].first) << "range " << i;
        EXPECT_EQ(ranges[i].itemCount, expectedRanges[i].second) << "range " << i;
        EXPECT_EQ(groups[i], expectedGroups[i]) << "range " << i;
    }
    EXPECT_EQ(state.currentBlock, 2);
    EXPECT_EQ(state.itemsInBlock, 1u);
    // The empty group still used up a number, which is why the third group is recorded as 2 and
    // the next one will be 3.
    EXPECT_EQ(state.nextItemGroup, 3);
    const std::pair<int64_t, int64_t> expectedBlocks[] = {{0, 1}, {1, 2}, {3, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(blocks[i].firstRange, expectedBlocks[i].first) << "block " << i;
        EXPECT_EQ(blocks[i].rangeCount, expectedBlocks[i].second) << "block " << i;
    }

    // The end is first range plus range count of the last block that is not empty. Block 3 was
    // never filled, so block 2 decides: 3 + 1 = 4.
    EXPECT_EQ(LastJobBlockEnd(blocks, 4), 4);
    EXPECT_EQ(PopLastJobBlockIndex(blocks, 4, 0), 3); // block 2 empties
    EXPECT_EQ(LastJobBlockEnd(blocks, 4), 3);
    // The last argument names the highest block a pop must leave alone. With 1, only blocks 2 and
    // 3 are looked at; with 0, block 1 gives up ranges 2 and 1, and then -1 comes back although
    // block 0 still holds range 0.
    EXPECT_EQ(PopLastJobBlockIndex(blocks, 4, 1), -1); // nothing left above block 1
    EXPECT_EQ(PopLastJobBlockIndex(blocks, 4, 0), 2);
    EXPECT_EQ(PopLastJobBlockIndex(blocks, 4, 0), 1);
    EXPECT_EQ(PopLastJobBlockIndex(blocks, 4, 0), -1);
    EXPECT_EQ(LastJobBlockEnd(blocks, 4), 1);
    blocks[0].rangeCount = 0;
    EXPECT_EQ(LastJobBlockEnd(blocks, 4), 0);
}

void CountCall(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// The index is ignored, so tests using this function prove how many jobs ran, not which indices
// they were given.
void CountIndexedCall(void* data, uint32_t)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Without workers only the test runs jobs, so what the queue can run shows
// exactly what has been kicked.
class JobBatcherTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CreateJobSystemQueue(0)); }
    void TearDown() override { DestroyJobSystemQueue(); }

    // Runs jobs on the calling thread until the queue has none left and returns how many ran. Jobs
    // still held by a batcher are out of its reach, so 0 means that nothing was kicked.
    static int RunEverything()
    {
        int ran = 0;
        while (HelpRunOneJob())
            ++ran;
        return ran;
    }
};

TEST_F(JobBatcherTest, BatchIsKickedAtEveryLimitAndAtDestruction)
{
    std::atomic<int> calls{0};
    std::vector<JobSyncPoint> syncPoints(10);
    std::vector<int> runnableAfter;
    {
        // The inner scope ends the batcher while the queue still exists; its destructor has to
        // kick the two jobs that never reached the limit.
        JobBatcher batcher(0, 4);
        for (int i = 0; i < 10; ++i)
        {
            batcher.Submit(syncPoints[i], CountCall, &calls, JobSyncPoint{});
            runnableAfter.push_back(RunEverything());
        }
        EXPECT_EQ(batcher.GetPendingJobCount(), 2);
    }
    runnableAfter.push_back(RunEverything());

    // The first ten entries follow the ten submissions and the last one follows the batcher's
    // destruction. Kicks after submissions 4 and 8 release 4 jobs each, and the remaining 2 appear
    // at the end.
    EXPECT_EQ(runnableAfter, (std::vector<int>{0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 2}));
    EXPECT_EQ(calls.load(), 10);
    for (const JobSyncPoint& syncPoint : syncPoints)
        EXPECT_TRUE(IsJobSyncPointDone(syncPoint));
}

TEST_F(JobBatcherTest, ParallelGroupsCountEachJobTowardsTheLimit)
{
    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    JobBatcher batcher(0, 4);
    batcher.SubmitParallel(syncPoint, CountIndexedCall, &calls, 3, nullptr, JobSyncPoint{});
    EXPECT_EQ(RunEverything(), 0);
    JobSyncPoint second;
    // The group is added whole before the limit counts: 3 + 2 = 5 jobs go out together instead of
    // being cut at 4.
    batcher.SubmitParallel(second, CountIndexedCall, &calls, 2, CountCall, syncPoint);
    EXPECT_EQ(batcher.GetPendingJobCount(), 0); // 5 jobs passed the limit: kicked
    // Waiting for the second group is enough, as it depends on the first: 3 jobs, 2 jobs and one
    // combine call make 6.
    WaitJobSyncPoint(second);
    EXPECT_EQ(calls.load(), 6);
    RunEverything();
}

TEST_F(JobBatcherTest, WaitingBeforeTheKickRunsTheGroupOnTheWaitingThread)
{
    std::atomic<int> calls{0};
    JobSyncPoint syncPoint;
    JobBatcher batcher(0, kJobBatchNeverKick);
    batcher.Submit(syncPoint, CountCall, &calls, JobSyncPoint{});
    EXPECT_FALSE(IsJobSyncPointDone(syncPoint));

    // The record's address is kept so that the next submission can be compared with it.
    const JobGroupRecord* group = syncPoint.group;
    WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(calls.load(), 1);

    // The kicked group is already done: the kick runs nothing and the record
    // goes back to the pool.
    batcher.Kick();
    EXPECT_EQ(RunEverything(), 0);
    EXPECT_EQ(calls.load(), 1);
    batcher.Submit(syncPoint, CountCall, &calls, JobSyncPoint{});
    // Getting the same record back proves that the kick returned it to the pool. This holds
    // because no other group is created between the kick and this submission.
    EXPECT_EQ(syncPoint.group, group);
    batcher.Kick();
    WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(calls.load(), 2);
}

TEST(JobBatcherLimitTest, WorkerCountLimitFollowsTheEngineQueue)
{
    // With a limit of 1, a batcher used without a job system holds nothing back beyond a single
    // job.
    EXPECT_EQ(JobBatcher(0, kJobBatchWorkerCount).GetBatchLimit(), 1); // no job system
    ASSERT_TRUE(CreateJobSystemQueue(3));
    EXPECT_EQ(JobBatcher(0, kJobBatchWorkerCount).GetBatchLimit(), 3);
    EXPECT_EQ(JobBatcher(0, 64).GetBatchLimit(), 64);
    DestroyJobSystemQueue();
}

// Many small batches with dependencies between them, on real workers.
TEST(JobBatcherThreadedTest, BatchedChainsFinishWithEveryJobRun)
{
    ASSERT_TRUE(CreateJobSystemQueue(2));
    std::atomic<int> calls{0};
    std::vector<JobSyncPoint> syncPoints(200);
    {
        // At 3 jobs a group, the limit of 8 is passed by every third group, at 9 jobs. The 200
        // groups thus make 66 kicks, and the destructor kicks the last two groups.
        JobBatcher batcher(0, 8);
        for (size_t i = 0; i < syncPoints.size(); ++i)
        {
            // Depending on the group three places back makes three interleaved chains, 0-3-6,
            // 1-4-7 and 2-5-8, and each dependency lies in the batch kicked just before.
            const JobSyncPoint dependency = i >= 3 ? syncPoints[i - 3] : JobSyncPoint{};
            batcher.SubmitParallel(syncPoints[i], CountIndexedCall, &calls, 3, nullptr, dependency);
        }
    }
    for (JobSyncPoint& syncPoint : syncPoints)
        WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(calls.load(), 600);
    DestroyJobSystemQueue();
}

// The parameter is the worker count, and -1 stands for no job system at all. TearDown destroys the
// queue in that case too, so the call has to accept that there is none.
class JobSyncPointListTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        if (GetParam() >= 0)
        {
            ASSERT_TRUE(CreateJobSystemQueue(GetParam()));
        }
    }
    void TearDown() override { DestroyJobSystemQueue(); }
};

TEST_P(JobSyncPointListTest, ClosedListWaitsForEverySubmission)
{
    std::atomic<int> calls{0};
    JobSyncPoint holder;
    BeginJobSyncPointList(holder, 3);
    ASSERT_TRUE(IsJobSyncPointListOpen(holder));
    // Each submission adds 4 indexed calls and one combine call, so three of them make the 15
    // expected below and use up the list's 3 entries.
    for (int i = 0; i < 3; ++i)
        SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 4, JobSyncPoint{}, CountCall, 0);
    EndJobSyncPointList(holder, 0);
    EXPECT_FALSE(IsJobSyncPointListOpen(holder));

    WaitJobSyncPoint(holder);
    EXPECT_EQ(calls.load(), 15);

    // An empty list and a list left open when the next one begins are waited
    // for and freed too.
    BeginJobSyncPointList(holder, 2);
    EndJobSyncPointList(holder, 0);
    WaitJobSyncPoint(holder);
    BeginJobSyncPointList(holder, 2);
    SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 2, JobSyncPoint{}, nullptr, 0);
    // Beginning again must first finish the list still open in the holder, so the count reads 17
    // with no wait in between. A list for 0 entries leaves the holder empty.
    BeginJobSyncPointList(holder, 0);
    EXPECT_EQ(calls.load(), 17);
    EXPECT_EQ(holder.group, nullptr);
}

std::string OpenListMessage(const char* function)
{
    return std::string(function) +
           "(): the sync point holds an open sync-point list; close it with EndJobSyncPointList";
}

// A holder with an open list handed to the calls for plain sync points is a
// caller's mistake. Each call reports it and then keeps the listed work and
// the list's memory safe: it reads done only once the listed work is, a wait
// waits for it, and clearing frees the list. Without workers nothing runs
// until the test waits, so "not done" is certain; it is checked before any
// wait, so that a regression fails rather than waits on the list's memory.
TEST(JobSyncPointListMisuseTest, PlainSyncPointCallsReportAnOpenListAndKeepItsWork)
{
    ASSERT_TRUE(CreateJobSystemQueue(0));
    std::atomic<int> calls{0};
    ScopedLogCapture capture;
    JobSyncPoint holder;
    BeginJobSyncPointList(holder, 2);
    SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 3, JobSyncPoint{}, nullptr, 0);
    ASSERT_FALSE(IsJobSyncPointDone(holder));

    // This wait runs the 3 listed jobs but leaves the list open, so the submission below can still
    // go into it.
    WaitJobSyncPointKeep(holder);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_TRUE(IsJobSyncPointListOpen(holder));
    EXPECT_TRUE(IsJobSyncPointDone(holder));

    SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 2, JobSyncPoint{}, nullptr, 0);
    WaitJobSyncPoint(holder);
    EXPECT_EQ(calls.load(), 5);
    EXPECT_EQ(holder.group, nullptr);

    BeginJobSyncPointList(holder, 2);
    ResetJobSyncPoint(holder); // frees the list without waiting
    EXPECT_EQ(holder.group, nullptr);

    BeginJobSyncPointList(holder, 2);
    SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 1, JobSyncPoint{}, nullptr, 0);
    // The submission waits for the listed job before it schedules its own, which nobody runs yet.
    // The count is therefore 6 right after the call and 7 only after the wait.
    SubmitJob(holder, CountCall, &calls, 0); // the listed work first, then the job
    EXPECT_EQ(calls.load(), 6);
    EXPECT_FALSE(IsJobSyncPointListOpen(holder));
    WaitJobSyncPoint(holder);
    EXPECT_EQ(calls.load(), 7);

    // One entry per misuse, in call order. Asking whether a list is open reports nothing, nor does
    // the last wait, whose holder has a plain group by then. SubmitJob is reported under
    // SubmitJobAfter.
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{
                                    OpenListMessage("IsJobSyncPointDone"),
                                    OpenListMessage("WaitJobSyncPointKeep"),
                                    OpenListMessage("IsJobSyncPointDone"),
                                    OpenListMessage("WaitJobSyncPoint"),
                                    OpenListMessage("ResetJobSyncPoint"),
                                    OpenListMessage("SubmitJobAfter"),
                                }));
    DestroyJobSystemQueue();
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobSyncPointListTest, testing::Values(-1, 0, 2),
                         [](const testing::TestParamInfo<int32_t>& paramInfo) {
                             // GoogleTest allows no minus sign in a test name, so -1 needs a name
                             // of its own.
                             return paramInfo.param < 0 ? std::string("NoJobSystem")
                                                        : std::to_string(paramInfo.param) + "Workers";
                         });

// Plain members without a lock are enough because completions run on the main thread, which also
// reads them. A completion run elsewhere is counted here and checked by the test afterwards.
struct CompletionLog
{
    std::vector<int> order; // main thread only
    int offMainThread = 0;
};

struct Completion
{
    CompletionLog* log;
    int number;
};

void RecordCompletion(void* data)
{
    auto* completion = static_cast<Completion*>(data);
    completion->log->order.push_back(completion->number);
    if (!IsMainThread())
        ++completion->log->offMainThread;
}

// Borrows the completions and the semaphore from the test, which keeps them alive until the worker
// is destroyed.
struct BackgroundTask
{
    Completion* completions;
    int count;
    EngineSemaphore* done;
};

void PostCompletionsInOrder(void* data)
{
    auto* task = static_cast<BackgroundTask*>(data);
    for (int i = 0; i < task->count; ++i)
        BackgroundWorkerInstance()->Post(RecordCompletion, &task->completions[i]);
    // The signal comes last, so whoever wakes from it knows that every post of this task is
    // already queued.
    task->done->Signal();
}

TEST(BackgroundWorkerTest, CompletionsRunOnlyInRunCompletionsOnTheMainThreadInPostingOrder)
{
    ASSERT_TRUE(CreateBackgroundWorker());
    CompletionLog log;
    std::vector<Completion> completions;
    for (int i = 0; i < 6; ++i)
        completions.push_back(Completion{&log, i});
    EngineSemaphore done;
    // Only 5 of the 6 completions are posted by the job. The main thread posts the sixth after the
    // semaphore wait, so the expected order spans two posting threads.
    BackgroundTask task{completions.data(), 5, &done};

    BackgroundWorkerInstance()->ScheduleJob(PostCompletionsInOrder, &task, JobSyncPoint{});
    done.Wait(); // the job has posted everything
    BackgroundWorkerInstance()->Post(RecordCompletion, &completions[5]);
    EXPECT_TRUE(log.order.empty());

    BackgroundWorkerInstance()->RunCompletions();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(log.offMainThread, 0);

    // Nodes are reused; a second frame delivers only what was posted since.
    BackgroundWorkerInstance()->Post(RecordCompletion, &completions[2]);
    BackgroundWorkerInstance()->RunCompletions();
    // The second pass finds nothing queued; a completion delivered twice would add another 2 to
    // the order.
    BackgroundWorkerInstance()->RunCompletions();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 2}));
    DestroyBackgroundWorker();
}

struct Reposting
{
    int runs = 0;
};

// Re-posts itself, as a completion that polls something every frame does;
// bounded so that a pass that never ended would fail rather than hang.
void RepostItself(void* data)
{
    auto* reposting = static_cast<Reposting*>(data);
    if (++reposting->runs < 1000)
        BackgroundWorkerInstance()->Post(RepostItself, data);
}

TEST(BackgroundWorkerTest, CompletionsPostedDuringAPassRunInTheNextAndOnlyOnTheMainThread)
{
    ASSERT_TRUE(CreateBackgroundWorker());
    Reposting reposting;
    BackgroundWorkerInstance()->Post(RepostItself, &reposting);
    BackgroundWorkerInstance()->RunCompletions();
    // The completion posted itself again while the pass was running, yet ran once: a pass takes
    // only what was queued when it began.
    EXPECT_EQ(reposting.runs, 1);
    BackgroundWorkerInstance()->RunCompletions();
    EXPECT_EQ(reposting.runs, 2);

    ScopedLogCapture capture;
    // Joining at once orders the other thread's work before the checks, so the plain counter can
    // be read without a lock.
    std::thread([] { BackgroundWorkerInstance()->RunCompletions(); }).join();
    EXPECT_EQ(reposting.runs, 2);
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{
                  "BackgroundWorker::RunCompletions(): called off the main thread; completions left queued"});
    BackgroundWorkerInstance()->RunCompletions();
    // The refused pass lost nothing: the completion it left queued runs now, taking the count from
    // 2 to 3.
    EXPECT_EQ(reposting.runs, 3);
    DestroyBackgroundWorker(); // the queued one is dropped
    EXPECT_EQ(reposting.runs, 3);
}

TEST(BackgroundWorkerTest, DestructionRunsQueuedJobsButDropsQueuedCompletions)
{
    ASSERT_TRUE(CreateBackgroundWorker());
    std::atomic<int> jobs{0};
    for (int i = 0; i < 40; ++i)
        BackgroundWorkerInstance()->ScheduleJob(CountCall, &jobs, JobSyncPoint{});
    CompletionLog log;
    Completion completion{&log, 1};
    BackgroundWorkerInstance()->Post(RecordCompletion, &completion);

    // Nothing waits for the 40 jobs beforehand, so destruction has to run those still queued. The
    // completion points at locals of this test and must not run any more.
    DestroyBackgroundWorker();
    EXPECT_EQ(BackgroundWorkerInstance(), nullptr);
    EXPECT_EQ(jobs.load(), 40);
    EXPECT_TRUE(log.order.empty());
}

// The pools are counted by the queues that use them; a release without a use
// must not take one away from the next queue.
TEST(JobContractTest, ReleasingRecordPoolsNobodyUsesIsReported)
{
    // Needs every earlier test in the process to have destroyed its queues; otherwise the release
    // below would take a use away from a live one.
    ASSERT_FALSE(JobRecordPoolsExist());
    {
        ScopedLogCapture log;
        ReleaseJobRecordPools();
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"ReleaseJobRecordPools(): the pools are not in use"});
    }
    ASSERT_TRUE(CreateJobSystemQueue(0));
    // A use count pushed to -1 by the stray release would only be back at 0 here, and the pools
    // would be missing.
    EXPECT_TRUE(JobRecordPoolsExist());
    DestroyJobSystemQueue();
    EXPECT_FALSE(JobRecordPoolsExist());
}

// Each case breaks a contract of the job calls once, with a queue without
// workers: the call reports it, and the work is either done before it returns
// or refused whole, never half scheduled.
TEST(JobContractTest, ContractBreaksReportAndRunOrRefuseTheWorkWhole)
{
    struct Case
    {
        const char* name;
        std::function<void(std::atomic<int>& calls)> breakContract;
        int calls;
        const char* message;
    };
    const Case cases[] = {
        {"submit into a holder without a list",
         [](std::atomic<int>& calls)
         {
             JobSyncPoint holder;
             SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 3, JobSyncPoint{}, nullptr, 0);
             EXPECT_EQ(calls.load(), 3); // done before the call returned
         },
         3, "SubmitParallelJobIntoList(): no sync-point list is open"},
        {"submit into a full list",
         [](std::atomic<int>& calls)
         {
             JobSyncPoint holder;
             BeginJobSyncPointList(holder, 1);
             SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 2, JobSyncPoint{}, nullptr, 0);
             SubmitParallelJobIntoList(holder, CountIndexedCall, &calls, 3, JobSyncPoint{}, nullptr, 0);
             // Waiting for the unlisted 3 jobs may also run the 2 listed ones, so anything from 3
             // to 5 is right here; the final wait settles it at 5.
             EXPECT_GE(calls.load(), 3); // the unlisted work is done before the call returned
             EndJobSyncPointList(holder, 0);
             WaitJobSyncPoint(holder);
         },
         5, "SubmitParallelJobIntoList(): the list is full (1 entries)"},
        {"more parallel jobs than the index bits hold",
         [](std::atomic<int>& calls)
         {
             JobSyncPoint syncPoint;
             // One job more than the mask allows. The whole group is refused, so neither an
             // indexed job nor the combine job runs and the sync point stays empty.
             SubmitParallelJobAfter(syncPoint, CountIndexedCall, &calls, kJobIndexMask + 1, JobSyncPoint{}, CountCall,
                                    0);
             EXPECT_EQ(syncPoint.group, nullptr);
         },
         0, "CreateParallelJobGroup(): 1073741824 jobs exceed the index bits (at most 1073741823)"},
        {"items into job blocks of capacity 0",
         [](std::atomic<int>&)
         {
             JobBlockEntry blocks[2] = {};
             JobBlockState state{0, 0, 0, blocks, 0};
             dynamic_array<JobItemRange> ranges;
             dynamic_array<int32_t> groups;
             const JobRangeSpan span = AddItemsToJobBlocks(state, 5, ranges, groups);
             EXPECT_EQ(span.rangeCount, 0);
             EXPECT_TRUE(ranges.empty());
         },
         0, "AddItemsToJobBlocks(): job blocks of capacity 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh queue and counter, so work left over from one cannot show up in
        // the next.
        ASSERT_TRUE(CreateJobSystemQueue(0));
        std::atomic<int> calls{0};
        {
            ScopedLogCapture log;
            c.breakContract(calls);
            // Comparing the whole list makes a second report fail as well as a missing one.
            EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        }
        EXPECT_EQ(calls.load(), c.calls);
        DestroyJobSystemQueue();
    }
}
} // namespace
