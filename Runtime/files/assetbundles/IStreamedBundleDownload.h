#pragma once
// IStreamedBundleDownload: the receiver of an archive that arrives through a
// web request: it gets every received byte once, in order, the final piece
// with isLast. The web request (Runtime/platform/web/WWW.h) feeds it; the
// asset-bundle side implements it (StreamedBundleDownload), and the web side
// installs its maker (InstallStreamedBundleDownloads).
//
// Threading: FeedData runs on the transfer thread; the rest as the
// implementation says.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class IStreamedBundleDownload
{
public:
    virtual void Retain() = 0;
    virtual void Release() = 0;
    // Called on the transfer thread.
    virtual void FeedData(const void* data, size_t size, bool isLast) = 0;
    virtual bool IsDone() = 0;
    virtual bool IsCached() = 0;
    virtual bool HasFailed() = 0;
    // The download was to be stored in the disk cache and writing it there
    // failed (it may succeed downloaded again without storing).
    virtual bool HasStoringFailed() { return false; }
    virtual core::string GetErrorMessage() = 0;
    virtual uint64_t GetExpectedArchiveSize() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    // Blocks until the last piece was handled.
    virtual void WaitUntilCollected() = 0;

protected:
    virtual ~IStreamedBundleDownload() = default;
};
