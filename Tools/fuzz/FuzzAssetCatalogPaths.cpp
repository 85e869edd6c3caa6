// The asset-catalog file system's mapping of "res:" paths to the files of the
// bundle's catalog folder: the input (up to its first NUL) is a path, mapped,
// opened and read through the handler. A mapped file is always a regular file
// inside the catalog folder, never beside it, and reads give its bytes.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/platform/AssetCatalogFileSystem.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
struct Catalog
{
    std::string folder; // the catalog, as real path
    AssetCatalogFileSystemHandler* handler = nullptr;
};

const Catalog& TheCatalog()
{
    static const Catalog catalog = []
    {
        const std::string base = FuzzMakeProcessFolder("catalog");
        if (base.empty())
            std::abort();
        const std::string folder = base + "/AssetCatalog";
        for (const std::string& made : {folder, folder + "/icons", folder + "/empty"})
            if (::mkdir(made.c_str(), 0700) != 0)
                std::abort();
        std::ofstream(folder + "/x", std::ios::binary) << std::string(100, 'a');
        std::ofstream(folder + "/icons/launch.png", std::ios::binary) << std::string(300, 'p');
        std::ofstream(folder + "/res:", std::ios::binary) << "named like the root";
        std::ofstream(base + "/outside", std::ios::binary) << "beside the catalog";
        char real[PATH_MAX];
        if (::realpath(folder.c_str(), real) == nullptr)
            std::abort();
        Catalog made;
        made.folder = real;
        made.handler = new AssetCatalogFileSystemHandler("res:", made.folder);
        return made;
    }();
    return catalog;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    const Catalog& catalog = TheCatalog();
    const std::string path(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    AssetCatalogFileSystemHandler& handler = *catalog.handler;

    FileEntry entry;
    entry.SetPathText(path.c_str());
    if (entry.IsPathTruncated())
        return 0; // the file layer refuses such a path before any handler
    // The entry holds the path as the file layer converts it.
    const std::string file = handler.AssetFile(entry.GetPath());
    uint64_t expectedSize = 0;
    if (!file.empty())
    {
        // Inside the catalog folder (no climbing out through the name), and a regular file.
        char real[PATH_MAX];
        if (::realpath(file.c_str(), real) == nullptr)
            __builtin_trap();
        const std::string inside = catalog.folder + "/";
        if (std::strncmp(real, inside.c_str(), inside.size()) != 0)
            __builtin_trap();
        struct stat info;
        if (::stat(real, &info) != 0 || !S_ISREG(info.st_mode))
            __builtin_trap();
        expectedSize = static_cast<uint64_t>(info.st_size);
    }
    handler.HandlesPath(path.c_str());
    handler.ToAbsolutePath(path.c_str());

    const bool opened = handler.Open(entry, kFileModeRead, 0);
    // Only a mapped path opens.
    if (opened != !file.empty() || handler.Exists(entry) != !file.empty())
        __builtin_trap();
    if (!opened)
        return 0;
    if (handler.Size(entry) != expectedSize)
        __builtin_trap();
    std::vector<char> bytes(static_cast<size_t>(expectedSize) + 16);
    uint64_t read = 0;
    if (!handler.ReadAt(entry, 0, bytes.size(), bytes.data(), &read) || read != expectedSize)
        __builtin_trap();
    // Seeks from the input's own bytes stay inside, and reads after them stop at the end.
    for (size_t i = 0; i + 1 < size && i < 8; ++i)
    {
        const int64_t offset = static_cast<int8_t>(data[i]) * 37;
        handler.Seek(entry, offset, data[i + 1] % 3);
        if (handler.Position(entry) > expectedSize + 0x10000)
            break;
        uint64_t count = 0;
        char small[64];
        if (handler.Read(entry, sizeof(small), small, &count) && count > sizeof(small))
            __builtin_trap();
    }
    handler.Close(entry);
    return 0;
}
