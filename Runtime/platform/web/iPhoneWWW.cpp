#include "Runtime/platform/web/iPhoneWWW.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/kit/web/WWWConnectionDelegate.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/iPhoneWWWHandlers.h"

namespace
{
std::atomic<int32_t> s_iPhoneWWWLive{0};
// Every request between construction and destruction, for the abort at engine
// shutdown. The storage goes when the last request does.
std::mutex s_LiveRequestsLock;
std::vector<iPhoneWWW*> s_LiveRequests;
std::once_flag s_WWWReportsInstalled;

constexpr int32_t kWWWTimedOutCode = -1001;
// The system's URL error for an answer past the length a request accepts.
constexpr int32_t kBodyTooLarge = -1103;

bool WWWHeaderTextIsSafe(const core::string& text)
{
    for (char c : text)
    {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// The request's headers as the shell takes them; one with a line break would
// start a header (or a request) of its own and is left out with an error.
WWWHeaderDictionary HeadersToDictionary(const WWWRequestHeaders& headers)
{
    WWWHeaderDictionary dictionary;
    dictionary.reserve(headers.size());
    for (const auto& [name, value] : headers)
    {
        if (name.empty() || name.Find(":") != core::string::npos || !WWWHeaderTextIsSafe(name) ||
            !WWWHeaderTextIsSafe(value))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Web request header '%s' is not sent: names and values are single lines", name.c_str());
            continue;
        }
        dictionary.emplace_back(std::string(name.c_str(), name.size()), std::string(value.c_str(), value.size()));
    }
    return dictionary;
}

void ReportWWWResponse(void* udata, int32_t status, int64_t estimatedLength, const char* headerText)
{
    static_cast<WWWTransport*>(udata)->ReportResponse(status, estimatedLength, headerText);
}
void ReportWWWData(void* udata, const void* bytes, int32_t length, int64_t estimatedLength)
{
    static_cast<WWWTransport*>(udata)->ReportData(bytes, length, estimatedLength);
}
void ReportWWWError(void* udata, int32_t code, const char* message)
{
    static_cast<WWWTransport*>(udata)->ReportError(code, message);
}
void ReportWWWFinished(void* udata)
{
    static_cast<WWWTransport*>(udata)->ReportFinished();
}
void ReportWWWUploadProgress(void* udata, uint64_t written, uint64_t expected)
{
    static_cast<WWWTransport*>(udata)->ReportUploadProgress(written, expected);
}
void WWWInstallReports()
{
    std::call_once(s_WWWReportsInstalled,
                   []
                   {
                       SetWWWConnectionReports(WWWConnectionReports{&ReportWWWResponse, &ReportWWWData, &ReportWWWError,
                                                                    &ReportWWWFinished, &ReportWWWUploadProgress,
                                                                    nullptr});
                   });
}
} // namespace

// --- WWWTransport ---

WWWTransport::~WWWTransport()
{
    if (m_Delegate != nullptr)
        DestroyWWWConnection(m_Delegate);
}

int32_t WWWTransport::ErrorKindFor(int32_t code)
{
    switch (code)
    {
    case -999:
        return 17;
    case -1001:
        return 14;
    case -1003:
        return 7;
    case -1004:
        return 8;
    case -1007:
        return 18;
    case -1009:
        return 38;
    case -1010:
        return 30;
    case -1015:
    case -1016:
        return 26;
    case -1102:
        return 12;
    case -1200:
        return 16;
    case -3003:
        return 11;
    case -72007:
        return 14;
    case 122:
        return 27;
    case 300:
        return 20;
    case 303:
        return 32;
    case 305:
        return 5;
    case 306:
        return 6;
    default:
        return code <= -1201 && code >= -1206 ? 23 : 2;
    }
}

int32_t WWWTransport::Start(const core::string& url, uint64_t timeoutMilliseconds, int32_t methodKind,
                            const core::string& customMethod, const WWWRequestHeaders* headers, UploadHandler* upload,
                            DownloadHandler* download, WWWResponsePart* response, bool blocking,
                            WWWTransportListener* listener)
{
    if (IsAborted())
        return kErrorCancelled;
    if (m_Delegate != nullptr)
        return GetErrorKind(); // started before
    WWWInstallReports();
    m_StartTime = ElapsedRealtime();
    m_Timeout = static_cast<double>(timeoutMilliseconds) / 1000.0;
    std::string method;
    switch (methodKind)
    {
    case kMethodGet:
        method = "GET";
        break;
    case kMethodPost:
        method = "POST";
        break;
    case kMethodPut:
        method = "PUT";
        break;
    case kMethodHead:
        method = "HEAD";
        break;
    case kMethodCustom:
        method.assign(customMethod.c_str(), customMethod.size());
        break;
    default:
        method = "unknown";
        break;
    }
    WWWHeaderDictionary dictionary;
    if (headers != nullptr)
        dictionary = HeadersToDictionary(*headers);
    m_Upload = upload;
    m_Download = download;
    m_Response = response;
    m_Listener = listener;
    m_CompletionArmed = download != nullptr && timeoutMilliseconds == kNoTimeout;
    m_ErrorKind.store(kErrorNone, std::memory_order_release);
    m_Delegate = CreateWWWConnection(this, method.c_str(), headers != nullptr ? &dictionary : nullptr, url.c_str());
    if (!m_FollowRedirects)
        SetWWWConnectionManuallyHandleRedirect(m_Delegate, true);

    // The whole body is read before anything is sent.
    uint8_t* body = nullptr;
    size_t read = 0;
    if (upload != nullptr)
    {
        const uint64_t wanted = upload->GetRemaining();
        body = wanted != 0 ? static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemWebRequest, wanted, 16)) : nullptr;
        const bool noData = wanted == 0 && upload->ReadData(nullptr, 1, 0) == kUploadNoData;
        if ((wanted != 0 && body == nullptr) || noData)
        {
            // Nothing is sent; the delegate is marked done, so waits end.
            AbortWWWConnection(m_Delegate);
            m_ErrorKind.store(kErrorCancelled, std::memory_order_release);
            return kErrorCancelled;
        }
        while (read < wanted)
        {
            const uint64_t chunk = std::min<uint64_t>(wanted - read, kUploadNoData - 1);
            const uint32_t got = upload->ReadData(body + read, 1, static_cast<uint32_t>(chunk));
            if (got == kUploadNoData)
            {
                VELTO_FREE(kMemWebRequest, body);
                AbortWWWConnection(m_Delegate);
                m_ErrorKind.store(kErrorCancelled, std::memory_order_release);
                return kErrorCancelled;
            }
            if (got == 0)
                break;
            read += got;
        }
    }
    const uint64_t timeoutSeconds = timeoutMilliseconds == kNoTimeout ? UINT64_MAX : timeoutMilliseconds / 1000;
    // The shell copies the bytes.
    StartWWWConnection(m_Delegate, read != 0 ? body : nullptr, read, blocking, timeoutSeconds);
    if (body != nullptr)
        VELTO_FREE(kMemWebRequest, body);
    return GetErrorKind();
}

