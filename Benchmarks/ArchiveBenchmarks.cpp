// Sequential reads of a 64 MiB archive through ArchiveStorageReader against the
// plain decoders over the same blocks (part of FilesBenchmarks).
//
//   ArchiveReader/lz4  - the whole stream read in 128 KiB pieces; 128 KiB LZ4
//                        blocks written by ArchiveWriter
//   LZ4/plain          - the same blocks: pread of each stored block, then
//                        LZ4_decompress_safe into the output buffer
//   ArchiveReader/lzma - the whole stream in 128 KiB pieces; 1 MiB LZMA blocks
//   liblzma/plain      - the same blocks: pread, then a raw LZMA1 decoder
//
// The archives are written once into a temporary folder, which is removed at
// exit. The ratio reader / plain is the cost of the reader's cache, locks and
// the copy out of the decoded block.
//
//   ArchiveReader/lz4_versus_plain - the two lz4 sides above in alternating
//                        passes of one case, each timed by the thread's CPU
//                        clock; speed_vs_plain is the median of the passes'
//                        ratios (plain time over reader time), and the two
//                        sides' bytes must agree
//
// Both archive files are mapped and locked in memory for the run, so that
// neither side meets a page that the kernel evicted.
//
// Measured on the shared machine under load (release build, taskset -c 2,3,
// five runs of ten randomly interleaved repetitions each): ArchiveReader/lz4
// reads at 1.07x the speed of LZ4/plain (median of the runs; they spread from
// 0.63x to 1.31x).
//
// 2027-01-01 (benchmarks at -O2, one core): commit 1336d47e, 24 runs of five
// randomly interleaved repetitions, CPU-time medians, plain over reader per
// run, taskset -c 6, load average 15-17: 0.916, single runs 0.774-1.094 (the
// low ones where one side's real time ran at twice its CPU time). Each
// block the reader decoded asked the file's size (a stream flush and a
// stat of the path) before reading it, and read its stored bytes through the
// stream (a seek and three reads): six system calls where the plain side
// makes one pread. The reader now asks the size only for bytes past the
// size it saw last (the file only grows while it is open); against 1336d47e
// alternately, 8 pairs, taskset -c 4, load 16-21: 0.915 (0.897-0.923)
// before, 0.955 (0.937-0.994) after. With lz4_versus_plain, both programs
// built with this file, 20 alternating pairs, taskset -c 4, load average
// 31-76: 0.920 (0.914-0.926) at 1336d47e's reader, 0.957 (0.950-0.964) at
// b6ee7c83's. What is left is the copy out of the decoded block (about 2 %
// of the reader's samples) and the stream's seek and reads around each
// pread-sized read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <lz4.h>
#include <lzma.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/files/archive/ArchiveFormat.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr uint64_t kStreamSize = 64u << 20;
constexpr uint32_t kLz4BlockSize = 128u << 10;
constexpr uint32_t kLzmaBlockSize = 1u << 20;
constexpr uint64_t kReadPiece = 128u << 10;

// Text-like bytes: words from a small vocabulary in a pseudo-random order with
// numbers mixed in, so both codecs compress to a realistic 2:1 - 4:1.
std::vector<uint8_t> MakeStream()
{
    static const char* const kWords[] = {"tower ", "wave ", "monster ", "path ",    "slot ",       "upgrade ",
                                         "coin ",  "boss ", "meteor ",  "tornado ", "earthquake ", "level "};
    std::vector<uint8_t> bytes;
    bytes.reserve(kStreamSize);
    uint32_t state = 12345;
    while (bytes.size() < kStreamSize)
    {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 16) % 12];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if ((state & 7) == 0)
        {
            char number[16];
            const int length = std::snprintf(number, sizeof(number), "%u ", state >> 12);
            bytes.insert(bytes.end(), number, number + length);
        }
    }
    bytes.resize(kStreamSize);
    return bytes;
}

struct StoredBlock
{
    uint64_t fileOffset;
    uint32_t storedSize;
    uint32_t size;
};

