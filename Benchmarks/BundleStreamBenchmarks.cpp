// A 64 MB LZ4 bundle fed in 16 KB pieces through the bundle stream operation
// (folder, lock file, conversion, CRC-free finish and archive open) against the
// archive converter alone on the same bytes and pieces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/archive/ArchiveStorageConverter.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"

namespace
{
// The source is 67,108,864 bytes and a piece 16,384, so an archive of about the same size takes
// roughly 4,096 feeds per iteration.
constexpr size_t kBundleBenchSize = 64u << 20;
constexpr size_t kBundleBenchPiece = 16u << 10;

// Built on the first call and then shared, so both cases feed identical bytes. They call it before
// their loops, which keeps the building out of the times.
const std::vector<uint8_t>& BundleBenchArchive()
{
    static std::vector<uint8_t> s_Bytes = []
    {
        std::vector<uint8_t> data(kBundleBenchSize);
        uint32_t state = 12345;
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Mostly noise with short repeats: the LZ4 archive stays near 64 MB.
            if ((i & 3) == 0)
                state = state * 1664525u + 1013904223u;
            // Each state gives four bytes, lowest first: i & 3 runs 0, 1, 2, 3 and shifts by 0, 8,
            // 16, 24. The fixed seed makes the data the same in every run.
            data[i] = static_cast<uint8_t>(state >> (8 * (i & 3)));
        }
        const char* path = "mem:/bundle-bench-source";
        CreateFileSystemRoot();
        // Held for the program's life: every case writes below "mem:/".
        FileSystemInstance()->AcquireMemoryFileSystem();
        ArchiveWriter writer;
        writer.Begin(path, false);
        writer.BeginBlock(false, kCompressionLz4, 0, 0x20000);
        writer.AddData(data.data(), data.size());
        // The single node spans the whole block, from offset 0 to the full data size.
        writer.AddNode("CAB-bench", 4, 0, data.size());
        writer.Finish(nullptr);
        core::string bytes;
        // The finished archive is copied out and its file deleted, so the cases feed from plain
        // memory and not through the file system.
        ReadFileToString(bytes, core::string(path));
        DeletePathRecursive(core::string(path));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return s_Bytes;
}

// Opens the output once the header is read and accepts any directory. The path must stay the one
// BundleConverterAlone deletes.
class BundleBenchListener final : public IArchiveStorageConverterListener
{
public:
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.OpenOutput("mem:/bundle-bench-out", kCompressionLz4, 0x20000);
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
};

void BundleStreamOperation(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = BundleBenchArchive();
    for (auto _ : state)
    {
        auto* operation = new AssetBundleLoadFromStreamAsyncOperation("bench");
        // The last piece is cut to what remains: 40,000 bytes would go in as 16,384, 16,384 and
        // 7,232.
        for (size_t at = 0; at < bytes.size(); at += kBundleBenchPiece)
            operation->FeedData(bytes.data() + at, std::min(kBundleBenchPiece, bytes.size() - at));
        const bool finished = operation->FinishStream();
        benchmark::DoNotOptimize(finished);
        // The operation is reference counted: it is given up by two releases, not by a delete.
        operation->Release();
        operation->Release();
    }
    // Throughput counts the archive's bytes, not the unpacked data, in both cases, so the two
    // rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["archive_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BundleConverterAlone(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = BundleBenchArchive();
    for (auto _ : state)
    {
        // Declared outside the inner scope because the converter holds a pointer to it and must be
        // destroyed first.
        BundleBenchListener listener;
        {
            ArchiveStorageConverter converter(&listener, false);
            for (size_t at = 0; at < bytes.size(); at += kBundleBenchPiece)
                converter.Feed(bytes.data() + at, std::min(kBundleBenchPiece, bytes.size() - at));
            uint32_t crc = 0;
            const bool finished = converter.Finish(&crc);
            benchmark::DoNotOptimize(finished);
        }
        // Runs after the converter is gone, so every iteration starts without an old output. The
        // deletion is inside the loop and therefore timed.
        DeletePathRecursive(core::string("mem:/bundle-bench-out"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
} // namespace

// The common prefix lets one filter, BundleStream/, select both cases.
BENCHMARK(BundleStreamOperation)->Name("BundleStream/operation")->Unit(benchmark::kMillisecond);
BENCHMARK(BundleConverterAlone)->Name("BundleStream/converter")->Unit(benchmark::kMillisecond);