void WWWTransport::Abort()
{
    // Marked before the cancel: the end the cancel brings about must find
    // the transfer aborted, or it would pass the partial data off as complete.
    m_Aborted.store(true, std::memory_order_release);
    m_ErrorKind.store(kErrorCancelled, std::memory_order_release);
    if (m_Delegate != nullptr)
        AbortWWWConnection(m_Delegate);
}

void WWWTransport::Wait()
{
    WaitForWWWConnection(m_Delegate);
}

void WWWTransport::WaitThenAbort()
{
    Wait();
    if (m_Delegate != nullptr)
        AbortWWWConnection(m_Delegate);
}

bool WWWTransport::IsDone()
{
    return IsWWWConnectionDone(m_Delegate);
}

core::string WWWTransport::ErrorText()
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_ErrorText;
}

core::string WWWTransport::GetQueueName()
{
    return core::string(GetWWWConnectionQueueName(m_Delegate).c_str());
}

bool WWWTransport::TimedOut()
{
    if (m_Timeout <= 0.0 || ElapsedRealtime() - m_StartTime < m_Timeout)
        return false;
    ReportError(kWWWTimedOutCode, "The connection timed out.");
    m_Aborted.store(true, std::memory_order_release);
    AbortWWWConnection(m_Delegate);
    return true;
}

void WWWTransport::ReportResponse(int32_t status, int64_t estimatedLength, const char* headerText)
{
    // An answer announced past the body limit would only fail once that much
    // had come: it fails now, before anything is reserved for it.
    const uint64_t limit = m_BodyLimit.load(std::memory_order_acquire);
    const bool pastLimit = limit != 0 && estimatedLength > 0 && static_cast<uint64_t>(estimatedLength) > limit;
    if (m_Response == nullptr)
    {
        if (m_Download != nullptr && estimatedLength != 0 && !pastLimit)
            m_Download->ReserveForContentLength(static_cast<uint64_t>(estimatedLength));
    }
    else
    {
        std::lock_guard<std::mutex> lock(m_Response->lock);
        m_Response->status.SetStatus(status);
        if (headerText != nullptr)
        {
            // One response's fields: a new response starts afresh.
            m_Response->headers.Clear();
            m_Response->headers.ParseHeaders(core::string(headerText));
        }
        // 64-bit: a length past 2^31 is not read as negative, and the
        // reservation stays bounded however large the announcement.
        if (m_Download != nullptr && estimatedLength > 0 && !pastLimit)
            m_Download->ReserveForContentLength(static_cast<uint64_t>(estimatedLength));
    }
    if (pastLimit && m_Download != nullptr)
        FailPastBodyLimit(limit);
}

