/*
 * Carries the platform-independent half of a web download. CreateWWW passes a request to the
 * installed platform function; the transfer then pushes its bytes through FeedReceivedData, which
 * inspects the first piece and may attach a bundle download. From that moment the attached
 * download, not the transfer, decides when the request is done and can supply its error text.
 * Coroutine waits are a poll that queues itself again each frame and holds its own reference.
 * DestroyWWW ends the caller's ownership, directly or through a job.
 */
#include "Runtime/platform/web/WWW.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/files/archive/ArchiveFormat.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/DelayedCallManager.h"

namespace
{
std::atomic<CreateWWWFunction> s_CreateWWWFunction{nullptr};
// Atomic because it is set through SetWWWBundleDownloadFactory while FeedReceivedData loads it on
// the transfer thread.
std::atomic<WWWBundleDownloadFactory> s_WWWBundleDownloadFactory{nullptr};
std::atomic<uint64_t> s_DefaultWWWBodyLimit{kDefaultWWWBodyLimit};

constexpr const char* kWWWVersionHeaderName = "X-Velto-Version";
constexpr const char* kWWWVersionHeaderValue = "5.6.3f1";
// Every frame, from the frame after registration.
constexpr int32_t kWWWWaitMode = kRunFrame | kWaitForNextFrame;

// State of one coroutine wait, handed from poll to poll until WWWWaitCleanup deletes it. The owner
// is kept as an ID rather than a pointer, so that a destroyed owner can be noticed instead of
// dereferenced.
struct WWWWaitRecord
{
    WWW* www;
    WWW::Continuation continuation;
    InstanceID ownerID;
    void* coroutine;
    WWW::ContinuationCleanup cleanup;
    // Tells the clean-up that the continuation ran, so an owner that disappears during it is not
    // taken for an abandoned wait.
    bool resumed;
};

void WWWWaitCleanup(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    // The manager drops a call whose owner is gone without running it: the
    // request has nobody left to wait for it.
    if (!record->resumed && FindInstanceIDInMemory(record->ownerID) == nullptr && !record->www->IsDone())
        record->www->Cancel();
    record->www->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->coroutine);
    VELTO_DELETE(record, kMemWebRequest);
}

// The result says who owns the record afterwards: 0 means a newly queued call has it, 1 means the
// manager must clean it up. Returning 1 after queuing would free a record that the next poll still
// uses.
int32_t WWWWaitPoll(Object* owner, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (owner == nullptr)
        record->www->Cancel();
    if (!record->www->IsDone())
    {
        // Not done: the next frame asks again with the same record.
        DelayedCallManager* manager = DelayedCallManagerInstance();
        if (manager != nullptr)
        {
            manager->CallDelayed(&WWWWaitPoll, record->ownerID, record, &WWWWaitCleanup, kWWWWaitMode, 0.0f, 0.0f);
            return 0; // the new call owns the record
        }
        // Without a manager no further poll can be queued, so the wait ends here without running
        // the continuation.
        return 1;
    }
    // The owner is looked up again by ID, since the pointer alone does not show that the object
    // still exists under it.
    if (owner != nullptr && FindInstanceIDInMemory(record->ownerID) == owner)
    {
        record->resumed = true;
        record->continuation(owner, record->coroutine);
    }
    return 1; // the manager runs the clean-up
}

void WWWCancelAndReleaseJob(void* data)
{
    WWW* www = static_cast<WWW*>(data);
    www->Cancel();
    www->Release();
}

bool WWWUrlIsHttp(const char* url)
{
    // http and https alike; the scheme's case is taken as written.
    return std::strlen(url) >= 4 && std::strncmp(url, "http", 4) == 0;
}
} // namespace

void SetWWWBundleDownloadFactory(WWWBundleDownloadFactory factory)
{
    s_WWWBundleDownloadFactory.store(factory);
}

void SetCreateWWWFunction(CreateWWWFunction function)
{
    s_CreateWWWFunction.store(function);
}

