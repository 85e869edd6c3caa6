// The cloud transport's archived session files read back as the dispatcher
// reads a folder it finds on disk: the input's first byte picks the read
// buffer's size (1 to 256), and the rest becomes the folder's "e", "s" and
// "g" files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/analytics/SessionContainer.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
std::string s_ArchiveFolder;

const std::string& FuzzArchiveFolder()
{
    static const bool s_Made = []
    {
        s_ArchiveFolder = FuzzMakeProcessFolder("archive");
        if (s_ArchiveFolder.empty())
            return false;
        std::filesystem::create_directory(s_ArchiveFolder + "/170000000000001.00000000");
        return true;
    }();
    (void)s_Made;
    return s_ArchiveFolder;
}

void FuzzWriteArchiveFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    const std::string& root = FuzzArchiveFolder();
    if (root.empty() || size == 0)
        return 0;
    const std::string folder = "170000000000001.00000000";
    for (const char* name : {"e", "s", "g"})
        FuzzWriteArchiveFile(root + "/" + folder + "/" + name, data + 1, size - 1);
    std::vector<char> buffer(static_cast<size_t>(data[0]) + 1);
    VeltoEngine::CloudWebService::SessionContainer container;
    container.archiveRoot = root.c_str();
    container.Load(core::string(folder.c_str()), buffer.data(), buffer.size());
    // Every event read back was a whole line of the file.
    for (const VeltoEngine::CloudWebService::SerializedEvent* event : container.events)
        if (event->text.size() >= size)
            std::abort();
    return 0;
}
