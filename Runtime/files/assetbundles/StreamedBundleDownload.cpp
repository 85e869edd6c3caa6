/*
 * Passes a web request's pieces to a stream operation and turns the finished stream into a loaded
 * bundle. The transfer thread feeds pieces and sets the complete and failed flags; the main-thread
 * update then collects a complete download and takes it off the list; asking for the bundle
 * integrates the operation and lets it go. The process-wide list holds one reference to each
 * linked download, so a download can outlive its caller's release.
 */
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"

#include <mutex>
#include <thread>

#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/files/assetbundles/BundleCacheHooks.h"

namespace
{
// Recursive, because the per-frame update holds it while Collect locks it again on the same
// thread.
std::recursive_mutex& StreamedDownloadListLock()
{
    static std::recursive_mutex s_Lock;
    return s_Lock;
}

// The sentinel of the circular list of running downloads.
struct StreamedDownloadSentinel
{
    // Both ends are null when the list is empty.
    StreamedBundleDownload* first = nullptr;
    StreamedBundleDownload* last = nullptr;
};

StreamedDownloadSentinel& StreamedDownloadList()
{
    static StreamedDownloadSentinel s_List;
    return s_List;
}

} // namespace

IStreamedBundleDownload* MakeStreamedBundleDownload(const core::string& url, const Hash128& versionHash,
                                                    uint32_t expectedCRC, bool useCache)
{
    return new StreamedBundleDownload(url, versionHash, expectedCRC, useCache);
}

StreamedBundleDownload::StreamedBundleDownload(const core::string& url, const Hash128& versionHash,
                                               uint32_t expectedCRC, bool useCache)
{
    // The operation carries two references, which ReleaseOperation or GetAssetBundle gives back.
    m_Operation = new AssetBundleLoadFromStreamAsyncOperation(url);
    m_Operation->SetExpectedCRC(expectedCRC);
    m_Operation->SetThreadedConversion(true);
    // Without a disk cache the archive goes to a temporary "mem:/" folder.
    if (useCache && IsBundleCacheAvailable())
    {
        m_Operation->SetCacheFolderName(GetBundleCacheHooks().folderNameForURL(url, versionHash));
        m_Cached = true;
    }

    // From here on the update can reach this object, so the operation is set up before the
    // download is linked.
    std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
    ++m_RefCount;
    StreamedDownloadSentinel& list = StreamedDownloadList();
    m_Previous = list.last;
    m_Next = nullptr;
    if (list.last != nullptr)
        list.last->m_Next = this;
    else
        list.first = this;
    list.last = this;
    // A linked download has a non-null next: the list's end points at itself.
    if (m_Next == nullptr)
        m_Next = this;
}

StreamedBundleDownload::~StreamedBundleDownload()
{
    ReleaseOperation();
}

void StreamedBundleDownload::ReleaseOperation()
{
    if (m_Operation != nullptr)
    {
        AssetBundleLoadFromStreamAsyncOperation* operation = m_Operation;
        m_Operation = nullptr;
        operation->Release();
        operation->Release();
    }
}

