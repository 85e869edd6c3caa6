// The disk cache's scan of its folder: the input describes the entries found
// on disk, then the address of a download. Up to eight entries, each
//   a name length (modulo 32) and the name's bytes ("/" and NUL read as "_"),
//   a kind: 0 a folder with an "__info" file, 1 a symbolic link to a folder
//   outside the cache, 2 a plain file, 3 a folder with a data file and "__info",
//   and for the folders the "__info" bytes (a length in two bytes, at most 4096).
// The cache is opened over them and indexed, then asked for space. Every entry
// it lists must lie inside its root, and nothing outside the root may go (a
// file beside the cache and one behind the link are checked). The rest of the
// input is an address: its folder name must stay one plain name inside the cache.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Runtime/services/DiskCache.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
std::string s_CacheScanFolder;

const std::string& FuzzCacheScanFolder()
{
    if (s_CacheScanFolder.empty())
    {
        s_CacheScanFolder = FuzzMakeProcessFolder("cache-scan");
        if (s_CacheScanFolder.empty())
            std::abort();
    }
    return s_CacheScanFolder;
}

void FuzzWrite(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string FuzzEntryName(FuzzInput& input)
{
    const size_t length = input.Byte() % 32;
    std::string name;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = static_cast<char>(input.Byte());
        name += c == '/' || c == '\0' ? '_' : c;
    }
    if (name.empty() || name == "." || name == "..")
        name = "e" + name;
    return name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    namespace fs = std::filesystem;
    const std::string base = FuzzCacheScanFolder();
    std::error_code error;
    fs::remove_all(base + "/library", error);
    fs::remove_all(base + "/outside", error);
    const std::string root = base + "/library/VeltoCache";
    const std::string shared = root + "/Shared";
    fs::create_directories(shared, error);
    fs::create_directories(base + "/outside/linked", error);
    const uint8_t keep[] = {'k'};
    FuzzWrite(base + "/outside/beside", keep, 1);
    FuzzWrite(base + "/outside/linked/behind", keep, 1);

    FuzzInput input(data, size);
    const int entries = input.Byte() % 9;
    for (int i = 0; i < entries; ++i)
    {
        const std::string path = shared + "/" + FuzzEntryName(input);
        const uint8_t kind = input.Byte() % 4;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found)
            continue; // a repeated name
        if (kind == 1)
        {
            fs::create_directory_symlink(base + "/outside/linked", path, error);
            continue;
        }
        if (kind == 2)
        {
            FuzzWrite(path, keep, 1);
            continue;
        }
        fs::create_directory(path, error);
        const size_t length = std::min<size_t>((size_t(input.Byte()) << 8 | input.Byte()) % 4097, input.Size());
        FuzzWrite(path + "/__info", input.Data(), length);
        for (size_t skip = 0; skip < length; ++skip)
            input.Byte();
        if (kind == 3)
            FuzzWrite(path + "/data", keep, 1);
    }

    {
        CacheFolder folder{core::string(root.c_str())};
        folder.Open(core::string("Shared"), true);
        folder.WaitForIndex();
        for (const CacheEntryRecord& entry : folder.GetEntries())
        {
            const std::string path(entry.path.c_str());
            if (path.compare(0, shared.size() + 1, shared + "/") != 0 || entry.size < 0)
                std::abort();
        }
        (void)folder.EvictForBytes(uint64_t(1) << 62);
        folder.SetMaximumBytes(0);
        (void)folder.EvictUntilFree(uint64_t(1) << 62);

        const std::string address(reinterpret_cast<const char*>(input.Data()), input.Size());
        const core::string name = CacheFolderNameForURL(core::string(address.c_str()), Hash128());
        const std::string entry(folder.GetEntryPath(name, false).c_str());
        if (name.empty() || name.Find(core::string("/")) != core::string::npos ||
            entry != shared + "/" + std::string(name.c_str()))
            std::abort();
    }
    if (!fs::exists(base + "/outside/beside") || !fs::exists(base + "/outside/linked/behind"))
        std::abort();
    return 0;
}
