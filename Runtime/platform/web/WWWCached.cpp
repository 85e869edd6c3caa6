/*
 * Obtains an asset bundle through the bundle cache, falling back to a download. It is a state
 * machine advanced by IsRequestDone: a cache lookup either yields the bundle or gives way to an
 * inner request, and a download that was stored is loaded again through a new lookup. Whether
 * m_Inner is set selects the stage, so each step releases the old stage before starting the next.
 * Nothing moves on by itself between stages; someone has to keep polling or call WaitUntilDone.
 * Errors are copied into this object, because the stage that produced them is released.
 */
#include "Runtime/platform/web/WWWCached.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/platform/web/WWWBundles.h"

namespace
{
constexpr auto kWWWCachedWaitStep = std::chrono::milliseconds(50);

void WWWCachedWaitStep()
{
    std::this_thread::sleep_for(kWWWCachedWaitStep);
}
} // namespace

WWW* CreateWWWCached(const char* url, const Hash128& versionHash, uint32_t expectedCRC)
{
    if (url == nullptr)
        return nullptr;
    return VELTO_NEW(WWWCached, kMemWebRequest, url, versionHash, expectedCRC);
}

WWWCached::WWWCached(const char* url, const Hash128& versionHash, uint32_t expectedCRC)
    : WWW(false, versionHash, expectedCRC)
    , m_URL(url, kMemWebRequest)
    , m_VersionHash(versionHash)
    , m_ExpectedCRC(expectedCRC)
{
    // Without a cache the lookup is skipped and the download is asked not to store, so the bundle
    // comes straight from the inner request.
    if (IsBundleCacheAvailable())
        StartCacheLoad();
    else
        StartDownload(false);
}

WWWCached::~WWWCached()
{
    ReleaseCacheLoad();
    ReleaseInner();
}

void WWWCached::StartCacheLoad()
{
    m_CacheLoad = new AssetBundleLoadFromCacheAsyncOperation(m_URL, m_VersionHash);
    m_CacheLoad->SetExpectedCRC(m_ExpectedCRC);
    m_CacheLoad->SetPriority(GetThreadPriority());
    // The lookup job drops the second reference once it queued the operation.
    m_CacheLoad->Start();
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
    {
        m_CacheLoad->Release();
        m_CacheLoad = nullptr;
    }
}

void WWWCached::ReleaseInner()
{
    if (m_Inner != nullptr)
    {
        m_Inner->Release();
        m_Inner = nullptr;
    }
}

void WWWCached::FinishWithError(const core::string& error)
{
    SetError(error);
    m_Finished = true;
}

// Empty when either hook is missing.
core::string WWWCached::CacheEntryPath() const
{
    const BundleCacheHooks& hooks = GetBundleCacheHooks();
    if (hooks.folderNameForURL == nullptr || hooks.getEntryPath == nullptr)
        return core::string();
    return hooks.getEntryPath(hooks.folderNameForURL(m_URL, m_VersionHash), false);
}

void WWWCached::StartDownload(bool storeInCache)
{
    // Drops the previous inner request first, so a retry neither leaks it nor leaves two running.
    // Pointers obtained from the old one, such as its bundle download, are invalid after this.
    ReleaseInner();
    ConsolePrintf("starting www download: %s\n", m_URL.c_str());
    m_Inner = CreateWWW(m_URL.c_str(), nullptr, 0, WWWRequestHeaders(), storeInCache, m_VersionHash, m_ExpectedCRC);
    if (m_Inner == nullptr)
    {
        // Nothing would ever finish the request: end it with the reason.
        FinishWithError(core::string("Failed to start the download of '") + m_URL + "'.");
        return;
    }
    m_Inner->SetThreadPriority(GetThreadPriority());
}

// Both answers and advances the request. Steps that switch stage or record an error return false;
// after an error m_Finished makes the next call return true, so callers see completion one poll
// later.
bool WWWCached::IsRequestDone()
{
    if (m_Finished)
        return true;
    if (m_Inner == nullptr)
    {
        if (m_CacheLoad == nullptr || !m_CacheLoad->IsDone())
            return false;
        const int32_t code = m_CacheLoad->GetResultCode();
        const InstanceID bundleID = m_CacheLoad->GetBundleInstanceID();
        if (code == AssetBundleLoadFromAsyncOperation::kResultNone && bundleID != 0)
        {
            AssetBundle* bundle = ObjectCast<AssetBundle>(ResolveInstanceID(bundleID));
            // The load succeeded but its object no longer exists, for instance because it was
            // unloaded. That still counts as done; GetAssetBundle then answers null.
            if (bundle == nullptr)
                return true;
            if (bundle->m_RuntimeCompatibility == 0)
            {
                // snprintf cuts the text to 1023 characters and a terminator, so a very long URL
                // shortens the message instead of overrunning the buffer.
                char text[1024];
                std::snprintf(text, sizeof(text),
                              "The AssetBundle '%s' could not be loaded because it is not compatible with this newer "
                              "version of the Velto runtime. Rebuild the AssetBundle to fix this error.",
                              m_URL.c_str());
                FinishWithError(core::string(text));
                return false;
            }
            return true;
        }
        if (code == AssetBundleLoadFromAsyncOperation::kResultIncompatible ||
            code == AssetBundleLoadFromAsyncOperation::kResultAlreadyLoaded)
        {
            // These two results end the request instead of leading to a download. The message is
            // read before the operation that holds it is released.
            FinishWithError(m_CacheLoad->GetMessage());
            ReleaseCacheLoad();
            return false;
        }
        // Not in the cache: download it, storing once the cache knows its
        // entries (a reload from the cache that failed does not store again).
        const BundleCacheHooks& hooks = GetBundleCacheHooks();
        // m_LoadedFromCache breaks a possible loop of download, store, failed reload and download
        // again. A first miss with a ready index stores; a miss after a reload, or without a ready
        // index, only downloads.
        const bool store = !m_LoadedFromCache && hooks.isIndexReady != nullptr && hooks.isIndexReady();
        ReleaseCacheLoad();
        StartDownload(store);
        return false;
    }
    if (!m_Inner->IsDone())
        return false;
    const core::string innerError = m_Inner->GetError();
    if (m_Inner->IsCached())
    {
        if (innerError.empty())
        {
            m_LoadedFromCache = true;
            ConsolePrintf("loading from cache: %s\n", m_URL.c_str());
            // With m_Inner gone, the next poll takes the lookup branch above, which now finds the
            // entry just stored or falls back to a download without storing.
            ReleaseInner();
            StartCacheLoad();
            return false;
        }
        IStreamedBundleDownload* download = m_Inner->GetBundleDownload();
        if (download != nullptr && download->HasStoringFailed())
        {
            // The entry was written but could not be committed (its info
            // file or its folder could not be made: no inodes or space left,
            // a read-only cache). Said as when its files cannot be made at
            // all, for the same reasons; the bundle is fetched again and
            // loaded from memory.
            VELTO_LOG_WARNING("Couldn't write the cache entry '%s'; the AssetBundle '%s' is loaded without caching it.",
                              CacheEntryPath().c_str(), m_URL.c_str());
            StartDownload(false);
            return false;
        }
    }
    // The inner request is kept on success because it holds the bundle that GetAssetBundle will
    // ask it for.
    if (innerError.empty())
        return true;
    FinishWithError(innerError);
    ReleaseInner();
    return false;
}