struct BenchArchive
{
    std::string path;
    std::vector<StoredBlock> blocks;
    // The whole file mapped and locked in memory for the run, so that both
    // sides read it from the page cache: a page the kernel had evicted under
    // another program's memory pressure cost whichever side met it the disk
    // read (runs of one side at 1.4x its usual time).
    void* locked = nullptr;
    size_t lockedSize = 0;
};

void LockInMemory(BenchArchive& archive)
{
    const int fd = ::open(archive.path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
    {
        void* mapped = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED)
        {
            // Without the right to lock, the pages are only asked in: they are
            // then at least resident at the start.
            if (::mlock(mapped, static_cast<size_t>(info.st_size)) != 0)
                ::madvise(mapped, static_cast<size_t>(info.st_size), MADV_WILLNEED);
            archive.locked = mapped;
            archive.lockedSize = static_cast<size_t>(info.st_size);
        }
    }
    ::close(fd);
}

void Unlock(BenchArchive& archive)
{
    if (archive.locked != nullptr)
        ::munmap(archive.locked, archive.lockedSize);
    archive.locked = nullptr;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    std::remove(path);
    return 0;
}

class ArchiveFixtures
{
public:
    static ArchiveFixtures& Get()
    {
        static ArchiveFixtures fixtures;
        return fixtures;
    }

    BenchArchive lz4;
    BenchArchive lzma;

private:
    ArchiveFixtures()
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateFileSystemRoot();
        char pattern[] = "/tmp/velto-archive-bench-XXXXXX";
        m_Folder = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        const std::vector<uint8_t> stream = MakeStream();
        WriteLz4(stream);
        WriteLzma(stream);
        LockInMemory(lz4);
        LockInMemory(lzma);
    }
    ~ArchiveFixtures()
    {
        Unlock(lz4);
        Unlock(lzma);
        ::nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }

    static void RecordBlocks(BenchArchive& archive)
    {
        ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
        if (reader->Open(archive.path.c_str(), 0) == 0)
        {
            uint64_t offset = DataStart(reader->GetHeader());
            for (const ArchiveBlockInfo& block : reader->GetBlocks())
            {
                archive.blocks.push_back({offset, block.compressedSize, block.uncompressedSize});
                offset += block.compressedSize;
            }
            reader->ReleaseFile();
        }
        reader->Release();
    }

    void WriteLz4(const std::vector<uint8_t>& stream)
    {
        lz4.path = m_Folder + "/lz4.velto";
        ArchiveWriter writer;
        writer.Begin(lz4.path.c_str(), false);
        writer.BeginBlock(false, kCompressionLz4, 1, kLz4BlockSize);
        writer.AddData(stream.data(), stream.size());
        writer.AddNode("stream", 0, 0, stream.size());
        writer.Finish(nullptr);
        RecordBlocks(lz4);
    }

    // The writer has no LZMA encoder: blocks are encoded here and the archive is
    // laid out with the format's own record writers (header, blocks info with
    // the directory, data).
    void WriteLzma(const std::vector<uint8_t>& stream)
    {
        lzma.path = m_Folder + "/lzma.velto";
        std::vector<std::vector<uint8_t>> packed;
        ArchiveBlockArray blocks(kMemFile);
        for (uint64_t at = 0; at < stream.size(); at += kLzmaBlockSize)
        {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(kLzmaBlockSize, stream.size() - at));
            packed.push_back(EncodeLzma(stream.data() + at, size));
            blocks.PushBack(ArchiveBlockInfo{static_cast<uint32_t>(size), static_cast<uint32_t>(packed.back().size()),
                                             kCompressionLzma});
        }
        ArchiveNodeArray nodes(kMemFile);
        nodes.PushBack(ArchiveNode());
        nodes.back().size = stream.size();
        nodes.back().path = "stream";
        uint64_t dataSize = 0;
        for (const std::vector<uint8_t>& block : packed)
            dataSize += block.size();

        ArchiveHeader header;
        header.flags = kArchiveDirectoryInBlocksInfo;
        header.compressedBlocksInfoSize = static_cast<uint32_t>(BlocksInfoRecordSize(blocks.size(), nodes));
        header.uncompressedBlocksInfoSize = header.compressedBlocksInfoSize;
        header.totalSize = ArchiveHeaderSize(header) + header.compressedBlocksInfoSize + dataSize;
        FileAccessor file;
        file.OpenPath(lzma.path.c_str(), kFileModeWrite, 0);
        WriteArchiveHeader(file, header);
        WriteBlocksInfo(file, nullptr, blocks);
        WriteDirectory(file, nodes);
        for (const std::vector<uint8_t>& block : packed)
        {
            uint64_t written = 0;
            file.Write(block.size(), block.data(), &written);
        }
        file.Close();
        RecordBlocks(lzma);
    }

    static std::vector<uint8_t> EncodeLzma(const uint8_t* data, size_t size)
    {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 1);
        options.dict_size = kLzmaBlockSize;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        std::vector<uint8_t> out(5 + size + size / 2 + 1024);
        lzma_stream encoder = LZMA_STREAM_INIT;
        if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK ||
            lzma_raw_encoder(&encoder, filters) != LZMA_OK)
            return {};
        encoder.next_in = data;
        encoder.avail_in = size;
        encoder.next_out = out.data() + 5;
        encoder.avail_out = out.size() - 5;
        while (lzma_code(&encoder, LZMA_FINISH) == LZMA_OK)
        {
        }
        out.resize(5 + encoder.total_out);
        lzma_end(&encoder);
        return out;
    }

    std::string m_Folder;
};

