#pragma once
// StreamedBundleDownload: the receiver of a bundle archive that arrives through
// a web request. It feeds each piece to its stream operation, keeps the first
// error, and is finished once the last piece has been converted and the
// per-frame update (UpdateStreamedBundleDownloads) has collected it. Asking for
// the bundle integrates the operation on the spot.
//
// Threading: FeedData runs on the transfer thread; the rest on the main thread.
// The list of running downloads and the reference counts share one recursive
// lock.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/files/assetbundles/IStreamedBundleDownload.h"
#include "Runtime/objects/BaseObject.h"

class AssetBundleLoadFromStreamAsyncOperation;

class StreamedBundleDownload final : public IStreamedBundleDownload
{
public:
    // One reference for the caller and one for the list of running downloads.
    StreamedBundleDownload(const core::string& url, const Hash128& versionHash, uint32_t expectedCRC, bool useCache);

    void Retain() override;
    void Release() override;
    void FeedData(const void* data, size_t size, bool isLast) override;
    bool IsDone() override;
    bool IsCached() override { return m_Cached; }
    bool HasFailed() override { return m_Failed.load(std::memory_order_acquire); }
    bool HasStoringFailed() override { return m_StoringFailed.load(std::memory_order_acquire); }
    core::string GetErrorMessage() override;
    uint64_t GetExpectedArchiveSize() override;
    void SetPriority(int32_t priority) override;
    void WaitUntilCollected() override;

    void Collect();
    // Main thread: the bundle's instance ID, 0 without one.
    InstanceID GetAssetBundle();
    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    bool IsCollected() const { return m_Collected.load(std::memory_order_acquire); }
    bool IsLinked() const { return m_Next != nullptr; }

private:
    friend void UpdateStreamedBundleDownloads();
    friend void ReleaseRunningStreamedBundleDownloads();
    ~StreamedBundleDownload() override;
    void Unlink();
    void ReleaseOperation();

    StreamedBundleDownload* m_Previous = nullptr;
    StreamedBundleDownload* m_Next = nullptr;
    int32_t m_RefCount = 1;
    std::atomic<bool> m_Collected{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Failed{false};
    // Storing into the disk cache: asked for at creation, and kept when the
    // finished stream was committed there.
    std::atomic<bool> m_Cached{false};
    std::atomic<bool> m_StoringFailed{false};
    core::string m_Error;
    AssetBundleLoadFromStreamAsyncOperation* m_Operation = nullptr;
    InstanceID m_BundleInstanceID = 0;
};

// The per-frame update: collects every finished download in the list.
void UpdateStreamedBundleDownloads();
// Shutdown: takes every download off the list, releasing the list's reference.
void ReleaseRunningStreamedBundleDownloads();
// The maker of streamed bundle downloads a web request hands its archives to
// (InstallStreamedBundleDownloads): one reference for the caller.
IStreamedBundleDownload* MakeStreamedBundleDownload(const core::string& url, const Hash128& versionHash,
                                                    uint32_t expectedCRC, bool useCache);
