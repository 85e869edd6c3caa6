#include "Runtime/core/Jobs/JobParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Items cost very different amounts: item i runs i % 61 rounds, and every
// 97th item a hundred times more, so equal ranges take unequal times.
struct UnevenWork
{
    std::vector<double> output;
    std::vector<std::atomic<int>> visits;
    std::atomic<uint64_t> chunks{0};
    std::atomic<uint64_t> smallestChunk{~uint64_t{0}};
    std::atomic<uint64_t> shortChunks{0}; // chunks below the minimum
    uint64_t minimum = 1;

    explicit UnevenWork(size_t count)
        : output(count)
        , visits(count)
    {
    }
};

double UnevenItem(uint64_t i)
{
    const uint64_t rounds = (i % 61) * (i % 97 == 0 ? 100 : 1);
    double value = static_cast<double>(i);
    for (uint64_t r = 0; r < rounds; ++r)
        value = std::sqrt(value * value + 1.0);
    return value;
}

void RunUnevenChunk(void* data, uint64_t begin, uint64_t end)
{
    auto* work = static_cast<UnevenWork*>(data);
    work->chunks.fetch_add(1);
    uint64_t smallest = work->smallestChunk.load();
    while (end - begin < smallest && !work->smallestChunk.compare_exchange_weak(smallest, end - begin))
    {
    }
    if (end - begin < work->minimum)
        work->shortChunks.fetch_add(1);
    for (uint64_t i = begin; i < end; ++i)
    {
        work->visits[i].fetch_add(1);
        work->output[i] = UnevenItem(i);
    }
}

struct ParallelForCase
{
    const char* name;
    int32_t workers;
    uint64_t items;
    uint64_t minimumPerChunk;
};

const ParallelForCase kParallelForCases[] = {
    {"NoJobSystem", -1, 10007, 16},  {"NoWorkers", 0, 10007, 16},     {"ThreeWorkers", 3, 10007, 16},
    {"SevenWorkers", 7, 100003, 64}, {"FewerItemsThanJobs", 7, 3, 1}, {"MinimumAboveTheItemCount", 3, 50, 1000},
};

class ParallelForTest : public testing::TestWithParam<ParallelForCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().workers >= 0)
        {
            ASSERT_TRUE(CreateJobSystemQueue(GetParam().workers));
        }
    }
    void TearDown() override
    {
        if (GetParam().workers >= 0)
            DestroyJobSystemQueue();
    }
};