void WWWTransport::FailPastBodyLimit(uint64_t limit)
{
    char text[96];
    std::snprintf(text, sizeof(text), "The answer is larger than the limit of %llu bytes.",
                  static_cast<unsigned long long>(limit));
    ReportError(kBodyTooLarge, text);
    AbortWWWConnection(m_Delegate);
    m_Failed = true;
}

void WWWTransport::ReportData(const void* bytes, int32_t length, int64_t estimatedLength)
{
    if (IsAborted() || TimedOut() || length <= 0 || m_Failed)
        return;
    {
        std::unique_lock<std::mutex> lock;
        if (m_Response != nullptr)
            lock = std::unique_lock<std::mutex>(m_Response->lock);
        // Without a response part the status reads as -1, no redirect.
        if (m_Response != nullptr && m_Response->status.IsRedirect())
            return; // a redirect answer's body is not the content
        if (m_Download == nullptr)
            return;
        m_BodyReceived += static_cast<uint64_t>(length);
        const uint64_t limit = m_BodyLimit.load(std::memory_order_acquire);
        if (limit != 0 && m_BodyReceived > limit)
        {
            // Past the limit nothing more is kept: the transfer fails with
            // what it has, before the buffer grows further.
            lock = {};
            FailPastBodyLimit(limit);
            return;
        }
        if (!m_KeepBody.load(std::memory_order_acquire))
            return;
        m_Download->ReserveForContentLength(estimatedLength > 0 ? static_cast<uint64_t>(estimatedLength) : 0);
        if (m_Download->ReceiveData(bytes, static_cast<uint32_t>(length)) != static_cast<uint32_t>(length))
        {
            // Out of memory: the transfer fails with what it has.
            lock = {};
            ReportError(-1, "Out of memory while receiving the web response.");
            AbortWWWConnection(m_Delegate);
            m_Failed = true;
            return;
        }
    }
    if (m_Listener != nullptr)
        m_Listener->OnTransportData();
}

void WWWTransport::ReportError(int32_t code, const char* message)
{
    if (m_Response != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_Response->lock);
        m_Response->status.SetStatus(code);
    }
    if (message != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_ErrorLock);
        m_ErrorText = message;
    }
    // Negative codes are the connection's own failures; an HTTP error status
    // still delivers its body whole.
    if (code < 0)
        m_Failed = true;
    m_ErrorKind.store(ErrorKindFor(code), std::memory_order_release);
}

void WWWTransport::ReportFinished()
{
    if (m_CompletionArmed)
    {
        m_CompletionArmed = false;
        // A failed or aborted transfer's data is partial: it is kept, never
        // passed off as complete.
        if (!m_Failed && !IsAborted())
        {
            std::unique_lock<std::mutex> lock;
            if (m_Response != nullptr)
                lock = std::unique_lock<std::mutex>(m_Response->lock);
            m_Download->OnCompleteContent();
        }
    }
    m_Download = nullptr;
    if (m_Listener != nullptr)
        m_Listener->OnTransportEnd();
}

void WWWTransport::ReportUploadProgress(uint64_t written, uint64_t /*expected*/)
{
    if (TimedOut())
        return;
    if (m_Upload != nullptr)
        m_Upload->OnBytesSent(written);
}

// --- iPhoneWWW ---

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                     bool useCache, const Hash128& versionHash, uint32_t expectedCRC, const WWWRequestOptions& options)
    : WWW(useCache, versionHash, expectedCRC)
    , m_Url(url, kMemWebRequest)
    , m_StartTime(ElapsedRealtime())
{
    s_iPhoneWWWLive.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(s_LiveRequestsLock);
        s_LiveRequests.push_back(this);
    }
    // Callers pass -1 as the length of "no body" (the signed length of the
    // request interface); read as a size it would copy past any buffer.
    const bool hasBody = postData != nullptr && postLength != 0 && postLength != static_cast<size_t>(-1);
    if (hasBody)
        m_Upload = VELTO_NEW(iPhoneWWWUploadHandler, kMemWebRequest, *this, postData, postLength);
    m_Download = VELTO_NEW(iPhoneWWWDownloadBuffer, kMemWebRequest, *this);
    // Both hold from the transfer's first report. A request that sets no
    // limit of its own has the default one: none is ever unbounded.
    m_Transport.SetBodyLimit(options.bodyLimit != 0 ? options.bodyLimit : GetDefaultWWWBodyLimit());
    m_Transport.SetRedirectsFollowed(options.followRedirects);
    m_Transport.Start(m_Url, WWWTransport::kNoTimeout, hasBody ? WWWTransport::kMethodPost : WWWTransport::kMethodGet,
                      core::string(), &headers, m_Upload, m_Download, &m_Response, false, this);
}

