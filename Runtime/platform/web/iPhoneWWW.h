#pragma once
// iPhoneWWW: the platform web request. Its WWWTransport starts one transfer
// through the shell's connection delegate (Platform/kit/web/
// WWWConnectionDelegate.h), which runs it on the shell's operation queues
// (file URLs on the file queue, every other on the web queue) and reports
// responses, body chunks, errors, upload progress and the end back to the
// transport on a queue thread; the transport decides what reaches the
// request's upload and download handlers.
//
// The scheme list is http, https and file. Redirects are followed to https;
// to plain http only from plain http, and from a service on this machine only
// to this machine, and never to an address with user information (see
// IsRedirectFollowed); any other redirect ends the transfer with an error.
// Certificates are verified. Header names and values
// are checked when the request is made: one with a line break is not sent.
// User information in the URL is taken off it and answers the first 401
// challenge of the URL's host once; it is never logged.
// Cancel works from any thread, wakes the transfer at once and makes the
// request done at once, without an error text and without complete data. The
// destructor waits for the transfer to end (at once after a cancel).
#include <atomic>
#include <mutex>

#include "Runtime/platform/web/DownloadHandler.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Runtime/platform/web/StatusHelper.h"
#include "Runtime/platform/web/UploadHandler.h"
#include "Runtime/platform/web/WWW.h"

struct WWWConnectionDelegate;
class iPhoneWWWUploadHandler;
class iPhoneWWWDownloadBuffer;

// The owner's part of a response that its transport writes: status, header
// fields and, under the same lock, the download handler's body.
struct WWWResponsePart
{
    std::mutex lock;
    StatusHelper status;
    HeaderMap headers;
};

// Told by the transport on its queue thread, outside the response lock.
class WWWTransportListener
{
public:
    // After a body chunk went to the download handler.
    virtual void OnTransportData() = 0;
    // Once at the end, after the download handler's completion notice (when
    // it gets one), before the transfer is signalled done.
    virtual void OnTransportEnd() = 0;

protected:
    virtual ~WWWTransportListener() = default;
};

// Between an engine web object and the shell: starts the transfer, owns the
// shell's delegate and receives its reports.
class WWWTransport
{
public:
    enum Method : int32_t
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    // Error kinds (see ErrorKindFor).
    enum ErrorKind : int32_t
    {
        kErrorNone = 0,
        kErrorUnknown = 2,
        kErrorCancelled = 17,
        kErrorTimedOut = 14,
    };
    static constexpr uint64_t kNoTimeout = UINT64_MAX;

    WWWTransport() = default;
    ~WWWTransport();
    WWWTransport(const WWWTransport&) = delete;
    WWWTransport& operator=(const WWWTransport&) = delete;

    // Starts the transfer; answers its error kind (0 when started). Once per
    // transport. timeoutMilliseconds: kNoTimeout for none (the connect and
    // stall limits hold in every case); a transfer slower than a real
    // time-out is aborted with "The connection timed out." (kind 14). A
    // custom method must be one token. Handlers and response may be null;
    // they outlive the transport's use of them (its destructor, or the end).
    // An upload handler without data answers 17 and sends nothing. With
    // blocking, the call returns once the transfer is done and a redirect ends
    // it with the redirect's response (its "Location" the target).
    int32_t Start(const core::string& url, uint64_t timeoutMilliseconds, int32_t methodKind,
                  const core::string& customMethod, const WWWRequestHeaders* headers, UploadHandler* upload,
                  DownloadHandler* download, WWWResponsePart* response, bool blocking,
                  WWWTransportListener* listener = nullptr);
    // The most body bytes the transfer takes (0, the default: no limit), kept
    // or not. An answer that grows past it fails with -1103 and its text, and
    // the transfer ends; what came stays. Any thread; holds from the next
    // chunk. An answer whose announced length is past it fails at its
    // response, before anything is reserved.
    void SetBodyLimit(uint64_t bytes) { m_BodyLimit.store(bytes, std::memory_order_release); }
    // Off: the body is received and counted but not kept (for a caller that
    // would drop it anyway). Any thread; holds from the next chunk.
    void SetKeepBody(bool keep) { m_KeepBody.store(keep, std::memory_order_release); }
    // Off (before Start): a redirect ends the transfer with its response, its
    // "Location" the absolute target, as with blocking; the caller decides
    // whether the request goes on there. On by default.
    void SetRedirectsFollowed(bool follow) { m_FollowRedirects = follow; }
    // Cancels: data arriving later is dropped; error kind 17, no error text.
    void Abort();
    // Returns once the shell signalled the transfer done (every report made).
    void Wait();
    void WaitThenAbort();
    bool IsDone();
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }
    core::string ErrorText();
    int32_t GetErrorKind() const { return m_ErrorKind.load(std::memory_order_acquire); }
    // The queue the transfer runs on (empty before start).
    core::string GetQueueName();

    // The error kind of a system URL error code or an HTTP status.
    static int32_t ErrorKindFor(int32_t code);

    // The report entry points, on the shell's queue thread.
    void ReportResponse(int32_t status, int64_t estimatedLength, const char* headerText);
    void ReportData(const void* bytes, int32_t length, int64_t estimatedLength);
    void ReportError(int32_t code, const char* message);
    void ReportFinished();
    void ReportUploadProgress(uint64_t written, uint64_t expected);

