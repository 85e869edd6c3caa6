// Three engine-service paths against the plain library call they resemble:
//  - indexing a disk cache of 1,000 entries (each a directory with its data
//    and "__info") against nftw walking the same tree;
//  - ResourceManager::GetPathRange over 10,000 keys (mixed-case requests, so
//    each lookup lower-cases) against std::multimap::equal_range on the
//    lower-case keys;
//  - ConvertUTF16ToUTF8 of 1 MB of mixed text (ASCII, Latin, CJK and
//    surrogate pairs) against iconv.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/services/DiskCache.h"
#include "Runtime/services/ResourceManager.h"

namespace
{
// Sets three engine services beside a library routine doing similar work, with both sides of each
// pair fed from the same fixture data. The fixtures are made once: a cache tree on disk, a filled
// resource container with a matching multimap, and a block of UTF-16 text. The benchmarks read
// them through file-level variables and do not change them, apart from the running byte total of
// the tree walk. After the run, main deletes the tree from disk.
constexpr int kLookupEntries = 1000;
constexpr int kLookupKeys = 10000;

std::string s_LookupCacheRoot;
ResourceManager* s_LookupResources = nullptr;
std::multimap<std::string, int32_t> s_LookupReference;
std::vector<core::string> s_LookupRequests;
std::vector<std::string> s_LookupReferenceRequests;
std::vector<uint16_t> s_LookupUtf16;

// A new CacheFolder each time means the index is built from the disk again. Waiting for it before
// asking for the used bytes puts the complete indexing inside the measurement.
void BM_CacheIndexing(benchmark::State& state)
{
    for (auto _ : state)
    {
        CacheFolder folder{core::string(s_LookupCacheRoot.c_str())};
        folder.Open(core::string("Shared"), true);
        folder.WaitForIndex();
        benchmark::DoNotOptimize(folder.GetUsedBytes());
    }
}
BENCHMARK(BM_CacheIndexing)->Unit(benchmark::kMillisecond);

// An nftw callback takes no user argument, so the total has to live outside it and is set back to
// zero before each walk.
int64_t s_LookupWalkBytes = 0;
// Adds up the sizes of files and passes over directories. Returning 0 tells nftw to go on; another
// value would end the walk early.
int LookupWalkVisit(const char*, const struct stat* info, int type, struct FTW*)
{
    if (type == FTW_F)
        s_LookupWalkBytes += info->st_size;
    return 0;
}

void BM_CacheTreeWalkNftw(benchmark::State& state)
{
    const std::string shared = s_LookupCacheRoot + "/Shared";
    for (auto _ : state)
    {
        s_LookupWalkBytes = 0;
        // Up to 16 directories are held open at a time, and FTW_PHYS keeps the walk from following
        // symbolic links.
        nftw(shared.c_str(), &LookupWalkVisit, 16, FTW_PHYS);
        benchmark::DoNotOptimize(s_LookupWalkBytes);
    }
}
BENCHMARK(BM_CacheTreeWalkNftw)->Unit(benchmark::kMillisecond);

void BM_ResourcePathRange(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        const ResourceManager::Range range = s_LookupResources->GetPathRange(s_LookupRequests[next]);
        benchmark::DoNotOptimize(range.first);
        // Wraps without a division: after index 9,999 the next request is 0 again.
        next = next + 1 == s_LookupRequests.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ResourcePathRange);

// Steps through its requests in the same order as the ResourceManager benchmark, so both look up
// the same sequence of keys.
void BM_MultimapEqualRange(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        auto range = s_LookupReference.equal_range(s_LookupReferenceRequests[next]);
        benchmark::DoNotOptimize(range.first);
        next = next + 1 == s_LookupReferenceRequests.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_MultimapEqualRange);

void BM_ConvertUTF16ToUTF8(benchmark::State& state)
{
    // Four bytes per unit is more than enough: a single unit needs at most three bytes in UTF-8,
    // and a surrogate pair needs four for its two units.
    std::vector<char> output(s_LookupUtf16.size() * 4);
    for (auto _ : state)
    {
        int32_t written = 0;
        ConvertUTF16ToUTF8(s_LookupUtf16.data(), static_cast<int32_t>(s_LookupUtf16.size()), output.data(), written);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s_LookupUtf16.size() * 2));
}
BENCHMARK(BM_ConvertUTF16ToUTF8)->Unit(benchmark::kMicrosecond);