void ReadThroughReader(benchmark::State& state, const BenchArchive& archive)
{
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    if (reader->Open(archive.path.c_str(), 0) != 0)
    {
        state.SkipWithError("archive did not open");
        reader->Release();
        return;
    }
    std::vector<uint8_t> piece(kReadPiece);
    for (auto _ : state)
    {
        uint64_t read = 0;
        for (uint64_t offset = 0; offset < kStreamSize; offset += read)
        {
            if (!reader->ReadAt(offset, piece.size(), piece.data(), &read) || read == 0)
            {
                state.SkipWithError("read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(piece.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
    reader->ReleaseFile();
    reader->Release();
}

// Decodes every block into out with decode(stored bytes, block, out).
template <typename Decode>
void ReadPlain(benchmark::State& state, const BenchArchive& archive, Decode decode)
{
    const int fd = ::open(archive.path.c_str(), O_RDONLY);
    if (fd < 0)
    {
        state.SkipWithError("archive did not open");
        return;
    }
    std::vector<uint8_t> stored;
    std::vector<uint8_t> out(kLzmaBlockSize);
    for (auto _ : state)
    {
        for (const StoredBlock& block : archive.blocks)
        {
            stored.resize(block.storedSize);
            if (::pread(fd, stored.data(), block.storedSize, static_cast<off_t>(block.fileOffset)) !=
                    static_cast<ssize_t>(block.storedSize) ||
                !decode(stored, block, out))
            {
                state.SkipWithError("decode failed");
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
    ::close(fd);
}

void ArchiveReaderLz4(benchmark::State& state)
{
    ReadThroughReader(state, ArchiveFixtures::Get().lz4);
}

bool DecodeLz4Block(const std::vector<uint8_t>& stored, const StoredBlock& block, std::vector<uint8_t>& out)
{
    if (block.storedSize == block.size)
    {
        std::memcpy(out.data(), stored.data(), block.size);
        return true;
    }
    return LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(out.data()),
                               static_cast<int>(block.storedSize),
                               static_cast<int>(block.size)) == static_cast<int>(block.size);
}

void Lz4Plain(benchmark::State& state)
{
    ReadPlain(state, ArchiveFixtures::Get().lz4, DecodeLz4Block);
}

double ThreadCpuSeconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A word of every 4 KiB of the bytes, in stream order.
uint64_t SampleSum(const uint8_t* bytes, uint64_t offset, uint64_t size)
{
    uint64_t sum = 0;
    for (uint64_t at = 0; at + 8 <= size; at += 4096)
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        sum += word * (offset + at + 1);
    }
    return sum;
}

// The reader and the plain decoder in alternating passes of one case, each
// pass timed by the thread's CPU clock: speed_vs_plain is the median of the
// passes' ratios (the plain decoder's time over the reader's), which a
// neighbour that slows both sides alike for a while leaves where it was. Both
// sides' bytes are sampled and must agree.
void Lz4ReaderVersusPlain(benchmark::State& state)
{
    const BenchArchive& archive = ArchiveFixtures::Get().lz4;
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    const int fd = ::open(archive.path.c_str(), O_RDONLY);
    if (reader->Open(archive.path.c_str(), 0) != 0 || fd < 0)
    {
        state.SkipWithError("archive did not open");
        if (fd >= 0)
            ::close(fd);
        reader->Release();
        return;
    }
    std::vector<uint8_t> piece(kReadPiece);
    std::vector<uint8_t> stored;
    std::vector<uint8_t> out(kLzmaBlockSize);
    std::vector<double> ratios;
    bool readerFirst = false;
    for (auto _ : state)
    {
        double readerTime = 0.0;
        double plainTime = 0.0;
        uint64_t readerSum = 0;
        uint64_t plainSum = 0;
        bool ok = true;
        for (int side = 0; side < 2 && ok; ++side)
        {
            const double begin = ThreadCpuSeconds();
            if ((side == 0) == readerFirst)
            {
                uint64_t read = 0;
                for (uint64_t offset = 0; offset < kStreamSize && ok; offset += read)
                {
                    ok = reader->ReadAt(offset, piece.size(), piece.data(), &read) && read != 0;
                    readerSum += ok ? SampleSum(piece.data(), offset, read) : 0;
                }
                readerTime = ThreadCpuSeconds() - begin;
            }
            else
            {
                uint64_t offset = 0;
                for (const StoredBlock& block : archive.blocks)
                {
                    stored.resize(block.storedSize);
                    ok = ::pread(fd, stored.data(), block.storedSize, static_cast<off_t>(block.fileOffset)) ==
                             static_cast<ssize_t>(block.storedSize) &&
                         DecodeLz4Block(stored, block, out);
                    if (!ok)
                        break;
                    plainSum += SampleSum(out.data(), offset, block.size);
                    offset += block.size;
                }
                plainTime = ThreadCpuSeconds() - begin;
            }
        }
        readerFirst = !readerFirst;
        if (!ok || readerSum != plainSum)
        {
            state.SkipWithError("the reader and the plain decoder read different bytes");
            break;
        }
        if (readerTime > 0.0)
            ratios.push_back(plainTime / readerTime);
    }
    if (!ratios.empty())
    {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        state.counters["speed_vs_plain"] = ratios[ratios.size() / 2];
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize * 2));
    ::close(fd);
    reader->ReleaseFile();
    reader->Release();
}

void ArchiveReaderLzma(benchmark::State& state)
{
    ReadThroughReader(state, ArchiveFixtures::Get().lzma);
}

void LzmaPlain(benchmark::State& state)
{
    ReadPlain(state, ArchiveFixtures::Get().lzma,
              [](const std::vector<uint8_t>& stored, const StoredBlock& block, std::vector<uint8_t>& out)
              {
                  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
                  if (lzma_properties_decode(&filters[0], nullptr, stored.data(), 5) != LZMA_OK)
                      return false;
                  lzma_stream decoder = LZMA_STREAM_INIT;
                  const bool ready = lzma_raw_decoder(&decoder, filters) == LZMA_OK;
                  free(filters[0].options);
                  if (!ready)
                      return false;
                  decoder.next_in = stored.data() + 5;
                  decoder.avail_in = stored.size() - 5;
                  decoder.next_out = out.data();
                  decoder.avail_out = block.size;
                  lzma_ret result = LZMA_OK;
                  while (decoder.avail_out != 0 && result == LZMA_OK)
                      result = lzma_code(&decoder, LZMA_RUN);
                  const bool ok = decoder.avail_out == 0;
                  lzma_end(&decoder);
                  return ok;
              });
}

BENCHMARK(ArchiveReaderLz4)->Name("ArchiveReader/lz4")->Unit(benchmark::kMillisecond);
BENCHMARK(Lz4Plain)->Name("LZ4/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(Lz4ReaderVersusPlain)->Name("ArchiveReader/lz4_versus_plain")->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveReaderLzma)->Name("ArchiveReader/lzma")->Unit(benchmark::kMillisecond);
BENCHMARK(LzmaPlain)->Name("liblzma/plain")->Unit(benchmark::kMillisecond);
} // namespace
