// Empty jobs: dispatch and wait cost per job on the engine job queue, as
// separate one-job groups and as one parallel group, against a plain pool of
// std::threads (one mutex, one condition variable, a deque of std::function)
// doing the same. Items are jobs.
//
// Parallel for: a fixed amount of arithmetic over 4M floats, cut three ways:
// the fixed ranges of SplitIntoJobRanges, 128 equal indexed jobs, and chunks
// claimed while the loop runs (SubmitParallelFor); run on 1, 2, 4, 8 and all
// processors (the waiting main thread is one of them; the claimed chunks on
// 2, 4 and 8). The per-core efficiency printed at the end is the
// one-processor time over processors x the time.
//
// The claimed chunks on two processors against ParallelFor/1 (release build,
// benchmarks at -O2, each run five randomly interleaved repetitions of 0.3 s,
// real-time medians, efficiency per run), 2027-01-01 at commit 1336d47e: 24
// runs on taskset -c 4,5 while other programs came and went on those cores
// (load average 15-17): 0.894 median, single runs 0.576-1.022; 16 runs on
// taskset -c 2,3 with those two cores otherwise idle (load 15-16): 0.974
// (0.869-0.997), the fixed ranges beside them 0.976 (0.893-0.995). The
// claimed path adds nothing measurable to the loop; the low runs are the
// machine's (a core taken by another program for part of a run, which
// the claims absorb only down to one chunk of 1/16 of the items). Four
// processors need four idle cores, which this machine did not have that day
// (runs on four cores shared with a fuzzing run: 0.49-0.54 for the fixed
// ranges and the claimed chunks alike).
// Four processors, at ebc84879 on taskset -c 5-8 with those four cores
// otherwise idle (load average 10.8-12.6 from another build on other
// cores), 8 runs as above: the claimed chunks 0.97 per core (runs
// 0.96-0.99), the fixed ranges beside them 0.97 (0.96-0.98).
//
// Stream buffer: 64 MB of 4 KB records through a 1 MB threaded ring, one
// writer and one reader thread, against the same copies in and out of a 1 MB
// buffer with memcpy on one thread. Bytes per second are the payload moved.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Runtime/core/Jobs/JobParallelFor.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
constexpr int kJobsPerIteration = 1000;

void EmptyJob(void*) {}

void EmptyIndexedJob(void*, uint32_t) {}

int32_t AllWorkers()
{
    return DefaultJobWorkerCount(ProcessorCount());
}

class ScopedJobSystem
{
public:
    explicit ScopedJobSystem(int32_t workers)
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateJobSystemQueue(workers);
    }
    ~ScopedJobSystem() { DestroyJobSystemQueue(); }
};