void BM_IconvUTF16ToUTF8(benchmark::State& state)
{
    std::vector<char> output(s_LookupUtf16.size() * 4);
    // Naming the byte order matches how a little-endian machine holds the units in memory and
    // means no byte order mark is looked for.
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state)
    {
        // iconv moves both pointers and lowers both counts as it converts, so all four are set
        // afresh for each pass.
        char* in = reinterpret_cast<char*>(s_LookupUtf16.data());
        size_t inLeft = s_LookupUtf16.size() * 2;
        char* out = output.data();
        size_t outLeft = output.size();
        // With null buffers iconv only returns the converter to its initial state, so nothing is
        // carried over from the pass before.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        iconv(converter, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(outLeft);
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s_LookupUtf16.size() * 2));
}
BENCHMARK(BM_IconvUTF16ToUTF8)->Unit(benchmark::kMicrosecond);

void PrepareCache()
{
    char pattern[] = "/tmp/velto_cache_bench_XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the pattern must be writable. It
    // returns null on failure, and a fixed folder name is used then.
    const char* folder = mkdtemp(pattern);
    s_LookupCacheRoot = std::string(folder != nullptr ? folder : "/tmp/velto_cache_bench") + "/VeltoCache";
    const std::string shared = s_LookupCacheRoot + "/Shared";
    std::filesystem::create_directories(shared);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    dynamic_array<core::string> files(kMemTempAlloc);
    files.PushBack(core::string("__data"));
    for (int i = 0; i < kLookupEntries; ++i)
    {
        char name[64];
        // Pads the index to 40 hexadecimal digits, so entry 255 is named with 38 zeros followed by
        // ff.
        std::snprintf(name, sizeof(name), "%040x", i);
        const std::string entry = shared + "/" + name;
        std::filesystem::create_directory(entry);
        if (std::FILE* data = std::fopen((entry + "/__data").c_str(), "wb"))
        {
            std::fputs("bundle bytes", data);
            std::fclose(data);
        }
        // Each entry is given a time one second before the previous one, so no two share it and
        // the last lies 999 seconds back.
        WriteEntryInfo(core::string(entry.c_str()), files, now - i);
    }
}

void PrepareLookups()
{
    InitializeObjectModel(nullptr);
    ResourceManager::RegisterClass();
    GetClassRegistry()->InitializeTypeIndices();
    s_LookupResources = static_cast<ResourceManager*>(
        Object::Produce(ResourceManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < kLookupKeys; ++i)
    {
        char key[64];
        // For i = 40 the level is 40 % 37 = 3, giving level03/item00040. Both containers get that
        // key with the value 41.
        std::snprintf(key, sizeof(key), "assets/textures/level%02d/item%05d", i % 37, i);
        s_LookupResources->m_Container.emplace(key, PPtr<Object>(i + 1));
        s_LookupReference.emplace(key, i + 1);
        // Requests in a scattered order, in the case scripts write them.
        char request[64];
        // 7919 shares no factor with 10,000, so every key is requested exactly once in a scattered
        // order: 0, 7919, 5838 and so on. The largest product, about 79 million, fits an int.
        const int wanted = (i * 7919) % kLookupKeys;
        std::snprintf(request, sizeof(request), "Assets/Textures/Level%02d/Item%05d", wanted % 37, wanted);
        s_LookupRequests.emplace_back(request);
        // The multimap compares keys exactly, so its copy of the request is already in lower case.
        std::snprintf(request, sizeof(request), "assets/textures/level%02d/item%05d", wanted % 37, wanted);
        s_LookupReferenceRequests.emplace_back(request);
    }
}

void PrepareText()
{
    // Repeats of a phrase with one- to four-byte forms until 1 MB of UTF-16.
    const uint16_t phrase[] = {'T', 'o',    'w',    'e', 'r', ' ', 0x00E9, 0x00FC, ' ', 0x5854, 0x9632, 0x885B,
                               ' ', 0xD83D, 0xDE00, ' ', 'w', 'a', 'v',    'e',    ' ', '4',    '2',    '\n'};
    const size_t units = 1024 * 1024 / 2;
    s_LookupUtf16.reserve(units);
    // Only whole phrases are added, so a surrogate pair is never cut. With 24 units each, 21,845
    // of them fill 524,280 of the 524,288 units.
    while (s_LookupUtf16.size() + std::size(phrase) <= units)
        s_LookupUtf16.insert(s_LookupUtf16.end(), std::begin(phrase), std::end(phrase));
}

void PrepareLookupFixtures()
{
    CreateFileSystemRoot();
    PrepareCache();
    PrepareLookups();
    PrepareText();
}
} // namespace

int main(int argc, char** argv)
{
    const int result = RunEngineBenchmarks(argc, argv, &PrepareLookupFixtures);
    std::error_code ignored;
    // The parent of the cache root is the temporary folder itself, so that goes too. The error
    // code overload reports a failed removal without throwing, and the benchmarks' result is still
    // returned.
    std::filesystem::remove_all(std::filesystem::path(s_LookupCacheRoot).parent_path(), ignored);
    return result;
}