// Every item is computed exactly once and the results equal a serial loop's;
// every chunk but the last holds at least the minimum, and no job system, no
// workers or a minimum above the item count make one job.
TEST_P(ParallelForTest, UnevenWorkGivesTheSerialResultsWithEachItemOnce)
{
    const ParallelForCase& c = GetParam();
    UnevenWork work(c.items);
    work.minimum = c.minimumPerChunk;
    JobParallelFor loop;
    JobSyncPoint syncPoint;
    const uint32_t jobs = SubmitParallelFor(syncPoint, loop, &RunUnevenChunk, &work, c.items, c.minimumPerChunk);
    WaitJobSyncPoint(syncPoint);

    for (uint64_t i = 0; i < c.items; ++i)
    {
        ASSERT_EQ(work.visits[i].load(), 1) << "item " << i;
        ASSERT_EQ(work.output[i], UnevenItem(i)) << "item " << i;
    }
    EXPECT_EQ(work.chunks.load(), loop.chunkCount);
    EXPECT_LE(work.shortChunks.load(), 1u); // only the last may be short
    const uint64_t expectedJobs = c.workers <= 0 ? 1 : static_cast<uint64_t>(c.workers) + 1;
    EXPECT_EQ(jobs, std::min(expectedJobs, loop.chunkCount));
    if (c.items >= c.minimumPerChunk * expectedJobs * kParallelForChunksPerJob)
    {
        // Plenty of items: between 4 and 8 chunks for each job.
        EXPECT_GE(loop.chunkCount, expectedJobs * 4);
        EXPECT_LE(loop.chunkCount, expectedJobs * 8);
    }
    if (c.minimumPerChunk >= c.items)
    {
        EXPECT_EQ(loop.chunkCount, 1u);
    }
}
INSTANTIATE_TEST_SUITE_P(Jobs, ParallelForTest, testing::ValuesIn(kParallelForCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct BlockedFirstChunk
{
    std::atomic<uint64_t> othersDone{0};
    uint64_t chunkCount = 0;
};

// The chunk holding item 0 runs only once every other chunk has finished:
// with ranges fixed per job, the job that holds it would also hold chunks
// nobody else may take, and the loop would never end.
void WaitForTheOtherChunks(void* data, uint64_t begin, uint64_t)
{
    auto* state = static_cast<BlockedFirstChunk*>(data);
    if (begin != 0)
    {
        state->othersDone.fetch_add(1);
        return;
    }
    while (state->othersDone.load() + 1 < state->chunkCount)
        std::this_thread::yield();
}

TEST(ParallelForClaimTest, AChunkThatStallsLeavesTheRestToTheOtherJobs)
{
    ASSERT_TRUE(CreateJobSystemQueue(3));
    BlockedFirstChunk state;
    state.chunkCount = 4 * kParallelForChunksPerJob; // every chunk of 4 jobs, 1 item each
    JobParallelFor loop;
    JobSyncPoint syncPoint;
    EXPECT_EQ(SubmitParallelFor(syncPoint, loop, &WaitForTheOtherChunks, &state, state.chunkCount, 1), 4u);
    WaitJobSyncPoint(syncPoint);
    EXPECT_EQ(loop.chunkCount, state.chunkCount);
    EXPECT_EQ(state.othersDone.load(), state.chunkCount - 1);
    DestroyJobSystemQueue();
}

// Every thread's first chunk, held until all five threads of the loop (four
// workers and the waiting one) hold one, so that none can reach another's run
// before it claimed from its own.
struct FirstClaims
{
    static constexpr int kThreads = 5;
    std::atomic<int> arrived{0};
    std::atomic<uint64_t> firstChunk[kThreads + 1];
    FirstClaims()
    {
        for (auto& chunk : firstChunk)
            chunk.store(~uint64_t{0});
    }
};
thread_local bool t_ClaimedOnce = false;

void RecordFirstClaim(void* data, uint64_t begin, uint64_t)
{
    auto* claims = static_cast<FirstClaims*>(data);
    if (t_ClaimedOnce)
        return;
    t_ClaimedOnce = true;
    // The waiting thread records in slot 0, worker k in slot k + 1.
    claims->firstChunk[CurrentJobWorkerIndex() + 1].store(begin);
    claims->arrived.fetch_add(1);
    while (claims->arrived.load() < FirstClaims::kThreads)
        std::this_thread::yield();
}

// The waiting thread starts in the first run and worker k in the run after
// k's, so a loop that runs again over the same items gives each thread the
// items it had before.
TEST(ParallelForClaimTest, EachThreadClaimsFromItsOwnRunFirst)
{
    ASSERT_TRUE(CreateJobSystemQueue(FirstClaims::kThreads - 1));
    FirstClaims claims;
    t_ClaimedOnce = false;
    JobParallelFor loop;
    JobSyncPoint syncPoint;
    const uint64_t items = FirstClaims::kThreads * kParallelForChunksPerJob; // one item a chunk
    ASSERT_EQ(SubmitParallelFor(syncPoint, loop, &RecordFirstClaim, &claims, items, 1),
              static_cast<uint32_t>(FirstClaims::kThreads));
    WaitJobSyncPoint(syncPoint);
    ASSERT_EQ(loop.runCount, static_cast<uint32_t>(FirstClaims::kThreads));
    for (int thread = 0; thread < FirstClaims::kThreads; ++thread)
        EXPECT_EQ(claims.firstChunk[thread].load(), thread * kParallelForChunksPerJob) << "thread " << thread;
    DestroyJobSystemQueue();
}

void CountItems(void* data, uint64_t begin, uint64_t end)
{
    static_cast<std::atomic<uint64_t>*>(data)->fetch_add(end - begin);
}

TEST(ParallelForClaimTest, NoItemsOrNoFunctionSubmitNothing)
{
    ASSERT_TRUE(CreateJobSystemQueue(2));
    std::atomic<uint64_t> counted{0};
    JobParallelFor loop;
    JobSyncPoint syncPoint;
    EXPECT_EQ(SubmitParallelFor(syncPoint, loop, &CountItems, &counted, 0, 1), 0u);
    EXPECT_EQ(syncPoint.group, nullptr);

    ScopedLogCapture log;
    EXPECT_EQ(SubmitParallelFor(syncPoint, loop, nullptr, &counted, 10, 1), 0u);
    EXPECT_EQ(syncPoint.group, nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("SubmitParallelFor(): no chunk function for 10 items"), std::string::npos);

    RunParallelFor(&CountItems, &counted, 1000, 7);
    EXPECT_EQ(counted.load(), 1000u);
    DestroyJobSystemQueue();
}
} // namespace
