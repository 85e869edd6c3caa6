#pragma once
// iPhoneWWW: the platform web request, over the kit's libcurl transport
// (Platform/kit/web/WebTransfer.h). Each request runs its transfer on a thread
// of its own; every received piece and the end (also after an error or a
// cancel) reach WWW::FeedReceivedData on that thread.
//
// The scheme list is http, https and file. Redirects are followed to https;
// to plain http only from plain http, and from a service on this machine only
// to this machine (see IsRedirectFollowed); any other redirect ends the
// transfer with an error. Certificates are verified. Header names and values
// are checked when the request is made: one with a line break is not sent.
// Cancel works from any thread, wakes the transfer at once and makes the
// request done at once, without an error text and without complete data. The
// destructor cancels and waits for the thread.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Platform/kit/web/WebTransfer.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Runtime/platform/web/StatusHelper.h"
#include "Runtime/platform/web/WWW.h"

class iPhoneWWWUploadHandler;
class iPhoneWWWDownloadBuffer;

class iPhoneWWW : public WWW, private kit::WebTransferClient
{
public:
    // A POST of postLength bytes when postData is not null and postLength is
    // neither 0 nor static_cast<size_t>(-1) (no body); otherwise a GET.
    iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers, bool useCache,
              const Hash128& versionHash, uint32_t expectedCRC);
    ~iPhoneWWW() override;

    // The CreateWWW function of this platform.
    static WWW* Create(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                       bool useCache, const Hash128& versionHash, uint32_t expectedCRC);
    // Requests alive in the process (for tests and leak checks).
    static int32_t GetLiveCount();
    // The connect and stall limits of requests made from now on, in seconds
    // (see kit::WebTransferRequest; values below 1 count as 1). Every request
    // has them, so each one ends and reports a failure even when the server
    // falls silent; the defaults are 60 and 120.
    static void SetTransferTimeLimits(long connectSeconds, long stallSeconds);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    double GetETA() override;
    void LockPartialData() override { m_DataLock.lock(); }
    void UnlockPartialData() override { m_DataLock.unlock(); }
    void Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    // The transfer's own error first, then the shared one.
    core::string GetError() override;
    core::string GetUrl() override { return m_Url; }
    // The last response's fields, "Status" ("HTTP/1.1 <code> <text>") among
    // them, as "Name: value\r\n" lines in name order.
    core::string GetResponseHeaders() override;
    bool IsDownloadUsable() override;
    void WaitUntilDone() override;
    int32_t GetKind() override { return kPlatformRequest; }
    // True at once after Cancel: what arrives later is dropped, and the
    // transfer's end (which still reaches FeedReceivedData) follows shortly.
    bool IsRequestDone() override { return m_Transfer.IsCancelled() || m_RequestDone.load(std::memory_order_acquire); }

    int64_t GetResponseCode();

    // Whether a redirect from fromUrl to location (absolute, or relative to
    // fromUrl) is followed. A request sent over https, or to a service on this
    // machine (127.0.0.0/8, "localhost", [::1]), carries what the game signed:
    // it never goes on in the clear to another host. Plain http from another
    // host is already in the clear and may go on to http. When refused and
    // refusal is given, it gets the error text naming the target's scheme and
    // host.
    static bool IsRedirectFollowed(const char* fromUrl, const char* location, core::string* refusal = nullptr);

private:
    // The transport's callbacks, on the transfer thread.
    bool OnHeaderLine(const char* data, size_t size) override;
    bool OnBody(const char* data, size_t size) override;
    size_t OnUploadRead(char* buffer, size_t size) override;
    void OnUploadRewind() override;
    void OnTransferEnd(const kit::WebTransferEnd& end) override;
    void FinishTransfer(const core::string& error, bool complete);

    core::string m_Url;
    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;

    // Guards the body, the response headers, the status and the transfer error.
    std::mutex m_DataLock;
    HeaderMap m_ResponseHeaders;
    StatusHelper m_Status;
    core::string m_StatusText;
    core::string m_TransferError;
    core::string m_RedirectRefusal; // the transfer thread's

    std::atomic<bool> m_RequestDone{false};
    std::mutex m_DoneLock;
    std::condition_variable m_DoneSignal;
    kit::WebTransfer m_Transfer;
};

// Installs iPhoneWWW::Create as the engine's CreateWWW function.
void InstallPlatformWebRequests();
