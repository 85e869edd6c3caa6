#pragma once
// WWW: a web download. The shared part lives here (error text, archive
// detection and feeding, reference counting, the coroutine wait); a platform
// subclass performs the transfer and is made through the factory that
// SetCreateWWWFunction installs.
//
// Threading: the platform's transfer thread calls FeedReceivedData; the error
// text is guarded by its lock; the reference count is atomic; the rest runs on
// the main thread. A WWW starts with one reference (the caller's).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/files/assetbundles/IStreamedBundleDownload.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/web/HeaderMap.h"

// Answers a download holding one reference for the caller, or null.
using WWWBundleDownloadFactory = IStreamedBundleDownload* (*)(const core::string& url, const Hash128& versionHash,
                                                              uint32_t expectedCRC, bool useCache);
// Null (the default) leaves archives as plain received bytes.
void SetWWWBundleDownloadFactory(WWWBundleDownloadFactory factory);

class WWW : public NonCopyable
{
public:
    enum Kind : int32_t
    {
        kPlatformRequest = 1,
        kCachedRequest = 2,
    };

    // Received bytes; stable only between LockPartialData and UnlockPartialData
    // or once the request is done.
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetSize() = 0;
    // The body length the answer announced; 0 while none is known. Locks for
    // itself: not between LockPartialData and UnlockPartialData.
    virtual uint64_t GetExpectedSize() { return 0; }
    // Seconds to completion; 0 once complete.
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // Aborts the transfer; any thread.
    virtual void Cancel() = 0;
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Empty while there is no error. A failed bundle conversion becomes its
    // message + " URL: " + the URL.
    virtual core::string GetError();
    virtual void SetError(const core::string& error);
    virtual core::string GetUrl() = 0;
    virtual core::string GetResponseHeaders();
    virtual bool EnsureDataAvailable() = 0;
    virtual void WaitUntilDone() = 0;
    virtual int32_t GetKind() = 0;
    IStreamedBundleDownload* GetBundleDownload() const { return m_BundleDownload.load(std::memory_order_acquire); }
    virtual bool IsCached();
    int32_t GetThreadPriority() const { return m_ThreadPriority.load(std::memory_order_relaxed); }
    virtual void SetThreadPriority(int32_t priority);
    void* GetTag() const { return m_Tag; }
    void SetTag(void* tag) { m_Tag = tag; }
    virtual bool IsRequestDone() = 0;

    // Called by the platform request with every received piece and at the end
    // (also after an error or a cancel), on its transfer thread: the first call
    // decides whether the data is an archive; a bundle download then gets the
    // bytes not yet fed.
    virtual void FeedReceivedData(bool isLast);

    // Releases the bundle download. Owners call Release instead.
    virtual ~WWW();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the request.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The bundle download's expected archive size, 0 without one.
    uint64_t GetExpectedArchiveSize() const;
    uint64_t GetBytesFed() const { return m_BytesFed; }

    // Waits for the request from a script coroutine: polled once per frame
    // through the delayed-call manager under the owner's ID. When done and the
    // owner lives, continuation(owner, coroutine) runs. cleanup(coroutine) runs
    // once at the end in every case. When the owner is gone before the request
    // is done, the request is cancelled and the coroutine never resumes.
    // False (nothing queued, cleanup run) without a delayed-call manager.
    using Continuation = void (*)(Object* owner, void* coroutine);
    using ContinuationCleanup = void (*)(void* coroutine);
    static bool CallWhenDone(WWW* www, Continuation continuation, Object* owner, void* coroutine,
                             ContinuationCleanup cleanup);

protected:
    WWW(bool useCache, const Hash128& versionHash, uint32_t expectedCRC);
    void SetResponseHeaderText(const core::string& text) { m_ResponseHeaderText = text; }

private:
    std::atomic<IStreamedBundleDownload*> m_BundleDownload{nullptr};
    bool m_ArchiveDecided = false;
    // 64-bit: downloads past 2 GiB keep counting.
    uint64_t m_BytesFed = 0;
    void* m_Tag = nullptr;
    core::string m_Error;
    mutable std::mutex m_ErrorLock;
    bool m_UseCache;
    Hash128 m_VersionHash;
    uint32_t m_ExpectedCRC;
    // The engine threads' default level (2) until a caller sets another; also
    // read on the transfer thread.
    std::atomic<int32_t> m_ThreadPriority{2};
    core::string m_ResponseHeaderText;
    std::atomic<int32_t> m_RefCount{1};
};

// What a caller may ask of one request beyond its URL, body and headers.
struct WWWRequestOptions
{
    // Off: the request ends at the first redirect with that answer (its
    // status, and its "Location" the absolute target) instead of following
    // it, so that the caller decides whether to go there.
    bool followRedirects = true;
    // The most body bytes the answer may have; past it the request fails
    // with a clear error instead of growing its buffer. 0: the default body
    // limit (SetDefaultWWWBodyLimit).
    uint64_t bodyLimit = 0;
};

// The body limit of every request whose options set none: an answer without
// an end (a chunked one never finishing) would otherwise grow the request's
// buffer until the process runs out of memory. 256 MiB unless set.
constexpr uint64_t kDefaultWWWBodyLimit = 256ull << 20;
// Holds for requests made from now on; 0 restores kDefaultWWWBodyLimit.
void SetDefaultWWWBodyLimit(uint64_t bytes);
uint64_t GetDefaultWWWBodyLimit();

// The platform request's constructor: (URL, post data, post length, request
// headers, use-cache flag, version hash, expected CRC, options) -> a request
// with one reference, or null.
using CreateWWWFunction = WWW* (*)(const char* url, const void* postData, size_t postLength,
                                   const WWWRequestHeaders& headers, bool useCache, const Hash128& versionHash,
                                   uint32_t expectedCRC, const WWWRequestOptions& options);
// Installed by the platform layer at start-up; null removes it.
void SetCreateWWWFunction(CreateWWWFunction function);

// Makes a request through the installed platform function. http and https
// URLs carry "X-Velto-Version: 5.6.3f1". Null (logged) without a platform
// function, for a null URL, or when the platform refuses.
WWW* CreateWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
               bool useCache, const Hash128& versionHash, uint32_t expectedCRC,
               const WWWRequestOptions& options = WWWRequestOptions());

// Disposes the script's request: with cancel, a job-system job cancels and then
// releases it (its sync point is answered); otherwise it is released at once.
JobSyncPoint DestroyWWW(WWW* www, bool cancel);

// max(expected - received, 0) ÷ (received ÷ max(now - start, 0.1)) seconds,
// now from ElapsedRealtime: infinite before the first byte.
double EstimateTimeRemaining(uint64_t received, uint64_t expected, double startTime);
