#pragma once
// WWWCached: the web request a script makes with a version hash. It first looks
// for the bundle in the disk cache; only when it is not there does it download
// it (storing into the cache once the cache's index is read) and then load it
// from the cache. Its data is reachable only as an asset bundle.
//
// Threading: main thread only, except Cancel, which a background job may call
// after the script dropped the request. The inner request and the cache load
// run on their own threads and are only observed here.
#include <cstdint>

#include "Runtime/platform/web/WWW.h"

class AssetBundle;
class AssetBundleLoadFromCacheAsyncOperation;

class WWWCached final : public WWW
{
public:
    // Starts the cache lookup when the disk cache is ready, else the download.
    WWWCached(const char* url, const Hash128& versionHash, uint32_t expectedCRC);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0.0f; }
    core::string GetError() override;
    core::string GetUrl() override { return m_URL; }
    bool EnsureDataAvailable() override;
    void WaitUntilDone() override;
    int32_t GetKind() override { return kCachedRequest; }
    void SetThreadPriority(int32_t priority) override;
    bool IsRequestDone() override;

    // (Re)starts the download, storing into the cache when asked.
    void StartDownload(bool storeInCache);
    // Waits for the request; the bundle or null.
    AssetBundle* GetAssetBundle();

    bool IsLoadedFromCache() const { return m_LoadedFromCache; }
    WWW* GetInnerRequest() const { return m_Inner; }

    ~WWWCached() override;

private:
    void StartCacheLoad();
    void ReleaseCacheLoad();
    void ReleaseInner();
    void FinishWithError(const core::string& error);
    // The cache entry this request's bundle is stored in; empty without a cache.
    core::string CacheEntryPath() const;

    core::string m_URL;
    Hash128 m_VersionHash;
    uint32_t m_ExpectedCRC;
    bool m_LoadedFromCache = false;
    bool m_Finished = false;
    bool m_BundleTaken = false;
    WWW* m_Inner = nullptr;
    AssetBundleLoadFromCacheAsyncOperation* m_CacheLoad = nullptr;
};

// A new cached request with one reference (the caller's).
WWW* CreateWWWCached(const char* url, const Hash128& versionHash, uint32_t expectedCRC);
