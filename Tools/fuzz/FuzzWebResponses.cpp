// Web responses beyond their headers: a loopback server answers the platform
// request with the input, and the redirect rule reads its Location. The input
// is an option byte, then the status text up to the first line break, then
// header lines ("Name: value") up to an empty line, then the body.
//   bit 0 of the options: the server announces the body's real length (else
//         only the headers of the input say how long it is)
// A redirect's "Location" is served as a path of the same server (its other
// paths answer a short body), so nothing is asked of another machine.
// The request must end, its body must be readable in whole, and the redirect
// rule must answer for every location against an https, a plain http and a
// loopback origin.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Runtime/platform/web/WWW.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "Tools/fuzz/FuzzWebResponse.h"

namespace
{
LoopbackHttpServer& FuzzServer()
{
    static LoopbackHttpServer* s_Server = []
    {
        FuzzInitializeEngine();
        InstallPlatformWebRequests();
        return new LoopbackHttpServer();
    }();
    return *s_Server;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoopbackHttpServer& server = FuzzServer();
    if (!server.IsRunning() || size == 0)
        return 0;
    const uint8_t options = data[0];
    LoopbackResponse response =
        FuzzParseResponse(std::string(reinterpret_cast<const char*>(data + 1), size - 1), (options & 1) != 0);
    // The rule reads the location as sent; the transfer itself never leaves
    // this machine: every location served names a path of this server.
    std::string location;
    for (auto& header : response.headers)
    {
        if (header.first.size() == 8 && ::strncasecmp(header.first.c_str(), "location", 8) == 0)
        {
            location = header.second;
            const size_t first = header.second.find_first_not_of(' ');
            const std::string path = first == std::string::npos ? std::string() : header.second.substr(first);
            header.second = server.Url(!path.empty() && path[0] == '/' ? path : "/" + path);
        }
    }
    for (const char* origin : {"https://service.test/a/b", "http://plain.test/a", "http://127.0.0.1:8/x"})
    {
        core::string refusal;
        if (!iPhoneWWW::IsRedirectFollowed(origin, location.c_str(), &refusal) && refusal.empty())
            std::abort();
    }

    server.SetHandler(
        [&response](const std::string& path, const std::string&)
        {
            if (path == "/fuzz")
                return response;
            return LoopbackResponse{"200 OK", {}, "elsewhere", true, std::string::npos};
        });
    WWW* www = CreateWWW(server.Url("/fuzz").c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
    if (www == nullptr)
        return 0;
    www->WaitUntilDone();
    www->LockPartialData();
    const uint8_t* body = www->GetData();
    uint32_t sum = 0;
    for (size_t i = 0; body != nullptr && i < www->GetSize(); ++i)
        sum += body[i];
    (void)sum;
    www->UnlockPartialData();
    (void)www->GetError();
    (void)www->GetResponseHeaders();
    (void)www->GetProgress();
    (void)www->EnsureDataAvailable();
    www->Release();
    server.SetHandler(nullptr);
    return 0;
}
