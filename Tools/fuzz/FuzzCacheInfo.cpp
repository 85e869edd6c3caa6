// The disk cache's entry "__info" reader: the input is the file's bytes, read
// as the cache reads an entry it finds on disk, with and without the file list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/services/DiskCache.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
std::string s_CacheEntryFolder;

const std::string& FuzzCacheEntryFolder()
{
    static const bool s_Made = []
    {
        s_CacheEntryFolder = FuzzMakeProcessFolder("cache-entry");
        if (s_CacheEntryFolder.empty())
            return false;
        return true;
    }();
    (void)s_Made;
    return s_CacheEntryFolder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    const std::string& folder = FuzzCacheEntryFolder();
    if (folder.empty())
        return 0;
    FILE* file = std::fopen((folder + "/__info").c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    ReadEntryInfo(core::string(folder.c_str()), &time, &files);
    ReadEntryInfo(core::string(folder.c_str()), &time, nullptr);
    return 0;
}