iPhoneWWW::~iPhoneWWW()
{
    {
        std::lock_guard<std::mutex> lock(s_LiveRequestsLock);
        auto found = std::find(s_LiveRequests.begin(), s_LiveRequests.end(), this);
        if (found != s_LiveRequests.end())
            s_LiveRequests.erase(found);
        if (s_LiveRequests.empty())
            std::vector<iPhoneWWW*>().swap(s_LiveRequests);
    }
    m_Transport.WaitThenAbort();
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Download->Release();
    s_iPhoneWWWLive.fetch_sub(1);
}

WWW* iPhoneWWW::Create(const char* url, const void* postData, size_t postLength, const WWWRequestHeaders& headers,
                       bool useCache, const Hash128& versionHash, uint32_t expectedCRC,
                       const WWWRequestOptions& options)
{
    return VELTO_NEW(iPhoneWWW, kMemWebRequest, url, postData, postLength, headers, useCache, versionHash, expectedCRC,
                     options);
}

int32_t iPhoneWWW::GetLiveCount()
{
    return s_iPhoneWWWLive.load();
}

void iPhoneWWW::SetTransferTimeLimits(long connectSeconds, long stallSeconds)
{
    SetWWWConnectionTimeLimits(connectSeconds, stallSeconds);
}

bool iPhoneWWW::IsRedirectFollowed(const char* fromUrl, const char* location, core::string* refusal)
{
    std::string text;
    const bool followed = IsWWWRedirectFollowed(fromUrl, location, refusal != nullptr ? &text : nullptr);
    if (refusal != nullptr)
        *refusal = core::string(text.c_str());
    return followed;
}

void AbortWebRequestsAtShutdown()
{
    std::lock_guard<std::mutex> lock(s_LiveRequestsLock);
    for (iPhoneWWW* www : s_LiveRequests)
    {
        WWWTransport& transport = www->GetTransport();
        if (!transport.IsDone())
            transport.Abort();
    }
}

void InstallPlatformWebRequests()
{
    SetCreateWWWFunction(&iPhoneWWW::Create);
    // Transfers still running when the engine shuts down are cut off, so none
    // reports into an engine that is going away; registered once.
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    callbacks.ShutdownCleanupBegin.Unregister(&AbortWebRequestsAtShutdown);
    callbacks.ShutdownCleanupBegin.Register(&AbortWebRequestsAtShutdown);
}

void iPhoneWWW::OnTransportData()
{
    FeedReceivedData(false);
}

void iPhoneWWW::OnTransportEnd()
{
    // The end reaches the bundle download whatever happened, so it can finish.
    FeedReceivedData(true);
}

const uint8_t* iPhoneWWW::GetData()
{
    return m_Download->GetData();
}

size_t iPhoneWWW::GetSize()
{
    return m_Download->GetLength();
}

uint64_t iPhoneWWW::GetExpectedSize()
{
    std::lock_guard<std::mutex> lock(m_Response.lock);
    return m_Download->GetAnnouncedLength();
}

double iPhoneWWW::GetETA()
{
    std::lock_guard<std::mutex> lock(m_Response.lock);
    return m_Download->IsContentComplete() ? 0.0 : m_Download->GetStoredEstimate();
}

void iPhoneWWW::Cancel()
{
    m_Transport.Abort();
}

float iPhoneWWW::GetProgress()
{
    std::lock_guard<std::mutex> lock(m_Response.lock);
    return m_Download->GetProgress();
}

float iPhoneWWW::GetUploadProgress()
{
    if (m_Upload == nullptr || m_DataStarted.load(std::memory_order_relaxed))
        return 1.0f;
    return m_UploadProgress.load(std::memory_order_relaxed);
}

core::string iPhoneWWW::GetError()
{
    core::string error = m_Transport.ErrorText();
    if (!error.empty())
        return error;
    return WWW::GetError();
}

core::string iPhoneWWW::GetResponseHeaders()
{
    std::lock_guard<std::mutex> lock(m_Response.lock);
    return m_Response.headers.ToText();
}

bool iPhoneWWW::EnsureDataAvailable()
{
    return m_Download->IsContentComplete();
}

void iPhoneWWW::WaitUntilDone()
{
    m_Transport.Wait();
    if (IStreamedBundleDownload* download = GetBundleDownload())
        download->WaitUntilCollected();
}

int64_t iPhoneWWW::GetResponseCode()
{
    std::lock_guard<std::mutex> lock(m_Response.lock);
    return m_Response.status.GetStatus();
}
