// Empty jobs: dispatch and wait cost per job on the engine job queue, as
// separate one-job groups and as one parallel group, against a plain pool of
// std::threads (one mutex, one condition variable, a deque of std::function)
// doing the same. Items are jobs.
//
// Parallel for: a fixed amount of arithmetic over 4M floats, cut with
// SplitIntoJobRanges and run on 1, 2 and all processors (the waiting main
// thread is one of them). Compare the times across the argument.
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
#include <thread>
#include <vector>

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
    for (uint64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        float value = work->input[i];
        for (int step = 0; step < 8; ++step)
            value = std::sqrt(value * value + 1.0f) * 0.5f;
        work->output[i] = value;
    }
}

// The argument is the number of processors used: the main thread plus
// argument - 1 workers.
void BM_JobQueue_ParallelFor(benchmark::State& state)
{
    const int32_t processors = state.range(0) == 0 ? AllWorkers() + 1 : static_cast<int32_t>(state.range(0));
    ScopedJobSystem jobs(processors - 1);
    constexpr size_t kItems = 4 << 20;
    std::vector<float> input(kItems);
    std::vector<float> output(kItems);
    for (size_t i = 0; i < kItems; ++i)
        input[i] = static_cast<float>(i % 1000);
    ParallelForData data{input.data(), output.data(), {}};
    JobSyncPoint syncPoint;
    for (auto _ : state)
    {
        const uint64_t count = SplitIntoJobRanges(data.ranges, kItems, 4096);
        SubmitParallelJob(syncPoint, ProcessRange, &data, static_cast<uint32_t>(count), nullptr, 0);
        WaitJobSyncPoint(syncPoint);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["processors"] = processors;
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JobQueue_ParallelFor)->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
