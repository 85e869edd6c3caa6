// Cached downloads: a request with a version hash looks for the bundle in the
// disk cache, downloads it from a loopback server that answers with the input
// (stored into the cache as it streams in), then loads it from the cache. The
// input is an option byte and a response as FuzzWebResponse.h reads it.
//   bit 0 of the options: the server announces the body's real length
//   bit 1: a second request with the same version follows, which finds the
//          copy the first one stored
// Each request must end; a bundle it gives is unloaded again. The cache lives
// in a folder made per process (removed at exit), and its entry is deleted
// after each input, so every input starts from a cache without it.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/platform/web/WWWBundles.h"
#include "Runtime/platform/web/WWWCached.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/DiskCache.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "Tools/fuzz/FuzzWebResponse.h"

namespace
{
std::string s_LibraryFolder;

LoopbackHttpServer& FuzzCacheServer()
{
    static LoopbackHttpServer* s_Server = []
    {
        FuzzInitializeEngine();
        if (StartHeadlessEngine() == nullptr)
            std::abort();
        StopBatchDeleteThread();
        s_LibraryFolder = FuzzMakeProcessFolder("cache");
        if (s_LibraryFolder.empty())
            std::abort();
        RecreateDiskCache(core::string((s_LibraryFolder + "/Library").c_str()))->GetCurrentFolder()->WaitForIndex();
        InstallDiskCacheHooks();
        InstallPlatformWebRequests();
        InstallStreamedBundleDownloads();
        return new LoopbackHttpServer();
    }();
    return *s_Server;
}

// One cached request to its end; the bundle it gives is unloaded.
void FuzzCachedRequest(const std::string& url, const Hash128& version)
{
    WWW* www = CreateWWWCached(url.c_str(), version, 0);
    if (www == nullptr)
        return;
    auto* cached = static_cast<WWWCached*>(www);
    // The request's own wait, in steps of a millisecond rather than its 50:
    // each input passes several of them.
    while (!cached->IsDone())
    {
        if (WWW* inner = cached->GetInnerRequest())
            inner->WaitUntilDone();
        PumpLoadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AssetBundle* bundle = cached->GetAssetBundle();
    if (!cached->IsDone())
        std::abort();
    (void)cached->GetError();
    (void)cached->GetProgress();
    (void)cached->GetSize();
    www->Release();
    if (bundle != nullptr)
        UnloadAssetBundle(bundle, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoopbackHttpServer& server = FuzzCacheServer();
    if (!server.IsRunning() || size == 0)
        return 0;
    const uint8_t options = data[0];
    const LoopbackResponse response =
        FuzzParseResponse(std::string(reinterpret_cast<const char*>(data + 1), size - 1), (options & 1) != 0);
    server.SetHandler([&response](const std::string&, const std::string&) { return response; });
    const std::string url = server.Url("/bundles/fuzz.velto");
    Hash128 version;
    version.hash1 = 0x0123456789abcdefULL;
    version.hash2 = 42;
    FuzzCachedRequest(url, version);
    if ((options & 2) != 0)
        FuzzCachedRequest(url, version);
    server.SetHandler(nullptr);
    DeleteCachePath(ResolveCachePath(CacheFolderNameForURL(core::string(url.c_str()), version), false));
    CleanCacheTempFolder();
    return 0;
}