private:
    bool TimedOut();
    // Ends the transfer with -1103 and its text; what came stays.
    void FailPastBodyLimit(uint64_t limit);

    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
    WWWResponsePart* m_Response = nullptr;
    WWWTransportListener* m_Listener = nullptr;
    std::mutex m_ErrorLock;
    core::string m_ErrorText;
    WWWConnectionDelegate* m_Delegate = nullptr;
    std::atomic<bool> m_Aborted{false};
    bool m_CompletionArmed = false;
    // A failure of the connection (not an HTTP error status): the content
    // is not complete.
    bool m_Failed = false;
    std::atomic<int32_t> m_ErrorKind{0};
    std::atomic<uint64_t> m_BodyLimit{0};
    std::atomic<bool> m_KeepBody{true};
    bool m_FollowRedirects = true;
    uint64_t m_BodyReceived = 0; // the transfer's, on its queue thread
    double m_StartTime = 0.0;
    double m_Timeout = 0.0;
};

class iPhoneWWW : public WWW, private WWWTransportListener
{
public:
    // A POST of postLength bytes when postData is not null and postLength is
    // neither 0 nor static_cast<size_t>(-1) (no body); otherwise a GET.
    // The options' body limit and redirect choice hold from the first report.
    iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers, bool useCache,
              const Hash128& versionHash, uint32_t expectedCRC, const WWWRequestOptions& options = WWWRequestOptions());
    ~iPhoneWWW() override;

    // The CreateWWW function of this platform.
    static WWW* Create(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                       bool useCache, const Hash128& versionHash, uint32_t expectedCRC,
                       const WWWRequestOptions& options);
    // Requests alive in the process (for tests and leak checks).
    static int32_t GetLiveCount();
    // The connect and stall limits of requests made from now on, in seconds
    // (values below 1 count as 1). Every request has them, so each one ends
    // and reports a failure even when the server falls silent; the defaults
    // are 60 and 120.
    static void SetTransferTimeLimits(long connectSeconds, long stallSeconds);

    const uint8_t* GetData() override;
    size_t GetSize() override;
    uint64_t GetExpectedSize() override;
    double GetETA() override;
    void LockPartialData() override { m_Response.lock.lock(); }
    void UnlockPartialData() override { m_Response.lock.unlock(); }
    void Cancel() override;
    float GetProgress() override;
    // 1 once the first body chunk arrived, else the last reported value.
    float GetUploadProgress() override;
    // The transfer's own error first, then the shared one.
    core::string GetError() override;
    core::string GetUrl() override { return m_Url; }
    // The last response's fields, "Status" ("HTTP/1.1 <code> <text>") among
    // them, as "Name: value\r\n" lines in name order.
    core::string GetResponseHeaders() override;
    bool EnsureDataAvailable() override;
    void WaitUntilDone() override;
    int32_t GetKind() override { return kPlatformRequest; }
    // True at once after Cancel: what arrives later is dropped.
    bool IsRequestDone() override { return m_Transport.IsAborted() || m_Transport.IsDone(); }

    int64_t GetResponseCode();
    WWWTransport& GetTransport() { return m_Transport; }
    // See WWWTransport::SetBodyLimit and SetKeepBody.
    void SetBodyLimit(uint64_t bytes) { m_Transport.SetBodyLimit(bytes); }
    void SetKeepBody(bool keep) { m_Transport.SetKeepBody(keep); }

    // See IsWWWRedirectFollowed (Platform/kit/web/WWWConnectionDelegate.h).
    static bool IsRedirectFollowed(const char* fromUrl, const char* location, core::string* refusal = nullptr);

private:
    friend class iPhoneWWWUploadHandler;
    friend class iPhoneWWWDownloadBuffer;

    void OnTransportData() override;
    void OnTransportEnd() override;

    iPhoneWWWUploadHandler* m_Upload = nullptr;
    iPhoneWWWDownloadBuffer* m_Download = nullptr;
    WWWResponsePart m_Response;
    core::string m_Url;
    double m_StartTime = 0.0;
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<bool> m_DataStarted{false};
    WWWTransport m_Transport;
};

// Installs iPhoneWWW::Create as the engine's CreateWWW function, and the
// abort of running requests at engine shutdown.
void InstallPlatformWebRequests();
// Aborts the transport of every live request whose transfer is still running
// (a finished one keeps its result).
void AbortWebRequestsAtShutdown();