const uint8_t* WWWCached::GetData()
{
    VELTO_LOG_ERROR("WWWCached data can only be accessed using the assetBundle property!");
    return nullptr;
}

size_t WWWCached::GetSize()
{
    return m_CacheLoad != nullptr ? static_cast<size_t>(m_CacheLoad->GetStoredSize()) : 0;
}

double WWWCached::GetETA()
{
    // Once the bundle has been stored, only the load from the cache remains, and no time is
    // estimated for it.
    return m_Inner != nullptr && !m_LoadedFromCache ? m_Inner->GetETA() : 0.0;
}

float WWWCached::GetProgress()
{
    // Stays at 1 during the reload from the cache, so progress does not fall back to 0 when the
    // inner request is released.
    if (m_LoadedFromCache || (m_CacheLoad != nullptr && m_CacheLoad->GetBundleInstanceID() != 0))
        return 1.0f;
    return m_Inner != nullptr ? m_Inner->GetProgress() : 0.0f;
}

core::string WWWCached::GetError()
{
    core::string own = WWW::GetError();
    if (!own.empty())
        return own;
    // Shows a download's error before a poll has copied it here; after that copy the inner request
    // is gone and the own text answers.
    return m_Inner != nullptr ? m_Inner->GetError() : core::string();
}

bool WWWCached::EnsureDataAvailable()
{
    const core::string own = WWW::GetError();
    if (!own.empty())
    {
        VELTO_LOG_ERROR("You are trying to load data from a www stream which had the following error when "
                        "downloading.\n%s",
                        own.c_str());
        return false;
    }
    return m_Inner != nullptr ? m_Inner->EnsureDataAvailable() : true;
}

void WWWCached::SetThreadPriority(int32_t priority)
{
    WWW::SetThreadPriority(priority);
    if (m_CacheLoad != nullptr)
        m_CacheLoad->SetPriority(priority);
    if (m_Inner != nullptr)
        m_Inner->SetThreadPriority(priority);
}

// Loops because a finished inner request need not finish this one: IsDone may start a reload or a
// second download. The load queue is pumped here so that a lookup can complete while this thread
// blocks. Cancel pumps only on the main thread; this loop has no such check, so it must be called
// there.
void WWWCached::WaitUntilDone()
{
    while (!IsDone())
    {
        if (m_Inner != nullptr)
            m_Inner->WaitUntilDone();
        if (m_CacheLoad != nullptr)
            PumpLoadQueue();
        WWWCachedWaitStep();
    }
}

AssetBundle* WWWCached::GetAssetBundle()
{
    WaitUntilDone();
    if (m_Inner != nullptr)
        return AssetBundleFromWWW(m_Inner);
    if (m_CacheLoad != nullptr)
    {
        // From here the bundle belongs to the script's side, and a later Cancel must not unload
        // it.
        m_BundleTaken = true;
        return ObjectCast<AssetBundle>(ResolveInstanceID(m_CacheLoad->GetBundleInstanceID()));
    }
    return nullptr;
}

void WWWCached::Cancel()
{
    if (m_Inner != nullptr)
        m_Inner->Cancel();
    // A running lookup is waited for rather than dropped: its bundle is known only at the end, and
    // one that nobody took has to be unloaded or it would stay loaded.
    if (m_CacheLoad != nullptr && !m_BundleTaken)
    {
        while (!m_CacheLoad->IsDone())
        {
            // Off the main thread (a background cancel) the main thread's
            // pump finishes the operation.
            if (IsMainThread())
                PumpLoadQueue();
            if (m_CacheLoad->IsDone())
                break;
            WWWCachedWaitStep();
        }
        if (AssetBundle* bundle = ObjectCast<AssetBundle>(ResolveInstanceID(m_CacheLoad->GetBundleInstanceID())))
            UnloadAssetBundle(bundle, true);
    }
    // Stops the state machine: later polls answer done at once and start no further download or
    // reload.
    m_Finished = true;
}