// The caller holds the list lock and accounts for the list's reference. With A then B linked,
// removing B makes A the last and point at itself; removing A makes B the first with no previous.
// A null next means not linked, so a repeated call changes nothing.
void StreamedBundleDownload::Unlink()
{
    if (m_Next == nullptr)
        return;
    StreamedDownloadSentinel& list = StreamedDownloadList();
    StreamedBundleDownload* next = m_Next == this ? nullptr : m_Next;
    if (m_Previous != nullptr)
        m_Previous->m_Next = next != nullptr ? next : m_Previous;
    else
        list.first = next;
    if (next != nullptr)
        next->m_Previous = m_Previous;
    else
        list.last = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

void StreamedBundleDownload::Retain()
{
    std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
    ++m_RefCount;
}

void StreamedBundleDownload::Release()
{
    {
        std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
        if (--m_RefCount > 0)
            return;
        Unlink();
    }
    // This function's hold on the lock has ended, so tearing down the operation does not block the
    // list.
    delete this;
}

// After a failure further pieces are skipped and the first error stays, yet the last piece still
// marks the download complete, which ends the loop in WaitUntilCollected.
void StreamedBundleDownload::FeedData(const void* data, size_t size, bool isLast)
{
    if (m_Operation == nullptr)
        return;
    if (!m_Failed.load(std::memory_order_acquire))
    {
        bool ok = m_Operation->FeedData(data, size);
        if (ok && isLast)
        {
            ok = m_Operation->FinishStream();
            // The conversion has ended, so its thread no longer touches the
            // name: a bundle that could not be cached went to "mem:/" instead.
            m_Cached = m_Cached && !m_Operation->GetCacheFolderName().empty();
        }
        if (!ok)
        {
            // The text and the storing flag are written before the release store to m_Failed, so a
            // thread that sees m_Failed set sees them too.
            m_Error = m_Operation->GetMessage();
            m_StoringFailed.store(m_Cached && m_Operation->GetResultCode() ==
                                                  AssetBundleLoadFromAsyncOperation::kResultCacheFailed,
                                  std::memory_order_release);
            m_Failed.store(true, std::memory_order_release);
        }
    }
    if (isLast)
        m_Complete.store(true, std::memory_order_release);
}

bool StreamedBundleDownload::IsDone()
{
    return m_Failed.load(std::memory_order_acquire) || (IsComplete() && IsCollected());
}

core::string StreamedBundleDownload::GetErrorMessage()
{
    return m_Failed.load(std::memory_order_acquire) ? m_Error : core::string();
}

uint64_t StreamedBundleDownload::GetExpectedArchiveSize()
{
    return m_Operation != nullptr ? m_Operation->GetExpectedArchiveSize() : 0;
}

void StreamedBundleDownload::SetPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

// Finding m_Next null, a second call leaves the count alone, so the list's reference is dropped
// once. The object may be gone on return unless the caller holds a reference.
void StreamedBundleDownload::Collect()
{
    if (m_Failed.load(std::memory_order_acquire) || m_Operation == nullptr || !IsComplete())
        return;
    m_Collected.store(true, std::memory_order_release);
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
        if (m_Next != nullptr)
        {
            Unlink();
            // The list's reference. It is the last one when the web request
            // let go after the final piece and before this collection.
            last = --m_RefCount == 0;
        }
    }
    if (last)
        delete this;
}

// Polls every millisecond, so the last piece must have arrived already or come from another
// thread.
void StreamedBundleDownload::WaitUntilCollected()
{
    while (!IsComplete())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Collect();
}

// Integrates on the first call and answers later ones from the stored ID. The operation is given
// up whether or not integration worked, so after a failure later calls return 0.
InstanceID StreamedBundleDownload::GetAssetBundle()
{
    if (m_BundleInstanceID != 0)
        return m_BundleInstanceID;
    if (m_Failed.load(std::memory_order_acquire) || m_Operation == nullptr)
        return 0;
    AssetBundleLoadFromStreamAsyncOperation* operation = m_Operation;
    if (!operation->IntegrateBundle())
        operation->LogResult();
    operation->Release();
    if (Object* bundle = FindInstanceIDInMemory(operation->GetBundleInstanceID()))
        m_BundleInstanceID = bundle->GetInstanceID();
    // The second reference lasted until the bundle's ID had been read from the operation.
    m_Operation = nullptr;
    operation->Release();
    return m_BundleInstanceID;
}

void UpdateStreamedBundleDownloads()
{
    std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
    StreamedBundleDownload* download = StreamedDownloadList().first;
    while (download != nullptr)
    {
        // Read before Collect, which may unlink or delete the download. The self-pointing end
        // becomes null here, which stops the loop.
        StreamedBundleDownload* next = download->m_Next == download ? nullptr : download->m_Next;
        download->Collect();
        download = next;
    }
}

void ReleaseRunningStreamedBundleDownloads()
{
    for (;;)
    {
        StreamedBundleDownload* download = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(StreamedDownloadListLock());
            download = StreamedDownloadList().first;
            if (download == nullptr)
                return;
            // Once unlinked, a later Collect does not drop the list's reference again; the Release
            // below does that.
            download->Unlink();
        }
        download->Release();
    }
}
