// The analytics service's small outside texts, behind one selector byte:
//   0  a REST answer's header text and error text (the rest of the input, cut
//      at its first NUL byte), as WWWRestClient::ParseResponse reads them;
//   1  the legacy cloud project's values file, from which the player takes
//      the old "userid" (ReadLegacyCloudUserId).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/RestClient.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
using VeltoEngine::CloudWebService::WWWRestClient;
using VeltoEngine::CloudWebService::WWWRestHeaderMap;

// The documents folder (where the values file lives) is this process's own
// folder, set before anything asks for it.
const std::string& ValuesFile()
{
    static const std::string file = []
    {
        const std::string folder = FuzzMakeProcessFolder("analytics");
        if (folder.empty())
            std::abort();
        ::setenv("VELTO_DOCUMENTS_PATH", folder.c_str(), 1);
        // No player settings: the project folder's name is empty.
        const std::string values = folder + "/Velto/Analytics";
        std::error_code error;
        std::filesystem::create_directories(values, error);
        if (error)
            std::abort();
        return values + "/values";
    }();
    return file;
}

void FuzzResponse(const uint8_t* data, size_t size)
{
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t headerSize = cut != nullptr ? static_cast<size_t>(cut - data) : size;
    core::string header;
    header.Append(reinterpret_cast<const char*>(data), headerSize);
    core::string error;
    if (cut != nullptr)
        error.Append(reinterpret_cast<const char*>(cut + 1), size - headerSize - 1);
    int32_t code = -1;
    int32_t status = -1;
    WWWRestHeaderMap headers;
    WWWRestClient::ParseResponse(header, error, code, status, headers);
    // Only the codes 200 to 204 are a success, and every answer is one or the other.
    const bool succeeded = code >= 200 && code <= 204;
    if (status != (succeeded ? WWWRestClient::kSucceeded : WWWRestClient::kFailed))
        __builtin_trap();
    // The names are kept upper-cased, and no name or value is longer than the text.
    for (const auto& [name, value] : headers)
    {
        if (name.size() + value.size() > header.size())
            __builtin_trap();
        for (const char c : name)
            if (c >= 'a' && c <= 'z')
                __builtin_trap();
    }
}

void FuzzLegacyUserId(const uint8_t* data, size_t size)
{
    const std::string& file = ValuesFile();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);
    const core::string id = VeltoEngine::CloudWebService::ReadLegacyCloudUserId();
    // The id is a part of the file between quotes: never longer, never a quote.
    if (id.size() > size || id.Find("\"") != core::string::npos)
        __builtin_trap();
    if (!id.empty() && std::string(reinterpret_cast<const char*>(data), size).find(id.c_str()) == std::string::npos)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    if (selector % 2 == 0)
        FuzzResponse(input.Data(), input.Size());
    else
        FuzzLegacyUserId(input.Data(), input.Size());
    return 0;
}