void BM_JobQueue_EmptySingleJobs(benchmark::State& state)
{
    ScopedJobSystem jobs(AllWorkers());
    std::vector<JobSyncPoint> syncPoints(kJobsPerIteration);
    for (auto _ : state)
    {
        for (JobSyncPoint& syncPoint : syncPoints)
            SubmitJob(syncPoint, EmptyJob, nullptr, 0);
        for (JobSyncPoint& syncPoint : syncPoints)
            WaitJobSyncPoint(syncPoint);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}
BENCHMARK(BM_JobQueue_EmptySingleJobs)->UseRealTime();

void BM_JobQueue_EmptyParallelGroup(benchmark::State& state)
{
    ScopedJobSystem jobs(AllWorkers());
    JobSyncPoint syncPoint;
    for (auto _ : state)
    {
        SubmitParallelJob(syncPoint, EmptyIndexedJob, nullptr, kJobsPerIteration, nullptr, 0);
        WaitJobSyncPoint(syncPoint);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}
BENCHMARK(BM_JobQueue_EmptyParallelGroup)->UseRealTime();

// One empty job submitted and waited for at a time: the latency of waking a
// worker and of learning that it finished.
void BM_JobQueue_EmptyJobRoundTrip(benchmark::State& state)
{
    ScopedJobSystem jobs(AllWorkers());
    JobSyncPoint syncPoint;
    for (auto _ : state)
    {
        SubmitJob(syncPoint, EmptyJob, nullptr, 0);
        WaitJobSyncPoint(syncPoint);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobQueue_EmptyJobRoundTrip)->UseRealTime();

// The baseline: what a straightforward pool costs for the same work.
class PlainThreadPool
{
public:
    explicit PlainThreadPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    ~PlainThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_WorkReady.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void Submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Tasks.push_back(std::move(task));
            ++m_Unfinished;
        }
        m_WorkReady.notify_one();
    }
    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_AllDone.wait(lock, [this] { return m_Unfinished == 0; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_WorkReady.wait(lock, [this] { return m_Quit || !m_Tasks.empty(); });
            if (m_Quit && m_Tasks.empty())
                return;
            std::function<void()> task = std::move(m_Tasks.front());
            m_Tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            if (--m_Unfinished == 0)
                m_AllDone.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_WorkReady;
    std::condition_variable m_AllDone;
    std::deque<std::function<void()>> m_Tasks;
    int m_Unfinished = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

void BM_PlainThreadPool_EmptyJobs(benchmark::State& state)
{
    PlainThreadPool pool(AllWorkers());
    for (auto _ : state)
    {
        for (int i = 0; i < kJobsPerIteration; ++i)
            pool.Submit([] {});
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerIteration);
}
BENCHMARK(BM_PlainThreadPool_EmptyJobs)->UseRealTime();

// The parallel-for work: a fixed amount of arithmetic per float.
void ProcessItems(const float* input, float* output, uint64_t begin, uint64_t end)
{
    for (uint64_t i = begin; i < end; ++i)
    {
        float value = input[i];
        for (int step = 0; step < 8; ++step)
            value = std::sqrt(value * value + 1.0f) * 0.5f;
        output[i] = value;
    }
}

constexpr size_t kParallelItems = 4 << 20;
constexpr uint32_t kIndexedJobCount = 128;

// The input, and the output a serial loop gives, made once for every case.
struct ParallelForInput
{
    std::vector<float> input;
    std::vector<float> expected;
    ParallelForInput()
        : input(kParallelItems)
        , expected(kParallelItems)
    {
        for (size_t i = 0; i < kParallelItems; ++i)
            input[i] = static_cast<float>(i % 1000);
        ProcessItems(input.data(), expected.data(), 0, kParallelItems);
    }
};

const ParallelForInput& SharedParallelInput()
{
    static const ParallelForInput s_Input;
    return s_Input;
}

struct ParallelForData
{
    const float* input;
    float* output;
    JobRange ranges[kMaxJobRanges];
};

void ProcessRange(void* data, uint32_t index)
{
    auto* work = static_cast<ParallelForData*>(data);
    const JobRange& range = work->ranges[index];
    ProcessItems(work->input, work->output, range.startIndex, range.startIndex + range.itemCount);
}

void ProcessIndexedSlice(void* data, uint32_t index)
{
    auto* work = static_cast<ParallelForData*>(data);
    constexpr uint64_t kSlice = kParallelItems / kIndexedJobCount;
    ProcessItems(work->input, work->output, index * kSlice, (index + 1) * kSlice);
}

void ProcessChunk(void* data, uint64_t begin, uint64_t end)
{
    auto* work = static_cast<ParallelForData*>(data);
    ProcessItems(work->input, work->output, begin, end);
}

enum class ParallelForSplit
{
    kStaticRanges, // SplitIntoJobRanges: at most 16 ranges fixed before the start
    kIndexedJobs,  // 128 equal indexed jobs
    kClaimedChunks // SubmitParallelFor: chunks claimed while the loop runs
};

// The argument is the number of processors used: the main thread plus
// argument - 1 workers (0: every processor). Every case checks its output
// against the serial loop's.
void RunParallelForCase(benchmark::State& state, ParallelForSplit split)
{
    const int32_t processors = state.range(0) == 0 ? AllWorkers() + 1 : static_cast<int32_t>(state.range(0));
    ScopedJobSystem jobs(processors - 1);
    const ParallelForInput& shared = SharedParallelInput();
    std::vector<float> output(kParallelItems);
    ParallelForData data{shared.input.data(), output.data(), {}};
    JobParallelFor loop;
    JobSyncPoint syncPoint;
    for (auto _ : state)
    {
        switch (split)
        {
        case ParallelForSplit::kStaticRanges:
        {
            const uint64_t count = SplitIntoJobRanges(data.ranges, kParallelItems, 4096);
            SubmitParallelJob(syncPoint, ProcessRange, &data, static_cast<uint32_t>(count), nullptr, 0);
            break;
        }
        case ParallelForSplit::kIndexedJobs:
            SubmitParallelJob(syncPoint, ProcessIndexedSlice, &data, kIndexedJobCount, nullptr, 0);
            break;
        case ParallelForSplit::kClaimedChunks:
            SubmitParallelFor(syncPoint, loop, ProcessChunk, &data, kParallelItems, 4096);
            break;
        }
        WaitJobSyncPoint(syncPoint);
        benchmark::DoNotOptimize(output.data());
    }
    if (output != shared.expected)
        state.SkipWithError("the parallel loop's output differs from the serial loop's");
    state.counters["processors"] = processors;
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}

void BM_JobQueue_ParallelFor(benchmark::State& state)
{
    RunParallelForCase(state, ParallelForSplit::kStaticRanges);
}
BENCHMARK(BM_JobQueue_ParallelFor)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_JobQueue_ParallelForIndexed(benchmark::State& state)
{
    RunParallelForCase(state, ParallelForSplit::kIndexedJobs);
}
BENCHMARK(BM_JobQueue_ParallelForIndexed)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JobQueue_ParallelForClaimed(benchmark::State& state)
{
    RunParallelForCase(state, ParallelForSplit::kClaimedChunks);
}
BENCHMARK(BM_JobQueue_ParallelForClaimed)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr uint32_t kStreamBytes = 64u << 20;
constexpr uint32_t kRecordBytes = 4096;

void BM_StreamBuffer_Throughput(benchmark::State& state)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    std::vector<char> source(kRecordBytes, 'x');
    std::vector<char> sink(kRecordBytes);
    for (auto _ : state)
    {
        ThreadedStreamBuffer stream(kStreamThreadedRing, 1u << 20, kMemTest);
        std::thread reader(
            [&]
            {
                for (uint32_t done = 0; done < kStreamBytes; done += kRecordBytes)
                {
                    std::memcpy(sink.data(), stream.GetReadData(kRecordBytes), kRecordBytes);
                    stream.ReleaseReads();
                }
            });
        for (uint32_t done = 0; done < kStreamBytes; done += kRecordBytes)
        {
            std::memcpy(stream.GetWriteData(kRecordBytes), source.data(), kRecordBytes);
            stream.SubmitWrites();
        }
        reader.join();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kStreamBytes});
}
BENCHMARK(BM_StreamBuffer_Throughput)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same two copies per record (into a 1 MB buffer and out again) on one
// thread: what the stream costs beyond the copies themselves.
void BM_Memcpy_Throughput(benchmark::State& state)
{
    std::vector<char> source(kRecordBytes, 'x');
    std::vector<char> ring(1u << 20);
    std::vector<char> sink(kRecordBytes);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (uint32_t done = 0; done < kStreamBytes; done += kRecordBytes)
        {
            std::memcpy(ring.data() + offset, source.data(), kRecordBytes);
            benchmark::ClobberMemory();
            std::memcpy(sink.data(), ring.data() + offset, kRecordBytes);
            offset = (offset + kRecordBytes) % ring.size();
        }
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kStreamBytes});
}
BENCHMARK(BM_Memcpy_Throughput)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    const std::string baseline = "BM_JobQueue_ParallelFor/1/real_time";
    std::vector<BaselineRatio> ratios;
    for (const char* split :
         {"BM_JobQueue_ParallelFor", "BM_JobQueue_ParallelForIndexed", "BM_JobQueue_ParallelForClaimed"})
        for (int cores : {2, 4, 8})
            ratios.push_back({std::string(split) + "/" + std::to_string(cores) + "/real_time", baseline, cores});
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios));
}