WWW::WWW(bool useCache, const Hash128& versionHash, uint32_t expectedCRC)
    : m_Error(kMemWebRequest)
    , m_UseCache(useCache)
    , m_VersionHash(versionHash)
    , m_ExpectedCRC(expectedCRC)
    , m_ResponseHeaderText(kMemWebRequest)
{
}

WWW::~WWW()
{
    if (IStreamedBundleDownload* download = m_BundleDownload.exchange(nullptr))
        download->Release();
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemWebRequest);
}

// With a bundle download attached, the last received byte is not the end: the request is done only
// once the bundle work is. Otherwise the transfer alone decides.
bool WWW::IsDone()
{
    if (IStreamedBundleDownload* download = GetBundleDownload())
        return download->IsDone();
    return IsRequestDone();
}

core::string WWW::GetError()
{
    // The lock is not recursive and stays held during GetUrl, so an override of GetUrl must not
    // call GetError or SetError on the same request.
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    if (m_Error.empty())
    {
        IStreamedBundleDownload* download = GetBundleDownload();
        // Reached only while no text is stored, so an error set earlier wins over the bundle
        // failure; the composed message is then kept for later calls.
        if (download != nullptr && download->HasFailed())
            m_Error = download->GetErrorMessage() + " URL: " + GetUrl();
    }
    return m_Error;
}

void WWW::SetError(const core::string& error)
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    m_Error = error;
}

core::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaderText;
}

bool WWW::IsCached()
{
    if (IStreamedBundleDownload* download = GetBundleDownload())
        return download->IsCached();
    return m_UseCache;
}

void WWW::SetThreadPriority(int32_t priority)
{
    // Stored even when no download exists yet: FeedReceivedData reads the value when it creates
    // one.
    m_ThreadPriority.store(priority, std::memory_order_relaxed);
    if (IStreamedBundleDownload* download = GetBundleDownload())
        download->SetPriority(priority);
}

uint64_t WWW::GetExpectedArchiveSize() const
{
    IStreamedBundleDownload* download = GetBundleDownload();
    return download != nullptr ? download->GetExpectedArchiveSize() : 0;
}

void WWW::FeedReceivedData(bool isLast)
{
    if (!m_ArchiveDecided)
    {
        // Decided once, on the first piece: a piece too short to show a
        // signature means the data is not streamed into a bundle.
        WWWBundleDownloadFactory factory = s_WWWBundleDownloadFactory.load();
        // GetData and GetSize are read under one lock, because the buffer is stable only while it
        // is held. The signature check reads those bytes in place, so the accessor is closed
        // before unlocking.
        LockPartialData();
        const size_t size = GetSize();
        if (factory != nullptr && size != 0)
        {
            FileAccessor accessor;
            const FileEntry entry =
                MakeMemoryFileEntry(kMemTempAlloc, kFileModeRead, const_cast<uint8_t*>(GetData()), size, false);
            const bool isArchive = accessor.Open(entry, kFileModeRead, 0) && IsArchiveSignature(accessor);
            accessor.Close();
            if (isArchive)
            {
                if (IStreamedBundleDownload* download = factory(GetUrl(), m_VersionHash, m_ExpectedCRC, m_UseCache))
                {
                    download->SetPriority(m_ThreadPriority.load(std::memory_order_relaxed));
                    // The release store pairs with the acquire load in GetBundleDownload: a thread
                    // that sees the pointer also sees the download fully set up. The factory's
                    // reference now belongs to this request and is dropped in the destructor.
                    m_BundleDownload.store(download, std::memory_order_release);
                }
            }
        }
        UnlockPartialData();
        // Also set when there was no factory, no data or no archive, so a later piece cannot start
        // a bundle download in mid-stream.
        m_ArchiveDecided = true;
    }

    IStreamedBundleDownload* download = GetBundleDownload();
    if (download == nullptr)
        return;
    LockPartialData();
    const size_t size = GetSize();
    // Only the new tail is passed on: with 100 bytes fed and 250 received, 150 bytes go out from
    // offset 100. Equal sizes still make a call with 0 bytes, which is how isLast reaches the
    // download when the end brings no new data.
    if (size >= m_BytesFed)
    {
        download->FeedData(GetData() + m_BytesFed, size - m_BytesFed, isLast);
        m_BytesFed = size;
    }
    UnlockPartialData();
}

