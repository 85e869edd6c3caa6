// Video clips inside engine files: serving a 16 MiB clip to the media
// framework through the "veltovideo" scheme (pooled 128 KiB chunks handed over
// without a copy) against reading the same bytes from the clip's file
// provider; and a pool buffer's take and return against malloc and free.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/RunLoop.h"
#include "Runtime/Audio/video/MediaLoader.h"
#include "Runtime/Audio/video/VideoDataFileProvider.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// 16,777,216 bytes, which is 128 chunks of 128 KiB with no partial chunk at the end.
constexpr size_t kVideoBenchClipSize = 16u * 1024u * 1024u;
const char* const kVideoBenchFile = "velto_video_loader_bench.data";

// The clip on disk, made once per process.
const std::string& VideoBenchClipPath()
{
    // The initialiser of a static local runs on the first call only, so the benchmarks that need
    // the clip share one file, and a run that needs none never writes it.
    static const std::string path = []
    {
        std::vector<char> bytes(kVideoBenchClipSize);
        // Only the low eight bits are kept: byte 1 is 31, and byte 9 is 279 - 256 = 23. As 31 is
        // odd, the pattern goes through all 256 values before it repeats.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31u);
        if (FILE* out = std::fopen(kVideoBenchFile, "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        // Given a null buffer, realpath allocates the result with malloc, hence the free below. On
        // failure it returns null; the relative name is used then, and freeing null does nothing.
        char* absolute = realpath(kVideoBenchFile, nullptr);
        std::string result = absolute != nullptr ? absolute : kVideoBenchFile;
        std::free(absolute);
        return result;
    }();
    return path;
}

// Whole clip through the loader: requests of up to 8 MiB each, as the
// framework makes them, until every byte was handed over.
void BM_ServeClipThroughVideoScheme(benchmark::State& state)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    kit::media::Library library;
    kit::media::AssetDescription clip;
    clip.durationSeconds = 10.0;
    // The address is the scheme followed by the absolute path of the very file the loader opens
    // below.
    library.AddAsset("veltovideo://" + VideoBenchClipPath(), clip);
    kit::media::Library::Install(&library);
    VideoDataBufferPool::Create();
    AVFoundationMediaLoader loader(nullptr, false);
    if (!loader.OpenWithFile(core::string(VideoBenchClipPath().c_str()), 0, 0))
    {
        state.SkipWithError("the loader did not open the clip");
        return;
    }
    int64_t served = 0;
    for (auto _ : state)
    {
        int64_t offset = 0;
        uint32_t checksum = 0;
        while (offset < int64_t(kVideoBenchClipSize))
        {
            kit::media::ResourceLoadingRequest request;
            request.dataRequested = true;
            request.requestedOffset = offset;
            request.currentOffset = offset;
            // Each request asks for everything that is left, and the loader reports through
            // currentOffset how far it got. If the first one stops at 8 MiB, the next starts there
            // and asks for the remaining 8 MiB.
            request.requestedLength = int64_t(kVideoBenchClipSize) - offset;
            // A request that is refused or makes no progress ends the pass, since repeating it
            // from the same offset could go on forever. The short total is then caught after the
            // loop.
            if (!loader.ShouldWaitForLoadingOfRequestedResource(request) || request.currentOffset <= offset)
                break;
            // Reading one byte of each chunk makes the result depend on the delivered data, at
            // next to no cost beside the serving itself.
            for (const std::shared_ptr<kit::media::Data>& chunk : request.Responses())
                checksum += chunk->Bytes()[chunk->Length() - 1];
            offset = request.currentOffset;
        }
        benchmark::DoNotOptimize(checksum);
        served = offset;
    }
    if (served != int64_t(kVideoBenchClipSize))
        state.SkipWithError("the clip was not served whole");
    state.SetBytesProcessed(state.iterations() * int64_t(kVideoBenchClipSize));
    // The loader is closed while the pool still exists, and the global pointers to the library and
    // the run loop are cleared last, because both objects are locals of this function.
    loader.Close();
    VideoDataBufferPool::Destroy();
    kit::media::Library::Install(nullptr);
    kit::RunLoop::SetMain(nullptr);
}
BENCHMARK(BM_ServeClipThroughVideoScheme)->Unit(benchmark::kMillisecond);

// The same bytes in the same chunk size straight from the provider.
void BM_ReadClipFromProvider(benchmark::State& state)
{
    VideoDataFileProvider provider;
    if (!provider.Init(core::string(VideoBenchClipPath().c_str()), 0, 0))
    {
        state.SkipWithError("the provider did not open the clip");
        return;
    }
    // Allocated once outside the timed loop, so the baseline measures reading alone.
    std::vector<uint8_t> buffer(VideoDataBufferPool::kBufferSize);
    uint64_t read = 0;
    for (auto _ : state)
    {
        uint32_t checksum = 0;
        read = 0;
        while (read < kVideoBenchClipSize)
        {
            const uint64_t got = provider.ReadAt(read, buffer.size(), buffer.data());
            // Zero bytes would leave the position where it is and the loop without an end. Past
            // this check got is at least 1, so the index got - 1 below is valid.
            if (got == 0)
                break;
            checksum += buffer[got - 1];
            read += got;
        }
        benchmark::DoNotOptimize(checksum);
    }
    if (read != kVideoBenchClipSize)
        state.SkipWithError("the clip was not read whole");
    state.SetBytesProcessed(state.iterations() * int64_t(kVideoBenchClipSize));
}
BENCHMARK(BM_ReadClipFromProvider)->Unit(benchmark::kMillisecond);

void BM_PoolTakeAndReturn(benchmark::State& state)
{
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    VideoDataBufferPool::Create();
    VideoDataBufferPool& pool = *VideoDataBufferPool::Instance();
    for (auto _ : state)
    {
        // The buffer goes back before the next take, so a single one circulates however many
        // passes run. That is why exactly one idle buffer is expected afterwards.
        void* buffer = pool.Take();
        static_cast<char*>(buffer)[0] = 1;
        benchmark::DoNotOptimize(buffer);
        pool.Return(buffer);
    }
    if (pool.IdleCount() != 1)
        state.SkipWithError("the pool did not keep its one buffer");
    VideoDataBufferPool::Destroy();
    kit::RunLoop::SetMain(nullptr);
}
BENCHMARK(BM_PoolTakeAndReturn);

void BM_MallocAndFree128K(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* buffer = std::malloc(VideoDataBufferPool::kBufferSize);
        // The same one-byte write as in the pool benchmark. Together with DoNotOptimize it keeps
        // the compiler from dropping the malloc and free pair altogether.
        static_cast<char*>(buffer)[0] = 1;
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
}
BENCHMARK(BM_MallocAndFree128K);
} // namespace

int main(int argc, char** argv)
{
    // The thread identity, the allocators and the file system root are set up before any benchmark
    // opens the clip.
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    CreateFileSystemRoot();
    const int status = RunBenchmarksWithRatios(argc, argv,
                                               {{"BM_ServeClipThroughVideoScheme", "BM_ReadClipFromProvider"},
                                                {"BM_PoolTakeAndReturn", "BM_MallocAndFree128K"}});
    // Runs after the last benchmark has finished with the clip. When a filter selected only the
    // pool benchmarks, the file was never made and the failed removal is ignored.
    std::remove(kVideoBenchFile);
    return status;
}
