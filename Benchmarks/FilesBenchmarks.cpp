// Throughput of the files module against the plain copies it stands in for.
//
//   MemoryFile/write - 16 MiB written in chunks through a MemoryFile into fresh
//                      multi-block data (8 KiB blocks allocated as it grows)
//   memcpy/write     - the same chunks copied into a freshly allocated 16 MiB
//                      buffer (its pages are touched for the first time too)
//   MemoryFile/read  - the 16 MiB read back sequentially in chunks
//   memcpy/read      - the same chunks copied out of a filled buffer
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/MemoryFileData.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
constexpr uint64_t kTotalBytes = 16u << 20;

std::vector<uint8_t> MakeChunk(size_t size)
{
    std::vector<uint8_t> chunk(size);
    for (size_t i = 0; i < size; ++i)
        chunk[i] = static_cast<uint8_t>(i * 31 + 7);
    return chunk;
}

void MemoryFileWrite(benchmark::State& state)
{
    const std::vector<uint8_t> chunk = MakeChunk(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        MemoryFile file(kMemFile, nullptr, kFileModeWrite);
        uint64_t written = 0;
        for (uint64_t done = 0; done < kTotalBytes; done += chunk.size())
            file.Write(chunk.size(), chunk.data(), &written);
        benchmark::DoNotOptimize(file.Size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void MemcpyWrite(benchmark::State& state)
{
    const std::vector<uint8_t> chunk = MakeChunk(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kTotalBytes));
        for (uint64_t done = 0; done < kTotalBytes; done += chunk.size())
            std::memcpy(buffer + done, chunk.data(), chunk.size());
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
        std::free(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void MemoryFileRead(benchmark::State& state)
{
    const std::vector<uint8_t> chunk = MakeChunk(static_cast<size_t>(state.range(0)));
    MemoryFile file(kMemFile, nullptr, kFileModeReadWrite);
    uint64_t count = 0;
    for (uint64_t done = 0; done < kTotalBytes; done += chunk.size())
        file.Write(chunk.size(), chunk.data(), &count);
    std::vector<uint8_t> out(chunk.size());
    for (auto _ : state)
    {
        for (uint64_t done = 0; done < kTotalBytes; done += out.size())
            file.ReadAt(done, out.size(), out.data(), &count);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void MemcpyRead(benchmark::State& state)
{
    const std::vector<uint8_t> chunk = MakeChunk(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> source(kTotalBytes);
    for (uint64_t done = 0; done < kTotalBytes; done += chunk.size())
        std::memcpy(source.data() + done, chunk.data(), chunk.size());
    std::vector<uint8_t> out(chunk.size());
    for (auto _ : state)
    {
        for (uint64_t done = 0; done < kTotalBytes; done += out.size())
            std::memcpy(out.data(), source.data() + done, out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

BENCHMARK(MemoryFileWrite)->Name("MemoryFile/write")->Arg(4096)->Arg(65536);
BENCHMARK(MemcpyWrite)->Name("memcpy/write")->Arg(4096)->Arg(65536);
BENCHMARK(MemoryFileRead)->Name("MemoryFile/read")->Arg(4096)->Arg(65536);
BENCHMARK(MemcpyRead)->Name("memcpy/read")->Arg(4096)->Arg(65536);
} // namespace

namespace
{
void PrepareFixtures()
{
    // Steady-state system heap for every case: without fixed thresholds glibc
    // trims and re-faults the freed 16 MiB between iterations depending on the
    // order the cases run in, which swamps what is measured.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareFixtures);
}