bool WWW::CallWhenDone(WWW* www, Continuation continuation, Object* owner, void* coroutine, ContinuationCleanup cleanup)
{
    DelayedCallManager* manager = DelayedCallManagerInstance();
    if (manager == nullptr || www == nullptr)
    {
        EngineLog("A coroutine cannot wait for a web request without a delayed call manager", 0, __FILE__, __LINE__,
                  kLogModeError);
        if (cleanup != nullptr)
            cleanup(coroutine);
        return false;
    }
    WWWWaitRecord* record = VELTO_NEW(WWWWaitRecord, kMemWebRequest);
    // The wait's own reference, dropped in WWWWaitCleanup; the caller may release its reference
    // while the poll is still queued.
    www->Retain();
    *record =
        WWWWaitRecord{www, continuation, owner != nullptr ? owner->GetInstanceID() : 0, coroutine, cleanup, false};
    manager->CallDelayed(&WWWWaitPoll, record->ownerID, record, &WWWWaitCleanup, kWWWWaitMode, 0.0f, 0.0f);
    return true;
}

WWW* CreateWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
               bool useCache, const Hash128& versionHash, uint32_t expectedCRC, const WWWRequestOptions& options)
{
    CreateWWWFunction create = s_CreateWWWFunction.load();
    if (url == nullptr || create == nullptr)
    {
        EngineLog(url == nullptr ? "A web request needs a URL" : "Web requests are not available: no platform request",
                  0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    WWWRequestHeaders requestHeaders(headers);
    if (WWWUrlIsHttp(url))
        requestHeaders[core::string(kWWWVersionHeaderName)] = core::string(kWWWVersionHeaderValue);
    return create(url, postData, postLength, requestHeaders, useCache, versionHash, expectedCRC, options);
}

void SetDefaultWWWBodyLimit(uint64_t bytes)
{
    // Zero is replaced before storing, so GetDefaultWWWBodyLimit never answers 0, which in the
    // request options means "use the default".
    s_DefaultWWWBodyLimit.store(bytes != 0 ? bytes : kDefaultWWWBodyLimit, std::memory_order_relaxed);
}

uint64_t GetDefaultWWWBodyLimit()
{
    return s_DefaultWWWBodyLimit.load(std::memory_order_relaxed);
}

// Uses up the caller's reference on both paths, so www must not be touched afterwards unless
// another reference is held. The sync point has a job behind it only when cancel is set and www is
// non-null.
JobSyncPoint DestroyWWW(WWW* www, bool cancel)
{
    JobSyncPoint syncPoint;
    if (www == nullptr)
        return syncPoint;
    if (!cancel)
    {
        www->Release();
        return syncPoint;
    }
    // Cancelling may wait for the transfer thread to stop; the main thread
    // does not.
    SubmitJob(syncPoint, &WWWCancelAndReleaseJob, www, 0);
    return syncPoint;
}

double EstimateTimeRemaining(uint64_t received, uint64_t expected, double startTime)
{
    // The 0.1 second floor keeps the rate finite right after the start. With 500 of 2000 bytes
    // after 5 seconds the rate is 100 per second, leaving 15 seconds.
    const double elapsed = std::max(ElapsedRealtime() - startTime, 0.1);
    const double remaining = expected > received ? static_cast<double>(expected - received) : 0.0;
    // Without this, a zero rate would divide by zero, and 0 ÷ 0 would give NaN when the expected
    // size is unknown too.
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    return remaining / (static_cast<double>(received) / elapsed);
}
